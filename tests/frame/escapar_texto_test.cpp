#include "frame/escapar_texto.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    std::string texto;
    std::string esperado;
};

TEST(EscaparTexto, CleansDatabaseTextsForTheDevicePages) {
    const Caso casos[] = {
        {"Peña & Cía.", "Pena &amp; Cia."},
        {"CAÑO <3/4>", "CANO 3/4"},
        {"¿Qué?", "Que"},
        {"Nº 5", "N 5"},
        {"ÁÉÍÓÚ áéíóú Ññ", "AEIOU aeiou Nn"},
        {"\u00C3\u00B1", "n"},               // the UTF-8 bytes of ñ read one by one
        {"\u00C3\u00B3\u00C3\u00AD", "oi"},  // ó and í the same way
        {"\u00C3\u2018", "N"},               // Ñ, second byte read as Windows-1252
        {"\u00C3<\u00B1", "n"},              // brackets go before the pairs are repaired
        {"\u00C3\n\u00B1", "A"},             // line breaks go after: no pair
        {"\u00C3\u00A9", "A"},               // another pair: first byte folds, second goes
        {"linea uno\r\nlinea dos", "linea unolinea dos"},
        {"ü ç ° º \u0081 \u008B \u00FF", "      "},
        {"\u0080 \u008A € \u2018 日本", "\u0080 \u008A € \u2018 日本"},  // pass unchanged
        {"\"comillas\" y \\barra", "\"comillas\" y \\barra"},
        {"", ""},
        {"<>?\r\n", ""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(escaparTexto(caso.texto, 0), caso.esperado) << caso.texto;
    }
}

TEST(EscaparTexto, CutsToTheMaximumLengthInCharacters) {
    EXPECT_EQ(escaparTexto("ñandú & co", 6), "nandu ");
    EXPECT_EQ(escaparTexto("日本語", 2), "日本");
    EXPECT_EQ(escaparTexto("abc", -1), "abc");
}

TEST(EscaparTexto, ReadsInvalidUtf8AsWindows1252) {
    // A text stored in a single-byte encoding: "Peña" with ñ as byte F1.
    EXPECT_EQ(escaparTexto("Pe\xF1"
                           "a"),
              "Pena");
}

}  // namespace
