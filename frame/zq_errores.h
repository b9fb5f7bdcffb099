#pragma once

#include <string>

#include "frame/lineas_json.h"
#include "frame/tipo_operacion.h"

// The error the answer reports: code (0 for none), the message shown to the
// operator, whether the page must stop, and the page to go to next.
struct errores {
    int codigo = 0;
    std::string detalle;
    bool detener = false;
    std::string redireccionar;
};

// Clears the record in place: code 0, empty texts, no stop.
void limpiarError(errores& error);

// A new record filled from the catalogue for `codigo`. Code 23 takes its
// redirect from `tipo`; code 31 is known only for outgoing documents. An
// unknown code gives the cleared record.
errores armarError(int codigo, TTipoOperacion tipo);

// Appends the four error members of `error` ("codigo", "detalle", "detener",
// "redireccionar"), the first with a leading comma when `conComa` is true.
// Texts are JSON-escaped.
void errorAJson(TLineas& lineas, bool conComa, const errores& error);
