// A read that a save's or an undo's check or write depends on, when it fails, fails the whole
// unit: error 400 and nothing stored, never a check made against 0 or a row written as if the
// read had found nothing. Each read fails the same way every time: another connection holds
// its table (PostgreSQL: LOCK TABLE ... IN ACCESS EXCLUSIVE MODE; MariaDB: LOCK TABLES ...
// WRITE) from before the request on, the read waits for it and the test cancels it there, then
// lets the table go. No bound decides the outcome: ESPERABLOQUEO and ESPERASENTENCIA only keep
// a read the test would miss from waiting long.

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "dataaccess/transaccion.h"
#include "unidades_fixture.h"

namespace {

constexpr MotorPrueba kMotoresConServidor[] = {MotorPrueba::PostgreSQL, MotorPrueba::MariaDB};

const std::string kError400 = erroresJson(400, "Error al ejecutar la consulta SQL. ");
// The answer of a pick save that failed once the header state was read (state 3).
const std::string kPickeoFallido =
    "{\r\n" + kError400.substr(1) +
    ",\"dispositivoEstado\": 1\r\n,\"documentoEstado\": 3\r\n,\"totalEnCaja\": 0\r\n";

// One request of device PDA1, the read of it that is cancelled and what it answers then.
struct TLecturaCortada {
    const char* nombre;
    const char* programa;  // "reservas" or "ingresos"
    std::string ruta;
    std::string cuerpo;
    std::string tabla;             // held by another connection
    std::string sentencia;         // the read cancelled, as a LIKE pattern of its text
    std::string respuestaFallida;  // up to the log member
    int codigoSinRetener;          // the error code of the same request with nothing held
};

// Holds `tabla` against the reads of every other connection until soltar or the end.
class TTablaRetenida {
  public:
    TTablaRetenida(DBConn& conexion, MotorPrueba motor, const std::string& tabla)
        : FConsulta(conexion, true), FMotor(motor) {
        if (FMotor == MotorPrueba::PostgreSQL) {
            FTransaccion.emplace(conexion, 5);
            ejecutar("LOCK TABLE " + tabla + " IN ACCESS EXCLUSIVE MODE");
        } else {
            ejecutar("LOCK TABLES " + tabla + " WRITE");
            FRetenida = true;
        }
    }
    ~TTablaRetenida() {
        try {
            soltar();
        } catch (const DBError&) {
            // The connection ends with the test: the server lets the table go with it.
        }
    }
    TTablaRetenida(const TTablaRetenida&) = delete;
    TTablaRetenida& operator=(const TTablaRetenida&) = delete;

    void soltar() {
        FTransaccion.reset();
        if (FRetenida) {
            FRetenida = false;
            ejecutar("UNLOCK TABLES");
        }
    }

  private:
    void ejecutar(const std::string& sql) {
        nuevaSentencia(FConsulta, {sql});
        FConsulta.ExecSQL();
    }

    TVelQuery FConsulta;
    MotorPrueba FMotor;
    std::optional<TTransaccion> FTransaccion;  // PostgreSQL: the lock lasts as long
    bool FRetenida = false;                    // MariaDB: until UNLOCK TABLES
};

// Reservation 40002 of the demo in state 3, article 1008 picked up to its packing of 20;
// receiving document 7102 in state 3. Device PDA1 has operation 1 in force on both.
class LecturaCortadaTest : public UnidadesTest {
  protected:
    void SetUp() override {
        UnidadesTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        sql(filas_reserva::pickeo(40002, 7, 3, 1008, "CARRO-01", 12, "PDA2", "A-01"));
        siteCfgDeAmbos("ESPERABLOQUEO=10\r\nESPERASENTENCIA=10\r\n");
        for (DBConn* conexion : {&retiene_, &vigia_}) {
            TDBParameters parametros;
            parametros.Alias = dsn();
            ASSERT_TRUE(conexion->Connect(parametros, "")) << conexion->ultimoError();
        }
    }

    TRespuestaCgi pedirAccion(const TLecturaCortada& accion) {
        return pedirA(accion.programa, accion.ruta, accion.cuerpo, "PDA1");
    }

    // Sends the request while `accion.tabla` is held, cancels its read once that waits for the
    // table and lets the table go; the answer, and in `cortada` whether the read was met.
    TRespuestaCgi pedirConLecturaCortada(const TLecturaCortada& accion, bool& cortada) {
        TTablaRetenida retenida(retiene_, GetParam(), accion.tabla);
        std::atomic<bool> respondida = false;
        TRespuestaCgi respuesta;
        std::thread peticion([&] {
            respuesta = pedirAccion(accion);
            respondida = true;
        });
        cortada = false;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!cortada && !respondida && std::chrono::steady_clock::now() < limite) {
            cortada = cancelarLectura(accion.tabla, accion.sentencia);
            if (!cortada) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        retenida.soltar();
        peticion.join();
        return respuesta;
    }

