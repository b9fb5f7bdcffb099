#include "frame/web_request.h"

#include <gtest/gtest.h>

#include "base/codificacion.h"

namespace {

TEST(Codificacion, Windows1252AtTheEdges) {
    EXPECT_EQ(cp1252AUtf8("Pe\xF1"
                          "a \x80 \x91x\x92"),
              "Peña € ‘x’");
    EXPECT_EQ(utf8ACp1252("Peña € ‘x’"),
              "Pe\xF1"
              "a \x80 \x91x\x92");
    // Characters the code page cannot hold, and broken UTF-8, become "?".
    EXPECT_EQ(utf8ACp1252("日本 \xC3"), "?? ?");
    EXPECT_EQ(utf8ACp1252("a\xF0\x9F\x98\x80z"), "a?z");
    std::string todos;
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
    EXPECT_EQ(request.queryFields().valor("A"), "1 2");
    EXPECT_EQ(request.queryFields().valor("b"), "A+%zz");
    EXPECT_EQ(request.queryFields().valor("c"), "é");
    EXPECT_TRUE(request.queryFields().contiene("solo"));
    EXPECT_EQ(request.queryFields().valor("falta"), "");
    EXPECT_EQ(request.contentFields().valor("codigo"), "5");
    EXPECT_EQ(request.contentFields().valor("nombre"), "Peña");
    EXPECT_EQ(request.cookieFields().valor("DISPOSITIVO"), "PDA1");
    EXPECT_EQ(request.cookieFields().valor("otro"), "x");
    EXPECT_EQ(request.cookieFields().valor("connstr"), "a=b");
}

TEST(WebRequest, ReadsTheBodyAsUtf8OnlyWhenDeclared) {
    const std::string cuerpo = "nombre=Pe%C3%B1a";
    const TWebRequest ansi({{"CONTENT_TYPE", "application/x-www-form-urlencoded"}}, cuerpo);
    EXPECT_EQ(ansi.contentFields().valor("nombre"), "PeÃ±a");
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
    const TWebRequest sinTipo({}, "codigo=5");
    EXPECT_EQ(sinTipo.contentFields().valor("codigo"), "5");
}

TEST(WebResponse, CgiBytes) {
    TWebResponse ok;
    ok.content = "{\r\n\"a\": \"ñ €\"\r\n}\r\n";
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
