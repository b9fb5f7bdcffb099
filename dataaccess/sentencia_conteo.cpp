#include "dataaccess/sentencia_conteo.h"

#include <cctype>

#include "base/texto.h"

namespace {

// `sql` with carriage returns turned into blanks and line feeds removed, outside quotes only: a
// line break inside a text literal is part of its value.
std::string unaLinea(const std::string& sql) {
    std::string s;
    s.reserve(sql.size());
    char comilla = 0;
    for (char c : sql) {
        if (comilla != 0) {
            if (c == comilla) {
                comilla = 0;
            }
        } else if (c == '\'' || c == '"') {
            comilla = c;
        } else if (c == '\r') {
            c = ' ';
        } else if (c == '\n') {
            continue;
        }
        s += c;
    }
    return s;
}

// `s` in upper case with every character inside quotes (text literals, where a doubled quote
// stays inside, and double-quoted names) turned into a blank, so that keywords are looked for
// in the statement itself; positions are those of `s`.
std::string palabrasDeSentencia(const std::string& s) {
    std::string u = mayusculas(s);
    char comilla = 0;
    for (char& c : u) {
        if (comilla != 0) {
            if (c == comilla) {
                comilla = 0;  // a doubled quote closes and opens again
            } else {
                c = ' ';
            }
        } else if (c == '\'' || c == '"') {
            comilla = c;
        }
    }
    return u;
}

bool blanco(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Position of the first "ORDER BY" (any blanks between the words) in the keywords `u`, or npos.
std::size_t posicionOrderBy(const std::string& u) {
    for (std::size_t p = u.find("ORDER"); p != std::string::npos; p = u.find("ORDER", p + 1)) {
        const bool inicio =
            p == 0 || !(std::isalnum(static_cast<unsigned char>(u[p - 1])) != 0 || u[p - 1] == '_');
        std::size_t q = p + 5;
        if (!inicio || q >= u.size() || !blanco(u[q])) {
            continue;
        }
        while (q < u.size() && blanco(u[q])) {
            ++q;
        }
        if (u.compare(q, 2, "BY") == 0) {
            return p;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string SentenciaConteo(const std::string& sql) {
    const std::string s = unaLinea(sql);
    const std::string u = palabrasDeSentencia(s);
    // Without ordering: a grouped or FROM-less statement is wrapped whole, any other one is
    // counted from its FROM on.
    const std::string sinOrden = s.substr(0, posicionOrderBy(u));

    std::string expresion = "*";
    if (std::size_t distinct = u.find("DISTINCT"); distinct != std::string::npos) {
        if (std::size_t fin = u.find(" FROM ", distinct); fin != std::string::npos) {
            expresion = mayusculas(s.substr(distinct, fin - distinct));
        }
    }
    const std::string palabras = u.substr(0, sinOrden.size());
    const std::size_t from = palabras.find(" FROM ");
    if (palabras.find("GROUP ") != std::string::npos || from == std::string::npos) {
        // The statement keeps its own case: upper-casing it would change what its text literals
        // match (and table names where they are case-sensitive).
        return "select count(*) from (" + sinOrden + ") q";
    }
    return "select count(" + expresion + ") " + sinOrden.substr(from);
}
