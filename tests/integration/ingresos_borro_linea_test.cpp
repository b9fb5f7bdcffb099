// Deleting received lines (borro_linea) on SQLite and PostgreSQL: only the
// calling device's rows of the article in the current header state go, in
// one box or in all, and the answer is the new total of the box.

#include "ingresos_fixture.h"

namespace {

using namespace filas_ingreso;

std::string borradoJson(const std::string& totalEnCaja, const std::string& errores = sinError()) {
    return "{\r\n\"totalEnCaja\":  " + totalEnCaja + "\r\n" + errores + "}\r\n";
}

class BorroLineaTest : public IngresosTest {
  protected:
    // Document 9101 in header state 4 with rows of the device PDA9 in boxes
    // C1, C2 and without box, of another device, of another article, and of
    // the earlier state 3.
    std::string filasDePrueba() const override {
        return documento(9101) + cabezal(9101, 4) + articulo(9001, "P-01", "Tornillo") +
               linea(9101, 1, 4, 9001, "C1", 2) + linea(9101, 2, 4, 9001, "C2", 3) +
               linea(9101, 3, 4, 9001, "C1", 4, "PDA1") + linea(9101, 4, 4, 9002, "C1", 5) +
               linea(9101, 5, 3, 9001, "C1", 6) + linea(9101, 6, 4, 9001, "", 1) +
               linea(9101, 7, 4, 9001, "", 7, "PDA1");
    }

    TRespuestaCgi borro(const std::string& campos, const std::string& dispositivo = "PDA9") {
        return pedir("/borro_linea", campos, dispositivo);
    }

    std::vector<std::string> ordenes() {
        return filas("SELECT orden FROM ZQM00003 WHERE codigo = 9101 ORDER BY orden");
    }
};

TEST_P(BorroLineaTest, OnlyTheDevicesRowsOfTheArticleInTheCurrentStateGo) {
    struct Caso {
        const char* campos;
        std::string respuesta;
        std::vector<std::string> quedan;
    };
    const Caso casos[] = {
        // With a box: that box only; the box keeps other devices' and articles' rows.
        {"codigo=9101&articuloCodigo=9001&caja=C1",
         borradoJson("9.00"),
         {"2", "3", "4", "5", "6", "7"}},
        // Nothing left to match: nothing changes, the box total is answered.
        {"codigo=9101&articuloCodigo=9001&caja=C1",
         borradoJson("9.00"),
         {"2", "3", "4", "5", "6", "7"}},
        {"codigo=9101&articuloCodigo=9003&caja=C2",
         borradoJson("3.00"),
         {"2", "3", "4", "5", "6", "7"}},
        // Without a box: every box; the total is that of the rows saved without one.
        {"codigo=9101&articuloCodigo=9001", borradoJson("7.00"), {"3", "4", "5", "7"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campos);
        EXPECT_EQ(borro(caso.campos).cuerpo, caso.respuesta);
        EXPECT_EQ(ordenes(), caso.quedan);
    }
}

TEST_P(BorroLineaTest, RefusalsAndFailuresDeleteNothing) {
    const std::vector<std::string> todas = {"1", "2", "3", "4", "5", "6", "7"};
    struct Caso {
        const char* campos;
        std::string errores;
    };
    const Caso casos[] = {
        {"codigo=0&articuloCodigo=9001", erroresJson(1, "Codigo incorrecto. ")},
        {"codigo=9101&articuloCodigo=0&caja=C1", erroresJson(4, "No existe el articulo. ")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campos);
        EXPECT_EQ(borro(caso.campos).cuerpo, borradoJson("0.00", caso.errores));
        EXPECT_EQ(ordenes(), todas);
    }
    hacerFallar("ZQM00003", "DELETE", "OLD.codigo = 9101");
    EXPECT_EQ(borro("codigo=9101&articuloCodigo=9001&caja=C1").cuerpo,
              borradoJson("0.00", erroresJson(400, "Error al ejecutar la consulta SQL. ")));
    EXPECT_EQ(ordenes(), todas);
}

PROBAR_EN_MOTORES(BorroLineaTest, kMotoresDemo);

}  // namespace
