// SQL dialect helpers of TVelQuery: literals of dates, Booleans, texts and numbers by engine.

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "dataaccess/VelQuery.h"
#include "dataaccess/dia_numero.h"
#include "dataaccess/texto.h"

namespace {

// Day numbers of 1 January 0001 and of the last moment of 31 December 9999.
constexpr double kPrimerDia = -693593.0;
constexpr double kUltimoDia = 2958466.0;

std::string digitos(int valor, int ancho) {
    std::string texto = std::to_string(valor);
    if (static_cast<int>(texto.size()) < ancho) {
        texto.insert(0, static_cast<size_t>(ancho) - texto.size(), '0');
    }
    return texto;
}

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
    return unir({digitos(t.hora, 2), ":", digitos(t.minuto, 2), ":", digitos(t.segundo, 2)});
}

// The whole number written in s[desde, desde + largo), or -1 when that part is missing or holds
// anything but ASCII digits.
int parteNumerica(const std::string& s, size_t desde, size_t largo) {
    if (desde >= s.size()) {
        return -1;
    }
    const std::string parte = s.substr(desde, largo);
    int valor = 0;
    auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    if (error != std::errc() || fin != parte.data() + parte.size() || parte[0] == '-') {
        return -1;
    }
    return valor;
}

}  // namespace

std::string TVelQuery::fecha_sql(double f) const {
    if (!std::isfinite(f) || f < kPrimerDia || f >= kUltimoDia) {
        return "";
    }
    const bool conHora = f != std::trunc(f);
    const TFechaHora t = fechaHora(f);
    const std::string yyyy = digitos(t.anio, 4);
    const std::string yy = digitos(t.anio % 100, 2);
    const std::string mm = digitos(t.mes, 2);
    const std::string dd = digitos(t.dia, 2);
    const std::string hhnnss = hora(t);
    const std::string_view blanco = conHora ? " " : "";
    const std::string_view tiempo = conHora ? std::string_view(hhnnss) : std::string_view();
    if (TDriver == "INTERBASE" || TDriver == "SQLSERVER") {
        return unir({"'", mm, "/", dd, "/", yyyy, blanco, tiempo, "'"});
    }
    if (TDriver == "ORACLE") {
        return unir({"'", dd, "/", mm, "/", yy, blanco, tiempo, "'"});
    }
    if (TDriver == "SYBASE" || TDriver == "MYSQL") {
        return unir({"'", yyyy, "-", mm, "-", dd, " ", hhnnss, "'"});
    }
    if (TDriver == "ACCESS") {
        return textoFijo(f, 10);
    }
    return "";
}

std::string TVelQuery::bool_sql(bool valor) const {
    if (TDriver == "INTERBASE" || TDriver == "SQLSERVER" || TDriver == "ORACLE" ||
        TDriver == "MYSQL") {
        return valor ? "'T'" : "'F'";
    }
    if (TDriver == "ACCESS") {
        return valor ? "-1" : "0";
    }
    if (TDriver == "DEFAULT") {
        return valor ? "TRUE" : "FALSE";
    }
    return "";
}

std::string TVelQuery::DoubleDef() const {
    return TDriver == "ACCESS" ? "DOUBLE" : "DOUBLE PRECISION";
}

std::string TVelQuery::StrQuoted(const std::string& s, bool /*ReplaceQuote*/,
                                 bool /*btrim*/) const {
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
    if (literal.size() == 1) {
        return TDriver == "ACCESS" ? "' '" : "''";
    }
    return literal + "'";
}

std::string TVelQuery::FloatToStr(double valor) {
    return textoFijo(valor, 6);
}

double TVelQuery::strYYYYMMDDtodate(const std::string& s) {
    const int anio = parteNumerica(s, 0, 4);
    const int mes = parteNumerica(s, 4, 2);
    const int dia = parteNumerica(s, 6, 2);
    if (anio < 0 || mes < 0 || dia < 0) {
        return 0.0;
    }
    return diaNumero(anio, mes, dia).value_or(0.0);
}
