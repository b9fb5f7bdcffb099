/*
 * Sends requests through atenderAccion and checks the answer text, the log and the files left on
 * disk. The fixture writes a site.cfg into a new folder, builds a page on it for each request and
 * hands the work over as a callback. That callback still runs when a check has failed, with the
 * error already set in the page, and adds its lines before or after the error members. The tests
 * compare whole answers, line ends and commas included, so a change of layout shows here first.
 */
#include "frame/accion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/cgi.h"
#include "support/log_respuesta.h"

namespace {

namespace fs = std::filesystem;

// Runs actions over a site whose data sources do not exist, so every action
// opens without a connection; the log and json.txt go to the site's folder.
class AccionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Joining an empty name leaves a separator at the end of the path, and both DIRTEMP and
        // the page's constructor get the folder in that form.
        carpeta_ = carpetaTemporalNueva("accion") / "";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a page can read it.
        std::ofstream(carpeta_ / "site.cfg", std::ios::binary)
            << "DBALIASDEPOSITO=NOEXISTE\nDBALIAS=NOEXISTE\nDIRTEMP=" << carpeta_.string() << "\n";
    }
    void TearDown() override { fs::remove_all(carpeta_); }

    // The answer of `accion` with `cuerpo` to a query string request carrying
    // `cookie`; `errorVisto` receives the error the work found.
    std::string atender(const TAccion& accion, const std::string& query, const std::string& cookie,
                        const TCuerpoAccion& cuerpo, int* errorVisto = nullptr) {
        TPagina pagina(carpeta_.string());
        const TWebRequest request({{"QUERY_STRING", query}, {"HTTP_COOKIE", cookie}}, "");
        TWebResponse response;
        // The wrapper reads the error before `cuerpo` runs, so the value is what the checks left
        // and not something the work changed.
        atenderAccion(pagina, request, response, accion, [&](TPagina& p, TRespuesta& r) {
            if (errorVisto != nullptr) {
                *errorVisto = p.errorActual.codigo;
            }
            cuerpo(p, r);
        });
        EXPECT_EQ(response.contentType, "text/html");
        return response.content;
    }

    std::string leer(const std::string& archivo) const {
        // Binary mode keeps each \r\n, which the comparison with the answer needs. A file that
        // cannot be opened reads as empty text.
        std::ifstream entrada(carpeta_ / archivo, std::ios::binary);
        std::ostringstream texto;
        texto << entrada.rdbuf();
        return texto.str();
    }

    fs::path carpeta_;
};

// With codigo=5 and a dispositivo cookie the only error left is the failed connection, 404. Tests
// that need other settings change a copy.
const TAccion kConsulta{.campos = kCamposQuery,
                        .controles = controlesDeDocumento(TTipoOperacion::Reserva)};

// There is no comma in front: an answer with members before the error adds one, and an answer
// without them must not.
constexpr const char* kError404 =
    "\"codigo\": 404\r\n"
    ",\"detalle\": \"No se pudo conectar a la base de datos. \"\r\n"
    ",\"detener\": true\r\n"
    ",\"redireccionar\": \"desglose/index.html\"\r\n";

TEST_F(AccionTest, TheErrorMembersStandBetweenTheMembersOfTheWork) {
    struct Caso {
        const char* apertura;
        TLineas antes;
        TLineas despues;
        std::string esperada;
    };
    const std::string error = kError404;
    // One comma joins the earlier lines to the error however many they are: "\"x\": [" and "]"
    // stay as given. Lines after the error bring their own comma.
    const Caso casos[] = {
        {"{ ", {"\"x\": 1"}, {}, "{ \r\n\"x\": 1\r\n," + error + "}\r\n"},
        {"{", {}, {",\"y\": 2"}, "{\r\n" + error + ",\"y\": 2\r\n}\r\n"},
        {"{",
         {"\"x\": [", "]"},
         {",\"y\": 2"},
         "{\r\n\"x\": [\r\n]\r\n," + error + ",\"y\": 2\r\n}\r\n"},
        {"{", {}, {}, "{\r\n" + error + "}\r\n"},
    };
    for (const auto& caso : casos) {
        TAccion accion = kConsulta;
        accion.apertura = caso.apertura;
        const std::string respuesta =
            atender(accion, "codigo=5", "dispositivo=PDA1", [&](TPagina&, TRespuesta& r) {
                r.antesDelError = caso.antes;
                r.despuesDelError = caso.despues;
            });
        EXPECT_EQ(respuesta, caso.esperada);
    }
}

