#pragma once

// Thin owner objects over the ODBC C API (unixODBC). Every handle is freed by the destructor of
// the object that holds it, on every path, and a failing call is turned into a DBError that
// carries the SQLSTATE, native code and message read from that handle right away.

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/db_error.h"
#include "dataaccess/forma_sql.h"
#include "dataaccess/motor_sql.h"

// The DBError for a call on `handle` (of kind `tipoHandle`) that just failed. The message is the
// driver's diagnostic messages joined with "; "; SQLSTATE and native code are the first record's.
// `contexto` is used as the message when the driver left no diagnostic record.
DBError errorOdbc(SQLSMALLINT tipoHandle, SQLHANDLE handle, const std::string& contexto);

// An ODBC 3 environment handle.
class TOdbcEntorno {
  public:
    // Allocates the environment, and keeps unixODBC's settings library loaded until the process
    // ends. Throws DBError when the driver manager refuses.
    TOdbcEntorno();
    ~TOdbcEntorno();
    TOdbcEntorno(const TOdbcEntorno&) = delete;
    TOdbcEntorno& operator=(const TOdbcEntorno&) = delete;

    SQLHENV handle() const { return FHandle; }

    // The driver that serves data source `nombre` as the driver manager lists it (the data
    // source's Driver= value: a driver section name or a library path). The user's data sources
    // are searched first, then the system ones; names compare without regard to case. A data
    // source that is in neither list, or listed with an empty driver, gives "". Never throws.
    std::string driverDeFuente(const std::string& nombre) const;

  private:
    SQLHENV FHandle = SQL_NULL_HENV;
};

class TOdbcSentencia;

// A connection handle. It can be opened and closed any number of times. Closing frees the
// handles of the statements made on it first (some drivers refuse to close while statements
// exist); those statement objects are then spent (see TOdbcSentencia::vigente).
class TOdbcConexion {
  public:
    // Allocates the handle on `entorno`, which it keeps alive. Throws DBError on failure.
    explicit TOdbcConexion(std::shared_ptr<TOdbcEntorno> entorno);
    // Closes the session if open, then frees the handle.
    ~TOdbcConexion();
    TOdbcConexion(const TOdbcConexion&) = delete;
    TOdbcConexion& operator=(const TOdbcConexion&) = delete;

    // Opens a session with `cadena` (an ODBC connection string) without prompting, closing the
    // current session first. `segundosConexion` above 0 is given to the driver as the login
    // timeout (SQL_ATTR_LOGIN_TIMEOUT; psqlODBC keeps it, the MariaDB and SQLite drivers do
    // not). Reads the database product behind the session (nombreProducto, motor) once here.
    // Throws DBError with the driver's diagnostics when it cannot open.
    void abrir(const std::string& cadena, int segundosConexion = 0);
    // The seconds each statement made on this connection from now on may run (its
    // SQL_ATTR_QUERY_TIMEOUT); 0, the default, leaves the driver's own (none). psqlODBC cancels
    // a statement past it (SQLSTATE 57014); the MariaDB driver refuses the attribute and the
    // SQLite driver ignores it, so a statement there runs on.
    void esperaSentencia(int segundos) { FSegundosSentencia = segundos; }
    // PostgreSQL: the session's lock_timeout in seconds as TTransaccion last set it; 0 on a
    // session where it was never set (every new session).
    int segundosBloqueo() const { return FSegundosBloqueo; }
    void segundosBloqueo(int segundos) { FSegundosBloqueo = segundos; }
    // Closes the session, if any. Never throws.
    void cerrar() noexcept;
    bool abierta() const { return FAbierta; }