    // Cancels the statement of the test's database that waits for the held table `tabla` and
    // whose text holds `patron`; false when none waits. (psqlODBC may send a savepoint of its own
    // before the statement, in the same text.) On PostgreSQL a kept connection may run the
    // statement as its prepared shape, "EXECUTE zq_forma_N(...)", whose text names no table:
    // the table it waits for tells it then.
    bool cancelarLectura(const std::string& tabla, const std::string& sentencia) {
        const std::string patron = "%" + sentencia;
        TVelQuery q(vigia_, true);
        if (GetParam() == MotorPrueba::PostgreSQL) {
            nuevaSentencia(
                q, {"SELECT pg_cancel_backend(pid) FROM pg_stat_activity",
                    "WHERE datname = current_database() AND wait_event_type = 'Lock'",
                    "AND (query LIKE " + literalSql(patron) +
                        " OR query LIKE '%EXECUTE zq\\_forma\\_%')",
                    "AND pid IN (SELECT pid FROM pg_locks WHERE NOT granted AND relation = " +
                        literalSql(tabla) + "::regclass)"});
            q.SetActive(true);
            return !q.Eof();
        }
        nuevaSentencia(q, {"SELECT id FROM information_schema.PROCESSLIST",
                           "WHERE db = DATABASE() AND state = 'Waiting for table metadata lock'",
                           "AND info LIKE " + literalSql(patron)});
        q.SetActive(true);
        if (q.Eof()) {
            return false;
        }
        const std::string id = q.Fields(0).AsString();
        nuevaSentencia(q, {"KILL QUERY " + id});
        q.ExecSQL();
        return true;
    }

    DBConn retiene_;  // holds the tables
    DBConn vigia_;    // finds and cancels the waiting reads
};

TEST_P(LecturaCortadaTest, AFailedReadThatTheUnitDependsOnAnswers400AndStoresNothing) {
    const TLecturaCortada casos[] = {
        // Read as 0, the pick would take the article to 21 of 20.
        {"picking save: the picked total of the packing check", "reservas", "/resSalvoLineaPickeo",
         "codigo=40002&articuloCodigo=1008&cantidad=1&ubicacion=A-01&caja=CARRO-01", "ZQM00006",
         "SELECT sum(cantidad)%FROM ZQM00006%", kPickeoFallido, 7},
        // Read as none, another row of operation 1 would be written.
        {"picking save: the device's operation in force", "reservas", "/resSalvoLineaPickeo",
         "codigo=40002&articuloCodigo=1026&cantidad=1&ubicacion=C-07&caja=CARRO-02", "ZQM00040",
         "SELECT orden,operacion FROM ZQM00040%", kPickeoFallido, 0},
        // Read as no match, the device would be told there is no such article.
        {"picking save: the barcode lookup", "reservas", "/resSalvoLineaPickeo",
         "codigo=40002&articulo=7791037000264&clienteNombre=Distribuidora+Norte+S.A.&cantidad=1&"
         "ubicacion=C-07&caja=CARRO-02",
         "BELKO061", "SELECT codigo,codArtCliA,NombreA,barcode%", kPickeoFallido, 0},
        {"picking undo: the header state", "reservas", "/borrar_pickeos",
         "codigo=40002&articuloCodigo=1004", "ZQM00005", "SELECT estado%FROM ZQM00005%",
         "{\r\n\"articulo_ubicaciones\":\"No disponible\"\r\n,\"totalEnCaja\": 0\r\n" + kError400 +
             "}\r\n",
         0},
        {"receiving save: the device's operation in force", "ingresos", "/salvoLinea",
         "codigo=7102&articuloCodigo=1008&cantidad=1&caja=C-01", "ZQM00040",
         "SELECT orden,operacion FROM ZQM00040%", "{\r\n" + kError400.substr(1) + "}\r\n", 0},
        {"receiving delete: the header state", "ingresos", "/borro_linea",
         "codigo=7102&articuloCodigo=1001", "ZQM00002", "SELECT estado%FROM ZQM00002%",
         "{\r\n\"totalEnCaja\":  0.00\r\n" + kError400 + "}\r\n", 0},
    };
    for (const TLecturaCortada& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const auto antes = escrito();
        bool cortada = false;
        const auto r = pedirConLecturaCortada(caso, cortada);
        EXPECT_TRUE(cortada) << "the read never waited for " << caso.tabla;
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(antesDelLog(r.cuerpo), caso.respuestaFallida);
        EXPECT_EQ(escrito(), antes);
    }
    // With nothing held, the same requests are answered by their checks.
    for (const TLecturaCortada& caso : casos) {
        SCOPED_TRACE(std::string(caso.nombre) + ", nothing held");
        const auto r = pedirAccion(caso);
        EXPECT_NE(r.cuerpo.find("\"codigo\": " + std::to_string(caso.codigoSinRetener) + "\r\n"),
                  std::string::npos)
            << r.cuerpo;
    }
}

PROBAR_EN_MOTORES(LecturaCortadaTest, kMotoresConServidor);

}  // namespace
