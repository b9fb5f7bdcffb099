// What counting a request costs (frame/metricas.h), side by side with requests served in this
// process as a FastCGI responder serves them:
//
//   ContarPeticion       counting one request: the counts file opened, mapped, added to with
//                        atomic operations, unmapped and closed, as every CGI request does.
//   ContarPeticionGuardada  the same through the mapping a FastCGI responder keeps (one stat
//                        of the file's path, then the additions).
//   TextoMetricas        one scrape of /metricas over the files of two programs.
//   PeticionDefault      the whole request "/default" of ingresos (no database), counted.
//   PeticionDoyCajas     the whole request "/doy_cajas" of ingresos on SQLite (connections
//                        opened by the request, as under CGI), counted.
//   PeticionDoyCajasGuardada  the same with the connections and the counts file kept between
//                        requests, as a FastCGI responder serves it.
//
// Build and run (needs libbenchmark-dev, sqlite3 and libsqliteodbc):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDEPOSITO_BENCH=ON
//   cmake --build build-bench -j2 --target metricas_bench
//   build-bench/bin/metricas_bench
// Compare ContarPeticion with PeticionDoyCajas, ContarPeticionGuardada with
// PeticionDoyCajasGuardada.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dataaccess/conexiones_guardadas.h"
#include "frame/metricas.h"
#include "frame/web_module.h"
#include "ingresos/zq_wsIngresos.h"
#include "sitio_bench.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the counts the benchmarks write, under the system's temporary one.
const fs::path& carpetaCuentas() {
    static const fs::path carpeta = [] {
        fs::path c = fs::temp_directory_path() / ("metricas-bench-" + std::to_string(::getpid()));
        fs::create_directories(c);
        return c;
    }();
    return carpeta;
}

const std::vector<std::string> kAcciones = {"cargoDocumentos", "cargo",     "salvoLinea",
                                            "borro_linea",     "doy_cajas", "default"};

void ContarPeticion(benchmark::State& state) {
    TMedidasPeticion medidas;
    int i = 0;
    for (auto _ : state) {
        contarPeticion(
            carpetaCuentas(), "bench", kAcciones,
            {.accion = i % 6, .estado = 200, .codigo = (i % 3) * 200, .segundos = 0.001 * (i % 50)},
            medidas);
        ++i;
    }
}
BENCHMARK(ContarPeticion)->Unit(benchmark::kMicrosecond);

void ContarPeticionGuardada(benchmark::State& state) {
    TMedidasPeticion medidas;
    TCuentasGuardadas cuentas;
    int i = 0;
    for (auto _ : state) {
        cuentas.contar(
            carpetaCuentas(), "bench", kAcciones,
            {.accion = i % 6, .estado = 200, .codigo = (i % 3) * 200, .segundos = 0.001 * (i % 50)},
            medidas);
        ++i;
    }
}
BENCHMARK(ContarPeticionGuardada)->Unit(benchmark::kMicrosecond);

void TextoMetricas(benchmark::State& state) {
    contarPeticion(carpetaCuentas(), "otro", kAcciones, {.accion = 1}, {});
    std::size_t largo = 0;
    for (auto _ : state) {
        largo = textoMetricas(carpetaCuentas()).size();
    }
    state.counters["bytes"] = static_cast<double>(largo);
}
BENCHMARK(TextoMetricas)->Unit(benchmark::kMicrosecond);

void PeticionDefault(benchmark::State& state) {
    const TEntornoCgi entorno = {{"PATH_INFO", "/default"}, {"REQUEST_METHOD", "GET"}};
    for (auto _ : state) {
        std::istringstream entrada;
        std::ostringstream salida;
        atenderPeticion(entorno, entrada, salida,
                        [] { return std::make_unique<ingresos::TWebModule1>(carpetaSitio()); });
        benchmark::DoNotOptimize(salida.str().size());
    }
}
BENCHMARK(PeticionDefault)->Unit(benchmark::kMicrosecond);

void PeticionDoyCajas(benchmark::State& state) {
    medirAccion(
        state,
        [](const std::string& directorio) {
            return std::make_unique<ingresos::TWebModule1>(directorio);
        },
        "/doy_cajas", "codigo=1");
}
BENCHMARK(PeticionDoyCajas)->Unit(benchmark::kMicrosecond);

void PeticionDoyCajasGuardada(benchmark::State& state) {
    const std::string cuerpo = "codigo=1";
    const TEntornoCgi entorno = {{"PATH_INFO", "/doy_cajas"},
                                 {"REQUEST_METHOD", "POST"},
                                 {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                                 {"CONTENT_LENGTH", std::to_string(cuerpo.size())},
                                 {"HTTP_COOKIE", "dispositivo=PDA1"}};
    TConexionesGuardadas guardadas;
    TCuentasGuardadas cuentas;
    for (auto _ : state) {
        std::istringstream entrada(cuerpo);
        std::ostringstream salida;
        atenderPeticion(
            entorno, entrada, salida,
            [] { return std::make_unique<ingresos::TWebModule1>(carpetaSitio()); }, &guardadas,
            &cuentas);
        if (salida.str().find("\"codigo\": 0\r\n,\"detalle\"") == std::string::npos) {
            state.SkipWithError("the action did not answer without error");
            break;
        }
    }
}
BENCHMARK(PeticionDoyCajasGuardada)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const int estado = correrBenchmarks(argc, argv, [] {
        prepararSitio([](std::ostream& sql) {
            sql << "INSERT INTO ZQM00001 (codigo,nombre) VALUES (1,'PDA1');\n";
        });
    });
    std::error_code ec;
    fs::remove_all(carpetaCuentas(), ec);
    return estado;
}
