/*
 * Hands servirPrograma a factory that builds the web module on the program's directory.
 */
#include <iostream>

#include "frame/registro.h"
#include "frame/web_module.h"
#include "reservas/zq_wsReservas.h"

int main() {
    std::ios::sync_with_stdio(false);
    return servirPrograma(
        [] { return std::make_unique<reservas::TWebModule1>(directorioPrograma()); });
}
