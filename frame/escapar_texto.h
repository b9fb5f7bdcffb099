#pragma once

#include <string>
#include <string_view>

// Cleans a database text for the simple pages of the hand-held devices: "&"
// becomes "&amp;", angle brackets, line breaks and "?" go, Spanish accented
// letters fold to plain ones, four mis-decoded two-character sequences are
// repaired, and every other character from U+008B to U+00FF is dropped.
// Double quotes and backslashes pass unchanged. With `largoMaximo` above 0 the
// result is cut to that many characters. Text is UTF-8 in and out.
std::string escaparTexto(std::string_view texto, int largoMaximo = 0);
