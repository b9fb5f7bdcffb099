// Saving a pick with the picking program, on SQLite and PostgreSQL: every
// refusal stores nothing; an accepted pick writes the header state, the stock
// movement, the pick row and the device operation; a pick that cannot be
// stored whole is not stored at all.

#include "reservas_fixture.h"

namespace {

// The request bodies and several queries below spell out 90001 as text, so a change here must be
// made there too.
constexpr int kReserva = 90001;

// The answer up to its log member.
std::string respuesta(const std::string& errores, const std::string& articulos, int documentoEstado,
                      const std::string& totalEnCaja) {
    // `errores` must not be empty: substr(1) throws on an empty string. Success is passed as
    // sinError(), not as "".
    std::string s = "{\r\n" + errores.substr(1);  // the error members without a leading comma
    if (!articulos.empty()) {
        s += ",\r\n\"articulos\": [\r\n" + articulos + "]\r\n";
    }
    // The total comes in as text, so the test fixes its exact form as well as its value: "4.5" has
    // one decimal, while the location stocks of elemento carry two.
    return s +
           ",\"dispositivoEstado\": 1\r\n,\"documentoEstado\": " + std::to_string(documentoEstado) +
           "\r\n,\"totalEnCaja\": " + totalEnCaja + "\r\n";
}

// `total` is what has been picked of the article in the document's current state. `ubicaciones` is
// what is left per location, as "A-01(17.65)", or "No disponible" in states 4 and 5.
std::string elemento(bool primero, int articulo, const std::string& total,
                     const std::string& ubicaciones) {
    return std::string(primero ? "" : ",") + "{\"articulo_codigo\": " + std::to_string(articulo) +
           ",\"total\": " + total + ", \"ubicaciones\": \"" + ubicaciones + "\"}\r\n";
}

// Tests send one save through salvar and then either compare two escrito snapshots, when nothing
// may change, or read the written rows one table at a time.
class SalvoPickeoTest : public ReservasTest {
  protected:
    void SetUp() override {
        ReservasTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so without this return the rows
        // below would still be sent to an engine the test is skipping.
        if (IsSkipped()) {
            return;
        }
        // 9001: packing 10, 8 picked in state 3, stock at A-01 only.
        // 9002: packing 5, stock at A-01 (3) and B-02 (4), barcode shared with 9003.
        // 9004: not in the reservation. Article 0, barcode BC0, read as no article.
        sql(filas_reserva::documento(kReserva, "R-1") + filas_reserva::estado(kReserva, 3) +
            filas_reserva::articulo(9001, "P-1", "Uno", "BC1") +
            filas_reserva::linea(kReserva, 1, 9001, 10) +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "X", 8, "PDA2", "A-01") +
            filas_reserva::stock(900001, 9001, "A-01", 20) +
            filas_reserva::articulo(9002, "P-2", "Dos", "BC2") +
            filas_reserva::linea(kReserva, 2, 9002, 5) +
            filas_reserva::stock(900002, 9002, "A-01", 3) +
            filas_reserva::stock(900003, 9002, "B-02", 4) +
            filas_reserva::articulo(9003, "P-3", "Tres", "BC2") +
            filas_reserva::linea(kReserva, 3, 9003, 5) +
            filas_reserva::articulo(9004, "P-4", "Cuatro", "BC4") +
            filas_reserva::stock(900004, 9004, "A-01", 3) +
            filas_reserva::articulo(0, "P-0", "Cero", "BC0"));
    }

    // The body is form-encoded text, so a space is written as "+". An empty `dispositivo` is how
    // the tests send a request without a cookie.
    TRespuestaCgi salvar(const std::string& cuerpo, const std::string& dispositivo = "PDA1") {
        return pedir("/resSalvoLineaPickeo", cuerpo, dispositivo);
    }

