/*
 * Pins how raw CGI input becomes text and how an answer becomes bytes. Variables enter as a map,
 * or as a NAME=value list that entornoDeVariables turns into one; TWebRequest then decodes path,
 * query, cookies and body into UTF-8. respuestaCgi goes the other way and writes UTF-8 content as
 * Windows-1252. One test carries the decoded path on to elegirAccion, since finding the action
 * depends on it.
 */
#include "frame/web_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/codificacion.h"
#include "frame/web_module.h"
#include "ingresos/zq_wsIngresos.h"

namespace {

TEST(Codificacion, Windows1252AtTheEdges) {
    // The literal is split after \xF1 because a hex escape takes in every hex digit that follows,
    // and the "a" would become part of it.
    EXPECT_EQ(cp1252AUtf8("Pe\xF1"
                          "a \x80 \x91x\x92"),
              "Peña € ‘x’");
    EXPECT_EQ(utf8ACp1252("Peña € ‘x’"),
              "Pe\xF1"
              "a \x80 \x91x\x92");
    // Characters the code page cannot hold, and broken UTF-8, become "?".
    EXPECT_EQ(utf8ACp1252("日本 \xC3"), "?? ?");
    // The replacement is per character, not per byte: these four UTF-8 bytes give a single "?".
    EXPECT_EQ(utf8ACp1252("a\xF0\x9F\x98\x80z"), "a?z");
    std::string todos;
    // The counter is an int because an 8-bit one could never reach 256. All byte values must
    // survive the round trip, including the five to which Windows-1252 assigns no character, such
    // as 0x81.
    for (int b = 0; b < 256; ++b) {
        todos += static_cast<char>(b);
    }
    EXPECT_EQ(utf8ACp1252(cp1252AUtf8(todos)), todos);
}

TEST(WebRequest, DecodesFormFieldsAndCookies) {
    const TWebRequest request(
        {{"REQUEST_METHOD", "POST"},
         {"PATH_INFO", "/cargo"},
         {"QUERY_STRING", "a=1+2&b=%41%2b%zz&vacio=&solo&c=%E9"},
         {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
         {"HTTP_COOKIE", "dispositivo=PDA1, otro=x;ConnStr=a=b ; Dispositivo=PDA2"}},
        "codigo=5&nombre=Pe%F1a&codigo=6");
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.pathInfo(), "/cargo");
    // Field names ignore case, and "+" in a value is a space.
    EXPECT_EQ(request.queryFields().valor("A"), "1 2");
    // %41 is "A" and %2b a literal plus; %zz is not a valid escape and stays as it is.
    EXPECT_EQ(request.queryFields().valor("b"), "A+%zz");
    EXPECT_EQ(request.queryFields().valor("c"), "é");
    // A name without "=" still counts as a field. valor gives an empty string for a missing field,
    // so only contiene can tell the two apart.
    EXPECT_TRUE(request.queryFields().contiene("solo"));
    EXPECT_EQ(request.queryFields().valor("falta"), "");
    // When a name is repeated, valor gives the first value.
    EXPECT_EQ(request.contentFields().valor("codigo"), "5");
    EXPECT_EQ(request.contentFields().valor("nombre"), "Peña");
    EXPECT_EQ(request.cookieFields().valor("DISPOSITIVO"), "PDA1");
    EXPECT_EQ(request.cookieFields().valor("otro"), "x");
    // Cookies are split at commas as well as semicolons and the spaces around them dropped. Only
    // the first "=" separates name from value, so "ConnStr=a=b " gives "a=b".
    EXPECT_EQ(request.cookieFields().valor("connstr"), "a=b");
}

TEST(WebRequest, ReadsTheBodyAsUtf8OnlyWhenDeclared) {
    // The bytes C3 B1 are one character, ñ, in UTF-8 but two, Ã and ±, in Windows-1252, so the
    // result shows which decoding was used.
    const std::string cuerpo = "nombre=Pe%C3%B1a";
    const TWebRequest ansi({{"CONTENT_TYPE", "application/x-www-form-urlencoded"}}, cuerpo);
    EXPECT_EQ(ansi.contentFields().valor("nombre"), "PeÃ±a");
    // The charset is recognised with a capital letter in its name and quotes around its value.
    const TWebRequest utf8(
        {{"CONTENT_TYPE", "application/x-www-form-urlencoded; Charset=\"UTF-8\""}}, cuerpo);
    EXPECT_EQ(utf8.contentFields().valor("nombre"), "Peña");
}

// Only a body can be declared UTF-8: the query string is Windows-1252 whatever the content type
// says.
TEST(WebRequest, TheQueryStringStaysWindows1252UnderABodyDeclaredUtf8) {
    const TWebRequest request(
        {{"QUERY_STRING", "caja=%C3%91"},
         {"CONTENT_TYPE", "application/x-www-form-urlencoded; charset=UTF-8"}},
        "caja=%C3%91");
    EXPECT_EQ(request.queryFields().valor("caja"), "Ã‘");
    EXPECT_EQ(request.contentFields().valor("caja"), "Ñ");
}

TEST(WebRequest, OnlyFormBodiesHoldFields) {
    const TWebRequest json({{"CONTENT_TYPE", "application/json"}}, "codigo=5");
    EXPECT_EQ(json.contentFields().valor("codigo"), "");
    // A body without a content type is read as a form; one declared as something else yields no
    // fields.
    const TWebRequest sinTipo({}, "codigo=5");
    EXPECT_EQ(sinTipo.contentFields().valor("codigo"), "5");
}

// nginx sends each Cookie header as a parameter of its own; Apache and lighttpd join them.
TEST(WebRequest, RepeatedCookieParametersAreJoined) {
    struct TCaso {
        std::vector<const char*> variables;
        const char* cookie;
        const char* dispositivo;
        const char* sesion;
    };
    const std::vector<TCaso> casos = {
        {{"HTTP_COOKIE=dispositivo=PDA1"}, "dispositivo=PDA1", "PDA1", ""},
        {{"HTTP_COOKIE=sesion=7", "HTTP_COOKIE=dispositivo=PDA1"},
         "sesion=7; dispositivo=PDA1",
         "PDA1",
         "7"},
        {{"HTTP_COOKIE=a=1", "REQUEST_METHOD=GET", "HTTP_COOKIE=sesion=7",
          "HTTP_COOKIE=dispositivo=PDA3"},
         "a=1; sesion=7; dispositivo=PDA3",
         "PDA3",
         "7"},
        // The first value of a name given twice is kept, as Apache and lighttpd keep it.
        {{"HTTP_COOKIE=dispositivo=PDA1", "HTTP_COOKIE=dispositivo=PDA2"},
         "dispositivo=PDA1; dispositivo=PDA2",
         "PDA1",
         ""},
    };
    for (const auto& caso : casos) {
        std::vector<const char*> variables = caso.variables;
        // entornoDeVariables gets no count, so the list ends with a null pointer, as a process
        // environment does. The case is const, hence the copy.
        variables.push_back(nullptr);
        const TEntornoCgi entorno = entornoDeVariables(variables.data());
        SCOPED_TRACE(caso.cookie);
        // Values are joined with "; " in order of arrival, even when other variables stand between
        // them.
        EXPECT_EQ(entorno.at("HTTP_COOKIE"), caso.cookie);
        const TWebRequest request(entorno, "");
        EXPECT_EQ(request.cookieFields().valor("dispositivo"), caso.dispositivo);
        EXPECT_EQ(request.cookieFields().valor("sesion"), caso.sesion);
    }
}

TEST(WebRequest, OnlyTheCookieJoinsRepeatedParameters) {
    const char* variables[] = {"PATH_INFO=/cargo", "PATH_INFO=/borro", "QUERY_STRING=a=1",
                               "QUERY_STRING=b=2", nullptr};
    const TEntornoCgi entorno = entornoDeVariables(variables);
    // For other variables the first value wins and later ones are dropped.
    EXPECT_EQ(entorno.at("PATH_INFO"), "/cargo");
    EXPECT_EQ(entorno.at("QUERY_STRING"), "a=1");
}

// Apache's mod_proxy_fcgi sends PATH_INFO undecoded, the other servers decoded: the request
// decodes it once, so the same action is found under all of them.
TEST(WebRequest, ThePathIsDecodedOnce) {
    struct TCaso {
        const char* pathInfo;
        const char* decodificado;
    };
    // Unlike in a query, "+" stays a plus in a path. In "/%2563argo" the %25 becomes "%" and the
    // "63" after it is not read again, which leaves "/%63argo". Incomplete or invalid escapes stay
    // untouched.
    const std::vector<TCaso> casos = {
        {"/cargoDocumentos", "/cargoDocumentos"},
        {"/%63argoDocumentos", "/cargoDocumentos"},
        {"/cargo%44ocumentos", "/cargoDocumentos"},
        {"/salvo_linea", "/salvo_linea"},
        {"/salvo%5Flinea", "/salvo_linea"},
        {"/salvo%5flinea", "/salvo_linea"},
        {"/", "/"},
        {"", ""},
        // Once only: what a server decoded already and still holds "%" does not become another
        // action's name.
        {"/%2563argo", "/%63argo"},
        {"/cargo%25", "/cargo%"},
        {"/100%", "/100%"},
        {"/%4", "/%4"},
        {"/%zz", "/%zz"},
        {"/a+b", "/a+b"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pathInfo);
        const TWebRequest request({{"PATH_INFO", caso.pathInfo}}, "");
        EXPECT_EQ(request.pathInfo(), caso.decodificado);
    }
}

TEST(WebRequest, AnUndecodedPathRunsItsAction) {
    const ingresos::TWebModule1 modulo("/tmp/");
    // "/%62orro%5Flinea" decodes to "/borro_linea" and finds its action. "/%2563argoDocumentos"
    // becomes "/%63argoDocumentos", which is in no table entry, so the default runs.
    const std::pair<const char*, const char*> casos[] = {
        {"/cargoDocumentos", "cargoDocumentos"}, {"/%63argoDocumentos", "cargoDocumentos"},
        {"/%62orro%5Flinea", "borro_linea"},     {"/%2563argoDocumentos", "default"},
        {"/cargoDocumentos%25", "default"},      {"/otra", "default"},
    };
    for (const auto& [ruta, esperada] : casos) {
        const TWebRequest request({{"PATH_INFO", ruta}}, "");
        const TAccionItem* accion = elegirAccion(modulo.acciones(), request.pathInfo());
        ASSERT_NE(accion, nullptr) << ruta;
        EXPECT_EQ(accion->nombre, esperada) << ruta;
    }
}

TEST(WebResponse, CgiBytes) {
    TWebResponse ok;
    ok.content = "{\r\n\"a\": \"ñ €\"\r\n}\r\n";
    // A response left at its initial status has no Status line. The content goes out in
    // Windows-1252, ñ as F1 and € as 80, and its own line breaks are kept.
    EXPECT_EQ(respuestaCgi(ok),
              "Content-Type: text/html\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; sandbox\r\n"
              "\r\n{\r\n\"a\": \"\xF1 \x80\"\r\n}\r\n");
    TWebResponse falla;
    falla.status = 500;
    falla.content = "x";
    EXPECT_EQ(respuestaCgi(falla),
              "Status: 500 Internal Server Error\r\nContent-Type: text/html\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\nx");
}

}  // namespace
