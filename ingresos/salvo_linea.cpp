#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Records one received line.
void TWebModule1::WebModule1salvoLineaAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    p.registro.escribirLog("Procedimiento: SALVO.");
    p.registro.escribirLog("Verifico datos.");
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);

    TLineas lineas{"{"};
    errorAJson(lineas, false, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