    // Everything a pick may write: picks, movements, header rows and, with `operaciones`,
    // device operations.
    std::vector<std::string> escrito(bool operaciones = true) {
        std::vector<std::string> todo;
        for (const char* consulta :
             {"SELECT codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion "
              "FROM ZQM00006 ORDER BY codigo,orden",
              "SELECT codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,"
              "codigo_oper,dispositivo FROM ZQM00014 WHERE codigo >= 900000 ORDER BY codigo",
              "SELECT codigo,fecha,estado,fechapedido_factura,fecharecepcion_factura FROM ZQM00005 "
              "WHERE codigo >= 90000 ORDER BY codigo",
              "SELECT codigo,cliente,tipo,estado,dispositivo,orden,operacion,fecha FROM ZQM00040 "
              "WHERE codigo >= 90000 ORDER BY codigo,orden"}) {
            // Tests that force a failure leave this table out, because a sequence row without an
            // operation may remain there and would make the snapshots differ.
            if (!operaciones && std::string(consulta).find("ZQM00040") != std::string::npos) {
                continue;
            }
            for (const std::string& fila : filas(consulta)) {
                todo.push_back(fila);
            }
            // The separator closes the block of each query, so rows of one table cannot be
            // mistaken for rows of the next and an empty table still leaves its mark.
            todo.emplace_back("--");
        }
        return todo;
    }
};

// The cases share one set of rows and one snapshot. This works because no case may write; a case
// that did would also make the later comparisons fail.
TEST_P(SalvoPickeoTest, EveryRefusalStoresNothing) {
    struct Caso {
        const char* nombre;
        std::string cuerpo;
        std::string dispositivo;
        std::string errores;
        // The state the answer must report: 0 for the first three cases, refused for the quantity,
        // the code or the cookie, and 3, the state of the header row, for the others.
        int documentoEstado;
    };
    // Ends in "&" so that each case can append its own fields. The case without a code writes its
    // whole body, since it needs codigo=0.
    const std::string c = "codigo=90001&cliente=9&caja=C1&";
    // Each case breaks one rule and keeps the others. For 9001, 8 picked plus 3 is 11 against a
    // packing of 10, hence "Excedido por: 1.00". For 9002, 4 is within the packing of 5, but A-01
    // holds 3 and the 4 at B-02 do not count. 9004 has stock at A-01, so only the packing can
    // refuse it.
    const Caso casos[] = {
        {"quantity below 1", c + "articuloCodigo=9001&cantidad=0.5", "PDA1",
         erroresJson(7, "Cantidad incorrecta. "), 0},
        {"no code", "codigo=0&articuloCodigo=9001&cantidad=1", "PDA1",
         erroresJson(1, "Codigo incorrecto. "), 0},
        {"no cookie", c + "articuloCodigo=9001&cantidad=1", "",
         erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ", "registro.html"), 0},
        {"unknown article", c + "articuloCodigo=9999&cantidad=1", "PDA1",
         erroresJson(4, "No existe el articulo. "), 3},
        {"unknown barcode", c + "articulo=NOEXISTE&clienteNombre=Cliente+Prueba&cantidad=1", "PDA1",
         erroresJson(4, "No existe el articulo. "), 3},
        {"barcode of another client", c + "articulo=BC1&clienteNombre=Otro&cantidad=1", "PDA1",
         erroresJson(4, "No existe el articulo. "), 3},
        // One match that reads as no article: article 0 would match every article.
        {"barcode whose one match is no article",
         c + "articulo=BC0&clienteNombre=Cliente+Prueba&cantidad=1", "PDA1",
         erroresJson(4, "No existe el articulo. "), 3},
        {"barcode of two articles", c + "articulo=BC2&clienteNombre=Cliente+Prueba&cantidad=1",
         "PDA1",
         erroresJson(15,
                     "Codigo de barras asociado a mas de un articulo, seleccione el que desea "
                     "utilizar. ",
                     "seleccionarArticulo"),
         3},
        {"not in the packing", c + "articuloCodigo=9004&cantidad=1&ubicacion=A-01", "PDA1",
         erroresJson(6, "El articulo no figura en el packing."), 3},
        {"beyond the packing", c + "articuloCodigo=9001&cantidad=3&ubicacion=A-01", "PDA1",
         erroresJson(7, "Cantidad incorrecta. Excedido por: 1.00"), 3},
        {"no location, two hold it", c + "articuloCodigo=9002&cantidad=1", "PDA1",
         erroresJson(8, "Ubicacion incorrecta. "), 3},
        {"location without stock", c + "articuloCodigo=9002&cantidad=1&ubicacion=C-09", "PDA1",
         erroresJson(8, "Ubicacion incorrecta. "), 3},
        {"more than the location holds", c + "articuloCodigo=9002&cantidad=4&ubicacion=a-01",
         "PDA1", erroresJson(7, "Cantidad incorrecta. Disponible: 3.00"), 3},
    };
    const auto antes = escrito();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const auto r = salvar(caso.cuerpo, caso.dispositivo);
        // A refusal is still HTTP 200; the error travels in the JSON. ASSERT stops the whole test
        // here, while the EXPECT checks below let the remaining cases run.
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(antesDelLog(r.cuerpo), respuesta(caso.errores, "", caso.documentoEstado, "0"));
        EXPECT_EQ(escrito(), antes);
    }
}

