#include "base/codificacion.h"
#include "frame/accion.h"
#include "ingresos/documentos_ingreso.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

namespace {

const TAccion kCargoDocumentos{
    .campos = kCamposQuery,
    .controles = controlesDeLista(TTipoOperacion::Ingreso),
    .apertura = "{ ",
};

void listarDocumentos(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.push_back("\"documentos\": [");
    if (p.errorActual.codigo == 0) {
        TVelQuery& q = *p.cons1;
        armarSentenciaDocumentos(q, p.dispositivo());
        // A trace of the statement for diagnosis; failing to write it fails the request.
        p.guardarCopia("s.txt", utf8ACp1252(q.SQL.Text()));
        try {
            q.SetActive(true);
            for (bool primero = true; !q.Eof(); q.Next(), primero = false) {
                documentoAJson(lineas, q, primero);
            }
        } catch (const std::exception&) {
            p.errorActual = armarError(400, TTipoOperacion::Ingreso);
        }
    }
    lineas.push_back("]");
}

}  // namespace

// Lists the open receiving documents assigned to the device.
void TWebModule1::WebModule1cargoDocumentosAction(const TWebRequest& request,
                                                  TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCargoDocumentos, listarDocumentos);
}

}  // namespace ingresos
