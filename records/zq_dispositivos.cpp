/*
 * Keeps numbered rows of operations in ZQM00040, one sequence for each document, kind, state and
 * device. A write compares the new operation with the latest one read on cons2. If they differ, it
 * works on cons1: it takes the next orden, inserts a row without its operation, then completes
 * that row with the operation, date and time. The reads and the update share one WHERE filter, so
 * they address the same sequence.
 */
#include "records/zq_dispositivos.h"

#include "base/hora_local.h"
#include "base/texto.h"
#include "records/zq_cabezal.h"

namespace {

// The WHERE lines that pick the device's sequence for a document.
void agregarFiltroSecuencia(TVelQuery& q, const TSecuenciaDispositivo& secuencia,
                            const char* estadoIgual) {
    q.SQL.Add("WHERE codigo = " + std::to_string(secuencia.documento));
    q.SQL.Add("AND tipo = " + std::to_string(numeroDe(secuencia.tipo)));
    // estadoIgual must bring the AND, the column and the equals sign, because only the number is
    // appended here.
    q.SQL.Add(estadoIgual + std::to_string(secuencia.estado));
    q.SQL.Add("AND dispositivo = " + q.StrQuoted(secuencia.dispositivo, true, true));
}

// The operation of the sequence's latest row on `q`; 0 when there is none. Throws DBError.
int leerUltimaOperacion(TVelQuery& q, const TSecuenciaDispositivo& secuencia) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT orden,operacion FROM ZQM00040");
    agregarFiltroSecuencia(q, secuencia, "AND estado= ");
    // Descending orden puts the newest row first, so reading a single row is enough.
    q.SQL.Add("order by orden desc");
    q.SetActive(true);
    return q.Eof() ? 0 : q.FieldByName("operacion").AsInteger();
}

}  // namespace

std::string fechaHoy() {
    // One clock reading serves all three parts, so they belong to the same day; 5 March 2024 gives
    // "20240305".
    const THoraLocal t = horaLocalAhora();
    return conCeros(t.anio, 4) + conCeros(t.mes, 2) + conCeros(t.dia, 2);
}

std::string horaAhora() {
    const THoraLocal t = horaLocalAhora();
    return conCeros(t.hora, 2) + ":" + conCeros(t.minuto, 2) + ":" + conCeros(t.segundo, 2);
}

int getDispositivoUltimaOperacion(TPagina& pagina, const TSecuenciaDispositivo& secuencia) {
    if (pagina.cons2 == nullptr) {
        return 0;
    }
    try {
        return leerUltimaOperacion(*pagina.cons2, secuencia);
    } catch (const std::exception&) {
        // cargarLineas calls this after building its entries; an exception here would make it lose
        // them over a value that is only shown.
        return 0;
    }
}

int setDispositivoOper(TPagina& pagina, const TOperacionDispositivo& operacion) {
    const TSecuenciaDispositivo& secuencia = operacion.secuencia;
    const int ope = operacion.operacion;
    // Whether a row is written, and its number, depend on these reads: their failures are let
    // through, never taken for an empty sequence.
    const int ultima = pagina.cons2 != nullptr ? leerUltimaOperacion(*pagina.cons2, secuencia) : 0;
    pagina.registro.escribirLog("Obtengo ultima operacion del dispositivo");
    // Repeating the operation in force adds no row: with 1 as the latest, another 1 returns here.
    // An empty sequence counts as 0, so operation 0 writes nothing there.
    if (ope == ultima) {
        return ope;
    }
    pagina.registro.escribirLog("Operacion: " + std::to_string(ope) +
                                " <> ultima operacion: " + std::to_string(ultima));
    if (pagina.cons1 == nullptr) {
        return ultima;
    }
    TVelQuery& q = *pagina.cons1;

    nuevaSentencia(q);
    q.SQL.Add("SELECT MAX(orden)");
    q.SQL.Add("FROM ZQM00040");
    agregarFiltroSecuencia(q, secuencia, "AND estado = ");
    q.SetActive(true);
    // MAX returns a row even when nothing matches, holding NULL, which has to read as 0 for a
    // sequence to start at 1. A highest orden of 4 gives 5.
    int candidato = (q.Eof() ? 0 : q.Fields(0).AsInteger()) + 1;

    bool insertado = false;
    // Another writer may take the number between the MAX and the insert. If 5 is taken, the next
    // attempt uses 6 without reading the table again, and candidato stays at the number that went
    // in.
    for (int intento = 0; intento < kIntentosReserva && !insertado; ++intento) {
        nuevaSentencia(q);
        q.SQL.Add("INSERT INTO ZQM00040 (codigo,cliente,tipo,estado,dispositivo,orden)");
        q.SQL.Add("values (");
        q.SQL.Add(std::to_string(secuencia.documento) + "," + std::to_string(operacion.cliente) +
                  "," + std::to_string(numeroDe(secuencia.tipo)) + "," +
                  std::to_string(secuencia.estado));
        q.SQL.Add("," + q.StrQuoted(secuencia.dispositivo, true, true) + "," +
                  std::to_string(candidato));
        q.SQL.Add(")");
        try {
            q.ExecSQL();
            insertado = true;
        } catch (const DBError& e) {
            pagina.registro.escribirLog("Fallo insert en tabla");
            pagina.registro.escribirLog(q.SQL.Text());
            if (!esClaveTomada(e, q.enTransaccion())) {
                return ultima;  // not a taken key: trying more numbers would not help
            }
            ++candidato;
        }
    }
    // After the last refusal candidato has already moved on to a number that was not tried, so the
    // update below must not run with it.
    if (!insertado) {
        return ultima;
    }
    pagina.registro.escribirLog("Seteo orden para la operacion");

    try {
        nuevaSentencia(q);
        q.SQL.Add("update ZQM00040 set");
        q.SQL.Add("operacion = " + std::to_string(ope));
        q.SQL.Add(",fecha = " + q.StrQuoted(fechaHoy(), true, true));
        q.SQL.Add(",hora = " + q.StrQuoted(horaAhora(), true, true));
        agregarFiltroSecuencia(q, secuencia, "AND estado = ");
        // Without orden the update would overwrite the operation, date and time of every earlier
        // row in the sequence.
        q.SQL.Add("AND orden = " + std::to_string(candidato));
        q.ExecSQL();
        return ope;
    } catch (const std::exception&) {
        return ultima;
    }
}