// The first pick of a reservation without a header row, undone by a failure, leaves no header
// row behind: the lists would show the reservation as started. A header insert refused for
// another reason than an existing row is such a failure too: the update that follows a refused
// insert finds no row, and the pick would be stored without its header.
TEST_P(SalvoPickeoTest, AFailedFirstPickLeavesNoHeaderRow) {
    struct Caso {
        const char* nombre;
        std::string tabla;
        std::string evento;
    };
    const Caso casos[] = {
        {"pick row", "ZQM00006", "INSERT"},
        {"header row", "ZQM00005", "INSERT"},
    };
    sql(filas_reserva::documento(90003, "R-3") + filas_reserva::linea(90003, 1, 9001, 10));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        hacerFallar(caso.tabla, caso.evento, "NEW.codigo = 90003");
        const auto r = salvar("codigo=90003&articuloCodigo=9001&cantidad=1&ubicacion=A-01");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_NE(r.cuerpo.find("\"codigo\": 400\r\n"), std::string::npos) << r.cuerpo;
        EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00005 WHERE codigo = 90003"), "0");
        EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90003"), "0");
        EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE codigo_oper = 90003"), "0");
        quitarFallas();
    }
}

TEST_P(SalvoPickeoTest, TheFirstPickWritesTheHeaderTheMovementThePickAndTheDeviceOperation) {
    sql(filas_reserva::documento(90002, "R-2") + filas_reserva::linea(90002, 1, 9001, 10));
    const auto r = salvar("codigo=90002&articuloCodigo=9001&cantidad=2.346&caja=C1&cliente=9");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(antesDelLog(r.cuerpo),
              respuesta(sinError(), elemento(true, 9001, "2.35", "A-01(17.65)"), 3, "0"));
    // Box "0" whatever the request said; the quantity with two decimals; the only location
    // that holds the article.
    EXPECT_EQ(filas("SELECT codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,"
                    "ubicacion FROM ZQM00006 WHERE codigo = 90002"),
              std::vector<std::string>{"90002|1|3|9001|0|2.35|1|PDA1|A-01"});
    EXPECT_EQ(filas("SELECT codigo,fecha,estado,fechapedido_factura,fecharecepcion_factura "
                    "FROM ZQM00005 WHERE codigo = 90002"),
              std::vector<std::string>{"90002|18991230|3|18991230|18991230"});
    EXPECT_EQ(filas("SELECT tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,"
                    "codigo_oper,dispositivo FROM ZQM00014 WHERE codigo_oper = 90002"),
              std::vector<std::string>{"-1|9001|P-1 - Uno|2.35|A-01|" + hoy() + "|2|90002|PDA1"});
    EXPECT_EQ(filas("SELECT codigo,cliente,tipo,estado,dispositivo,orden,operacion,fecha FROM "
                    "ZQM00040 WHERE codigo = 90002"),
              std::vector<std::string>{"90002|9|2|3|PDA1|1|1|" + hoy()});
    const std::vector<std::string> log =
        logEsperado({"Procedimiento: SALVO LINEA.", "Verifico datos."}, base().dsn(),
                    {"Actualizo datos del cabezal.", "Rebajo stock.",
                     "Guardo datos en base de datos.", "Obtengo ultima operacion del dispositivo",
                     "Operacion: 1 \\u003c\\u003e ultima operacion: 0",
                     "Seteo orden para la operacion", "Seteo operacion del dispositivo.",
                     "Cargo cantidades de articulos y sus ubicaciones si es primer piqueo",
                     "Cargo piqueos para actualizar la informacion...", "Termina procedimiento."});
    EXPECT_EQ(mensajesLog(r.cuerpo), log);

    // A second pick by barcode adds a row; the header row stays; the device operation is
    // already 1.
    const auto r2 =
        salvar("codigo=90002&articulo=BC1&clienteNombre=Cliente+Prueba&cantidad=1&caja=C1");
    ASSERT_EQ(r2.status, 200) << r2.cuerpo;
    EXPECT_EQ(antesDelLog(r2.cuerpo),
              respuesta(sinError(), elemento(true, 9001, "3.35", "A-01(16.65)"), 3, "0"));
    EXPECT_EQ(filas("SELECT orden,cantidad FROM ZQM00006 WHERE codigo = 90002 ORDER BY orden"),
              (std::vector<std::string>{"1|2.35", "2|1"}));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 90002"), "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00005 WHERE codigo = 90002"), "1");
}

