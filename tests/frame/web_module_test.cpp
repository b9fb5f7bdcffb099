/*
 * Follows a request from its CGI variables to its answer: which action a path selects, and what is
 * answered when an action throws, the origin is refused, or the body is too long or cut short. The
 * routing tests look paths up in the action tables of the two real modules without running
 * anything. The other tests define small modules with one action, and most send string streams
 * through atenderPeticion, whose factory argument makes the module. One test calls despachar on a
 * module it owns, because it must look at the page left on the module afterwards.
 */
#include "frame/web_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "ingresos/zq_wsIngresos.h"
#include "reservas/zq_wsReservas.h"
#include "support/cgi.h"

namespace {

// A null result becomes "(none)", so a path without an action shows up as a failed comparison
// instead of a null dereference.
std::string accionDe(const TWebModule& modulo, const std::string& ruta) {
    const TAccionItem* accion = elegirAccion(modulo.acciones(), ruta);
    return accion == nullptr ? "(none)" : accion->nombre;
}

TEST(Routing, ReservasRunsCargoForEveryUnknownPath) {
    const reservas::TWebModule1 modulo("/tmp/");
    // Paths match without regard to case, so "/DOY_CAJAS" finds doy_cajas. As cargo is also the
    // fallback here, "/cargo" alone cannot tell a match from the fallback; the rows that expect
    // other names do.
    const std::pair<const char*, const char*> casos[] = {
        {"", "cargo"},
        {"/", "cargo"},
        {"/cargo", "cargo"},
        {"/CARGO", "cargo"},
        {"/salvo_linea", "cargo"},  // in the table, without a handler
        {"/reservasCargoLineas", "cargo"},
        {"/nada", "cargo"},
        {"/cargo/", "cargo"},
        {"/borrar_pickeos", "borrar_pickeos"},
        {"/DOY_CAJAS", "doy_cajas"},
        {"/resSalvoLineaPickeo", "resSalvoLineaPickeo"},
        {"/reservacargodocumentos", "reservaCargoDocumentos"},
        {"/salidasCargoDocumentos", "salidasCargoDocumentos"},
        {"/getCantidadDeArticulosEnCaja", "getCantidadDeArticulosEnCaja"},
        {"/salud", "salud"},
        {"/SALUD", "salud"},
        {"/metricas", "metricas"},
    };
    for (const auto& [ruta, esperada] : casos) {
        EXPECT_EQ(accionDe(modulo, ruta), esperada) << ruta;
    }
    // The rows above reach nine different names, so this count is what notices an entry added to
    // or removed from the rest of the table. The entry without a handler is counted too.
    EXPECT_EQ(modulo.acciones().size(), 14u);
}

TEST(Routing, IngresosRunsDefaultForEveryUnknownPath) {
    const ingresos::TWebModule1 modulo("/tmp/");
    // Here the fallback is an action of its own, "default", so "/Cargo" giving cargo does prove a
    // match that ignores case.
    const std::pair<const char*, const char*> casos[] = {
        {"", "default"},
        {"/", "default"},
        {"/doy_articulos_con_mismo_barcode", "default"},
        {"/otra", "default"},
        {"/Default", "default"},
        {"/cargoDocumentos", "cargoDocumentos"},
        {"/Cargo", "cargo"},
        {"/salvoLinea", "salvoLinea"},
        {"/borro_linea", "borro_linea"},
        {"/doy_cajas", "doy_cajas"},
        {"/getCantidadDePickeosDeDispositivo", "getCantidadDePickeosDeDispositivo"},
        {"/getcantidaddearticulosencaja", "getCantidadDeArticulosEnCaja"},
        {"/salud", "salud"},
        {"/Metricas", "metricas"},
    };
    for (const auto& [ruta, esperada] : casos) {
        EXPECT_EQ(accionDe(modulo, ruta), esperada) << ruta;
    }
    EXPECT_EQ(modulo.acciones().size(), 11u);
}

// A module whose only action fails, to show the failure page.
class ModuloQueFalla : public TWebModule {
  public:
    // The folder need not exist: the action throws before it uses anything of the site.
    ModuloQueFalla() : TWebModule("/nonexistent/") {
        // The message holds angle brackets and quotes, so a page that inserted it unescaped would
        // look different.
        FAcciones = {{"falla", "/falla", true, [](const TWebRequest&, TWebResponse&) {
                          throw std::runtime_error("tabla <ZQM> \"rota\"");
                      }}};
    }
};

TEST(WebModule, AFailureThatEscapesAnActionGivesStatus500WithTheMessageEscaped) {
    std::istringstream entrada;
    std::ostringstream salida;
    // The exception must be caught inside atenderPeticion; if it got out, the test would fail
    // before any answer could be compared.
    atenderPeticion({{"PATH_INFO", "/falla"}}, entrada, salida,
                    [] { return std::make_unique<ModuloQueFalla>(); });
    const std::string texto = salida.str();
    EXPECT_TRUE(
        texto.starts_with("Status: 500 Internal Server Error\r\nContent-Type: text/html\r\n"
                          "X-Content-Type-Options: nosniff\r\n"
                          "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\n"))
        << texto;
    EXPECT_NE(texto.find("tabla &lt;ZQM&gt; &quot;rota&quot;"), std::string::npos) << texto;
}

TEST(WebModule, ARequestFromAPageOfAnotherSiteRunsNoActionAndIsRefused) {
    // The module's action fails: a request that runs it answers 500.
    const auto pedir = [](TEntornoCgi entorno) {
        entorno["PATH_INFO"] = "/falla";
        std::istringstream entrada;
        std::ostringstream salida;
        atenderPeticion(entorno, entrada, salida,
                        [] { return std::make_unique<ModuloQueFalla>(); });
        return salida.str();
    };
    const std::string rechazada =
        pedir({{"HTTP_ORIGIN", "http://otro.example"}, {"HTTP_HOST", "deposito:8080"}});
    // The whole answer is compared, which also pins that the origin is escaped when it is
    // repeated: its apostrophes come out as &#39;.
    EXPECT_EQ(
        rechazada,
        "Status: 403 Forbidden\r\nContent-Type: text/html\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\n"
        "<html><body><h1>Solicitud rechazada</h1><p>El origen &#39;http://otro.example&#39; no es "
        "el del servidor ni uno de los permitidos (ORIGENESPERMITIDOS).</p></body></html>");
    // Sec-Fetch-Site is enough for a refusal, even with no Origin header.
    EXPECT_TRUE(pedir({{"HTTP_SEC_FETCH_SITE", "cross-site"}}).starts_with("Status: 403 "));
    // The origin without its scheme, deposito:8080, equals the Host header, port included, so the
    // action runs.
    EXPECT_TRUE(pedir({{"HTTP_ORIGIN", "http://deposito:8080"}, {"HTTP_HOST", "deposito:8080"}})
                    .starts_with("Status: 500 "));
    // A request that carries none of these headers is let through.
    EXPECT_TRUE(pedir({}).starts_with("Status: 500 "));
}

// A module whose only action logs two lines and fails, over a site whose log goes to `carpeta`.
class ModuloQueRegistraYFalla : public TWebModule {
  public:
    explicit ModuloQueRegistraYFalla(const std::filesystem::path& carpeta)
        : TWebModule(carpeta.string() + "/") {
        // The stream is a temporary, so site.cfg is flushed and closed at the end of this
        // statement, before a dispatch can read it. DIRTEMP names the same folder, which is where
        // the test looks for log.txt.
        std::ofstream(carpeta / "site.cfg", std::ios::binary)
            << "DIRTEMP=" << carpeta.string() << "\n";
        // The action captures this and is stored in the same object, so the module must not be
        // copied or moved. It uses pagina unchecked, which relies on despachar having made the
        // page before it runs the action.
        FAcciones = {{"falla", "/falla", true, [this](const TWebRequest&, TWebResponse&) {
                          pagina->registro.escribirLog("UNO");
                          pagina->registro.escribirLog("DOS");
                          throw std::runtime_error("rota");
                      }}};
    }
};

TEST(WebModule, ARequestThatFailsWritesItsLogOnceBeforeItsAnswer) {
    const std::filesystem::path carpeta = carpetaTemporalNueva("modulo");
    ModuloQueRegistraYFalla modulo(carpeta);
    const TWebRequest request({{"PATH_INFO", "/falla"}}, "");
    TWebResponse response;
    modulo.despachar(request, response);
    EXPECT_EQ(response.status, 500);
    // The page must outlive the dispatch; ASSERT ends the test here because the next line
    // dereferences it.
    ASSERT_NE(modulo.pagina, nullptr);
    // Three lines are logged but one write is counted: the lines are gathered and go to the file
    // together, even though the action threw.
    EXPECT_EQ(modulo.pagina->registro.escrituras(), 1);
    // The module is still alive here, so the log cannot have been left for its destructor to
    // write.
    std::ifstream archivo(carpeta / "log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(archivo)), {});
    // regex_match must cover the whole file, so a line written twice or an extra one fails. The
    // configuration line comes first because the site is loaded before the action runs.
    const std::regex forma(
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - ARCHIVO DE CONFIGURACION CARGADO CORRECTO\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - UNO\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - DOS\r\n");
    EXPECT_TRUE(std::regex_match(log, forma)) << log;
    std::filesystem::remove_all(carpeta);
}

// A refused body is answered without making a module. One over the limit is read to its declared
// end (at most kDescarteMaximo bytes, or up to the end of the stream) and thrown away, then
// answered 413. One that ends before its declared length (the client or the web server stopped
// sending) is answered 400: what arrived may read as other fields ("cantidad=12" cut to
// "cantidad=1").
TEST(WebModule, ABodyOverTheLimitOrShortOfItsLengthIsRefusedWithoutAModule) {
    struct Caso {
        const char* nombre;
        // Kept as text because one row declares a number too large for an integer type.
        std::string contentLength;
        std::size_t enviados;
        std::size_t leidos;
        std::string respuesta;  // how the answer begins
    };
    const std::string demasiado = "Status: 413 Payload Too Large\r\n";
    const auto incompleta = [](std::size_t llegados, std::size_t declarados) {
        return "Status: 400 Bad Request\r\nContent-Type: text/html\r\n"
               "X-Content-Type-Options: nosniff\r\n"
               "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\n"
               "<html><body><h1>Solicitud incompleta</h1><p>Llegaron " +
               std::to_string(llegados) + " de los " + std::to_string(declarados) +
               " bytes que declara el cuerpo de la solicitud.</p></body></html>";
    };
    // Where reading must stop early, the stream holds 5 or 7 bytes more than leidos, so reading
    // too far would show. The second row is both over the limit and short, and still gets 413: the
    // limit is judged first. A declared length of exactly kCuerpoMaximo is not over it, so the
    // last row gets 400.
    const Caso casos[] = {
        {"one byte over", std::to_string(kCuerpoMaximo + 1), kCuerpoMaximo + 1 + 5,
         kCuerpoMaximo + 1, demasiado},
        {"over the limit and shorter than declared", std::to_string(kCuerpoMaximo + 100),
         kCuerpoMaximo + 10, kCuerpoMaximo + 10, demasiado},
        {"declared past the discard bound", std::to_string(kDescarteMaximo * 4),
         kDescarteMaximo + 7, kDescarteMaximo, demasiado},
        {"too large a number", "99999999999999999999999", kDescarteMaximo + 7, kDescarteMaximo,
         demasiado},
        {"one byte short", "24", 23, 23, incompleta(23, 24)},
        {"nothing arrived", "5", 0, 0, incompleta(0, 5)},
        {"the limit declared, one byte short", std::to_string(kCuerpoMaximo), kCuerpoMaximo - 1,
         kCuerpoMaximo - 1, incompleta(kCuerpoMaximo - 1, kCuerpoMaximo)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::istringstream entrada(std::string(caso.enviados, 'k'));
        std::ostringstream salida;
        bool creado = false;
        atenderPeticion({{"CONTENT_LENGTH", caso.contentLength}}, entrada, salida, [&] {
            creado = true;
            return std::make_unique<ModuloQueFalla>();
        });
        EXPECT_FALSE(creado);
        EXPECT_TRUE(salida.str().starts_with(caso.respuesta)) << salida.str().substr(0, 300);
        // Reading up to the end leaves the stream's end and fail flags set, and tellg would then
        // return -1 instead of the position.
        entrada.clear();
        EXPECT_EQ(static_cast<std::size_t>(entrada.tellg()), caso.leidos);
    }
}

TEST(WebModule, ReadsNoMoreThanContentLength) {
    // "codigo=12" is 9 bytes long, the length declared below, so the second field lies outside the
    // body. The expected "12|1" is the value and the number of fields; reading on would give two
    // fields.
    std::istringstream entrada("codigo=12&codigo=99");
    std::ostringstream salida;
    std::string leido;
    class Eco : public TWebModule {
      public:
        // The result goes to a string owned by the test, because the module is gone once
        // atenderPeticion returns.
        explicit Eco(std::string& destino) : TWebModule("/nonexistent/") {
            FAcciones = {{"eco", "/eco", true, [&destino](const TWebRequest& r, TWebResponse&) {
                              destino = r.contentFields().valor("codigo") + "|" +
                                        std::to_string(r.contentFields().pares().size());
                          }}};
        }
    };
    // No path is given, so the module's only action is reached as the default one.
    atenderPeticion({{"CONTENT_LENGTH", "9"}}, entrada, salida,
                    [&] { return std::make_unique<Eco>(leido); });
    EXPECT_EQ(leido, "12|1");
}

}  // namespace
