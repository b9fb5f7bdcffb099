#include "frame/acciones_comunes.h"
#include "frame/formato_numeros.h"
#include "ingresos/cajas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"

namespace ingresos {

// The quantity of one article that the calling device received in one box of
// a receiving document, in the document's current header state.
void TWebModule1::WebModule1getCantidadDePickeosDeDispositivoAction(const TWebRequest& request,
                                                                    TWebResponse& response) {
    TPagina& p = iniciarAccion(request, kCamposQuery);

    TLineas lineas{"{ "};
    const bool sinError = p.errorActual.codigo == 0;
    if (sinError) {
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        const double cantidad = getCantidadDelDispositivo(*p.cons1, p.codigo, p.articuloCodigo,
                                                          estado, p.dispositivo(), p.caja);
        lineas.push_back("\"cantidad\": " + formatoGeneral(cantidad));
    }
    errorAJson(lineas, sinError, p.errorActual);
    p.registro.logAJson(lineas);
    lineas.push_back("}");
    responderLineas(response, lineas);
}

}  // namespace ingresos
