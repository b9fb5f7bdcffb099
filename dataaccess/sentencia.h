#pragma once

// The statement core of the data access layer: the caller fills its SQL text line by line,
// opens it and reads rows forward, or executes it. On a connection of the remote kind
// (BdWebData) the same operations go to the remote data service, and results are read from a
// memory table. TVelQuery (VelQuery.h), the statement object of the programs, builds on it.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/campo.h"
#include "dataaccess/db_error.h"
#include "dataaccess/dialecto.h"
#include "dataaccess/lineas_sql.h"

class TOdbcSentencia;
class TTablaMemoria;

// A statement on one DBConn. Rows are read once, forward only. Database failures throw DBError
// with the driver's SQLSTATE and message; the object catches none of them and stays usable
// afterwards. Not copyable. REQUIRES: the DBConn outlives every use of the object.
//
// The remote kind (BdWebData): SQL is the text sent to the service (Db.Request); opening sends it
// as an "ACTIVE" request and loads the answer into the object's memory table, which Eof, Next,
// Last, FieldByName, Fields and RecordCount then read; executing sends an "EXECSQL" request. A
// failed exchange is not thrown: opening then throws XmlError (a DBError, Funciones_Xml.h) as for
// any answer that is not well-formed XML, and executing returns "". Opening also throws DBError
// (08S01) for an answer with an HTTP status other than 2xx.
class TSentencia {
  public:
    // A statement on `Db` for the access kind Db.tipo, with the engine name Db.TipoMotor as its
    // Driver; both are taken now, so create it after Db.Connect. Opens nothing. Kinds other than
    // BDFireDac, BDSqlConn, BDAdo and BdWebData get no statement: opening, moving and executing
    // do nothing, Active and RecordCount read false and 0.
    TSentencia(DBConn& Db, bool UniDirectional);
    virtual ~TSentencia();
    TSentencia(const TSentencia&) = delete;
    TSentencia& operator=(const TSentencia&) = delete;

    // --- Statement text and execution -------------------------------------------------------

    // The SQL text, one entry per line. Changing it does not close an open result; opening
    // again with another text does.
    TSqlLines SQL;
    // Replaces the SQL text with `Value`'s, closing the open result first; a text equal to the
    // current one changes nothing and leaves an open result open.
    void SetSQL(const TSqlLines& Value);

    // Whether a result is open.
    bool Active() const { return FActivo; }
    // Whether automatic commit is off on the statement's connection (a transaction is open).
    bool enTransaccion() const;
    // true: applies the textual parameters (ParamByName) to the SQL lines, then executes the
    // SQL text and positions on its first row. An open result whose text is still the SQL text
    // stays as it is; an open result of another text is closed and the new text executed. Throws
    // DBError (the query is then closed), also when the kind's connection is not open (08003).
    // false: clears the textual parameters and closes the result; the SQL text stays.
    void SetActive(bool Value);
    // Both close the open result; the SQL text and the textual parameters stay.
    void Close();
    void Disconnect() { Close(); }

    // Executes the SQL text, a statement that returns no rows (an open result is closed first;
    // on the remote kind the memory table is left as it is). Textual parameters are not applied.
    // Returns "", or on the remote kind the service's answer as it came. Throws DBError.
    std::string ejecutar();
    // Executes the SQL text as ejecutar does. A statement object built on this one may add its
    // own work after a statement that executed; here it adds nothing.
    virtual std::string ExecSQL();

    // Adds the textual parameter `Param` with `Value`. On the next SetActive(true) every
    // ":" + Param in the SQL lines (letters in any case) is replaced by `Value` as it stands,
    // unquoted: a longer marker that starts with the same name is replaced too, leaving its
    // tail behind. Parameters apply in the order added; for a name given twice the first value
    // counts. The replacement stays in the SQL text. An empty name is ignored.
    void ParamByName(const std::string& Param, const std::string& Value);
    // The textual parameters waiting for the next SetActive(true), as name and value.
    const std::vector<std::pair<std::string, std::string>>& Parameters() const { return FParams; }

    // --- Reading rows ------------------------------------------------------------------------

