// Feeds one text to the clean-up of database texts (escaparTexto) and the JSON string escaping
// the answers put it through (textoJson), and checks with a strict JSON parser (nlohmann-json)
// that every answer string is a valid JSON string holding exactly the cleaned text.
//
// Input: the first byte is the length limit (a signed byte; 0 and below: none), the rest the
// text, taken as it comes out of a database (any bytes).

#include <nlohmann/json.hpp>
#include <string>

#include "base/codificacion.h"
#include "frame/escapar_texto.h"
#include "frame/lineas_json.h"
#include "fuzz/apoyo.h"

namespace {

// Whether `texto`, escaped by textoJson and put between double quotes, parses as a JSON string
// whose value is `texto` again.
bool jsonDevuelve(const std::string& texto) {
    const auto valor = nlohmann::json::parse("\"" + textoJson(texto) + "\"", nullptr, false);
    return valor.is_string() && valor.get<std::string>() == texto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    if (largo == 0) {
        return 0;
    }
    const int largoMaximo = static_cast<signed char>(datos[0]);
    const std::string_view texto = textoDe(datos + 1, largo - 1);

    const std::string limpio = escaparTexto(texto, largoMaximo);
    exigir(utf8Valido(limpio), "the cleaned text is UTF-8");
    exigir(limpio.find_first_of("<>\r\n?") == std::string::npos,
           "angle brackets, line breaks and question marks go");
    for (std::size_t i = limpio.find('&'); i != std::string::npos; i = limpio.find('&', i + 1)) {
        // Only the length limit may cut one short, at the very end.
        const std::string_view resto = std::string_view(limpio).substr(i, 5);
        exigir(resto == "&amp;" || (largoMaximo > 0 && resto.size() < 5 &&
                                    std::string_view("&amp;").starts_with(resto)),
               "& becomes &amp;");
    }
    if (largoMaximo > 0) {
        exigir(utf8ACodigos(limpio).size() <= static_cast<std::size_t>(largoMaximo),
               "the cleaned text keeps to its length");
    }
    exigir(jsonDevuelve(limpio), "a cleaned text makes a valid JSON string");
    // Texts that are not cleaned first (log lines, error details) are already UTF-8.
    if (utf8Valido(texto)) {
        exigir(jsonDevuelve(std::string(texto)), "a UTF-8 text makes a valid JSON string");
    }
    return 0;
}
