#pragma once

// The kinds of warehouse operation. Each kind keeps its own header and pick
// tables, picks the redirect of some catalogue errors, and is stored as its
// number in the device assignments, the device operations and the stock
// movements.
enum class TTipoOperacion : int {
    Ninguna = -1,   // shared operations that report their own errors
    Ingreso = 1,    // receiving
    Reserva = 2,    // picking reservations
    Salida = 3,     // outgoing documents
    Auditoria = 4,  // audits
};

// The number of `tipo` as the database and the answers hold it.
constexpr int numeroDe(TTipoOperacion tipo) {
    return static_cast<int>(tipo);
}
