/*
 * Checks how the operations a device performs on a document are recorded in ZQM00040, running
 * against the demo database of each engine. A sequence is identified by document, operation type,
 * header state and device, and orden numbers its rows. setDispositivoOper adds a row when the
 * operation differs from the last one and returns the operation now current, which
 * getDispositivoUltimaOperacion reads back. Faults are put in through database triggers, so the
 * tests see how refused inserts and updates end. Each test uses document codes of its own, which
 * keeps its row counts independent.
 */
#include "records/zq_dispositivos.h"

#include "records/zq_cabezal.h"
#include "registros_fixture.h"

namespace {

using DispositivosTest = RegistrosTest;

// The sequence of device PDA1 on reservation `documento` in state 3.
TSecuenciaDispositivo reservaDePda1(int documento) {
    return {.documento = documento,
            .tipo = TTipoOperacion::Reserva,
            .estado = 3,
            .dispositivo = "PDA1"};
}

TEST_P(DispositivosTest, OperationSequenceAcrossStates) {
    const TSecuenciaDispositivo pda1 = reservaDePda1(920001);
    // Each variant differs from pda1 in a single key field, so a new sequence can be put down to
    // that field alone.
    TSecuenciaDispositivo pda1Estado4 = pda1;
    pda1Estado4.estado = 4;
    TSecuenciaDispositivo pda2 = pda1;
    pda2.dispositivo = "PDA2";

    // A sequence without rows reads as operation 0, which is also what a failed first write
    // returns further down.
    EXPECT_EQ(getDispositivoUltimaOperacion(pagina(), pda1), 0);
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = pda1, .cliente = 17, .operacion = 1}), 1);
    EXPECT_EQ(valor("SELECT orden FROM ZQM00040 WHERE codigo = 920001"), "1");
    EXPECT_EQ(valor("SELECT cliente FROM ZQM00040 WHERE codigo = 920001"), "17");
    EXPECT_EQ(valor("SELECT fecha FROM ZQM00040 WHERE codigo = 920001"), fechaHoy());
    EXPECT_EQ(valor("SELECT hora FROM ZQM00040 WHERE codigo = 920001").size(), 8u);

    // The same operation again: nothing written.
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = pda1, .cliente = 17, .operacion = 1}), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 920001"), 1);

    // A new header state starts a new sequence; another device its own.
    EXPECT_EQ(
        setDispositivoOper(pagina(), {.secuencia = pda1Estado4, .cliente = 17, .operacion = 1}), 1);
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = pda2, .cliente = 17, .operacion = 1}), 1);
    // The three rows are PDA1 in state 3, PDA1 in state 4 and PDA2 in state 3, each numbered from
    // 1.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 920001 AND orden = 1"), 3);

    // Another operation in the same state: the next row of the sequence.
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = pda1, .cliente = 17, .operacion = 2}), 2);
    EXPECT_EQ(getDispositivoUltimaOperacion(pagina(), pda1), 2);
    EXPECT_EQ(valor("SELECT operacion FROM ZQM00040 WHERE codigo = 920001 AND estado = 3 AND "
                    "dispositivo = 'PDA1' AND orden = 2"),
              "2");

    // The checks count back from the end of the log, so the setDispositivoOper call for operation
    // 2 must be the last to have logged: first the comparison of 2 with 1, then the new orden.
    const auto& log = pagina().registro.lineasLog();
    EXPECT_NE(log.back().find(" - Seteo orden para la operacion"), std::string::npos);
    EXPECT_NE(log[log.size() - 2].find(" - Operacion: 2 <> ultima operacion: 1"),
              std::string::npos);
}

TEST_P(DispositivosTest, DeviceNameWithAQuote) {
    const TSecuenciaDispositivo comilla{
        .documento = 920002, .tipo = TTipoOperacion::Ingreso, .estado = 3, .dispositivo = "PDA'1"};
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = comilla, .operacion = 1}), 1);
    EXPECT_EQ(valor("SELECT dispositivo FROM ZQM00040 WHERE codigo = 920002"), "PDA'1");
    EXPECT_EQ(getDispositivoUltimaOperacion(pagina(), comilla), 1);
}

TEST_P(DispositivosTest, RefusedInsertsAreLoggedRetriedAndBounded) {
    // Puts the sequence at orden 5 without an operation, so the next number to try is 6. Type 2 is
    // the stored form of Reserva; with another type this row would belong to a different sequence.
    ejecutar(
        "INSERT INTO ZQM00040 (codigo, cliente, tipo, estado, dispositivo, orden) "
        "VALUES (920003, 0, 2, 3, 'PDA1', 5)");
    const auto fallos = [this] {
        // Counts over the whole log, which is not emptied between the cases, so the expected
        // totals below add up: 2, then kIntentosReserva more, then 1 more.
        int n = 0;
        for (const auto& linea : pagina().registro.lineasLog()) {
            n += linea.ends_with(" - Fallo insert en tabla");
        }
        return n;
    };
    // The next numbers, 6 and 7, are taken by another device: each is logged and the next tried.
    ocuparClaves("ZQM00040", "NEW.codigo = 920003 AND NEW.orden < 8");
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = reservaDePda1(920003), .operacion = 1}),
              1);
    EXPECT_EQ(valor("SELECT MAX(orden) FROM ZQM00040 WHERE codigo = 920003"), "8");
    EXPECT_EQ(fallos(), 2);  // 6 and 7
    quitarFallas();

    // Every number taken: after the bound, the previous operation.
    ocuparClaves("ZQM00040", "NEW.codigo = 920004");
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = reservaDePda1(920004), .operacion = 1}),
              0);
    quitarFallas();
    EXPECT_EQ(fallos(), 2 + kIntentosReserva);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 920004"), 0);

    // A failure that is no taken key (a lost connection, say) ends the attempts at once.
    hacerFallar("ZQM00040", "INSERT", "NEW.codigo = 920006");
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = reservaDePda1(920006), .operacion = 1}),
              0);
    quitarFallas();
    // One line more than before: the failed insert is logged once and no second number is tried.
    EXPECT_EQ(fallos(), 2 + kIntentosReserva + 1);
}

TEST_P(DispositivosTest, AFailedCompletionKeepsThePreviousOperation) {
    // Only updates fail here, so the insert that reserves the row passes and the step that
    // completes it is refused. The call then returns 0, the operation before it.
    hacerFallar("ZQM00040", "UPDATE", "NEW.codigo = 920005");
    EXPECT_EQ(setDispositivoOper(pagina(), {.secuencia = reservaDePda1(920005), .operacion = 1}),
              0);
    quitarFallas();
    EXPECT_EQ(valor("SELECT operacion FROM ZQM00040 WHERE codigo = 920005"), "");
}

PROBAR_EN_MOTORES(DispositivosTest, kMotoresDemo);

}  // namespace
