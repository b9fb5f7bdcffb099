// Saving a received line (salvoLinea) on SQLite and PostgreSQL: every refusal
// stores nothing, an accepted scan adds one complete row, moves the header to
// state 3 and records the device's operation, and a failure after the row was
// reserved leaves no row behind.

#include "ingresos_fixture.h"

namespace {

using namespace filas_ingreso;

std::string rechazo(int codigo, const std::string& detalle, const std::string& redireccionar = "") {
    return "{\r\n" + erroresJson(codigo, detalle, redireccionar, false) + "}\r\n";
}

std::string guardadoJson(int articulo, const std::string& nombre, const std::string& packing,
                         const std::string& total, const std::string& totalEnCaja, int prioridad,
                         int documentoEstado) {
    return "{\r\n\"articulo\": {\r\n\"articulo_codigo\": " + std::to_string(articulo) +
           "\r\n,\"articulo_nombre\": \"" + nombre +
           "\"\r\n,\"articulo_categoria\": \"\"\r\n,\"packing\":" + packing +
           "\r\n,\"total\":  " + total + "\r\n,\"totalEnCaja\":  " + totalEnCaja +
           "\r\n,\"prioridad\": " + std::to_string(prioridad) +
           "\r\n}\r\n,\"dispositivoEstado\": 1\r\n,\"documentoEstado\": " +
           std::to_string(documentoEstado) + "\r\n" + sinError() + "}\r\n";
}

class SalvoLineaTest : public IngresosTest {
  protected:
    // Documents 9101 (header state 1), 9102 (no header) and 9103 (state 4);
    // barcode B2 of two articles of the client, BX of one article of each of
    // two clients; category CAT-91; location L-01.
    std::string filasDePrueba() const override {
        return cliente(10, "Otro") + documento(9101) + cabezal(9101, 1) + documento(9102) +
               documento(9103) + cabezal(9103, 4) +
               articulo(9001, "P-01", "Tornillo & \"tuerca\"", "B1") +
               articulo(9002, "P-02", "Arandela", "B2") + articulo(9003, "P-03", "Clavo", "B2") +
               articulo(9004, "P-04", "Taco", "BX") + articulo(9005, "O-05", "Taco", "BX", "Otro") +
               categoria(91, "Cat", "CAT-91") + ubicacion(91, "L-01") + packing(9101, 9001, 1, 10) +
               packing(9101, 9001, 1, 2.5);
    }

    TRespuestaCgi salvo(const std::string& campos, const std::string& dispositivo = "PDA9") {
        return pedir("/salvoLinea", campos, dispositivo);
    }

    // What a save may change: the document's rows, its header and the
    // device operations.
    std::vector<std::string> estadoGuardado(int documento) {
        const std::string d = std::to_string(documento);
        auto todo = filas(
            "SELECT orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicado,ubicacion,"
            "categoria,daniada FROM ZQM00003 WHERE codigo = " +
            d + " ORDER BY orden");
        todo.push_back("cabezal " + valor("SELECT estado FROM ZQM00002 WHERE codigo = " + d));
        for (const auto& fila :
             filas("SELECT cliente,tipo,estado,dispositivo,orden,operacion FROM ZQM00040 WHERE "
                   "codigo = " +
                   d + " ORDER BY estado, orden")) {
            todo.push_back("operacion " + fila);
        }
        return todo;
    }
};

TEST_P(SalvoLineaTest, EachRefusalStoresNothing) {
    sql(linea(9101, 1, 3, 9002, "C1", 1, "PDA1", 91));
    const std::string dudoso =
        "Codigo de barras asociado a mas de un articulo, seleccione el que desea utilizar. ";
    struct Caso {
        const char* campos;
        std::string respuesta;
        const char* dispositivo = "PDA9";
    };
    const Caso casos[] = {
        {"codigo=0&articuloCodigo=9001&cantidad=2", rechazo(1, "Codigo incorrecto. ")},
        {"codigo=9101&articuloCodigo=9001&cantidad=2",
         rechazo(401, "Cookie invalida. Registre el equipo nuevamente. ", "registro.html"), ""},
        {"codigo=9101&articuloCodigo=9001&cantidad=0.5", rechazo(7, "Cantidad incorrecta. ")},
        {"codigo=9101&articuloCodigo=9001&cantidad=2&ubicacion=l-02",
         rechazo(11, "No existe la ubicacion. ")},
        {"codigo=9101&articulo=B2&cantidad=2", rechazo(15, dudoso, "seleccionarArticulo")},
        {"codigo=9101&articulo=B2&clienteNombre=Cliente+Prueba&cantidad=2",
         rechazo(15, dudoso, "seleccionarArticulo")},
        {"codigo=9101&articulo=BX&cantidad=2", rechazo(15, dudoso, "seleccionarArticulo")},
        {"codigo=9101&articuloCodigo=9999&cantidad=2", rechazo(4, "No existe el articulo. ")},
        {"codigo=9101&articulo=B9&cantidad=2", rechazo(4, "No existe el articulo. ")},
        {"codigo=9101&articulo=BX&clienteNombre=Nadie&cantidad=2",
         rechazo(4, "No existe el articulo. ")},
        {"codigo=9101&cantidad=2", rechazo(4, "No existe el articulo. ")},
        {"codigo=9101&articuloCodigo=9001&cantidad=2&categoria=CAT-99",
         rechazo(20, "La categoria no existe. ")},
        // Article 9002 was received with category 91: without it, or with
        // another one, the scan is refused.
        {"codigo=9101&articuloCodigo=9002&cantidad=2",
         rechazo(21, "Categoria pickeada distinta a la anterior.")},
    };
    const auto antes = estadoGuardado(9101);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campos);
        const auto r = salvo(caso.campos, caso.dispositivo);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.cuerpo, caso.respuesta);
        EXPECT_EQ(estadoGuardado(9101), antes);
    }
}

