/*
 * Builds a throwaway SQLite site on disk and times web actions against it inside the benchmark
 * process. The site folder is one piece of shared state: prepararSitio sets it, medirAccion hands
 * it to the module factory and correrBenchmarks deletes it at the end. So the `preparar` callback
 * has to build the site before any benchmark runs.
 */
#include "sitio_bench.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string& carpeta() {
    static std::string valor;
    return valor;
}

}  // namespace

const std::string& carpetaSitio() {
    return carpeta();
}

void prepararSitio(const std::function<void(std::ostream&)>& escribirDatos,
                   const std::string& claves) {
    char plantilla[] = "/tmp/deposito-bench.XXXXXX";
    if (::mkdtemp(plantilla) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    const fs::path sitio = plantilla;
    carpeta() = sitio.string() + "/";
    const fs::path base = sitio / "bench.db";
    {
        // This block closes the stream, so the file is fully on disk before sqlite3 reads it.
        std::ofstream sql(sitio / "datos.sql");
        // One transaction for all rows: otherwise SQLite would commit after each insert, which is
        // far slower.
        sql << "BEGIN;\n";
        escribirDatos(sql);
        sql << "COMMIT;\n";
    }
    // The host system's tables, the module's (deposito instalar), then the data.
    const std::string comando = "sqlite3 -bail '" + base.string() +
                                "' < '" DEPOSITO_SOURCE_DIR
                                "/db/sqlite/schema.sql' && DEPOSITO_BIN_DIR='" DEPOSITO_BIN_DIR
                                "' '" DEPOSITO_SOURCE_DIR "/scripts/lib/instalar-modulo.sh' '" +
                                base.string() + "' && sqlite3 -bail '" + base.string() + "' < '" +
                                (sitio / "datos.sql").string() + "'";
    // The && chain stops at the first failing step, and -bail makes sqlite3 fail at the first SQL
    // error, so a half-built database ends here.
    if (std::system(comando.c_str()) != 0) {
        throw std::runtime_error("could not build the database: " + comando);
    }
    std::ofstream(sitio / "odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    std::ofstream(sitio / "odbc.ini")
        << "[BENCH]\nDriver=SQLite3\nDatabase=" << base.string() << "\nTimeout=10000\n";
    // Left empty so that ODBCINI points at a file with no data sources, in place of the user's
    // own.
    std::ofstream(sitio / "usuario.ini") << "";
    std::ofstream(sitio / "site.cfg")
        << "DBALIASDEPOSITO=BENCH\r\nDBALIAS=BENCH\r\nDIRTEMP=" << sitio.string() << "\r\n"
        << claves;
    ::setenv("ODBCSYSINI", sitio.c_str(), 1);
    ::setenv("ODBCINI", (sitio / "usuario.ini").c_str(), 1);
}

void medirAccion(benchmark::State& state,
                 const std::function<std::unique_ptr<TWebModule>(const std::string&)>& modulo,
                 const std::string& ruta, const std::string& cuerpo) {
    // CONTENT_LENGTH counts bytes: the body "a=1" gives "3".
    const TEntornoCgi entorno = {{"PATH_INFO", ruta},
                                 {"REQUEST_METHOD", "POST"},
                                 {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                                 {"CONTENT_LENGTH", std::to_string(cuerpo.size())},
                                 {"HTTP_COOKIE", "dispositivo=PDA1"}};
    std::size_t largo = 0;
    for (auto _ : state) {
        std::istringstream entrada(cuerpo);
        std::ostringstream salida;
        atenderPeticion(entorno, entrada, salida, [&] { return modulo(carpetaSitio()); });
        largo = salida.str().size();
        // An answer with another code, or without "detalle" right after it, ends the run, so
        // failures are not timed as results.
        if (salida.str().find("\"codigo\": 0\r\n,\"detalle\"") == std::string::npos) {
            state.SkipWithError("the action did not answer without error");
            break;
        }
    }
    // Size of the last answer, not a sum over iterations.
    state.counters["bytes"] = static_cast<double>(largo);
}

int correrBenchmarks(int argc, char** argv, const std::function<void()>& preparar) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; a leftover one stops here, before the costly site
    // build.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        preparar();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, remove_all does not throw, and a failed cleanup leaves the exit status
    // at 0.
    std::error_code ec;
    fs::remove_all(carpetaSitio(), ec);
    return 0;
}
