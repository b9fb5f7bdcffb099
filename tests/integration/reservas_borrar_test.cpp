// Removing picks with the picking program, on SQLite and PostgreSQL: the
// device's picks of one article go, in state 3 with their stock given back
// location by location; picks of other devices, articles and boxes stay; a
// failure leaves nothing of the undo.

#include "reservas_fixture.h"

namespace {

// Rows seeded, requests sent and rows read back all meet on this code. The query texts and request
// bodies spell 90001 out as a literal, so changing it here alone would make them miss the seeded
// rows.
constexpr int kReserva = 90001;

// Builds the whole body, CRLFs included, because the tests compare it byte for byte. The box total
// goes in unquoted, as a JSON number, and the error member defaults to the one for no error.
std::string respuesta(const std::string& ubicaciones, const std::string& totalEnCaja,
                      const std::string& errores = sinError()) {
    return "{\r\n\"articulo_ubicaciones\":\"" + ubicaciones +
           "\"\r\n,\"totalEnCaja\": " + totalEnCaja + "\r\n" + errores + "}\r\n";
}

// Each test starts from the same reservation and ledger, adds its own state and picks, sends the
// undo through borrar() and then reads the tables back with pickeos() and devoluciones().
class BorrarPickeosTest : public ReservasTest {
  protected:
    void SetUp() override {
        ReservasTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked about here
        // before any row is written.
        if (IsSkipped()) {
            return;
        }
        // Article 9001: 10 in at A-01 and 5 at B-02, 6 and 3 taken out by the picks below.
        sql(filas_reserva::documento(kReserva, "R-1") +
            filas_reserva::articulo(9001, "P-1", "Uno") +
            filas_reserva::articulo(9002, "P-2", "Dos") +
            filas_reserva::linea(kReserva, 1, 9001, 20) +
            filas_reserva::linea(kReserva, 2, 9002, 20) +
            filas_reserva::stock(900001, 9001, "A-01", 10) +
            filas_reserva::stock(900002, 9001, "A-01", 6, -1) +
            filas_reserva::stock(900003, 9001, "B-02", 5) +
            filas_reserva::stock(900004, 9001, "B-02", 3, -1));
    }

    // The device travels apart from the form body. An empty string stands for a request without a
    // registered device.
    TRespuestaCgi borrar(const std::string& cuerpo, const std::string& dispositivo = "PDA1") {
        return pedir("/borrar_pickeos", cuerpo, dispositivo);
    }

    // One string per pick with the columns joined by "|", so a pick without a location ends in a
    // bare "|". Picks of every state and device are read, which lets a test see what must survive.
    std::vector<std::string> pickeos() {
        return filas(
            "SELECT orden,estado,articulo,caja,cantidad,dispositivo,ubicacion FROM "
            "ZQM00006 WHERE codigo = 90001 ORDER BY orden");
    }

    // Filtering by the operation's code keeps the seeded stock movements out, so an empty result
    // means that no return was written. Sorting by location makes the comparison independent of
    // the order in which the returns were inserted.
    std::vector<std::string> devoluciones() {
        return filas(
            "SELECT tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,"
            "codigo_oper,dispositivo FROM ZQM00014 WHERE codigo_oper = 90001 ORDER BY "
            "ubicacion");
    }
};

TEST_P(BorrarPickeosTest, State3GivesTheStockBackPerLocationAndDeletesOnlyTheDevicesPicks) {
    sql(filas_reserva::estado(kReserva, 3) +
        filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 1, "PDA1", "A-01") +
        filas_reserva::pickeo(kReserva, 2, 3, 9001, "C1", 1, "PDA1", "A-01") +
        filas_reserva::pickeo(kReserva, 3, 3, 9001, "C1", 3, "PDA1", "B-02") +
        filas_reserva::pickeo(kReserva, 4, 3, 9001, "C1", 4, "PDA2", "A-01") +
        filas_reserva::pickeo(kReserva, 5, 3, 9002, "C1", 1, "PDA1", "A-01") +
        filas_reserva::pickeo(kReserva, 6, 4, 9001, "C1", 1, "PDA1"));
    // Box C9 matches no pick, yet the picks in boxes 0 and C1 go: in state 3 the box sent does not
    // narrow the undo.
    auto r = borrar("codigo=90001&articuloCodigo=9001&caja=C9");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // The locations are read after the returns: A-01 goes from 4 to 4 + 1 + 1 = 6 and B-02 from 2
    // to 2 + 3 = 5.
    EXPECT_EQ(r.cuerpo, respuesta("A-01(6.00) | B-02(5.00)", "0"));
    // Picks 1 and 2 share A-01 and come back as a single movement of 2, although they were in
    // different boxes.
    EXPECT_EQ(devoluciones(), (std::vector<std::string>{
                                  "1|9001|P-1 - Uno|2|A-01|" + hoy() + "|2|90001|PDA1",
                                  "1|9001|P-1 - Uno|3|B-02|" + hoy() + "|2|90001|PDA1",
                              }));
    // Each survivor differs from the deleted picks in one respect: 4 is of another device, 5 of
    // another article and 6 of another state.
    EXPECT_EQ(pickeos(),
              (std::vector<std::string>{"4|3|9001|C1|4|PDA2|A-01", "5|3|9002|C1|1|PDA1|A-01",
                                        "6|4|9001|C1|1|PDA1|"}));
    // Nothing left to undo: no movement, nothing deleted, the same locations.
    r = borrar("codigo=90001&articuloCodigo=9001");
    EXPECT_EQ(r.cuerpo, respuesta("A-01(6.00) | B-02(5.00)", "0"));
    // Still two returns: repeating the request must not give the same stock back twice.
    EXPECT_EQ(devoluciones().size(), 2u);
    EXPECT_EQ(pickeos().size(), 3u);
    // An article without stock anywhere.
    sql("DELETE FROM ZQM00014 WHERE articulo = 9001;");
    EXPECT_EQ(borrar("codigo=90001&articuloCodigo=9001").cuerpo, respuesta("No disponible", "0"));
}

