// The saves and removals of both programs sent again with the same Idempotency-Key: the first
// one kept stores and records its answer; the same request again is answered the same bytes
// and stores nothing; the key of another device, or a refused first answer, records nothing
// that stops a later request; the same key with other fields, or a key that cannot be used,
// is refused and stores nothing. Every save and removal leaves its journal row.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "frame/zq_peticiones.h"
#include "ingresos_fixture.h"
#include "unidades_fixture.h"

namespace {

constexpr int kReserva = 90001;
constexpr int kIngreso = 9101;

// One save or removal, and what puts back what it consumed, so that sending it again would
// change something again if it ran.
struct TAccionClave {
    const char* nombre;
    const char* programa;
    std::string ruta;
    std::string cuerpo;
    std::string dispositivo;
    std::string reponer;
};

std::map<std::string, std::string> conClave(const std::string& clave) {
    return {{"HTTP_IDEMPOTENCY_KEY", clave}};
}

bool respondeCodigo(const TRespuestaCgi& r, int codigo) {
    return r.status == 200 &&
           r.cuerpo.find("\"codigo\": " + std::to_string(codigo) + "\r\n") != std::string::npos;
}

class ReintentosTest : public UnidadesTest {
  protected:
    void SetUp() override {
        UnidadesTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Reservation 90001 in state 3, article 9001 (packing 10) with 10 at A-01 and one pick
        // of PDA1; receiving document 9101 in state 3 with one row of PDA9.
        sql(filas_reserva::documento(kReserva, "R-1") + filas_reserva::estado(kReserva, 3) +
            filas_reserva::articulo(9001, "P-1", "Uno", "BC1") +
            filas_reserva::linea(kReserva, 1, 9001, 10) +
            filas_reserva::stock(900001, 9001, "A-01", 10) +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 1, "PDA1", "A-01") +
            filas_ingreso::documento(kIngreso) + filas_ingreso::cabezal(kIngreso, 3) +
            filas_ingreso::linea(kIngreso, 1, 3, 9001, "", 2));
        siteCfgDeAmbos("");
    }

    TRespuestaCgi pedirCon(const TAccionClave& accion, const std::string& clave,
                           const std::string& cuerpo = "") {
        return pedirA(accion.programa, accion.ruta, cuerpo.empty() ? accion.cuerpo : cuerpo,
                      accion.dispositivo, conClave(clave));
    }

