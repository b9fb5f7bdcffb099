// The saves and undos of both programs wait for the document's lock at most ESPERABLOQUEO
// seconds: while another connection holds the lock of the document, each of them answers error
// 400 and stores nothing; once it is released, the same requests go through.

#include "dataaccess/transaccion.h"
#include "ingresos_fixture.h"
#include "records/zq_bloqueo.h"
#include "unidades_fixture.h"

namespace {

constexpr int kReserva = 90001;
constexpr int kIngreso = 9101;

const std::string kError400 = erroresJson(400, "Error al ejecutar la consulta SQL. ");

// One action of a program on one document, and its answer up to the log member when it waits
// too long.
struct TAccionDocumento {
    const char* nombre;
    const char* programa;
    std::string ruta;
    std::string cuerpo;
    std::string dispositivo;
    TTipoOperacion tipo;
    int documento;
    std::string respuestaFallida;
};

class EsperaBloqueoTest : public UnidadesTest {
  protected:
    void SetUp() override {
        UnidadesTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Reservation 90001 in state 3, article 9001 with 10 at A-01, one pick of PDA1;
        // receiving document 9101 in state 3 with one row of PDA9.
        sql(filas_reserva::documento(kReserva, "R-1") + filas_reserva::estado(kReserva, 3) +
            filas_reserva::articulo(9001, "P-1", "Uno", "BC1") +
            filas_reserva::linea(kReserva, 1, 9001, 10) +
            filas_reserva::stock(900001, 9001, "A-01", 10) +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 1, "PDA1", "A-01") +
            filas_ingreso::documento(kIngreso) + filas_ingreso::cabezal(kIngreso, 3) +
            filas_ingreso::linea(kIngreso, 1, 3, 9001, "", 2));
        // On SQLite the data source's busy wait bounds the wait for the write lock. The
        // statement timeout is set too: the lock wait must work under it.
        siteCfgDeAmbos("ESPERABLOQUEO=1\r\nESPERASENTENCIA=5\r\n", base().fuenteConEspera(1000));
    }

    TRespuestaCgi pedirAccion(const TAccionDocumento& accion) {
        return pedirA(accion.programa, accion.ruta, accion.cuerpo, accion.dispositivo);
    }
};

TEST_P(EsperaBloqueoTest, AnActionThatWaitsPastTheBoundAnswers400AndStoresNothing) {
    const TAccionDocumento acciones[] = {
        {"picking save", "reservas", "/resSalvoLineaPickeo",
         "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&caja=0", "PDA1",
         TTipoOperacion::Reserva, kReserva,
         "{\r\n" + kError400.substr(1) +
             ",\"dispositivoEstado\": 1\r\n,\"documentoEstado\": 0\r\n,\"totalEnCaja\": 0\r\n"},
        {"picking undo", "reservas", "/borrar_pickeos", "codigo=90001&articuloCodigo=9001", "PDA1",
         TTipoOperacion::Reserva, kReserva,
         "{\r\n\"articulo_ubicaciones\":\"No disponible\"\r\n,\"totalEnCaja\": 0\r\n" + kError400 +
             "}\r\n"},
        {"receiving save", "ingresos", "/salvoLinea", "codigo=9101&articuloCodigo=9001&cantidad=2",
         "PDA9", TTipoOperacion::Ingreso, kIngreso, "{\r\n" + kError400.substr(1) + "}\r\n"},
        {"receiving delete", "ingresos", "/borro_linea", "codigo=9101&articuloCodigo=9001", "PDA9",
         TTipoOperacion::Ingreso, kIngreso,
         "{\r\n\"totalEnCaja\":  0.00\r\n" + kError400 + "}\r\n"},
    };
    DBConn otra;
    TDBParameters parametros;
    parametros.Alias = dsn();
    ASSERT_TRUE(otra.Connect(parametros, "")) << otra.ultimoError();
    TVelQuery q(otra, true);
    const auto antes = escrito();
    for (const TAccionDocumento& accion : acciones) {
        SCOPED_TRACE(accion.nombre);
        {
            // The lock as the programs take it, held by another connection.
            TTransaccion retenida(otra, 5);
            bloquearDocumento(q, retenida, accion.tipo, accion.documento);
            const auto r = pedirAccion(accion);
            ASSERT_EQ(r.status, 200) << r.cuerpo;
            EXPECT_EQ(antesDelLog(r.cuerpo), accion.respuestaFallida);
        }
        EXPECT_EQ(escrito(), antes);
    }
    // Released, the same actions go through (the saves first, then their undo).
    for (const TAccionDocumento& accion : acciones) {
        SCOPED_TRACE(std::string(accion.nombre) + " without a lock held");
        const auto r = pedirAccion(accion);
        EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << r.cuerpo;
    }
    EXPECT_NE(escrito(), antes);
}

PROBAR_EN_MOTORES(EsperaBloqueoTest, kMotoresDemo);

}  // namespace
