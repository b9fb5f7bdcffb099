/*
 * Runs SQL text on a DBConn and presents its result as a forward-only cursor over one list of
 * fields. SetActive(true) writes the textual parameters into the SQL lines, then opens the text
 * through an ODBC statement or sends it to the remote service and loads the answer into a memory
 * table. Next and Last check for a current row and refill the same fields from whichever source is
 * in use. FActivo, FEof and FTextoAbierto describe the open result, and Close resets them together
 * with the fields. Counting rows has a statement handle of its own, apart from the one being read.
 */
#include "dataaccess/sentencia.h"

#include <limits>

#include "base/texto.h"
#include "dataaccess/TablaMemoria.h"
#include "dataaccess/odbc.h"
#include "dataaccess/sentencia_conteo.h"

namespace {

// How the text of a column of ODBC SQL type `tipoSql` reads.
TCampo::TClase claseDeTipoSql(int tipoSql) {
    switch (tipoSql) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return TCampo::TClase::Entero;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            return TCampo::TClase::Decimal;
        default:
            return TCampo::TClase::Texto;
    }
}

}  // namespace

// Every result is read forward only, so the unidirectional flag changes nothing.
TSentencia::TSentencia(DBConn& Db, bool /*UniDirectional*/)
    : FBaseDatos(Db), FTipo(Db.tipo), FDialecto(Db.TipoMotor) {
    if (esRemoto()) {
        FConsWeb = std::make_unique<TTablaMemoria>();
    }
}

// Defined here, where odbc.h and TablaMemoria.h are included: the header only forward-declares the
// types held by unique_ptr, and deleting them needs the complete types.
TSentencia::~TSentencia() = default;

bool TSentencia::enTransaccion() const {
    const std::shared_ptr<TOdbcConexion> conexion = FBaseDatos.conexion(FTipo);
    return conexion && conexion->enTransaccion();
}

bool TSentencia::sirveSentencias() const {
    return FTipo == BDFireDac || FTipo == BDSqlConn || FTipo == BDAdo;
}

TOdbcSentencia& TSentencia::sentencia(std::unique_ptr<TOdbcSentencia>& ranura) {
    // A statement handle lives as long as the session it was made in: after a reconnect of the
    // DBConn a new one is needed.
    if (!ranura || !ranura->vigente()) {
        // Emptied before the connection is asked for, so a throw below leaves an empty slot, not a
        // stale handle, and the next call starts afresh.
        ranura.reset();
        std::shared_ptr<TOdbcConexion> conexion = FBaseDatos.conexion(FTipo);
        if (!conexion || !conexion->abierta()) {
            throw errorSinConexion();
        }
        ranura = std::make_unique<TOdbcSentencia>(std::move(conexion));
    }
    return *ranura;
}

void TSentencia::SetSQL(const TSqlLines& Value) {
    if (Value == SQL) {
        return;
    }
    Close();
    SQL = Value;
}

void TSentencia::SetActive(bool Value) {
    if (!Value) {
        FParams.clear();
        Close();
        return;
    }
    if (!sirveSentencias() && !esRemoto()) {
        return;
    }
    // Comes before the text is compared: with id = 7, "where id = :id" becomes "where id = 7", the
    // text that FTextoAbierto records. A second SetActive(true) then finds equal texts and keeps
    // the open result and its position.
    aplicarParametros();
    const std::string texto = SQL.Text();
    if (esRemoto()) {
        if (!FActivo || texto != FTextoAbierto) {
            Close();
            abrirRemoto(texto);
        }
        return;
    }
    // Equal text is not enough: after a reconnect the old handle is no longer valid, so the
    // statement is executed again and reading restarts at the first row.
    if (FActivo && texto == FTextoAbierto && FSentencia && FSentencia->vigente()) {
        return;
    }
    Close();
    abrir(texto);
}

