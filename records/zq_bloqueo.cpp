#include "records/zq_bloqueo.h"

#include "records/zq_cabezal.h"

void bloquearConEscritura(TVelQuery& q, int clase, int clave, const std::string& tablaAnfitrion) {
    constexpr long kTablaInexistente = 1146;
    nuevaSentencia(q);
    q.SQL.Add("INSERT INTO ZQMBLOQUEOS (clase, clave, veces)");
    q.SQL.Add("VALUES (" + std::to_string(clase) + ", " + std::to_string(clave) + ", 1)");
    q.SQL.Add("ON DUPLICATE KEY UPDATE veces = veces + 1");
    try {
        q.ExecSQL();
        return;
    } catch (const DBError& e) {
        if (e.nativeCode() != kTablaInexistente) {
            throw;
        }
    }
    nuevaSentencia(q);
    q.SQL.Add("SELECT codigo FROM " + tablaAnfitrion);
    q.SQL.Add("WHERE codigo = " + std::to_string(clave) + " FOR UPDATE");
    q.SetActive(true);
    q.SetActive(false);
}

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
            bloquearConEscritura(q, numeroDe(tipo), codigo,
                                 tipo == TTipoOperacion::Ingreso ? "BELKO063A" : "BELKO085");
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
