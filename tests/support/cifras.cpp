/*
 * Saves the counters of the running GoogleTest test as a small text file, in a folder chosen
 * through the environment. The file name derives from the suite and test names, so tests keep
 * separate files, and a second call within one test replaces the first one's figures.
 */
#include "support/cifras.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

std::string nombreDeArchivo(const ::testing::TestInfo& prueba) {
    std::string nombre = std::string(prueba.test_suite_name()) + "." + prueba.name();
    for (char& c : nombre) {
        // The cast matters because isalnum is undefined for negative values. Suite "Carga/Web"
        // with test "Basica/0" becomes "Carga_Web_Basica_0".
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') {
            c = '_';
        }
    }
    // The integration tests run a second time with the programs as FastCGI responders: their
    // figures go to a file of their own.
    const char* modo = std::getenv("DEPOSITO_MODO_PROGRAMAS");
    if (modo != nullptr && std::string(modo) == "fastcgi") {
        nombre += "_fastcgi";
    }
    return nombre + ".txt";
}

}  // namespace

void escribirCifras(const TCifras& cifras) {
    const char* carpeta = std::getenv("DEPOSITO_CIFRAS");
    const ::testing::TestInfo* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
    // GoogleTest gives a null test info when no test is running.
    if (carpeta == nullptr || *carpeta == '\0' || prueba == nullptr) {
        return;
    }
    const std::filesystem::path archivo = std::filesystem::path(carpeta) / nombreDeArchivo(*prueba);
    std::ofstream salida(archivo, std::ios::binary | std::ios::trunc);
    salida << "peticiones " << cifras.peticiones << "\n"
           << "entradas_hostiles " << cifras.entradasHostiles << "\n"
           << "fallas_inyectadas " << cifras.fallasInyectadas << "\n"
           << "filas_revisadas " << cifras.filasRevisadas << "\n"
           << "violaciones " << cifras.violaciones << "\n";
    // Flushing pushes the buffered text out, so a failed open and a failed write both show up
    // here.
    if (!salida.flush()) {
        throw std::runtime_error("cannot write " + archivo.string());
    }
}
