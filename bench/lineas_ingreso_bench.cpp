// How the receiving lines load grows with the lines of a document: a document
// of 10,000 articles should take about 10 times as long as one of 1,000, not
// 100 times (articles and categories are found through hash maps).
//
//   PickeosEnMemoria/N  filling the line collection with N articles, each met
//                       three times, as the load meets them.
//   CargoIngreso/N      the whole /cargo action in this process against a SQLite
//                       database generated at start: a document with N articles
//                       received (every third one in two boxes), a packing list
//                       of them and N/10 more expected articles, packing loading
//                       on, every line written (todos=S).
//
// Build and run (needs libbenchmark-dev, sqlite3 and libsqliteodbc):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDEPOSITO_BENCH=ON
//   cmake --build build-bench -j2 --target ingresos_bench
//   build-bench/bin/ingresos_bench
// Compare the time of N=10000 with N=1000.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "frame/web_module.h"
#include "ingresos/pickeos.h"
#include "ingresos/zq_wsIngresos.h"
#include "sitio_bench.h"

namespace fs = std::filesystem;

namespace {

void PickeosEnMemoria(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ingresos::TPickeos pickeos;
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            for (int i = 0; i < n; ++i) {
                // Articles in a scattered order, as rows come back from the database.
                const int articulo = 100000 + (i * 7919) % n;
                ingresos::TPickeo* item = pickeos.get_articulo(articulo);
                if (item == nullptr) {
                    item = &pickeos.add_articulo(articulo);
                    item->articuloNombre = "Articulo " + std::to_string(articulo);
                }
                item->cantidadTotal += 1.5;
            }
        }
        benchmark::DoNotOptimize(pickeos.get_item(pickeos.count() - 1).cantidadTotal);
    }
    state.SetComplexityN(n);
}
BENCHMARK(PickeosEnMemoria)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Writes the SQL of receiving document `documento` with `n` received articles
// from `primero` on.
void escribirDocumento(std::ostream& sql, int documento, int primero, int n) {
    sql << "INSERT INTO ZQM00002 (codigo,estado) VALUES (" << documento << ",3);\n";
    int orden = 0;
    for (int i = 0; i < n + n / 10; ++i) {
        const int articulo = primero + i;
        sql << "INSERT INTO BELKO061 (codigo,codartclia,nombrea,barcode,cliente) VALUES ("
            << articulo << ",'C-" << (articulo * 7919) % 100000 << "','Articulo " << articulo
            << "','B" << articulo << "','Cliente');\n";
        sql << "INSERT INTO ZQM00004 (codigo,articulo,prioridad,cantidad) VALUES (" << documento
            << "," << articulo << ",1,12);\n";
        if (i >= n) {
            continue;  // expected, not received
        }
        for (int caja = 0; caja < (i % 3 == 0 ? 2 : 1); ++caja) {
            sql << "INSERT INTO ZQM00003 (codigo,orden,estado,articulo,caja,cantidad,unidades,"
                   "dispositivo,ubicado,ubicacion,categoria,daniada) VALUES ("
                << documento << "," << ++orden << ",3," << articulo << ",'C" << caja
                << "',1.5,1,'PDA1',0,''," << i % 6 + 1 << ",0);\n";
        }
    }
}

void prepararBase() {
    prepararSitio(
        [](std::ostream& sql) {
            sql << "INSERT INTO ZQM00001 (codigo,nombre) VALUES (1,'PDA1');\n"
                   "INSERT INTO ZQM00016 (codigo,nombre) VALUES (1,'Uno'),(2,'Dos'),(3,'Tres'),"
                   "(4,'Cuatro'),(5,'Cinco'),(6,'Seis');\n"
                   "CREATE TABLE ZQM00041 (cliente varchar(200), cantidading integer, cantidadres "
                   "integer, cantidadsal integer);\nINSERT INTO ZQM00041 VALUES "
                   "('Cliente',0,0,0);\n";
            escribirDocumento(sql, 1000, 1000000, 1000);
            escribirDocumento(sql, 10000, 2000000, 10000);
        },
        "CARGARPACKING=S\r\n");
}

void CargoIngreso(benchmark::State& state) {
    medirAccion(
        state,
        [](const std::string& directorio) {
            return std::make_unique<ingresos::TWebModule1>(directorio);
        },
        "/cargo", "codigo=" + std::to_string(state.range(0)) + "&todos=S");
}
BENCHMARK(CargoIngreso)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return correrBenchmarks(argc, argv, prepararBase);
}
