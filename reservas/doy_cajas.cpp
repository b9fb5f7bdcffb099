#include <string>

#include "frame/acciones_comunes.h"
#include "records/zq_cabezal.h"
#include "reservas/lineas_reserva.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

// Lists the boxes of a reservation.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    TPagina& p = *pagina;
    limpiarError(p.errorActual);
    p.inicializar(request, kCamposCuerpo, true);
    verificarCodigo(p, TTipoOperacion::Reserva);
    verificarDispositivo(p, TTipoOperacion::Reserva);
    verificarConexion(p, TTipoOperacion::Reserva);

    TLineas lineas{"{", "\"cajas\": ["};
    int estado = 0;
    if (p.errorActual.codigo == 0) {
        estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, true);
        TVelQuery& q = *p.cons1;
        try {
            nuevaSentencia(q);
            q.SQL.Add("SELECT DISTINCT caja");
            q.SQL.Add("FROM ZQM00006");
            q.SQL.Add("WHERE codigo = " + std::to_string(p.codigo));
            q.SQL.Add("AND estado = " + std::to_string(estado));
            q.SQL.Add("ORDER BY caja");
            q.SetActive(true);
            bool primera = true;
            while (!q.Eof()) {
                lineas.emplace_back(primera ? "{" : ",{");
                lineas.push_back("\"caja\": " + valorTexto(q.FieldByName("caja").AsString()));
                lineas.emplace_back("}");
                primera = false;
                q.Next();
            }
        } catch (const std::exception&) {
            p.errorActual = armarError(400, TTipoOperacion::Reserva);
        }
    }
    lineas.emplace_back("]");
    lineas.push_back(",\"cabezalCodigo\": " + std::to_string(p.codigo));
    lineas.push_back(",\"cabezalEstado\": " + std::to_string(estado));
    errorAJson(lineas, true, p.errorActual);
    lineas.emplace_back("}");
    responderLineas(response, lineas);
}

}  // namespace reservas
