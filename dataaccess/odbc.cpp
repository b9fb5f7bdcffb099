#include "dataaccess/odbc.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/texto.h"

namespace {

// ODBC passes integer attributes in the pointer argument.
SQLPOINTER atributoEntero(SQLULEN valor) {
    return reinterpret_cast<SQLPOINTER>(valor);  // NOLINT(performance-no-int-to-ptr)
}

// The API takes non-const character pointers even for input strings.
SQLCHAR* texto(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// The SQLSTATE of a prepared statement the session does not hold.
constexpr std::string_view kSinSentenciaPreparada = "26000";

bool exito(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Whether `sql` is a plain read: one SELECT (blanks and line breaks before it aside), which
// stores nothing. A SELECT ... INTO or a function that writes is not written by this system.
bool esLectura(const std::string& sql) {
    const auto inicio = sql.find_first_not_of(" \t\r\n");
    return inicio != std::string::npos && sql.size() - inicio > 6 &&
           igualesSinCaso(std::string_view(sql).substr(inicio, 6), "SELECT") &&
           std::string_view(" \t\r\n(*").find(sql[inicio + 6]) != std::string_view::npos &&
           sql.find(';') == std::string::npos;
}

}  // namespace

DBError errorOdbc(SQLSMALLINT tipoHandle, SQLHANDLE handle, const std::string& contexto) {
    std::string estado;
    long nativo = 0;
    std::string mensaje;
    for (SQLSMALLINT registro = 1;; ++registro) {
        std::array<SQLCHAR, 6> sqlState{};
        SQLINTEGER codigo = 0;
        std::array<SQLCHAR, 1024> texto{};
        SQLSMALLINT largo = 0;
        SQLRETURN rc = SQLGetDiagRec(tipoHandle, handle, registro, sqlState.data(), &codigo,
                                     texto.data(), static_cast<SQLSMALLINT>(texto.size()), &largo);
        if (!exito(rc)) {
            break;
        }
        if (registro == 1) {
            estado = reinterpret_cast<const char*>(sqlState.data());
            nativo = codigo;
        }
        if (!mensaje.empty()) {
            mensaje += "; ";
        }
        mensaje += reinterpret_cast<const char*>(texto.data());
    }
    if (mensaje.empty()) {
        mensaje = contexto;
    }
    return DBError(mensaje, estado, nativo);
}

// ---------------------------------------------------------------------------------------------

TOdbcEntorno::TOdbcEntorno() {
    // The SQLite driver loads unixODBC's settings library at every connect and unloads it at
    // every disconnect, which leaves what the library read behind each time (about 1.6 KB).
    // Loaded here for the rest of the process, it stays loaded and keeps nothing twice. Without
    // the library the drivers that need it fail on their own, so a failure here is ignored.
    ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    if (!exito(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FHandle))) {
        FHandle = SQL_NULL_HENV;
        throw DBError("the ODBC driver manager refused an environment", "HY001", 0);
    }
    SQLRETURN rc = SQLSetEnvAttr(FHandle, SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!exito(rc)) {
        DBError error = errorOdbc(SQL_HANDLE_ENV, FHandle, "cannot select ODBC version 3");
        SQLFreeHandle(SQL_HANDLE_ENV, FHandle);
        throw error;
    }
}

TOdbcEntorno::~TOdbcEntorno() {
    SQLFreeHandle(SQL_HANDLE_ENV, FHandle);
}

std::string TOdbcEntorno::driverDeFuente(const std::string& nombre) const {
    const std::string buscado = mayusculas(nombre);
    for (SQLUSMALLINT primera : {SQL_FETCH_FIRST_USER, SQL_FETCH_FIRST_SYSTEM}) {
        std::string encontrado;
        bool hallado = false;
        SQLUSMALLINT direccion = primera;
        for (;;) {
            std::array<SQLCHAR, SQL_MAX_DSN_LENGTH + 1> fuente{};
            std::array<SQLCHAR, 1024> driver{};
            SQLSMALLINT largoFuente = 0;
            SQLSMALLINT largoDriver = 0;
            SQLRETURN rc = SQLDataSources(
                FHandle, direccion, fuente.data(), static_cast<SQLSMALLINT>(fuente.size()),
                &largoFuente, driver.data(), static_cast<SQLSMALLINT>(driver.size()), &largoDriver);
            if (!exito(rc)) {
                break;  // SQL_NO_DATA at the end of the list, or no list at all
            }
            direccion = SQL_FETCH_NEXT;
            // Keep walking to the end so the next search starts the list afresh.
            if (!hallado && mayusculas(reinterpret_cast<const char*>(fuente.data())) == buscado) {
                hallado = true;
                encontrado = reinterpret_cast<const char*>(driver.data());
            }
        }
        if (!encontrado.empty()) {
            return encontrado;
        }
    }
    return "";
}

// ---------------------------------------------------------------------------------------------

TOdbcConexion::TOdbcConexion(std::shared_ptr<TOdbcEntorno> entorno) : FEntorno(std::move(entorno)) {
    if (!exito(SQLAllocHandle(SQL_HANDLE_DBC, FEntorno->handle(), &FHandle))) {
        FHandle = SQL_NULL_HDBC;
        throw errorOdbc(SQL_HANDLE_ENV, FEntorno->handle(), "cannot allocate a connection");
    }
}

TOdbcConexion::~TOdbcConexion() {
    cerrar();
    SQLFreeHandle(SQL_HANDLE_DBC, FHandle);
}

void TOdbcConexion::abrir(const std::string& cadena, int segundosConexion) {
    cerrar();
    if (segundosConexion > 0) {
        // A driver that does not keep the attribute answers with a warning; nothing to do then.
        SQLSetConnectAttr(FHandle, SQL_ATTR_LOGIN_TIMEOUT,
                          atributoEntero(static_cast<SQLULEN>(segundosConexion)), SQL_IS_UINTEGER);
    }
    std::array<SQLCHAR, 1024> completa{};
    SQLSMALLINT largo = 0;
    SQLRETURN rc = SQLDriverConnect(
        FHandle, nullptr, texto(cadena), static_cast<SQLSMALLINT>(cadena.size()), completa.data(),
        static_cast<SQLSMALLINT>(completa.size()), &largo, SQL_DRIVER_NOPROMPT);
    if (!exito(rc)) {
        throw errorOdbc(SQL_HANDLE_DBC, FHandle, "cannot open the data source");
    }
    FAbierta = true;
    std::array<SQLCHAR, 256> nombre{};
    SQLSMALLINT largoNombre = 0;
    rc = SQLGetInfo(FHandle, SQL_DBMS_NAME, nombre.data(), static_cast<SQLSMALLINT>(nombre.size()),
                    &largoNombre);
    if (!exito(rc)) {
        DBError error = errorOdbc(SQL_HANDLE_DBC, FHandle, "cannot read the database product name");
        cerrar();
        throw error;
    }
    FProducto = reinterpret_cast<const char*>(nombre.data());
    FMotor = motorDeProducto(FProducto);
    FSegundosBloqueo = 0;
    FTramos = 0;
    FFormas.olvidar();  // prepared statements belong to their session
}

void TOdbcConexion::cerrar() noexcept {
    if (!FAbierta) {
        return;
    }
    for (TOdbcSentencia* sentencia : FSentencias) {
        sentencia->liberar();
    }
    FSentencias.clear();
    if (!exito(SQLDisconnect(FHandle))) {
        // A transaction still open blocks the disconnect: drop it and try again.
        SQLEndTran(SQL_HANDLE_DBC, FHandle, SQL_ROLLBACK);
        SQLDisconnect(FHandle);
    }
    FAbierta = false;
    FProducto.clear();
    FMotor = TMotorSql::Otro;
    FEnTransaccion = false;  // a new session starts with automatic commit on
    FTransaccionPorSentencia = false;
    FTransaccionPerdida = false;
    FEscribioEnTransaccion = false;
    FCayo = false;
}

void TOdbcConexion::comenzarTramo() noexcept {
    FPuedeHaberEscrito = false;
    FCayo = false;
    ++FTramos;
}

void TOdbcConexion::autoConfirmar(bool activo) {
    const SQLULEN valor = activo ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    const SQLRETURN rc = SQLSetConnectAttr(FHandle, SQL_ATTR_AUTOCOMMIT, atributoEntero(valor), 0);
    if (!exito(rc)) {
        throw errorOdbc(SQL_HANDLE_DBC, FHandle, "cannot change automatic commit");
    }
    FEnTransaccion = !activo;
    FPuedeHaberEscrito = FPuedeHaberEscrito || !activo;
    FTransaccionPerdida = false;
    FEscribioEnTransaccion = false;
    if (activo) {
        FFormas.prepararPendientes(
            [this](const std::vector<std::string>& ordenes) { return prepararForma(ordenes); });
    }
}

void TOdbcConexion::transaccionPorSentencia(bool abierta) {
    FTransaccionPorSentencia = abierta;
    FPuedeHaberEscrito = FPuedeHaberEscrito || abierta;
    FTransaccionPerdida = false;
}

void TOdbcConexion::exigirTransaccionViva() const {
    if (FTransaccionPerdida) {
        throw errorTransaccionPerdida(FCausaPerdida);
    }
}

void TOdbcConexion::perderTransaccion(const DBError& causa) {
    FTransaccionPerdida = true;
    FCausaPerdida = causa.what();
}

void TOdbcConexion::revisarTransaccionPorSentencia(const DBError& causa) {
    // SQLite refuses to begin a transaction inside another ("cannot start a transaction within
    // a transaction"). When a BEGIN goes through, the transaction was gone: the new one is
    // rolled back at once, and the session holds none. When BEGIN is refused for another
    // reason, nothing is known: the transaction counts as lost, and may still be open.
    SQLHSTMT prueba = SQL_NULL_HSTMT;
    if (!exito(SQLAllocHandle(SQL_HANDLE_STMT, FHandle, &prueba))) {
        perderTransaccion(causa);
        return;
    }
    const std::string comenzar = "BEGIN";
    if (exito(SQLExecDirect(prueba, texto(comenzar), SQL_NTS))) {
        perderTransaccion(causa);
        const std::string deshacer = "ROLLBACK";
        if (exito(SQLExecDirect(prueba, texto(deshacer), SQL_NTS))) {
            FTransaccionPorSentencia = false;
        }
    } else {
        const DBError rechazo = errorOdbc(SQL_HANDLE_STMT, prueba, "");
        if (mayusculas(rechazo.what()).find("WITHIN A TRANSACTION") == std::string::npos) {
            perderTransaccion(causa);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, prueba);
}

std::string TOdbcConexion::textoAEnviar(const std::string& sql) {
    if (FMotor != TMotorSql::PostgreSQL || FTramos < 2) {
        return sql;
    }
    return FFormas.texto(
        sql, [this](const std::vector<std::string>& ordenes) { return prepararForma(ordenes); },
        FEnTransaccion);
}

bool TOdbcConexion::prepararForma(const std::vector<std::string>& ordenes) {
    return std::all_of(ordenes.begin(), ordenes.end(),
                       [this](const std::string& orden) { return ordenPropia(orden); });
}

bool TOdbcConexion::ordenPropia(const std::string& orden) {
    SQLHSTMT sentencia = SQL_NULL_HSTMT;
    if (!exito(SQLAllocHandle(SQL_HANDLE_STMT, FHandle, &sentencia))) {
        return false;
    }
    const bool hecha = exito(SQLExecDirect(sentencia, texto(orden), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, sentencia);
    return hecha;
}

bool TOdbcConexion::sesionViva() {
    return ordenPropia("SELECT 1");
}

void TOdbcConexion::confirmar() {
    if (!exito(SQLEndTran(SQL_HANDLE_DBC, FHandle, SQL_COMMIT))) {
        throw errorOdbc(SQL_HANDLE_DBC, FHandle, "cannot commit");
    }
}

void TOdbcConexion::deshacer() {
    if (!exito(SQLEndTran(SQL_HANDLE_DBC, FHandle, SQL_ROLLBACK))) {
        throw errorOdbc(SQL_HANDLE_DBC, FHandle, "cannot roll back");
    }
}

// ---------------------------------------------------------------------------------------------

TOdbcSentencia::TOdbcSentencia(std::shared_ptr<TOdbcConexion> conexion)
    : FConexion(std::move(conexion)) {
    FConexion->FSentencias.push_back(this);
    if (!exito(SQLAllocHandle(SQL_HANDLE_STMT, FConexion->handle(), &FHandle))) {
        FHandle = SQL_NULL_HSTMT;
        FConexion->FSentencias.pop_back();
        throw errorOdbc(SQL_HANDLE_DBC, FConexion->handle(), "cannot allocate a statement");
    }
    if (FConexion->FSegundosSentencia > 0) {
        // Refused or ignored by some drivers (see TOdbcConexion::esperaSentencia).
        SQLSetStmtAttr(FHandle, SQL_ATTR_QUERY_TIMEOUT,
                       atributoEntero(static_cast<SQLULEN>(FConexion->FSegundosSentencia)),
                       SQL_IS_UINTEGER);
    }
}

TOdbcSentencia::~TOdbcSentencia() {
    std::vector<TOdbcSentencia*>& lista = FConexion->FSentencias;
    lista.erase(std::remove(lista.begin(), lista.end(), this), lista.end());
    liberar();
}

void TOdbcSentencia::liberar() noexcept {
    if (FHandle != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
        FHandle = SQL_NULL_HSTMT;
    }
}

DBError TOdbcSentencia::fallo(const std::string& contexto) {
    DBError error = errorOdbc(SQL_HANDLE_STMT, FHandle, contexto);
    // A read that failed in a way that does not name a lost session may still come from a
    // session the server ended (a driver's code of its own): only on this failure path, and only
    // before anything was written, one trivial statement finds out.
    const bool dudosa = !FConexion->FPuedeHaberEscrito && FConexion->FMotor != TMotorSql::SQLite;
    if (esConexionCaida(error) || (dudosa && !FConexion->sesionViva())) {
        FConexion->FCayo = true;
    }
    if (FConexion->FEnTransaccion && esTransaccionDeshecha(error)) {
        FConexion->perderTransaccion(error);
    } else if (FConexion->FTransaccionPorSentencia && !esClaveRepetida(error)) {
        // A taken key leaves SQLite's transaction as it was (key reservations meet it often);
        // any other failure may have ended it.
        FConexion->revisarTransaccionPorSentencia(error);
    }
    return error;
}

void TOdbcSentencia::ejecutar(const std::string& sql) {
    FConexion->exigirTransaccionViva();
    cerrarResultado();
    if (!FConexion->FPuedeHaberEscrito && !esLectura(sql)) {
        FConexion->FPuedeHaberEscrito = true;
    }
    const std::string enviado = FConexion->textoAEnviar(sql);
    SQLRETURN rc = SQLExecDirect(FHandle, texto(enviado), static_cast<SQLINTEGER>(enviado.size()));
    if (!exito(rc) && rc != SQL_NO_DATA && enviado != sql &&
        errorOdbc(SQL_HANDLE_STMT, FHandle, "").sqlState() == kSinSentenciaPreparada) {
        // The session's prepared statements are gone (DISCARD, a pooler between): the statement
        // ran nothing, and runs as its own text.
        FConexion->FFormas.olvidar();
        rc = SQLExecDirect(FHandle, texto(sql), static_cast<SQLINTEGER>(sql.size()));
    }
    if (!exito(rc) && rc != SQL_NO_DATA) {
        throw fallo("the statement failed");
    }
    if (FConexion->FEnTransaccion && exito(rc)) {
        // A statement without a result that changed rows: the transaction has written.
        SQLSMALLINT columnas = 0;
        SQLLEN filas = 0;
        if (exito(SQLNumResultCols(FHandle, &columnas)) && columnas == 0 &&
            exito(SQLRowCount(FHandle, &filas)) && filas > 0) {
            FConexion->FEscribioEnTransaccion = true;
        }
    }
}

std::vector<TOdbcColumna> TOdbcSentencia::columnas() {
    SQLSMALLINT cantidad = 0;
    if (!exito(SQLNumResultCols(FHandle, &cantidad))) {
        throw fallo("cannot read the result's columns");
    }
    std::vector<TOdbcColumna> resultado;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(cantidad); ++i) {
        std::vector<SQLCHAR> nombre(256);
        SQLSMALLINT largoNombre = 0;
        TOdbcColumna columna;
        // Only the name here: asked for the type, size or nullability, psqlODBC looks up the
        // column's table in the catalogue, one more round trip per table of every result.
        for (;;) {
            SQLRETURN rc =
                SQLDescribeCol(FHandle, i, nombre.data(), static_cast<SQLSMALLINT>(nombre.size()),
                               &largoNombre, nullptr, nullptr, nullptr, nullptr);
            if (!exito(rc)) {
                throw fallo("cannot describe a column");
            }
            if (static_cast<size_t>(largoNombre) < nombre.size()) {
                break;
            }
            nombre.resize(static_cast<size_t>(largoNombre) + 1);  // a longer name: read again
        }
        columna.nombre.assign(reinterpret_cast<const char*>(nombre.data()),
                              static_cast<size_t>(largoNombre));
        // The verbose type comes from the result's own description, without that look-up; it
        // differs from the concise one only for dates and times (SQL_DATETIME).
        SQLLEN tipo = SQL_UNKNOWN_TYPE;
        if (!exito(SQLColAttribute(FHandle, i, SQL_DESC_TYPE, nullptr, 0, nullptr, &tipo))) {
            throw fallo("cannot describe a column");
        }
        columna.tipoSql = static_cast<SQLSMALLINT>(tipo);
        resultado.push_back(std::move(columna));
    }
    return resultado;
}

bool TOdbcSentencia::siguiente() {
    FConexion->exigirTransaccionViva();
    SQLRETURN rc = SQLFetch(FHandle);
    if (rc == SQL_NO_DATA) {
        return false;
    }
    if (!exito(rc)) {
        throw fallo("cannot read the next row");
    }
    return true;
}

bool TOdbcSentencia::leerTexto(SQLUSMALLINT columna, std::string& valor) {
    valor.clear();
    std::array<char, 512> trozo{};
    for (;;) {
        SQLLEN indicador = 0;
        SQLRETURN rc = SQLGetData(FHandle, columna, SQL_C_CHAR, trozo.data(),
                                  static_cast<SQLLEN>(trozo.size()), &indicador);
        if (rc == SQL_NO_DATA) {
            return true;  // the whole value was read by the earlier calls
        }
        if (!exito(rc)) {
            throw fallo("cannot read a column");
        }
        if (indicador == SQL_NULL_DATA) {
            return false;
        }
        // A value longer than the buffer comes in parts; each part but the last fills the
        // buffer up to its terminating NUL.
        size_t parte = trozo.size() - 1;
        if (indicador != SQL_NO_TOTAL && static_cast<size_t>(indicador) < parte) {
            parte = static_cast<size_t>(indicador);
        }
        valor.append(trozo.data(), parte);
        if (rc == SQL_SUCCESS) {
            return true;
        }
    }
}

void TOdbcSentencia::cerrarResultado() noexcept {
    if (vigente()) {
        SQLFreeStmt(FHandle, SQL_CLOSE);
    }
}

std::optional<long long> TOdbcSentencia::filasConocidas() const noexcept {
    const TMotorSql motor = FConexion->motor();
    if (!vigente() || (motor != TMotorSql::PostgreSQL && motor != TMotorSql::MySQL)) {
        return std::nullopt;
    }
    SQLLEN filas = 0;
    if (!exito(SQLRowCount(FHandle, &filas)) || filas < 1) {
        return std::nullopt;
    }
    return static_cast<long long>(filas);
}

void TOdbcSentencia::tablas(const std::string& tipos) {
    FConexion->exigirTransaccionViva();
    cerrarResultado();
    SQLRETURN rc = SQLTables(FHandle, nullptr, 0, nullptr, 0, nullptr, 0, texto(tipos),
                             static_cast<SQLSMALLINT>(tipos.size()));
    if (!exito(rc)) {
        throw fallo("cannot list the tables");
    }
}
