/*
 * Answers the lines of a receiving document as a JSON array of articles, followed by the state of
 * the calling device. The handler hands cargarLineas to atenderAccion with the settings in kCargo,
 * and the lines are loaded only while p.errorActual holds code 0. The header state is read first
 * because it selects the pick rows; cargarPickeos then fills the list and returns the article that
 * the client's limit is looked up with.
 */
#include "frame/accion.h"
#include "ingresos/lineas_ingreso.h"
#include "ingresos/pickeos.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_cabezal.h"
#include "records/zq_contadores.h"
#include "records/zq_dispositivos.h"

namespace ingresos {

namespace {

const TAccion kCargo{
    .logInicial = {"Procedimiento: CARGO.", "Verifico datos."},
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
    .apertura = "{ ",
    .logFinal = "Fin procedimiento: CARGO.",
    .conLog = true,
};

void cargarLineas(TPagina& p, TRespuesta& respuesta) {
    // Set before the load, because both the box filter in cargarPickeos and the "caja" value of
    // each object read p.caja.
    if (p.caja.empty()) {
        p.caja = "0";  // no box means box "0"
    }

    TPickeos pickeos;
    TLineas& lineas = respuesta.antesDelError;
    lineas.push_back("\"articulos\":[");
    int estado = 0;
    if (p.errorActual.codigo == 0) {
        estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, true);
        const int ultimoArticulo = cargarPickeos(p, estado, pickeos);

        p.registro.escribirLog("Armando JSon...");
        const int limite = getCantidadCliente(p, ultimoArticulo, TContadorCliente::Ingresos);
        std::size_t aEscribir = pickeos.count();
        // With 80 items a limit of 50 writes 50; with 30 items all 30 are written, and a limit of
        // 0 cuts nothing.
        if (limite > 0 && static_cast<std::size_t>(limite) <= aEscribir) {
            aEscribir = static_cast<std::size_t>(limite);
        }
        if (p.ver_todos == "S") {
            aEscribir = pickeos.count();
        }
        for (std::size_t i = 0; i < aEscribir; ++i) {
            pickeoAJson(lineas, pickeos.get_item(i), i == 0, p.codigo, p.caja);
        }
    }

    // Asked for after a failed check too, with estado still 0.
    const int dispositivoEstado =
        getDispositivoUltimaOperacion(p, {.documento = p.codigo,
                                          .tipo = TTipoOperacion::Ingreso,
                                          .estado = estado,
                                          .dispositivo = p.dispositivo()});
    lineas.push_back("]");
    lineas.push_back(",\"dispositivoEstado\": " + std::to_string(dispositivoEstado));
}

}  // namespace

// Loads the lines of a receiving document for the receiving page: per article
// received in the current header state its total and packing, cut to the
// client's line limit unless all lines are asked for.
void TWebModule1::WebModule1cargoAction(const TWebRequest& request, TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCargo, cargarLineas);
}

}  // namespace ingresos
