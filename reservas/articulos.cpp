/*
 * Finds articles in BELKO061 by code, or by barcode within one client, running on the caller's
 * query object.
 */
#include "reservas/articulos.h"

#include "reservas/pickeos.h"

namespace reservas {

articulo getArticulo(TVelQuery& query, int codigo) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo, codartcliA, NombreA, barcode");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    return primerArticulo(query);
}

void getArticuloPorBarcode(TVelQuery& query, const std::string& cliente, const std::string& barcode,
                           articulo& art, int& cantidad) {
    limpiarArticulo(art);
    cantidad = 0;
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo,codArtCliA,NombreA,barcode");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
    query.SQL.Add("AND cliente = " + query.StrQuoted(cliente, true, true));
    query.SetActive(true);
    // Two articles sharing the barcode give cantidad 2 and leave art cleared, so callers need
    // cantidad to tell no match from several.
    cantidad = query.RecordCount();
    if (cantidad == 1) {
        leerArticulo(query, art);
    }
}

}  // namespace reservas