TEST_P(SalvoLineaTest, ASaveAddsOneCompleteRowAndMovesTheHeaderTo3) {
    sql(linea(9101, 1, 3, 9001, "C1", 4, "PDA1") + linea(9101, 2, 3, 9002, "C1", 5, "PDA1") +
        linea(9101, 3, 3, 9001, "C2", 1, "PDA1") + linea(9101, 4, 1, 9001, "C1", 50, "PDA1"));
    const auto r = salvo(
        "codigo=9101&articuloCodigo=9001&cantidad=2.5&unidades=3&ubicacion=l-01&caja=C1&"
        "daniada=1&cliente=9");
    ASSERT_EQ(r.status, 200);
    // The total covers every box and device of the current state, the box
    // total every article in the box.
    EXPECT_EQ(r.cuerpo, guardadoJson(9001, "P-01 - Tornillo &amp; \\\"tuerca\\\"", "12.50", "7.50",
                                     "11.50", 1, 3));
    const std::vector<std::string> esperado = {
        "1|3|9001|C1|4|4|PDA1|0||0|0",       "2|3|9002|C1|5|5|PDA1|0||0|0",
        "3|3|9001|C2|1|1|PDA1|0||0|0",       "4|1|9001|C1|50|50|PDA1|0||0|0",
        "5|3|9001|C1|2.5|3|PDA9|2|L-01|0|1", "cabezal 3",
        "operacion 9|1|3|PDA9|1|1",
    };
    EXPECT_EQ(estadoGuardado(9101), esperado);

    // By barcode, without box, location or category, a quantity of exactly 1.
    const auto otra = salvo("codigo=9101&articulo=B1&cantidad=1&unidades=1&cliente=9");
    EXPECT_EQ(otra.cuerpo, guardadoJson(9001, "P-01 - Tornillo &amp; \\\"tuerca\\\"", "12.50",
                                        "8.50", "1.00", 1, 3));
    auto despues = esperado;
    despues.insert(despues.begin() + 5, "6|3|9001||1|1|PDA9|0||0|0");
    EXPECT_EQ(estadoGuardado(9101), despues);
}

TEST_P(SalvoLineaTest, TheHeaderIsMovedOnlyFromBelowState3) {
    // No header row: saved in state 3, and the missing row is not created.
    EXPECT_EQ(salvo("codigo=9102&articuloCodigo=9002&cantidad=3&caja=A").cuerpo,
              guardadoJson(9002, "P-02 - Arandela", "0.00", "3.00", "3.00", 0, 3));
    EXPECT_EQ(estadoGuardado(9102),
              (std::vector<std::string>{"1|3|9002|A|3|0|PDA9|0||0|0", "cabezal ",
                                        "operacion 0|1|3|PDA9|1|1"}));
    // State 4: saved in state 4, the header stays.
    EXPECT_EQ(salvo("codigo=9103&articulo=BX&clienteNombre=Otro&cantidad=3&caja=A&categoria=CAT-91")
                  .cuerpo,
              guardadoJson(9005, "O-05 - Taco", "0.00", "3.00", "3.00", 0, 4));
    EXPECT_EQ(estadoGuardado(9103),
              (std::vector<std::string>{"1|4|9005|A|3|0|PDA9|0||91|0", "cabezal 4",
                                        "operacion 0|1|4|PDA9|1|1"}));
}

TEST_P(SalvoLineaTest, AFailureOfAnyStepLeavesNoRow) {
    const std::string error400 = rechazo(400, "Error al ejecutar la consulta SQL. ");
    sql(documento(9104) + cabezal(9104, 1) + documento(9105) + cabezal(9105, 1) + documento(9106) +
        cabezal(9106, 1));
    // The line's insert fails.
    hacerFallar("ZQM00003", "INSERT", "NEW.codigo = 9101");
    EXPECT_EQ(salvo("codigo=9101&articuloCodigo=9001&cantidad=2").cuerpo, error400);
    EXPECT_EQ(estadoGuardado(9101), (std::vector<std::string>{"cabezal 1"}));
    // The header update fails.
    hacerFallar("ZQM00002", "UPDATE", "NEW.codigo = 9104");
    EXPECT_EQ(salvo("codigo=9104&articuloCodigo=9001&cantidad=2").cuerpo, error400);
    EXPECT_EQ(estadoGuardado(9104), (std::vector<std::string>{"cabezal 1"}));
    // The device's operation cannot be completed (it answers the operation in force): the
    // line is not kept and the answer is no success.
    hacerFallar("ZQM00040", "UPDATE", "NEW.codigo = 9106");
    EXPECT_EQ(salvo("codigo=9106&articuloCodigo=9001&cantidad=2").cuerpo, error400);
    EXPECT_EQ(estadoGuardado(9106), (std::vector<std::string>{"cabezal 1"}));
    // The totals fail after the header moved to 3 and the device's operation
    // was recorded: nothing of the save stays.
    sql("DROP TABLE ZQM00004;");
    EXPECT_EQ(salvo("codigo=9105&articuloCodigo=9001&cantidad=2").cuerpo, error400);
    EXPECT_EQ(estadoGuardado(9105), (std::vector<std::string>{"cabezal 1"}));
}

TEST_P(SalvoLineaTest, WithoutADatabaseTheAnswerIs404) {
    siteCfg("", "NO_EXISTE");
    const auto r = salvo("codigo=9101&articuloCodigo=9001&cantidad=2");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cuerpo,
              rechazo(404, "No se pudo conectar a la base de datos. ", "desglose/index.html"));
}

PROBAR_EN_MOTORES(SalvoLineaTest, kMotoresDemo);

}  // namespace
