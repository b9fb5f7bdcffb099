#pragma once

// The statement object through which all SQL of the system runs: the caller fills its SQL text
// line by line, opens it and reads rows forward, or executes it. It also writes SQL literals in
// the dialect of the engine behind its connection (the dialect helpers below), reserves keys,
// and keeps validity stamps of tables. On a connection of the remote kind (BdWebData) the same
// operations go to the remote data service, and results are read from a memory table.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/db_error.h"
#include "dataaccess/lineas_sql.h"

class TOdbcSentencia;
class TTablaMemoria;

// Field types: the column types of the remote service's answers, and the column types the
// column helpers of TVelQuery know (ftString, ftInteger, ftFloat, ftDateTime).
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
};

// One column of the current row. The object stays the same while the query is open; its value
// follows the current row. Values are kept as the text the driver gives (UTF-8); the date
// columns of the remote kind also keep their day number (dia_numero.h).
class TCampo {
  public:
    const std::string& FieldName() const { return FNombre; }
    bool IsNull() const { return FNulo; }

    // The value as text; a null reads as "". A floating or decimal column (DECIMAL, NUMERIC,
    // FLOAT, REAL, DOUBLE) is written in its shortest general form with at most 15 significant
    // digits and no trailing zeros ("2.5000" gives "2.5", "3.0" gives "3"), so every engine gives
    // the same text for the same number; other columns read as the driver writes them (whole
    // numbers in decimal, dates as "yyyy-mm-dd").
    std::string AsString() const;
    // The value as a whole number; a null or blank text reads as 0. A number with decimals is
    // truncated toward zero ("2.9" gives 2, "-2.9" gives -2); values beyond the range of the
    // result are clamped to it; a date of the remote kind gives its whole day number. Text that
    // is not a number throws DBError (SQLSTATE 22018).
    int AsInteger() const;
    long long AsLargeInt() const;
    // The value as a floating-point number, "." as the decimal separator; a null or blank text
    // reads as 0.0; a date of the remote kind gives its day number. Text that is not a number
    // throws DBError (SQLSTATE 22018).
    double AsFloat() const;

  private:
    friend class TVelQuery;
    friend class TTablaMemoria;
    enum class TClase { Texto, Entero, Decimal, Fecha };
    // How the text of a column of ODBC SQL type `tipoSql` is read.
    static TClase claseDeTipoSql(int tipoSql);

    std::string FNombre;
    TClase FClase = TClase::Texto;
    std::string FValor;
    double FDia = 0.0;  // the day number of a Fecha
    bool FNulo = true;
};

// A statement object on one DBConn. Rows are read once, forward only. Database failures throw
// DBError with the driver's SQLSTATE and message; the object catches none of them and stays
// usable afterwards. Not copyable. REQUIRES: the DBConn outlives every use of the object.
//
// The remote kind (BdWebData): SQL is the text sent to the service (Db.Request); opening sends it
// as an "ACTIVE" request and loads the answer into the object's memory table, which Eof, Next,
// Last, FieldByName, Fields and RecordCount then read; ExecSQL sends an "EXECSQL" request. A
// failed exchange is not thrown: opening then throws XmlError (a DBError, Funciones_Xml.h) as for
// any answer that is not well-formed XML, and ExecSQL returns "". Opening also throws DBError
// (08S01) for an answer with an HTTP status other than 2xx.
class TVelQuery {
  public:
    // A statement object on `Db` for the access kind Db.tipo, with the engine name Db.TipoMotor
    // as its Driver; both are taken now, so create it after Db.Connect. Opens nothing. Kinds other
    // than BDFireDac, BDSqlConn, BDAdo and BdWebData get no statement: opening, moving and
    // ExecSQL do nothing, Active and RecordCount read false and 0.
    TVelQuery(DBConn& Db, bool UniDirectional);
    ~TVelQuery();
    TVelQuery(const TVelQuery&) = delete;
    TVelQuery& operator=(const TVelQuery&) = delete;

    // --- Statement text and execution -------------------------------------------------------

    // The SQL text, one entry per line. Changing it does not close an open result; opening
    // again with another text does.
    TSqlLines SQL;
    // Replaces the SQL text with `Value`'s, closing the open result first; a text equal to the
    // current one changes nothing and leaves an open result open.
    void SetSQL(const TSqlLines& Value);

    // Whether a result is open.
    bool Active() const { return FActivo; }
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
    // Returns "", or on the remote kind the service's answer as it came. Throws DBError. With
    // ValidarUpdate on, a statement that executed stamps the table it changed (TablaDeSentencia)
    // through Seteo_Vigencia; the SQL text and textual parameters are the caller's again
    // afterwards.
    std::string ExecSQL();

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
    // name). On an empty result its value is null. With Driver "DBF" only the first 10 characters
    // of the name count. Throws DBError (SQLSTATE 42S22, naming the field) when the result has no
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

