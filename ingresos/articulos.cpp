/*
 * Looks up one article in BELKO061, by code or by barcode. Each function resets the query it is
 * given, adds the statement line by line and returns the record that primerArticulo makes of it.
 */
#include "ingresos/articulos.h"

namespace ingresos {

articulo getArticulo(TVelQuery& query, int codigo) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT a.codigo, a.codartcliA, a.NombreA, a.barcode");
    query.SQL.Add("FROM BELKO061 a");
    query.SQL.Add("WHERE a.codigo = " + std::to_string(codigo));
    return primerArticulo(query);
}

articulo getArticuloPorBarcode(TVelQuery& query, const std::string& barcode,
                               const std::string& cliente) {
    // Tested before nuevaSentencia, so an empty barcode leaves the query's present statement
    // untouched.
    if (barcode.empty()) {
        return {};
    }
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo, codArtCliA, NombreA, barcode");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
    if (!cliente.empty()) {
        query.SQL.Add("and cliente = " + query.StrQuoted(cliente, true, true));
    }
    return primerArticulo(query);
}

}  // namespace ingresos
