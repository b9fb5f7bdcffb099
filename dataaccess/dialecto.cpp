/*
 * Writes values as SQL text for one engine, using only the engine name given at construction;
 * nothing here talks to a database. Dates are split into parts by fechaHora, padded with zeros and
 * put in the order the engine expects. An engine name that no branch knows gives an empty string
 * for dates and Booleans instead of an error, while text literals and the column type fall back to
 * a common form.
 */
#include "dataaccess/dialecto.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/dia_numero.h"

namespace {

// Day numbers of 1 January 0001 and of the last moment of 31 December 9999.
constexpr double kPrimerDia = -693593.0;
// Exclusive bound: 2958465 is 31 December 9999, so this is the first midnight out of range.
constexpr double kUltimoDia = 2958466.0;

// The pieces one after the other. (Built with append: GCC 12 warns wrongly about long
// chains of operator+ on temporaries.)
std::string unir(std::initializer_list<std::string_view> piezas) {
    std::string texto;
    for (std::string_view pieza : piezas) {
        texto.append(pieza);
    }
    return texto;
}

std::string hora(const TFechaHora& t) {
    return unir({conCeros(t.hora, 2), ":", conCeros(t.minuto, 2), ":", conCeros(t.segundo, 2)});
}

}  // namespace

std::string TDialectoSql::fecha_sql(double f) const {
    // Not-a-number makes both comparisons false, so isfinite has to refuse it before fechaHora,
    // which needs a finite number.
    if (!std::isfinite(f) || f < kPrimerDia || f >= kUltimoDia) {
        return "";
    }
    const bool conHora = f != std::trunc(f);
    const TFechaHora t = fechaHora(f);
    const std::string yyyy = conCeros(t.anio, 4);
    const std::string yy = conCeros(t.anio % 100, 2);
    const std::string mm = conCeros(t.mes, 2);
    const std::string dd = conCeros(t.dia, 2);
    const std::string hhnnss = hora(t);
    const std::string_view blanco = conHora ? " " : "";
    // A view into hhnnss, so that string must live until the literal is built. For 2.5, 1 January
    // 1900 at noon, SQLSERVER gets '01/01/1900 12:00:00' and ORACLE '01/01/00 12:00:00'.
    const std::string_view tiempo = conHora ? std::string_view(hhnnss) : std::string_view();
    if (FMotor == "INTERBASE" || FMotor == "SQLSERVER") {
        return unir({"'", mm, "/", dd, "/", yyyy, blanco, tiempo, "'"});
    }
    if (FMotor == "ORACLE") {
        return unir({"'", dd, "/", mm, "/", yy, blanco, tiempo, "'"});
    }
    if (FMotor == "SYBASE" || FMotor == "MYSQL") {
        return unir({"'", yyyy, "-", mm, "-", dd, " ", hhnnss, "'"});
    }
    if (FMotor == "ACCESS") {
        return formatoFijo(f, 10);
    }
    return "";
}

std::string TDialectoSql::bool_sql(bool valor) const {
    if (FMotor == "INTERBASE" || FMotor == "SQLSERVER" || FMotor == "ORACLE" || FMotor == "MYSQL") {
        return valor ? "'T'" : "'F'";
    }
    if (FMotor == "ACCESS") {
        return valor ? "-1" : "0";
    }
    if (FMotor == "DEFAULT") {
        return valor ? "TRUE" : "FALSE";
    }
    return "";
}

std::string TDialectoSql::DoubleDef() const {
    return FMotor == "ACCESS" ? "DOUBLE" : "DOUBLE PRECISION";
}

std::string TDialectoSql::StrQuoted(const std::string& s) const {
    std::string literal = "'";
    for (char c : s) {
        if (c == '\0') {
            continue;  // no engine keeps a NUL in text, and some end the statement there
        }
        literal += c;
        if (c == '\'') {
            literal += '\'';
        }
    }
    // Just the opening quote means no character was kept, which covers a text made only of NULs as
    // well as an empty one.
    if (literal.size() == 1) {
        return FMotor == "ACCESS" ? "' '" : "''";
    }
    return literal + "'";
}

std::string TDialectoSql::FloatToStr(double valor) {
    return formatoFijo(valor, 6);
}
