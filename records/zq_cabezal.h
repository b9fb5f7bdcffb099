#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "frame/objetos_ws.h"

// Document header states and pick lines. Each kind of operation keeps its
// own pair of tables: one header row per document with its state, and the
// pick lines of the document numbered by `orden` from 1.
//
// Every operation closes the query object it runs on and replaces its
// statement.

// Most refused inserts in a row before the reservation of a new number gives
// up. A refusal normally means another device took the number first; a run
// this long means the insert fails for another reason.
constexpr int kIntentosReserva = 100;

// Pick-line table of an operation kind: ZQM00003 (1), ZQM00006 (2),
// ZQM00011 (3), "auditoriaPickeos" (4); "" for any other kind.
std::string tablaPickeos(int tipo_oper);

// Header-state table of an operation kind: ZQM00002 (1), ZQM00005 (2),
// ZQM00010 (3), "auditoriaCabezal" (4); "" for any other kind.
std::string tablaCabezal(int tipo_oper);

// The header state of document `cod` read on the page context's cons1; 0
// when the document has no header row or the kind has no table. With
// `ajustar`, a state below 3 reads as 3. Database failures are let through.
int getCabezalEstado(TPagina& pagina, int cod, int tipo_oper, bool ajustar);

// The raw header state of document `codigo` on `query` (no adjustment); 0
// without a header row. Database failures are let through.
int leerEstadoCabezal(TVelQuery& query, int codigo, int tipo_oper);

// Reserves the next pick line of document `codigo`: inserts a row holding
// only `codigo` and `orden` (the highest orden plus 1, 1 for the first line)
// and returns its orden. A refused insert is retried with the next number;
// after kIntentosReserva refusals in a row it throws DBError. A failure of
// the maximum query is let through.
int nuevaLineaPickeo(TVelQuery& query, int codigo, int tipo_oper);

// Writes `estado` into the header row of document `codigo`. A document
// without a header row is left as it is. A failure of the update throws
// std::runtime_error("No se pudo actualizar los datos del cabezal del documento").
void actualizarEstadoCabezal(TVelQuery& query, int codigo, int estado, int tipo_oper);
