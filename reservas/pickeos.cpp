#include "reservas/pickeos.h"

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "records/zq_cabezal.h"
#include "records/zq_ubicaciones.h"
#include "reservas/lineas_reserva.h"

namespace reservas {

namespace {

// The date-time value 0 of the platform's day count (30 December 1899) as
// "yyyyMMdd".
constexpr const char* kFechaCero = "18991230";

}  // namespace

double leerTotalPickeado(TVelQuery& query, int codigo, int estado, int articulo,
                         const std::string& caja) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT sum(cantidad)");
    query.SQL.Add("FROM ZQM00006");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    if (articulo > 0) {
        query.SQL.Add("AND articulo = " + std::to_string(articulo));
    }
    if (!recortar(caja).empty()) {
        query.SQL.Add("AND caja = " + query.StrQuoted(caja, true, true));
    }
    query.SetActive(true);
    return query.Eof() ? 0.0 : query.Fields(0).AsFloat();
}

double getTotalPickeado(TVelQuery& query, int codigo, int estado, int articulo,
                        const std::string& caja) {
    try {
        return leerTotalPickeado(query, codigo, estado, articulo, caja);
    } catch (const std::exception&) {
        return 0.0;
    }
}

double getTotalPacking(TVelQuery& query, int codigo, int articulo) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT SUM(lr.cantidad)");
    query.SQL.Add("FROM BELKO075 lr,BELKO064A ld");
    query.SQL.Add("WHERE lr.id_salida = " + std::to_string(codigo));
    query.SQL.Add("AND lr.salida = 0");
    query.SQL.Add("AND lr.desglose = ld.desglose");
    query.SQL.Add("AND lr.orden = ld.orden");
    if (articulo > 0) {
        query.SQL.Add("AND ld.articulo = " + std::to_string(articulo));
    }
    query.SetActive(true);
    return query.Eof() ? 0.0 : query.Fields(0).AsFloat();
}

void setEstadoReserva(TVelQuery& query, int codigo, int estado) {
    try {
        nuevaSentencia(query);
        query.SQL.Add("INSERT INTO ZQM00005");
        query.SQL.Add("(codigo,fecha,estado,fechaPedido_factura,fechaRecepcion_factura)");
        query.SQL.Add("VALUES (");
        query.SQL.Add(std::to_string(codigo));
        query.SQL.Add(std::string(",") + kFechaCero);
        query.SQL.Add("," + std::to_string(estado));
        query.SQL.Add(std::string(",") + kFechaCero);
        query.SQL.Add(std::string(",") + kFechaCero);
        query.SQL.Add(")");
        query.ExecSQL();
        return;
    } catch (const DBError& e) {
        if (!esClaveRepetida(e)) {
            throw;  // not the row being there already: the save fails with it
        }
        // The row exists already: update it.
    }
    nuevaSentencia(query);
    query.SQL.Add("UPDATE ZQM00005 SET");
    query.SQL.Add("estado = " + std::to_string(estado));
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.ExecSQL();
}

void agregarUbicacionesArticulo(TVelQuery& query, int articulo, std::string& texto) {
    sentenciaSaldosUbicacion(
        query,
        {.articulos = std::to_string(articulo), .sinUbicacionVacia = true, .ordenados = true});
    query.SetActive(true);
    while (!query.Eof()) {
        agregarEntradaUbicacion(texto, entradaUbicacion(query.FieldByName("ubicacion").AsString(),
                                                        query.FieldByName("saldo").AsFloat()));
        query.Next();
    }
}

void getArticulosPickeados(TPagina& pagina, TLineas& lineas, TVelQuery& q1, TVelQuery& q2,
                           int codigo, int estado) {
    pagina.registro.escribirLog("Cargo piqueos para actualizar la informacion...");
    lineas.emplace_back("\"articulos\": [");
    try {
        nuevaSentencia(q1);
        q1.SQL.Add("select articulo, sum(cantidad) total");
        q1.SQL.Add("from ZQM00006");
        q1.SQL.Add("where codigo = " + std::to_string(codigo));
        q1.SQL.Add("and estado = " + std::to_string(estado));
        q1.SQL.Add("group by articulo");
        q1.SetActive(true);
        bool primero = true;
        while (!q1.Eof()) {
            const int articulo = q1.FieldByName("articulo").AsInteger();
            const double total = q1.FieldByName("total").AsFloat();
            std::string ubicaciones;
            if (estado == kEstadoPickeo) {
                agregarUbicacionesArticulo(q2, articulo, ubicaciones);
            }
            if (ubicaciones.empty()) {
                ubicaciones = "No disponible";
            }
            // The location list is not cleaned by escaparTexto; it is only
            // escaped so that the answer stays valid JSON.
            lineas.push_back(std::string(primero ? "" : ",") + "{\"articulo_codigo\": " +
                             std::to_string(articulo) + ",\"total\": " + formatoGeneral(total) +
                             ", \"ubicaciones\": \"" + textoJson(ubicaciones) + "\"}");
            primero = false;
            q1.Next();
        }
    } catch (const std::exception&) {
        // The element list ends here; the failure is not reported.
    }
    lineas.emplace_back("]");
}

}  // namespace reservas
