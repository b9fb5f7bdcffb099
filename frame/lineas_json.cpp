#include "frame/lineas_json.h"

std::string textoDeLineas(const TLineas& lineas) {
    std::size_t largo = 0;
    for (const auto& linea : lineas) {
        // The 2 is for the "\r\n" added below, so the reserved size is exact.
        largo += linea.size() + 2;
    }
    std::string texto;
    texto.reserve(largo);
    for (const auto& linea : lineas) {
        texto += linea;
        texto += "\r\n";
    }
    return texto;
}

std::string textoJson(std::string_view texto) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string salida;
    salida.reserve(texto.size());
    for (char c : texto) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                salida += "\\\"";
                break;
            case '\\':
                salida += "\\\\";
                break;
            case '\r':
                salida += "\\r";
                break;
            case '\n':
                salida += "\\n";
                break;
            case '\t':
                salida += "\\t";
                break;
            // Angle brackets are written as escapes, which every JSON reader reads as the
            // same characters: an answer goes out as text/html, and a browser that opens one
            // finds no markup in it.
            case '<':
                salida += "\\u003c";
                break;
            case '>':
                salida += "\\u003e";
                break;
            default:
                if (u < 0x20) {
                    salida += "\\u00";
                    salida += kHex[u >> 4];
                    salida += kHex[u & 0xF];
                } else {
                    salida += c;
                }
        }
    }
    return salida;
}
