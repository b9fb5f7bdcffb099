#pragma once

// The statement object through which all SQL of the system runs: the statement core
// (sentencia.h: SQL text, opening, reading rows, executing, counting) with the operations of the
// programs built on it, each done by its own unit: SQL literals (dialecto.h), key generation
// (proximo_codigo.h), validity stamps of tables (vigencia.h) and column helpers (columnas.h).

#include <string>

#include "dataaccess/campo.h"
#include "dataaccess/dia_numero.h"
#include "dataaccess/sentencia.h"

// A statement (TSentencia) that also writes SQL literals of its engine, reserves keys and keeps
// validity stamps of tables. Not copyable. REQUIRES: the DBConn outlives every use of the object.
class TVelQuery : public TSentencia {
  public:
    // As TSentencia: create it after Db.Connect. Validity stamps are off.
    TVelQuery(DBConn& Db, bool UniDirectional) : TSentencia(Db, UniDirectional) {}

    // Executes the SQL text (TSentencia::ejecutar). With ValidarUpdate on, a statement that
    // executed stamps the table it changed (tablaDeSentencia, vigencia.h) through Seteo_Vigencia;
    // the SQL text and textual parameters are the caller's again afterwards.
    std::string ExecSQL() override;

    // --- SQL literals of the engine of Driver (TDialectoSql, dialecto.h) ------------------------

    std::string fecha_sql(double f) const { return Dialecto().fecha_sql(f); }
    std::string bool_sql(bool valor) const { return Dialecto().bool_sql(valor); }
    std::string DoubleDef() const { return Dialecto().DoubleDef(); }
    // The flags have no effect (quotes are always doubled, the text is never trimmed).
    std::string StrQuoted(const std::string& s, bool /*ReplaceQuote*/ = true,
                          bool /*btrim*/ = true) const {
        return Dialecto().StrQuoted(s);
    }
    static std::string FloatToStr(double valor) { return TDialectoSql::FloatToStr(valor); }
    // The day number of a date written "yyyyMMdd" (diaDeAnioMesDia, dia_numero.h).
    static double strYYYYMMDDtodate(const std::string& s) { return diaDeAnioMesDia(s); }

    // --- Key generation (proximo_codigo.h) ------------------------------------------------------
    // Both replace the SQL text; the inserts execute through ExecSQL.

    // reservarClave: the key of column `nombre_clave` of `Tabla`, a new one with ValorID 0.
    int ProximoCodigo(const std::string& Tabla, int ValorID, const std::string& nombre_clave);
    // reservarClaveReleyendo, the maximum read again before every insert. Kinds without
    // statements return 0.
    int ProximoCodigoNombre(const std::string& Tabla, const std::string& campo, int ValorID);

    // --- Validity stamps of tables (vigencia.h) -------------------------------------------------
    // They work only with ValidarUpdate on, replace the SQL text and swallow the database
    // failures of their own statements.

    bool ValidarUpdate() const { return FValidarUpdate; }
    void SetValidarUpdate(bool Value) { FValidarUpdate = Value; }
    // The stamp Datos_Vigentes saw last; "" at first.
    const std::string& LastUpdate() const { return FLastUpdate; }

    // Whether the data of `tabla` this object saw last are still current: true when
    // ValidarUpdate is off (nothing is read); false for an empty name. Otherwise the table's
    // stamp is read (leerSello): true when it is not later than LastUpdate, else LastUpdate
    // takes it and the result is false. So the first call for a table answers false, and a
    // second one true unless it changed since.
    bool Datos_Vigentes(const std::string& tabla);
    // Records stamp `Vigencia` (now when empty) for `tabla` (grabarSello). Nothing when
    // ValidarUpdate is off.
    void Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia);

    // --- Column helpers (columnas.h) ------------------------------------------------------------
    // `Condicion_where` is not used.

    // agregarColumna.
    bool verificar_campo(const std::string& campo, const std::string& tabla, TFieldType Tipo_dato,
                         int largo, const std::string& Condicion_where);
    // asegurarColumna.
    bool verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                    TFieldType Tipo_dato, int largo,
                                    const std::string& Condicion_where);
    // asignarEnTodasLasFilas.
    bool set_value_for_all(const std::string& campo, const std::string& tabla,
                           const std::string& value, TFieldType Tipo_dato);

  private:
    bool FValidarUpdate = false;
    std::string FLastUpdate;
};
