#include <string>

#include "frame/acciones_comunes.h"
#include "frame/formato_numeros.h"
#include "records/zq_cabezal.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// The quantity of goods in one box of a reservation.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposQuery, true);
    verificarCodigo(p, TTipoOperacion::Reserva);
    verificarDispositivo(p, TTipoOperacion::Reserva);
    verificarConexion(p, TTipoOperacion::Reserva);

    int estado = 0;
    double totalEnCaja = 0;
    if (p.errorActual.codigo == 0) {
        estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, true);
        totalEnCaja = getTotalPickeado(*p.cons2, p.codigo, estado, 0, p.caja);
    }

    TLineas lineas{"{"};
    errorAJson(lineas, false, p.errorActual);
    lineas.push_back(",\"documentoEstado\": " + std::to_string(estado));
    lineas.push_back(",\"totalEnCaja\": " + formatoGeneral(totalEnCaja));
    lineas.emplace_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
