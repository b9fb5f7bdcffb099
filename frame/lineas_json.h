#pragma once

#include <string>
#include <string_view>
#include <vector>

// An answer is built as an ordered list of text lines; its text is every line
// followed by a carriage return and a line feed, the last one included.
using TLineas = std::vector<std::string>;

std::string textoDeLineas(const TLineas& lineas);

// Escapes a text for the inside of a JSON string: '"' and '\' get a backslash,
// carriage return, line feed and tab become \r, \n and \t, other control
// characters \u00XX, and '<' and '>' \u003c and \u003e (an answer goes out as text/html).
// A text without such characters comes back unchanged.
std::string textoJson(std::string_view texto);
