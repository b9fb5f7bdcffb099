#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/proximo_codigo.h"
#include "frame/objetos_ws.h"

// The statements on the received lines of a receiving document (ZQM00003,
// one row per save of a device) and on its packing list (ZQM00004) that the
// saving and deleting actions run. Each replaces the statement of the query
// object it is given; database failures are let through unless said.

namespace ingresos {

// What a saved line holds besides the request's fields.
struct TLineaRecibida {
    int orden = 0;      // the row reserved by nuevaLineaPickeo
    int estado = 0;     // working header state
    int articulo = 0;   // article code
    int categoria = 0;  // category code, 0 when none
};

// The columns of a received line after its key (document pagina.codigo and
// its orden): the request's box, quantity, units, device, location and
// damaged mark and `linea`'s state, article and category, for the line's
// insert (nuevaLineaPickeo).
TColumnasFila columnasLineaRecibida(TVelQuery& query, const TPagina& pagina,
                                    const TLineaRecibida& linea);

// Deletes row `orden` of document `codigo`. Never throws: a failure leaves
// the row as it is.
void borrarLineaReservada(TVelQuery& query, int codigo, int orden) noexcept;

// Deletes the rows of article `articulo` that device `dispositivo` saved on
// document `codigo` under header state `estado`, only those of box `caja`
// when it is not empty.
void borrarLineasDelDispositivo(TVelQuery& query, int codigo, int estado, int articulo,
                                const std::string& dispositivo, const std::string& caja);

// The quantity of article `articulo` received on document `codigo` under
// header state `estado`, every box and device; 0 when there is none.
double getTotalRecibido(TVelQuery& query, int codigo, int estado, int articulo);

// The packing-list entry of an article: priority and expected quantity.
struct TPackingArticulo {
    int prioridad = 0;
    double cantidad = 0;
};

// The first row the database returns of article `articulo`'s packing list
// of document `codigo` summed by priority; zeros when the article is not in
// the list.
TPackingArticulo getPackingDelArticulo(TVelQuery& query, int codigo, int articulo);

}  // namespace ingresos
