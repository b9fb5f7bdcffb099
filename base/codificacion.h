#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversions between the program's internal text (UTF-8) and the single-byte
// Windows-1252 code page in which requests and answers travel.

// Turns Windows-1252 bytes into UTF-8. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D,
// which the code page leaves undefined, map to the C1 control of the same value.
std::string cp1252AUtf8(std::string_view texto);

// Turns UTF-16 bytes, little-endian or `bigEndian`, without a byte-order mark, into UTF-8. A
// surrogate without its pair becomes U+FFFD; an odd last byte is dropped.
std::string utf16AUtf8(std::string_view bytes, bool bigEndian);

// Turns UTF-8 into Windows-1252. A character the code page cannot hold, and a
// byte that is not part of valid UTF-8, is written as "?".
std::string utf8ACp1252(std::string_view texto);

// Decodes UTF-8 into code points. A byte that does not start a valid sequence
// is taken as a Windows-1252 character, so text stored in a single-byte
// encoding is still read sensibly.
std::u32string utf8ACodigos(std::string_view texto);

// Encodes code points as UTF-8.
std::string codigosAUtf8(std::u32string_view codigos);

// Reads the UTF-8 sequence that starts at texto[i]: sets `codigo` and returns the sequence's
// length, or returns 0 when the bytes there are not a valid sequence (overlong forms,
// surrogates and values past U+10FFFF included). REQUIRES: i < texto.size().
std::size_t leerSecuenciaUtf8(std::string_view texto, std::size_t i, char32_t& codigo);

// Appends the UTF-8 form of code point `c` to `salida`. REQUIRES: c <= U+10FFFF.
void agregarUtf8(std::string& salida, char32_t c);
