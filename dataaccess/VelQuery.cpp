#include "dataaccess/VelQuery.h"

#include <climits>
#include <cmath>

#include "dataaccess/TablaMemoria.h"
#include "dataaccess/odbc.h"
#include "dataaccess/texto.h"

// ---------------------------------------------------------------------------------------------

namespace {

bool enBlanco(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}

DBError noNumerico(const std::string& campo, const std::string& valor) {
    return DBError("Field '" + campo + "': '" + valor + "' is not a number", "22018", 0);
}

}  // namespace

std::string TCampo::AsString() const {
    if (FNulo) {
        return "";
    }
    if (FClase == TClase::Decimal) {
        if (std::optional<double> numero = leerNumero(FValor); numero && std::isfinite(*numero)) {
            return textoGeneral(*numero);
        }
    }
    return FValor;
}

long long TCampo::AsLargeInt() const {
    if (FNulo || enBlanco(FValor)) {
        return 0;
    }
    if (FClase == TClase::Fecha) {
        return static_cast<long long>(std::trunc(FDia));
    }
    if (std::optional<long long> entero = leerEntero(FValor)) {
        return *entero;
    }
    std::optional<double> numero = leerNumero(FValor);
    if (!numero || std::isnan(*numero)) {
        throw noNumerico(FNombre, FValor);
    }
    // Beyond +-2^63 the double cannot be converted; clamp first.
    const double truncado = std::trunc(*numero);
    if (truncado >= 9.2233720368547758e18) {
        return LLONG_MAX;
    }
    if (truncado <= -9.2233720368547758e18) {
        return LLONG_MIN;
    }
    return static_cast<long long>(truncado);
}

int TCampo::AsInteger() const {
    const long long valor = AsLargeInt();
    if (valor > INT_MAX) {
        return INT_MAX;
    }
    if (valor < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(valor);
}

double TCampo::AsFloat() const {
    if (FNulo || enBlanco(FValor)) {
        return 0.0;
    }
    if (FClase == TClase::Fecha) {
        return FDia;
    }
    std::optional<double> numero = leerNumero(FValor);
    if (!numero) {
        throw noNumerico(FNombre, FValor);
    }
    return *numero;
}

// ---------------------------------------------------------------------------------------------

TCampo::TClase TCampo::claseDeTipoSql(int tipoSql) {
    switch (tipoSql) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return TClase::Entero;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            return TClase::Decimal;
        default:
            return TClase::Texto;
    }
}

// ---------------------------------------------------------------------------------------------

TVelQuery::TVelQuery(DBConn& Db, bool UniDirectional)
    : Database(Db), FTipo(Db.tipo), TDriver(Db.TipoMotor), FUniDirectional(UniDirectional) {
    if (esRemoto()) {
        ConsWeb = std::make_unique<TTablaMemoria>();
    }
}

TVelQuery::~TVelQuery() = default;

bool TVelQuery::sirveSentencias() const {
    return FTipo == BDFireDac || FTipo == BDSqlConn || FTipo == BDAdo;
}

TOdbcSentencia& TVelQuery::sentencia(std::unique_ptr<TOdbcSentencia>& ranura) {
    // A statement handle lives as long as the session it was made in: after a reconnect of the
    // DBConn a new one is needed.
    if (!ranura || !ranura->vigente()) {
        ranura.reset();
        std::shared_ptr<TOdbcConexion> conexion = Database.conexion(FTipo);
        if (!conexion || !conexion->abierta()) {
            throw DBError("the connection is not open", "08003", 0);
        }
        ranura = std::make_unique<TOdbcSentencia>(std::move(conexion));
    }
    return *ranura;
}

void TVelQuery::SetSQL(const TSqlLines& Value) {
    if (Value == SQL) {
        return;
    }
    Close();
    SQL = Value;
}

void TVelQuery::SetActive(bool Value) {
    if (!Value) {
        FParams.clear();
        Close();
        return;
    }
    if (!sirveSentencias() && !esRemoto()) {
        return;
    }
    aplicarParametros();
    const std::string texto = SQL.Text();
    if (esRemoto()) {
        if (!FActivo || texto != FTextoAbierto) {
            Close();
            abrirRemoto(texto);
        }
        return;
    }
    if (FActivo && texto == FTextoAbierto && FSentencia && FSentencia->vigente()) {
        return;
    }
    Close();
    abrir(texto);
}

