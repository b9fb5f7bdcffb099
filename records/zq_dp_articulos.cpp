#include "records/zq_dp_articulos.h"

#include "records/zq_cabezal.h"

namespace {

void nuevaSentencia(TVelQuery& q) {
    q.SetActive(false);
    q.SQL.Clear();
}

// Fills `a` from the current row of an article statement.
void leerArticulo(const TVelQuery& q, articulo& a) {
    a.codigo = q.FieldByName("codigo").AsInteger();
    a.codArtCliA = q.FieldByName("codartcliA").AsString();
    a.descripcion = q.FieldByName("NombreA").AsString();
    a.barcode = q.FieldByName("barcode").AsString();
}

}  // namespace

void limpiarArticulo(articulo& a) {
    a = articulo{};
}

namespace reservas {

articulo getArticulo(TVelQuery& query, int codigo) {
    articulo a;
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo, codartcliA, NombreA, barcode");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SetActive(true);
    if (!query.Eof()) {
        leerArticulo(query, a);
    }
    return a;
}

void getArticuloPorBarcode(TVelQuery& query, const std::string& cliente, const std::string& barcode,
                           articulo& art, int& cantidad) {
    limpiarArticulo(art);
    cantidad = 0;
    try {
        nuevaSentencia(query);
        query.SQL.Add("SELECT codigo,codArtCliA,NombreA,barcode");
        query.SQL.Add("FROM BELKO061");
        query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
        query.SQL.Add("AND cliente = " + query.StrQuoted(cliente, true, true));
        query.SetActive(true);
        cantidad = query.RecordCount();
        if (cantidad == 1) {
            leerArticulo(query, art);
        }
    } catch (const std::exception&) {
        limpiarArticulo(art);
    }
}

}  // namespace reservas

namespace ingresos {

articulo getArticulo(TVelQuery& query, int codigo) {
    articulo a;
    nuevaSentencia(query);
    query.SQL.Add("SELECT a.codigo, a.codartcliA, a.NombreA, a.barcode");
    query.SQL.Add("FROM BELKO061 a");
    query.SQL.Add("WHERE a.codigo = " + std::to_string(codigo));
    query.SetActive(true);
    if (!query.Eof()) {
        leerArticulo(query, a);
    }
    return a;
}

articulo getArticuloPorBarcode(TVelQuery& query, const std::string& barcode,
                               const std::string& cliente) {
    articulo a;
    if (barcode.empty()) {
        return a;
    }
    nuevaSentencia(query);
    query.SQL.Add("SELECT codigo, codArtCliA, NombreA, barcode");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
    if (!cliente.empty()) {
        query.SQL.Add("and cliente = " + query.StrQuoted(cliente, true, true));
    }
    query.SetActive(true);
    if (!query.Eof()) {
        leerArticulo(query, a);
    }
    return a;
}

}  // namespace ingresos

int contarArticulosPorBarcode(TVelQuery& query, const std::string& barcode,
                              const std::string& cliente) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT COUNT(codigo)");
    query.SQL.Add("FROM BELKO061");
    query.SQL.Add("WHERE barcode = " + query.StrQuoted(barcode, true, true));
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
    query.SQL.Add("AND categoria <> " + std::to_string(categoria));
    query.SetActive(true);
    return !query.Eof();
}
