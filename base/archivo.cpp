#include "base/archivo.h"

#include <fstream>
#include <iterator>

std::optional<std::string> leerArchivo(const std::filesystem::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    std::string contenido((std::istreambuf_iterator<char>(entrada)),
                          std::istreambuf_iterator<char>());
    if (entrada.bad()) {
        return std::nullopt;
    }
    return contenido;
}
