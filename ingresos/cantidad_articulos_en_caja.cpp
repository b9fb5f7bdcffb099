#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "ingresos/cajas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"

namespace ingresos {

namespace {

const TAccion kCantidadArticulosEnCaja{
    .campos = kCamposQuery,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
    .apertura = "{ ",
    .conLog = true,
};

void contarArticulosEnCaja(TPagina& p, TRespuesta& respuesta) {
    double total = 0;
    if (p.errorActual.codigo == 0) {
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        total = getTotalEnCaja(*p.cons1, p.codigo, estado, p.caja);
    }
    respuesta.antesDelError.push_back("\"totalEnCaja\": " + formatoGeneral(total));
}

}  // namespace

// The quantity of goods in one box of a receiving document, all devices and
// articles, in the document's current header state.
void TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                               TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCantidadArticulosEnCaja, contarArticulosEnCaja);
}

}  // namespace ingresos
