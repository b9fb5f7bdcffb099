#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "frame/lineas_json.h"
#include "frame/objetos_ws.h"

// Operations on the picks of reservations (ZQM00006) and their header rows
// (ZQM00005) shared by the actions of the picking program. Each closes the
// query object it is given and replaces its statement.

namespace reservas {

// The sum of the picked quantities of reservation `codigo` in header state
// `estado`: of article `articulo` when it is above 0, of box `caja` (quoted
// as given) when it is not blank. 0 for no rows. Database failures are let
// through: the checks of a save read it here.
double leerTotalPickeado(TVelQuery& query, int codigo, int estado, int articulo,
                         const std::string& caja);

// The same total for an answer that only shows it: 0 also on any failure.
double getTotalPickeado(TVelQuery& query, int codigo, int estado, int articulo,
                        const std::string& caja);

// The packing of article `articulo` in reservation `codigo`: the quantity of
// its pending lines (all articles when `articulo` is 0 or below); 0 when
// there are none. Database failures are let through.
double getTotalPacking(TVelQuery& query, int codigo, int articulo);

// Makes the header row of reservation `codigo` hold `estado`: inserts it,
// with the three dates set to the zero date 18991230, and when the insert is
// refused because the row is there already (esClaveRepetida) updates it.
// Any other failure of the insert, and a failure of the update, is let
// through.
void setEstadoReserva(TVelQuery& query, int codigo, int estado);

// Appends to `texto` the locations where article `articulo` has a positive
// balance, in location order, as "A-01(10.00)" entries: the first replaces
// an empty text or "No disponible", the later ones follow after " | ".
// Database failures are let through; the entries appended until then stay.
void agregarUbicacionesArticulo(TVelQuery& query, int articulo, std::string& texto);

// Appends the member "articulos": every article picked in reservation
// `codigo` and state `estado` with its total and, in the picking state, its locations
// with stock ("No disponible" when none). Runs on `q1` and `q2`; a failure
// ends the element list early and is not reported.
void getArticulosPickeados(TPagina& pagina, TLineas& lineas, TVelQuery& q1, TVelQuery& q2,
                           int codigo, int estado);

}  // namespace reservas
