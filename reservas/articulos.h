#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "records/zq_dp_articulos.h"

// The article lookups of the picking program. Each closes the query object it
// is given and replaces its statement.

namespace reservas {

// The article with code `codigo`; a cleared record when there is none.
// Database failures are let through.
articulo getArticulo(TVelQuery& query, int codigo);

// Looks up the articles of client `cliente` (by name) with barcode `barcode`.
// `cantidad` receives how many match (0 none, 1 found, more: ambiguous) and
// `art` is filled only when exactly one does. Database failures are let
// through.
void getArticuloPorBarcode(TVelQuery& query, const std::string& cliente, const std::string& barcode,
                           articulo& art, int& cantidad);

}  // namespace reservas
