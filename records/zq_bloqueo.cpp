#include "records/zq_bloqueo.h"

#include "records/zq_cabezal.h"

void bloquearDocumento(TVelQuery& q, const TTransaccion& transaccion, TTipoOperacion tipo,
                       int codigo) {
    const std::string documento = std::to_string(codigo);
    switch (transaccion.motor()) {
        case TMotorSql::PostgreSQL:
            nuevaSentencia(q);
            q.SQL.Add("SELECT pg_advisory_xact_lock(" + std::to_string(numeroDe(tipo)) + ", " +
                      documento + ")");
            q.SetActive(true);
            q.SetActive(false);
            return;
        case TMotorSql::MySQL:
            nuevaSentencia(q);
            q.SQL.Add(std::string("SELECT codigo FROM ") +
                      (tipo == TTipoOperacion::Ingreso ? "BELKO063A" : "BELKO085"));
            q.SQL.Add("WHERE codigo = " + documento + " FOR UPDATE");
            q.SetActive(true);
            q.SetActive(false);
            return;
        default:
            return;
    }
}

std::unique_ptr<TTransaccion> abrirUnidadDocumento(TPagina& pagina, TTipoOperacion tipo,
                                                   int codigo) {
    try {
        auto unidad =
            std::make_unique<TTransaccion>(*pagina.conexionDeposito, pagina.esperaBloqueo());
        bloquearDocumento(*pagina.cons2, *unidad, tipo, codigo);
        return unidad;
    } catch (const std::exception&) {
        pagina.errorActual = armarError(400, tipo);
        return nullptr;
    }
}

void confirmarUnidad(TPagina& pagina, TTransaccion& unidad, TTipoOperacion tipo) {
    if (pagina.errorActual.codigo != 0) {
        return;
    }
    try {
        unidad.confirmar();
    } catch (const std::exception&) {
        pagina.errorActual = armarError(400, tipo);
    }
}
