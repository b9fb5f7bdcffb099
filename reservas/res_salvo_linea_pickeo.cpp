#include "frame/acciones_comunes.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Records one pick of a reservation.
void TWebModule1::WebModule1resSalvoLineaPickeoAction(const TWebRequest& request,
                                                      TWebResponse& response) {
    TPagina& p = *pagina;
    p.registro.escribirLog("Procedimiento: SALVO LINEA.");
    p.registro.escribirLog("Verifico datos.");
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperReserva);
    verificarDispositivo(p, kOperReserva);
    if (p.cantidad < 1) {
        p.errorActual = armarError(7, kOperReserva);
    }
    verificarConexion(p, kOperReserva);

    TLineas lineas{"{"};
    errorAJson(lineas, false, p.errorActual);
    lineas.push_back(",\"dispositivoEstado\": 1");
    lineas.push_back(",\"documentoEstado\": 0");
    lineas.push_back(",\"totalEnCaja\": 0");
    p.registro.escribirLog("Termina procedimiento.");
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
