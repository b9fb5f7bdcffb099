#include <string>
#include <utility>
#include <vector>

#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "records/zq_cabezal.h"
#include "records/zq_dp_articulos.h"
#include "records/zq_ubicaciones.h"
#include "reservas/articulos.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

// Removes the stock movements this request wrote.
void quitarDevoluciones(TVelQuery& q, const std::vector<int>& movimientos) {
    for (const int movimiento : movimientos) {
        borrarMovimientoStock(q, movimiento);
    }
}

// Picking state: puts the device's picks of the article back into stock, one
// movement per location, and returns the codes of the movements written.
// When a movement cannot be written (or the picks cannot be read), the
// movements this request wrote are removed again and error 400 is set, so
// stock and picks stay as they were.
std::vector<int> devolverStock(TPagina& p, const articulo& art) {
    TVelQuery& q1 = *p.cons1;
    TVelQuery& q2 = *p.cons2;
    const std::string dispositivo = p.dispositivo();
    std::vector<int> movimientos;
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
        // query object, but reading ahead keeps the undo list complete.
        std::vector<std::pair<std::string, double>> devoluciones;
        while (!q1.Eof()) {
            devoluciones.emplace_back(q1.FieldByName("ubicacion").AsString(),
                                      q1.FieldByName("cantidad").AsFloat());
            q1.Next();
        }
        for (const auto& [ubicacion, cantidad] : devoluciones) {
            int movimiento = 0;
            const TMovimientoStock devolucion{
                .tipo = kMovimientoEntrada,
                .articulo = art.codigo,
                .descripcion = art.codArtCliA + " - " + art.descripcion,
                .ubicacion = ubicacion,
                .dispositivo = dispositivo,
                .cantidad = cantidad,
                .tipoOper = TTipoOperacion::Reserva,
                .codigoOper = p.codigo};
            if (!grabarMovimientoStock(p, q2, devolucion, movimiento)) {
                break;  // error 400 is set
            }
            movimientos.push_back(movimiento);
        }
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
    if (p.errorActual.codigo != 0) {
        quitarDevoluciones(q2, movimientos);
        movimientos.clear();
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
    p.registro.escribirLog("DEVUELVO MERCADERIA AL STOCK");
    return movimientos;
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

const TAccion kBorrarPickeos{
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Reserva),
};

void quitarPickeos(TPagina& p, TRespuesta& respuesta) {
    articulo art;
    if (p.errorActual.codigo == 0) {
        limpiarArticulo(art);
        art = getArticulo(*p.cons2, p.articuloCodigo);
        if (art.codigo <= 0) {
            p.errorActual = armarError(4, TTipoOperacion::Reserva);
        }
    }
    p.registro.escribirLog("ARTICULO CONTROLADO");

    std::string ubicaciones;
    double totalEnCaja = 0;
    if (p.errorActual.codigo == 0) {
        ubicaciones = "No disponible";
        const int estado = getCabezalEstado(p, p.codigo, TTipoOperacion::Reserva, true);
        p.registro.escribirLog("CARGO ESTADO CABEZAL " + std::to_string(estado));
        std::vector<int> devoluciones;
        if (estado == kEstadoPickeo) {
            devoluciones = devolverStock(p, art);
        }
        if (p.errorActual.codigo == 0) {
            try {
                try {
                    borrarPickeos(*p.cons1, p.codigo, estado, art.codigo, p.dispositivo(), p.caja);
                } catch (const std::exception&) {
                    // The picks stay: their stock must not stay returned.
                    quitarDevoluciones(*p.cons2, devoluciones);
                    throw;
                }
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
    }

    // The location text is not cleaned by escaparTexto; it is only escaped
    // so that the answer stays valid JSON.
    respuesta.antesDelError = {"\"articulo_ubicaciones\":\"" + textoJson(ubicaciones) + "\"",
                               ",\"totalEnCaja\": " + formatoGeneral(totalEnCaja)};
}

}  // namespace

// Removes the device's picks of one article, giving the stock back.
void TWebModule1::WebModule1borrar_pickeosAction(const TWebRequest& request,
                                                 TWebResponse& response) {
    atenderAccion(*pagina, request, response, kBorrarPickeos, quitarPickeos);
}

}  // namespace reservas