TEST_F(AccionTest, ChecksRunInOrderAndTheLastFailingOneIsReported) {
    using enum TControl;
    constexpr auto kReserva = TTipoOperacion::Reserva;
    struct Caso {
        std::vector<TControlAccion> controles;
        const char* query;
        const char* cookie;
        int error;
    };
    // A later failure replaces an earlier one: codigo=0 gives 1, then the absent cookie gives 401.
    // A later check that passes clears nothing: with the cookie present, 1 stays. Swapping
    // Dispositivo and Cantidad turns 7 into 401.
    const Caso casos[] = {
        {{}, "codigo=0&cantidad=0", "", 0},
        {{{Codigo, kReserva}}, "codigo=0", "", 1},
        {{{Codigo, kReserva}}, "codigo=1", "", 0},
        {{{Codigo, kReserva}, {Dispositivo, kReserva}}, "codigo=0", "", 401},
        {{{Codigo, kReserva}, {Dispositivo, kReserva}}, "codigo=0", "dispositivo=PDA1", 1},
        {{{Dispositivo, kReserva}, {Cantidad, kReserva}}, "cantidad=0", "", 7},
        {{{Cantidad, kReserva}, {Dispositivo, kReserva}}, "cantidad=0", "", 401},
        {{{Cantidad, kReserva}}, "cantidad=1", "", 0},
        {{{Cantidad, kReserva}, {Conexion, kReserva}}, "cantidad=0", "dispositivo=PDA1", 404},
        {{{Dispositivo, TTipoOperacion::Salida}, {Conexion, kReserva}}, "", "", 404},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.query) + " / " + caso.cookie);
        TAccion accion = kConsulta;
        accion.controles = caso.controles;
        // No case expects -1, so work that never ran fails the comparison.
        int visto = -1;
        const std::string respuesta = atender(
            accion, caso.query, caso.cookie, [](TPagina&, TRespuesta&) {}, &visto);
        EXPECT_EQ(visto, caso.error);
        // The line end after the number keeps an expected 1 from matching a longer code. Code 0 is
        // written too when nothing failed.
        EXPECT_NE(respuesta.find("\"codigo\": " + std::to_string(caso.error) + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(AccionTest, LogLinesFollowTheCourseOfTheAction) {
    const TAccion accion{
        .logInicial = {"UNO", "DOS"},
        .campos = kCamposQuery,
        .controles = controlesDeLista(TTipoOperacion::Reserva),
        .logSinConexion = "SIN CONEXION",
        .logFinal = "FIN",
        .conLog = true,
        .copiaJson = true,
    };
    const std::string respuesta =
        atender(accion, "", "dispositivo=PDA1", [](TPagina& p, TRespuesta& r) {
            p.registro.escribirLog("TRABAJO");
            r.antesDelError.push_back("\"x\": 1");
        });
    // The work logs TRABAJO after SIN CONEXION, so a failed connection does not stop it. Both
    // aliases in site.cfg are NOEXISTE, so the two attempts read alike and the list cannot tell
    // them apart.
    const std::vector<std::string> esperado = {
        "ARCHIVO DE CONFIGURACION CARGADO CORRECTO",
        "UNO",
        "DOS",
        "CARGO PARAMETROS DE CONEXION",
        "CONECTANDO CON ALIAS NOEXISTE",
        "NO CONECTADO",
        "CONECTANDO CON ALIAS NOEXISTE",
        "NO CONECTADO",
        "SIN CONEXION",
        "TRABAJO",
        "FIN",
    };
    EXPECT_EQ(mensajesLog(respuesta), esperado);
    EXPECT_EQ(antesDelLog(respuesta), "{\r\n\"x\": 1\r\n," + std::string(kError404));
    // The log is the last member of the answer, and its array closes just before the object does.
    EXPECT_TRUE(respuesta.ends_with("]\r\n}\r\n"));
    // The diagnostic copy is the answer; the log file holds the same lines.
    EXPECT_EQ(leer("json.txt"), respuesta);
    EXPECT_NE(leer("log.txt").find(" - FIN"), std::string::npos);
}

TEST_F(AccionTest, WithoutLogOptionsTheAnswerCarriesNoLogAndNothingIsCopied) {
    const std::string respuesta =
        atender(kConsulta, "codigo=5", "dispositivo=PDA1", [](TPagina&, TRespuesta&) {});
    EXPECT_EQ(respuesta, "{\r\n" + std::string(kError404) + "}\r\n");
    // Existence is asked directly because leer gives empty text for a missing file and an empty
    // one alike.
    EXPECT_FALSE(fs::exists(carpeta_ / "json.txt"));
}

}  // namespace
