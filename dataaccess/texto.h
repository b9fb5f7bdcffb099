#pragma once

// Text helpers of the data access layer. They never depend on the C or C++ locale: letters are
// the ASCII ones, numbers are read and written with "." as the decimal separator and no grouping.

#include <optional>
#include <string>
#include <string_view>

// `s` with the ASCII letters a-z in upper case; every other byte (UTF-8 included) unchanged, so
// positions in the result are the positions in `s`.
std::string mayusculas(std::string_view s);

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case.
bool igualesSinCaso(std::string_view a, std::string_view b);

// `s` with every occurrence of `buscado` (compared without regard to ASCII case) replaced by
// `nuevo`, scanning left to right; replaced text is not searched again. `buscado` must not be
// empty.
std::string reemplazarSinCaso(std::string_view s, std::string_view buscado, std::string_view nuevo);

// `valor` in fixed-point notation with exactly `decimales` decimals (rounded), "." as decimal
// separator, no grouping and a leading "-" for negative values; a value that rounds to zero is
// written without the minus. Not-a-number and infinities give "nan", "inf" and "-inf".
std::string textoFijo(double valor, int decimales);

// `valor` in the shortest general form with at most 15 significant digits and no trailing zeros:
// 2.5 gives "2.5", 3.0 "3", 1e20 "1e+20"; negative zero gives "0".
std::string textoGeneral(double valor);

// The whole of `s`, less leading and trailing blanks, read as a decimal integer or a decimal
// number ("12", "-3", "+4", "2.5000", "1e3"). nullopt when it is anything else or empty.
std::optional<long long> leerEntero(std::string_view s);
std::optional<double> leerNumero(std::string_view s);
