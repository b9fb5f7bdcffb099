#include "frame/acciones_comunes.h"
#include "frame/codificacion.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Loads the lines of a reservation for picking.
void TWebModule1::WebModule1cargoAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    p.registro.escribirLog("Procedimiento: CARGO.");
    p.registro.escribirLog("Verifico datos.");
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperReserva);
    verificarDispositivo(p, kOperReserva);
    verificarConexion(p, kOperReserva);

    TLineas lineas{"{ ", "\"articulos\": ["};
    lineas.push_back("]");
    lineas.push_back(",\"dispositivoEstado\": 0");
    lineas.push_back(",\"cabezalEstado\": 0");
    lineas.push_back(",\"totalEnCaja\": 0");
    errorAJson(lineas, true, p.errorActual);
    p.registro.escribirLog("Fin procedimiento: CARGO.");
    p.registro.logAJson(lineas);
    lineas.push_back("}");

    // A diagnostic copy of the answer; failing to write it fails the request.
    const std::string texto = textoDeLineas(lineas);
    guardarArchivo(p.dirTemp() / "json.txt", utf8ACp1252(texto));
    responderLineas(response, lineas);
}

}  // namespace reservas
