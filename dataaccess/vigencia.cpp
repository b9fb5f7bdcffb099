/*
 * Keeps one time stamp per table name in TABLESUPDATE and finds, from the text of a statement,
 * which table it changes. Reading a stamp may write one: leerSello goes through grabarSello when
 * the table has no row, and creates TABLESUPDATE when the query fails. These steps share the
 * caller's TSentencia, each replacing its text, so a result must be closed before the next step.
 */
#include "dataaccess/vigencia.h"

#include <initializer_list>
#include <vector>

#include "base/hora_local.h"
#include "base/texto.h"

namespace {

// Executes the lines on `q`; false when the database refuses them.
bool ejecutarSinError(TSentencia& q, std::initializer_list<std::string> lineas) {
    nuevaSentencia(q, lineas);
    try {
        q.ejecutar();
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
        // A quote only switches the state and is not copied: "MY TABLE" X in quotes as shown gives
        // the words MY TABLE and X.
        if (c == '"') {
            entreComillas = !entreComillas;
        } else if (c == ' ' && !entreComillas) {
            resultado.push_back(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    // Pushed even when empty, so the result has at least one word and tablaDeSentencia can read
    // p[0] for an empty statement.
    resultado.push_back(palabra);
    return resultado;
}

}  // namespace

std::string selloAhora() {
    const THoraLocal t = horaLocalAhora();
    // Fixed widths keep text order equal to time order: 5 March 2024, 09:07:02.045 gives
    // "20240305090702045".
    return conCeros(t.anio, 4) + conCeros(t.mes, 2) + conCeros(t.dia, 2) + conCeros(t.hora, 2) +
           conCeros(t.minuto, 2) + conCeros(t.segundo, 2) + conCeros(t.milisegundo, 3);
}

std::string tablaDeSentencia(const std::string& sentencia) {
    std::string texto;
    for (char c : sentencia) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
        // A blank is kept only after a non-blank, which drops leading blanks and shortens runs; at
        // most one is left at the end for the step below.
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

void grabarSello(TSentencia& q, const std::string& tabla, const std::string& sello) {
    if (mayusculas(tabla) == "TABLESUPDATE") {
        return;
    }
    const TDialectoSql& sql = q.Dialecto();
    // With the unique index this insert fails when the row exists. That failure is ignored, and
    // the update sets the stamp in either case.
    ejecutarSinError(q, {"insert into TABLESUPDATE (tabla) values (" + sql.StrQuoted(tabla) + ")"});
    ejecutarSinError(q, {"update TABLESUPDATE set vigencia=" + sql.StrQuoted(sello),
                         "where tabla=" + sql.StrQuoted(tabla)});
}

std::string leerSello(TSentencia& q, const std::string& tabla) {
    std::string sello;
    nuevaSentencia(
        q, {"select vigencia from TABLESUPDATE", "where tabla=" + q.Dialecto().StrQuoted(tabla)});
    // Tells a query that failed from one that found no row, since conFila is false in both.
    bool leido = false;
    bool conFila = false;
    try {
        q.SetActive(true);
        leido = true;
        conFila = !q.Eof();
        if (conFila) {
            sello = q.FieldByName("vigencia").AsString();
        }
    } catch (const DBError&) {
        // No TABLESUPDATE yet: made below.
    }
    q.SetActive(false);
    if (leido && !conFila) {
        sello = selloAhora();
        grabarSello(q, tabla, sello);
    } else if (!leido) {
        ejecutarSinError(q,
                         {"create table TABLESUPDATE (tabla varchar(100), vigencia varchar(20))"});
        ejecutarSinError(q, {"create unique index TABLESUPDATEpx on TABLESUPDATE (tabla)"});
        // No row is written here, so a later call that finds the new table empty records the first
        // stamp.
        sello = selloAhora();
    }
    return sello;
}
