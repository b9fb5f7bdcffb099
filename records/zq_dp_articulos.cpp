/*
 * Looks up articles, categories and locations, one statement per call on the query object of the
 * caller. The lookups leave that query open, so a row still needed from an earlier statement must
 * be copied before the next call.
 */
#include "records/zq_dp_articulos.h"

#include "records/zq_cabezal.h"

void limpiarArticulo(articulo& a) {
    a = articulo{};
}

void leerArticulo(const TVelQuery& query, articulo& a) {
    // Only these four fields are written: a record that is reused keeps its old category unless
    // limpiarArticulo runs first. primerArticulo starts from a new record, so there the category
    // is 0 and its name empty.
    a.codigo = query.FieldByName("codigo").AsInteger();
    a.codArtCliA = query.FieldByName("codartcliA").AsString();
    a.descripcion = query.FieldByName("NombreA").AsString();
    a.barcode = query.FieldByName("barcode").AsString();
}

articulo primerArticulo(TVelQuery& query) {
    articulo a;
    query.SetActive(true);
    if (!query.Eof()) {
        leerArticulo(query, a);
    }
    return a;
}

int contarArticulosPorBarcode(TVelQuery& query, const std::string& barcode,
                              const std::string& cliente) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT COUNT(codigo)");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
    // An empty client means no filter, so the same barcode held by two clients counts as 2 without
    // a client and as 1 with either.
    if (!cliente.empty()) {
        query.SQL.Add("AND cliente = " + query.StrQuoted(cliente, true, true));
    }
    query.SetActive(true);
    return query.Eof() ? 0 : query.Fields(0).AsInteger();
}

bool existeUbicacion(TVelQuery& query, const std::string& ubicacion) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT *");
    query.SQL.Add("FROM ZQM00015");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(ubicacion, true, true));
    query.SetActive(true);
    return !query.Eof();
}

int getCategoriaPorBarcode(TVelQuery& query, const std::string& barcode) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo");
    query.SQL.Add("FROM ZQM00016");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
    query.SetActive(true);
    return query.Eof() ? 0 : query.Fields(0).AsInteger();
}

bool categoriaDistinta(TVelQuery& query, int codigo, int estado, int articulo, int categoria,
                       TTipoOperacion tipo) {
    const std::string tabla = tipo != TTipoOperacion::Auditoria ? tablaPickeos(tipo) : "";
    nuevaSentencia(query);
    query.SQL.Add("SELECT categoria");
    query.SQL.Add("FROM " + tabla);
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    query.SQL.Add("AND articulo  = " + std::to_string(articulo));
    // In SQL a NULL category is never different, so lines without one do not count. With the
    // article picked under category 2, asking for 2 gives false and asking for 5 gives true.
    query.SQL.Add("AND categoria <> " + std::to_string(categoria));
    query.SetActive(true);
    return !query.Eof();
}
