// The health check "/salud" of both programs, as a monitor calls it (no device cookie), on
// every engine: 200 with the engine while the warehouse database answers, 503 when it cannot be
// reached or lacks the module's tables, and never a data source, user or driver message.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "programa_fixture.h"
#include "support/odbc_test_env.h"

namespace {

namespace fs = std::filesystem;

// A port of 127.0.0.1 on which nothing listens: one the system gave and that was closed again.
std::string puertoCerrado() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
    EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo), 0);
    ::close(s);
    return std::to_string(ntohs(direccion.sin_port));
}

// A data source of `motor`'s driver whose database cannot be reached: a server port nobody
// listens on, a SQLite file in a folder that does not exist. Added once per engine.
std::string fuenteInalcanzable(MotorPrueba motor) {
    static std::map<MotorPrueba, std::string> hechas;
    if (const auto it = hechas.find(motor); it != hechas.end()) {
        return it->second;
    }
    const std::string nombre = "salud_inalcanzable_" + std::to_string(static_cast<int>(motor));
    switch (motor) {
        case MotorPrueba::SQLite:
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "SQLite3"}, {"Database", "/nonexistent/salud/x.db"}});
            break;
        case MotorPrueba::PostgreSQL:
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "PostgreSQL Unicode"},
                                {"Servername", "127.0.0.1"},
                                {"Port", puertoCerrado()},
                                {"Database", "deposito_test"},
                                {"Username", "postgres"}});
            break;
        case MotorPrueba::MariaDB:
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "MariaDB Unicode"},
                                {"Server", "127.0.0.1"},
                                {"Port", puertoCerrado()},
                                {"Database", "deposito_test"},
                                {"User", "root"}});
            break;
    }
    return hechas[motor] = nombre;
}

std::string productoDe(MotorPrueba motor) {
    switch (motor) {
        case MotorPrueba::SQLite:
            return "SQLite";
        case MotorPrueba::PostgreSQL:
            return "PostgreSQL";
        case MotorPrueba::MariaDB:
            return "MariaDB";
    }
    return "";
}

class SaludTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    static void SetUpTestSuite() { bases_ = std::make_unique<TBasesDemo>(); }
    static void TearDownTestSuite() { bases_.reset(); }

    void SetUp() override {
        SALTAR_SIN_SERVIDOR(GetParam());
        for (auto* programa : {&reservas_, &ingresos_}) {
            fs::create_directory((*programa)->carpeta() / "tmp");
        }
    }

    const TBaseDemo& base() const { return bases_->de(GetParam()); }

    // site.cfg of both programs with the warehouse database through `alias`.
    void siteCfg(const std::string& alias) {
        for (auto* programa : {&reservas_, &ingresos_}) {
            (*programa)->escribirSiteCfg(
                "DBALIASDEPOSITO=" + alias + "\r\nDBALIAS=" + base().dsn() +
                "\r\nDIRTEMP=" + ((*programa)->carpeta() / "tmp").string() + "\r\n");
        }
    }

    // GET /salud of each program, as a monitor sends it: no cookie, no fields.
    std::vector<TRespuestaCgi> pedirSalud() {
        std::vector<TRespuestaCgi> respuestas;
        for (auto* programa : {&reservas_, &ingresos_}) {
            respuestas.push_back(pedirPrograma(**programa, {.metodo = "GET", .ruta = "/salud"}));
        }
        return respuestas;
    }

    static inline std::unique_ptr<TBasesDemo> bases_;
    std::unique_ptr<TCarpetaPrograma> reservas_ = std::make_unique<TCarpetaPrograma>("reservas");
    std::unique_ptr<TCarpetaPrograma> ingresos_ = std::make_unique<TCarpetaPrograma>("ingresos");
};

// The answer without its time, which varies: `estado` and `motor` as they must read.
std::string sinDemora(const std::string& cuerpo) {
    static const std::regex kDemora("\"milisegundos\": [0-9]+\\.[0-9]{3}\\}");
    return std::regex_replace(cuerpo, kDemora, "\"milisegundos\": <n>}");
}

TEST_P(SaludTest, AnswersTheEngineAndTheTimeWhileTheDatabaseAnswers) {
    siteCfg(base().dsn());
    for (const auto& r : pedirSalud()) {
        EXPECT_EQ(r.status, 200) << r.crudo;
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_EQ(sinDemora(r.cuerpo), "{\"estado\": \"bien\", \"motor\": \"" +
                                           productoDe(GetParam()) +
                                           "\", \"milisegundos\": <n>}\r\n");
        EXPECT_EQ(r.cuerpo.find(base().dsn()), std::string::npos) << r.cuerpo;
    }
}

TEST_P(SaludTest, AnswersServiceUnavailableWhenTheDatabaseCannotServe) {
    struct Caso {
        std::string alias;
        std::string estado;
        std::string motor;
    };
    const std::string motor = productoDe(GetParam());
    const Caso casos[] = {
        {fuenteInalcanzable(GetParam()), "sin conexion", ""},
        {"NO_EXISTE", "sin conexion", ""},
        {"con-guion", "sin configuracion", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.alias);
        siteCfg(caso.alias);
        for (const auto& r : pedirSalud()) {
            EXPECT_EQ(r.status, 503) << r.crudo;
            EXPECT_EQ(r.contentType, "application/json");
            EXPECT_EQ(sinDemora(r.cuerpo), "{\"estado\": \"" + caso.estado + "\", \"motor\": \"" +
                                               caso.motor + "\", \"milisegundos\": <n>}\r\n");
        }
    }
    // A database that answers but lacks the module's tables: the statement fails.
    siteCfg(base().dsn());
    base().ejecutar("ALTER TABLE ZQM00001 RENAME TO ZQM00001_APARTE;");
    for (const auto& r : pedirSalud()) {
        EXPECT_EQ(r.status, 503) << r.crudo;
        EXPECT_EQ(sinDemora(r.cuerpo), "{\"estado\": \"falla de consulta\", \"motor\": \"" + motor +
                                           "\", \"milisegundos\": <n>}\r\n");
        // The driver's message names the table: it goes to the error log only.
        EXPECT_EQ(r.cuerpo.find("ZQM"), std::string::npos);
    }
    base().ejecutar("ALTER TABLE ZQM00001_APARTE RENAME TO ZQM00001;");
    for (const auto& r : pedirSalud()) {
        EXPECT_EQ(r.status, 200) << r.crudo;
    }
}

TEST_P(SaludTest, WithoutSiteCfgAnswersServiceUnavailable) {
    for (auto* programa : {&reservas_, &ingresos_}) {
        fs::remove((*programa)->carpeta() / "site.cfg");
    }
    for (const auto& r : pedirSalud()) {
        EXPECT_EQ(r.status, 503) << r.crudo;
        EXPECT_EQ(
            sinDemora(r.cuerpo),
            "{\"estado\": \"sin configuracion\", \"motor\": \"\", \"milisegundos\": <n>}\r\n");
        EXPECT_EQ(r.cuerpo.find("site.cfg"), std::string::npos);
    }
}

PROBAR_EN_MOTORES(SaludTest);

}  // namespace
