#include "dataaccess/columnas.h"

#include <initializer_list>
#include <optional>

#include "base/formato_numeros.h"

namespace {

// Executes the lines on `q` and closes it; false when the database refuses them.
bool ejecutarYCerrar(TSentencia& q, std::initializer_list<std::string> lineas) {
    nuevaSentencia(q, lineas);
    bool hecho = true;
    try {
        q.ExecSQL();
    } catch (const DBError&) {
        hecho = false;
    }
    q.SetActive(false);
    return hecho;
}

// A number of a numeric column as SQL writes it: whole numbers in decimal, others in the
// shortest form that reads back the same, "." as separator. nullopt when `valor` is not one.
std::optional<std::string> literalNumerico(const std::string& valor, TFieldType tipo) {
    if (tipo == ftInteger) {
        const std::optional<long long> entero = leerEntero(valor);
        return entero ? std::optional<std::string>(std::to_string(*entero)) : std::nullopt;
    }
    const std::optional<double> numero = leerNumero(valor);
    if (!numero) {
        return std::nullopt;
    }
    return formatoExacto(*numero);
}

}  // namespace

bool agregarColumna(TSentencia& q, const std::string& campo, const std::string& tabla,
                    TFieldType tipo, int largo) {
    std::string tipoSql;
    switch (tipo) {
        case ftString:
            tipoSql = "varchar(" + std::to_string(largo) + ")";
            break;
        case ftInteger:
            tipoSql = "integer";
            break;
        case ftFloat:
            tipoSql = q.Dialecto().DoubleDef();
            break;
        case ftDateTime:
            tipoSql = "date";
            break;
        default:
            return false;
    }
    return ejecutarYCerrar(q, {"alter table " + tabla + " add " + campo + " " + tipoSql});
}

bool asegurarColumna(TSentencia& q, const std::string& campo, const std::string& tabla,
                     TFieldType tipo, int largo) {
    return ejecutarYCerrar(q, {"select " + campo + " from " + tabla, "where 1 = 0"}) ||
           agregarColumna(q, campo, tabla, tipo, largo);
}

bool asignarEnTodasLasFilas(TSentencia& q, const std::string& campo, const std::string& tabla,
                            const std::string& valor, TFieldType tipo) {
    std::optional<std::string> literal;
    if (tipo == ftString) {
        literal = q.Dialecto().StrQuoted(valor);
    } else if (tipo == ftInteger || tipo == ftFloat) {
        literal = literalNumerico(valor, tipo);
    }
    if (!literal) {
        return false;
    }
    return ejecutarYCerrar(q, {"update " + tabla + " set " + campo + " = " + *literal});
}