    // The database product behind the session (SQL_DBMS_NAME, e.g. "PostgreSQL", "SQLite",
    // "MariaDB"), as read when it opened; "" while closed.
    const std::string& nombreProducto() const { return FProducto; }
    // The engine family of that product; Otro while closed.
    TMotorSql motor() const { return FMotor; }
    // Switches automatic commit on or off. REQUIRES: abierta(). Throws DBError. Switched on, it
    // then prepares the statement shapes that came due inside the transaction (TFormasSesion).
    void autoConfirmar(bool activo);
    // Whether automatic commit is off: the statements run inside a transaction.
    bool enTransaccion() const { return FEnTransaccion; }
    // Marks that the session began a transaction by a statement of its own with automatic
    // commit left on (SQLite's BEGIN IMMEDIATE), or, `abierta` false, that it ended. While it
    // is open, a statement that fails with anything but a repeated key (esClaveRepetida) is
    // followed by one statement that finds out whether SQLite still holds the transaction:
    // SQLite rolls it back by itself at some failures (a full disk, an I/O error, no memory).
    void transaccionPorSentencia(bool abierta);
    // Whether such a transaction may still be open on the session.
    bool enTransaccionPorSentencia() const { return FTransaccionPorSentencia; }
    // Whether the transaction running on the session is gone: the server rolled it back at a
    // failed statement (with automatic commit off, an error esTransaccionDeshecha; in a
    // transaction begun by a statement, as found after the failure). What ran before is gone,
    // and what ran after would be stored on its own: until the transaction ends (automatic
    // commit switched, transaccionPorSentencia(false), the session closed) every statement
    // made on this connection throws errorTransaccionPerdida without reaching the database.
    bool transaccionPerdida() const { return FTransaccionPerdida; }
    // Throws errorTransaccionPerdida, naming the failure that lost it, while
    // transaccionPerdida().
    void exigirTransaccionViva() const;
    // Whether a statement without a result changed rows since automatic commit went off.
    bool escribioEnTransaccion() const { return FEscribioEnTransaccion; }
    // Starts a new stretch of use (a request that borrows the connection): forgets whether a
    // statement may have written and whether the session fell, below. From a session's second
    // stretch on, PostgreSQL statements run as prepared shapes (TFormasSesion): a session that
    // serves one request only, as a CGI program's does, would pay for preparing and gain nothing.
    void comenzarTramo() noexcept;
    // How many statement shapes the session has prepared now.
    std::size_t formasPreparadas() const { return FFormas.preparadas(); }
    // Whether, since the stretch began, a statement that may store something was sent: any
    // statement but a plain SELECT, or a transaction begun (automatic commit off, or a
    // transaction begun by a statement). Noted before the statement is sent, so a write that
    // failed counts too.
    bool puedeHaberEscrito() const { return FPuedeHaberEscrito; }
    // Whether a statement failed because the session is gone since the stretch began: a
    // failure esConexionCaida, or, on a database server while nothing may have been written, any
    // failure after which one trivial statement fails too. A connection that fell is no use to
    // a later request.
    bool cayo() const { return FCayo; }
    // Commits the open transaction. REQUIRES: abierta(). Throws DBError.
    void confirmar();
    // Rolls the open transaction back. REQUIRES: abierta(). Throws DBError.
    void deshacer();

    SQLHDBC handle() const { return FHandle; }

  private:
    friend class TOdbcSentencia;

    // Marks the transaction lost at the failure `causa`.
    void perderTransaccion(const DBError& causa);
    // The text a statement of text `sql` sends: on PostgreSQL from the session's second stretch
    // on, its prepared shape's (TFormasSesion); `sql` itself otherwise.
    std::string textoAEnviar(const std::string& sql);
    // Sends `ordenes` (a shape's PREPARE, DEALLOCATE) on statement handles of their own, with
    // none of the notes a statement of the programs leaves; false when the server refused one,
    // and the rest are not sent. Only outside a transaction (TFormasSesion). Never throws.
    bool prepararForma(const std::vector<std::string>& ordenes);
    // Runs `orden` on a statement handle of its own; false when it fails. Never throws.
    bool ordenPropia(const std::string& orden);
    // Whether the session still runs a trivial statement; a database failure reads as false.
    bool sesionViva();
    // After the failure `causa` of a statement in a transaction begun by a statement: marks
    // the transaction lost when SQLite no longer holds it.
    void revisarTransaccionPorSentencia(const DBError& causa);

