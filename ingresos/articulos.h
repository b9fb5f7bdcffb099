#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "records/zq_dp_articulos.h"

// The article lookups of the receiving program. Each closes the query object
// it is given and replaces its statement.

namespace ingresos {

// The article with code `codigo`; a cleared record when there is none.
// Database failures are let through.
articulo getArticulo(TVelQuery& query, int codigo);

// The first article with barcode `barcode`, of client `cliente` when that is
// not empty; a cleared record when none matches or the barcode is empty (then
// nothing is queried). Database failures are let through.
articulo getArticuloPorBarcode(TVelQuery& query, const std::string& barcode,
                               const std::string& cliente);

}  // namespace ingresos
