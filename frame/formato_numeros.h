#pragma once

#include <string>
#include <string_view>

// Number text in the forms the answers use. Every function writes and reads
// "." as the decimal separator and never consults the process locale.

// Fixed notation with exactly `decimales` decimals, no grouping, halves rounded
// away from zero ("0.00" is formatoFijo(v, 2)). Never writes "-0.00".
std::string formatoFijo(double valor, int decimales);

// The general form with up to 15 significant digits and no trailing zeros:
// 3 gives "3", 12.5 gives "12.5", 0.1 + 0.2 gives "0.3". Values from 1E15 up
// and below 1E-5 use scientific notation such as "1E15" or "2.5E-7".
std::string formatoGeneral(double valor);

// Reads a whole number the way request fields are read: an optional sign and
// decimal digits. Empty text gives 0; text with trailing garbage gives the
// value of its leading digits without the sign; text that does not start
// with a digit after the sign gives 0; values beyond 32 bits saturate.
int leerEnteroTexto(std::string_view texto);

// Reads a decimal number with "." as separator, an optional sign and exponent.
// Empty or malformed text gives 0.
double leerRealTexto(std::string_view texto);