    // True when there is no current row: the query is closed, the result is empty, or Next went
    // past the last row.
    bool Eof() const { return FEof; }
    // Moves to the next row. At the end Eof turns true and the fields keep the last row's values.
    // Does nothing at Eof. Throws DBError (24000 when the query is closed).
    void Next();
    // Moves to the last row (reading through the rest of the result). Throws DBError.
    void Last();

    // The column `FieldName` of the result, found without regard to case (the first of that
    // name). The object stays the same while the query is open; its value follows the current
    // row, and on an empty result it is null. With Driver "DBF" only the first 10 characters of
    // the name count. Throws DBError (SQLSTATE 42S22, naming the field) when the result has no
    // such column or no result is open. The reference stays valid until the result is closed.
    const TCampo& FieldByName(const std::string& FieldName) const;
    // The name as FieldByName uses it: `Name` cut to 10 characters when Driver is "DBF".
    std::string FieldName(const std::string& Name) const;
    // The column at position `i` (from 0) of the result. Throws DBError (07009) when there is
    // no such column.
    const TCampo& Fields(int i) const;
    int FieldCount() const { return static_cast<int>(FCampos.size()); }
    // Appends the result's column names to `List`.
    void GetFieldNames(std::vector<std::string>& List) const;

    // The number of rows the SQL text gives. For a result open on that text whose driver knows
    // its rows (TOdbcSentencia::filasConocidas: PostgreSQL, MariaDB), that count; otherwise
    // counted by running SentenciaConteo(SQL.Text()) (sentencia_conteo.h) as a second
    // statement on the same connection. An open result and its position are not touched. On the
    // remote kind the rows of the memory table (0 when closed). 0 for kinds without statements.
    // Throws DBError.
    int RecordCount();

    // --- Access kind and dialect -------------------------------------------------------------

    // The access kind and engine name the object works with. SetDriver changes the dialect and
    // the DBF name rule.
    TDBAccess Tipo() const { return FTipo; }
    const std::string& Driver() const { return FDialecto.motor(); }
    void SetDriver(const std::string& Value) { FDialecto = TDialectoSql(Value); }
    // The SQL literals of the engine of Driver.
    const TDialectoSql& Dialecto() const { return FDialecto; }
    // Whether the access kind runs statements through ODBC: BDFireDac, BDSqlConn, BDAdo.
    bool sirveSentencias() const;

  protected:
    // Replaces the textual parameters waiting for the next SetActive(true).
    void SetParameters(std::vector<std::pair<std::string, std::string>> parametros) {
        FParams = std::move(parametros);
    }

  private:
    bool esRemoto() const { return FTipo == BdWebData; }
    // Whether Next and Last have a current row to move from: false for kinds without
    // statements and at Eof. Throws DBError (24000) when the query is closed.
    bool hayFilaActual() const;
    TOdbcSentencia& sentencia(std::unique_ptr<TOdbcSentencia>& ranura);
    void aplicarParametros();
    void abrir(const std::string& texto);
    void abrirRemoto(const std::string& texto);
    void leerFila();
    void leerFilaRemota(int fila);
    int indiceCampo(const std::string& nombre) const;

    DBConn& FBaseDatos;
    TDBAccess FTipo;
    TDialectoSql FDialecto;
    std::vector<std::pair<std::string, std::string>> FParams;

    // The statement of the result, and the companion that counts rows.
    std::unique_ptr<TOdbcSentencia> FSentencia;
    std::unique_ptr<TOdbcSentencia> FSentenciaConteo;
    bool FActivo = false;
    bool FEof = true;
    std::string FTextoAbierto;  // the text of the open result
    std::vector<TCampo> FCampos;

    // The remote kind: the memory table and the position in it.
    std::unique_ptr<TTablaMemoria> FConsWeb;
    int FFilaWeb = 0;
};

// Closes `q` (SetActive(false), which also clears its textual parameters) and clears its SQL
// text: the start of every new statement on a statement object used again.
void nuevaSentencia(TSentencia& q);
// The same, then `lineas` become the SQL text.
void nuevaSentencia(TSentencia& q, std::initializer_list<std::string> lineas);
