// Feeds one text to the number readings: the strict readers (leerEntero, leerNumero), the lenient
// ones of the request fields (leerEnteroTexto, leerRealTexto), the page's readers of a request
// field holding that text, and the writers over what was read.

#include <climits>
#include <cmath>
#include <string>

#include "base/codificacion.h"
#include "base/formato_numeros.h"
#include "base/texto.h"
#include "frame/web_request.h"
#include "fuzz/apoyo.h"

namespace {

constexpr const char* kDigitos = "0123456789";

// `s` less its leading sign, when it has one.
std::string_view sinSigno(std::string_view s) {
    return !s.empty() && (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
}

// An optional sign and one or more decimal digits, nothing else.
bool soloEntero(std::string_view s) {
    const std::string_view digitos = sinSigno(s);
    return !digitos.empty() && digitos.find_first_not_of(kDigitos) == std::string_view::npos;
}

bool bordeBlanco(std::string_view s) {
    auto blanco = [](char c) { return c == ' ' || c == '\t'; };
    return !s.empty() && (blanco(s.front()) || blanco(s.back()));
}

int saturado(long long valor) {
    return valor > INT_MAX ? INT_MAX : valor < INT_MIN ? INT_MIN : static_cast<int>(valor);
}

void comprobarEntero(std::string_view s) {
    const std::optional<long long> estricto = leerEntero(s);
    const int leido = leerEnteroTexto(s);
    if (estricto) {
        const std::optional<double> numero = leerNumero(s);
        exigir(numero && *numero == static_cast<double>(*estricto),
               "a whole number reads the same as a number");
    }
    if (soloEntero(s)) {
        const long long esperado =
            estricto ? *estricto : (s.front() == '-' ? LLONG_MIN : LLONG_MAX);
        exigir(leido == saturado(esperado), "the lenient reader agrees on whole numbers");
    } else {
        exigir(leido >= 0, "text that is not a whole number never reads negative");
        // Digits followed by anything else read as those digits.
        const std::string_view numero = sinSigno(s);
        const std::string_view digitos = numero.substr(0, numero.find_first_not_of(kDigitos));
        if (!digitos.empty()) {
            exigir(leido == leerEnteroTexto(digitos), "trailing garbage reads the leading digits");
        }
    }
}

// The writers give texts that read back as the number, within their digits.
void comprobarEscritura(double x) {
    exigir(leerNumero(formatoExacto(x)) == x, "the exact form reads back the same");
    if (std::fabs(x) >= 1e300) {
        return;  // fifteen digits may round past the largest number
    }
    const double tolerancia = std::fabs(x) * 1e-14;
    for (const std::string& texto : {formatoGeneral(x), formatoG15(x)}) {
        const std::optional<double> y = leerNumero(texto);
        exigir(y && std::fabs(*y - x) <= tolerancia, "fifteen digits read back near the number");
    }
    if (std::fabs(x) < 1e15) {
        const std::optional<double> y = leerNumero(formatoFijo(x, 2));
        exigir(y && std::fabs(*y - x) <= 0.005 + tolerancia, "two decimals read back near");
    }
}

void comprobarReal(std::string_view s) {
    const double leido = leerRealTexto(s);
    exigir(std::isfinite(leido), "the lenient reader gives a finite number");
    const std::optional<double> estricto = leerNumero(s);
    if (estricto) {
        exigir(std::isfinite(*estricto), "a read number is finite");
        comprobarEscritura(*estricto);
    }
    if (!bordeBlanco(s)) {
        exigir(leido == estricto.value_or(0.0), "the lenient reader agrees on numbers");
    }
}

// Every byte as %XX, so the field holds exactly `s` as Windows-1252.
std::string codificado(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string salida;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        salida += '%';
        salida += kHex[b >> 4];
        salida += kHex[b & 0xF];
    }
    return salida;
}

// The page reads a field as the lenient readers read its trimmed, decoded text.
void comprobarPagina(TPagina& pagina, std::string_view s) {
    const std::string valor = codificado(s);
    const TWebRequest request({{"QUERY_STRING", "codigo=" + valor + "&cantidad=" + valor +
                                                    "&daniada=" + valor + "&veoCli=" + valor}},
                              "");
    pagina.inicializar(request, kCamposQuery, false);
    const std::string texto(recortar(cp1252AUtf8(s)));
    exigir(pagina.codigo == leerEnteroTexto(texto), "the page reads whole numbers");
    exigir(pagina.cantidad == leerRealTexto(texto), "the page reads numbers");
    exigir(pagina.daniada == (pagina.codigo == 1), "the page reads 1 as yes");
    exigir(pagina.etqImpCli == (!texto.empty() && (texto[0] == 'S' || texto[0] == 's')),
           "the page reads S... as yes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static TSitioFuzz sitio;
    const std::string_view s = textoDe(datos, largo);
    comprobarEntero(s);
    comprobarReal(s);
    comprobarPagina(sitio.pagina(), s);
    return 0;
}
