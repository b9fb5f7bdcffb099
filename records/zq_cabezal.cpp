#include "records/zq_cabezal.h"

#include <stdexcept>

std::string tablaPickeos(int tipo_oper) {
    switch (tipo_oper) {
        case 1:
            return "ZQM00003";
        case 2:
            return "ZQM00006";
        case 3:
            return "ZQM00011";
        case 4:
            return "auditoriaPickeos";
        default:
            return "";
    }
}

std::string tablaCabezal(int tipo_oper) {
    switch (tipo_oper) {
        case 1:
            return "ZQM00002";
        case 2:
            return "ZQM00005";
        case 3:
            return "ZQM00010";
        case 4:
            return "auditoriaCabezal";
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

int getCabezalEstado(TPagina& pagina, int cod, int tipo_oper, bool ajustar) {
    const std::string tabla = tablaCabezal(tipo_oper);
    int estado = 0;
    if (!tabla.empty()) {
        if (pagina.cons1 == nullptr) {
            throw DBError("No hay conexion con la base de datos", "08003", 0);
        }
        TVelQuery& q = *pagina.cons1;
        abrirEstado(q, tabla, cod);
        if (!q.Eof()) {
            estado = q.FieldByName("estado").AsInteger();
        }
    }
    if (ajustar && estado < 3) {
        return 3;
    }
    return estado;
}

int leerEstadoCabezal(TVelQuery& query, int codigo, int tipo_oper) {
    abrirEstado(query, tablaCabezal(tipo_oper), codigo);
    return query.Eof() ? 0 : query.Fields(0).AsInteger();
}

int nuevaLineaPickeo(TVelQuery& query, int codigo, int tipo_oper) {
    const std::string tabla = tablaPickeos(tipo_oper);
    nuevaSentencia(query);
    query.SQL.Add("SELECT MAX(orden) FROM " + tabla + " WHERE codigo = " + std::to_string(codigo));
    query.SetActive(true);
    int candidato = (query.Eof() ? 0 : query.Fields(0).AsInteger()) + 1;
    query.SetActive(false);

    std::string ultimoError;
    for (int intento = 0; intento < kIntentosReserva; ++intento, ++candidato) {
        query.SQL.Clear();
        query.SQL.Add("INSERT INTO " + tabla + " (codigo, orden)");
        query.SQL.Add(" VALUES (" + std::to_string(codigo) + "," + std::to_string(candidato) + ")");
        try {
            query.ExecSQL();
            return candidato;
        } catch (const DBError& e) {
            ultimoError = e.what();  // most likely taken by another device: try the next one
        }
    }
    throw DBError("No se pudo reservar una linea en " + tabla + ": " + ultimoError, "HY000", 0);
}

void actualizarEstadoCabezal(TVelQuery& query, int codigo, int estado, int tipo_oper) {
    try {
        nuevaSentencia(query);
        query.SQL.Add("UPDATE " + tablaCabezal(tipo_oper) + " SET");
        query.SQL.Add("estado = " + std::to_string(estado));
        query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
        query.ExecSQL();
    } catch (const std::exception&) {
        throw std::runtime_error("No se pudo actualizar los datos del cabezal del documento");
    }
}
