/*
 * Builds a temporary folder of ODBC settings with tracing switched on, and turns the resulting log
 * back into a list of statements and catalogue calls. The constructor writes the folder, entorno()
 * points a program at it, and sentencias() parses whatever the log holds at that moment. The log
 * lives in that folder, so it goes when the object does.
 */
#include "support/traza_odbc.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "support/cgi.h"
#include "support/odbc_test_env.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so a log not yet created gives no statements.
std::string leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

void escribir(const fs::path& archivo, const std::string& texto) {
    std::ofstream salida(archivo, std::ios::binary | std::ios::trunc);
    salida << texto;
    // Flushing here brings out a failed write that the stream's destructor would swallow.
    if (!salida.flush()) {
        throw std::runtime_error("cannot write " + archivo.string());
    }
}

}  // namespace

TTrazaOdbc::TTrazaOdbc() : carpeta_(carpetaTemporalNueva("deposito-traza")) {
    const TEntornoOdbcPrueba& original = entornoOdbcPrueba();
    archivo_ = carpeta_ / "traza.log";
    // The leading newline keeps [ODBC] on its own line even if the copied text lacks a final one.
    escribir(
        carpeta_ / "odbcinst.ini",
        leer(original.odbcinstIni) + "\n[ODBC]\nTrace=Yes\nTraceFile=" + archivo_.string() + "\n");
    escribir(carpeta_ / "odbc.ini", leer(original.sistemaIni));
    escribir(carpeta_ / "usuario.ini", leer(original.usuarioIni));
}

TTrazaOdbc::~TTrazaOdbc() {
    // With an error code, remove_all reports a failed deletion without throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}

std::map<std::string, std::string> TTrazaOdbc::entorno() const {
    return {{"ODBCSYSINI", carpeta_.string()},
            {"ODBCINI", (carpeta_ / "usuario.ini").string()},
            {"LANG", "C.UTF-8"}};
}

std::vector<std::string> TTrazaOdbc::sentencias() const {
    // Each call is traced as a header line naming the function's source file, then "Entry:"
    // and its arguments; the statement text is the argument "SQL = [...][length = N]".
    static const std::set<std::string> kCatalogo = {
        "SQLTables",      "SQLColumns",         "SQLPrimaryKeys",     "SQLForeignKeys",
        "SQLStatistics",  "SQLSpecialColumns",  "SQLProcedures",      "SQLProcedureColumns",
        "SQLGetTypeInfo", "SQLTablePrivileges", "SQLColumnPrivileges"};
    static const std::regex kLlamada(
        R"(\n\[ODBC\]\[\d+\]\[[\d.]+\]\[(\w+)\.c\]\[\d+\]\n\s*Entry:)");
    // The added newline lets kLlamada, which begins with one, match a header on the log's first
    // line.
    const std::string texto = "\n" + leer(archivo_);
    std::vector<std::string> resultado;
    for (std::sregex_iterator it(texto.begin(), texto.end(), kLlamada), fin; it != fin; ++it) {
        const std::string funcion = (*it)[1];
        if (funcion == "SQLExecDirect" || funcion == "SQLPrepare") {
            const size_t desde = texto.find("SQL = [", static_cast<size_t>(it->position()));
            const size_t hasta = texto.find("][length = ", desde);
            if (desde == std::string::npos || hasta == std::string::npos) {
                throw std::runtime_error("a traced statement without its text");
            }
            // 7 is the length of "SQL = [": in "SQL = [SELECT 1][length = 8]", desde is 0 and
            // hasta 15, which leaves the 8 characters "SELECT 1".
            resultado.push_back(texto.substr(desde + 7, hasta - desde - 7));
        } else if (kCatalogo.count(funcion) != 0) {
            resultado.push_back(funcion);
        }
    }
    return resultado;
}

void TTrazaOdbc::vaciar() const {
    escribir(archivo_, "");
}