void TVelQuery::aplicarParametros() {
    for (const auto& [nombre, valorDado] : FParams) {
        if (nombre.empty()) {
            continue;
        }
        std::string valor = valorDado;
        for (const auto& [otro, suValor] : FParams) {
            if (igualesSinCaso(otro, nombre)) {
                valor = suValor;  // the first entry of that name
                break;
            }
        }
        for (std::string& linea : SQL) {
            linea = reemplazarSinCaso(linea, ":" + nombre, valor);
        }
    }
}

void TVelQuery::abrirRemoto(const std::string& texto) {
    TDBRequest& request = Database.Request;
    request.Query = SQL;
    const std::string respuesta = request.Execute(request.CreateRequest(DbActive));
    if (request.FalloHttp()) {
        // An error page would load as an empty result.
        throw DBError(
            "the remote data service answered HTTP status " + std::to_string(request.EstadoHttp()),
            "08S01", request.EstadoHttp());
    }
    cargarRespuestaActive(*ConsWeb, respuesta);  // on a failure the table stays closed
    for (int i = 0; i < ConsWeb->FieldCount(); ++i) {
        TCampo campo;
        campo.FNombre = ConsWeb->columna(i).nombre;
        FCampos.push_back(std::move(campo));
    }
    FActivo = true;
    FTextoAbierto = texto;
    FFilaWeb = 0;
    FEof = ConsWeb->RecordCount() == 0;
    if (!FEof) {
        leerFilaRemota(0);
    }
}

void TVelQuery::leerFilaRemota(int fila) {
    FFilaWeb = fila;
    FCampos = ConsWeb->fila(fila);
}

void TVelQuery::abrir(const std::string& texto) {
    TOdbcSentencia& s = sentencia(FSentencia);
    try {
        s.ejecutar(texto);
        for (const TOdbcColumna& columna : s.columnas()) {
            TCampo campo;
            campo.FNombre = columna.nombre;
            campo.FClase = TCampo::claseDeTipoSql(columna.tipoSql);
            FCampos.push_back(std::move(campo));
        }
        FActivo = true;
        FTextoAbierto = texto;
        FEof = false;
        if (FCampos.empty()) {
            FEof = true;  // a statement without a result: nothing to read
        } else {
            leerFila();
        }
    } catch (...) {
        Close();
        throw;
    }
}

void TVelQuery::leerFila() {
    if (!FSentencia || !FSentencia->vigente()) {
        Close();
        throw DBError("the connection was closed while the query was open", "08003", 0);
    }
    if (!FSentencia->siguiente()) {
        FEof = true;  // the fields keep the last row
        return;
    }
    for (size_t i = 0; i < FCampos.size(); ++i) {
        TCampo& campo = FCampos[i];
        campo.FNulo = !FSentencia->leerTexto(static_cast<SQLUSMALLINT>(i + 1), campo.FValor);
    }
}

void TVelQuery::Close() {
    if (FSentencia) {
        FSentencia->cerrarResultado();
    }
    if (ConsWeb) {
        ConsWeb->Close();
    }
    FActivo = false;
    FEof = true;
    FTextoAbierto.clear();
    FCampos.clear();
}

std::string TVelQuery::ExecSQL() {
    const std::string texto = SQL.Text();
    std::string respuesta = ejecutar();
    if (FValidarUpdate) {
        estampar(texto);
    }
    return respuesta;
}

std::string TVelQuery::ejecutar() {
    if (esRemoto()) {
        TDBRequest& request = Database.Request;
        request.Query = SQL;
        return request.Execute(request.CreateRequest(DbExecSql));
    }
    if (!sirveSentencias()) {
        return "";
    }
    Close();
    TOdbcSentencia& s = sentencia(FSentencia);
    s.ejecutar(SQL.Text());
    s.cerrarResultado();
    return "";
}

