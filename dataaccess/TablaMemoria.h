#pragma once

// The memory table of a statement object of the remote kind: the columns and rows of the last
// answer of the remote data service to a query, held as typed values and read through the same
// TCampo objects as a database result.

#include <string>
#include <vector>

#include "dataaccess/campo.h"

struct TColumnaMemoria {
    std::string nombre;
    TFieldType tipo = ftString;
    int largo = 0;  // the size a text column was declared with; values are kept whole
};

// Columns and rows. Closed when made; Open makes it an empty table of the columns added since
// the last Close. Not copyable.
class TTablaMemoria {
  public:
    TTablaMemoria() = default;
    TTablaMemoria(const TTablaMemoria&) = delete;
    TTablaMemoria& operator=(const TTablaMemoria&) = delete;

    // Drops the columns and the rows.
    void Close();
    // Adds a column. REQUIRES: the table is closed.
    void agregarColumna(const std::string& nombre, TFieldType tipo, int largo);
    void Open() { FActiva = true; }
    bool Active() const { return FActiva; }

    // Appends a row whose values are all null and returns its position. REQUIRES: Active().
    int agregarFila();
    // Sets the value of column `columna` in row `fila` (from 0); the kinds of value go with the
    // column types: text for ftString (and any type this table does not know), a whole number
    // for ftSmallint, ftInteger and ftWord (a value beyond 32 bits leaves the value null), a
    // number for ftFloat and ftCurrency (ftCurrency keeps 4 decimals), a day number for ftDate,
    // ftTime and ftDateTime. A value of the wrong kind for its column leaves it as it is.
    // REQUIRES: both positions exist.
    void asignarTexto(int fila, int columna, const std::string& valor);
    void asignarEntero(int fila, int columna, long long valor);
    void asignarNumero(int fila, int columna, double valor);
    void asignarFecha(int fila, int columna, double diaNumero);

    // The position of the first column named `nombre` without regard to case; -1 when none.
    int indiceColumna(const std::string& nombre) const;
    int FieldCount() const { return static_cast<int>(FColumnas.size()); }
    const TColumnaMemoria& columna(int i) const { return FColumnas[static_cast<size_t>(i)]; }
    int RecordCount() const { return static_cast<int>(FFilas.size()); }
    // The values of row `i`, as fields named after the columns. A date column reads as text
    // "yyyy-mm-dd" (ftDate), "yyyy-mm-dd hh:nn:ss" (ftDateTime) or "hh:nn:ss" (ftTime), and as
    // its day number through AsFloat and AsInteger. REQUIRES: 0 <= i < RecordCount().
    const std::vector<TCampo>& fila(int i) const { return FFilas[static_cast<size_t>(i)]; }

  private:
    TCampo& celda(int fila, int columna);

    bool FActiva = false;
    std::vector<TColumnaMemoria> FColumnas;
    std::vector<std::vector<TCampo>> FFilas;
};

// The column type of a type name of the service ("ftString", "ftInteger", ...; names compare
// exactly). A name outside the known ones gives ftUnknown, whose values are kept as text.
TFieldType tipoDeNombre(const std::string& nombre);

// Fills `tabla` with the answer `respuesta` to an "ACTIVE" request: closes it, parses the answer
// (XmlError when it is not well-formed, the table then stays closed), defines one column per
// child of the root's "Fields" element (its "FieldName", "FieldType" and "FieldSize"), opens the
// table and appends one row per child of "Data", setting each value child's "FieldValue" into the
// column its "FieldName" names, read as the column's type says (Funciones_Xml.h: textoXml,
// enteroXml, decimalXml, fechaXml). Values whose column is unknown are skipped; a column a row
// gives no value, or a number that does not read, stays null; a date that does not read is day
// 0, 30 December 1899. Element names are found as elementoXml does.
void cargarRespuestaActive(TTablaMemoria& tabla, const std::string& respuesta);
