#pragma once

#include <string>

// The number and date settings of a request: dates "dd/MM/yyyy", "." as the
// decimal separator and "," for thousands. The formatting functions of the
// programs write these forms themselves, so nothing depends on the locale of
// the machine.
struct TFormatos {
    std::string shortDateFormat = "dd/MM/yyyy";
    char decimalSeparator = '.';
    char thousandSeparator = ',';
};

TFormatos setearFormatos();
