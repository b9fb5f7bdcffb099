#include "frame/accion.h"
#include "frame/escapar_texto.h"
#include "ingresos/cajas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"

namespace ingresos {

namespace {

const TAccion kDoyCajas{
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
};

void listarCajas(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.push_back("\"cajas\": [");
    int estado = 0;
    if (p.errorActual.codigo == 0) {
        estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        TVelQuery& q = *p.cons1;
        try {
            abrirCajas(q, p.codigo, estado);
            for (bool primera = true; !q.Eof(); q.Next(), primera = false) {
                lineas.push_back(primera ? "{" : ",{");
                lineas.push_back("\"caja\": \"" +
                                 textoJson(escaparTexto(q.FieldByName("caja").AsString())) + "\"");
                lineas.push_back("}");
            }
        } catch (const std::exception&) {
            p.errorActual = armarError(400, TTipoOperacion::Ingreso);
        }
    }
    lineas.push_back("]");
    lineas.push_back(",\"cabezalCodigo\": " + std::to_string(p.codigo));
    lineas.push_back(",\"cabezalEstado\": " + std::to_string(estado));
}

}  // namespace

// Lists the boxes used so far on a receiving document in its current header
// state.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    atenderAccion(*pagina, request, response, kDoyCajas, listarCajas);
}

}  // namespace ingresos
