#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/VelQuery.h"
#include "support/odbc_test_env.h"

// The engines a demo database can be made on.
inline constexpr MotorPrueba kMotoresDemo[] = {MotorPrueba::SQLite, MotorPrueba::PostgreSQL,
                                               MotorPrueba::MariaDB};

// A database of its own on one engine, holding the project's schema and the
// demo warehouse, loaded with the project's own load scripts, and reachable
// through a system data source named after it. Removed with the object.
class TBaseDemo {
  public:
    // Creates and loads the database on `motor`, one of kMotoresDemo with a
    // server in this run. On PostgreSQL, when DEPOSITO_PG_PLANTILLA names a
    // database that already holds the demo, the new database is a copy of it.
    // Throws std::runtime_error when the engine has no server or loading fails.
    explicit TBaseDemo(MotorPrueba motor);
    ~TBaseDemo();

    TBaseDemo(const TBaseDemo&) = delete;
    TBaseDemo& operator=(const TBaseDemo&) = delete;

    MotorPrueba motor() const { return motor_; }
    const std::string& dsn() const { return dsn_; }

    // A data source of the same database whose busy wait is `milisegundos` (SQLite's Timeout,
    // which bounds its wait for the write lock); the database's own data source on the other
    // engines, where the programs bound their lock waits themselves.
    std::string fuenteConEspera(int milisegundos) const;

    // Runs SQL text through the engine's command-line client (sqlite3 or
    // psql). Throws std::runtime_error when it fails.
    void ejecutar(const std::string& sql) const;

    // The environment a web server gives the programs so they find the data
    // sources of this run.
    static std::map<std::string, std::string> entornoOdbc();

    // The rows of `consulta`, read through a connection of the test's own,
    // each row's columns as text joined by "|".
    std::vector<std::string> filas(const std::string& consulta);
    // The first column of the first row of `consulta`; "" without rows.
    std::string valor(const std::string& consulta);

    // Makes every `evento` ("INSERT", "UPDATE" or "DELETE") on `tabla` fail
    // for the rows that satisfy `condicion` (written with NEW.column, or
    // OLD.column for DELETE), through a trigger; quitarFallas() drops them all.
    void hacerFallar(const std::string& tabla, const std::string& evento,
                     const std::string& condicion);
    // Inserts into `tabla` of rows where `condicion` holds fail as if their key were taken by
    // another writer (a unique-key violation as the engine reports it).
    void ocuparClaves(const std::string& tabla, const std::string& condicion);
    void quitarFallas();

  private:
    void agregarFalla(const std::string& tabla, const std::string& evento,
                      const std::string& condicion, bool comoClaveRepetida);

    MotorPrueba motor_;
    std::string dsn_;
    std::string nombre_;               // PostgreSQL database
    std::string archivo_;              // SQLite file
    std::vector<std::string> fallas_;  // triggers made by hacerFallar, with their tables
    std::unique_ptr<DBConn> conexion_;
    std::unique_ptr<TVelQuery> consulta_;
};

// One demo database on each engine of kMotoresDemo that has a server in this
// run, for the tests of a suite to share.
class TBasesDemo {
  public:
    TBasesDemo();

    // REQUIRES: `motor` is one of kMotoresDemo with a server in this run.
    TBaseDemo& de(MotorPrueba motor) const { return *bases_[static_cast<int>(motor)]; }

  private:
    std::unique_ptr<TBaseDemo> bases_[std::size(kTodosLosMotores)];
};

// A text as an SQL literal for the test's own statements: between single
// quotes, single quotes doubled.
std::string literalSql(const std::string& texto);
