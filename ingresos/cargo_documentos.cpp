#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Lists the receiving documents assigned to the device.
void TWebModule1::WebModule1cargoDocumentosAction(const TWebRequest& request,
                                                  TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);

    TLineas lineas{"{ ", "\"documentos\": ["};
    lineas.push_back("]");
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
