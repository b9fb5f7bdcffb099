#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// The number of lines the device received in a document.
void TWebModule1::WebModule1getCantidadDePickeosDeDispositivoAction(const TWebRequest& request,
                                                                    TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);

    TLineas lineas{"{ "};
    errorAJson(lineas, false, p.errorActual);
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

// The quantity of goods in one box of a receiving document.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);

    TLineas lineas{"{ ", "\"totalEnCaja\": 0"};
    errorAJson(lineas, true, p.errorActual);
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
