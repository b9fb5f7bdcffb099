// The connection and statement timeouts of site.cfg (ESPERACONEXION, ESPERASENTENCIA) at the
// level of a request: a database server that never greets answers the connection failure; a
// statement that runs past its bound answers the failed statement, with nothing stored.

#include "ingresos_fixture.h"
#include "support/odbc_test_env.h"
#include "support/socket_mudo.h"

namespace {

using namespace filas_ingreso;

std::string borradoJson(const std::string& totalEnCaja, const std::string& errores) {
    return "{\r\n\"totalEnCaja\":  " + totalEnCaja + "\r\n" + errores + "}\r\n";
}

class EsperasTest : public IngresosTest {
  protected:
    std::string filasDePrueba() const override {
        return documento(9101) + cabezal(9101, 4) + articulo(9001, "P-01", "Tornillo") +
               linea(9101, 1, 4, 9001, "C1", 2) + linea(9101, 2, 4, 9001, "C2", 3);
    }

    TRespuestaCgi borro() { return pedir("/borro_linea", "codigo=9101&articuloCodigo=9001"); }

    std::vector<std::string> ordenes() {
        return filas("SELECT orden FROM ZQM00003 WHERE codigo = 9101 ORDER BY orden");
    }
};

// Whatever engine the demo runs on, the warehouse data source points at a server of each
// driver that accepts the connection and never answers.
TEST_P(EsperasTest, AServerThatNeverGreetsAnswersTheConnectionFailure) {
    const TSocketMudo mudo(30);
    const std::vector<std::pair<std::string, std::string>> comunes = {{"Port", mudo.puerto()},
                                                                      {"Database", "deposito"}};
    struct Caso {
        const char* fuente;
        std::vector<std::pair<std::string, std::string>> opciones;
    };
    const Caso casos[] = {
        {"mudo_postgres",
         {{"Driver", "PostgreSQL Unicode"}, {"Servername", "127.0.0.1"}, {"Username", "x"}}},
        {"mudo_mariadb", {{"Driver", "MariaDB Unicode"}, {"Server", "127.0.0.1"}, {"User", "x"}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.fuente);
        auto opciones = caso.opciones;
        opciones.insert(opciones.end(), comunes.begin(), comunes.end());
        // A name of its own: unixODBC reads the first section of a name.
        const std::string fuente = std::string(caso.fuente) + "_" + mudo.puerto();
        agregarFuenteDatos(TAmbitoFuente::Sistema, fuente, opciones);
        siteCfg("ESPERACONEXION=1\r\n", fuente);
        EXPECT_EQ(borro().cuerpo,
                  borradoJson("0.00", erroresJson(404, "No se pudo conectar a la base de datos. ",
                                                  "desglose/index.html")));
        EXPECT_FALSE(mudo.cerrado());
    }
    EXPECT_EQ(ordenes(), (std::vector<std::string>{"1", "2"}));
}

// A deletion that runs past ESPERASENTENCIA (a trigger that sleeps) fails as any failed
// statement and deletes nothing. SQLite has no statement timeout.
TEST_P(EsperasTest, AStatementPastItsBoundAnswersTheFailedStatement) {
    if (esSqlite()) {
        GTEST_SKIP() << "SQLite has no statement timeout";
    }
    if (esPostgres()) {
        sql("CREATE FUNCTION demora() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(5); RETURN "
            "OLD; END $$ LANGUAGE plpgsql;\nCREATE TRIGGER demora BEFORE DELETE ON ZQM00003 FOR "
            "EACH ROW EXECUTE FUNCTION demora();");
    } else {
        sql("CREATE TRIGGER demora BEFORE DELETE ON ZQM00003 FOR EACH ROW SET @demora = "
            "SLEEP(5);");
    }
    siteCfg("ESPERASENTENCIA=1\r\n");
    EXPECT_EQ(borro().cuerpo,
              borradoJson("0.00", erroresJson(400, "Error al ejecutar la consulta SQL. ")));
    EXPECT_EQ(ordenes(), (std::vector<std::string>{"1", "2"}));
}

PROBAR_EN_MOTORES(EsperasTest, kMotoresDemo);

}  // namespace
