// The programs open the databases named in site.cfg, on SQLite and on
// PostgreSQL, as a web server would start them.

#include <gtest/gtest.h>

#include "programa_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs each test once per engine, with a reservas folder and an ingresos folder made anew for each
// test. The demo databases are shared by the whole suite, so a test must not leave rows behind
// that another would notice.
class ConexionTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    static void SetUpTestSuite() { bases_ = std::make_unique<TBasesDemo>(); }
    static void TearDownTestSuite() { bases_.reset(); }

    void SetUp() override {
        SALTAR_SIN_SERVIDOR(GetParam());
        for (auto* programa : {&reservas_, &ingresos_}) {
            fs::create_directory((*programa)->carpeta() / "tmp");
        }
        // Both aliases name the same database by default; tests that need one of them broken write
        // the file again.
        siteCfg("DBALIASDEPOSITO=" + base().dsn() + "\r\nDBALIAS=" + base().dsn() + "\r\n");
    }

    const TBaseDemo& base() const { return bases_->de(GetParam()); }

    // Rewrites site.cfg for both programs, each with its own DIRTEMP. That key is appended
    // straight after `claves`, so the last line of `claves` must end in CRLF or the two would run
    // together.
    void siteCfg(const std::string& claves) {
        for (auto* programa : {&reservas_, &ingresos_}) {
            (*programa)->escribirSiteCfg(
                claves + "DIRTEMP=" + ((*programa)->carpeta() / "tmp").string() + "\r\n");
        }
    }

    TRespuestaCgi pedir(TCarpetaPrograma& programa, const std::string& ruta,
                        const std::string& cuerpo, const std::string& dispositivo = "PDA1") {
        // An empty body makes the request a GET, any other a POST.
        return pedirPrograma(programa, {.metodo = cuerpo.empty() ? "GET" : "POST",
                                        .ruta = ruta,
                                        .cuerpo = cuerpo,
                                        .dispositivo = dispositivo});
    }

    // Static because googletest builds a new fixture object for each test, while the databases
    // have to outlive them all.
    static inline std::unique_ptr<TBasesDemo> bases_;
    std::unique_ptr<TCarpetaPrograma> reservas_ = std::make_unique<TCarpetaPrograma>("reservas");
    std::unique_ptr<TCarpetaPrograma> ingresos_ = std::make_unique<TCarpetaPrograma>("ingresos");
};

TEST_P(ConexionTest, LogsTheConnectionStepOfBothDatabases) {
    // A quantity of 0 is refused with error 7, which gives a short, fixed log that still holds the
    // connection step.
    const auto r = pedir(*reservas_, "/resSalvoLineaPickeo", "codigo=40001&cantidad=0");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // The CRLF after the number keeps 7 from matching a longer code such as 70.
    EXPECT_NE(r.cuerpo.find("\"codigo\": 7\r\n"), std::string::npos) << r.cuerpo;
    const std::vector<std::string> esperado =
        logEsperado({"Procedimiento: SALVO LINEA.", "Verifico datos."}, base().dsn(),
                    {"Termina procedimiento."});
    EXPECT_EQ(mensajesLog(r.cuerpo), esperado);
}

TEST_P(ConexionTest, AdoAccessIsLoggedAndConnectsTheSame) {
    // The spaces around ADO are deliberate: the value must be recognised in spite of them.
    siteCfg("DBALIASDEPOSITO=" + base().dsn() + "\r\nDBALIAS=" + base().dsn() +
            "\r\nDBACCESOADATOS= ADO \r\n");
    const auto r = pedir(*reservas_, "/resSalvoLineaPickeo", "codigo=40001&cantidad=0");
    const auto mensajes = mensajesLog(r.cuerpo);
    ASSERT_GE(mensajes.size(), 6u) << r.cuerpo;
    EXPECT_EQ(mensajes[3], "CARGO PARAMETROS DE CONEXION");
    EXPECT_EQ(mensajes[4], "ACCESO A DATOS ADO");
    EXPECT_EQ(mensajes[6], "CONECTADO");
}

TEST_P(ConexionTest, AnUnreachableConfigurationDatabaseLeavesTheActionsWorking) {
    // Only DBALIAS is broken here. The answer is still error 7, the same as with both databases
    // reachable, so the action ran on past the failed connection.
    siteCfg("DBALIASDEPOSITO=" + base().dsn() + "\r\nDBALIAS=NO_EXISTE\r\n");
    const auto r = pedir(*reservas_, "/resSalvoLineaPickeo", "codigo=40001&cantidad=0");
    EXPECT_NE(r.cuerpo.find("\"codigo\": 7\r\n"), std::string::npos) << r.cuerpo;
    const auto mensajes = mensajesLog(r.cuerpo);
    // Stops the test before index 8 is read from a shorter log.
    ASSERT_GE(mensajes.size(), 9u) << r.cuerpo;
    EXPECT_EQ(mensajes[7], "CONECTANDO CON ALIAS NO_EXISTE");
    EXPECT_EQ(mensajes[8], "NO CONECTADO");
}

