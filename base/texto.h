#pragma once

// Text helpers of every layer. None depends on the C or C++ locale: letter case is folded for
// the ASCII letters only, and every other byte (UTF-8 included) passes unchanged, so positions
// in a result are the positions in its source.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// `s` with the letters a-z in upper case.
std::string mayusculas(std::string_view s);

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case.
bool igualesSinCaso(std::string_view a, std::string_view b);

// `s` with every occurrence of `buscado` (compared without regard to ASCII case) replaced by
// `nuevo`, scanning left to right; replaced text is not searched again. REQUIRES: `buscado` is
// not empty.
std::string reemplazarSinCaso(std::string_view s, std::string_view buscado, std::string_view nuevo);

// `texto` less its leading and trailing blanks and control characters (bytes up to 0x20).
std::string_view recortar(std::string_view texto);

// The pieces of `texto` between any of the bytes of `separadores`, each without its leading and
// trailing blanks (recortar); empty pieces are left out. They point into `texto`.
std::vector<std::string_view> trozosRecortados(std::string_view texto,
                                               std::string_view separadores);

// Whether `texto` holds nothing but blanks and tabs (the empty text included).
bool enBlanco(std::string_view texto);

// The lines of `texto`, cut at every line feed; a carriage return that ends a line is dropped.
// A text that ends with a line feed has no empty last line; the empty text has no lines.
std::vector<std::string> partirLineas(std::string_view texto);

// Whether `texto` is a plain identifier: ASCII letters, digits and underscores, not starting
// with a digit, 1 to `largoMaximo` characters.
bool esIdentificador(std::string_view texto, std::size_t largoMaximo = std::string_view::npos);

// `valor` in decimal with leading zeros up to `cifras` digits ("7" with 2 gives "07"); a value
// with more digits is written whole. REQUIRES: valor >= 0.
std::string conCeros(long long valor, int cifras);

// The numbers in decimal, in their order, joined by "," without blanks ("" for none).
std::string unirConComas(const std::vector<int>& valores);

// Decodes the form encoding: "+" is a blank and "%XX" the byte XX. A "%" not followed by two
// hexadecimal digits stays as it is.
std::string decodificarFormulario(std::string_view texto);

// Decodes the "%XX" of a URL path once, the same way; "+" stays a plus.
std::string decodificarRuta(std::string_view texto);

// Escapes "&", "<", ">", '"' and "'" for HTML text.
std::string escaparHtml(std::string_view texto);
