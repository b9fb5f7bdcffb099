#include "frame/acciones_comunes.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Lists the boxes of a reservation.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperReserva);
    verificarDispositivo(p, kOperReserva);
    verificarConexion(p, kOperReserva);

    TLineas lineas{"{", "\"cajas\": ["};
    lineas.push_back("]");
    lineas.push_back(",\"cabezalCodigo\": " + std::to_string(p.codigo));
    lineas.push_back(",\"cabezalEstado\": 0");
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