TEST_P(BorrarPickeosTest, AnUndoSentFromAPageOfAnotherSiteIsRefusedAndChangesNothing) {
    // Both lists are set, so a request has to pass the origin check and the host check.
    siteCfg("ORIGENESPERMITIDOS=https://portal.example\r\nHOSTSPERMITIDOS=deposito\r\n");
    sql(filas_reserva::estado(kReserva, 3) +
        filas_reserva::pickeo(kReserva, 1, 3, 9001, "C1", 1, "PDA1", "A-01"));
    // Takes the headers by value and moves that copy into the request, so the const case tables
    // stay intact.
    const auto deshacer = [&](std::map<std::string, std::string> cabeceras) {
        return enviar({.ruta = "/borrar_pickeos",
                       .cuerpo = "codigo=90001&articuloCodigo=9001",
                       .dispositivo = "PDA1",
                       .otras = std::move(cabeceras)});
    };
    struct Caso {
        const char* nombre;
        std::map<std::string, std::string> cabeceras;
    };
    // Every case but those on the host sends the listed host, so the refusal can only come from
    // its origin or fetch-site header. "other port" shows that the same host name on port 8081 is
    // another origin.
    const Caso rechazados[] = {
        {"other origin", {{"HTTP_ORIGIN", "http://otro.example"}, {"HTTP_HOST", "deposito"}}},
        {"other port", {{"HTTP_ORIGIN", "http://deposito:8081"}, {"HTTP_HOST", "deposito"}}},
        {"null origin", {{"HTTP_ORIGIN", "null"}, {"HTTP_HOST", "deposito"}}},
        {"cross-site", {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_HOST", "deposito"}}},
        {"host not listed", {{"HTTP_HOST", "rebind.example"}}},
        {"no host while hosts are listed", {}},
    };
    for (const auto& caso : rechazados) {
        SCOPED_TRACE(caso.nombre);
        const auto r = deshacer(caso.cabeceras);
        EXPECT_EQ(r.status, 403) << r.cuerpo;
        EXPECT_TRUE(r.cuerpo.starts_with("<html><body><h1>Solicitud rechazada</h1>")) << r.cuerpo;
        // A refused undo leaves the pick in place, so the next case needs no new seed.
        EXPECT_EQ(pickeos(), std::vector<std::string>{"1|3|9001|C1|1|PDA1|A-01"});
        EXPECT_EQ(devoluciones(), std::vector<std::string>{});
    }
    // The listed origin, the programs' own, and none at all undo the pick.
    const Caso aceptados[] = {
        {"listed origin", {{"HTTP_ORIGIN", "https://portal.example"}, {"HTTP_HOST", "deposito"}}},
        {"own origin",
         {{"HTTP_ORIGIN", "https://deposito:8443"},
          {"HTTP_HOST", "deposito:8443"},
          {"HTTPS", "on"}}},
        {"no Origin", {{"HTTP_HOST", "deposito"}}},
    };
    // "own origin" is not in the configured list. It passes because scheme, host and port agree
    // with the request's own, and its host matches the listed "deposito" although it carries a
    // port.
    for (const auto& caso : aceptados) {
        SCOPED_TRACE(caso.nombre);
        // An accepted undo consumes the pick, so each case writes it again. The deletion first
        // clears the one left by the refused cases, which has the same reservation and order
        // number.
        sql("DELETE FROM ZQM00006 WHERE codigo = 90001;\n" +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "C1", 1, "PDA1", "A-01"));
        const auto r = deshacer(caso.cabeceras);
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(pickeos(), std::vector<std::string>{});
    }
}

TEST_P(BorrarPickeosTest, State4DeletesTheDevicesPicksOfTheBoxAndAnswersWhatTheBoxHolds) {
    sql(filas_reserva::estado(kReserva, 4) +
        filas_reserva::pickeo(kReserva, 1, 4, 9001, "C1", 2, "PDA1") +
        filas_reserva::pickeo(kReserva, 2, 4, 9001, "C2", 3, "PDA1") +
        filas_reserva::pickeo(kReserva, 3, 4, 9001, "C1", 4, "PDA2") +
        filas_reserva::pickeo(kReserva, 4, 4, 9002, "C1", 1, "PDA1") +
        filas_reserva::pickeo(kReserva, 5, 4, 9001, "", 5, "PDA1") +
        filas_reserva::pickeo(kReserva, 6, 3, 9001, "C1", 6, "PDA1", "A-01"));
    // Only pick 1 matches device, article, box and state together. The box total is then 4 of PDA2
    // plus 1 of article 9002, which makes 5; the 6 of pick 6 stay out because that pick is in
    // state 3.
    auto r = borrar("codigo=90001&articuloCodigo=9001&caja=C1");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // What box C1 still holds, of every device and article.
    EXPECT_EQ(r.cuerpo, respuesta("No disponible", "5"));
    EXPECT_EQ(pickeos(), (std::vector<std::string>{"2|4|9001|C2|3|PDA1|", "3|4|9001|C1|4|PDA2|",
                                                   "4|4|9002|C1|1|PDA1|", "5|4|9001||5|PDA1|",
                                                   "6|3|9001|C1|6|PDA1|A-01"}));
    // A blank box deletes the picks of the empty box only; the total covers every box.
    r = borrar("codigo=90001&articuloCodigo=9001&caja=");
    // Pick 5 is gone, and 3 + 4 + 1 = 8 remain in state 4 over boxes C1 and C2. The locations read
    // "No disponible" although A-01 and B-02 have stock, as state 4 does not list them.
    EXPECT_EQ(r.cuerpo, respuesta("No disponible", "8"));
    EXPECT_EQ(pickeos(),
              (std::vector<std::string>{"2|4|9001|C2|3|PDA1|", "3|4|9001|C1|4|PDA2|",
                                        "4|4|9002|C1|1|PDA1|", "6|3|9001|C1|6|PDA1|A-01"}));
    // Undoing in state 4 deletes picks without moving stock.
    EXPECT_TRUE(devoluciones().empty());
}

TEST_P(BorrarPickeosTest, ChecksAnswerWithoutTouchingAnything) {
    sql(filas_reserva::estado(kReserva, 3) +
        filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 1, "PDA1", "A-01"));
    struct Caso {
        std::string cuerpo;
        std::string dispositivo;
        std::string errores;
    };
    // A missing article code gets the same answer as an unknown one, and an unknown device the
    // same as none. The 401 answers also name the registration page.
    const Caso casos[] = {
        {"codigo=90001&articuloCodigo=9999", "PDA1", erroresJson(4, "No existe el articulo. ")},
        {"codigo=90001", "PDA1", erroresJson(4, "No existe el articulo. ")},
        {"codigo=0&articuloCodigo=9001", "PDA1", erroresJson(1, "Codigo incorrecto. ")},
        {"codigo=90001&articuloCodigo=9001", "",
         erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ", "registro.html")},
        {"codigo=90001&articuloCodigo=9001", "NADIE",
         erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ", "registro.html")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.cuerpo + " " + caso.dispositivo);
        // A rejected request answers with empty locations, unlike the "No disponible" of an undo
        // that ran or failed in the database.
        EXPECT_EQ(borrar(caso.cuerpo, caso.dispositivo).cuerpo, respuesta("", "0", caso.errores));
        EXPECT_EQ(pickeos().size(), 1u);
        EXPECT_TRUE(devoluciones().empty());
    }
}

TEST_P(BorrarPickeosTest, AFailureTakesBackTheReturnsAlreadyWritten) {
    struct Caso {
        const char* nombre;
        std::string tabla;
        std::string evento;
        std::string condicion;
    };
    // The conditions are SQL over the row being written or deleted. In the first case the count is
    // 0 for the first return, which goes in, and 1 for the second, which fails.
    const Caso casos[] = {
        // The second return of the request, whichever location comes first.
        {"second return", "ZQM00014", "INSERT",
         "NEW.tipo = 1 AND (SELECT COUNT(*) FROM ZQM00014 WHERE tipo = 1 AND codigo_oper = "
         "NEW.codigo_oper) >= 1"},
        // Every return written, then the picks cannot be deleted.
        {"deletion of the picks", "ZQM00006", "DELETE", "OLD.codigo = 90001"},
    };
    // Two locations are needed so that the undo writes two returns and can fail between them.
    sql(filas_reserva::estado(kReserva, 3) +
        filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 2, "PDA1", "A-01") +
        filas_reserva::pickeo(kReserva, 2, 3, 9001, "C1", 3, "PDA1", "B-02"));
    // Reads the whole ledger without filtering by reservation, so a leftover return shows up
    // whatever operation code it carries.
    const std::string ledger =
        "SELECT codigo,tipo,articulo,cantidad,ubicacion FROM ZQM00014 ORDER BY codigo";
    const auto antes = filas(ledger);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        hacerFallar(caso.tabla, caso.evento, caso.condicion);
        const auto r = borrar("codigo=90001&articuloCodigo=9001");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        // The database failure is reported in the body with error 400, while the HTTP status stays
        // 200.
        EXPECT_EQ(r.cuerpo, respuesta("No disponible", "0",
                                      erroresJson(400, "Error al ejecutar la consulta SQL. ")));
        EXPECT_EQ(filas(ledger), antes);
        EXPECT_EQ(pickeos().size(), 2u);
        // The failure has to go before the next case, or that case would stop at this one's point
        // instead of its own.
        quitarFallas();
    }
}

