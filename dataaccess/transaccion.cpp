#include "dataaccess/transaccion.h"

#include "dataaccess/db_error.h"
#include "dataaccess/escritura_sqlite.h"
#include "dataaccess/odbc.h"
#include "dataaccess/turno_escritura.h"

namespace {

// A Galera unit that lost to another node's write, found at its commit.
DBError errorUnidadPerdida() {
    return errorConflicto("the database did not store the transaction: it lost to another write");
}

}  // namespace

TTransaccion::TTransaccion(DBConn& conexion, int segundosEspera)
    : FConexion(conexion.conexion(conexion.tipo)) {
    if (FConexion == nullptr || !FConexion->abierta()) {
        throw errorSinConexion();
    }
    const std::string segundos = std::to_string(segundosEspera);
    FMotor = FConexion->motor();
    switch (FMotor) {
        case TMotorSql::SQLite:
            tomarTurno(segundosEspera);
            enviarOrden("BEGIN IMMEDIATE");
            FConexion->transaccionPorSentencia(true);
            FAbierta = true;
            return;
        case TMotorSql::MySQL:
            enviarOrden("SET SESSION innodb_lock_wait_timeout = " + segundos);
            FGtidAntes = ultimoGtidEscrito();
            break;
        case TMotorSql::PostgreSQL:
            // Before the transaction, with automatic commit on, so that it stays for the next
            // ones: one round trip per session rather than one per unit.
            if (FConexion->segundosBloqueo() != segundosEspera) {
                enviarOrden("SET lock_timeout = '" + segundos + "s'");
                FConexion->segundosBloqueo(segundosEspera);
            }
            break;
        default:
            break;
    }
    FConexion->autoConfirmar(false);
    FAbierta = true;
    if (FGtidAntes) {
        // Marks the transaction as this unit's: see confirmarUnidadEntera.
        enviarOrden("SAVEPOINT " + std::string(kMarcaUnidad));
    }
}

TTransaccion::~TTransaccion() {
    if (FAbierta) {
        deshacer();
    }
}

void TTransaccion::confirmar() {
    if (FConexion->transaccionPerdida()) {
        // The server dropped the transaction at a failed statement; committing now would keep
        // only what ran after it (on SQLite nothing ran after it: the connection refused it).
        if (FMotor != TMotorSql::MySQL) {
            FConexion->exigirTransaccionViva();
        }
        throw errorConflicto(
            "the database rolled the transaction back: it conflicted with another write");
    }
    if (FMotor == TMotorSql::SQLite) {
        enviarOrden("COMMIT");
        FConexion->transaccionPorSentencia(false);
        FAbierta = false;
        FTurno.reset();
        return;
    }
    const bool escribio = FConexion->escribioEnTransaccion();
    if (FGtidAntes) {
        confirmarUnidadEntera();
    }
    FConexion->confirmar();
    FAbierta = false;
    // The commit stands once the server has answered it. Switching automatic commit back on is
    // one more round trip on MariaDB, lost when the server goes away right after the commit;
    // that failure must not report the commit as failed. The connection then stays out of
    // automatic commit, so it is not kept for another request (DBConn::Ocioso).
    try {
        FConexion->autoConfirmar(true);
    } catch (const DBError&) {
    }
    // On a Galera cluster a transaction that another node's write aborted can, now and then,
    // report its commit as done although it wrote nothing: the session's last written
    // write-set did not move. What the transaction wrote is then lost, and that is a failure.
    if (FGtidAntes && escribio && ultimoGtidEscrito() == FGtidAntes) {
        throw errorUnidadPerdida();
    }
}

void TTransaccion::confirmarUnidadEntera() {
    // A Galera node that aborts the unit for another node's write while a read of the unit is
    // under way may answer the read and say nothing of the abort: the unit's next statements
    // then run in a new transaction of their own, and committing would keep only them. The
    // savepoint set when the unit began lives only in the transaction it was set in.
    try {
        enviarOrden("RELEASE SAVEPOINT " + std::string(kMarcaUnidad));
    } catch (const DBError& e) {
        if (e.nativeCode() == kMysqlSavepointInexistente) {
            throw errorUnidadPerdida();
        }
        throw;
    }
}

std::optional<std::string> TTransaccion::ultimoGtidEscrito() {
    // Only a Galera node knows the function; elsewhere there is nothing to compare.
    try {
        TOdbcSentencia sentencia(FConexion);
        sentencia.ejecutar("SELECT @@wsrep_on, WSREP_LAST_WRITTEN_GTID()");
        std::string activo;
        std::string gtid;
        if (sentencia.siguiente() && sentencia.leerTexto(1, activo) && activo == "1" &&
            sentencia.leerTexto(2, gtid)) {
            return gtid;
        }
    } catch (const DBError&) {
    }
    return std::nullopt;
}

void TTransaccion::enviarOrden(const std::string& orden) {
    TOdbcSentencia sentencia(FConexion);
    sentencia.ejecutar(orden);
}

void TTransaccion::deshacer() noexcept {
    FAbierta = false;
    try {
        if (FMotor == TMotorSql::SQLite) {
            // A transaction SQLite rolled back by itself leaves nothing to roll back, unless it
            // is not known to be gone (TOdbcConexion::enTransaccionPorSentencia).
            const bool terminada =
                FConexion->transaccionPerdida() && !FConexion->enTransaccionPorSentencia();
            FConexion->transaccionPorSentencia(false);
            if (!terminada) {
                enviarOrden("ROLLBACK");
            }
        } else {
            FConexion->deshacer();
            FConexion->autoConfirmar(true);
        }
    } catch (const std::exception&) {
        // The connection is broken: the server drops the transaction with it. SQLite's lock
        // belongs to this process, so the session is closed to let it go.
        if (FMotor == TMotorSql::SQLite) {
            FConexion->cerrar();
        }
    }
    FTurno.reset();
}

void TTransaccion::tomarTurno(int segundosEspera) {
    const std::string archivo = archivoSqlite(FConexion);
    // A database in memory or a temporary one has no file, and no other process to wait for.
    if (!archivo.empty()) {
        FTurno = std::make_unique<TTurnoEscritura>(archivo, segundosEspera);
    }
}
