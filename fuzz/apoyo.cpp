/*
 * Gives the fuzz targets their property checks and a temporary folder with a site.cfg for the page
 * context.
 */
#include "fuzz/apoyo.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/codificacion.h"

namespace {

// Writes the site.cfg of the page context into `carpeta` and returns the folder as TPagina
// takes it, with a final "/".
std::string prepararSitio(const std::filesystem::path& carpeta) {
    // The stream is a temporary, so the file is written and closed before the page context is
    // built.
    std::ofstream(carpeta / "site.cfg", std::ios::binary) << "DIRTEMP=" << carpeta.string() << "\n";
    return (carpeta / "").string();
}

}  // namespace

std::string_view textoDe(const std::uint8_t* datos, std::size_t largo) {
    return {reinterpret_cast<const char*>(datos), largo};
}

void exigir(bool cumple, const char* propiedad) {
    if (!cumple) {
        std::fprintf(stderr, "property broken: %s\n", propiedad);
        std::abort();
    }
}

bool utf8Valido(std::string_view texto) {
    std::size_t i = 0;
    while (i < texto.size()) {
        char32_t codigo = 0;
        const std::size_t largo = leerSecuenciaUtf8(texto, i, codigo);
        if (largo == 0) {
            return false;
        }
        i += largo;
    }
    return true;
}

bool sinBordes(std::string_view texto) {
    // Where char is signed, byte 0xE9 is -23 and would count as a blank without the cast.
    auto borde = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    return texto.empty() || (!borde(texto.front()) && !borde(texto.back()));
}

TCarpetaFuzz::TCarpetaFuzz() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "deposito-fuzz.XXXXXX");
    // mkdtemp overwrites the six X's in place, so the buffer must be writable.
    if (::mkdtemp(plantilla.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + plantilla);
    }
    ruta_ = plantilla;
}

TCarpetaFuzz::~TCarpetaFuzz() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
}

// carpeta_ is declared before pagina_, so the folder exists first and is removed last.
TSitioFuzz::TSitioFuzz() : pagina_(prepararSitio(carpeta_.ruta())) {}
