#include "frame/acciones_comunes.h"
#include "frame/codificacion.h"
#include "ingresos/documentos_ingreso.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Lists the open receiving documents assigned to the device.
void TWebModule1::WebModule1cargoDocumentosAction(const TWebRequest& request,
                                                  TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarDispositivo(p, TTipoOperacion::Ingreso);
    verificarConexion(p, TTipoOperacion::Ingreso);

    TLineas lineas{"{ ", "\"documentos\": ["};
    if (p.errorActual.codigo == 0) {
        TVelQuery& q = *p.cons1;
        armarSentenciaDocumentos(q, p.dispositivo());
        // A trace of the statement for diagnosis; failing to write it fails the request.
        guardarArchivo(p.dirTemp() / "s.txt", utf8ACp1252(q.SQL.Text()));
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
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
