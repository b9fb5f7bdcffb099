/*
 * Writes and reads numbers with to_chars and from_chars, which ignore the locale. The writers
 * differ in how they round and when they turn to scientific notation. The readers come in two
 * kinds: leerEnteroTexto and leerRealTexto always give a number, falling back to 0 or a limit,
 * while leerEntero and leerNumero trim blanks and give nullopt for bad text, so a caller can tell
 * it from a real 0.
 */
#include "base/formato_numeros.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// `s` less a leading plus sign, which from_chars does not take. A sign after it stays, so that
// "+-1" is as malformed as "++1".
std::string_view sinMas(std::string_view s) {
    // A lone "+" is left as it is, so that from_chars rejects it.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    return s;
}

// `s` less its blanks and tabs around, and its plus sign.
std::string_view sinBlancos(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    // The sign goes last, after the outer blanks. In "+ 5" a blank is left in front of the digit,
    // which from_chars does not skip, so the text is malformed.
    return sinMas(s);
}

}  // namespace

std::string formatoFijo(double valor, int decimales) {
    if (!std::isfinite(valor)) {
        return "0";
    }
    const double escala = std::pow(10.0, decimales);
    // Rounding before to_chars sends exact halves away from zero: 0.125 with 2 decimals becomes
    // 12.5, then 13, then "0.13", where to_chars alone would give "0.12".
    double redondeado = std::round(valor * escala) / escala;
    if (!std::isfinite(redondeado)) {
        redondeado = valor;  // too large to scale: already whole
    }
    if (redondeado == 0.0) {
        redondeado = 0.0;  // drops the sign of -0
    }
    // The largest double has 309 digits before the point, which leaves room for a sign, the point
    // and 89 decimals; a longer result gives "0".
    char buffer[400];
    auto [fin, ec] = std::to_chars(buffer, buffer + sizeof buffer, redondeado,
                                   std::chars_format::fixed, decimales);
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, fin);
}

std::string formatoGeneral(double valor) {
    if (!std::isfinite(valor)) {
        return "0";
    }
    if (valor == 0.0) {
        return "0";
    }
    // Fifteen significant digits in scientific form: "d.ddddddddddddddde+XX".
    char buffer[64];
    // Rounding to 15 digits comes before the exponent is examined, so a value that rounds up to
    // 1E15 is already written in scientific form.
    auto [fin, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::scientific, 14);
    if (ec != std::errc()) {
        return "0";
    }
    const std::string_view texto(buffer, static_cast<std::size_t>(fin - buffer));
    const std::size_t posE = texto.find('e');
    std::string_view mantisa = texto.substr(0, posE);
    int exponente = 0;
    const std::string_view exp = texto.substr(posE + 1);
    // from_chars takes a minus sign but not a plus, so the "+" of "e+05" is stepped over.
    std::from_chars(exp.data() + (exp[0] == '+' ? 1 : 0), exp.data() + exp.size(), exponente);

    const bool negativo = mantisa[0] == '-';
    if (negativo) {
        mantisa.remove_prefix(1);
    }
    std::string digitos;
    for (char c : mantisa) {
        if (c != '.') {
            digitos += c;
        }
    }
    // At least one digit stays, since the branches below use digitos[0] or append the digits
    // whole.
    while (digitos.size() > 1 && digitos.back() == '0') {
        digitos.pop_back();
    }

    std::string salida = negativo ? "-" : "";
    if (exponente >= 15 || exponente < -5) {
        salida += digitos[0];
        if (digitos.size() > 1) {
            salida += '.';
            salida.append(digitos, 1);
        }
        salida += 'E';
        salida += std::to_string(exponente);
    } else if (exponente < 0) {
        salida += "0.";
        // 0.00025 has digits "25" and exponent -4: three zeros after "0." and then the digits.
        salida.append(static_cast<std::size_t>(-exponente - 1), '0');
        salida += digitos;
    } else {
        // Digits before the point. 1200 has digits "12" and exponent 3, so 4 are needed and two
        // zeros are added; 12.5 has "125" and exponent 1, so the point goes after the second.
        const auto enteros = static_cast<std::size_t>(exponente) + 1;
        if (digitos.size() <= enteros) {
            salida += digitos;
            salida.append(enteros - digitos.size(), '0');
        } else {
            salida.append(digitos, 0, enteros);
            salida += '.';
            salida.append(digitos, enteros);
        }
    }
    return salida;
}

std::string formatoG15(double valor) {
    if (valor == 0.0) {
        return "0";  // also for -0.0
    }
    std::array<char, 64> buffer{};
    // Infinities and not-a-number are written as to_chars spells them, such as "inf".
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor,
                                      std::chars_format::general, 15);
    if (error != std::errc()) {
        return "";
    }
    return std::string(buffer.data(), fin);
}

std::string formatoExacto(double valor) {
    if (!std::isfinite(valor)) {
        return "";
    }
    std::array<char, 64> buffer{};
    // Without a format or precision, to_chars picks the shortest text that reads back exactly.
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor);
    return error == std::errc() ? std::string(buffer.data(), fin) : std::string();
}

int leerEnteroTexto(std::string_view texto) {
    std::size_t i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        negativo = texto[i] == '-';
        ++i;
    }
    const std::size_t inicio = i;
    long long valor = 0;
    while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9') {
        // Adding digits stops once the value passes the int range, so `valor` cannot overflow, but
        // the loop still walks the remaining digits so that `i` shows whether garbage follows.
        // "99999999999" stops at 9999999999 and saturates to 2147483647.
        if (valor <= std::numeric_limits<int>::max()) {
            valor = valor * 10 + (texto[i] - '0');
        }
        ++i;
    }
    if (i == inicio) {
        return 0;
    }
    if (i < texto.size()) {
        // "-12x" therefore gives 12.
        negativo = false;  // trailing garbage: the leading digits, unsigned
    }
    if (negativo) {
        valor = -valor;
    }
    if (valor > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (valor < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(valor);
}

double leerRealTexto(std::string_view texto) {
    // Blanks are not trimmed here, so " 1" is malformed and gives 0.
    texto = sinMas(texto);
    double valor = 0.0;
    auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor,
                                     std::chars_format::general);
    if (ec != std::errc() || fin != texto.data() + texto.size() || !std::isfinite(valor)) {
        return 0.0;
    }
    return valor;
}

std::optional<long long> leerEntero(std::string_view s) {
    s = sinBlancos(s);
    long long valor = 0;
    auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), valor);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is checked too: "2.5" stops at the point and gives nullopt.
    if (s.empty() || error != std::errc() || fin != s.data() + s.size()) {
        return std::nullopt;
    }
    return valor;
}

std::optional<double> leerNumero(std::string_view s) {
    s = sinBlancos(s);
    double valor = 0;
    auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), valor);
    // from_chars also takes "inf", "infinity" and "nan", which are no decimal numbers.
    if (s.empty() || error != std::errc() || fin != s.data() + s.size() || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}
