#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "ingresos/cajas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"

namespace ingresos {

namespace {

const TAccion kCantidadPickeosDispositivo{
    .campos = kCamposQuery,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
    .apertura = "{ ",
    .conLog = true,
};

// The quantity is answered only when the checks passed.
void contarPickeosDelDispositivo(TPagina& p, TRespuesta& respuesta) {
    if (p.errorActual.codigo == 0) {
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        const double cantidad = getCantidadDelDispositivo(*p.cons1, p.codigo, p.articuloCodigo,
                                                          estado, p.dispositivo(), p.caja);
        respuesta.antesDelError.push_back("\"cantidad\": " + formatoGeneral(cantidad));
    }
}

}  // namespace

// The quantity of one article that the calling device received in one box of
// a receiving document, in the document's current header state.
void TWebModule1::WebModule1getCantidadDePickeosDeDispositivoAction(const TWebRequest& request,
                                                                    TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCantidadPickeosDispositivo,
                  contarPickeosDelDispositivo);
}

}  // namespace ingresos
