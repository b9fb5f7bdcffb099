/*
 * Builds the statement that reads stock balances by location, checks a requested quantity against
 * them and writes ledger movements. The check reads ZQM00017 while movements go into ZQM00014,
 * whose triggers update the balances. A pick therefore has to lock the article, check and write
 * within one transaction. Refusals and failed writes are reported in pagina.errorActual.
 */
#include "records/zq_ubicaciones.h"

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/proximo_codigo.h"
#include "records/zq_bloqueo.h"
#include "records/zq_dispositivos.h"

namespace {

// The class of the ledger's locks (bloquearEnTransaccion); the documents' locks use the
// numbers of the operation kinds.
constexpr int kClaveLibroStock = 14;

}  // namespace

void sentenciaSaldosUbicacion(TVelQuery& query, const TSaldosPedidos& pedido) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT " + std::string(pedido.varios ? "articulo, " : "") + "ubicacion, saldo");
    query.SQL.Add("FROM ZQM00017");
    // The codes enter the statement unquoted, so articulos must hold only numbers. It must not be
    // empty either: "in ()" is refused by most engines, which is why cargarLineas skips the call
    // when it has no articles.
    query.SQL.Add(pedido.varios ? "WHERE articulo in (" + pedido.articulos + ")"
                                : "WHERE articulo = " + pedido.articulos);
    if (pedido.sinUbicacionVacia) {
        query.SQL.Add("AND ubicacion <> " + query.StrQuoted("", true, true));
    }
    query.SQL.Add("AND saldo >= " + std::string(kSaldoMinimo));
    if (pedido.ordenados) {
        query.SQL.Add("order by " + std::string(pedido.varios ? "articulo, " : "") + "ubicacion");
    }
}

void bloquearStockArticulo(TVelQuery& query, const TTransaccion& transaccion, int articulo) {
    bloquearEnTransaccion(query, transaccion, kClaveLibroStock, articulo, "BELKO061");
}

void controlarStockUbicacion(TPagina& pagina, TVelQuery& query, int articulo,
                             std::string& ubicacion, double cantidad) {
    sentenciaSaldosUbicacion(query, {.articulos = std::to_string(articulo)});
    query.SetActive(true);
    // Counted before the loop, because an empty ubicacion is filled only when there is a single
    // balance row. With two rows the loop reaches the end without a match and error 8 follows.
    const bool unica = query.RecordCount() == 1;

    bool hallada = false;
    double saldo = 0;
    while (!query.Eof() && !hallada) {
        const std::string fila = query.FieldByName("ubicacion").AsString();
        saldo = query.FieldByName("saldo").AsFloat();
        if (ubicacion.empty()) {
            if (unica) {
                ubicacion = fila;
                hallada = true;
            }
        } else {
            // Only the stored name is put in upper case, so the caller must pass ubicacion in
            // upper case already: "A-01" matches a stored "a-01", but "a-01" matches nothing.
            hallada = ubicacion == mayusculas(fila);
        }
        if (!hallada) {
            query.Next();
        }
    }

    if (!hallada) {
        ubicacion.clear();
        pagina.errorActual = armarError(8, TTipoOperacion::Ninguna);
    } else if (cantidad > saldo) {
        // Taking the whole balance is allowed: with 5 in stock, 5 passes, while 5.5 is refused
        // with "Disponible: 5.00". The location found is kept.
        pagina.errorActual = armarError(7, TTipoOperacion::Ninguna);
        pagina.errorActual.detalle += "Disponible: " + formatoFijo(saldo, 2);
    }
}

bool grabarMovimientoStock(TPagina& pagina, TVelQuery& query, const TMovimientoStock& movimiento,
                           int& codigoMovimiento) {
    codigoMovimiento = 0;
    try {
        // The key and the row in one statement: the row never holds only its key.
        codigoMovimiento = insertarConClaveNueva(
            query, "ZQM00014", "codigo",
            {{"tipo", std::to_string(movimiento.tipo)},
             {"articulo", std::to_string(movimiento.articulo)},
             {"descripcion", query.StrQuoted(movimiento.descripcion, true, true)},
             {"cantidad", formatoFijo(movimiento.cantidad, 2)},
             {"ubicacion", query.StrQuoted(movimiento.ubicacion, true, true)},
             {"fecha", fechaHoy()},
             {"tipo_oper", std::to_string(numeroDe(movimiento.tipoOper))},
             {"codigo_oper", std::to_string(movimiento.codigoOper)},
             {"dispositivo", query.StrQuoted(movimiento.dispositivo, true, true)}});
    } catch (const std::exception&) {
        // Earlier movements are not undone here; the caller must stop on false and let its unit
        // roll back, as devolverStock does.
        pagina.errorActual = armarError(400, TTipoOperacion::Ninguna);
        return false;
    }
    return true;
}

bool grabarMovimientoStock(TPagina& pagina, TVelQuery& query, const TMovimientoStock& movimiento) {
    // Serves callers that never take a single movement back, so the new code is dropped.
    int codigoMovimiento = 0;
    return grabarMovimientoStock(pagina, query, movimiento, codigoMovimiento);
}
