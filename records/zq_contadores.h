#pragma once

#include "frame/objetos_ws.h"

// Per-client line limits (table ZQM00041, one row per client by name), which
// the lines-load actions use to cut the lines they send; 0 means no cut. The
// table is created on first use and a zero row is added for each client met.

// The counter column a program reads.
enum class TContadorCliente {
    Ingresos,  // cantidading
    Reservas,  // cantidadres
};

// The counter of the client of article `articulo`, read on cons1. When the
// lookup fails (the table is missing) the table is created; when the client
// has no row yet, a zero row is inserted; both give 0. A create that fails
// because another device created the table in the meantime is not a failure:
// the lookup is made again. Other failures of the create, and those of the
// client lookup and the insert, are let through.
int getCantidadCliente(TPagina& pagina, int articulo, TContadorCliente contador);
