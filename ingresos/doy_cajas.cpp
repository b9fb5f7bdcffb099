#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Lists the boxes of a receiving document.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);

    TLineas lineas{"{", "\"cajas\": ["};
    lineas.push_back("]");
    lineas.push_back(",\"cabezalCodigo\": " + std::to_string(p.codigo));
    lineas.push_back(",\"cabezalEstado\": 0");
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
