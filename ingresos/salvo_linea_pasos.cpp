/*
 * Resolves the article of a received line, checks its category and writes the line with its
 * totals. Refusals are reported through pagina.errorActual and not through the return value, so a
 * caller has to look there before going on to the next step. grabarLinea does not test for an
 * error set earlier: it writes the line it is given. The two checks run on cons2, while the new
 * row is inserted and deleted on cons1.
 */
#include "ingresos/salvo_linea_pasos.h"

#include <exception>
#include <stdexcept>

#include "ingresos/articulos.h"
#include "ingresos/cajas.h"
#include "records/zq_cabezal.h"
#include "records/zq_dispositivos.h"

namespace ingresos {

articulo identificarArticulo(TPagina& pagina) {
    TVelQuery& q = *pagina.cons2;
    articulo art;
    limpiarArticulo(art);
    if (pagina.articuloCodigo > 0) {
        art = getArticulo(q, pagina.articuloCodigo);
    } else {
        const int coincidencias =
            contarArticulosPorBarcode(q, pagina.articuloBarcode, pagina.clienteNombre);
        // Returns before the test on art.codigo below, which would replace error 15 with error 4,
        // since no article has been loaded yet.
        if (coincidencias >= 2) {
            pagina.errorActual = armarError(15, TTipoOperacion::Ingreso);
            return art;
        }
        // With 0 matches nothing is loaded, so the record goes as limpiarArticulo left it to the
        // test below and ends in error 4.
        if (coincidencias == 1) {
            art = getArticuloPorBarcode(q, pagina.articuloBarcode, pagina.clienteNombre);
        }
    }
    if (art.codigo < 1) {
        pagina.errorActual = armarError(4, TTipoOperacion::Ingreso);
    }
    return art;
}

int controlarCategoria(TPagina& pagina, int estado, int articuloCodigo) {
    TVelQuery& q = *pagina.cons2;
    int categoria = 0;
    if (!pagina.articuloCategoria.empty()) {
        categoria = getCategoriaPorBarcode(q, pagina.articuloCategoria);
        // Leaving here skips the comparison below, so error 20 cannot be replaced by error 21.
        if (categoria == 0) {
            pagina.errorActual = armarError(20, TTipoOperacion::Ingreso);
            return categoria;
        }
    }
    // Runs with category 0 as well, so a request without a category barcode is still compared with
    // the article's earlier lines.
    if (categoriaDistinta(q, pagina.codigo, estado, articuloCodigo, categoria,
                          TTipoOperacion::Ingreso)) {
        pagina.errorActual = armarError(21, TTipoOperacion::Ingreso);
    }
    return categoria;
}

TTotalesLinea grabarLinea(TPagina& pagina, int estadoCabezal, TLineaRecibida linea) {
    TRegistro& registro = pagina.registro;
    registro.escribirLog("Salvo datos en base de datos.");
    // The line and its values in one statement: it never holds only its key.
    linea.orden = nuevaLineaPickeo(*pagina.cons1, pagina.codigo, TTipoOperacion::Ingreso,
                                   columnasLineaRecibida(*pagina.cons1, pagina, linea));
    TTotalesLinea totales;
    // The try starts after the insert: from here on linea.orden names a row that the handler can
    // delete. A failed insert leaves nothing to delete and goes straight to the caller.
    try {
        // With estadoCabezal 3 and linea.estado 4 the header is written as 4; with equal states it
        // is not touched.
        if (linea.estado != estadoCabezal) {
            registro.escribirLog("Estado del cabezal cambio. Salvo en base de datos.");
            actualizarEstadoCabezal(*pagina.cons2, pagina.codigo, linea.estado,
                                    TTipoOperacion::Ingreso);
        }
        registro.escribirLog("Salvo estado dispositivo en base de datos.");
        // setDispositivoOper reports a failure by answering another operation.
        if (setDispositivoOper(pagina, {.secuencia = {.documento = pagina.codigo,
                                                      .tipo = TTipoOperacion::Ingreso,
                                                      .estado = linea.estado,
                                                      .dispositivo = pagina.dispositivo()},
                                        .cliente = pagina.clienteCodigo,
                                        .operacion = kOperacionLineaGrabada}) !=
            kOperacionLineaGrabada) {
            throw std::runtime_error("no se registro la operacion del dispositivo");
        }
        registro.escribirLog("Cargo total piqueado");
        // Read after the insert, so that the line just written counts in the total.
        totales.total =
            getTotalRecibido(*pagina.cons1, pagina.codigo, linea.estado, linea.articulo);
        registro.escribirLog("Cargo total packing");
        const TPackingArticulo packing =
            getPackingDelArticulo(*pagina.cons1, pagina.codigo, linea.articulo);
        totales.prioridad = packing.prioridad;
        totales.packing = packing.cantidad;
        totales.totalEnCaja =
            getTotalEnCaja(*pagina.cons2, pagina.codigo, linea.estado, pagina.caja);
    } catch (const std::exception& e) {
        registro.escribirLog("No se pudo salvar la linea " + std::to_string(linea.orden) +
                             ", se borra: " + e.what());
        borrarLineaReservada(*pagina.cons1, pagina.codigo, linea.orden);
        pagina.errorActual = armarError(400, TTipoOperacion::Ingreso);
        // Fresh totals drop any figure read before the failure, such as a total that still
        // included the deleted line.
        return {};
    }
    return totales;
}

}  // namespace ingresos
