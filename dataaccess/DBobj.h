#pragma once

// Database connection of the data access layer: the caller fills a TDBParameters record and
// calls DBConn::Connect, which opens the database through ODBC, or reaches a remote data service
// (BdWebData), and works out which engine stands behind the data source (TipoMotor), the name the
// statement objects use to write SQL literals.

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DBRequest.h"
#include "dataaccess/motor_sql.h"

class TOdbcEntorno;
class TOdbcConexion;

// Access kinds. The ordinal values are stored and compared: do not reorder.
enum TDBAccess : int {
    BDAdo = 0,        // ODBC data source, or a database file (Path)
    BDSqlConn = 1,    // ODBC data source
    BDFireDac = 2,    // ODBC data source, or a database file (Path)
    BDParadox = 3,    // declared, not served
    BDBDE = 4,        // declared, not served
    BDUnDefined = 5,  // no kind; not served
    BdWebData = 6,    // remote data service over HTTP(S) (DBRequest.h)
};

// What Connect needs. A plain record, copied by value.
struct TDBParameters {
    // Name of the ODBC data source (also the key of the engine lookup), or the alias the remote
    // data service knows.
    std::string Alias;
    // Database user and password. When empty they are left out of the connection, so the data
    // source's own settings apply (the remote data service gets them empty).
    std::string Username;
    std::string Password;
    TDBAccess Tipo = BDFireDac;
    std::string Server;  // carried, not used by Connect
    // A database file. When not empty it replaces the data source for BDAdo and BDFireDac: the
    // file is opened as an SQLite database through the ODBC driver section "SQLite3".
    std::string Path;
    bool UniDirectional = false;
    // Seconds to open the ODBC connection, and seconds one statement may run on it; 0 leaves
    // the driver's own. Each engine gets them as its driver keeps them: PostgreSQL through the
    // ODBC login and query timeouts; MariaDB through the connection option CONN_TIMEOUT and the
    // session's max_statement_time; SQLite has neither (a local file opens at once, and only
    // the data source's busy Timeout bounds a wait for a lock).
    int EsperaConexion = 0;
    int EsperaSentencia = 0;
};

// One database connection. It keeps one ODBC connection per access kind it has been asked for
// (made on the first Connect of that kind and reused by later ones) and its own ODBC
// environment; nothing is shared between DBConn objects. Not copyable. REQUIRES: it outlives
// every TVelQuery made on it that is still used.
class DBConn {
  public:
    // Opens nothing; `tipo` is BDFireDac. Host is the setting DEPOSITO_SERVICIO_DATOS of the
    // environment ("" when it is not set).
    DBConn();
    // Closes every connection that no statement object still holds. Never throws.
    ~DBConn();
    DBConn(const DBConn&) = delete;
    DBConn& operator=(const DBConn&) = delete;

    // Opens the database that `Parameters` names and returns whether it is open:
    //  - BDFireDac, BDSqlConn, BDAdo: the ODBC data source Alias (connection string
    //    "DSN=<Alias>;" plus UID and PWD when Username and Password are not empty). With Path set,
    //    BDFireDac and BDAdo open that file instead; BDAdo with Alias and Path both empty opens
    //    nothing. An open session of the same kind is closed first.
    //  - BdWebData: Request gets Alias, Username, Password and Host, and sends a "CONNECT"
    //    request; the result is true when the root element of the answer has no "Error" child, or
    //    one that reads 0 (Funciones_Xml.h), and false for any other "Error", or when the answer
    //    has an HTTP status other than 2xx (an error page). An answer that is not well-formed XML,
    //    an empty one included (the service could not be reached, its certificate did not validate,
    //    Host is empty), throws XmlError (a DBError, SQLSTATE 08S01).
    //  - BDParadox, BDBDE, BDUnDefined: false.
    // Sets tipo, TipoMotor (engine lookup of Alias; "PARADOX" for BDParadox), Alias, Usuario,
    // Password and UniDirectional from `Parameters` first, whatever the outcome.
    // On a MySQL or MariaDB server the session is switched to the sql_mode NO_BACKSLASH_ESCAPES,
    // so that a backslash in a string literal is an ordinary character as on the other engines.
    // A failure to open is not thrown: the result is false and ultimoError() tells why.
    // `dbName` names the connection; empty means "_" followed by Alias. A name that is not an
    // identifier (ASCII letters, digits and underscores, not starting with a digit) throws
    // std::invalid_argument before any attempt to open, for the ODBC kinds.
    bool Connect(const TDBParameters& Parameters, const std::string& dbName);

