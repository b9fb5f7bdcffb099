#pragma once

#include "dataaccess/VelQuery.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"
#include "frame/web_request.h"

// The boxes of a document: the box labels of its pick lines (the pick table
// of its operation kind, tablaPickeos).

// Opens the box labels of document `codigo` of kind `tipo` under header
// state `estado`, each once, in ascending order (column caja). Database
// failures are let through.
void abrirCajas(TVelQuery& query, TTipoOperacion tipo, int codigo, int estado);

// The action doy_cajas of both programs: the boxes used so far on a document
// of kind `tipo` in its current header state ("cajas", each "caja" cleaned
// by escaparTexto), with the document's code and state. The request's fields
// come from the form body; a failure of the box statement sets error 400.
void atenderDoyCajas(TPagina& pagina, const TWebRequest& request, TWebResponse& response,
                     TTipoOperacion tipo);
