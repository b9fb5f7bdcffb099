#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "frame/lineas_json.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"
#include "frame/web_request.h"

// The course of every JSON action of both programs: it opens (log lines, a
// cleared error, the request fields, the connections, the checks), does its
// work, and closes (the answer with the error members, the end log line and
// the log member). An action declares what differs in a TAccion and does its
// work in a TCuerpoAccion; atenderAccion runs the rest.

// A check run when an action opens.
enum class TControl {
    Codigo,       // document code below 1: error 1
    Dispositivo,  // empty device cookie: error 401
    Cantidad,     // quantity below 1: error 7
    Conexion,     // not connected: 404; connected, a device cookie that names
                  // no registered device: 401 (400 when that look-up fails)
};

// A check and the operation kind whose catalogue error it reports.
struct TControlAccion {
    TControl control;
    TTipoOperacion tipo;
};

// The checks of an action on one document: code, device cookie, connection.
std::vector<TControlAccion> controlesDeDocumento(TTipoOperacion tipo);

// The checks of a document list: device cookie, connection.
std::vector<TControlAccion> controlesDeLista(TTipoOperacion tipo);

// What differs between actions in how they open and close.
struct TAccion {
    // Logged first, in order.
    std::vector<std::string_view> logInicial{};
    // Where the request fields are read from: kCamposQuery or kCamposCuerpo.
    int campos = kCamposCuerpo;
    // Run in order once the fields are read and the connections opened; each
    // failing check replaces the error, so the last failing one is reported.
    std::vector<TControlAccion> controles{};
    // Logged right before the connection check when the warehouse database
    // is not connected; nothing when empty.
    std::string_view logSinConexion{};
    // The first line of the answer.
    std::string_view apertura = "{";
    // Logged after the answer's members are written; nothing when empty.
    std::string_view logFinal{};
    // Whether the answer carries the request log as its member "log".
    bool conLog = false;
    // Whether the answer is also written to json.txt in DIRTEMP for
    // diagnosis; failing to write it fails the request.
    bool copiaJson = false;
    // Saves and removals (atenderEscritura): the program and the action, as the key table and
    // the journal name them.
    std::string_view programa{};
    std::string_view nombre{};
};

// The members an action's work answers, before and after the error members.
struct TRespuesta {
    TLineas antesDelError{};
    TLineas despuesDelError{};
};

// The work of an action on the opened page context. It reads errorActual to
// know whether the checks passed, may set it, and writes its members.
using TCuerpoAccion = std::function<void(TPagina&, TRespuesta&)>;

// Serves one JSON action on the request's page context: opens it as
// `accion` says, runs `cuerpo`, and answers "text/html" with the opening
// line, the members before the error members, the error members (with a
// leading comma when members precede them), the members after them, the
// log member when asked and the closing brace. Failures of `cuerpo` are let
// through.
void atenderAccion(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                   const TAccion& accion, const TCuerpoAccion& cuerpo);

// The work of a save or a removal: its checks and its unit (ejecutarUnidadDocumento,
// records/zq_bloqueo.h), leaving in its own state what the answer needs.
using TTrabajoEscritura = std::function<void(TPagina&)>;

// Serves a save or a removal as atenderAccion does, with `trabajo` and then `responder` for its
// work; `responder` writes the members from what the work left, and only reads.
//  - Without an Idempotency-Key header the answer is atenderAccion's.
//  - A header whose key leerClaveIdempotencia refuses sets error kErrorClaveInvalida after the
//    checks, so nothing runs and nothing is stored.
//  - With a key, the unit looks the device's key up once it holds the document's lock: a key
//    recorded for the same request is answered the recorded answer, as it was, and nothing
//    runs; one recorded for other fields sets error kErrorClaveOtrosDatos. Otherwise, before
//    the unit commits, `responder` runs inside it and the whole answer is recorded with the key:
//    what the unit keeps and the recorded answer go together.
// Every request adds its journal row: a kept unit's in the unit, any other once the answer is
// out (TPagina::trasResponder), in automatic commit, failures only reported on standard error.
// Now and then (one request in kVencidosCada) the rows past their site settings' bounds are
// deleted the same way, at most kVencidosPorVez of each table.
void atenderEscritura(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                      const TAccion& accion, const TTrabajoEscritura& trabajo,
                      const TCuerpoAccion& responder);

constexpr unsigned kVencidosCada = 16;
constexpr int kVencidosPorVez = 32;
