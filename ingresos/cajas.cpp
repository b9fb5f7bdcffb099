#include "ingresos/cajas.h"

#include <exception>

namespace ingresos {

namespace {

// Opens the statement and reads its first column as a quantity: 0 when it is
// null, when there is no row and when the statement fails.
double primeraCantidad(TVelQuery& q) {
    try {
        q.SetActive(true);
        return q.Eof() ? 0.0 : q.Fields(0).AsFloat();
    } catch (const std::exception&) {
        return 0.0;
    }
}

}  // namespace

double getTotalEnCaja(TVelQuery& query, int codigo, int estado, const std::string& caja) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT sum(cantidad)");
    query.SQL.Add("FROM ZQM00003");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    query.SQL.Add("AND caja = " + query.StrQuoted(caja, true, true));
    return primeraCantidad(query);
}

double getCantidadDelDispositivo(TVelQuery& query, int codigo, int articulo, int estado,
                                 const std::string& dispositivo, const std::string& caja) {
    nuevaSentencia(query);
    query.SQL.Add("SELECT sum(cantidad)");
    query.SQL.Add("FROM ZQM00003");
    query.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    query.SQL.Add("AND articulo = " + std::to_string(articulo));
    query.SQL.Add("AND estado = " + std::to_string(estado));
    query.SQL.Add("AND dispositivo = " + query.StrQuoted(dispositivo, true, true));
    query.SQL.Add("AND caja = " + query.StrQuoted(caja, true, true));
    return primeraCantidad(query);
}

}  // namespace ingresos
