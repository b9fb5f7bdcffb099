#pragma once

#include <array>
#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/proximo_codigo.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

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

// Header states (column estado of the header row). A document without a
// header row, or with a state below kEstadoPickeo, has not been worked on
// yet; devices work on it from kEstadoPickeo on.
constexpr int kEstadoPickeo = 3;   // goods are picked or received article by article
constexpr int kEstadoEmpaque = 4;  // goods are packed into boxes, counted per box
// States that take a document out of the devices' lists.
constexpr std::array<int, 3> kEstadosOcultos = {-1, -2, -3};

// Whether `estado` is one of kEstadosOcultos.
bool estadoOculto(int estado);

// kEstadosOcultos as a SQL list: "-1,-2,-3".
std::string listaEstadosOcultos();

// The state devices work in for a header in state `estado`: the state
// itself, raised to kEstadoPickeo when it is below.
int estadoDeTrabajo(int estado);

// Pick-line table of an operation kind: ZQM00003 (receiving), ZQM00006
// (reservations), ZQM00011 (outgoing documents), "auditoriaPickeos"
// (audits); "" for any other kind.
std::string tablaPickeos(TTipoOperacion tipo);

// Header-state table of an operation kind: ZQM00002 (receiving), ZQM00005
// (reservations), ZQM00010 (outgoing documents), "auditoriaCabezal"
// (audits); "" for any other kind.
std::string tablaCabezal(TTipoOperacion tipo);

// The header state of document `cod` read on the page context's cons1; 0
// when the document has no header row or the kind has no table. With
// `ajustar`, the state devices work in (estadoDeTrabajo). Database failures
// are let through.
int getCabezalEstado(TPagina& pagina, int cod, TTipoOperacion tipo, bool ajustar);

// The raw header state of document `codigo` on `query` (no adjustment); 0
// without a header row. Database failures are let through.
int leerEstadoCabezal(TVelQuery& query, int codigo, TTipoOperacion tipo);

// Reserves the next pick line of document `codigo`: inserts a row holding
// `codigo`, `orden` (the highest orden plus 1, 1 for the first line) and the
// further `columnas`, in one statement, and returns its orden. A refused
// insert is retried with the next number; after kIntentosReserva refusals in
// a row it throws DBError. Other failures are let through.
int nuevaLineaPickeo(TVelQuery& query, int codigo, TTipoOperacion tipo,
                     const TColumnasFila& columnas = {});

// Writes `estado` into the header row of document `codigo`. A document
// without a header row is left as it is. A failure of the update throws
// std::runtime_error("No se pudo actualizar los datos del cabezal del documento").
void actualizarEstadoCabezal(TVelQuery& query, int codigo, int estado, TTipoOperacion tipo);
