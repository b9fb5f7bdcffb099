/*
 * Byte-level text helpers that keep no state between calls: case folding, searching, splitting,
 * number padding, percent decoding and HTML escaping. Comparison and replacement share one ASCII
 * folding rule that never changes a text's length. The splitters walk a start position from one
 * separator to the next; the one that trims returns views into the caller's text, so that text
 * must outlive them, while the line splitter returns copies. Both public decoders run the same
 * loop and differ in a single flag, how "+" is read.
 */
#include "base/texto.h"

namespace {

char mayuscula(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

int valorHex(char c) {
    if (esDigito(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Lies outside 0 to 15, so the decoder can tell a non-digit from the digit 0.
    return -1;
}

}  // namespace

std::string mayusculas(std::string_view s) {
    std::string resultado(s);
    for (char& c : resultado) {
        c = mayuscula(c);
    }
    return resultado;
}

bool igualesSinCaso(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] in range in the loop below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (mayuscula(a[i]) != mayuscula(b[i])) {
            return false;
        }
    }
    return true;
}

std::string reemplazarSinCaso(std::string_view s, std::string_view buscado,
                              std::string_view nuevo) {
    // Searching is done in the folded copies, but the pieces kept are cut from `s`, so their case
    // survives. This works because folding keeps every byte at its position.
    const std::string texto = mayusculas(s);
    const std::string patron = mayusculas(buscado);
    std::string resultado;
    std::size_t desde = 0;
    for (;;) {
        const std::size_t pos = texto.find(patron, desde);
        if (pos == std::string::npos) {
            break;
        }
        resultado.append(s.substr(desde, pos - desde));
        resultado.append(nuevo);
        // Goes on after the match in the source: "aXbx" with "x" replaced by "xx" matches at 1 and
        // 3 and gives "axxbxx". An empty pattern would never advance here.
        desde = pos + patron.size();
    }
    resultado.append(s.substr(desde));
    return resultado;
}

std::vector<std::string_view> trozosRecortados(std::string_view texto,
                                               std::string_view separadores) {
    std::vector<std::string_view> trozos;
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        std::size_t fin = texto.find_first_of(separadores, inicio);
        if (fin == std::string_view::npos) {
            fin = texto.size();
        }
        const std::string_view trozo = recortar(texto.substr(inicio, fin - inicio));
        if (!trozo.empty()) {
            trozos.push_back(trozo);
        }
        // When no separator was left, `fin` is the size, so this passes the end and stops the
        // loop.
        inicio = fin + 1;
    }
    return trozos;
}

std::string_view recortar(std::string_view texto) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be trimmed as blanks.
    auto esBlanco = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!texto.empty() && esBlanco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && esBlanco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

bool enBlanco(std::string_view texto) {
    return texto.find_first_not_of(" \t") == std::string_view::npos;
}

std::vector<std::string> partirLineas(std::string_view texto) {
    std::vector<std::string> lineas;
    std::size_t inicio = 0;
    // Strictly less, so a final line feed adds no line: "a\r\n\nb\n" gives "a", "" and "b".
    while (inicio < texto.size()) {
        std::size_t fin = texto.find('\n', inicio);
        if (fin == std::string_view::npos) {
            fin = texto.size();
        }
        std::string_view linea = texto.substr(inicio, fin - inicio);
        if (!linea.empty() && linea.back() == '\r') {
            linea.remove_suffix(1);
        }
        lineas.emplace_back(linea);
        inicio = fin + 1;
    }
    return lineas;
}

bool esIdentificador(std::string_view texto, std::size_t largoMaximo) {
    if (texto.empty() || texto.size() > largoMaximo || esDigito(texto.front())) {
        return false;
    }
    for (char c : texto) {
        const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letra && !esDigito(c) && c != '_') {
            return false;
        }
    }
    return true;
}

std::string conCeros(long long valor, int cifras) {
    std::string texto = std::to_string(valor);
    // Compared as signed numbers, so a negative `cifras` adds no zeros instead of turning into a
    // huge count.
    if (static_cast<int>(texto.size()) < cifras) {
        texto.insert(0, static_cast<std::size_t>(cifras) - texto.size(), '0');
    }
    return texto;
}

std::string unirConComas(const std::vector<int>& valores) {
    std::string texto;
    texto.reserve(valores.size() * 8);
    for (std::size_t i = 0; i < valores.size(); ++i) {
        if (i > 0) {
            texto += ',';
        }
        texto += std::to_string(valores[i]);
    }
    return texto;
}

namespace {

std::string decodificarPorCiento(std::string_view texto, bool masEsBlanco) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '+' && masEsBlanco) {
            // The bound requires both digits to be inside the text; a cut "%4" at the end is
            // copied as it is.
            salida += ' ';
        } else if (c == '%' && i + 2 < texto.size() && valorHex(texto[i + 1]) >= 0 &&
                   valorHex(texto[i + 2]) >= 0) {
            salida += static_cast<char>(valorHex(texto[i + 1]) * 16 + valorHex(texto[i + 2]));
            // With the loop's own increment this skips the whole "%XX". Decoded bytes are not read
            // again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            salida += c;
        }
    }
    return salida;
}

}  // namespace

std::string decodificarFormulario(std::string_view texto) {
    return decodificarPorCiento(texto, true);
}

std::string decodificarRuta(std::string_view texto) {
    return decodificarPorCiento(texto, false);
}

std::string escaparHtml(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again: "<&"
    // gives "&lt;&amp;".
    for (char c : texto) {
        switch (c) {
            case '&':
                salida += "&amp;";
                break;
            case '<':
                salida += "&lt;";
                break;
            case '>':
                salida += "&gt;";
                break;
            case '"':
                salida += "&quot;";
                break;
            case '\'':
                salida += "&#39;";
                break;
            default:
                salida += c;
        }
    }
    return salida;
}
