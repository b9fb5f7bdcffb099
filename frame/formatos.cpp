/*
 * Gives a request the default formats declared in TFormatos.
 */
#include "frame/formatos.h"

TFormatos setearFormatos() {
    return TFormatos{};
}
