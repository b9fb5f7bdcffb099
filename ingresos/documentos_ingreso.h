#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "frame/lineas_json.h"

// The receiving document list: the open receiving documents (BELKO063A
// without breakdown lines in BELKO064A) assigned to a device for receiving
// (ZQM00009), with the client's code and category setting found by the
// client's name, and the raw receiving header state.

namespace ingresos {

// Sets the list statement for device `dispositivo` (by name) on `query`,
// closed, without opening it. Highest document code first.
void armarSentenciaDocumentos(TVelQuery& query, const std::string& dispositivo);

// Appends the JSON object of the current row of the list statement (all of
// it, or nothing when a value cannot be read: DBError is let through); the
// first object of the array opens with "{", every later one with ",{".
void documentoAJson(TLineas& lineas, const TVelQuery& query, bool primero);

}  // namespace ingresos
