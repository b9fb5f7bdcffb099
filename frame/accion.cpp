/*
 * Carries a JSON action from request to answer: it opens the page context, runs the checks, calls
 * the action's own work and joins the members it wrote with the error members into one text. Plain
 * actions take the short path. Saves and removals also fill pagina.escritura, through which the
 * work learns the idempotency key and the digest of the request and hands back an answer that is
 * already settled. Their journal row and the clearing of old rows are left to a callback that runs
 * after the answer is out.
 */
#include "frame/accion.h"

#include <chrono>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "base/codificacion.h"
#include "frame/acciones_comunes.h"
#include "frame/registro.h"

// The order decides which error is reported, as a later failure replaces an earlier one: a code of
// 0 with no device cookie and no connection sets 1, then 401, and ends as 404.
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
            // Adds a log line and leaves the error to verificarConexion below.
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
    // Must come before the checks, whose result it would otherwise wipe out. The loop below does
    // not stop at a failure.
    limpiarError(pagina.errorActual);
    pagina.inicializar(request, accion.campos, true);
    for (const TControlAccion& control : accion.controles) {
        controlar(pagina, control, accion);
    }
}

// The answer's text: the opening line, the members and error members, the end log line, the log
// member and the closing brace.
std::string textoRespuesta(TPagina& pagina, const TAccion& accion, TRespuesta& respuesta) {
    TLineas lineas{std::string(accion.apertura)};
    const bool conMiembrosAntes = !respuesta.antesDelError.empty();
    // The members are moved out, so a TRespuesta serves for one text; building another needs a
    // fresh one filled by the action again.
    lineas.insert(lineas.end(), std::make_move_iterator(respuesta.antesDelError.begin()),
                  std::make_move_iterator(respuesta.antesDelError.end()));
    errorAJson(lineas, conMiembrosAntes, pagina.errorActual);
    lineas.insert(lineas.end(), std::make_move_iterator(respuesta.despuesDelError.begin()),
                  std::make_move_iterator(respuesta.despuesDelError.end()));
    // Written before the log is copied into the answer, so that the end line appears in the member
    // "log" too.
    if (!accion.logFinal.empty()) {
        pagina.registro.escribirLog(accion.logFinal);
    }
    if (accion.conLog) {
        pagina.registro.logAJson(lineas);
    }
    lineas.emplace_back("}");
    return textoDeLineas(lineas);
}

void cerrar(TPagina& pagina, TWebResponse& response, const TAccion& accion, TRespuesta& respuesta) {
    std::string texto = textoRespuesta(pagina, accion, respuesta);
    // The copy is Windows-1252 while the answer stays UTF-8, and it is made before the text is
    // moved into the response.
    if (accion.copiaJson) {
        pagina.guardarCopia("json.txt", utf8ACp1252(texto));
    }
    response.contentType = "text/html";
    response.content = std::move(texto);
}

// A request's journal row when its unit was not kept, and now and then the removal of rows past
// their bound, outside any unit; nothing fails the request.
void anotarFuera(TPagina& pagina) {
    // Without a connection or its statement object there is nowhere to write, and the request
    // leaves no journal row.
    if (!pagina.isConnected() || !pagina.cons2) {
        return;
    }
    TEscritura& escritura = pagina.escritura;
    try {
        if (!escritura.enDiario) {
            grabarDiario(*pagina.cons2, escritura.dispositivo, escritura,
                         pagina.errorActual.codigo);
        }
        // True for one request in 16 on average. Each removal takes up to 32 rows per table, about
        // 2 per request, which outpaces the single journal row a request adds.
        if (std::random_device{}() % kVencidosCada == 0) {
            borrarVencidos(*pagina.cons2, pagina.conexionDeposito->motor(), pagina.diasClaves(),
                           pagina.diasDiario(), kVencidosPorVez);
        }
    } catch (const std::exception& e) {
        std::cerr << "No se pudo anotar la peticion " << escritura.programa << "/"
                  << escritura.accion << " en el diario: " << e.what() << std::endl;
    }
}

}  // namespace

void atenderEscritura(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                      const TAccion& accion, const TTrabajoEscritura& trabajo,
                      const TCuerpoAccion& responder) {
    TEscritura& escritura = pagina.escritura;
    // Filled before opening, so the measured time includes connecting and checking. The steady
    // clock serves for the duration, as clock adjustments do not affect it; the system clock gives
    // the moment.
    escritura.activa = true;
    escritura.programa = accion.programa;
    escritura.accion = accion.nombre;
    escritura.inicio = std::chrono::steady_clock::now();
    escritura.momento = std::chrono::system_clock::now();
    abrir(pagina, request, accion);
    escritura.dispositivo = pagina.dispositivo();
    // The same source abrir read from. Journal text and digest come from these fields, so a key
    // reused with other values can be told apart.
    const TCamposWeb& campos =
        accion.campos == kCamposQuery ? request.queryFields() : request.contentFields();
    escritura.campos = textoDeCampos(campos);
    if (const auto& valor = request.claveIdempotencia()) {
        escritura.clave = leerClaveIdempotencia(*valor);
        if (escritura.clave) {
            escritura.resumen = resumenPeticion(accion.programa, accion.nombre, campos);
        } else {
            pagina.errorActual = armarError(kErrorClaveInvalida, TTipoOperacion::Ninguna);
        }
    }
    // Called by the unit before it commits, so the recorded answer reflects the work done so far.
    escritura.armarRespuesta = [&] {
        TRespuesta respuesta;
        responder(pagina, respuesta);
        return textoRespuesta(pagina, accion, respuesta);
    };
    // Runs even when a check or the key failed; the work has to look at errorActual before it
    // changes anything.
    trabajo(pagina);
    // The function refers to this call's arguments and must not outlive them.
    escritura.armarRespuesta = nullptr;
    // A settled answer goes out as it stands; building it again would log the end line twice and
    // could differ from the recorded text.
    if (escritura.respuesta) {
        response.contentType = "text/html";
        response.content = *escritura.respuesta;
    } else {
        TRespuesta respuesta;
        responder(pagina, respuesta);
        cerrar(pagina, response, accion, respuesta);
    }
    // The journal row of a request not kept, and the removal of old rows, wait until the answer
    // is out: they never delay it.
    pagina.trasResponder = [&pagina] { anotarFuera(pagina); };
}

void atenderAccion(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                   const TAccion& accion, const TCuerpoAccion& cuerpo) {
    // An exception from the work skips cerrar, leaving the response unfilled for the caller to
    // handle.
    abrir(pagina, request, accion);
    TRespuesta respuesta;
    cuerpo(pagina, respuesta);
    cerrar(pagina, response, accion, respuesta);
}