TEST_P(ConexionTest, AnUnreachableWarehouseDatabaseGives404) {
    siteCfg("DBALIASDEPOSITO=NO_EXISTE\r\nDBALIAS=" + base().dsn() + "\r\n");
    const auto r = pedir(*ingresos_, "/doy_cajas", "codigo=7101");
    // The 404 is an error code inside the JSON; the HTTP status stays 200.
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.cuerpo.find("\"codigo\": 404\r\n"), std::string::npos) << r.cuerpo;
}

TEST_P(ConexionTest, OnlyRegisteredDevicesAreServed) {
    struct Caso {
        TCarpetaPrograma* programa;
        const char* ruta;
        const char* campos;
    };
    // Actions without fields are sent as GET through the empty body, the others as POST.
    const Caso casos[] = {
        {reservas_.get(), "/cargo", "codigo=40001"},
        {reservas_.get(), "/doy_cajas", "codigo=40001"},
        {reservas_.get(), "/reservaCargoDocumentos", ""},
        {reservas_.get(), "/salidasCargoDocumentos", ""},
        {ingresos_.get(), "/cargoDocumentos", ""},
        {ingresos_.get(), "/doy_cajas", "codigo=7101"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta);
        // An unknown name, a name holding quotes that would make an SQL condition true if pasted
        // into its text, and a registered name in the wrong case must all get 401.
        for (const char* desconocido : {"PDA9", "PDA1' OR '1'='1", "pda1"}) {
            const auto r = pedir(*caso.programa, caso.ruta, caso.campos, desconocido);
            EXPECT_NE(r.cuerpo.find("\"codigo\": 401\r\n"), std::string::npos)
                << desconocido << "\n"
                << r.cuerpo;
        }
        for (const char* registrado : {"PDA1", "PDA2"}) {
            const auto r = pedir(*caso.programa, caso.ruta, caso.campos, registrado);
            EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << registrado << "\n"
                                                                             << r.cuerpo;
        }
    }
}

// These aliases are malformed (a space, a hyphen, a leading digit) or absent, unlike NO_EXISTE,
// which is well formed and merely cannot be reached. A malformed one ends the request with status
// 500 instead of an error code in the JSON, even when only DBALIAS is affected.
TEST_P(ConexionTest, WithoutAUsableAliasEveryJsonActionEndsWithStatus500) {
    const std::pair<TCarpetaPrograma*, const char*> acciones[] = {
        {reservas_.get(), "/cargo"},
        {reservas_.get(), "/doy_cajas"},
        {reservas_.get(), "/reservaCargoDocumentos"},
        {ingresos_.get(), "/cargoDocumentos"},
        {ingresos_.get(), "/salvoLinea"},
        {ingresos_.get(), "/getCantidadDeArticulosEnCaja"},
    };
    const std::string configuraciones[] = {
        "",  // no site.cfg at all
        "DBALIASDEPOSITO=DEPO SITO\r\nDBALIAS=" + base().dsn() + "\r\n",
        "DBALIASDEPOSITO=" + base().dsn() + "\r\nDBALIAS=con-guion\r\n",
        "DBALIASDEPOSITO=" + base().dsn() + "\r\nDBALIAS=1base\r\n",
    };
    for (const auto& cfg : configuraciones) {
        SCOPED_TRACE(cfg);
        if (cfg.empty()) {
            // SetUp has already written the file in both folders, so having none means deleting
            // it.
            fs::remove(reservas_->carpeta() / "site.cfg");
            fs::remove(ingresos_->carpeta() / "site.cfg");
        } else {
            siteCfg(cfg);
        }
        for (const auto& [programa, ruta] : acciones) {
            const auto r = pedir(*programa, ruta, "codigo=1");
            EXPECT_EQ(r.status, 500) << ruta << "\n" << r.cuerpo;
            // No error member may appear, which shows that the page is not a JSON answer with a
            // changed status.
            EXPECT_EQ(r.cuerpo.find("\"codigo\""), std::string::npos) << ruta;
        }
        // The default page still answers under each of these configurations, so the 500 comes from
        // the actions and not from a program that fails to start.
        const auto r = pedir(*ingresos_, "/default", "");
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.cuerpo.starts_with("Probando ")) << r.cuerpo;
    }
}

PROBAR_EN_MOTORES(ConexionTest, kMotoresDemo);

}  // namespace
