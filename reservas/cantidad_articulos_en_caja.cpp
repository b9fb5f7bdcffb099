#include "frame/acciones_comunes.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// The quantity of goods in one box of a reservation.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarCodigo(p, kOperReserva);
    verificarDispositivo(p, kOperReserva);
    verificarConexion(p, kOperReserva);

    TLineas lineas{"{"};
    errorAJson(lineas, false, p.errorActual);
    lineas.push_back(",\"documentoEstado\": 0");
    lineas.push_back(",\"totalEnCaja\": 0");
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
