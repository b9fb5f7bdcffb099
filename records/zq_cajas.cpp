/*
 * Answers the list of boxes of a document as JSON lines. atenderDoyCajas hands the request to
 * atenderAccion with the checks for the kind, and listarCajas, run from there, reads the header
 * state and then the box labels on the same connection, cons1.
 */
#include "records/zq_cajas.h"

#include <exception>
#include <string>

#include "frame/accion.h"
#include "frame/escapar_texto.h"
#include "records/zq_cabezal.h"

void abrirCajas(TVelQuery& query, TTipoOperacion tipo, int codigo, int estado) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT DISTINCT caja");
    query.SQL.Add("FROM " + tablaPickeos(tipo));
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    query.SQL.Add("ORDER BY caja");
    query.SetActive(true);
}

namespace {

void listarCajas(TPagina& p, TRespuesta& respuesta, TTipoOperacion tipo) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.emplace_back("\"cajas\": [");
    int estado = 0;
    if (p.errorActual.codigo == 0) {
        // Read into an int before abrirCajas replaces the statement on cons1. The state is the
        // working one: a header still in state 0 lists the boxes of pick lines in state 3.
        estado = getCabezalEstado(p, p.codigo, tipo, true);
        TVelQuery& q = *p.cons1;
        try {
            abrirCajas(q, tipo, p.codigo, estado);
            for (bool primera = true; !q.Eof(); q.Next(), primera = false) {
                lineas.emplace_back(primera ? "{" : ",{");
                lineas.push_back("\"caja\": \"" +
                                 textoJson(escaparTexto(q.FieldByName("caja").AsString())) + "\"");
                lineas.emplace_back("}");
            }
        } catch (const std::exception&) {
            p.errorActual = armarError(400, tipo);
        }
    }
    // Closes the array also when an error was already set or the box statement failed; boxes added
    // before the failure stay in it.
    lineas.emplace_back("]");
    lineas.push_back(",\"cabezalCodigo\": " + std::to_string(p.codigo));
    lineas.push_back(",\"cabezalEstado\": " + std::to_string(estado));
}

}  // namespace

void atenderDoyCajas(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                     TTipoOperacion tipo) {
    const TAccion accion{.campos = kCamposCuerpo, .controles = controlesDeDocumento(tipo)};
    atenderAccion(pagina, request, response, accion,
                  [tipo](TPagina& p, TRespuesta& respuesta) { listarCajas(p, respuesta, tipo); });
}
