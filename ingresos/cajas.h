#pragma once

#include <string>

#include "dataaccess/VelQuery.h"

// The quantities received in the boxes of a receiving document, read from
// ZQM00003 for one header state. Each operation replaces the statement of
// the query object it is given.

namespace ingresos {

// The quantity received in box `caja` of document `codigo` under header state
// `estado`: the sum of cantidad over every device and article. 0 when the box
// is empty, and 0 when the statement fails (the failure is swallowed, so a box
// total never fails an answer).
double getTotalEnCaja(TVelQuery& query, int codigo, int estado, const std::string& caja);

// The quantity of article `articulo` that device `dispositivo` received in box
// `caja` of document `codigo` under header state `estado`. 0 when there is
// none, and 0 when the statement fails (swallowed).
double getCantidadDelDispositivo(TVelQuery& query, int codigo, int articulo, int estado,
                                 const std::string& dispositivo, const std::string& caja);

}  // namespace ingresos
