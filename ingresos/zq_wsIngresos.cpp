/*
 * Fills the action table that ties each path of the module to the code answering it, and answers
 * the default path. Most entries go through manejador, which binds a member function to this
 * object, while salud and metricas pass the page to shared functions.
 */
#include "ingresos/zq_wsIngresos.h"

#include "frame/metricas.h"
#include "frame/salud.h"

namespace ingresos {

TWebModule1::TWebModule1(std::string directorio) : TWebModule(std::move(directorio)) {
    // Captures metodo by value, because the stored function outlives this call, and this by
    // pointer, so the table is usable only while the module exists.
    auto manejador = [this](auto metodo) {
        return [this, metodo](const TWebRequest& request, TWebResponse& response) {
            (this->*metodo)(request, response);
        };
    };
    FPrograma = "ingresos";
    // An entry with nullptr keeps its name and path in the table, but its requests are answered by
    // default.
    FAcciones = {
        {"cargoDocumentos", "/cargoDocumentos", false,
         manejador(&TWebModule1::WebModule1cargoDocumentosAction)},
        {"cargo", "/cargo", false, manejador(&TWebModule1::WebModule1cargoAction)},
        {"salvoLinea", "/salvoLinea", false, manejador(&TWebModule1::WebModule1salvoLineaAction)},
        {"borro_linea", "/borro_linea", false,
         manejador(&TWebModule1::WebModule1borro_lineaAction)},
        {"doy_cajas", "/doy_cajas", false, manejador(&TWebModule1::WebModule1doy_cajasAction)},
        {"doy_articulos_con_mismo_barcode", "/doy_articulos_con_mismo_barcode", false, nullptr},
        {"getCantidadDePickeosDeDispositivo", "/getCantidadDePickeosDeDispositivo", false,
         manejador(&TWebModule1::WebModule1getCantidadDePickeosDeDispositivoAction)},
        {"getCantidadDeArticulosEnCaja", "/getCantidadDeArticulosEnCaja", false,
         manejador(&TWebModule1::WebModule1getCantidadDeArticulosEnCajaAction)},
        {"default", "/default", true, manejador(&TWebModule1::WebModule1defaultAction)},
        {"salud", "/salud", false,
         [this](const TWebRequest& request, TWebResponse& response) {
             // pagina is dereferenced when a request arrives, not while the constructor builds the
             // table.
             atenderSalud(*pagina, request, response);
         }},
        {"metricas", "/metricas", false,
         [this](const TWebRequest&, TWebResponse& response) {
             atenderMetricas(*pagina, procedencia.direccion, response);
         }},
    };
}

// Answers a plain text with the program's folder, so an operator can check
// that the program runs and where it is installed.
void TWebModule1::WebModule1defaultAction(const TWebRequest&, TWebResponse& response) {
    response.content = "Probando " + pagina->directorioPrograma();
}

}  // namespace ingresos
