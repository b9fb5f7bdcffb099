#pragma once

#include <map>
#include <string>

#include "support/odbc_test_env.h"

// A database of its own on one engine, holding the project's schema and the
// demo warehouse, loaded with the project's own load scripts, and reachable
// through a system data source named after it. Removed with the object.
class TBaseDemo {
  public:
    // Creates and loads the database. When the engine is not available in
    // this run (PostgreSQL without DEPOSITO_PG_PORT), disponible() is false.
    // On PostgreSQL, when DEPOSITO_PG_PLANTILLA names a database that already
    // holds the demo, the new database is a copy of it. Throws
    // std::runtime_error when loading fails.
    explicit TBaseDemo(MotorPrueba motor);
    ~TBaseDemo();

    TBaseDemo(const TBaseDemo&) = delete;
    TBaseDemo& operator=(const TBaseDemo&) = delete;

    bool disponible() const { return !dsn_.empty(); }
    MotorPrueba motor() const { return motor_; }
    const std::string& dsn() const { return dsn_; }

    // Runs SQL text through the engine's command-line client (sqlite3 or
    // psql). Throws std::runtime_error when it fails.
    void ejecutar(const std::string& sql) const;

    // The environment a web server gives the programs so they find the data
    // sources of this run.
    static std::map<std::string, std::string> entornoOdbc();

  private:
    MotorPrueba motor_;
    std::string dsn_;
    std::string nombre_;   // PostgreSQL database
    std::string archivo_;  // SQLite file
};

// A text as an SQL literal for the test's own statements: between single
// quotes, single quotes doubled.
std::string literalSql(const std::string& texto);
