#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "ingresos/cajas.h"
#include "ingresos/lineas_recibidas.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_bloqueo.h"
#include "records/zq_cabezal.h"

namespace ingresos {

namespace {

const TAccion kBorroLinea{
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
    .programa = "ingresos",
    .nombre = "borro_linea",
};

// The delete and the box total are one unit holding the document's lock: a
// save or delete of another device on the same document waits for it. A
// failed read of the header state or a failed delete fails the unit (error
// 400, nothing deleted).
void borrarLinea(TPagina& p, double& totalEnCaja) {
    if (p.errorActual.codigo == 0 && p.articuloCodigo < 1) {
        p.errorActual = armarError(4, TTipoOperacion::Ingreso);
    }
    ejecutarUnidadDocumento(p, TTipoOperacion::Ingreso, p.codigo, [&](const TTransaccion&) {
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        borrarLineasDelDispositivo(*p.cons1, p.codigo, estado, p.articuloCodigo, p.dispositivo(),
                                   p.caja);
        totalEnCaja = getTotalEnCaja(*p.cons2, p.codigo, estado, p.caja);
    });
}

}  // namespace

// Deletes what the calling device received of one article on a receiving
// document in its current header state (in one box when a box is given) and
// answers the new total of the box.
void TWebModule1::WebModule1borro_lineaAction(const TWebRequest& request, TWebResponse& response) {
    double totalEnCaja = 0;
    atenderEscritura(
        *pagina, request, response, kBorroLinea, [&](TPagina& p) { borrarLinea(p, totalEnCaja); },
        [&](TPagina&, TRespuesta& respuesta) {
            respuesta.antesDelError.push_back("\"totalEnCaja\":  " + formatoFijo(totalEnCaja, 2));
        });
}

}  // namespace ingresos
