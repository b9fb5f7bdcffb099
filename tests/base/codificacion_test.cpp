/*
 * Checks the conversions between UTF-8, code points and Windows-1252. One test drives the UTF-8
 * reader from a table of good and malformed sequences and writes the accepted code points back, so
 * reader and writer must agree on the bytes. The other pins what happens to bytes and characters
 * that have no counterpart on the other side.
 */
#include "base/codificacion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codificacion, Utf8SequencesAndTheOnesThatAreNot) {
    struct Caso {
        const char* nombre;
        std::string bytes;
        std::size_t largo;  // 0: not a valid sequence
        char32_t codigo;
    };
    const Caso casos[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xB1", 2, U'ñ'},
        {"three bytes", "\xE2\x82\xAC", 3, U'€'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, U'😀'},
        {"lone continuation byte", "\x80", 0, 0},
        {"overlong form", "\xC0\x80", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"cut short", "\xE2\x82", 0, 0},
        {"continuation missing", "\xC3(", 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        char32_t codigo = 0;
        const std::size_t largo = leerSecuenciaUtf8(c.bytes, 0, codigo);
        EXPECT_EQ(c.largo, largo);
        if (largo > 0) {
            EXPECT_EQ(c.codigo, codigo);
            std::string escrito;
            agregarUtf8(escrito, codigo);
            EXPECT_EQ(c.bytes, escrito);
        }
    }
}

TEST(Codificacion, Windows1252BothWays) {
    EXPECT_EQ("a\xC3\xB1\xE2\x82\xAC\xC2\x81", cp1252AUtf8("a\xF1\x80\x81"));
    // U+65E5 has no Windows-1252 byte, so its three UTF-8 bytes become a single question mark.
    EXPECT_EQ("a\xF1\x80?", utf8ACp1252("a\xC3\xB1\xE2\x82\xAC\xE6\x97\xA5"));
    // Only the broken lead byte is replaced; the parenthesis after it is kept.
    EXPECT_EQ("?(", utf8ACp1252("\xC3("));
    // Bytes that are not UTF-8 are read as Windows-1252.
    EXPECT_EQ(U"a\u00F1\u20AC", utf8ACodigos("a\xF1\x80"));
    EXPECT_EQ("a\xC3\xB1", codigosAUtf8(U"añ"));
}

}  // namespace