// The returns, the deletion and the refresh are one unit: when a step fails and the returns
// already written cannot be deleted either, the ledger, the picks and the device operations
// are still exactly as before the request.
TEST_P(BorrarPickeosTest, AFailedUndoLeavesLedgerPicksAndOperationsAsTheyWere) {
    struct Falla {
        std::string tabla;
        std::string evento;
        std::string condicion;
    };
    struct Caso {
        const char* nombre;
        std::vector<Falla> fallas;
    };
    // Matches every movement with a positive code, so returns already written cannot be cleaned up
    // by deleting them.
    const Falla sinBorrarMovimientos{"ZQM00014", "DELETE", "OLD.codigo > 0"};
    const Caso casos[] = {
        {"second return, the first one cannot be deleted",
         {{"ZQM00014", "INSERT",
           "NEW.tipo = 1 AND (SELECT COUNT(*) FROM ZQM00014 WHERE tipo = 1 AND codigo_oper = "
           "NEW.codigo_oper) >= 1"},
          sinBorrarMovimientos}},
        {"deletion of the picks, the returns cannot be deleted",
         {{"ZQM00006", "DELETE", "OLD.codigo = 90001"}, sinBorrarMovimientos}},
    };
    sql(filas_reserva::estado(kReserva, 3) +
        filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 2, "PDA1", "A-01") +
        filas_reserva::pickeo(kReserva, 2, 3, 9001, "C1", 3, "PDA1", "B-02"));
    // Flattens the three tables into one list. The prefixes tell which table a differing row
    // belongs to, and the fixed orderings keep two snapshots comparable.
    const auto escrito = [this] {
        auto todo = filas("SELECT * FROM ZQM00014 ORDER BY codigo");
        for (const auto& fila : pickeos()) {
            todo.push_back("pickeo " + fila);
        }
        for (const auto& fila : filas("SELECT * FROM ZQM00040 ORDER BY codigo, estado, orden")) {
            todo.push_back("operacion " + fila);
        }
        return todo;
    };
    // One snapshot serves both cases, since each must leave the tables exactly as it found them.
    const auto antes = escrito();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // All failures of a case are active at once: the first breaks the undo and the second
        // blocks the deletion of its returns.
        for (const Falla& falla : caso.fallas) {
            hacerFallar(falla.tabla, falla.evento, falla.condicion);
        }
        const auto r = borrar("codigo=90001&articuloCodigo=9001");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(r.cuerpo, respuesta("No disponible", "0",
                                      erroresJson(400, "Error al ejecutar la consulta SQL. ")));
        EXPECT_EQ(escrito(), antes);
        quitarFallas();
    }
    // Without failures the same undo goes through.
    EXPECT_EQ(borrar("codigo=90001&articuloCodigo=9001").cuerpo,
              respuesta("A-01(6.00) | B-02(5.00)", "0"));
    // Both picks were PDA1's of article 9001, so nothing is left. This also shows that the earlier
    // failures came from the injected conditions and not from the seeded data.
    EXPECT_TRUE(pickeos().empty());
}

// TEST_P bodies run only when instantiated, here once for each engine in the list.
PROBAR_EN_MOTORES(BorrarPickeosTest, kMotoresDemo);

}  // namespace
