#include "dataaccess/DBobj.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "base/texto.h"
#include "dataaccess/Funciones_Xml.h"
#include "dataaccess/odbc.h"

namespace {

// A value of an ODBC connection string, in braces when it holds characters that would end or
// confuse the attribute.
std::string valorConexion(const std::string& valor) {
    const bool plano = valor.find_first_of(";{}") == std::string::npos &&
                       (valor.empty() || (valor.front() != ' ' && valor.back() != ' '));
    if (plano) {
        return valor;
    }
    std::string resultado = "{";
    for (char c : valor) {
        resultado += c;
        if (c == '}') {
            resultado += '}';
        }
    }
    return resultado + "}";
}

// Session settings that make every engine behave alike, and the bound on each statement's time
// (`segundosSentencia` above 0).
// - PostgreSQL: psqlODBC carries a statement's query timeout out by setting statement_timeout
//   before the statement and clearing it after, two more round trips for every statement; the
//   session's own statement_timeout, set once, bounds each statement the same way (57014).
// - MySQL and MariaDB: a backslash in a string literal starts an escape; switching it off makes
//   a literal mean the same on every engine (see TDialectoSql::StrQuoted). The MariaDB driver
//   refuses the ODBC query timeout: the session's max_statement_time bounds each statement.
//   On a Galera cluster a node may not have applied yet what another node committed a moment
//   ago; wsrep_sync_wait makes each read wait until it has, so that a device whose next request
//   goes to another node reads what its last one wrote (a server outside a cluster ignores it;
//   one built without Galera does not know the variable, and goes without).
//   Their transactions read from a snapshot taken at their first read (REPEATABLE READ); a save
//   that reads a balance after waiting for another save's lock would then not see what that
//   save committed, and could take a location below zero. READ COMMITTED reads what is committed
//   at each statement, as PostgreSQL does and as SQLite's one writer at a time amounts to.
// - Elsewhere the statement's query timeout stays (the SQLite driver ignores it).
void prepararSesion(const std::shared_ptr<TOdbcConexion>& conexion, int segundosSentencia) {
    const TMotorSql motor = conexion->motor();
    if (motor == TMotorSql::PostgreSQL) {
        if (segundosSentencia > 0) {
            TOdbcSentencia sentencia(conexion);
            sentencia.ejecutar("SET statement_timeout = " +
                               std::to_string(1000LL * segundosSentencia));
        }
        return;
    }
    conexion->esperaSentencia(segundosSentencia);
    if (motor != TMotorSql::MySQL) {
        return;
    }
    // MariaDB's own variables; a MySQL server knows neither.
    const bool mariaDb =
        mayusculas(conexion->nombreProducto()).find("MARIADB") != std::string::npos;
    std::string sql =
        "SET SESSION sql_mode = TRIM(BOTH ',' FROM CONCAT(@@SESSION.sql_mode, "
        "',NO_BACKSLASH_ESCAPES'))";
    if (mariaDb && segundosSentencia > 0) {
        sql += ", max_statement_time = " + std::to_string(segundosSentencia);
    }
    TOdbcSentencia sentencia(conexion);
    sentencia.ejecutar("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    if (mariaDb) {
        try {
            sentencia.ejecutar(sql + ", wsrep_sync_wait = 1");
            return;
        } catch (const DBError& e) {
            if (e.nativeCode() != kMysqlVariableDesconocida) {
                throw;
            }
        }
    }
    sentencia.ejecutar(sql);
}

}  // namespace

std::string TipoMotorDeDriver(const std::string& driver) {
    static constexpr std::pair<const char*, const char*> kReglas[] = {
        {"ACCESS", "ACCESS"}, {"INTERBASE", "INTERBASE"},  {"ADAPTIVE", "SYBASE"},
        {"IB7", "INTERBASE"}, {"SQL SERVER", "SQLSERVER"}, {"ORACLE", "ORACLE"},
        {"MYSQL", "MYSQL"},   {"MARIADB", "MYSQL"},        {"DBASE", "DBF"},
    };
    const std::string nombre = mayusculas(driver);
    std::string motor;
    for (const auto& [contiene, resultado] : kReglas) {
        if (nombre.find(contiene) != std::string::npos) {
            motor = resultado;
        }
    }
    return motor;
}

DBConn::DBConn() {
    if (const char* servicio = std::getenv("DEPOSITO_SERVICIO_DATOS")) {
        Host = servicio;
    }
}

DBConn::~DBConn() = default;

bool DBConn::Connect(const TDBParameters& Parameters, const std::string& dbName) {
    const TDBParameters p = Parameters;
    tipo = p.Tipo;
    TipoMotor = tipo == BDParadox ? "PARADOX" : TipoMotorDeAlias(p.Alias);
    Alias = p.Alias;
    Usuario = p.Username;
    Password = p.Password;
    UniDirectional = p.UniDirectional;
    FUltimoError.clear();

    switch (tipo) {
        case BDFireDac:
        case BDSqlConn:
        case BDAdo:
            break;
        case BdWebData:
            return conectarRemoto(p);
        default:
            FUltimoError = "access kind not served";
            return false;
    }

    const std::string nombre = dbName.empty() ? "_" + p.Alias : dbName;
    if (!esIdentificador(nombre)) {
        throw std::invalid_argument("invalid connection name \"" + nombre +
                                    "\": letters, digits and underscores, not starting with a "
                                    "digit");
    }

    std::string cadena;
    if (!p.Path.empty() && (tipo == BDFireDac || tipo == BDAdo)) {
        cadena = "Driver=SQLite3;Database=" + valorConexion(p.Path) + ";";
    } else if (!p.Alias.empty()) {
        cadena = "DSN=" + valorConexion(p.Alias) + ";";
    } else {
        FUltimoError = "no data source given";
        return false;
    }
    if (!p.Username.empty()) {
        cadena += "UID=" + valorConexion(p.Username) + ";";
    }
    if (!p.Password.empty()) {
        cadena += "PWD=" + valorConexion(p.Password) + ";";
    }
    if (TipoMotor == "MYSQL" && p.Path.empty() && p.EsperaConexion > 0) {
        // The MariaDB driver ignores the ODBC login timeout; this option bounds both the TCP
        // connect and the wait for the server's greeting.
        cadena += "CONN_TIMEOUT=" + std::to_string(p.EsperaConexion) + ";";
    }
    return abrirOdbc(tipo, cadena, p);
}

