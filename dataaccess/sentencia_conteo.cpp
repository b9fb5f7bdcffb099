#include "dataaccess/sentencia_conteo.h"

#include "base/texto.h"

std::string SentenciaConteo(const std::string& sql) {
    std::string s;
    for (char c : sql) {
        if (c == '\r') {
            s += ' ';
        } else if (c != '\n') {
            s += c;
        }
    }
    const std::string u = mayusculas(s);

    std::string expresion = "*";
    if (size_t distinct = u.find("DISTINCT"); distinct != std::string::npos) {
        if (size_t from = u.find(" FROM ", distinct); from != std::string::npos) {
            expresion = u.substr(distinct, from - distinct);
        }
    }

    std::string conteo;
    const size_t order = u.find("ORDER");
    if (u.find("GROUP ") != std::string::npos) {
        // The statement keeps its own case: upper-casing it would change what its text literals
        // match (and table names where they are case-sensitive). Only ASCII letters change
        // case, so positions in U are positions in S.
        conteo = "select count(*) from (" + s.substr(0, order) + ") q";
    } else if (size_t from = u.find(" FROM "); from != std::string::npos) {
        conteo = "select count(" + expresion + ") " + s.substr(from);
    } else {
        conteo = "select count(*) from (" + s.substr(0, order) + ") q";
    }
    if (size_t corte = mayusculas(conteo).find("ORDER"); corte != std::string::npos) {
        conteo.resize(corte);
    }
    return conteo;
}
