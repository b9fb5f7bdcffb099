/*
 * Checks the text helpers against literal inputs and results, with no state shared between tests.
 * The cases sit on the edges: letters outside ASCII, empty text, lengths at a limit and malformed
 * escapes.
 */
#include "base/texto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Texto, CaseFoldsAsciiLettersOnly) {
    EXPECT_EQ("ABC_1 ñ É", mayusculas("abC_1 ñ É"));
    EXPECT_TRUE(igualesSinCaso("DbAlias", "DBALIAS"));
    // The a and the o would fold, but ñ and Ñ lie outside ASCII and stay different.
    EXPECT_FALSE(igualesSinCaso("año", "AÑO"));
    EXPECT_FALSE(igualesSinCaso("ab", "abc"));
    // Replaced text is not searched again; the rest keeps its case.
    EXPECT_EQ("x ***:b *** Y", reemplazarSinCaso("x :a:b :A Y", ":a", "***"));
    EXPECT_EQ("aaa", reemplazarSinCaso("a", "A", "aaa"));
}

TEST(Texto, IdentifiersAndTheirLength) {
    struct Caso {
        std::string texto;
        std::size_t largoMaximo;
        bool es;
    };
    // The limit is inclusive, so 64 letters pass and 65 fail; npos lifts it.
    const Caso casos[] = {
        {"codigo", 64, true},
        {"_x9", 64, true},
        {"NombreA", 64, true},
        {"", 64, false},
        {"9a", 64, false},
        {"a-b", 64, false},
        {"a b", 64, false},
        {"a;drop", 64, false},
        {"año", 64, false},
        {std::string(64, 'a'), 64, true},
        {std::string(65, 'a'), 64, false},
        {std::string(300, 'a'), std::string::npos, true},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.es, esIdentificador(c.texto, c.largoMaximo)) << c.texto;
    }
}

TEST(Texto, DigitsAndLists) {
    EXPECT_EQ("07", conCeros(7, 2));
    EXPECT_EQ("000", conCeros(0, 3));
    // The width is a minimum: three digits in a width of 2 are not cut.
    EXPECT_EQ("123", conCeros(123, 2));
    EXPECT_EQ("0987", conCeros(987, 4));
    EXPECT_EQ("", unirConComas({}));
    EXPECT_EQ("5", unirConComas({5}));
    EXPECT_EQ("1,-2,30", unirConComas({1, -2, 30}));
}

TEST(Texto, LinesTrimmingAndFormDecoding) {
    using Lineas = std::vector<std::string>;
    EXPECT_EQ((Lineas{"a", "b"}), partirLineas("a\r\nb\n"));
    EXPECT_EQ((Lineas{"a", "", "b"}), partirLineas("a\n\nb"));
    EXPECT_EQ((Lineas{"a\rb"}), partirLineas("a\rb"));
    EXPECT_EQ(Lineas{}, partirLineas(""));

    EXPECT_TRUE(enBlanco(" \t "));
    EXPECT_TRUE(enBlanco(""));
    // A line feed does not count as blank here, although `recortar` strips it below.
    EXPECT_FALSE(enBlanco(" \n "));
    EXPECT_FALSE(enBlanco(" x"));

    EXPECT_EQ("a b", recortar(" \t\r\na b\x01 "));
    EXPECT_EQ("", recortar(" \n "));

    using Trozos = std::vector<std::string_view>;
    // Either separator ends a piece, and pieces left empty by trimming are dropped, while the
    // blank inside `c d` stays.
    EXPECT_EQ((Trozos{"a=1", "b", "c d"}), trozosRecortados(" a=1; ,b ,;c d ", ";,"));
    EXPECT_EQ(Trozos{}, trozosRecortados(" , ", ","));
    EXPECT_EQ(Trozos{}, trozosRecortados("", ","));

    // `%3D` and `%41` become = and A, but a % without two hex digits after it stays as written.
    EXPECT_EQ("a b=A%4%zz%", decodificarFormulario("a+b%3D%41%4%zz%"));
    EXPECT_EQ("&lt;a href=&quot;x&quot;&gt;&amp;&#39;", escaparHtml("<a href=\"x\">&'"));
}

}  // namespace