    // The journal once it holds `cuantas` rows (a request not kept writes its row after its answer
    // has gone), waiting at most 10 s; oldest first: program, action, device, fields, code,
    // key, repeated.
    std::vector<std::string> diario(std::size_t cuantas) {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (valor("SELECT COUNT(*) FROM ZQM00051") != std::to_string(cuantas) &&
               std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return filas(
            "SELECT programa, accion, dispositivo, campos, codigo, COALESCE(clave, '-'), repetida "
            "FROM ZQM00051 ORDER BY id");
    }

    static std::vector<TAccionClave> acciones() {
        return {
            {"picking save", "reservas", "/resSalvoLineaPickeo",
             "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&caja=0", "PDA1", ""},
            {"picking undo", "reservas", "/borrar_pickeos", "codigo=90001&articuloCodigo=9001",
             "PDA1", filas_reserva::pickeo(kReserva, 7, 3, 9001, "0", 1, "PDA1", "A-01")},
            {"receiving save", "ingresos", "/salvoLinea",
             "codigo=9101&articuloCodigo=9001&cantidad=2", "PDA9", ""},
            {"receiving delete", "ingresos", "/borro_linea", "codigo=9101&articuloCodigo=9001",
             "PDA9", filas_ingreso::linea(kIngreso, 7, 3, 9001, "", 2)},
        };
    }
};

TEST_P(ReintentosTest, TheSameRequestTwiceWithOneKeyStoresOnceAndAnswersTheSameBytes) {
    int n = 0;
    for (const TAccionClave& accion : acciones()) {
        SCOPED_TRACE(accion.nombre);
        const std::string clave = "clave-" + std::to_string(++n);
        const auto antes = escrito();
        const auto primera = pedirCon(accion, clave);
        ASSERT_TRUE(respondeCodigo(primera, 0)) << primera.cuerpo;
        const auto guardado = escrito();
        EXPECT_NE(guardado, antes);
        // What the first one removed is back: had the second run, it would remove it again.
        if (!accion.reponer.empty()) {
            sql(accion.reponer);
        }
        const auto repuesto = escrito();
        const auto segunda = pedirCon(accion, clave);
        EXPECT_EQ(segunda.status, 200);
        EXPECT_EQ(segunda.cuerpo, primera.cuerpo);
        EXPECT_EQ(escrito(), repuesto);
        EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00050 WHERE clave = '" + clave + "'"), "1");
    }
}

TEST_P(ReintentosTest, TwoDevicesUsingTheSameKeyTextAreIndependent) {
    int n = 0;
    for (const TAccionClave& accion : acciones()) {
        if (accion.reponer.empty()) {
            SCOPED_TRACE(accion.nombre);
            const std::string clave = "misma-" + std::to_string(++n);
            const auto primera = pedirCon(accion, clave);
            ASSERT_TRUE(respondeCodigo(primera, 0)) << primera.cuerpo;
            const auto guardado = escrito();
            TAccionClave otra = accion;
            otra.dispositivo = accion.dispositivo == "PDA1" ? "PDA2" : "PDA1";
            const auto segunda = pedirCon(otra, clave);
            ASSERT_TRUE(respondeCodigo(segunda, 0)) << segunda.cuerpo;
            EXPECT_NE(escrito(), guardado);
        }
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00050 WHERE clave LIKE 'misma-%'"), "4");
}

TEST_P(ReintentosTest, TheSameKeyWithOtherFieldsIsRefusedAndChangesNothing) {
    const auto todas = acciones();
    const TAccionClave& pickeo = todas[0];
    const auto primera = pedirCon(pickeo, "k1");
    ASSERT_TRUE(respondeCodigo(primera, 0)) << primera.cuerpo;
    const auto guardado = escrito();
    const std::string error =
        erroresJson(37, "La clave Idempotency-Key ya se uso con otros datos. ");
    struct Caso {
        const char* nombre;
        TAccionClave accion;
        std::string cuerpo;
    };
    const Caso casos[] = {
        {"another quantity", pickeo,
         "codigo=90001&articuloCodigo=9001&cantidad=2&ubicacion=A-01&caja=0"},
        {"another action on the same document", todas[1], ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const auto r = pedirCon(caso.accion, "k1", caso.cuerpo);
        ASSERT_EQ(r.status, 200);
        EXPECT_NE(r.cuerpo.find(error.substr(1)), std::string::npos) << r.cuerpo;
        EXPECT_EQ(escrito(), guardado);
    }
    // The same fields in another order are the same request.
    const auto reordenada =
        pedirCon(pickeo, "k1", "caja=0&ubicacion=A-01&cantidad=1&articuloCodigo=9001&codigo=90001");
    EXPECT_EQ(reordenada.cuerpo, primera.cuerpo);
    EXPECT_EQ(escrito(), guardado);
}

TEST_P(ReintentosTest, ARefusedAnswerRecordsNothingSoTheRetryMayBeStored) {
    const TAccionClave pickeo{"picking save at B-02",
                              "reservas",
                              "/resSalvoLineaPickeo",
                              "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=B-02&caja=0",
                              "PDA1",
                              ""};
    const auto antes = escrito();
    const auto rechazada = pedirCon(pickeo, "k-b02");
    EXPECT_TRUE(respondeCodigo(rechazada, 8)) << rechazada.cuerpo;
    EXPECT_EQ(escrito(), antes);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00050"), "0");
    // The location gets stock; the same request with the same key is now stored.
    sql(filas_reserva::stock(900002, 9001, "B-02", 5));
    const auto guardada = pedirCon(pickeo, "k-b02");
    EXPECT_TRUE(respondeCodigo(guardada, 0)) << guardada.cuerpo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001 AND ubicacion = 'B-02'"),
              "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00050"), "1");
}

// The recorded answer and the journal row are part of the save's unit: when either cannot be
// written the save is not kept, and it answers as any failed save does, its members built again
// after the unit (the log without the lines of the answer given up).
TEST_P(ReintentosTest, ASaveWhoseKeyOrJournalRowCannotBeWrittenIsNotKept) {
    const TAccionClave pickeo = acciones()[0];
    struct Caso {
        const char* nombre;
        const char* tabla;
        std::string clave;
    };
    const Caso casos[] = {
        {"key row", "ZQM00050", "k-falla"},
        {"journal row, with a key", "ZQM00051", "k-falla-2"},
        {"journal row, without a key", "ZQM00051", ""},
    };
    const auto antes = escrito();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        hacerFallar(caso.tabla, "INSERT", "NEW.momento > 0");
        const auto r = caso.clave.empty() ? pedirA("reservas", pickeo.ruta, pickeo.cuerpo, "PDA1")
                                          : pedirCon(pickeo, caso.clave);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(antesDelLog(r.cuerpo),
                  "{\r\n" + erroresJson(400, "Error al ejecutar la consulta SQL. ").substr(1) +
                      ",\"dispositivoEstado\": 1\r\n,\"documentoEstado\": 3\r\n"
                      ",\"totalEnCaja\": 0\r\n");
        const auto lineas = mensajesLog(r.cuerpo);
        EXPECT_EQ(std::count(lineas.begin(), lineas.end(), "Termina procedimiento."), 1);
        EXPECT_EQ(escrito(), antes);
        quitarFallas();
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00050"), "0");
    // Once the tables take rows again, the same key is stored.
    const auto r = pedirCon(pickeo, "k-falla");
    EXPECT_TRUE(respondeCodigo(r, 0)) << r.cuerpo;
    EXPECT_NE(escrito(), antes);
}

TEST_P(ReintentosTest, AKeyThatCannotBeUsedIsRefusedAndStoresNothing) {
    const TAccionClave pickeo = acciones()[0];
    const std::string error = erroresJson(36, "Clave Idempotency-Key invalida. ");
    const std::vector<std::string> invalidas = {"",
                                                "   ",
                                                "\"sin cerrar",
                                                "\"\"",
                                                "con\x01"
                                                "control",
                                                "\xc3\xb1"
                                                "and\xc3\xba",
                                                "\"mal\\escapada\""};
    const auto antes = escrito();
    for (const std::string& clave : invalidas) {
        SCOPED_TRACE(clave);
        const auto r = pedirCon(pickeo, clave);
        ASSERT_EQ(r.status, 200);
        EXPECT_NE(r.cuerpo.find(error.substr(1)), std::string::npos) << r.cuerpo;
    }
    const auto larga = pedirCon(pickeo, std::string(kClaveIdempotenciaMaxima + 1, 'k'));
    EXPECT_NE(larga.cuerpo.find(error.substr(1)), std::string::npos) << larga.cuerpo;
    EXPECT_EQ(escrito(), antes);
    // The longest key is used; a structured-field string is its text without the quotes.
    const std::string maxima(kClaveIdempotenciaMaxima, 'k');
    const auto r1 = pedirCon(pickeo, maxima);
    EXPECT_TRUE(respondeCodigo(r1, 0)) << r1.cuerpo;
    const auto r2 = pedirCon(pickeo, "\"" + maxima + "\"");
    EXPECT_EQ(r2.cuerpo, r1.cuerpo);
}

TEST_P(ReintentosTest, EverySaveAndRemovalLeavesItsJournalRow) {
    const auto todas = acciones();
    EXPECT_TRUE(respondeCodigo(pedirA("reservas", todas[0].ruta, todas[0].cuerpo, "PDA1"), 0));
    EXPECT_TRUE(respondeCodigo(pedirA("reservas", todas[0].ruta,
                                      "codigo=90001&cantidad=1&"
                                      "articuloCodigo=9999",
                                      "PDA1"),
                               4));
    EXPECT_TRUE(respondeCodigo(pedirCon(todas[3], "b1"), 0));
    EXPECT_TRUE(respondeCodigo(pedirCon(todas[3], "b1"), 0));
    EXPECT_TRUE(respondeCodigo(pedirA("ingresos", todas[2].ruta, todas[2].cuerpo, ""), 401));
    EXPECT_EQ(diario(5),
              (std::vector<std::string>{
                  "reservas|resSalvoLineaPickeo|PDA1|" + todas[0].cuerpo + "|0|-|0",
                  "reservas|resSalvoLineaPickeo|PDA1|codigo=90001&cantidad=1&articuloCodigo=9999|"
                  "4|-|0",
                  "ingresos|borro_linea|PDA9|" + todas[3].cuerpo + "|0|b1|0",
                  "ingresos|borro_linea|PDA9|" + todas[3].cuerpo + "|0|b1|1",
                  "ingresos|salvoLinea||" + todas[2].cuerpo + "|401|-|0",
              }));
    for (const std::string& ms : filas("SELECT milisegundos FROM ZQM00051")) {
        EXPECT_GE(std::stoi(ms), 0);
    }
}

// Rows past their bound go, the oldest first and at most the number asked for each time; the
// others stay.
TEST_P(ReintentosTest, ExpiredRowsAreDeletedAFewAtATime) {
    const long long ahora = milisegundosEpoca(std::chrono::system_clock::now());
    const long long dia = 24LL * 60 * 60 * 1000;
    std::string filasViejas;
    for (int i = 0; i < 5; ++i) {
        filasViejas +=
            "INSERT INTO ZQM00050 (dispositivo, clave, programa, accion, resumen, "
            "respuesta, momento) VALUES ('PDA1', 'v" +
            std::to_string(i) + "', 'reservas', 'x', 'r', '{}', " +
            std::to_string(ahora - (10 + i) * dia) + ");\n";
        filasViejas +=
            "INSERT INTO ZQM00051 (momento, fecha, dispositivo, programa, accion, "
            "campos, codigo, milisegundos, repetida) VALUES (" +
            std::to_string(ahora - (100 + i) * dia) +
            ", 'f', 'PDA1', 'reservas', 'x', '', 0, 1, 0);\n";
    }
    filasViejas +=
        "INSERT INTO ZQM00050 (dispositivo, clave, programa, accion, resumen, "
        "respuesta, momento) VALUES ('PDA1', 'nueva', 'reservas', 'x', 'r', '{}', " +
        std::to_string(ahora) + ");\n";
    sql(filasViejas);
    DBConn conexion;
    TDBParameters parametros;
    parametros.Alias = dsn();
    ASSERT_TRUE(conexion.Connect(parametros, "")) << conexion.ultimoError();
    TVelQuery q(conexion, true);
    const TMotorSql motor = conexion.motor();
    borrarVencidos(q, motor, 7, 90, 3);
    EXPECT_EQ(filas("SELECT clave FROM ZQM00050 ORDER BY clave"),
              (std::vector<std::string>{"nueva", "v0", "v1"}));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00051"), "2");
    borrarVencidos(q, motor, 7, 90, 3);
    EXPECT_EQ(filas("SELECT clave FROM ZQM00050"), (std::vector<std::string>{"nueva"}));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00051"), "0");
}

}  // namespace

PROBAR_EN_MOTORES(ReintentosTest, kMotoresDemo);
