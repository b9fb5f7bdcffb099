/*
 * Sorts database failures by SQLSTATE and native code, and builds the layer's own errors with
 * codes chosen from the same scheme.
 */
#include "dataaccess/db_error.h"

#include "base/texto.h"

bool esClaveRepetida(const DBError& error) {
    const std::string& estado = error.sqlState();
    const long nativo = error.nativeCode();
    if (estado == "23505") {
        return true;
    }
    // Native numbers belong to one engine, so class 23 must agree before 1062 or 1586 counts.
    if (estado.starts_with("23") &&
        (nativo == kMysqlClaveRepetida || nativo == kMysqlClaveRepetidaNombrada)) {
        return true;
    }
    // The upper-cased message decides for SQLite: "UNIQUE constraint failed: t.a" passes, "NOT
    // NULL constraint failed: t.a" does not.
    const std::string mensaje = mayusculas(error.what());
    return nativo == kSqliteRestriccion && (mensaje.find("UNIQUE") != std::string::npos ||
                                            mensaje.find("PRIMARY KEY") != std::string::npos);
}

// Needs both codes: PostgreSQL's serialization failure, 40001 with another native number, gives
// false.
bool esTransaccionDeshecha(const DBError& error) {
    return error.nativeCode() == kMysqlConflicto && error.sqlState() == "40001";
}

// The prefix test also accepts the 08003 of errorSinConexion.
bool esConexionCaida(const DBError& error) {
    const std::string& estado = error.sqlState();
    const long nativo = error.nativeCode();
    return estado.starts_with("08") || estado == "57P01" || estado == "57P02" ||
           nativo == kMysqlConexionTerminada || nativo == kMysqlServidorAusente ||
           nativo == kMysqlConexionPerdida || nativo == kMysqlConexionPerdidaDetalle ||
           nativo == kMysqlEscrituraFallida;
}

// 1213 with 40001 gives true outside a transaction, false inside; a repeated key gives true in
// both.
bool esClaveTomada(const DBError& error, bool enTransaccion) {
    return esClaveRepetida(error) || (!enTransaccion && esTransaccionDeshecha(error));
}

DBError errorSinConexion(const std::string& mensaje) {
    return DBError(mensaje, "08003", 0);
}

DBError errorSqliteOcupada() {
    return DBError("database is locked", "HY000", kSqliteOcupada);
}

DBError errorConflicto(const std::string& mensaje) {
    return DBError(mensaje, "40001", kMysqlConflicto);
}

// HY000 with 0 satisfies none of the tests above, so esClaveTomada answers false for it.
DBError errorSinReserva(const std::string& que, const std::string& tabla,
                        const std::string& motivo) {
    return DBError("cannot reserve " + que + " in " + tabla + ": " + motivo, "HY000", 0);
}

DBError errorTransaccionPerdida(const std::string& causa) {
    return DBError("the database rolled the transaction back at a failed statement (" + causa +
                       "): nothing more of it runs",
                   "40000", 0);
}
