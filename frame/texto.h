#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the request frame. Letter case is folded for
// ASCII letters only, so the result never depends on the process locale.

bool igualesSinMayusculas(std::string_view a, std::string_view b);

// Letters a to z made capital; every other character unchanged.
std::string mayusculasAscii(std::string_view texto);

// Leading and trailing blanks and control characters removed.
std::string_view recortar(std::string_view texto);

// Decodes the form encoding: "+" is a blank and "%XX" the byte XX. A "%" not
// followed by two hexadecimal digits stays as it is.
std::string decodificarFormulario(std::string_view texto);

// Escapes "&", "<", ">", '"' and "'" for HTML text.
std::string escaparHtml(std::string_view texto);
