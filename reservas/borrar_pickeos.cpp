#include <string>
#include <utility>
#include <vector>

#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "records/zq_bloqueo.h"
#include "records/zq_cabezal.h"
#include "records/zq_dp_articulos.h"
#include "records/zq_ubicaciones.h"
#include "reservas/articulos.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

// Picking state: puts the device's picks of the article back into stock, one
// movement per location. When a movement cannot be written (or the picks
// cannot be read), error 400 is set; the unit then rolls back the movements
// already written.
void devolverStock(TPagina& p, const articulo& art) {
    TVelQuery& q1 = *p.cons1;
    TVelQuery& q2 = *p.cons2;
    const std::string dispositivo = p.dispositivo();
    try {
        nuevaSentencia(q1);
        q1.SQL.Add("SELECT ubicacion, SUM(cantidad) as cantidad");
        q1.SQL.Add("FROM ZQM00006");
        q1.SQL.Add("WHERE codigo = " + std::to_string(p.codigo));
        q1.SQL.Add("AND estado = " + std::to_string(kEstadoPickeo));
        q1.SQL.Add("AND dispositivo = " + q1.StrQuoted(dispositivo, true, true));
        q1.SQL.Add("AND articulo = " + std::to_string(art.codigo));
        q1.SQL.Add("GROUP BY ubicacion");
        q1.SetActive(true);
        // The picks are read whole first: the movements run on the other
        // query object of the same connection.
        std::vector<std::pair<std::string, double>> devoluciones;
        while (!q1.Eof()) {
            devoluciones.emplace_back(q1.FieldByName("ubicacion").AsString(),
                                      q1.FieldByName("cantidad").AsFloat());
            q1.Next();
        }
        for (const auto& [ubicacion, cantidad] : devoluciones) {
            const TMovimientoStock devolucion{
                .tipo = kMovimientoEntrada,
                .articulo = art.codigo,
                .descripcion = art.codArtCliA + " - " + art.descripcion,
                .ubicacion = ubicacion,
                .dispositivo = dispositivo,
                .cantidad = cantidad,
                .tipoOper = TTipoOperacion::Reserva,
                .codigoOper = p.codigo};
            if (!grabarMovimientoStock(p, q2, devolucion)) {
                break;  // error 400 is set
            }
        }
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
    if (p.errorActual.codigo != 0) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
    p.registro.escribirLog("DEVUELVO MERCADERIA AL STOCK");
}

// Deletes the device's picks of the article in state `estado` (in the
// packing state, of box `caja` only).
void borrarPickeos(TVelQuery& q, int codigo, int estado, int articulo,
                   const std::string& dispositivo, const std::string& caja) {
    nuevaSentencia(q);
    q.SQL.Add("DELETE");
    q.SQL.Add("FROM ZQM00006");
    q.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    q.SQL.Add("AND estado = " + std::to_string(estado));
    q.SQL.Add("AND articulo = " + std::to_string(articulo));
    q.SQL.Add("AND dispositivo = " + q.StrQuoted(dispositivo, true, true));
    if (estado == kEstadoEmpaque) {
        q.SQL.Add("AND caja = " + q.StrQuoted(caja, true, true));
    }
    q.ExecSQL();
}

// Inside the reservation's unit: gives the stock back (picking state), deletes
// the picks and refreshes the article's locations or the box total. A failure
// sets error 400 (a failed read of the header state is let through, which
// fails the unit too); the unit then keeps nothing of it.
void deshacerPickeos(TPagina& p, const articulo& art, std::string& ubicaciones,
                     double& totalEnCaja) {
    const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, true);
    p.registro.escribirLog("CARGO ESTADO CABEZAL " + std::to_string(estado));
    if (estado == kEstadoPickeo) {
        devolverStock(p, art);
    }
    if (p.errorActual.codigo != 0) {
        return;
    }
    try {
        borrarPickeos(*p.cons1, p.codigo, estado, art.codigo, p.dispositivo(), p.caja);
        p.registro.escribirLog("ELIMINO PIQUEOS");
        if (estado == kEstadoPickeo) {
            agregarUbicacionesArticulo(*p.cons1, art.codigo, ubicaciones);
            p.registro.escribirLog("ACTUALIZO UBICACIONES");
        } else {
            totalEnCaja = getTotalPickeado(*p.cons2, p.codigo, estado, 0, p.caja);
            p.registro.escribirLog("ACTUALIZO TOTAL EN CAJA");
        }
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
}

const TAccion kBorrarPickeos{
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Reserva),
    .programa = "reservas",
    .nombre = "borrar_pickeos",
};

// What the removal leaves for its answer.
struct TPickeosQuitados {
    std::string ubicaciones;
    double totalEnCaja = 0;
};

void quitarPickeos(TPagina& p, TPickeosQuitados& quitados) {
    articulo art;
    if (p.errorActual.codigo == 0) {
        limpiarArticulo(art);
        art = getArticulo(*p.cons2, p.articuloCodigo);
        if (art.codigo <= 0) {
            p.errorActual = armarError(4, TTipoOperacion::Reserva);
        }
    }
    p.registro.escribirLog("ARTICULO CONTROLADO");

    std::string& ubicaciones = quitados.ubicaciones;
    double& totalEnCaja = quitados.totalEnCaja;
    if (p.errorActual.codigo == 0) {
        ubicaciones = "No disponible";
    }
    ejecutarUnidadDocumento(p, TTipoOperacion::Reserva, p.codigo, [&](const TTransaccion&) {
        deshacerPickeos(p, art, ubicaciones, totalEnCaja);
    });
}

void responderQuitados(const TPickeosQuitados& quitados, TRespuesta& respuesta) {
    // The location text is not cleaned by escaparTexto; it is only escaped
    // so that the answer stays valid JSON.
    respuesta.antesDelError = {
        "\"articulo_ubicaciones\":\"" + textoJson(quitados.ubicaciones) + "\"",
        ",\"totalEnCaja\": " + formatoGeneral(quitados.totalEnCaja)};
}

}  // namespace

// Removes the device's picks of one article, giving the stock back.
void TWebModule1::WebModule1borrar_pickeosAction(const TWebRequest& request,
                                                 TWebResponse& response) {
    TPickeosQuitados quitados;
    atenderEscritura(
        *pagina, request, response, kBorrarPickeos, [&](TPagina& p) { quitarPickeos(p, quitados); },
        [&](TPagina&, TRespuesta& respuesta) { responderQuitados(quitados, respuesta); });
}

}  // namespace reservas
