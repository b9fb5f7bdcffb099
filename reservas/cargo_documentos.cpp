#include "frame/acciones_comunes.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

void responderDocumentos(TPagina& p, TWebResponse& response) {
    TLineas lineas{"{ ", "\"documentos\": ["};
    lineas.push_back("]");
    errorAJson(lineas, true, p.errorActual);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace

// Lists the reservations assigned to the device.
void TWebModule1::WebModule1reservaCargoDocumentosAction(const TWebRequest& request,
                                                         TWebResponse& response) {
    TPagina& p = *pagina;
    p.registro.escribirLog("Procedimiento: CARGO DOCUMENTOS.");
    limpiarError(p.errorActual);
    p.registro.escribirLog("INICIALIZANDO LA PAGINA");
    p.inicializar(request, kCamposQuery, true);
    verificarDispositivo(p, kOperReserva);
    if (!p.isConnected()) {
        p.registro.escribirLog("NO SE PUDO CONECTAR A LA BASE DE DATOS");
    }
    verificarConexion(p, kOperReserva);
    responderDocumentos(p, response);
}

// Lists the outgoing documents assigned to the device.
void TWebModule1::WebModule1salidasCargoDocumentosAction(const TWebRequest& request,
                                                         TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarDispositivo(p, kOperSalida);
    verificarConexion(p, kOperReserva);
    responderDocumentos(p, response);
}

}  // namespace reservas
