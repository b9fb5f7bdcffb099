/*
 * Hands servirPrograma a factory that builds the receiving module on the program's folder.
 */
#include <iostream>

#include "frame/registro.h"
#include "frame/web_module.h"
#include "ingresos/zq_wsIngresos.h"

int main() {
    std::ios::sync_with_stdio(false);
    return servirPrograma(
        [] { return std::make_unique<ingresos::TWebModule1>(directorioPrograma()); });
}
