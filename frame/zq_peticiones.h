#pragma once

// The saves and removals a device may send again, and the journal of every one.
//  - ZQM00050: the answer given to the first kept request sent with an Idempotency-Key,
//    by device and key; a later request with the same device and key is answered it again and
//    stores nothing.
//  - ZQM00051: one row per save or removal: when, who, what was sent, the answer's error code,
//    how long it took and its key.
// Both are trimmed by age (site settings DIASCLAVES and DIASDIARIO).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dataaccess/VelQuery.h"
#include "dataaccess/motor_sql.h"
#include "frame/web_request.h"

// Longest key accepted, in characters.
constexpr std::size_t kClaveIdempotenciaMaxima = 255;

// Error codes of the catalogue (frame/zq_errores.h) for keys.
constexpr int kErrorClaveInvalida = 36;    // empty, too long, or not printable ASCII
constexpr int kErrorClaveOtrosDatos = 37;  // already used by the device for other fields

// The key an Idempotency-Key header value carries: a structured-field string ("…", with \"
// and \\ standing for " and \) or the bare text, blanks around it dropped. Nothing when it is
// empty, longer than kClaveIdempotenciaMaxima, or holds a character outside printable ASCII
// (a malformed quoted string included).
std::optional<std::string> leerClaveIdempotencia(std::string_view valor);

// The fields as received, in their order: "name=value" pairs joined by "&", with "%", "&", "=",
// "+" and every byte outside printable ASCII percent-encoded.
std::string textoDeCampos(const TCamposWeb& campos);

// The SHA-256 digest of `texto` in 64 lower-case hexadecimal digits.
std::string resumenSha256(std::string_view texto);

// The digest that tells a repeated request from another one under the same key: of the
// program, the action and the fields, these sorted by name and value (so the order they come
// in does not count).
std::string resumenPeticion(std::string_view programa, std::string_view accion,
                            const TCamposWeb& campos);

// What one save or removal records about itself while it runs; part of the page context.
struct TEscritura {
    // Whether the running action is a save or a removal (atenderEscritura, frame/accion.h).
    bool activa = false;
    std::string programa;
    std::string accion;
    // The device cookie, read when the action opens: the request is gone by the time the
    // journal row of a request not kept is written.
    std::string dispositivo;
    // The key of the request's Idempotency-Key header; nothing without the header, or when it
    // could not be used (error kErrorClaveInvalida is then set).
    std::optional<std::string> clave;
    std::string campos;   // textoDeCampos of the fields the action reads
    std::string resumen;  // resumenPeticion
    std::chrono::steady_clock::time_point inicio{};
    std::chrono::system_clock::time_point momento{};
    // Builds the whole answer text as it would be sent now; set while the action runs, so that
    // the unit can record the answer before it commits.
    std::function<std::string()> armarRespuesta;
    // The answer to send as it stands: the one recorded for a repeated request, or the one the
    // unit built, recorded and kept.
    std::optional<std::string> respuesta;
    // The answer was recorded for an earlier request (nothing ran).
    bool repetida = false;
    // The journal row went in with the kept unit.
    bool enDiario = false;
};

// The answer recorded for a device's key.
struct TClaveGuardada {
    std::string resumen;
    std::string respuesta;
};

// The row of `dispositivo` and `clave` in ZQM00050; nothing when there is none. Throws DBError.
std::optional<TClaveGuardada> buscarClave(TVelQuery& q, const std::string& dispositivo,
                                          const std::string& clave);

// Records `respuesta` under `dispositivo` and the request's key. Throws DBError (a second row
// for the same device and key among them).
void grabarClave(TVelQuery& q, const std::string& dispositivo, const TEscritura& escritura,
                 const std::string& respuesta);

// Adds the journal row of the request, with the answer's error code and the milliseconds since
// it began. Throws DBError.
void grabarDiario(TVelQuery& q, const std::string& dispositivo, const TEscritura& escritura,
                  int codigo);

// Milliseconds since 1970-01-01 UTC, as the tables keep moments.
std::int64_t milisegundosEpoca(std::chrono::system_clock::time_point instante);

// The days a site keeps its keys and journal rows, from the text of its setting DIASCLAVES or
// DIASDIARIO: a whole number from 1 to 3650; 7 (keys) and 90 (journal) when absent or not
// such a number.
int diasClavesDe(std::string_view valor);
int diasDiarioDe(std::string_view valor);

// The moment (milliseconds since the epoch) before which a row kept `dias` days is past its
// retention, at `ahora`.
std::int64_t momentoVencido(std::int64_t ahora, int dias);

// Deletes at most `cuantas` rows of each table past its retention at `ahora` (keys older than
// `diasClaves` days, journal rows older than `diasDiario`), the oldest first, by the index on
// their moment. Throws DBError.
void borrarVencidos(TVelQuery& q, TMotorSql motor, int diasClaves, int diasDiario, int cuantas,
                    std::int64_t ahora = milisegundosEpoca(std::chrono::system_clock::now()));
