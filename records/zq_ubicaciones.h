#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/transaccion.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The stock ledger by location (table ZQM00014): one movement per row, `tipo`
// kMovimientoEntrada puts goods into a location and kMovimientoSalida takes
// them out; the stock of an article at a location is the sum of cantidad *
// tipo, and only locations whose sum is at least kSaldoMinimo hold the article.
// The balances are read from ZQM00017, which the database's triggers on ZQM00014 keep equal to
// those sums for every writer (db/*/schema.sql), so a balance costs the same however many
// movements the ledger holds.

constexpr int kMovimientoEntrada = 1;
constexpr int kMovimientoSalida = -1;

// One stock movement to write.
struct TMovimientoStock {
    int tipo = kMovimientoEntrada;  // kMovimientoEntrada or kMovimientoSalida
    int articulo = 0;
    std::string descripcion{};
    std::string ubicacion{};
    std::string dispositivo{};  // the device's registered name
    double cantidad = 0;
    TTipoOperacion tipoOper = TTipoOperacion::Ninguna;  // the operation that moves the goods
    int codigoOper = 0;                                 // and its document
};

// The least balance by which a location holds an article, as SQL text: a balance that is zero to
// two decimals holds nothing (REAL sums on SQLite leave residues such as 1.1 + 2.2 - 3.3).
constexpr const char* kSaldoMinimo = "0.005";

// What a read of the balances by location covers.
struct TSaldosPedidos {
    // One article's code, or with `varios` the codes of several joined by commas ("12,15").
    std::string articulos{};
    // Several articles: the column articulo comes first, and the balances are by article and
    // location.
    bool varios = false;
    // Leaves out the movements without a location (ubicacion '').
    bool sinUbicacionVacia = false;
    // Orders the balances by article (with `varios`) and location.
    bool ordenados = false;
};

// Replaces `query`'s statement with the read of the balances by location of `pedido` that hold
// the article (at least kSaldoMinimo): columns articulo (with `varios`), ubicacion and saldo.
// Runs nothing.
void sentenciaSaldosUbicacion(TVelQuery& query, const TSaldosPedidos& pedido);

// Holds the ledger of `articulo` until `transaccion` ends, so that a pick of the same article
// on another document waits before it reads the balances, and then sees what this one wrote
// (the document's lock alone lets two documents take one location below zero):
// the lock (14, article) of bloquearEnTransaccion, whose host row is the article's (BELKO061).
// Take it after the document's lock, never before. A lock not had within the transaction's
// bound fails the statement: throws DBError.
void bloquearStockArticulo(TVelQuery& query, const TTransaccion& transaccion, int articulo);

// Checks that `ubicacion` holds `cantidad` of `articulo`. With an empty
// location and exactly one location holding the article, that location is
// taken into `ubicacion`. A location that does not hold the article empties
// `ubicacion` and sets error 8; a quantity above the balance sets error 7
// with "Disponible: " and the balance in "0.00" added to its message.
// Otherwise errorActual is left as it was. Database failures are let through.
void controlarStockUbicacion(TPagina& pagina, TVelQuery& query, int articulo,
                             std::string& ubicacion, double cantidad);

// Writes `movimiento` with a new key (insertarConClaveNueva). Returns true;
// when it cannot be written sets error 400 and returns false, nothing of it
// stored.
bool grabarMovimientoStock(TPagina& pagina, TVelQuery& query, const TMovimientoStock& movimiento);

// The same, also giving the code of the movement written, for a caller that
// may have to take it back; `codigoMovimiento` is 0 unless it returns true.
bool grabarMovimientoStock(TPagina& pagina, TVelQuery& query, const TMovimientoStock& movimiento,
                           int& codigoMovimiento);