    // The number of rows the SQL text gives, counted by running SentenciaConteo(SQL.Text()) as a
    // second statement on the same connection; an open result and its position are not
    // touched. On the remote kind the rows of the memory table (0 when closed). 0 for kinds
    // without statements. Throws DBError.
    int RecordCount();
    // The counting statement for statement text `sql`:
    //  1. S := `sql` with carriage returns turned into blanks and line feeds removed; U := S in
    //     upper case.
    //  2. The count expression is "*"; when U holds "DISTINCT" followed later by " FROM ", it is
    //     U's text from DISTINCT up to that " FROM " ("DISTINCT ARTICULO ").
    //  3. When U holds "GROUP ": "select count(*) from (" + S cut before its first "ORDER" +
    //     ") q" (the statement keeps its case, so its text literals match as they do in it).
    //  4. Otherwise "select count(" + expression + ") " + S from its first " FROM " on; without
    //     any " FROM ", "select count(*) from (" + S + ") q".
    //  5. The result is cut before its first "ORDER" (in any case of letters).
    static std::string SentenciaConteo(const std::string& sql);

    // The access kind and engine name the object works with. SetDriver changes the dialect of
    // the helpers below and the DBF name rule.
    TDBAccess Tipo() const { return FTipo; }
    const std::string& Driver() const { return TDriver; }
    void SetDriver(const std::string& Value) { TDriver = Value; }

    // --- SQL dialect helpers (by Driver; engine names compare exactly, upper case) ------------

    // The literal of the day number `f` (dia_numero.h). A value with a time of day is one whose
    // fraction is not zero; the time is written to the second (milliseconds dropped). A value
    // outside the years 1 to 9999 gives "".
    //   INTERBASE, SQLSERVER: 'MM/dd/yyyy' or 'MM/dd/yyyy HH:nn:ss'
    //   ORACLE: 'DD/MM/YY' or 'DD/MM/YY HH:nn:ss'
    //   SYBASE, MYSQL: 'yyyy-MM-dd HH:nn:ss', always with the time
    //   ACCESS: the day number with 10 decimals, unquoted
    //   any other engine: ""
    std::string fecha_sql(double f) const;
    // The literal of a Boolean: 'T'/'F' on INTERBASE, SQLSERVER, ORACLE and MYSQL; -1/0 on
    // ACCESS; TRUE/FALSE on DEFAULT; "" on any other engine.
    std::string bool_sql(bool valor) const;
    // The column type of a double-precision number: "DOUBLE" on ACCESS, "DOUBLE PRECISION" on
    // every other engine.
    std::string DoubleDef() const;
    // The literal of text `s`: between single quotes, with every single quote doubled and every
    // NUL character dropped; blanks are kept. The empty text gives '' (on ACCESS ' ', a quoted
    // blank). A backslash is an ordinary character: DBConn switches MySQL and MariaDB sessions to
    // NO_BACKSLASH_ESCAPES, so the same literal holds the same text on every engine. The flags
    // have no effect (quotes are always doubled, the text is never trimmed).
    std::string StrQuoted(const std::string& s, bool ReplaceQuote = true, bool btrim = true) const;
    // The literal of a number: fixed-point with exactly 6 decimals (rounded), "." as separator,
    // no grouping, a leading "-" for negative values ("-0.000000" is written "0.000000"). The
    // same on every engine.
    static std::string FloatToStr(double valor);
    // The day number of a date written as eight digits year, month, day ("20201225"): characters
    // 1-4 are the year, 5-6 the month, 7-8 the day. 0 (30 December 1899) when they do not make a
    // valid date.
    static double strYYYYMMDDtodate(const std::string& s);

    // --- Key generation -----------------------------------------------------------------------

    // Most refused inserts in a row before a key reservation gives up. A refusal normally means
    // another writer took the key first; a run this long means the insert fails for another
    // reason (a lost connection, a column without a default).
    static constexpr int kIntentosClave = 100;

    // Reserves a key of column `nombre_clave` of `Tabla` by inserting a row that holds only the
    // key, and returns it; the caller fills the row afterwards. With ValorID 0 the key is the
    // highest one plus 1 (1 on an empty table), read once; a refused insert moves on to the next
    // number, and after kIntentosClave refusals in a row DBError is thrown. With another ValorID
    // the row of that key is deleted and inserted again, and ValorID is returned. Replaces the
    // SQL text. Failures of the maximum query and of the re-reservation are let through.
    int ProximoCodigo(const std::string& Tabla, int ValorID, const std::string& nombre_clave);
    // The same job with the arguments in another order, except that with ValorID 0 the maximum
    // is read again before every insert. Kinds without statements return 0.
    int ProximoCodigoNombre(const std::string& Tabla, const std::string& campo, int ValorID);

