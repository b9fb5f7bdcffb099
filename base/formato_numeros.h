#pragma once

// Numbers as text. Every function writes and reads "." as the decimal separator, no grouping,
// and never consults the process locale.

#include <optional>
#include <string>
#include <string_view>

// --- Writing ------------------------------------------------------------------------------------

// Fixed notation with exactly `decimales` decimals, no grouping, halves rounded away from zero
// ("0.00" is formatoFijo(v, 2)). Never writes "-0.00". Not-a-number and infinities give "0".
std::string formatoFijo(double valor, int decimales);

// The general form of the answers, with up to 15 significant digits and no trailing zeros:
// 3 gives "3", 12.5 gives "12.5", 0.1 + 0.2 gives "0.3". Values from 1E15 up and below 1E-5 use
// scientific notation such as "1E15" or "2.5E-7". Not-a-number and infinities give "0".
std::string formatoGeneral(double valor);

// The general form of C's "%.15g": up to 15 significant digits and no trailing zeros, scientific
// notation with a lower-case "e" and a signed exponent of at least two digits from 1e+15 up and
// below 1e-04: 2.5 gives "2.5", 3.0 "3", 1e20 "1e+20"; negative zero gives "0".
std::string formatoG15(double valor);

// The shortest text that reads back as the same number (2.25 gives "2.25", 100.0 "100", 1e20
// "1e+20"). "" for not-a-number and infinities.
std::string formatoExacto(double valor);

// --- Reading ------------------------------------------------------------------------------------

// Reads a whole number the way request fields are read: an optional sign and decimal digits.
// Empty text gives 0; text with trailing garbage gives the value of its leading digits without
// the sign; text that does not start with a digit after the sign gives 0; values beyond 32 bits
// saturate.
int leerEnteroTexto(std::string_view texto);

// Reads a decimal number with "." as separator, an optional sign and exponent. Empty or
// malformed text gives 0.
double leerRealTexto(std::string_view texto);

// The whole of `s`, less leading and trailing blanks and tabs, read strictly as a decimal
// integer or a decimal number ("12", "-3", "+4", "2.5000", "1e3"). nullopt when it is anything
// else ("inf" and "nan" included) or empty, an integer beyond 64 bits or a number beyond the
// range of double.
std::optional<long long> leerEntero(std::string_view s);
std::optional<double> leerNumero(std::string_view s);
