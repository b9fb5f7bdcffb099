/*
 * Converts between UTF-8, Windows-1252, UTF-16 and code points, with the code point as the common
 * middle form. Decoding UTF-8 goes through recorrerUtf8, which relies on leerSecuenciaUtf8 and
 * lets each caller decide what a bad byte becomes; the functions that produce UTF-8 append through
 * agregarUtf8. One table serves both directions of Windows-1252, so a change to it affects reading
 * and writing alike.
 */
#include "base/codificacion.h"

#include <array>

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; the undefined ones keep
// their own value.
constexpr std::array<char32_t, 32> kAltos = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t codigoDeByte(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) {
        return kAltos[b - 0x80];
    }
    return b;
}

// The Windows-1252 byte of a code point, or -1 when it has none.
int byteDeCodigo(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    // U+20AC sits at index 0 and gives 0x80. U+0081 finds itself in the table, but U+0085 does
    // not, because byte 0x85 stands for U+2026; it gives -1.
    for (std::size_t i = 0; i < kAltos.size(); ++i) {
        if (kAltos[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

}  // namespace

void agregarUtf8(std::string& salida, char32_t c) {
    if (c < 0x80) {
        salida += static_cast<char>(c);
    } else if (c < 0x800) {
        salida += static_cast<char>(0xC0 | (c >> 6));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For U+20AC the three bytes are 0xE2, 0x82 and 0xAC: the top 4 bits, then two groups of
        // 6.
        salida += static_cast<char>(0xE0 | (c >> 12));
        salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        salida += static_cast<char>(0xF0 | (c >> 18));
        salida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t leerSecuenciaUtf8(std::string_view texto, std::size_t i, char32_t& codigo) {
    const auto b0 = static_cast<unsigned char>(texto[i]);
    std::size_t largo;
    // The smallest code point that needs this length. The bytes 0xC0 0x80 decode to 0, below 0x80,
    // and are rejected as overlong.
    char32_t minimo;
    if (b0 < 0x80) {
        codigo = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        largo = 2;
        minimo = 0x80;
        codigo = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        largo = 3;
        minimo = 0x800;
        codigo = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        largo = 4;
        minimo = 0x10000;
        codigo = b0 & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    if (i + largo > texto.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < largo; ++k) {
        const auto b = static_cast<unsigned char>(texto[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        // `codigo` is built in place, so after a return of 0 it may hold a partial value that
        // callers must ignore.
        codigo = (codigo << 6) | (b & 0x3F);
    }
    if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) {
        return 0;
    }
    return largo;
}

std::string cp1252AUtf8(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size() + texto.size() / 8);
    for (char ch : texto) {
        agregarUtf8(salida, codigoDeByte(static_cast<unsigned char>(ch)));
    }
    return salida;
}

namespace {

// Calls `valido` with the code point of every valid UTF-8 sequence of `texto`, in order, and
// `invalido` with every byte that does not start one.
template <typename Valido, typename Invalido>
void recorrerUtf8(std::string_view texto, Valido valido, Invalido invalido) {
    std::size_t i = 0;
    while (i < texto.size()) {
        char32_t codigo = 0;
        const std::size_t largo = leerSecuenciaUtf8(texto, i, codigo);
        if (largo == 0) {
            invalido(static_cast<unsigned char>(texto[i]));
            // Only one byte is skipped, so the bytes after a broken start get their own chance:
            // 0xE2 followed by "A" reports 0xE2 as invalid and still yields "A".
            ++i;
        } else {
            valido(codigo);
            i += largo;
        }
    }
}

}  // namespace

std::string utf8ACp1252(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    recorrerUtf8(
        texto,
        [&](char32_t codigo) {
            const int b = byteDeCodigo(codigo);
            salida += b < 0 ? '?' : static_cast<char>(b);
        },
        [&](unsigned char) { salida += '?'; });
    return salida;
}

std::u32string utf8ACodigos(std::string_view texto) {
    std::u32string salida;
    salida.reserve(texto.size());
    // A stray byte 0xE9 becomes U+00E9, and a stray 0x80 becomes U+20AC.
    recorrerUtf8(
        texto, [&](char32_t codigo) { salida += codigo; },
        [&](unsigned char b) { salida += codigoDeByte(b); });
    return salida;
}

std::string codigosAUtf8(std::u32string_view codigos) {
    std::string salida;
    salida.reserve(codigos.size());
    for (char32_t c : codigos) {
        agregarUtf8(salida, c);
    }
    return salida;
}

std::string utf16AUtf8(std::string_view bytes, bool bigEndian) {
    // Reads the two bytes at i and i + 1, so both must lie inside `bytes`; the loop and the pair
    // test below check that first.
    const auto unidad = [&](std::size_t i) {
        const auto alto = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto bajo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>((alto << 8) | bajo);
    };
    constexpr char32_t kReemplazo = 0xFFFD;
    std::string salida;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unidad(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t siguiente = unidad(i + 2);
            if (siguiente >= 0xDC00 && siguiente <= 0xDFFF) {
                // Each half carries 10 bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                agregarUtf8(salida, 0x10000 + ((u - 0xD800) << 10) + (siguiente - 0xDC00));
                // Together with the loop's own step this passes the four bytes of the pair.
                i += 2;
                continue;
            }
        }
        // Only the lone surrogate is replaced; the unit after it is read again on the next turn.
        agregarUtf8(salida, u >= 0xD800 && u <= 0xDFFF ? kReemplazo : u);
    }
    return salida;
}
