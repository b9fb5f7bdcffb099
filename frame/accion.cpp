/*
 * Runs a JSON action on one page context: atenderAccion opens it, calls the action's work and
 * writes the answer. The checks do not stop this course; they leave their result in errorActual,
 * and the work is called even after a failed check, so it must look there first. The answer
 * carries errorActual as the work leaves it.
 */
#include "frame/accion.h"

#include <iterator>
#include <string>
#include <utility>

#include "base/codificacion.h"
#include "frame/acciones_comunes.h"
#include "frame/registro.h"

// The order decides which error is reported, as the last failure wins: with code 0 and no
// connection the answer carries 404, not 1.
std::vector<TControlAccion> controlesDeDocumento(TTipoOperacion tipo) {
    return {{TControl::Codigo, tipo}, {TControl::Dispositivo, tipo}, {TControl::Conexion, tipo}};
}

std::vector<TControlAccion> controlesDeLista(TTipoOperacion tipo) {
    return {{TControl::Dispositivo, tipo}, {TControl::Conexion, tipo}};
}

namespace {

void controlar(TPagina& pagina, const TControlAccion& control, const TAccion& accion) {
    switch (control.control) {
        case TControl::Codigo:
            verificarCodigo(pagina, control.tipo);
            break;
        case TControl::Dispositivo:
            verificarDispositivo(pagina, control.tipo);
            break;
        case TControl::Cantidad:
            if (pagina.cantidad < 1) {
                pagina.errorActual = armarError(7, control.tipo);
            }
            break;
        case TControl::Conexion:
            if (!accion.logSinConexion.empty() && !pagina.isConnected()) {
                pagina.registro.escribirLog(accion.logSinConexion);
            }
            verificarConexion(pagina, control.tipo);
            break;
    }
}

// Logs the start, clears the error left by an earlier step, reads the
// request fields, opens the connections and runs the checks.
void abrir(TPagina& pagina, const TWebRequest& request, const TAccion& accion) {
    for (const std::string_view linea : accion.logInicial) {
        pagina.registro.escribirLog(linea);
    }
    limpiarError(pagina.errorActual);
    // Must come before the checks, which read the fields and the connection state it sets up.
    pagina.inicializar(request, accion.campos, true);
    for (const TControlAccion& control : accion.controles) {
        controlar(pagina, control, accion);
    }
}

void cerrar(TPagina& pagina, TWebResponse& response, const TAccion& accion, TRespuesta& respuesta) {
    TLineas lineas{std::string(accion.apertura)};
    const bool conMiembrosAntes = !respuesta.antesDelError.empty();
    // The lines are moved out, so respuesta is not to be read for its members after this.
    lineas.insert(lineas.end(), std::make_move_iterator(respuesta.antesDelError.begin()),
                  std::make_move_iterator(respuesta.antesDelError.end()));
    errorAJson(lineas, conMiembrosAntes, pagina.errorActual);
    lineas.insert(lineas.end(), std::make_move_iterator(respuesta.despuesDelError.begin()),
                  std::make_move_iterator(respuesta.despuesDelError.end()));
    if (!accion.logFinal.empty()) {
        pagina.registro.escribirLog(accion.logFinal);
    }
    // Follows the end log line, so that the log member can include it.
    if (accion.conLog) {
        pagina.registro.logAJson(lineas);
    }
    lineas.emplace_back("}");
    std::string texto = textoDeLineas(lineas);
    // The copy is made in Windows-1252 while the answer stays UTF-8. It comes before texto is
    // moved away, and a failure here leaves response unfilled.
    if (accion.copiaJson) {
        pagina.guardarCopia("json.txt", utf8ACp1252(texto));
    }
    response.contentType = "text/html";
    response.content = std::move(texto);
}

}  // namespace

void atenderAccion(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                   const TAccion& accion, const TCuerpoAccion& cuerpo) {
    abrir(pagina, request, accion);
    TRespuesta respuesta;
    // An exception from the work skips cerrar, so neither the answer nor the end log line is
    // written.
    cuerpo(pagina, respuesta);
    cerrar(pagina, response, accion, respuesta);
}
