/*
 * Checks how a document header's state is read and updated and how pick line numbers are reserved,
 * on each engine of the demo. The tests seed rows with SQL, call the functions through the
 * fixture's page or its query, and read the tables back. Rows stay in a database shared by the
 * whole program, so each test keeps to its own document codes. Simulated insert failures must be
 * lifted before a later reservation can succeed.
 */
#include "records/zq_cabezal.h"

#include "registros_fixture.h"

namespace {

using CabezalTest = RegistrosTest;

TEST_P(CabezalTest, HeaderStateWithAndWithoutAdjustment) {
    ejecutar("INSERT INTO ZQM00005 (codigo, estado) VALUES (910005, 5)");
    ejecutar("INSERT INTO ZQM00005 (codigo, estado) VALUES (910006, -1)");
    struct Caso {
        int codigo;
        TTipoOperacion tipo;
        int sinAjuste;
        int conAjuste;
    };
    constexpr auto kReserva = TTipoOperacion::Reserva;
    // With the adjustment, 0 and -1 both come back as 3, while 5 is kept. Document 910005 has a
    // stored 5, so a 0 for the last three kinds shows that its row was not read.
    const Caso casos[] = {
        {910004, kReserva, 0, 3},  // no header row
        {910005, kReserva, 5, 5},
        {910006, kReserva, -1, 3},
        // Kinds without tables run no query.
        {910005, TTipoOperacion::Ninguna, 0, 3},
        {910005, static_cast<TTipoOperacion>(0), 0, 3},
        {910005, static_cast<TTipoOperacion>(9), 0, 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.codigo) + "/" + std::to_string(numeroDe(c.tipo)));
        EXPECT_EQ(getCabezalEstado(pagina(), c.codigo, c.tipo, false), c.sinAjuste);
        EXPECT_EQ(getCabezalEstado(pagina(), c.codigo, c.tipo, true), c.conAjuste);
    }
    // The direct read applies no adjustment: -1 comes back as stored, and a missing row gives 0.
    EXPECT_EQ(leerEstadoCabezal(cons1(), 910006, TTipoOperacion::Reserva), -1);
    EXPECT_EQ(leerEstadoCabezal(cons1(), 910004, TTipoOperacion::Reserva), 0);
}

TEST_P(CabezalTest, NextPickLineOnEmptyAndFilledDocuments) {
    EXPECT_EQ(nuevaLineaPickeo(cons1(), 910010, TTipoOperacion::Reserva), 1);
    ejecutar("INSERT INTO ZQM00003 (codigo, orden) VALUES (910011, 7)");
    EXPECT_EQ(nuevaLineaPickeo(cons1(), 910011, TTipoOperacion::Ingreso), 8);
    EXPECT_EQ(nuevaLineaPickeo(cons1(), 910011, TTipoOperacion::Ingreso), 9);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00003 WHERE codigo = 910011"), 3);
    // A reserved line has no state yet. The count above proves the row exists, since valor() also
    // gives "" without rows.
    EXPECT_EQ(valor("SELECT estado FROM ZQM00003 WHERE codigo = 910011 AND orden = 9"), "");
}

// Taken keys are retried up to the bound; any other failure ends the attempts at once with the
// database's own error.
TEST_P(CabezalTest, PickLineReservationGivesUpWhenInsertsKeepFailing) {
    // Returns the error's text, or a marker that fails the checks below if the reservation
    // unexpectedly succeeds.
    const auto fallaDe = [this] {
        try {
            nuevaLineaPickeo(cons1(), 910012, TTipoOperacion::Reserva);
        } catch (const DBError& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    ocuparClaves("ZQM00006", "NEW.codigo = 910012");
    const std::string tomadas = fallaDe();
    EXPECT_TRUE(tomadas.starts_with("cannot reserve a line in ZQM00006")) << tomadas;
    quitarFallas();
    hacerFallar("ZQM00006", "INSERT", "NEW.codigo = 910012");
    const std::string otra = fallaDe();
    EXPECT_NE(otra.find("falla de prueba"), std::string::npos) << otra;
    EXPECT_EQ(otra.find("cannot reserve"), std::string::npos) << otra;
    quitarFallas();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 910012"), 0);
    EXPECT_EQ(nuevaLineaPickeo(cons1(), 910012, TTipoOperacion::Reserva), 1);
}

TEST_P(CabezalTest, HeaderUpdate) {
    ejecutar("INSERT INTO ZQM00002 (codigo, estado) VALUES (910020, 3)");
    actualizarEstadoCabezal(cons1(), 910020, 4, TTipoOperacion::Ingreso);
    EXPECT_EQ(valor("SELECT estado FROM ZQM00002 WHERE codigo = 910020"), "4");
    // A document without a header row: nothing inserted, no failure.
    actualizarEstadoCabezal(cons1(), 910021, 4, TTipoOperacion::Ingreso);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00002 WHERE codigo = 910021"), 0);
    try {
        actualizarEstadoCabezal(cons1(), 910020, 4,
                                TTipoOperacion::Auditoria);  // audit table: not in this database
        ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
        // The caller gets this fixed text, compared whole, instead of the database's own message.
        EXPECT_STREQ(e.what(), "No se pudo actualizar los datos del cabezal del documento");
    }
}

PROBAR_EN_MOTORES(CabezalTest, kMotoresDemo);

}  // namespace
