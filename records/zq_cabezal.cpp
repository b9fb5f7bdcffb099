/*
 * Reads and changes the state of document headers and reserves numbered pick lines, with the
 * tables chosen by operation kind. tablaCabezal and tablaPickeos supply the table name for each
 * statement built here. Both state readers go through abrirEstado, which leaves the query open on
 * the header row for them to read.
 */
#include "records/zq_cabezal.h"

#include <algorithm>
#include <stdexcept>

bool estadoOculto(int estado) {
    return std::find(kEstadosOcultos.begin(), kEstadosOcultos.end(), estado) !=
           kEstadosOcultos.end();
}

std::string listaEstadosOcultos() {
    std::string lista;
    for (const int estado : kEstadosOcultos) {
        // The comma goes before each element but the first: "-1", then "-1,-2", then "-1,-2,-3".
        lista += (lista.empty() ? "" : ",") + std::to_string(estado);
    }
    return lista;
}

int estadoDeTrabajo(int estado) {
    // States 0 and 2 give 3, and 4 stays 4. Hidden states are raised too: -1 gives 3, so
    // estadoOculto has to be asked with the unadjusted state.
    return estado < kEstadoPickeo ? kEstadoPickeo : estado;
}

std::string tablaPickeos(TTipoOperacion tipo) {
    switch (tipo) {
        case TTipoOperacion::Ingreso:
            return "ZQM00003";
        case TTipoOperacion::Reserva:
            return "ZQM00006";
        case TTipoOperacion::Salida:
            return "ZQM00011";
        case TTipoOperacion::Auditoria:
            return "auditoriaPickeos";
        default:
            return "";
    }
}

std::string tablaCabezal(TTipoOperacion tipo) {
    switch (tipo) {
        case TTipoOperacion::Ingreso:
            return "ZQM00002";
        case TTipoOperacion::Reserva:
            return "ZQM00005";
        case TTipoOperacion::Salida:
            return "ZQM00010";
        case TTipoOperacion::Auditoria:
            return "auditoriaCabezal";
        // getCabezalEstado tests for the empty name; the other functions that use this table need
        // a kind that has one.
        default:
            return "";
    }
}

namespace {

// Opens the three-line header statement; the caller reads the row.
void abrirEstado(TVelQuery& q, const std::string& tabla, int codigo) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT estado");
    q.SQL.Add("FROM " + tabla);
    q.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    q.SetActive(true);
}

}  // namespace

int getCabezalEstado(TPagina& pagina, int cod, TTipoOperacion tipo, bool ajustar) {
    const std::string tabla = tablaCabezal(tipo);
    int estado = 0;
    // A kind without a table needs no connection: it gives 0, or 3 with ajustar, even when cons1
    // is null.
    if (!tabla.empty()) {
        if (pagina.cons1 == nullptr) {
            throw errorSinConexion();
        }
        TVelQuery& q = *pagina.cons1;
        abrirEstado(q, tabla, cod);
        if (!q.Eof()) {
            estado = q.FieldByName("estado").AsInteger();
        }
    }
    return ajustar ? estadoDeTrabajo(estado) : estado;
}

int leerEstadoCabezal(TVelQuery& query, int codigo, TTipoOperacion tipo) {
    abrirEstado(query, tablaCabezal(tipo), codigo);
    return query.Eof() ? 0 : query.Fields(0).AsInteger();
}

int nuevaLineaPickeo(TVelQuery& query, int codigo, TTipoOperacion tipo,
                     const TColumnasFila& columnas) {
    const std::string tabla = tablaPickeos(tipo);
    nuevaSentencia(query);
    query.SQL.Add("SELECT MAX(orden) FROM " + tabla + " WHERE codigo = " + std::to_string(codigo));
    query.SetActive(true);
    // A highest orden of 7 gives 8, and a document without lines starts at 1. The number is only a
    // candidate, since another device may read the same maximum before either inserts.
    int candidato = (query.Eof() ? 0 : query.Fields(0).AsInteger()) + 1;
    query.SetActive(false);

    std::string nombres = "codigo, orden";
    std::string resto;  // the further columns' values, each after a comma
    // Names and values are prepared once, because only the candidate number changes between
    // attempts.
    agregarColumnas(columnas, nombres, resto);
    const std::string insercion = "INSERT INTO " + tabla + " (" + nombres + ")";
    std::string ultimoError;
    // The insert itself decides who gets a number: if two devices both try 8, the refused one goes
    // on to 9. Starting at 8, the last number tried is 107.
    for (int intento = 0; intento < kIntentosReserva; ++intento, ++candidato) {
        std::string valores = " VALUES (" + std::to_string(codigo);
        valores.append(",").append(std::to_string(candidato)).append(resto).append(")");
        query.SQL.Clear();
        query.SQL.Add(insercion);
        query.SQL.Add(valores);
        try {
            query.ExecSQL();
            return candidato;
        } catch (const DBError& e) {
            if (!esClaveTomada(e, query.enTransaccion())) {
                throw;  // not a taken key: trying more numbers would not help
            }
            ultimoError = e.what();  // taken by another device: try the next one
        }
    }
    // Reached only when every attempt was refused as a taken key; the last refusal's text goes
    // along to show the cause.
    throw errorSinReserva("a line", tabla, ultimoError);
}

void actualizarEstadoCabezal(TVelQuery& query, int codigo, int estado, TTipoOperacion tipo) {
    try {
        nuevaSentencia(query);
        query.SQL.Add("UPDATE " + tablaCabezal(tipo) + " SET");
        query.SQL.Add("estado = " + std::to_string(estado));
        query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
        query.ExecSQL();
    } catch (const std::exception&) {
        // Replaces whatever failed with one fixed text, which is what grabarLinea then writes to
        // its log before deleting the line.
        throw std::runtime_error("No se pudo actualizar los datos del cabezal del documento");
    }
}
