/*
 * Builds a private ODBC configuration in a temporary folder and points the process at it. The
 * first call of entornoOdbcPrueba constructs a static object that writes the driver and data
 * source files and then sets the environment variables; its destructor deletes the folder. Later
 * additions append sections to the same files and reach them through that accessor, so the
 * settings exist before anything is added.
 */
#include "support/odbc_test_env.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/cgi.h"

namespace fs = std::filesystem;

namespace {

void anexar(const fs::path& archivo, const std::string& texto) {
    // Append mode creates a missing file and keeps the sections already in it.
    std::ofstream salida(archivo, std::ios::app | std::ios::binary);
    salida << texto;
    // Flushing brings a write error out here instead of losing it in the stream's destructor; a
    // file that could not be opened fails this test too.
    if (!salida.flush()) {
        throw std::runtime_error("cannot write " + archivo.string());
    }
}

// The blank line at the end keeps this section apart from the next one appended. Names and values
// are written without escaping, so they must hold no line breaks.
std::string seccion(const std::string& nombre,
                    const std::vector<std::pair<std::string, std::string>>& opciones) {
    std::string texto = "[" + nombre + "]\n";
    for (const auto& [clave, valor] : opciones) {
        texto += clave + "=" + valor + "\n";
    }
    return texto + "\n";
}

// DontDLClose keeps a driver loaded until the process ends, so that LeakSanitizer can name the
// library of an allocation the driver never frees.
void agregarDriverEn(const fs::path& odbcinst, const std::string& nombre,
                     const fs::path& biblioteca) {
    anexar(odbcinst, seccion(nombre, {{"Driver", biblioteca.string()}, {"DontDLClose", "1"}}));
}

// The settings of the process; the folder goes when the process ends.
class TEntornoDelProceso {
  public:
    TEntornoDelProceso() {
        TEntornoOdbcPrueba& e = FEntorno;
        e.carpeta = carpetaTemporalNueva("deposito-odbc");
        e.odbcinstIni = e.carpeta / "odbcinst.ini";
        e.sistemaIni = e.carpeta / "odbc.ini";
        e.usuarioIni = e.carpeta / "usuario.ini";
        e.sqliteArchivo = e.carpeta / "deposito.db";
        e.dsnSqlite = "deposito_sqlite";

        // The Driver entries of the data sources below refer to these section names, so both must
        // be spelled the same.
        agregarDriverEn(e.odbcinstIni, "SQLite3", bibliotecaDriver("libsqlite3odbc.so"));
        agregarDriverEn(e.odbcinstIni, "PostgreSQL Unicode", bibliotecaDriver("psqlodbcw.so"));
        agregarDriverEn(e.odbcinstIni, "MariaDB Unicode", bibliotecaDriver("libmaodbc.so"));
        anexar(e.sistemaIni, seccion(e.dsnSqlite, {{"Driver", "SQLite3"},
                                                   {"Database", e.sqliteArchivo.string()},
                                                   {"JournalMode", "WAL"},
                                                   {"Timeout", "10000"}}));
        // The port is read once, here: setting the variable after the first call adds no data
        // source, and dsnPostgres stays empty.
        if (const std::string puerto = puertoDe(MotorPrueba::PostgreSQL); !puerto.empty()) {
            e.dsnPostgres = "deposito_pg";
            anexar(e.sistemaIni,
                   seccion(e.dsnPostgres, {{"Driver", "PostgreSQL Unicode"},
                                           {"Servername", "127.0.0.1"},
                                           {"Port", puerto},
                                           {"Database", "deposito_test"},
                                           {"Username", "postgres"},
                                           {"ConnSettings", "SET client_encoding TO 'UTF8'"}}));
        }
        if (const std::string puerto = puertoDe(MotorPrueba::MariaDB); !puerto.empty()) {
            e.dsnMariaDb = "deposito_mariadb";
            anexar(e.sistemaIni, seccion(e.dsnMariaDb, {{"Driver", "MariaDB Unicode"},
                                                        {"Server", "127.0.0.1"},
                                                        {"Port", puerto},
                                                        {"Database", "deposito_test"},
                                                        {"User", "root"},
                                                        {"Charset", "utf8mb4"}}));
        }
        // Appending nothing still creates the file, so ODBCINI names one that exists.
        anexar(e.usuarioIni, "");
        // Set after all the files are written, so a failed write leaves the environment as it was.
        // The 1 replaces any value the process inherited.
        setenv("ODBCSYSINI", e.carpeta.c_str(), 1);
        setenv("ODBCINI", e.usuarioIni.c_str(), 1);
    }

    ~TEntornoDelProceso() {
        std::error_code ignorado;
        // With an error code, a folder that cannot be removed does not throw out of the
        // destructor.
        fs::remove_all(FEntorno.carpeta, ignorado);
    }

    // A copy would delete the folder while the other object still uses it.
    TEntornoDelProceso(const TEntornoDelProceso&) = delete;
    TEntornoDelProceso& operator=(const TEntornoDelProceso&) = delete;

    const TEntornoOdbcPrueba& entorno() const { return FEntorno; }

  private:
    TEntornoOdbcPrueba FEntorno;
};

}  // namespace

const TEntornoOdbcPrueba& entornoOdbcPrueba() {
    // Constructed once even when several threads call at the same time; if the constructor throws,
    // the next call tries again.
    static const TEntornoDelProceso proceso;
    return proceso.entorno();
}

void agregarFuenteDatos(TAmbitoFuente ambito, const std::string& nombre,
                        const std::vector<std::pair<std::string, std::string>>& opciones) {
    const TEntornoOdbcPrueba& e = entornoOdbcPrueba();
    anexar(ambito == TAmbitoFuente::Usuario ? e.usuarioIni : e.sistemaIni,
           seccion(nombre, opciones));
}

void agregarDriver(const std::string& nombre, const fs::path& biblioteca) {
    agregarDriverEn(entornoOdbcPrueba().odbcinstIni, nombre, biblioteca);
}

std::string dsnDe(MotorPrueba motor) {
    const TEntornoOdbcPrueba& e = entornoOdbcPrueba();
    switch (motor) {
        case MotorPrueba::SQLite:
            return e.dsnSqlite;
        case MotorPrueba::PostgreSQL:
            return e.dsnPostgres;
        case MotorPrueba::MariaDB:
            return e.dsnMariaDb;
    }
    return "";
}

fs::path bibliotecaDriver(const std::string& archivo) {
    return fs::path("/usr/lib/x86_64-linux-gnu/odbc") / archivo;
}
