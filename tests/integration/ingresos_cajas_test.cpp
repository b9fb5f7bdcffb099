// The boxes of a receiving document (doy_cajas) and the two counters
// (getCantidadDeArticulosEnCaja, getCantidadDePickeosDeDispositivo) on SQLite
// and PostgreSQL, all in the document's current adjusted header state.

#include "base/archivo.h"
#include "ingresos_fixture.h"
#include "support/vigia_carpeta.h"

namespace {

using namespace filas_ingreso;

std::string cajasJson(const std::vector<std::string>& cajas, int codigo, int estado,
                      const std::string& errores = sinError()) {
    std::string texto = "{\r\n\"cajas\": [\r\n";
    for (std::size_t i = 0; i < cajas.size(); ++i) {
        texto += std::string(i == 0 ? "{" : ",{") + "\r\n\"caja\": \"" + cajas[i] + "\"\r\n}\r\n";
    }
    return texto + "]\r\n,\"cabezalCodigo\": " + std::to_string(codigo) +
           "\r\n,\"cabezalEstado\": " + std::to_string(estado) + "\r\n" + errores + "}\r\n";
}

class CajasIngresoTest : public IngresosTest {
  protected:
    // Document 9101 with header state 1 (worked as 3): rows of state 3 in
    // boxes A, B, without box and C"&1, and a row of state 4 in box Z.
    std::string filasDePrueba() const override {
        return documento(9101) + cabezal(9101, 1) + documento(9102) +
               linea(9101, 1, 3, 9001, "B", 12.5, "PDA1") + linea(9101, 2, 3, 9001, "A", 1) +
               linea(9101, 3, 3, 9002, "A", 2) + linea(9101, 4, 3, 9001, "", 0.25) +
               linea(9101, 5, 3, 9001, "C\"&1", 1) + linea(9101, 6, 4, 9001, "Z", 100);
    }
};

TEST_P(CajasIngresoTest, TheBoxesOfTheCurrentStateOnceEachInOrder) {
    EXPECT_EQ(pedir("/doy_cajas", "codigo=9101").cuerpo,
              cajasJson({"", "A", "B", "C\\\"&amp;1"}, 9101, 3));
    // Without a header row the state is 3 too; without rows, no boxes.
    EXPECT_EQ(pedir("/doy_cajas", "codigo=9102").cuerpo, cajasJson({}, 9102, 3));
    sql("UPDATE ZQM00002 SET estado = 4 WHERE codigo = 9101;");
    EXPECT_EQ(pedir("/doy_cajas", "codigo=9101").cuerpo, cajasJson({"Z"}, 9101, 4));
    EXPECT_EQ(pedir("/doy_cajas", "codigo=-3").cuerpo,
              cajasJson({}, -3, 0, erroresJson(1, "Codigo incorrecto. ")));
}

TEST_P(CajasIngresoTest, TheRequestLogIsWrittenOnceWithEveryLine) {
    TVigiaCarpeta vigia(dirTemp());
    EXPECT_EQ(pedir("/doy_cajas", "codigo=9101").cuerpo,
              cajasJson({"", "A", "B", "C\\\"&amp;1"}, 9101, 3));
    EXPECT_EQ(vigia.escrituras("log.txt"), 1);
    // Every line of the request, the last one included.
    EXPECT_EQ(mensajesDelArchivoLog(leerArchivo(dirTemp() / "log.txt").value_or("")),
              logEsperado({}, dsn(), {}));
}

TEST_P(CajasIngresoTest, TheQuantityInABox) {
    struct Caso {
        const char* query;
        const char* total;
    };
    const Caso casos[] = {
        {"codigo=9101&caja=A", "3"}, {"codigo=9101&caja=B", "12.5"},
        {"codigo=9101", "0.25"},      // the rows saved without box
        {"codigo=9101&caja=Z", "0"},  // another state
        {"codigo=9101&caja=X", "0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.query);
        const auto r = consultar("/getCantidadDeArticulosEnCaja", caso.query);
        EXPECT_EQ(antesDelLog(r.cuerpo),
                  "{ \r\n\"totalEnCaja\": " + std::string(caso.total) + "\r\n" + sinError());
        EXPECT_TRUE(r.cuerpo.ends_with("CREO VELQUERY\"\r\n]\r\n}\r\n")) << r.cuerpo;
    }
    // The fields come from the query string only.
    EXPECT_EQ(antesDelLog(pedir("/getCantidadDeArticulosEnCaja", "codigo=9101&caja=A").cuerpo),
              "{ \r\n\"totalEnCaja\": 0\r\n" + erroresJson(1, "Codigo incorrecto. "));
}

// A POST whose body is declared UTF-8 reads its query string as Windows-1252 still: "%C3%91" is
// box "Ã‘", not "Ñ".
TEST_P(CajasIngresoTest, TheQueryStringOfABodyDeclaredUtf8IsWindows1252) {
    sql(documento(9103) + linea(9103, 1, 3, 9001, "Ñ", 4) + linea(9103, 2, 3, 9001, "Ã‘", 7));
    const auto r = enviar({.ruta = "/getCantidadDeArticulosEnCaja",
                           .cuerpo = "caja=%C3%91",
                           .query = "codigo=9103&caja=%C3%91",
                           .dispositivo = "PDA9",
                           .tipoContenido = "application/x-www-form-urlencoded; charset=UTF-8"});
    EXPECT_EQ(antesDelLog(r.cuerpo), "{ \r\n\"totalEnCaja\": 7\r\n" + sinError());
}

TEST_P(CajasIngresoTest, TheQuantityOfTheDeviceInABox) {
    struct Caso {
        const char* query;
        const char* dispositivo;
        const char* cantidad;
    };
    const Caso casos[] = {
        {"codigo=9101&articuloCodigo=9001&caja=A", "PDA9", "1"},
        {"codigo=9101&articuloCodigo=9002&caja=A", "PDA9", "2"},
        {"codigo=9101&articuloCodigo=9001&caja=B", "PDA9", "0"},  // another device's
        {"codigo=9101&articuloCodigo=9001&caja=B", "PDA1", "12.5"},
        {"codigo=9101&articuloCodigo=9001", "PDA9", "0.25"},
        {"codigo=9101&caja=A", "PDA9", "0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.query) + " " + caso.dispositivo);
        const auto r =
            consultar("/getCantidadDePickeosDeDispositivo", caso.query, caso.dispositivo);
        EXPECT_EQ(antesDelLog(r.cuerpo),
                  "{ \r\n\"cantidad\": " + std::string(caso.cantidad) + "\r\n" + sinError());
    }
    const auto r = consultar("/getCantidadDePickeosDeDispositivo", "codigo=0&articuloCodigo=9001");
    EXPECT_EQ(antesDelLog(r.cuerpo), "{ \r\n" + erroresJson(1, "Codigo incorrecto. ", "", false));
    EXPECT_TRUE(r.cuerpo.ends_with("\"\r\n]\r\n}\r\n")) << r.cuerpo;
}

PROBAR_EN_MOTORES(CajasIngresoTest, kMotoresDemo);

}  // namespace