// The steps depend on each other: each starts from the stock, picks and `orden` numbers the
// previous one left, so adding or removing a save shifts the expected values after it.
TEST_P(SalvoPickeoTest, AcceptedPicksByStateAndLocation) {
    // Up to the packing exactly, from a location the device names (in small letters).
    auto r = salvar("codigo=90001&articuloCodigo=9001&cantidad=2&ubicacion=a-01&caja=C1");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // The total includes the 8 picked by PDA2: 8 + 2 = 10, exactly the packing. Stock falls from
    // 20 to 18 because the seeded pick had no movement.
    EXPECT_EQ(antesDelLog(r.cuerpo),
              respuesta(sinError(), elemento(true, 9001, "10", "A-01(18.00)"), 3, "0"));
    r = salvar("codigo=90001&articuloCodigo=9002&cantidad=4&ubicacion=B-02&caja=C1");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // Taking 4 empties B-02, which drops out of the list, and A-01 keeps its 3. Article 9001 is
    // listed again although this save did not touch it.
    EXPECT_EQ(antesDelLog(r.cuerpo), respuesta(sinError(),
                                               elemento(true, 9001, "10", "A-01(18.00)") +
                                                   elemento(false, 9002, "4", "A-01(3.00)"),
                                               3, "0"));
    // `orden` runs per reservation and not per device: PDA2's seeded pick holds 1, so PDA1 starts
    // at 2. Box C1 is kept here because the header was already in state 3.
    EXPECT_EQ(filas("SELECT orden,estado,articulo,caja,cantidad,ubicacion FROM ZQM00006 "
                    "WHERE codigo = 90001 AND dispositivo = 'PDA1' ORDER BY orden"),
              (std::vector<std::string>{"2|3|9001|C1|2|A-01", "3|3|9002|C1|4|B-02"}));
    EXPECT_EQ(filas("SELECT articulo,cantidad,ubicacion FROM ZQM00014 WHERE codigo_oper = 90001 "
                    "ORDER BY codigo"),
              (std::vector<std::string>{"9001|2|A-01", "9002|4|B-02"}));

    // State 4: no location check, no movement, the box total of all devices.
    sql("UPDATE ZQM00005 SET estado = 4 WHERE codigo = 90001;" +
        filas_reserva::pickeo(kReserva, 10, 4, 9002, "C7", 1.5, "PDA2"));
    r = salvar("codigo=90001&articuloCodigo=9001&cantidad=3&ubicacion=NINGUNA&caja=C7");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // Picks are counted per state: 9001 reached its packing in state 3, yet 3 more are accepted in
    // state 4 and the total shows only those. Box C7 holds 1.5 from PDA2 plus these 3, so 4.5.
    EXPECT_EQ(antesDelLog(r.cuerpo), respuesta(sinError(),
                                               elemento(true, 9001, "3", "No disponible") +
                                                   elemento(false, 9002, "1.5", "No disponible"),
                                               4, "4.5"));
    // The new row takes 11, one after the 10 given to the seeded pick.
    EXPECT_EQ(filas("SELECT estado,articulo,caja,cantidad,ubicacion FROM ZQM00006 WHERE codigo "
                    "= 90001 AND orden = 11"),
              std::vector<std::string>{"4|9001|C7|3|NINGUNA"});
    // These are the two movements of the state 3 picks; the state 4 pick added none.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE codigo_oper = 90001"), "2");
    // The device gets a separate operation row for each state it works in.
    EXPECT_EQ(filas("SELECT estado,operacion FROM ZQM00040 WHERE codigo = 90001 ORDER BY estado"),
              (std::vector<std::string>{"3|1", "4|1"}));

    // State 5: saved without movement, no box total.
    sql("UPDATE ZQM00005 SET estado = 5 WHERE codigo = 90001;");
    r = salvar("codigo=90001&articuloCodigo=9002&cantidad=1&caja=C7");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(antesDelLog(r.cuerpo),
              respuesta(sinError(), elemento(true, 9002, "1", "No disponible"), 5, "0"));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE codigo_oper = 90001"), "2");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE estado = 5"), "1");

    // A header below 3 (hidden from the lists) is raised to 3; its box becomes "0".
    sql("UPDATE ZQM00005 SET estado = -1 WHERE codigo = 90001;");
    // Fits exactly: 4 of 9002 were picked in state 3 and the packing is 5, while A-01 still holds
    // 3. The row gets orden 13, after 11 in state 4 and 12 in state 5.
    r = salvar("codigo=90001&articuloCodigo=9002&cantidad=1&ubicacion=A-01&caja=C7");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(valor("SELECT estado FROM ZQM00005 WHERE codigo = 90001"), "3");
    EXPECT_EQ(filas("SELECT estado,caja,cantidad FROM ZQM00006 WHERE codigo = 90001 AND orden = "
                    "13"),
              std::vector<std::string>{"3|0|1"});
}

