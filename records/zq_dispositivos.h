#pragma once

#include <string>

#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The sequence of operations each device records per document, operation
// kind and header state (table ZQM00040).

// The operation a device records when it saves a line of a document.
constexpr int kOperacionLineaGrabada = 1;

// Which sequence: one device's operations on one document, of one operation
// kind and in one header state.
struct TSecuenciaDispositivo {
    int documento = 0;
    TTipoOperacion tipo = TTipoOperacion::Ninguna;
    int estado = 0;
    std::string dispositivo{};  // the device's registered name
};

// An operation to record in a sequence.
struct TOperacionDispositivo {
    TSecuenciaDispositivo secuencia{};
    int cliente = 0;  // the document's client code
    int operacion = 0;
};

// The operation of the sequence's latest row, read on the page context's
// cons2, for an answer that shows it; 0 when there is none, when the
// statement fails and when there is no connection. Never throws.
int getDispositivoUltimaOperacion(TPagina& pagina, const TSecuenciaDispositivo& secuencia);

// Records `operacion` unless it is already the one in force in its
// sequence: inserts the next row of the sequence (a refused insert is
// retried with the next number, logged) and completes it with the
// operation, date and time. Returns the operation in force afterwards: the
// new one, or the previous one when the row could not be completed or
// kIntentosReserva inserts were refused in a row. A failure of the reads of
// the latest operation and of the highest row number is let through
// (DBError): what is written depends on them. Runs on cons1 (and cons2 for
// the first read).
int setDispositivoOper(TPagina& pagina, const TOperacionDispositivo& operacion);

// The local date "yyyyMMdd" and time "hh:mm:ss" of now, as the device
// operations and stock movements record them.
std::string fechaHoy();
std::string horaAhora();