void TSentencia::aplicarParametros() {
    for (const auto& [nombre, valorDado] : FParams) {
        if (nombre.empty()) {
            continue;
        }
        std::string valor = valorDado;
        // Looks the name up from the start of the list, so with a = 1 and then A = 2 both passes
        // insert 1. This matters when an earlier value brings the marker back into the text.
        for (const auto& [otro, suValor] : FParams) {
            if (igualesSinCaso(otro, nombre)) {
                valor = suValor;  // the first entry of that name
                break;
            }
        }
        const std::string marcador = ":" + nombre;
        // Each line is searched on its own, so a marker must stand whole within one line. Inserted
        // values become part of the line, and markers inside them are replaced by parameters that
        // come later in the list.
        for (std::string& linea : SQL) {
            linea = reemplazarSinCaso(linea, marcador, valor);
        }
    }
}

void TSentencia::abrirRemoto(const std::string& texto) {
    // The request object belongs to the DBConn, and other statements on it may have left their
    // text there, so Query is set before each Execute.
    TDBRequest& request = FBaseDatos.Request;
    request.Query = SQL;
    const std::string respuesta = request.Execute(request.CreateRequest(DbActive));
    if (request.FalloHttp()) {
        // An error page would load as an empty result.
        throw DBError(
            "the remote data service answered HTTP status " + std::to_string(request.EstadoHttp()),
            "08S01", request.EstadoHttp());
    }
    cargarRespuestaActive(*FConsWeb, respuesta);  // on a failure the table stays closed
    // Fields are created from the column names before any row is read, so an answer with no rows
    // still has its columns for FieldByName.
    for (int i = 0; i < FConsWeb->FieldCount(); ++i) {
        FCampos.emplace_back(FConsWeb->columna(i).nombre, TCampo::TClase::Texto);
    }
    FActivo = true;
    FTextoAbierto = texto;
    FFilaWeb = 0;
    FEof = FConsWeb->RecordCount() == 0;
    if (!FEof) {
        leerFilaRemota(0);
    }
}

// Requires `fila` between 0 and RecordCount() - 1; the callers check this.
void TSentencia::leerFilaRemota(int fila) {
    FFilaWeb = fila;
    FCampos = FConsWeb->fila(fila);
}

void TSentencia::abrir(const std::string& texto) {
    TOdbcSentencia& s = sentencia(FSentencia);
    try {
        s.ejecutar(texto);
        for (const TOdbcColumna& columna : s.columnas()) {
            FCampos.emplace_back(columna.nombre, claseDeTipoSql(columna.tipoSql));
        }
        FActivo = true;
        FTextoAbierto = texto;
        // Set before the first read because leerFila only ever turns FEof on: an empty result ends
        // with FEof true and its columns still listed.
        FEof = false;
        if (FCampos.empty()) {
            FEof = true;  // a statement without a result: nothing to read
        } else {
            leerFila();
        }
    } catch (...) {
        // Leaves no half-open result behind: without this, a failure on the first row would leave
        // FActivo true.
        Close();
        throw;
    }
}

void TSentencia::leerFila() {
    if (!FSentencia || !FSentencia->vigente()) {
        Close();
        throw errorSinConexion("the connection was closed while the query was open");
    }
    if (!FSentencia->siguiente()) {
        FEof = true;  // the fields keep the last row
        return;
    }
    for (size_t i = 0; i < FCampos.size(); ++i) {
        // ODBC numbers result columns from 1, so field 0 is read from column 1.
        const auto columna = static_cast<SQLUSMALLINT>(i + 1);
        FCampos[i].leerValor(
            [&](std::string& valor) { return FSentencia->leerTexto(columna, valor); });
    }
}

void TSentencia::Close() {
    if (FSentencia) {
        // Only the result is closed; the handle stays in FSentencia for the next statement.
        FSentencia->cerrarResultado();
    }
    if (FConsWeb) {
        FConsWeb->Close();
    }
    FActivo = false;
    FEof = true;
    FTextoAbierto.clear();
    FCampos.clear();
}

std::string TSentencia::ExecSQL() {
    return ejecutar();
}

std::string TSentencia::ejecutar() {
    if (esRemoto()) {
        TDBRequest& request = FBaseDatos.Request;
        request.Query = SQL;
        return request.Execute(request.CreateRequest(DbExecSql));
    }
    if (!sirveSentencias()) {
        return "";
    }
    // Execution uses the same handle as the open result, so that result has to be closed first.
    Close();
    TOdbcSentencia& s = sentencia(FSentencia);
    s.ejecutar(SQL.Text());
    s.cerrarResultado();
    return "";
}