    // Whether the connection of the current kind (BDFireDac, BDSqlConn, BDAdo) exists and is
    // open. False for every other kind, BdWebData included.
    bool IsConnected() const;

    // Whether the connection of the current kind is open and the database still serves it: on a
    // database server one "SELECT 1" round trip; on SQLite, a file of this machine, whether it
    // is open. A connection that fails the check is closed. Never throws.
    bool Responde();

    // Whether the connection of the current kind is open with automatic commit on, no
    // transaction begun on it and no statement failed on it because the session was gone
    // (esConexionCaida) since ComenzarTramo: what a later request can use as if it had just
    // been opened.
    bool Ocioso() const;

    // Starts a request's use of the connection of the current kind (TOdbcConexion::
    // comenzarTramo): CaidaSinEscribir and PuedeHaberEscrito look at what follows only.
    void ComenzarTramo();
    // Whether, since ComenzarTramo, a statement failed because the session was gone, and no
    // statement that may store something was sent (TOdbcConexion::puedeHaberEscrito).
    bool CaidaSinEscribir() const;
    // Whether, since ComenzarTramo, a statement that may store something was sent.
    bool PuedeHaberEscrito() const;

    // Closes the connection of the current kind, if any; Connect can open it again.
    void DeConnect();

    // BDAdo only: begins a transaction (automatic commit off), and commits it (automatic
    // commit back on). Other kinds: nothing. Throws DBError on a database failure.
    void BeginTransaction();
    void EndTransaction();

    // Appends to `l` the names of the database's tables: for BDFireDac its tables, views and
    // synonyms as "schema.name" where the engine has schemas; for BDAdo and BDSqlConn the plain
    // names of its tables and views. Other kinds, or no open connection: `l` is left as it is.
    // Throws DBError on a database failure.
    void GetTableNames(std::vector<std::string>& l) const;

    // The driver's message of the last failed open, or why the remote data service refused the
    // connection; "" after a successful one. Never holds the password.
    const std::string& ultimoError() const { return FUltimoError; }

    // The ODBC connection of an access kind; null when that kind never connected. For the
    // statement objects.
    std::shared_ptr<TOdbcConexion> conexion(TDBAccess kind) const;
    // The engine family behind the open connection of the current kind; Otro when none is open.
    TMotorSql motor() const;

    std::string Usuario;    // the user given to the last Connect
    std::string Password;   // the password given to the last Connect
    std::string Alias;      // the data source of the last Connect
    std::string TipoMotor;  // engine name: ACCESS, INTERBASE, SYBASE, SQLSERVER, ORACLE, MYSQL,
                            // DBF, PARADOX, or "" when unknown
    int version = 0;        // set and read by nobody
    TDBAccess tipo = BDFireDac;  // access kind of the last Connect
    bool UniDirectional = false;
    // Address of the remote data service (BdWebData), scheme, host and path: http or https.
    // The caller may change it before Connect.
    std::string Host;
    // The requests to the remote data service.
    TDBRequest Request;

  private:
    // Engine name of data source `alias` by the driver that serves it (user data sources first,
    // then system ones). "" when the data source is unknown or its driver matches no engine.
    std::string TipoMotorDeAlias(const std::string& alias);
    // Opens the ODBC connection of kind `kind` with `cadena` and the timeouts of `p`; false, with
    // FUltimoError set, when it cannot.
    bool abrirOdbc(TDBAccess kind, const std::string& cadena, const TDBParameters& p);
    bool conectarRemoto(const TDBParameters& p);
    std::shared_ptr<TOdbcEntorno> entorno();

    std::shared_ptr<TOdbcEntorno> FEntorno;
    // One ODBC connection per access kind: BDSqlConn, BDFireDac and BDAdo.
    std::shared_ptr<TOdbcConexion> FConexionSqlConn;
    std::shared_ptr<TOdbcConexion> FConexionFireDac;
    std::shared_ptr<TOdbcConexion> FConexionAdo;
    std::string FUltimoError;
};

// Engine name for the name of an ODBC driver (a driver section name or a library path): the
// driver name, upper-cased, is tested for ACCESS, INTERBASE, ADAPTIVE, IB7, SQL SERVER, ORACLE,
// MYSQL, MARIADB and DBASE in that order, and the last match wins (a dBASE driver of a Microsoft
// Access family gives "DBF"). "" when nothing matches.
std::string TipoMotorDeDriver(const std::string& driver);
