#include "records/zq_cajas.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Lists the boxes of a reservation.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    atenderDoyCajas(*pagina, request, response, TTipoOperacion::Reserva);
}

}  // namespace reservas
