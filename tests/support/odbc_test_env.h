#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/motores.h"

// Throwaway ODBC settings for the tests of this process: a fresh temporary folder with an
// odbcinst.ini (driver sections "SQLite3", "PostgreSQL Unicode", "MariaDB Unicode"), a system
// odbc.ini (ODBCSYSINI = the folder) and a user odbc.ini (ODBCINI), and the data sources:
//  - "deposito_sqlite": a new SQLite database file in the folder (WAL journal, 10 s busy wait);
//  - "deposito_pg": when DEPOSITO_PG_PORT is set, the database deposito_test on
//    127.0.0.1:$DEPOSITO_PG_PORT as user postgres (see scripts/pg-test-server.sh);
//  - "deposito_mariadb": when DEPOSITO_MARIADB_PORT is set, the database deposito_test (made
//    with CHARACTER SET utf8mb4) on 127.0.0.1:$DEPOSITO_MARIADB_PORT as user root without a
//    password, a throwaway server's defaults.
// unixODBC reads ODBCSYSINI and ODBCINI once, at the first ODBC call of the process: call
// entornoOdbcPrueba() before anything connects. The folder is removed when the process ends.

struct TEntornoOdbcPrueba {
    std::filesystem::path carpeta;
    std::filesystem::path odbcinstIni;    // driver sections
    std::filesystem::path sistemaIni;     // system data sources (carpeta/odbc.ini)
    std::filesystem::path usuarioIni;     // user data sources
    std::filesystem::path sqliteArchivo;  // the database file of dsnSqlite
    std::string dsnSqlite;
    std::string dsnPostgres;  // "" when DEPOSITO_PG_PORT is not set
    std::string dsnMariaDb;   // "" when DEPOSITO_MARIADB_PORT is not set
};

// Writes the settings and sets ODBCSYSINI and ODBCINI in the process environment on the first
// call; later calls return the same settings. Throws std::runtime_error when it cannot write.
const TEntornoOdbcPrueba& entornoOdbcPrueba();

enum class TAmbitoFuente { Usuario, Sistema };

// Appends data source `nombre` with `opciones` (key, value), e.g. {"Driver", "SQLite3"}, to the
// user's or the system's odbc.ini. unixODBC reads the files again on each look-up, so the
// data source is usable at once.
void agregarFuenteDatos(TAmbitoFuente ambito, const std::string& nombre,
                        const std::vector<std::pair<std::string, std::string>>& opciones);

// Appends a driver section `nombre` served by the library `biblioteca` (a full path) to the
// odbcinst.ini.
void agregarDriver(const std::string& nombre, const std::filesystem::path& biblioteca);

// The data source of `motor`; "" when it has no server in this run.
std::string dsnDe(MotorPrueba motor);

// Full path of a driver library of Debian's packages.
std::filesystem::path bibliotecaDriver(const std::string& archivo);
