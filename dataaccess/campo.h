#pragma once

// The fields through which rows are read: one column of the current row of a statement, or of
// a row of the memory table of the remote kind.

#include <string>
#include <utility>

// Field types: the column types of the remote service's answers, and the column types the
// column helpers know (ftString, ftInteger, ftFloat, ftDateTime).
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

// One column of the current row. Values are kept as the text the driver gives (UTF-8); the date
// columns of the remote kind also keep their day number (dia_numero.h).
class TCampo {
  public:
    // How the text of the value reads: Decimal changes how AsString writes it, Fecha makes the
    // numeric reads give the day number.
    enum class TClase { Texto, Entero, Decimal, Fecha };

    // A null field without a name, of class Texto.
    TCampo() = default;
    // A null field.
    TCampo(std::string nombre, TClase clase) : FNombre(std::move(nombre)), FClase(clase) {}

    const std::string& FieldName() const { return FNombre; }
    bool IsNull() const { return FNulo; }

    // The value as text; a null reads as "". A Decimal field (a floating or decimal column:
    // DECIMAL, NUMERIC, FLOAT, REAL, DOUBLE) is written in its shortest general form with at
    // most 15 significant digits and no trailing zeros ("2.5000" gives "2.5", "3.0" gives "3"),
    // so every engine gives the same text for the same number; other fields read as the driver
    // writes them (whole numbers in decimal, dates as "yyyy-mm-dd").
    std::string AsString() const;
    // The value as a whole number; a null or blank text reads as 0. A number with decimals is
    // truncated toward zero ("2.9" gives 2, "-2.9" gives -2); values beyond the range of the
    // result are clamped to it; a Fecha gives its whole day number. Text that is not a number
    // throws DBError (SQLSTATE 22018).
    int AsInteger() const;
    long long AsLargeInt() const;
    // The value as a floating-point number, "." as the decimal separator; a null or blank text
    // reads as 0.0; a Fecha gives its day number. Text that is not a number throws DBError
    // (SQLSTATE 22018).
    double AsFloat() const;

    // --- Setting the value (the statement and the memory table that make the fields) --------

    void asignarNulo() {
        FNulo = true;
        FValor.clear();
    }
    void asignarTexto(std::string valor) {
        FValor = std::move(valor);
        FNulo = false;
    }
    // The value of a Fecha: its text and its day number.
    void asignarFecha(std::string texto, double diaNumero) {
        FValor = std::move(texto);
        FDia = diaNumero;
        FNulo = false;
    }
    // Sets the value through `lector`, which writes the text into the string it is given and
    // returns false for a null. The field's storage is reused from one row to the next.
    template <typename Lector>
    void leerValor(Lector&& lector) {
        FNulo = !lector(FValor);
    }

  private:
    std::string FNombre;
    TClase FClase = TClase::Texto;
    std::string FValor;
    double FDia = 0.0;  // the day number of a Fecha
    bool FNulo = true;
};
