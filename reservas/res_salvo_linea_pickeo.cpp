#include <string>

#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "records/zq_bloqueo.h"
#include "records/zq_cabezal.h"
#include "records/zq_dispositivos.h"
#include "records/zq_dp_articulos.h"
#include "records/zq_ubicaciones.h"
#include "reservas/articulos.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

// The article the request means, by code or by barcode; sets error 4 or 15
// when it cannot be identified.
articulo identificarArticulo(TPagina& p) {
    articulo art;
    if (p.articuloCodigo > 0) {
        art = getArticulo(*p.cons2, p.articuloCodigo);
        if (art.codigo < 1) {
            p.errorActual = armarError(4, TTipoOperacion::Reserva);
        }
        return art;
    }
    int cantidad = 0;
    getArticuloPorBarcode(*p.cons2, p.clienteNombre, p.articuloBarcode, art, cantidad);
    if (art.codigo < 1) {
        // Several matches: the device must choose one. None, or one that reads as article 0
        // (which would match every article of the reservation): no such article.
        p.errorActual = armarError(cantidad > 1 ? 15 : 4, TTipoOperacion::Reserva);
    }
    return art;
}

// Refuses a quantity that takes the article beyond its packing (error 6
// when the article is not in the packing, 7 with the excess otherwise). A
// read that fails is let through: the unit then fails instead of checking
// against a total it does not know.
void controlarExceso(TPagina& p, const articulo& art, int estado) {
    const double packing = getTotalPacking(*p.cons2, p.codigo, art.codigo);
    if (packing == 0) {
        p.errorActual = armarError(6, TTipoOperacion::Reserva);
        return;
    }
    const double pickeado = leerTotalPickeado(*p.cons2, p.codigo, estado, art.codigo, "");
    const double nuevoTotal = pickeado + p.cantidad;
    if (nuevoTotal > packing) {
        p.errorActual = armarError(7, TTipoOperacion::Reserva);
        p.errorActual.detalle += "Excedido por: " + formatoFijo(nuevoTotal - packing, 2);
    }
}

