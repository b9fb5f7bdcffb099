#include <string>

#include "frame/accion.h"
#include "records/zq_cabezal.h"
#include "reservas/lineas_reserva.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

const TAccion kDoyCajas{
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Reserva),
};

void listarCajas(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.emplace_back("\"cajas\": [");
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
}

}  // namespace

// Lists the boxes of a reservation.
void TWebModule1::WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response) {
    atenderAccion(*pagina, request, response, kDoyCajas, listarCajas);
}

}  // namespace reservas
