#include "frame/configuracion_sitio.h"

#include <fstream>
#include <iterator>

#include "frame/codificacion.h"
#include "frame/texto.h"

bool TConfiguracionSitio::cargar(const std::filesystem::path& archivo) {
    lineas_.clear();
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) {
        return false;
    }
    std::string contenido((std::istreambuf_iterator<char>(entrada)),
                          std::istreambuf_iterator<char>());
    if (entrada.bad()) {
        return false;
    }
    if (contenido.starts_with("\xEF\xBB\xBF")) {
        contenido.erase(0, 3);
    } else {
        contenido = cp1252AUtf8(contenido);
    }
    std::size_t inicio = 0;
    while (inicio < contenido.size()) {
        std::size_t fin = contenido.find('\n', inicio);
        if (fin == std::string::npos) {
            fin = contenido.size();
        }
        std::string linea = contenido.substr(inicio, fin - inicio);
        if (!linea.empty() && linea.back() == '\r') {
            linea.pop_back();
        }
        lineas_.push_back(std::move(linea));
        inicio = fin + 1;
    }
    return true;
}

std::optional<std::string> TConfiguracionSitio::valor(std::string_view clave) const {
    for (const auto& linea : lineas_) {
        const std::size_t igual = linea.find('=');
        if (igual == std::string::npos) {
            continue;
        }
        if (igualesSinMayusculas(std::string_view(linea).substr(0, igual), clave)) {
            return linea.substr(igual + 1);
        }
    }
    return std::nullopt;
}
