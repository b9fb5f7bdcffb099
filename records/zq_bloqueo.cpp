#include "records/zq_bloqueo.h"

#include <chrono>

#include "records/zq_cabezal.h"

void bloquearConEscritura(TVelQuery& q, int clase, int clave, const std::string& tablaAnfitrion) {
    nuevaSentencia(q);
    q.SQL.Add("INSERT INTO ZQMBLOQUEOS (clase, clave, veces)");
    q.SQL.Add("VALUES (" + std::to_string(clase) + ", " + std::to_string(clave) + ", 1)");
    q.SQL.Add("ON DUPLICATE KEY UPDATE veces = veces + 1");
    try {
        q.ExecSQL();
        return;
    } catch (const DBError& e) {
        if (e.nativeCode() != kMysqlTablaInexistente) {
            throw;
        }
    }
    nuevaSentencia(q);
    q.SQL.Add("SELECT codigo FROM " + tablaAnfitrion);
    q.SQL.Add("WHERE codigo = " + std::to_string(clave) + " FOR UPDATE");
    q.SetActive(true);
    q.SetActive(false);
}

void bloquearEnTransaccion(TVelQuery& q, const TTransaccion& transaccion, int clase, int clave,
                           const std::string& tablaAnfitrion) {
    switch (transaccion.motor()) {
        case TMotorSql::PostgreSQL:
            nuevaSentencia(q);
            q.SQL.Add("SELECT pg_advisory_xact_lock(" + std::to_string(clase) + ", " +
                      std::to_string(clave) + ")");
            q.SetActive(true);
            q.SetActive(false);
            return;
        case TMotorSql::MySQL:
            bloquearConEscritura(q, clase, clave, tablaAnfitrion);
            return;
        default:
            return;
    }
}

void bloquearDocumento(TVelQuery& q, const TTransaccion& transaccion, TTipoOperacion tipo,
                       int codigo) {
    bloquearEnTransaccion(q, transaccion, numeroDe(tipo), codigo,
                          tipo == TTipoOperacion::Ingreso ? "BELKO063A" : "BELKO085");
}

void crearFilaBloqueo(TVelQuery& q, int clase, int clave) {
    try {
        // A plain read never waits for the unit holding the row; inserting an existing row
        // would (the duplicate is checked under a shared lock).
        nuevaSentencia(q);
        q.SQL.Add("SELECT veces FROM ZQMBLOQUEOS");
        q.SQL.Add("WHERE clase = " + std::to_string(clase) +
                  " AND clave = " + std::to_string(clave));
        q.SetActive(true);
        const bool existe = !q.Eof();
        q.SetActive(false);
        if (existe) {
            return;
        }
        nuevaSentencia(q);
        q.SQL.Add("INSERT IGNORE INTO ZQMBLOQUEOS (clase, clave, veces)");
        // Starting at 0 lets the first lock raise veces to 1, the same value the upsert gives when
        // it has to insert the row itself.
        q.SQL.Add("VALUES (" + std::to_string(clase) + ", " + std::to_string(clave) + ", 0)");
        q.ExecSQL();
    } catch (const DBError&) {
        // Without the lock table the host row is locked instead; any other failure of the
        // connection shows when the unit begins.
    }
}

namespace {

// With a key recorded for the device: the recorded answer when it was recorded for the same
// request, else error kErrorClaveOtrosDatos; true then, and the unit runs nothing.
bool respondidaAntes(TPagina& pagina, TTipoOperacion tipo) {
    TEscritura& escritura = pagina.escritura;
    const auto guardada = buscarClave(*pagina.cons2, pagina.dispositivo(), *escritura.clave);
    if (!guardada) {
        return false;
    }
    if (guardada->resumen == escritura.resumen) {
        escritura.respuesta = guardada->respuesta;
        escritura.repetida = true;
    } else {
        pagina.errorActual = armarError(kErrorClaveOtrosDatos, tipo);
    }
    return true;
}

// Inside the unit, before it commits: the answer recorded under the key (built now, as it will
// be sent) and the journal row. False when building the answer set an error: the unit is then
// not kept.
bool registrarEnUnidad(TPagina& pagina) {
    TEscritura& escritura = pagina.escritura;
    const std::string dispositivo = pagina.dispositivo();
    if (escritura.clave) {
        escritura.respuesta = escritura.armarRespuesta();
        if (pagina.errorActual.codigo != 0) {
            return false;
        }
        grabarClave(*pagina.cons2, dispositivo, escritura, *escritura.respuesta);
    }
    grabarDiario(*pagina.cons2, dispositivo, escritura, 0);
    return true;
}

}  // namespace

void ejecutarUnidadDocumento(TPagina& pagina, TTipoOperacion tipo, int codigo,
                             const TPasosUnidad& pasos) {
    if (pagina.errorActual.codigo != 0) {
        return;
    }
    TEscritura& escritura = pagina.escritura;
    const std::size_t lineasLog = pagina.registro.lineasLog().size();
    bool guardada = false;
    // Counted as a wait once the lock is had; as a failed lock otherwise (frame/metricas.h).
    bool conBloqueo = false;
    try {
        if (pagina.conexionDeposito->motor() == TMotorSql::MySQL) {
            crearFilaBloqueo(*pagina.cons2, numeroDe(tipo), codigo);
        }
        const auto antesDelBloqueo = std::chrono::steady_clock::now();
        TTransaccion unidad(*pagina.conexionDeposito, pagina.esperaBloqueo());
        bloquearDocumento(*pagina.cons2, unidad, tipo, codigo);
        conBloqueo = true;
        pagina.medidas.esperasBloqueo.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - antesDelBloqueo)
                .count());
        // Looked up only once the lock is held: a request sent again while the first still
        // runs waits here and then finds its answer.
        if (escritura.activa && escritura.clave && respondidaAntes(pagina, tipo)) {
            return;
        }
        pasos(unidad);
        if (pagina.errorActual.codigo == 0 && (!escritura.activa || registrarEnUnidad(pagina))) {
            unidad.confirmar();
            guardada = true;
        }
        // Not confirmed: the unit's destructor rolls it back.
    } catch (const std::exception&) {
        // The lock was not had, a step's read or write failed, or the commit did: whatever the
        // unit wrote is rolled back already.
        pagina.errorActual = armarError(400, tipo);
        pagina.medidas.bloqueosFallidos += conBloqueo ? 0 : 1;
    }
    escritura.enDiario = guardada && escritura.activa;
    if (!guardada && escritura.respuesta && !escritura.repetida) {
        // An answer built for a unit that was not kept: it is built again, from the lines the
        // log had before it.
        escritura.respuesta.reset();
        pagina.registro.volverA(lineasLog);
    }
}
