// Feeds one statement text to the builder of the row-counting statement (SentenciaConteo) and
// checks the shape of what it builds: a count, and line breaks only where quotes keep them.

#include <string>

#include "dataaccess/sentencia_conteo.h"
#include "fuzz/apoyo.h"

namespace {

// `sql` less its quoted parts: text literals and double-quoted names, each from its opening
// quote to the next quote of the same kind or to the end (a doubled quote closes and opens again).
std::string fueraDeComillas(std::string_view sql) {
    std::string fuera;
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t abre = sql.find_first_of("'\"", i);
        fuera += sql.substr(i, abre == std::string_view::npos ? abre : abre - i);
        if (abre == std::string_view::npos) {
            break;
        }
        const std::size_t cierra = sql.find(sql[abre], abre + 1);
        i = cierra == std::string_view::npos ? sql.size() : cierra + 1;
    }
    return fuera;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string sql(textoDe(datos, largo));
    const std::string conteo = SentenciaConteo(sql);
    exigir(conteo.starts_with("select count("), "the statement is a count");
    exigir(fueraDeComillas(conteo).find_first_of("\r\n") == std::string::npos,
           "line breaks stay inside quotes only");
    return 0;
}