TEST_P(SalvoPickeoTest, APickThatCannotBeStoredWholeIsNotStoredAtAll) {
    struct Caso {
        const char* nombre;
        std::string tabla;
        std::string evento;
        std::string condicion;
        int estado;
    };
    const Caso casos[] = {
        {"pick row, state 3", "ZQM00006", "INSERT", "NEW.caja = 'FALLA'", 3},
        {"device operation, state 3", "ZQM00040", "UPDATE", "NEW.operacion = 1", 3},
        {"pick row, state 4", "ZQM00006", "INSERT", "NEW.caja = 'FALLA'", 4},
        {"stock movement, state 3", "ZQM00014", "INSERT", "NEW.tipo = -1", 3},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        sql("UPDATE ZQM00005 SET estado = " + std::to_string(caso.estado) +
            " WHERE codigo = 90001;");
        hacerFallar(caso.tabla, caso.evento, caso.condicion);
        const auto antes = escrito(false);
        const auto r = salvar(
            "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&"
            "caja=FALLA");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(antesDelLog(r.cuerpo),
                  respuesta(erroresJson(400, "Error al ejecutar la consulta SQL. "), "",
                            caso.estado, "0"));
        EXPECT_EQ(escrito(false), antes);
        // No operation was recorded for the device (a sequence row left without its operation
        // reads as none).
        EXPECT_EQ(
            valor("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 90001 AND operacion IS NOT NULL"),
            "0");
        EXPECT_EQ(valor("SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = 9001"), "20");
        // Without the failure the same pick is stored.
        quitarFallas();
        const auto bien = salvar(
            "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&"
            "caja=FALLA");
        EXPECT_NE(bien.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << bien.cuerpo;
        sql("DELETE FROM ZQM00006 WHERE caja = 'FALLA'; DELETE FROM ZQM00014 WHERE codigo_oper = "
            "90001; DELETE FROM ZQM00040;");
    }
}

// A save whose body arrives one byte short of its CONTENT_LENGTH ("cantidad=12" cut to
// "cantidad=1") is refused with the program's 400 page and stores nothing: the device, without a
// done, sends the pick again.
TEST_P(SalvoPickeoTest, ABodyCutShortOfItsLengthIsRefusedAndStoresNothing) {
    const std::string entero =
        "codigo=90001&articuloCodigo=9002&ubicacion=B-02&caja=C1&cantidad=12";
    const std::string cortado = entero.substr(0, entero.size() - 1);
    const auto antes = escrito();
    const auto r = enviar({.ruta = "/resSalvoLineaPickeo",
                           .cuerpo = cortado,
                           .dispositivo = "PDA1",
                           .largoDeclarado = entero.size()});
    EXPECT_EQ(r.status, 400) << r.crudo;
    EXPECT_NE(r.cuerpo.find("Solicitud incompleta"), std::string::npos) << r.cuerpo;
    EXPECT_EQ(escrito(), antes);
    // The same body, whole and declared so, is a pick of its own.
    const auto entera = salvar(cortado);
    EXPECT_NE(entera.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << entera.cuerpo;
    EXPECT_NE(escrito(), antes);
}

// TEST_P only defines the tests; this line makes them run, once for each engine in the list.
PROBAR_EN_MOTORES(SalvoPickeoTest, kMotoresDemo);

}  // namespace
