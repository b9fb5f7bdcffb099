#include "reservas/pickeos.h"

#include <map>
#include <utility>
#include <vector>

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

// Has no catch, unlike getTotalPickeado: the save reads 0 as "article not in the packing" and
// answers error 6, so a database failure must not come back as 0.
double getTotalPacking(TVelQuery& query, int codigo, int articulo) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT SUM(lr.cantidad)");
    query.SQL.Add("FROM BELKO075 lr,BELKO064A ld");
    query.SQL.Add("WHERE lr.id_salida = " + std::to_string(codigo));
    query.SQL.Add("AND lr.salida = 0");
    // Both columns pair a line with its article row; joined on desglose alone, a line would be
    // summed once for each orden sharing it.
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
    std::vector<std::pair<int, double>> pickeados;  // article and total, as read
    try {
        nuevaSentencia(q1);
        q1.SQL.Add("select articulo, sum(cantidad) total");
        q1.SQL.Add("from ZQM00006");
        q1.SQL.Add("where codigo = " + std::to_string(codigo));
        q1.SQL.Add("and estado = " + std::to_string(estado));
        q1.SQL.Add("group by articulo");
        for (q1.SetActive(true); !q1.Eof(); q1.Next()) {
            pickeados.emplace_back(q1.FieldByName("articulo").AsInteger(),
                                   q1.FieldByName("total").AsFloat());
        }
    } catch (const std::exception&) {
        // The element list ends after the articles read; the failure is not reported.
    }
    // The locations of every article in one read, ordered by article and location: each
    // article's entries come in the order a read of that article alone gives them.
    std::map<int, std::string> ubicaciones;
    if (estado == kEstadoPickeo && !pickeados.empty()) {
        std::string lista;
        for (const auto& [articulo, total] : pickeados) {
            lista += (lista.empty() ? "" : ",") + std::to_string(articulo);
        }
        try {
            sentenciaSaldosUbicacion(
                q2,
                {.articulos = lista, .varios = true, .sinUbicacionVacia = true, .ordenados = true});
            for (q2.SetActive(true); !q2.Eof(); q2.Next()) {
                agregarEntradaUbicacion(
                    ubicaciones[q2.Fields(0).AsInteger()],
                    entradaUbicacion(q2.Fields(1).AsString(), q2.Fields(2).AsFloat()));
            }
        } catch (const std::exception&) {
            // As when the first article's locations cannot be read: the list ends before it.
            pickeados.clear();
        }
    }
    bool primero = true;
    for (const auto& [articulo, total] : pickeados) {
        std::string texto = ubicaciones[articulo];
        if (texto.empty()) {
            texto = "No disponible";
        }
        // The location list is not cleaned by escaparTexto; it is only
        // escaped so that the answer stays valid JSON.
        lineas.push_back(std::string(primero ? "" : ",") + "{\"articulo_codigo\": " +
                         std::to_string(articulo) + ",\"total\": " + formatoGeneral(total) +
                         ", \"ubicaciones\": \"" + textoJson(texto) + "\"}");
        primero = false;
    }
    lineas.emplace_back("]");
}

}  // namespace reservas
