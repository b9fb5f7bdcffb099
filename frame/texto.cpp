/*
 * Compares, trims, decodes and escapes text byte by byte, without shared state. The two local
 * helpers fold one letter for the comparison and read one hexadecimal digit for the form decoder.
 */
#include "frame/texto.h"

namespace {

char minusculaAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Gives -1 for a non-digit, so that the valid digit 0 stays distinguishable.
int valorHex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool igualesSinMayusculas(std::string_view a, std::string_view b) {
    // Equal lengths are also what makes indexing b by a's positions valid below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (minusculaAscii(a[i]) != minusculaAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string mayusculasAscii(std::string_view texto) {
    std::string salida(texto);
    for (char& c : salida) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return salida;
}

// The result is a view into the caller's text, valid only while that text lives.
std::string_view recortar(std::string_view texto) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // accented letters would be trimmed as blanks.
    auto esBlanco = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!texto.empty() && esBlanco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && esBlanco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

// Works in one pass and does not decode its own output: "%2541" becomes "%41", not "A".
std::string decodificarFormulario(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '+') {
            salida += ' ';
        } else if (c == '%' && i + 2 < texto.size() + 0 && valorHex(texto[i + 1]) >= 0 &&
                   valorHex(texto[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. A "%" with fewer than two characters
            // after it fails the length test and is copied.
            salida += static_cast<char>(valorHex(texto[i + 1]) * 16 + valorHex(texto[i + 2]));
            i += 2;
        } else {
            salida += c;
        }
    }
    return salida;
}

// Reads the input once, so the "&" of an entity just written is not escaped again.
std::string escaparHtml(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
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
