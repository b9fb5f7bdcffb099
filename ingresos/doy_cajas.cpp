#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cajas.h"

namespace ingresos {

// Lists the boxes used so far on a receiving document in its current header
// state.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    atenderDoyCajas(*pagina, request, response, TTipoOperacion::Ingreso);
}

}  // namespace ingresos
