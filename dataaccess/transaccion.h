#pragma once

#include <memory>
#include <string>

#include "dataaccess/DBobj.h"
#include "dataaccess/db_error.h"

class TOdbcConexion;

// The engine families whose transactions and locks differ, by the product name the driver
// reports.
enum class TMotorSql { SQLite, PostgreSQL, MySQL, Otro };

// One transaction on the ODBC connection of a DBConn (the kind it last connected with); every
// statement object on that connection works inside it while it lasts.
//  - SQLite: "BEGIN IMMEDIATE" takes the database's write lock at once, waiting as long as the
//    data source's busy timeout (its Timeout setting) allows: the driver keeps that one, so
//    `segundosEspera` does not apply; when it cannot, the constructor throws a DBError.
//  - PostgreSQL: automatic commit off, so the next statement begins the transaction; a lock
//    the transaction waits for longer than `segundosEspera` fails the statement (lock_timeout).
//  - MySQL and MariaDB: automatic commit off; row locks wait up to `segundosEspera`
//    (innodb_lock_wait_timeout of the session).
// A transaction not confirmed is rolled back by the destructor, which never throws; automatic
// commit is then on again. Not copyable.
class TTransaccion {
  public:
    // REQUIRES: `conexion` is connected through ODBC; `segundosEspera` at least 1. Throws
    // DBError.
    TTransaccion(DBConn& conexion, int segundosEspera);
    ~TTransaccion();
    TTransaccion(const TTransaccion&) = delete;
    TTransaccion& operator=(const TTransaccion&) = delete;

    // Commits what the transaction wrote. Throws DBError; the transaction is then rolled back
    // by the destructor.
    void confirmar();

    TMotorSql motor() const { return FMotor; }

  private:
    // Runs `sql` on a statement of the transaction's own. Throws DBError.
    void ejecutar(const std::string& sql);
    void deshacer() noexcept;

    std::shared_ptr<TOdbcConexion> FConexion;
    TMotorSql FMotor;
    bool FAbierta = false;
};

// The engine family of a driver's product name ("SQLite", "PostgreSQL", "MariaDB", "MySQL").
TMotorSql motorDeProducto(const std::string& producto);

// Whether a database failure says that a row with the same key is there already (a unique or
// primary key refused the row): PostgreSQL's SQLSTATE 23505; MariaDB's 23000 with error 1062
// or 1586; SQLite's constraint error 19 with a unique or primary key message (it reports every
// failure as HY000, and a trigger's RAISE or a NOT NULL column as 19 too). Retry loops that take
// the next free key retry on this and on nothing else: any other failure (a lost connection
// above all) ends them at once.
bool esClaveRepetida(const DBError& error);
