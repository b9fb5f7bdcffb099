/*
 * Fills in the module's name and action table during construction and handles no request itself.
 * Entries with a handler reach a member function through one shared wrapper, except `salud` and
 * `metricas`, which call free functions with the module's page. An entry with a null handler, such
 * as `salvo_linea`, keeps its path in the table but has nothing to run, so a request for it ends
 * in `cargo`.
 */
#include "reservas/zq_wsReservas.h"

#include "frame/metricas.h"
#include "frame/salud.h"

namespace reservas {

TWebModule1::TWebModule1(std::string directorio) : TWebModule(std::move(directorio)) {
    // Each closure made here keeps this object's address, so a table copied into another module
    // would still call into this one.
    auto manejador = [this](auto metodo) {
        return [this, metodo](const TWebRequest& request, TWebResponse& response) {
            (this->*metodo)(request, response);
        };
    };
    FPrograma = "reservas";
    FAcciones = {
        {"cargo", "/cargo", true, manejador(&TWebModule1::WebModule1cargoAction)},
        {"salvo_linea", "/salvo_linea", false, nullptr},
        {"borrar_pickeos", "/borrar_pickeos", false,
         manejador(&TWebModule1::WebModule1borrar_pickeosAction)},
        {"cargo_lineas_salida", "/cargo_lineas_salida", false, nullptr},
        {"salvo_linea_salida", "/salvo_linea_salida", false, nullptr},
        {"doy_cajas", "/doy_cajas", false, manejador(&TWebModule1::WebModule1doy_cajasAction)},
        {"borro_pickeo_salidas", "/borro_pickeo_salidas", false, nullptr},
        {"reservasCargoLineas", "/reservasCargoLineas", false, nullptr},
        {"resSalvoLineaPickeo", "/resSalvoLineaPickeo", false,
         manejador(&TWebModule1::WebModule1resSalvoLineaPickeoAction)},
        {"reservaCargoDocumentos", "/reservaCargoDocumentos", false,
         manejador(&TWebModule1::WebModule1reservaCargoDocumentosAction)},
        {"salidasCargoDocumentos", "/salidasCargoDocumentos", false,
         manejador(&TWebModule1::WebModule1salidasCargoDocumentosAction)},
        {"getCantidadDeArticulosEnCaja", "/getCantidadDeArticulosEnCaja", false,
         manejador(&TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction)},
        {"salud", "/salud", false,
         [this](const TWebRequest& request, TWebResponse& response) {
             // `pagina` is dereferenced when a request arrives, not while the table is built, so
             // it must be set by then.
             atenderSalud(*pagina, request, response);
         }},
        {"metricas", "/metricas", false,
         [this](const TWebRequest&, TWebResponse& response) {
             atenderMetricas(*pagina, procedencia.direccion, response);
         }},
    };
}

}  // namespace reservas
