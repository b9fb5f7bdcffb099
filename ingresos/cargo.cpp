#include "frame/acciones_comunes.h"
#include "ingresos/zq_wsIngresos.h"

namespace ingresos {

// Loads the lines of a receiving document.
void TWebModule1::WebModule1cargoAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    p.registro.escribirLog("Procedimiento: CARGO.");
    p.registro.escribirLog("Verifico datos.");
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, kOperIngreso);
    verificarDispositivo(p, kOperIngreso);
    verificarConexion(p, kOperIngreso);
    if (p.caja.empty()) {
        p.caja.push_back('0');  // no box means box "0"
    }

    TLineas lineas{"{ ", "\"articulos\":["};
    const int dispositivoEstado = 0;
    lineas.push_back("]");
    lineas.push_back(",\"dispositivoEstado\": " + std::to_string(dispositivoEstado));
    errorAJson(lineas, true, p.errorActual);
    p.registro.escribirLog("Fin procedimiento: CARGO.");
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
