// How the reservation lines load grows with the number of articles: a
// reservation of 10,000 articles should take about 10 times as long as one of
// 1,000, not 100 times.
//
//   LineasEnMemoria/N  the in-memory side of the load for N synthetic articles:
//                      picked quantities, categories, items, two locations per
//                      article, ordering by location, the per-client limit and
//                      the JSON text.
//   CargoCompleto/N    the whole /cargo action in this process against a SQLite
//                      database generated at start (N articles, two stock
//                      locations each, half of them partly picked), ordered by
//                      location and writing every entry (todos=S).
//
// Build and run (needs libbenchmark-dev, sqlite3 and libsqliteodbc, which
// scripts/install-deps.sh test installs):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDEPOSITO_BENCH=ON
//   cmake --build build-bench -j2 --target reservas_bench
//   build-bench/bin/reservas_bench
// Each benchmark reports a time per N; compare N=10000 with N=1000. The
// BigO row of LineasEnMemoria is Google Benchmark's fit over the sizes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "frame/lineas_json.h"
#include "frame/web_module.h"
#include "reservas/lineas_reserva.h"
#include "reservas/zq_wsReservas.h"
#include "sitio_bench.h"

namespace fs = std::filesystem;

namespace {

// A small deterministic generator, so every run works on the same data.
struct TAzar {
    unsigned long long estado = 88172645463325252ULL;
    unsigned siguiente() {
        estado ^= estado << 13;
        estado ^= estado >> 7;
        estado ^= estado << 17;
        return static_cast<unsigned>(estado >> 32);
    }
};

std::string ubicacion(unsigned n) {
    static const char* pasillos[] = {"A", "B", "C", "D", "PISO"};
    const unsigned modulo = n / 5 % 48 + 1;
    return std::string(pasillos[n % 5]) + "-" + (modulo < 10 ? "0" : "") + std::to_string(modulo);
}

void LineasEnMemoria(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TAzar azar;
        reservas::TCargaLineasReserva carga;
        carga.reservar(static_cast<std::size_t>(n));
        for (int i = 0; i < n; i += 2) {
            carga.agregarPickeado(100000 + i, 1.5);
        }
        for (int i = 0; i < n; ++i) {
            carga.agregarCategoria(100000 + i, "Categoria " + std::to_string(i % 7));
        }
        for (int i = 0; i < n; ++i) {
            carga.agregarLinea(100000 + i, "CLI-" + std::to_string(azar.siguiente() % 100000),
                               "Articulo \"de prueba\" numero " + std::to_string(i), 12);
        }
        for (int i = 0; i < n; ++i) {
            carga.agregarUbicacion(100000 + i, ubicacion(azar.siguiente()), 10.5);
            carga.agregarUbicacion(100000 + i, ubicacion(azar.siguiente()), 2);
        }
        carga.ordenarPorUbicacion();
        TLineas lineas{"{ ", "\"articulos\": ["};
        bool primera = true;
        carga.escribir(lineas, 90001, carga.cantidadAEscribir(0, false), false, primera);
        lineas.emplace_back("]");
        const std::string texto = textoDeLineas(lineas);
        benchmark::DoNotOptimize(texto.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(LineasEnMemoria)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

constexpr int kReservaChica = 1;   // 1,000 articles
constexpr int kReservaGrande = 2;  // 10,000 articles

// Writes the SQL that fills reservation `reserva` with `n` articles from
// `primerArticulo` on.
void escribirReserva(std::ostream& sql, int reserva, int primerArticulo, int n, TAzar& azar) {
    sql << "INSERT INTO BELKO085 (codigo,refcli,cliente,tipo,confirmada,fecha) VALUES (" << reserva
        << ",'R-" << reserva << "',1,1,0,20240601);\n";
    for (int i = 0; i < n; ++i) {
        const int articulo = primerArticulo + i;
        sql << "INSERT INTO BELKO061 (codigo,codartclia,nombrea,barcode,cliente) VALUES ("
            << articulo << ",'CLI-" << azar.siguiente() % 100000 << "','Articulo " << articulo
            << "','B" << articulo << "','Cliente');\n";
        sql << "INSERT INTO BELKO064A (desglose,orden,articulo,cantidad) VALUES (" << reserva << ","
            << i + 1 << "," << articulo << ",12);\n";
        sql << "INSERT INTO BELKO075 (id_salida,salida,desglose,orden,cantidad,movimiento,ano) "
               "VALUES ("
            << reserva << ",0," << reserva << "," << i + 1 << ",12,1,2024);\n";
        sql << "INSERT INTO ZQM00012 (codigo,categoria) VALUES (" << articulo << "," << i % 6 + 1
            << ");\n";
        for (int k = 0; k < 2; ++k) {
            sql << "INSERT INTO ZQM00014 (codigo,tipo,articulo,cantidad,ubicacion) VALUES ("
                << articulo * 2 + k << ",1," << articulo << ",10.5,'" << ubicacion(azar.siguiente())
                << "');\n";
        }
        if (i % 2 == 0) {
            sql << "INSERT INTO ZQM00006 (codigo,orden,estado,articulo,caja,cantidad,unidades,"
                   "dispositivo,ubicacion) VALUES ("
                << reserva << "," << i + 1 << ",3," << articulo << ",'0',1.5,1,'PDA1','A-01');\n";
        }
    }
}

void prepararBase() {
    prepararSitio([](std::ostream& sql) {
        sql << "INSERT INTO ZQM00001 (codigo,nombre) VALUES (1,'PDA1');\n";
        sql << "INSERT INTO ZQM00016 (codigo,nombre) VALUES (1,'Uno'),(2,'Dos'),(3,'Tres'),"
               "(4,'Cuatro'),(5,'Cinco'),(6,'Seis');\n";
        sql << "CREATE TABLE ZQM00041 (cliente varchar(200), cantidading integer, cantidadres "
               "integer, cantidadsal integer);\n";
        sql << "INSERT INTO ZQM00041 VALUES ('Cliente',0,0,0);\n";
        TAzar azar;
        escribirReserva(sql, kReservaChica, 1000000, 1000, azar);
        escribirReserva(sql, kReservaGrande, 2000000, 10000, azar);
    });
}

void CargoCompleto(benchmark::State& state) {
    const int reserva = state.range(0) == 1000 ? kReservaChica : kReservaGrande;
    medirAccion(
        state,
        [](const std::string& directorio) {
            return std::make_unique<reservas::TWebModule1>(directorio);
        },
        "/cargo", "codigo=" + std::to_string(reserva) + "&orderBy=ubicacion&todos=S");
}
BENCHMARK(CargoCompleto)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return correrBenchmarks(argc, argv, prepararBase);
}