    // --- Validity stamps of tables ------------------------------------------------------------
    // A stamp is the local time of a table's last change as 17 digits "yyyyMMddhhnnsszzz", so
    // that stamps compare as texts in time order. Stamps are kept in the table TABLESUPDATE
    // (tabla varchar(100), vigencia varchar(20), unique index TABLESUPDATEpx on tabla), which
    // Datos_Vigentes creates when it is missing. They work only with ValidarUpdate on (off when
    // the object is made). These operations replace the SQL text and swallow the database
    // failures of their own statements.

    bool ValidarUpdate() const { return FValidarUpdate; }
    void SetValidarUpdate(bool Value) { FValidarUpdate = Value; }
    // The stamp Datos_Vigentes saw last; "" at first.
    const std::string& LastUpdate() const { return FLastUpdate; }

    // Whether the data of `tabla` this object saw last are still current: true when
    // ValidarUpdate is off (nothing is read); false for an empty name. Otherwise the table's
    // stamp is read (a table without one gets the stamp now, recorded; when TABLESUPDATE cannot
    // be read it is created with its index and the stamp is now, unrecorded): true when that
    // stamp is not later than LastUpdate, else LastUpdate takes it and the result is false. So
    // the first call for a table answers false, and a second one true unless it changed since.
    bool Datos_Vigentes(const std::string& tabla);
    // Records stamp `Vigencia` (now when empty) for `tabla`: inserts the table's row, then
    // updates its stamp. Nothing when ValidarUpdate is off or `tabla` is TABLESUPDATE in any
    // case of letters.
    void Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia);
    // The table a statement changes, as ExecSQL stamps it: the text with line breaks and tabs
    // as blanks, runs of blanks as one, trimmed and upper-cased, cut into words at blanks (a
    // blank between double quotes does not cut; the quotes are dropped). UPDATE: the second
    // word; DELETE and INSERT: the word after FROM or INTO (the second word when it is not FROM
    // or INTO). The name ends before a "(" or ";" attached to it. Any other statement: "".
    static std::string TablaDeSentencia(const std::string& sentencia);
    // The stamp of this moment, local time.
    static std::string SelloAhora();

    // --- Column helpers -----------------------------------------------------------------------
    // They replace the SQL text, leave the object closed and report failures only through their
    // result. `Condicion_where` is not used.

    // Runs "alter table <tabla> add <campo> <type>" with the type of Tipo_dato: ftString
    // "varchar(<largo>)", ftInteger "integer", ftFloat DoubleDef(), ftDateTime "date". True when
    // it executed; false when the database refused it (the column exists, say) or for any other
    // type, for which nothing is executed.
    bool verificar_campo(const std::string& campo, const std::string& tabla, TFieldType Tipo_dato,
                         int largo, const std::string& Condicion_where);
    // Probes for the column with "select <campo> from <tabla>" and "where 1 = 0": true when the
    // probe runs, else the result of verificar_campo with the same arguments.
    bool verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                    TFieldType Tipo_dato, int largo,
                                    const std::string& Condicion_where);
    // Runs "update <tabla> set <campo> = <literal>" (every row). The literal: StrQuoted(value)
    // for ftString; for ftInteger a whole number and for ftFloat a number ("." as separator,
    // blanks around allowed), written back in plain decimal. False, with nothing executed, for
    // any other type or a value that is not such a number (an empty one included); else whether
    // it executed.
    bool set_value_for_all(const std::string& campo, const std::string& tabla,
                           const std::string& value, TFieldType Tipo_dato);

  private:
    bool sirveSentencias() const;
    bool esRemoto() const { return FTipo == BdWebData; }
    TOdbcSentencia& sentencia(std::unique_ptr<TOdbcSentencia>& ranura);
    void aplicarParametros();
    void abrir(const std::string& texto);
    void abrirRemoto(const std::string& texto);
    void leerFila();
    void leerFilaRemota(int fila);
    int indiceCampo(const std::string& nombre) const;
    std::string ejecutar();
    void estampar(const std::string& sentencia);

    DBConn& Database;
    TDBAccess FTipo;
    std::string TDriver;
    bool FUniDirectional;
    std::vector<std::pair<std::string, std::string>> FParams;

    // The statement of the result, and the companion that counts rows.
    std::unique_ptr<TOdbcSentencia> FSentencia;
    std::unique_ptr<TOdbcSentencia> FSentenciaConteo;
    bool FActivo = false;
    bool FEof = true;
    std::string FTextoAbierto;  // the text of the open result
    std::vector<TCampo> FCampos;

    // The remote kind: the memory table and the position in it.
    std::unique_ptr<TTablaMemoria> ConsWeb;
    int FFilaWeb = 0;

    bool FValidarUpdate = false;
    std::string FLastUpdate;
};
