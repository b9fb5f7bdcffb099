/*
 * Checks how a request is accepted or refused by where it comes from. procedenciaDe takes the
 * origin, Sec-Fetch-Site, host and scheme from the CGI variables, and permisosDeProcedencia cuts
 * the two site settings into lists. rechazoDeProcedencia weighs one against the other and answers
 * a reason, empty when the request may pass. The three are tested with tables of plain values,
 * without a web server.
 */
#include "frame/procedencia.h"

#include <gtest/gtest.h>

namespace {

TEST(Procedencia, TheHeadersAndTheSchemeOfTheRequest) {
    const TProcedencia p = procedenciaDe({{"HTTP_ORIGIN", "https://a.example"},
                                          {"HTTP_SEC_FETCH_SITE", "same-origin"},
                                          {"HTTP_HOST", "a.example"},
                                          {"HTTPS", "on"}});
    EXPECT_EQ(p.origen, "https://a.example");
    EXPECT_EQ(p.sitioFetch, "same-origin");
    EXPECT_EQ(p.host, "a.example");
    EXPECT_EQ(p.esquema, "https");
    struct Caso {
        TEntornoCgi entorno;
        const char* esquema;
    };
    // HTTPS decides whenever it is present: "on" in any letter case or "1" means https, and "off"
    // means http even beside REQUEST_SCHEME=https. REQUEST_SCHEME counts only without HTTPS, and
    // with neither the scheme is http.
    const Caso casos[] = {
        {{}, "http"},
        {{{"HTTPS", "off"}}, "http"},
        {{{"HTTPS", "ON"}}, "https"},
        {{{"HTTPS", "1"}}, "https"},
        {{{"REQUEST_SCHEME", "https"}}, "https"},
        {{{"REQUEST_SCHEME", "http"}}, "http"},
        {{{"HTTPS", "off"}, {"REQUEST_SCHEME", "https"}}, "http"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(procedenciaDe(caso.entorno).esquema, caso.esquema);
    }
}

TEST(Procedencia, WhichRequestsAreRefused) {
    struct Caso {
        const char* nombre;
        TProcedencia procedencia;
        // Both lists are written as in the site settings, one text with commas. An empty `hosts`
        // turns the host check off. Otherwise the Host must be listed, even when the Origin
        // matches it: a name without a port admits any port, so "deposito" admits "deposito:8080",
        // while "deposito:8080" does not admit "deposito:9090".
        const char* origenes;
        const char* hosts;
        bool rechazada;
    };
    // The scheme is http unless a case says otherwise, as it decides both the comparison with the
    // Origin and the default port.
    const auto de = [](const char* origen, const char* sitio, const char* host,
                       const char* esquema = "http") {
        return TProcedencia{
            .origen = origen, .sitioFetch = sitio, .host = host, .esquema = esquema};
    };
    const Caso casos[] = {
        {"no headers at all (a device's page, a script)", de("", "", ""), "", "", false},
        {"no Origin", de("", "", "deposito:8080"), "", "", false},
        {"same origin", de("http://deposito:8080", "same-origin", "deposito:8080"), "", "", false},
        {"same origin, other letter case", de("HTTP://Deposito:8080", "", "deposito:8080"), "", "",
         false},
        {"same origin, default port written", de("http://deposito:80", "", "deposito"), "", "",
         false},
        {"same origin over https", de("https://deposito", "", "deposito", "https"), "", "", false},
        {"other scheme", de("https://deposito:8080", "", "deposito:8080"), "", "", true},
        {"other port", de("http://deposito:8081", "same-site", "deposito:8080"), "", "", true},
        {"other host", de("http://otro.example", "cross-site", "deposito:8080"), "", "", true},
        {"other host, no Sec-Fetch-Site", de("http://otro.example", "", "deposito:8080"), "", "",
         true},
        {"Origin without a Host", de("http://deposito", "", ""), "", "", true},
        {"listed origin", de("http://otro.example", "cross-site", "deposito:8080"),
         "https://portal.example, http://otro.example", "", false},
        {"listed origin with a final slash", de("http://otro.example", "", "deposito"),
         "http://otro.example/", "", false},
        {"an origin like a listed one", de("http://otro.example:81", "", "deposito"),
         "http://otro.example", "", true},
        {"null", de("null", "cross-site", "deposito:8080"), "", "", true},
        {"null, listed", de("null", "cross-site", "deposito:8080"), "null", "", false},
        {"null, other origins listed", de("null", "", "deposito"), "http://otro.example", "", true},
        {"Sec-Fetch-Site cross-site without Origin", de("", "cross-site", "deposito:8080"), "", "",
         true},
        {"Sec-Fetch-Site same-origin without Origin", de("", "same-origin", "deposito:8080"), "",
         "", false},
        {"Sec-Fetch-Site same-site without Origin", de("", "same-site", "deposito:8080"), "", "",
         false},
        {"Sec-Fetch-Site none (typed by the user)", de("", "none", "deposito:8080"), "", "", false},
        {"Host listed by name", de("", "", "deposito:8080"), "", "deposito", false},
        {"Host listed with its port", de("", "", "deposito:8080"), "", "otro, deposito:8080",
         false},
        {"Host listed in other letter case", de("", "", "Deposito"), "", "DEPOSITO", false},
        {"Host not listed", de("", "", "rebind.example:8080"), "", "deposito, 127.0.0.1", true},
        {"Host listed with another port", de("", "", "deposito:9090"), "", "deposito:8080", true},
        {"no Host, hosts listed", de("", "", ""), "", "deposito", true},
        {"IPv6 Host listed", de("", "", "[::1]:8080"), "", "[::1]", false},
        {"same origin but Host not listed", de("http://rebind.example", "", "rebind.example"), "",
         "deposito", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The lists go through permisosDeProcedencia, so the cases also cover blanks after commas,
        // as in "otro, deposito:8080".
        const std::string motivo = rechazoDeProcedencia(
            caso.procedencia, permisosDeProcedencia(caso.origenes, caso.hosts));
        // Only the presence of a reason is checked. Its wording is free to change and is printed
        // when a case fails.
        EXPECT_EQ(!motivo.empty(), caso.rechazada) << motivo;
    }
}

TEST(Procedencia, TheListsOfTheSiteSettings) {
    // Blanks around an entry are trimmed and empty entries dropped: the first text has four pieces
    // between its commas, two of them blank, and leaves two origins.
    const TPermisosProcedencia p = permisosDeProcedencia(" http://a , ,https://b:8443,", "h1,h2 ");
    EXPECT_EQ(p.origenes, (std::vector<std::string>{"http://a", "https://b:8443"}));
    EXPECT_EQ(p.hosts, (std::vector<std::string>{"h1", "h2"}));
    // An empty setting must give no hosts at all, not one empty name, because a list with anything
    // in it turns the host check on.
    EXPECT_TRUE(permisosDeProcedencia("", "").hosts.empty());
}

}  // namespace
