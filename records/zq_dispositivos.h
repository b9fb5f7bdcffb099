#pragma once

#include <string>

#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The sequence of operations each device records per document, operation
// kind and header state (table ZQM00040).

// The operation of the device's latest row for the document, kind and
// state, read on the page context's cons2; 0 when there is none, when the
// statement fails and when there is no connection. Never throws.
int getDispositivoUltimaOperacion(TPagina& pagina, int cod, TTipoOperacion tip, int est,
                                  const std::string& disNom);

// Records operation `ope` for the device unless it is already the one in
// force: inserts the next row of the sequence (a refused insert is retried
// with the next number, logged) and completes it with the operation, date
// and time. Returns the operation in force afterwards: `ope`, or the previous
// one when the row could not be completed or kIntentosReserva inserts were
// refused in a row. Runs on cons1 (and cons2 for the first read).
int setDispositivoOper(TPagina& pagina, int cod, TTipoOperacion tip, int est, int cli, int ope,
                       const std::string& disNom);

// The local date "yyyyMMdd" and time "hh:mm:ss" of now, as the device
// operations and stock movements record them.
std::string fechaHoy();
std::string horaAhora();
