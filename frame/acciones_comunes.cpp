#include "frame/acciones_comunes.h"

void verificarCodigo(TPagina& pagina, int tipo_oper) {
    if (pagina.codigo < 1) {
        pagina.errorActual = armarError(1, tipo_oper);
    }
}

void verificarDispositivo(TPagina& pagina, int tipo_oper) {
    if (pagina.dispositivo().empty()) {
        pagina.errorActual = armarError(401, tipo_oper);
    }
}

void verificarConexion(TPagina& pagina, int tipo_oper) {
    if (!pagina.isConnected()) {
        pagina.errorActual = armarError(404, tipo_oper);
    }
}

void responderLineas(TWebResponse& response, const TLineas& lineas) {
    response.contentType = "text/html";
    response.content = textoDeLineas(lineas);
}