// Waits for the article's stock ledger, which picks of other reservations
// share; when it cannot be had, sets error 400 and nothing is written.
void bloquearLibro(TPagina& p, const TTransaccion& unidad, int articulo) {
    try {
        bloquearStockArticulo(*p.cons2, unidad, articulo);
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
}

// Writes the pick: header state, stock movement (picking state), pick row and
// device operation. When the pick row or the device operation cannot be
// written, error 400 is set; the unit of the save is then not confirmed, so an
// error answer never leaves anything of the pick stored.
void grabarPickeo(TPagina& p, const articulo& art, int estadoCrudo, int estado) {
    TVelQuery& q2 = *p.cons2;
    const std::string dispositivo = p.dispositivo();

    p.registro.escribirLog("Actualizo datos del cabezal.");
    if (estado != estadoCrudo) {
        setEstadoReserva(q2, p.codigo, estado);
    }
    if (estado == kEstadoPickeo) {
        p.registro.escribirLog("Rebajo stock.");
        const TMovimientoStock salida{.tipo = kMovimientoSalida,
                                      .articulo = art.codigo,
                                      .descripcion = art.codArtCliA + " - " + art.descripcion,
                                      .ubicacion = p.ubicacion,
                                      .dispositivo = dispositivo,
                                      .cantidad = p.cantidad,
                                      .tipoOper = TTipoOperacion::Reserva,
                                      .codigoOper = p.codigo};
        if (!grabarMovimientoStock(p, q2, salida)) {
            p.registro.escribirLog("No se pudo rebajar stock");
            return;
        }
    }

    p.registro.escribirLog("Guardo datos en base de datos.");
    // The line and its values in one statement: it never holds only its key.
    nuevaLineaPickeo(q2, p.codigo, TTipoOperacion::Reserva,
                     {{"estado", std::to_string(estado)},
                      {"articulo", std::to_string(art.codigo)},
                      {"caja", q2.StrQuoted(p.caja, true, true)},
                      {"cantidad", formatoFijo(p.cantidad, 2)},
                      {"unidades", "1"},
                      {"dispositivo", q2.StrQuoted(dispositivo, true, true)},
                      {"ubicacion", q2.StrQuoted(p.ubicacion, true, true)}});
    bool grabado = false;
    try {
        // setDispositivoOper reports a failure by answering another operation.
        const TOperacionDispositivo operacion{.secuencia = {.documento = p.codigo,
                                                            .tipo = TTipoOperacion::Reserva,
                                                            .estado = estado,
                                                            .dispositivo = dispositivo},
                                              .cliente = p.clienteCodigo,
                                              .operacion = kOperacionLineaGrabada};
        grabado = setDispositivoOper(p, operacion) == kOperacionLineaGrabada;
        p.registro.escribirLog("Seteo operacion del dispositivo.");
    } catch (const std::exception&) {
        grabado = false;
    }
    if (!grabado) {
        p.registro.escribirLog("No se pudo guardar el piqueo");
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
}

// A quantity below 1 is refused before the connection is checked.
const TAccion kResSalvoLineaPickeo{
    .logInicial = {"Procedimiento: SALVO LINEA.", "Verifico datos."},
    .campos = kCamposCuerpo,
    .controles = {{TControl::Codigo, TTipoOperacion::Reserva},
                  {TControl::Dispositivo, TTipoOperacion::Reserva},
                  {TControl::Cantidad, TTipoOperacion::Reserva},
                  {TControl::Conexion, TTipoOperacion::Reserva}},
    .logFinal = "Termina procedimiento.",
    .conLog = true,
    .programa = "reservas",
    .nombre = "resSalvoLineaPickeo",
};

// What the save leaves for its answer.
struct TPickeoSalvado {
    int estado = 0;
    double totalEnCaja = 0;
};

// The checks and the writes are one unit holding the
// reservation's lock and, in the picking state, the article's stock ledger:
// two devices cannot together pick beyond the packing, nor, on the same or on
// different reservations, take a location below zero.
void salvarPickeo(TPagina& p, TPickeoSalvado& salvado) {
    int& estado = salvado.estado;
    double& totalEnCaja = salvado.totalEnCaja;
    ejecutarUnidadDocumento(p, TTipoOperacion::Reserva, p.codigo, [&](const TTransaccion& unidad) {
        const int estadoCrudo = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, false);
        estado = estadoCrudo;
        if (estadoCrudo < kEstadoPickeo) {
            estado = kEstadoPickeo;
            p.caja = "0";
        }
        const articulo art = identificarArticulo(p);
        if (p.errorActual.codigo == 0) {
            controlarExceso(p, art, estado);
        }
        if (p.errorActual.codigo == 0 && estado < kEstadoEmpaque) {
            bloquearLibro(p, unidad, art.codigo);
        }
        if (p.errorActual.codigo == 0 && estado < kEstadoEmpaque) {
            controlarStockUbicacion(p, *p.cons2, art.codigo, p.ubicacion, p.cantidad);
        }
        if (p.errorActual.codigo == 0) {
            grabarPickeo(p, art, estadoCrudo, estado);
        }
        if (p.errorActual.codigo == 0 && estado == kEstadoEmpaque) {
            p.registro.escribirLog("Cargo total piqueos en caja");
            totalEnCaja = getTotalPickeado(*p.cons2, p.codigo, kEstadoEmpaque, 0, p.caja);
        }
    });
}

// The error members come first; the picked articles follow only after a saved pick.
void responderPickeo(TPagina& p, const TPickeoSalvado& salvado, TRespuesta& respuesta) {
    const int estado = salvado.estado;
    TLineas& lineas = respuesta.despuesDelError;
    if (p.errorActual.codigo == 0) {
        p.registro.escribirLog(
            "Cargo cantidades de articulos y sus ubicaciones si es primer piqueo");
        lineas.emplace_back(",");
        getArticulosPickeados(p, lineas, *p.cons1, *p.cons2, p.codigo, estado);
    }
    lineas.push_back(",\"dispositivoEstado\": " + std::to_string(kOperacionLineaGrabada));
    lineas.push_back(",\"documentoEstado\": " + std::to_string(estado));
    lineas.push_back(",\"totalEnCaja\": " + formatoGeneral(salvado.totalEnCaja));
}

}  // namespace

// Records one pick of a reservation.
void TWebModule1::WebModule1resSalvoLineaPickeoAction(const TWebRequest& request,
                                                      TWebResponse& response) {
    TPickeoSalvado salvado;
    atenderEscritura(
        *pagina, request, response, kResSalvoLineaPickeo,
        [&](TPagina& p) { salvarPickeo(p, salvado); },
        [&](TPagina& p, TRespuesta& respuesta) { responderPickeo(p, salvado, respuesta); });
}

}  // namespace reservas