bool DBConn::conectarRemoto(const TDBParameters& p) {
    Request.Alias = p.Alias;
    Request.UserName = p.Username;
    Request.Password = p.Password;
    Request.Host = Host;
    pugi::xml_document respuesta;
    const std::string texto = Request.Execute(Request.CreateRequest(DbConnect));
    if (Request.FalloHttp()) {
        // An error page is no acceptance, whatever it holds.
        FUltimoError =
            "the remote data service answered HTTP status " + std::to_string(Request.EstadoHttp());
        return false;
    }
    cargarXml(respuesta, texto);
    const std::optional<long long> error = enteroXml(respuesta.document_element(), "Error");
    if (error == 0) {
        return true;
    }
    FUltimoError = error ? "the remote data service refused the connection (Error " +
                               std::to_string(*error) + ")"
                         : std::string(
                               "the remote data service answered an Error that is not "
                               "a number");
    return false;
}

bool DBConn::abrirOdbc(TDBAccess kind, const std::string& cadena, const TDBParameters& p) {
    std::shared_ptr<TOdbcConexion>& conexion = kind == BDSqlConn ? FConexionSqlConn
                                               : kind == BDAdo   ? FConexionAdo
                                                                 : FConexionFireDac;
    try {
        if (!conexion) {
            conexion = std::make_shared<TOdbcConexion>(entorno());
        }
        conexion->abrir(cadena, p.EsperaConexion);
        conexion->esperaSentencia(0);
        prepararSesion(conexion, p.EsperaSentencia);
        return true;
    } catch (const DBError& e) {
        if (conexion) {
            conexion->cerrar();
        }
        FUltimoError = e.sqlState().empty() ? e.what() : "[" + e.sqlState() + "] " + e.what();
        if (!Password.empty()) {
            FUltimoError = reemplazarSinCaso(FUltimoError, Password, "***");
        }
        return false;
    }
}

std::shared_ptr<TOdbcEntorno> DBConn::entorno() {
    if (!FEntorno) {
        FEntorno = std::make_shared<TOdbcEntorno>();
    }
    return FEntorno;
}

std::string DBConn::TipoMotorDeAlias(const std::string& alias) {
    if (alias.empty()) {
        return "";
    }
    try {
        return TipoMotorDeDriver(entorno()->driverDeFuente(alias));
    } catch (const DBError&) {
        return "";  // no ODBC environment: no data source is known
    }
}

std::shared_ptr<TOdbcConexion> DBConn::conexion(TDBAccess kind) const {
    switch (kind) {
        case BDSqlConn:
            return FConexionSqlConn;
        case BDFireDac:
            return FConexionFireDac;
        case BDAdo:
            return FConexionAdo;
        default:
            return nullptr;
    }
}

TMotorSql DBConn::motor() const {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    return actual ? actual->motor() : TMotorSql::Otro;
}

bool DBConn::IsConnected() const {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    return actual && actual->abierta();
}

bool DBConn::Responde() {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    if (!actual || !actual->abierta()) {
        return false;
    }
    try {
        if (actual->motor() != TMotorSql::SQLite) {
            TOdbcSentencia sentencia(actual);
            sentencia.ejecutar("SELECT 1");
        }
        return true;
    } catch (const DBError&) {
        actual->cerrar();
        return false;
    }
}

bool DBConn::Ocioso() const {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    return actual && actual->abierta() && !actual->enTransaccion() && !actual->cayo();
}

void DBConn::ComenzarTramo() {
    if (const std::shared_ptr<TOdbcConexion> actual = conexion(tipo)) {
        actual->comenzarTramo();
    }
}

bool DBConn::CaidaSinEscribir() const {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    return actual && actual->cayo() && !actual->puedeHaberEscrito();
}

bool DBConn::PuedeHaberEscrito() const {
    const std::shared_ptr<TOdbcConexion> actual = conexion(tipo);
    return actual && actual->puedeHaberEscrito();
}

void DBConn::DeConnect() {
    if (const std::shared_ptr<TOdbcConexion> actual = conexion(tipo)) {
        actual->cerrar();
    }
}

void DBConn::BeginTransaction() {
    if (tipo == BDAdo && IsConnected()) {
        FConexionAdo->autoConfirmar(false);
    }
}

void DBConn::EndTransaction() {
    if (tipo == BDAdo && IsConnected()) {
        FConexionAdo->confirmar();
        FConexionAdo->autoConfirmar(true);
    }
}

void DBConn::GetTableNames(std::vector<std::string>& l) const {
    if (!IsConnected()) {
        return;
    }
    const bool conEsquema = tipo == BDFireDac;
    TOdbcSentencia sentencia(conexion(tipo));
    sentencia.tablas(conEsquema ? "TABLE,VIEW,SYNONYM" : "TABLE,VIEW");
    std::string esquema;
    std::string nombre;
    while (sentencia.siguiente()) {
        sentencia.leerTexto(2, esquema);
        sentencia.leerTexto(3, nombre);
        if (conEsquema && !esquema.empty()) {
            nombre.insert(0, esquema + ".");
        }
        l.push_back(nombre);
    }
}
