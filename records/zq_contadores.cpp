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

// Reads the counter of the client of `articulo` into `valor`; false when the client has no
// row. Throws DBError when the lookup fails (the table is missing).
bool leerContador(TVelQuery& q, int articulo, TContadorCliente contador, int& valor) {
    nuevaSentencia(q);
    q.SQL.Add(contador == TContadorCliente::Reservas
                  ? "select rc.cantidadres from ZQM00041 rc, BELKO061 a"
                  : "select rc.cantidading from ZQM00041 rc, BELKO061 a");
    q.SQL.Add("where a.codigo=" + std::to_string(articulo));
    q.SQL.Add("and a.cliente=rc.cliente");
    q.SetActive(true);
    if (q.Eof()) {
        return false;
    }
    valor = q.Fields(0).AsInteger();
    return true;
}

}  // namespace

int getCantidadCliente(TPagina& pagina, int articulo, TContadorCliente contador) {
    if (pagina.cons1 == nullptr) {
        throw errorSinConexion();
    }
    TVelQuery& q = *pagina.cons1;
    int valor = 0;
    try {
        if (leerContador(q, articulo, contador, valor)) {
            return valor;
        }
    } catch (const DBError&) {
        nuevaSentencia(q);
        q.SQL.Add(
            "create table ZQM00041 (cliente varchar(200), cantidading integer, cantidadres "
            "integer, cantidadsal integer)");
        try {
            q.ExecSQL();
        } catch (const DBError& fallaCreacion) {
            // Another device may have created the table since the lookup failed: then the
            // lookup works now and goes on from there; if it still fails, the create's own
            // failure is the one let through.
            bool hayFila = false;
            try {
                hayFila = leerContador(q, articulo, contador, valor);
            } catch (const DBError&) {
                throw fallaCreacion;
            }
            if (hayFila) {
                return valor;
            }
        }
    }
    agregarCliente(q, articulo);
    return 0;
}
