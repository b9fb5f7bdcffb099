#pragma once

// SQL literals in the dialect of a database engine, chosen by its engine name (DBConn's
// TipoMotor: ACCESS, INTERBASE, SYBASE, SQLSERVER, ORACLE, MYSQL, DBF, PARADOX, DEFAULT or "").
// Engine names compare exactly, upper case.

#include <string>
#include <utility>

class TDialectoSql {
  public:
    explicit TDialectoSql(std::string motor = "") : FMotor(std::move(motor)) {}

    const std::string& motor() const { return FMotor; }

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
    // NO_BACKSLASH_ESCAPES, so the same literal holds the same text on every engine.
    std::string StrQuoted(const std::string& s) const;
    // The literal of a number: fixed-point with exactly 6 decimals, halves rounded away from
    // zero, "." as separator, no grouping, a leading "-" for negative values ("-0.000000" is
    // written "0.000000"); not-a-number and infinities give "0". The same on every engine.
    static std::string FloatToStr(double valor);

  private:
    std::string FMotor;
};