void TSentencia::ParamByName(const std::string& Param, const std::string& Value) {
    FParams.emplace_back(Param, Value);
}

bool TSentencia::hayFilaActual() const {
    // Tested before FActivo, so that Next and Last do nothing on kinds without statements, where
    // the query is never active and the check below would throw.
    if (!sirveSentencias() && !esRemoto()) {
        return false;
    }
    if (!FActivo) {
        throw DBError("the query is closed", "24000", 0);
    }
    return !FEof;
}

void TSentencia::Next() {
    if (!hayFilaActual()) {
        return;
    }
    if (!esRemoto()) {
        leerFila();
    } else if (FFilaWeb + 1 < FConsWeb->RecordCount()) {
        leerFilaRemota(FFilaWeb + 1);
    } else {
        FEof = true;  // the fields keep the last row
    }
}

void TSentencia::Last() {
    if (!hayFilaActual()) {
        return;
    }
    if (esRemoto()) {
        // At least 0, since hayFilaActual has ruled out an empty table.
        leerFilaRemota(FConsWeb->RecordCount() - 1);
        return;
    }
    // The end shows only when a read finds no row: from row 1 of 3, two reads fetch rows 2 and 3,
    // and a third sets FEof and leaves the fields on row 3.
    while (!FEof) {
        leerFila();
    }
    FEof = false;  // on the last row, which the fields still hold
}

std::string TSentencia::FieldName(const std::string& Name) const {
    // With "DBF", "DESCRIPCION" is looked up as "DESCRIPCIO".
    return Driver() == "DBF" ? Name.substr(0, 10) : Name;
}

int TSentencia::indiceCampo(const std::string& nombre) const {
    for (size_t i = 0; i < FCampos.size(); ++i) {
        if (igualesSinCaso(FCampos[i].FieldName(), nombre)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TCampo& TSentencia::FieldByName(const std::string& FieldName) const {
    const std::string nombre = this->FieldName(FieldName);
    const int i = indiceCampo(nombre);
    if (i < 0) {
        throw DBError("Field '" + nombre + "' not found", "42S22", 0);
    }
    return FCampos[static_cast<size_t>(i)];
}

const TCampo& TSentencia::Fields(int i) const {
    // A closed query has no fields, so every position is refused then.
    if (i < 0 || i >= FieldCount()) {
        throw DBError("No field at position " + std::to_string(i), "07009", 0);
    }
    return FCampos[static_cast<size_t>(i)];
}

void TSentencia::GetFieldNames(std::vector<std::string>& List) const {
    for (const TCampo& campo : FCampos) {
        List.push_back(campo.FieldName());
    }
}

// Waiting textual parameters are not applied here; markers are replaced only by SetActive(true),
// so count after it when the text has any.
int TSentencia::RecordCount() {
    if (esRemoto()) {
        return FConsWeb->Active() ? FConsWeb->RecordCount() : 0;
    }
    if (!sirveSentencias()) {
        return 0;
    }
    // An open result whose driver holds all its rows already answers without a second
    // statement, and counts exactly the rows that will be read.
    if (FActivo && FSentencia && FSentencia->vigente() && SQL.Text() == FTextoAbierto) {
        // A count too large for int is not cut down here; it falls through to the counting
        // statement.
        if (const std::optional<long long> filas = FSentencia->filasConocidas();
            filas && *filas <= std::numeric_limits<int>::max()) {
            return static_cast<int>(*filas);
        }
    }
    TOdbcSentencia& s = sentencia(FSentenciaConteo);
    // For example, "select a from t order by a" is counted as "select count(*) from t", apart from
    // blanks.
    s.ejecutar(SentenciaConteo(SQL.Text()));
    TCampo cuenta("count", TCampo::TClase::Texto);
    if (s.siguiente()) {
        cuenta.leerValor([&](std::string& valor) { return s.leerTexto(1, valor); });
    }
    s.cerrarResultado();
    return cuenta.AsInteger();
}

void nuevaSentencia(TSentencia& q) {
    q.SetActive(false);
    q.SQL.Clear();
}

void nuevaSentencia(TSentencia& q, std::initializer_list<std::string> lineas) {
    nuevaSentencia(q);
    for (const std::string& linea : lineas) {
        q.SQL.Add(linea);
    }
}
