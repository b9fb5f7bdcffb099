/*
 * Builds and runs the SQL on a document's ZQM00003 rows and its ZQM00004 packing list. Both
 * readers return plain values but leave the query open on their result, and the next call on the
 * same object replaces it. Failures reach the caller except from the single-row delete, which can
 * therefore serve as cleanup after another error.
 */
#include "ingresos/lineas_recibidas.h"

#include <exception>

#include "base/formato_numeros.h"

namespace ingresos {

TColumnasFila columnasLineaRecibida(TVelQuery& query, const TPagina& pagina,
                                    const TLineaRecibida& linea) {
    // Values are SQL text, so strings are quoted here and numbers go in bare. ubicado follows the
    // location: "2" when one was given, "0" when it is empty.
    return {{"estado", std::to_string(linea.estado)},
            {"articulo", std::to_string(linea.articulo)},
            {"caja", query.StrQuoted(pagina.caja, true, true)},
            {"cantidad", formatoFijo(pagina.cantidad, 2)},
            {"unidades", formatoFijo(pagina.unidades, 2)},
            {"dispositivo", query.StrQuoted(pagina.dispositivo(), true, true)},
            {"ubicado", pagina.ubicacion.empty() ? "0" : "2"},
            {"ubicacion", query.StrQuoted(pagina.ubicacion, true, true)},
            {"categoria", std::to_string(linea.categoria)},
            {"daniada", pagina.daniada ? "1" : "0"}};
}

void borrarLineaReservada(TVelQuery& query, int codigo, int orden) noexcept {
    // An exception leaving a noexcept function would end the process, so even building the
    // statement stays inside the try.
    try {
        nuevaSentencia(query);
        query.SQL.Add("DELETE FROM ZQM00003");
        query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
        query.SQL.Add("AND orden = " + std::to_string(orden));
        query.ExecSQL();
    } catch (const std::exception&) {
        // The database refuses even the delete: nothing more can be done here.
    }
}

void borrarLineasDelDispositivo(TVelQuery& query, int codigo, int estado, int articulo,
                                const std::string& dispositivo, const std::string& caja) {
    nuevaSentencia(query);
    query.SQL.Add("DELETE FROM ZQM00003");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    query.SQL.Add("AND articulo = " + std::to_string(articulo));
    query.SQL.Add("AND dispositivo = " + query.StrQuoted(dispositivo, true, true));
    // An empty box widens the delete to every box of the device.
    if (!caja.empty()) {
        query.SQL.Add("AND caja = " + query.StrQuoted(caja, true, true));
    }
    query.ExecSQL();
}

double getTotalRecibido(TVelQuery& query, int codigo, int estado, int articulo) {
    nuevaSentencia(query);
    query.SQL.Add("select sum(cantidad) from ZQM00003");
    query.SQL.Add("where codigo = " + std::to_string(codigo));
    query.SQL.Add("and estado   = " + std::to_string(estado));
    query.SQL.Add("and articulo = " + std::to_string(articulo));
    query.SetActive(true);
    // A sum without GROUP BY gives one row even when nothing matches, its value null, so Eof()
    // does not signal that nothing was received.
    return query.Eof() ? 0.0 : query.Fields(0).AsFloat();
}

TPackingArticulo getPackingDelArticulo(TVelQuery& query, int codigo, int articulo) {
    nuevaSentencia(query);
    query.SQL.Add("select prioridad, sum(cantidad) from ZQM00004");
    query.SQL.Add("where codigo = " + std::to_string(codigo));
    query.SQL.Add("and articulo = " + std::to_string(articulo));
    query.SQL.Add("group by prioridad");
    query.SetActive(true);
    TPackingArticulo packing;
    // The quantity covers one priority only: with 5 at priority 1 and 3 at priority 2, the result
    // is 5 or 3, not 8.
    if (!query.Eof()) {
        packing.prioridad = query.Fields(0).AsInteger();
        packing.cantidad = query.Fields(1).AsFloat();
    }
    return packing;
}

}  // namespace ingresos
