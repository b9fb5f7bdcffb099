// Feeds one statement text to the reading of its shape (formaSql) and checks what it gives: the
// values put back in place of their parameters give the statement again, byte for byte, and
// each value is a literal of the type given to it.

#include <string>

#include "dataaccess/forma_sql.h"
#include "fuzz/apoyo.h"

namespace {

// Whether `c` may be part of a name ('$' included: "a$1" is a name).
bool enNombre(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

// `forma` with $1, $2, ... outside quotes and names replaced by `valores`, in order; "" when a
// parameter is out of order or missing.
std::string conValores(const TFormaSql& forma) {
    std::string texto;
    std::size_t siguiente = 0;
    char comilla = 0;
    const std::string& f = forma.forma;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (comilla != 0) {
            comilla = c == comilla ? 0 : comilla;
            texto += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            comilla = c;
            texto += c;
            continue;
        }
        if (c != '$' || (i > 0 && enNombre(f[i - 1]))) {
            texto += c;
            continue;
        }
        std::size_t fin = i + 1;
        while (fin < f.size() && f[fin] >= '0' && f[fin] <= '9') {
            ++fin;
        }
        if (siguiente >= forma.valores.size() ||
            f.substr(i + 1, fin - i - 1) != std::to_string(siguiente + 1)) {
            return "";
        }
        texto += forma.valores[siguiente++];
        i = fin - 1;
    }
    return siguiente == forma.valores.size() ? texto : "";
}

bool esLiteralDe(const std::string& valor, const std::string& tipo) {
    if (tipo == "unknown") {
        return valor.size() >= 2 && valor.front() == '\'' && valor.back() == '\'';
    }
    if (tipo != "int4" && tipo != "int8" && tipo != "numeric") {
        return false;
    }
    const bool entero = valor.find_first_not_of("0123456789") == std::string::npos;
    return !valor.empty() && (tipo == "numeric" || entero) &&
           valor.find_first_not_of("0123456789.eE+-") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string sql(textoDe(datos, largo));
    const std::optional<TFormaSql> forma = formaSql(sql);
    if (!forma) {
        return 0;
    }
    exigir(forma->valores.size() == forma->tipos.size(), "one type per value");
    for (std::size_t i = 0; i < forma->valores.size(); ++i) {
        exigir(esLiteralDe(forma->valores[i], forma->tipos[i]), "each value a literal of its type");
    }
    exigir(conValores(*forma) == sql, "the values put back give the statement");
    return 0;
}
