/*
 * Turns one attempt to connect and query into a status word, an engine name and a duration,
 * answered as JSON. The word starts as the good case and a stage that fails replaces it, which
 * also decides the HTTP status.
 */
#include "frame/salud.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include "base/formato_numeros.h"
#include "dataaccess/odbc.h"
#include "frame/escapar_texto.h"

namespace {

// The product name of the warehouse connection ("SQLite", "PostgreSQL", "MariaDB"); "" when
// it is not open.
std::string productoDe(const TPagina& pagina) {
    if (!pagina.isConnected()) {
        return "";
    }
    const auto conexion = pagina.conexionDeposito->conexion(pagina.conexionDeposito->tipo);
    return conexion != nullptr ? conexion->nombreProducto() : std::string();
}

}  // namespace

void atenderSalud(TPagina& pagina, const TWebRequest& request, TWebResponse& response) {
    const auto inicio = std::chrono::steady_clock::now();
    std::string estado = "bien";
    std::string motor;
    try {
        pagina.inicializar(request, 0, true);
        // Read before the statement runs, so a "falla de consulta" answer can still name the
        // engine.
        motor = productoDe(pagina);
        if (!pagina.isConnected()) {
            estado = "sin conexion";
        } else {
            // Has its own try because the outer handler would report a failed count as "sin
            // configuracion".
            try {
                nuevaSentencia(*pagina.cons1, {"SELECT COUNT(*) FROM ZQM00001"});
                pagina.cons1->SetActive(true);
                pagina.cons1->Close();
            } catch (const std::exception& e) {
                estado = "falla de consulta";
                std::cerr << "Salud: " << e.what() << std::endl;
            }
        }
    } catch (const std::exception& e) {
        estado = "sin configuracion";
        std::cerr << "Salud: " << e.what() << std::endl;
    }
    const std::chrono::duration<double, std::milli> demora =
        std::chrono::steady_clock::now() - inicio;
    response.status = estado == "bien" ? 200 : 503;
    response.contentType = "application/json";
    // estado needs no escaping, as it holds one of the four literals set above; motor comes from
    // the connection and is escaped.
    response.content = "{\"estado\": \"" + estado + "\", \"motor\": \"" + escaparTexto(motor, 0) +
                       "\", \"milisegundos\": " + formatoFijo(demora.count(), 3) + "}\r\n";
}
