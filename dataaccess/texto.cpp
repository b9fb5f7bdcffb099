/*
 * Converts and compares text with plain byte arithmetic and the charconv functions, so no locale
 * setting can change a result. Case-blind comparing and replacing fold letters through one ASCII
 * helper, which keeps lengths and positions equal. Number reading trims first, then parses; number
 * writing formats into a stack buffer and copies out the part used. No state is kept between
 * calls.
 */
#include "dataaccess/texto.h"

#include <array>
#include <charconv>

namespace {

char mayuscula(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Drops spaces and tabs only, so a trailing line break stays and makes the number readers give
// nullopt. The result is a view into the caller's characters.
std::string_view sinBlancos(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    // from_chars does not take a leading plus sign.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        // "+4" becomes "4", while "+-3" and a lone "+" keep their sign and are then rejected by
        // from_chars.
        s.remove_prefix(1);
    }
    return s;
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
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (mayuscula(a[i]) != mayuscula(b[i])) {
            return false;
        }
    }
    return true;
}

std::string reemplazarSinCaso(std::string_view s, std::string_view buscado,
                              std::string_view nuevo) {
    const std::string texto = mayusculas(s);
    const std::string patron = mayusculas(buscado);
    std::string resultado;
    size_t desde = 0;
    for (;;) {
        // The search runs on the upper-case copies but the pieces come from `s`, so the kept text
        // retains its case. An empty pattern would match at `desde` forever.
        size_t pos = texto.find(patron, desde);
        if (pos == std::string::npos) {
            break;
        }
        resultado.append(s.substr(desde, pos - desde));
        resultado.append(nuevo);
        desde = pos + patron.size();
    }
    resultado.append(s.substr(desde));
    return resultado;
}

std::string textoFijo(double valor, int decimales) {
    // The largest double has 309 integer digits.
    std::array<char, 400> buffer{};
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor,
                                      std::chars_format::fixed, decimales);
    if (error != std::errc()) {
        return "";
    }
    std::string resultado(buffer.data(), fin);
    // With 2 decimals -0.004 is written "-0.00" and becomes "0.00"; "-0.01" and "-inf" hold other
    // characters and keep the minus.
    if (resultado.front() == '-' && resultado.find_first_not_of("-0.") == std::string::npos) {
        resultado.erase(0, 1);  // -0.000000
    }
    return resultado;
}

std::string textoGeneral(double valor) {
    if (valor == 0.0) {
        return "0";  // also for -0.0
    }
    std::array<char, 64> buffer{};
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor,
                                      std::chars_format::general, 15);
    if (error != std::errc()) {
        return "";
    }
    return std::string(buffer.data(), fin);
}

std::optional<long long> leerEntero(std::string_view s) {
    s = sinBlancos(s);
    long long valor = 0;
    auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), valor);
    // from_chars stops at the first character it cannot use, so "12a" fails the `fin` test; a
    // value too large for long long sets `error`.
    if (s.empty() || error != std::errc() || fin != s.data() + s.size()) {
        return std::nullopt;
    }
    return valor;
}

std::optional<double> leerNumero(std::string_view s) {
    s = sinBlancos(s);
    double valor = 0;
    auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), valor);
    if (s.empty() || error != std::errc() || fin != s.data() + s.size()) {
        return std::nullopt;
    }
    return valor;
}
