/*
 * Cuts the settings text into lines once, at construction; each lookup then scans those lines from
 * the top and returns a copy of the value.
 */
#include "base/ajustes.h"

#include "base/texto.h"

TAjustes::TAjustes(std::string_view texto) : FLineas(partirLineas(texto)) {}

std::optional<std::string> TAjustes::valor(std::string_view clave) const {
    for (const std::string& linea : FLineas) {
        const std::size_t igual = linea.find('=');
        if (igual != std::string::npos &&
            igualesSinCaso(std::string_view(linea).substr(0, igual), clave)) {
            return linea.substr(igual + 1);
        }
    }
    return std::nullopt;
}