void TVelQuery::ParamByName(const std::string& Param, const std::string& Value) {
    FParams.emplace_back(Param, Value);
}

void TVelQuery::Next() {
    if (!sirveSentencias() && !esRemoto()) {
        return;
    }
    if (!FActivo) {
        throw DBError("the query is closed", "24000", 0);
    }
    if (FEof) {
        return;
    }
    if (!esRemoto()) {
        leerFila();
    } else if (FFilaWeb + 1 < ConsWeb->RecordCount()) {
        leerFilaRemota(FFilaWeb + 1);
    } else {
        FEof = true;  // the fields keep the last row
    }
}

void TVelQuery::Last() {
    if (!sirveSentencias() && !esRemoto()) {
        return;
    }
    if (!FActivo) {
        throw DBError("the query is closed", "24000", 0);
    }
    if (FEof) {
        return;
    }
    if (esRemoto()) {
        leerFilaRemota(ConsWeb->RecordCount() - 1);
        return;
    }
    while (!FEof) {
        leerFila();
    }
    FEof = false;  // on the last row, which the fields still hold
}

std::string TVelQuery::FieldName(const std::string& Name) const {
    return TDriver == "DBF" ? Name.substr(0, 10) : Name;
}

int TVelQuery::indiceCampo(const std::string& nombre) const {
    for (size_t i = 0; i < FCampos.size(); ++i) {
        if (igualesSinCaso(FCampos[i].FNombre, nombre)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TCampo& TVelQuery::FieldByName(const std::string& FieldName) const {
    const std::string nombre = this->FieldName(FieldName);
    const int i = indiceCampo(nombre);
    if (i < 0) {
        throw DBError("Field '" + nombre + "' not found", "42S22", 0);
    }
    return FCampos[static_cast<size_t>(i)];
}

const TCampo& TVelQuery::Fields(int i) const {
    if (i < 0 || i >= FieldCount()) {
        throw DBError("No field at position " + std::to_string(i), "07009", 0);
    }
    return FCampos[static_cast<size_t>(i)];
}

void TVelQuery::GetFieldNames(std::vector<std::string>& List) const {
    for (const TCampo& campo : FCampos) {
        List.push_back(campo.FNombre);
    }
}

std::string TVelQuery::SentenciaConteo(const std::string& sql) {
    std::string s;
    for (char c : sql) {
        if (c == '\r') {
            s += ' ';
        } else if (c != '\n') {
            s += c;
        }
    }
    const std::string u = mayusculas(s);

    std::string expresion = "*";
    if (size_t distinct = u.find("DISTINCT"); distinct != std::string::npos) {
        if (size_t from = u.find(" FROM ", distinct); from != std::string::npos) {
            expresion = u.substr(distinct, from - distinct);
        }
    }

    std::string conteo;
    const size_t order = u.find("ORDER");
    if (u.find("GROUP ") != std::string::npos) {
        // The statement keeps its own case: upper-casing it would change
        // what its text literals match (and table names where they are
        // case-sensitive). Only ASCII letters change case, so positions in U
        // are positions in S.
        conteo = "select count(*) from (" + s.substr(0, order) + ") q";
    } else if (size_t from = u.find(" FROM "); from != std::string::npos) {
        conteo = "select count(" + expresion + ") " + s.substr(from);
    } else {
        conteo = "select count(*) from (" + s.substr(0, order) + ") q";
    }
    if (size_t corte = mayusculas(conteo).find("ORDER"); corte != std::string::npos) {
        conteo.resize(corte);
    }
    return conteo;
}

int TVelQuery::RecordCount() {
    if (esRemoto()) {
        return ConsWeb->Active() ? ConsWeb->RecordCount() : 0;
    }
    if (!sirveSentencias()) {
        return 0;
    }
    TOdbcSentencia& s = sentencia(FSentenciaConteo);
    s.ejecutar(SentenciaConteo(SQL.Text()));
    TCampo cuenta;
    cuenta.FNombre = "count";
    if (s.siguiente()) {
        cuenta.FNulo = !s.leerTexto(1, cuenta.FValor);
    }
    s.cerrarResultado();
    return cuenta.AsInteger();
}
