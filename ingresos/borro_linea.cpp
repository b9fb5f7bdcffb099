#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Deletes the device's received lines of one article.
void TWebModule1::WebModule1borro_lineaAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);
    if (p.errorActual.codigo == 0 && p.articuloCodigo < 1) {
        p.errorActual = armarError(4, kOperIngreso);
    }

    TLineas lineas{"{", "\"totalEnCaja\":  0.00"};
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
