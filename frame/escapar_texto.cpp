#include "frame/escapar_texto.h"

#include "base/codificacion.h"

std::string escaparTexto(std::string_view texto, int largoMaximo) {
    // Angle brackets go first: once they are gone, the characters around them
    // meet and may form one of the repaired pairs.
    std::u32string codigos = utf8ACodigos(texto);
    std::erase_if(codigos, [](char32_t c) { return c == U'<' || c == U'>'; });
    std::u32string salida;
    salida.reserve(codigos.size() + 8);

    // With the brackets gone, one pass gives the same result as applying the
    // replacements one after another: none of them produces a character that
    // a later one looks for.
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        const char32_t c = codigos[i];
        switch (c) {
            case U'&':
                salida += U"&amp;";
                continue;
            case U'\n':
            case U'\r':
            case U'?':
            case 0x81:
                continue;
            case U'Á':
                salida += U'A';
                continue;
            case U'É':
                salida += U'E';
                continue;
            case U'Í':
                salida += U'I';
                continue;
            case U'Ó':
                salida += U'O';
                continue;
            case U'Ú':
                salida += U'U';
                continue;
            case U'á':
                salida += U'a';
                continue;
            case U'é':
                salida += U'e';
                continue;
            case U'í':
                salida += U'i';
                continue;
            case U'ó':
                salida += U'o';
                continue;
            case U'ú':
                salida += U'u';
                continue;
            case U'Ñ':
                salida += U'N';
                continue;
            case U'ñ':
                salida += U'n';
                continue;
            case 0xC3: {
                // The first byte of a UTF-8 pair read as a single-byte text.
                const char32_t siguiente = i + 1 < codigos.size() ? codigos[i + 1] : 0;
                switch (siguiente) {
                    case 0xB1:
                        salida += U'n';
                        ++i;
                        continue;
                    case 0xB3:
                        salida += U'o';
                        ++i;
                        continue;
                    case 0xAD:
                        salida += U'i';
                        ++i;
                        continue;
                    case 0x2018:
                        salida += U'N';
                        ++i;
                        continue;
                    default:
                        salida += U'A';
                        continue;
                }
            }
            default:
                if (c >= 0x8B && c <= 0xFF) {
                    continue;
                }
                salida += c;
        }
    }
    if (largoMaximo > 0 && salida.size() > static_cast<std::size_t>(largoMaximo)) {
        salida.resize(static_cast<std::size_t>(largoMaximo));
    }
    return codigosAUtf8(salida);
}
