/*
 * Gives each test a database of its own on the engine being tested. The set-up picks a name,
 * creates the database where there is a server, registers a data source under that same name, and
 * then connects `propia` and `q` through it. The tear-down goes the other way: query, connection,
 * database, base fixture. The helpers run SQL on `propia`, while creating and dropping go through
 * the inherited `ejecutar`.
 */
#include "base_propia.h"

#include <unistd.h>

void BasePropiaEnMotor::SetUp() {
    BaseDatosPrueba::SetUp();
    // A skip or fatal failure in the base set-up only leaves that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    static int contador = 0;
    // The process id separates test processes running side by side and the counter separates tests
    // within one, as in vig_4321_1 and vig_4321_2.
    FBase = "vig_" + std::to_string(::getpid()) + "_" + std::to_string(++contador);
    if (GetParam() == MotorPrueba::SQLite) {
        agregarFuenteDatos(
            TAmbitoFuente::Sistema, FBase,
            {{"Driver", "SQLite3"},
             {"Database", (entornoOdbcPrueba().carpeta / (FBase + ".db")).string()}});
    } else if (GetParam() == MotorPrueba::MariaDB) {
        ejecutar("create database " + FBase + " character set utf8mb4");
        FBorrar = "drop database " + FBase;
        agregarFuenteDatos(TAmbitoFuente::Sistema, FBase,
                           {{"Driver", "MariaDB Unicode"},
                            {"Server", "127.0.0.1"},
                            {"Port", puertoDe(MotorPrueba::MariaDB)},
                            {"Database", FBase},
                            {"User", "root"},
                            {"Charset", "utf8mb4"}});
    } else {
        ejecutar("create schema " + FBase);
        FBorrar = "drop schema " + FBase + " cascade";
        // All PostgreSQL tests share one database, so the search_path is what sends unqualified
        // table names to this test's schema.
        agregarFuenteDatos(
            TAmbitoFuente::Sistema, FBase,
            {{"Driver", "PostgreSQL Unicode"},
             {"Servername", "127.0.0.1"},
             {"Port", puertoDe(MotorPrueba::PostgreSQL)},
             {"Database", "deposito_test"},
             {"Username", "postgres"},
             {"ConnSettings", "SET client_encoding TO 'UTF8';SET search_path TO " + FBase}});
    }
    TDBParameters parametros;
    parametros.Alias = FBase;
    ASSERT_TRUE(propia.Connect(parametros, "")) << propia.ultimoError();
    q = std::make_unique<TVelQuery>(propia, true);
}

void BasePropiaEnMotor::TearDown() {
    // The query refers to `propia`, so it goes first, and the session closes before the drop so
    // that it holds no locks on the tables.
    q.reset();
    propia.DeConnect();
    // Stays empty on SQLite, which has no drop statement to run.
    if (!FBorrar.empty()) {
        ejecutar(FBorrar);
    }
    BaseDatosPrueba::TearDown();
}

void BasePropiaEnMotor::en(const std::string& sql) {
    TVelQuery otra(propia, true);
    otra.SQL.Add(sql);
    otra.ExecSQL();
}

// Gives an empty vector when the statement returns no rows.
std::vector<std::string> BasePropiaEnMotor::columna(const std::string& sql) {
    TVelQuery otra(propia, true);
    otra.SQL.Add(sql);
    otra.SetActive(true);
    std::vector<std::string> valores;
    for (; !otra.Eof(); otra.Next()) {
        valores.push_back(otra.Fields(0).AsString());
    }
    return valores;
}
