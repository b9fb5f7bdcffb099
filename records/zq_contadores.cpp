#include "records/zq_contadores.h"

namespace {

// Inserts a zero row for the client of `articulo` (the empty name when the
// article does not exist).
void agregarCliente(TVelQuery& q, int articulo) {
    nuevaSentencia(q);
    q.SQL.Add("select cliente from BELKO061");
    q.SQL.Add("where codigo=" + std::to_string(articulo));
    q.SetActive(true);
    const std::string cliente = q.Eof() ? "" : q.Fields(0).AsString();
    nuevaSentencia(q);
    q.SQL.Add("insert into ZQM00041 (cliente,cantidading,cantidadres,cantidadsal) values (" +
              q.StrQuoted(cliente, true, true) + ",0,0,0)");
    q.ExecSQL();
}

}  // namespace

int getCantidadCliente(TPagina& pagina, int articulo, TContadorCliente contador) {
    if (pagina.cons1 == nullptr) {
        throw DBError("No hay conexion con la base de datos", "08003", 0);
    }
    TVelQuery& q = *pagina.cons1;
    nuevaSentencia(q);
    q.SQL.Add(contador == TContadorCliente::Reservas
                  ? "select rc.cantidadres from ZQM00041 rc, BELKO061 a"
                  : "select rc.cantidading from ZQM00041 rc, BELKO061 a");
    q.SQL.Add("where a.codigo=" + std::to_string(articulo));
    q.SQL.Add("and a.cliente=rc.cliente");
    bool hayFila = false;
    int valor = 0;
    try {
        q.SetActive(true);
        hayFila = !q.Eof();
        if (hayFila) {
            valor = q.Fields(0).AsInteger();
        }
    } catch (const DBError&) {
        nuevaSentencia(q);
        q.SQL.Add(
            "create table ZQM00041 (cliente varchar(200), cantidading integer, cantidadres "
            "integer, cantidadsal integer)");
        q.ExecSQL();
        agregarCliente(q, articulo);
        return 0;
    }
    if (!hayFila) {
        agregarCliente(q, articulo);
        return 0;
    }
    return valor;
}
