// Validity stamps of tables, and the column helpers of TVelQuery.

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/VelQuery.h"
#include "dataaccess/texto.h"

namespace {

void reemplazarSql(TVelQuery& q, std::initializer_list<std::string> lineas) {
    q.SetActive(false);
    q.SQL.Clear();
    for (const std::string& linea : lineas) {
        q.SQL.Add(linea);
    }
}

// Executes the lines; false when the database refuses them.
bool ejecutarSinError(TVelQuery& q, std::initializer_list<std::string> lineas) {
    reemplazarSql(q, lineas);
    try {
        q.ExecSQL();
        return true;
    } catch (const DBError&) {
        return false;
    }
}

// The words of `texto` cut at blanks; a blank between double quotes does not cut, and the quotes
// are dropped.
std::vector<std::string> palabras(const std::string& texto) {
    std::vector<std::string> resultado;
    std::string palabra;
    bool entreComillas = false;
    for (char c : texto) {
        if (c == '"') {
            entreComillas = !entreComillas;
        } else if (c == ' ' && !entreComillas) {
            resultado.push_back(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    resultado.push_back(palabra);
    return resultado;
}

// A number of a numeric column as SQL writes it: whole numbers in decimal, others in the
// shortest form that reads back the same, "." as separator. nullopt when `valor` is not one.
std::optional<std::string> literalNumerico(const std::string& valor, TFieldType tipo) {
    if (tipo == ftInteger) {
        const std::optional<long long> entero = leerEntero(valor);
        return entero ? std::optional<std::string>(std::to_string(*entero)) : std::nullopt;
    }
    const std::optional<double> numero = leerNumero(valor);
    if (!numero || !std::isfinite(*numero)) {
        return std::nullopt;
    }
    std::array<char, 64> buffer{};
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *numero);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), fin);
}

}  // namespace

std::string TVelQuery::SelloAhora() {
    using namespace std::chrono;
    const system_clock::time_point ahora = system_clock::now();
    const std::time_t segundos = system_clock::to_time_t(ahora);
    const auto milisegundos = duration_cast<milliseconds>(ahora.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&segundos, &local);
    std::array<char, 32> buffer{};
    std::strftime(buffer.data(), buffer.size(), "%Y%m%d%H%M%S", &local);
    std::string sello = buffer.data();
    const std::string ms = std::to_string(milisegundos < 0 ? milisegundos + 1000 : milisegundos);
    return sello + std::string(3 - ms.size(), '0') + ms;
}

std::string TVelQuery::TablaDeSentencia(const std::string& sentencia) {
    std::string texto;
    for (char c : sentencia) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
        if (c != ' ' || (!texto.empty() && texto.back() != ' ')) {
            texto += c;
        }
    }
    if (!texto.empty() && texto.back() == ' ') {
        texto.pop_back();
    }
    const std::vector<std::string> p = palabras(mayusculas(texto));
    std::string tabla;
    if (p[0] == "UPDATE" && p.size() > 1) {
        tabla = p[1];
    } else if ((p[0] == "DELETE" || p[0] == "INSERT") && p.size() > 1) {
        const bool conPalabra = p[1] == (p[0] == "DELETE" ? "FROM" : "INTO");
        if (!conPalabra) {
            tabla = p[1];
        } else if (p.size() > 2) {
            tabla = p[2];
        }
    }
    // "INSERT INTO T(A, B)" changes T.
    return tabla.substr(0, tabla.find_first_of("(;"));
}

void TVelQuery::estampar(const std::string& sentencia) {
    // The stamp's statements replace the SQL text and clear the textual parameters; the
    // caller's come back afterwards.
    const TSqlLines propio = SQL;
    const auto parametros = FParams;
    Seteo_Vigencia(TablaDeSentencia(sentencia), "");
    SQL = propio;
    FParams = parametros;
}

void TVelQuery::Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia) {
    if (!FValidarUpdate || mayusculas(tabla) == "TABLESUPDATE") {
        return;
    }
    const std::string sello = Vigencia.empty() ? SelloAhora() : Vigencia;
    ejecutarSinError(*this, {"insert into TABLESUPDATE (tabla) values (" + StrQuoted(tabla) + ")"});
    ejecutarSinError(*this, {"update TABLESUPDATE set vigencia=" + StrQuoted(sello),
                             "where tabla=" + StrQuoted(tabla)});
}

bool TVelQuery::Datos_Vigentes(const std::string& tabla) {
    if (!FValidarUpdate) {
        return true;
    }
    if (tabla.empty()) {
        return false;
    }
    std::string sello;
    reemplazarSql(*this, {"select vigencia from TABLESUPDATE", "where tabla=" + StrQuoted(tabla)});
    bool leido = false;
    bool conFila = false;
    try {
        SetActive(true);
        leido = true;
        conFila = !Eof();
        if (conFila) {
            sello = FieldByName("vigencia").AsString();
        }
    } catch (const DBError&) {
        // No TABLESUPDATE yet: made below.
    }
    SetActive(false);
    if (leido && !conFila) {
        sello = SelloAhora();
        Seteo_Vigencia(tabla, sello);
    } else if (!leido) {
        ejecutarSinError(*this,
                         {"create table TABLESUPDATE (tabla varchar(100), vigencia varchar(20))"});
        ejecutarSinError(*this, {"create unique index TABLESUPDATEpx on TABLESUPDATE (tabla)"});
        sello = SelloAhora();
    }
    if (sello <= FLastUpdate) {
        return true;
    }
    FLastUpdate = sello;
    return false;
}

bool TVelQuery::verificar_campo(const std::string& campo, const std::string& tabla,
                                TFieldType Tipo_dato, int largo,
                                const std::string& /*Condicion_where*/) {
    std::string tipo;
    switch (Tipo_dato) {
        case ftString:
            tipo = "varchar(" + std::to_string(largo) + ")";
            break;
        case ftInteger:
            tipo = "integer";
            break;
        case ftFloat:
            tipo = DoubleDef();
            break;
        case ftDateTime:
            tipo = "date";
            break;
        default:
            return false;
    }
    const bool hecho =
        ejecutarSinError(*this, {"alter table " + tabla + " add " + campo + " " + tipo});
    SetActive(false);
    return hecho;
}

bool TVelQuery::verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                           TFieldType Tipo_dato, int largo,
                                           const std::string& Condicion_where) {
    const bool existe =
        ejecutarSinError(*this, {"select " + campo + " from " + tabla, "where 1 = 0"});
    SetActive(false);
    return existe || verificar_campo(campo, tabla, Tipo_dato, largo, Condicion_where);
}

bool TVelQuery::set_value_for_all(const std::string& campo, const std::string& tabla,
                                  const std::string& value, TFieldType Tipo_dato) {
    std::optional<std::string> literal;
    if (Tipo_dato == ftString) {
        literal = StrQuoted(value);
    } else if (Tipo_dato == ftInteger || Tipo_dato == ftFloat) {
        literal = literalNumerico(value, Tipo_dato);
    }
    if (!literal) {
        return false;
    }
    const bool hecho =
        ejecutarSinError(*this, {"update " + tabla + " set " + campo + " = " + *literal});
    SetActive(false);
    return hecho;
}