    std::shared_ptr<TOdbcEntorno> FEntorno;
    SQLHDBC FHandle = SQL_NULL_HDBC;
    bool FAbierta = false;
    std::string FProducto;
    TMotorSql FMotor = TMotorSql::Otro;
    bool FEnTransaccion = false;
    bool FTransaccionPorSentencia = false;
    bool FTransaccionPerdida = false;
    std::string FCausaPerdida;  // the message of the failure that lost it
    bool FEscribioEnTransaccion = false;
    bool FPuedeHaberEscrito = false;
    bool FCayo = false;
    int FSegundosSentencia = 0;
    int FSegundosBloqueo = 0;
    int FTramos = 0;  // stretches of use since the session opened
    TFormasSesion FFormas;
    // The statement objects that hold a handle on this connection.
    std::vector<TOdbcSentencia*> FSentencias;
};

// Description of one column of a result.
struct TOdbcColumna {
    std::string nombre;
    SQLSMALLINT tipoSql = SQL_UNKNOWN_TYPE;  // verbose type: SQL_DATETIME for dates and times
};

// A statement handle on an open connection, which it keeps alive.
class TOdbcSentencia {
  public:
    // REQUIRES: conexion->abierta(). Throws DBError when the driver refuses a statement handle.
    explicit TOdbcSentencia(std::shared_ptr<TOdbcConexion> conexion);
    // Frees the handle, if its connection has not freed it already.
    ~TOdbcSentencia();
    TOdbcSentencia(const TOdbcSentencia&) = delete;
    TOdbcSentencia& operator=(const TOdbcSentencia&) = delete;

    // False once its connection has been closed: the handle is gone and the object must be
    // replaced. REQUIRES for every operation below but cerrarResultado: vigente().
    bool vigente() const { return FHandle != SQL_NULL_HSTMT; }

    // Executes `sql` directly, closing any open result first. A statement that touches no rows
    // is no failure. Throws DBError with the driver's diagnostics, and
    // errorTransaccionPerdida without running it while the connection's transaction is lost
    // (so do siguiente and tablas).
    void ejecutar(const std::string& sql);
    // The columns of the current result; empty when the statement gave no result. Throws DBError.
    std::vector<TOdbcColumna> columnas();
    // Moves to the next row of the result; false when there is none. Throws DBError.
    bool siguiente();
    // Reads column `columna` (from 1) of the current row as text (UTF-8 bytes as the driver gives
    // them) into `valor`; returns false, with `valor` empty, for a null. Throws DBError.
    bool leerTexto(SQLUSMALLINT columna, std::string& valor);
    // Closes the open result, if any. Never throws.
    void cerrarResultado() noexcept;
    // The number of rows of the open result as the driver has it without reading them, where
    // it can be relied on: psqlODBC and the MariaDB driver hold the whole result once the
    // statement ran and give its count (psqlODBC fetching in pieces, UseDeclareFetch, gives -1);
    // the SQLite driver gives 0 for every result. Nullopt when not known so: another engine, or
    // a count below 1. Never throws.
    std::optional<long long> filasConocidas() const noexcept;

    // Starts a catalogue result of the tables of the given types ("TABLE,VIEW") in the session's
    // database. Its columns are those of SQLTables. Throws DBError.
    void tablas(const std::string& tipos);

  private:
    friend class TOdbcConexion;
    // Frees the handle now. Never throws.
    void liberar() noexcept;
    // The failure of the statement's last call, noted on the connection when it cost the
    // transaction.
    DBError fallo(const std::string& contexto);

    std::shared_ptr<TOdbcConexion> FConexion;
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};
