/*
 * Answers with the header state of a reservation and the quantity picked into one box, both read
 * only while errorActual is 0.
 */
#include <string>

#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "records/zq_cabezal.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

const TAccion kCantidadArticulosEnCaja{
    .campos = kCamposQuery,
    .controles = controlesDeDocumento(TTipoOperacion::Reserva),
};

// The error members come first.
void contarArticulosEnCaja(TPagina& p, TRespuesta& respuesta) {
    // Both start at 0 so that the answer carries the two members even when an error skips the
    // reads.
    int estado = 0;
    double totalEnCaja = 0;
    if (p.errorActual.codigo == 0) {
        estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, true);
        // The state has to be read first, since it is passed on to select the picks that are
        // summed.
        totalEnCaja = getTotalPickeado(*p.cons2, p.codigo, estado, 0, p.caja);
    }

    respuesta.despuesDelError = {",\"documentoEstado\": " + std::to_string(estado),
                                 ",\"totalEnCaja\": " + formatoGeneral(totalEnCaja)};
}

}  // namespace

// The quantity of goods in one box of a reservation.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCantidadArticulosEnCaja, contarArticulosEnCaja);
}

}  // namespace reservas
