#include "frame/acciones_comunes.h"
#include "frame/formato_numeros.h"
#include "ingresos/cajas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"

namespace ingresos {

// The quantity of goods in one box of a receiving document, all devices and
// articles, in the document's current header state.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    TPagina& p = iniciarAccion(request, kCamposQuery);

    TLineas lineas{"{ "};
    double total = 0;
    if (p.errorActual.codigo == 0) {
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        total = getTotalEnCaja(*p.cons1, p.codigo, estado, p.caja);
    }
    lineas.push_back("\"totalEnCaja\": " + formatoGeneral(total));
    errorAJson(lineas, true, p.errorActual);
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
