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
        : std::runtime_error(message), FSqlState(std::move(sqlState)), FNativeCode(nativeCode) {}

    const std::string& sqlState() const { return FSqlState; }
    long nativeCode() const { return FNativeCode; }

  private:
    std::string FSqlState;
    long FNativeCode;
};

// The engines' own error numbers (DBError::nativeCode) that the system tells apart.
// MariaDB and MySQL:
constexpr long kMysqlClaveRepetida = 1062;          // ER_DUP_ENTRY
constexpr long kMysqlClaveRepetidaNombrada = 1586;  // ER_DUP_ENTRY_WITH_KEY_NAME
constexpr long kMysqlTablaInexistente = 1146;       // ER_NO_SUCH_TABLE
constexpr long kMysqlVariableDesconocida = 1193;    // ER_UNKNOWN_SYSTEM_VARIABLE
constexpr long kMysqlConflicto = 1213;  // ER_LOCK_DEADLOCK: a deadlock or a lost certification
constexpr long kMysqlSavepointInexistente = 1305;    // ER_SP_DOES_NOT_EXIST
constexpr long kMysqlConexionTerminada = 1927;       // ER_CONNECTION_KILLED
constexpr long kMysqlServidorAusente = 2006;         // CR_SERVER_GONE_ERROR
constexpr long kMysqlConexionPerdida = 2013;         // CR_SERVER_LOST
constexpr long kMysqlConexionPerdidaDetalle = 2055;  // CR_SERVER_LOST_EXTENDED
// The MariaDB client's write on the session's socket failed ("Write error: Broken pipe"): what
// the first statement meets, instead of kMysqlServidorAusente, when the socket of a session the
// server ended is already closed.
constexpr long kMysqlEscrituraFallida = 5014;
// SQLite (its result codes):
constexpr long kSqliteOcupada = 5;       // SQLITE_BUSY
constexpr long kSqliteRestriccion = 19;  // SQLITE_CONSTRAINT

// Whether a database failure says that a row with the same key is there already (a unique or
// primary key refused the row): PostgreSQL's SQLSTATE 23505; MariaDB's 23000 with
// kMysqlClaveRepetida or kMysqlClaveRepetidaNombrada; SQLite's kSqliteRestriccion with a unique or
// primary key message (it reports every failure as HY000, and a trigger's RAISE or a NOT NULL
// column as a constraint too). Retry loops that take the next free key retry on this (through
// esClaveTomada) and on nothing else: any other failure (a lost connection above all) ends them at
// once.
bool esClaveRepetida(const DBError& error);

// Whether the server rolled the whole transaction of the failed statement back: MariaDB's and
// MySQL's kMysqlConflicto with SQLSTATE 40001, a deadlock and, on a Galera cluster, a write that
// lost to another node's (a certification failure). Other engines roll back only the failed
// statement (psqlODBC by a savepoint of its own), and so do MariaDB's other errors.
bool esTransaccionDeshecha(const DBError& error);

// Whether a database failure says that the session itself is gone: an SQLSTATE of class 08
// (connection exception), PostgreSQL's 57P01 and 57P02 (the server ended the session: a
// restart, pg_terminate_backend, a crash of another backend), or MariaDB's
// kMysqlConexionTerminada and its client's kMysqlServidorAusente, kMysqlConexionPerdida,
// kMysqlConexionPerdidaDetalle and kMysqlEscrituraFallida (reported under various SQLSTATEs). Every
// later statement on that session fails.

bool esConexionCaida(const DBError& error);

// The failures the data access layer reports itself. Their messages are in English, as the
// drivers' are.

// A connection that is not open where one is needed: SQLSTATE 08003, native code 0. `mensaje`
// says which.
DBError errorSinConexion(const std::string& mensaje = "the connection is not open");

// SQLite's database write lock not had in time, reported as the driver reports it ("database
// is locked", HY000, kSqliteOcupada), for the writers' turn of the programs' processes.
DBError errorSqliteOcupada();

// A transaction the server rolled back because it conflicted with another write, found by the
// layer and not by a failed statement: SQLSTATE 40001 with kMysqlConflicto, so that it counts
// as esTransaccionDeshecha. `mensaje` says how it was found.
DBError errorConflicto(const std::string& mensaje);

// A reservation of `que` (a key, a line number) in `tabla` that gave up: SQLSTATE HY000,
// native code 0; `motivo` is the last failure.
DBError errorSinReserva(const std::string& que, const std::string& tabla,
                        const std::string& motivo);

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
