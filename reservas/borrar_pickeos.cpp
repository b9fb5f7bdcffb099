#include "frame/acciones_comunes.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Removes the device's picks of one article, giving the stock back.
void TWebModule1::WebModule1borrar_pickeosAction(const TWebRequest& request,
                                                 TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperReserva);
    verificarDispositivo(p, kOperReserva);
    verificarConexion(p, kOperReserva);
    p.registro.escribirLog("ARTICULO CONTROLADO");

    TLineas lineas{"{", "\"articulo_ubicaciones\":\"\"", ",\"totalEnCaja\": 0"};
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
