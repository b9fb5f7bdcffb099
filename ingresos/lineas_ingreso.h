#pragma once

#include <string>
#include <string_view>

#include "frame/lineas_json.h"
#include "frame/objetos_ws.h"
#include "ingresos/pickeos.h"

// The receiving lines load: one line per article received on a document in
// its current header state, with its total over every box and what the
// packing list (ZQM00004) expects; with packing loading on, the expected
// articles not received yet follow the received ones.

namespace ingresos {

// The ORDER BY column of the pick statement for the request's `orderBy`:
// "pi.orden" for exactly "orden", "a." followed by the name for any other
// plain identifier (ASCII letters, digits and underscores, not starting with a
// digit, at most 64 characters), and "" for anything else, which is ignored as
// if absent so that no other text reaches the statement.
std::string columnaOrden(std::string_view orderBy);

// Fills `pickeos` with the lines of document pagina.codigo under header state
// `estado`: the picks of box pagina.caja (of every box when the site loads
// packing), their totals, category names and packing, then, when the site
// loads packing, the expected articles without picks. Runs on cons1 and cons2
// and logs each statement. Returns the article of the last pick row (0 when
// there are none). Database failures are let through.
int cargarPickeos(TPagina& pagina, int estado, TPickeos& pickeos);

// Appends the JSON object of `pickeo` for document `codigo` and box `caja`;
// the first object of the array opens with "{", every later one with ",{".
void pickeoAJson(TLineas& lineas, const TPickeo& pickeo, bool primero, int codigo,
                 const std::string& caja);

}  // namespace ingresos
