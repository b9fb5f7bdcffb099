#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// A failure reported by the database or its driver: bad SQL, a refused statement, a lost
// connection, a column the result does not have. The data access layer throws it and never
// catches it itself; callers that must go on catch it where they can answer the failure.
class DBError : public std::runtime_error {
  public:
    // `message` is the driver's text (it never holds a password); `sqlState` the five-character
    // SQLSTATE ("42P01", "HY000", ...) and `nativeCode` the engine's own error number, 0 when the
    // error did not come from the driver.
    DBError(const std::string& message, std::string sqlState, long nativeCode)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {}

    const std::string& sqlState() const { return sqlState_; }
    long nativeCode() const { return nativeCode_; }

  private:
    std::string sqlState_;
    long nativeCode_;
};

// Whether a database failure says that a row with the same key is there already (a unique or
// primary key refused the row): PostgreSQL's SQLSTATE 23505; MariaDB's 23000 with error 1062
// or 1586; SQLite's constraint error 19 with a unique or primary key message (it reports every
// failure as HY000, and a trigger's RAISE or a NOT NULL column as 19 too). Retry loops that take
// the next free key retry on this (through esClaveTomada) and on nothing else: any other failure
// (a lost connection above all) ends them at once.
bool esClaveRepetida(const DBError& error);

// Whether the server rolled the whole transaction of the failed statement back: MariaDB's and
// MySQL's error 1213, a deadlock and, on a Galera cluster, a write that lost to another node's
// (a certification failure). Other engines roll back only the failed statement (psqlODBC by a
// savepoint of its own), and so do MariaDB's other errors.
bool esTransaccionDeshecha(const DBError& error);

// The failure the data access layer reports itself for a statement it does not run, and for a
// commit it does not try, because the transaction of the unit they belong to is gone: the
// engine rolled it back by itself at an earlier failed statement (see
// TOdbcConexion::transaccionPerdida), whose message `causa` is. SQLSTATE 40000 (a transaction
// rolled back), native code 0: neither a taken key nor esTransaccionDeshecha, so no retry loop
// takes it for another try.
DBError errorTransaccionPerdida(const std::string& causa);

// Whether a key reservation's insert failed because another writer took the key: a taken key
// (esClaveRepetida) or, when automatic commit is on (`enTransaccion` false), an insert the server
// rolled back because it clashed with another writer's (on a Galera cluster, the same key
// inserted on another node). Inside a transaction that second kind ends the reservation: the
// transaction is gone, and what follows must not go on as if it were not.
bool esClaveTomada(const DBError& error, bool enTransaccion);
