#include "dataaccess/DBRequest.h"

#include <cstdint>
#include <optional>

#include "dataaccess/HttpsClient.h"

namespace {

constexpr char32_t kInvalido = U'?';

// The code point that starts at s[i] in UTF-8, moving i past it; a byte that does not start a
// valid sequence (overlong forms, surrogates and values past U+10FFFF included) gives kInvalido
// and moves one byte.
char32_t siguienteCaracter(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char primero = byte(i);
    if (primero < 0x80) {
        ++i;
        return primero;
    }
    size_t largo = 0;
    char32_t valor = 0;
    char32_t minimo = 0;
    if ((primero & 0xE0) == 0xC0) {
        largo = 2;
        valor = primero & 0x1F;
        minimo = 0x80;
    } else if ((primero & 0xF0) == 0xE0) {
        largo = 3;
        valor = primero & 0x0F;
        minimo = 0x800;
    } else if ((primero & 0xF8) == 0xF0) {
        largo = 4;
        valor = primero & 0x07;
        minimo = 0x10000;
    } else {
        ++i;
        return kInvalido;
    }
    if (i + largo > s.size()) {
        ++i;
        return kInvalido;
    }
    for (size_t k = 1; k < largo; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kInvalido;
        }
        valor = (valor << 6) | (byte(i + k) & 0x3F);
    }
    if (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) {
        ++i;
        return kInvalido;
    }
    i += largo;
    return valor;
}

void agregarUtf8(std::string& destino, char32_t c) {
    if (c < 0x80) {
        destino += static_cast<char>(c);
    } else if (c < 0x800) {
        destino += static_cast<char>(0xC0 | (c >> 6));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        destino += static_cast<char>(0xE0 | (c >> 12));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        destino += static_cast<char>(0xF0 | (c >> 18));
        destino += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "&#" + the code with at least `digitos` digits + ";".
std::string referencia(char32_t c, size_t digitos) {
    std::string numero = std::to_string(static_cast<std::uint32_t>(c));
    if (numero.size() < digitos) {
        numero.insert(0, digitos - numero.size(), '0');
    }
    return "&#" + numero + ";";
}

bool seQuedaEnFormulario(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!$'()*-._@").find(c) != std::string_view::npos;
}

// `s` as XML character data in plain ASCII.
std::string escaparXml(const std::string& s) {
    std::string resultado;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = siguienteCaracter(s, i);
        switch (c) {
            case U'&':
                resultado += "&amp;";
                break;
            case U'<':
                resultado += "&lt;";
                break;
            case U'>':
                resultado += "&gt;";
                break;
            case U'"':
                resultado += "&quot;";
                break;
            case U'\'':
                resultado += "&apos;";
                break;
            case U'\t':
            case U'\n':
            case U'\r':
                // Kept as references: a parser would turn a bare line break into a line feed.
                resultado += referencia(c, 1);
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    resultado += '?';
                } else if (c < 0x80) {
                    resultado += static_cast<char>(c);
                } else {
                    resultado += referencia(c, 1);
                }
        }
    }
    return resultado;
}

}  // namespace

TDBRequest::TDBRequest() = default;

TDBRequest::~TDBRequest() = default;

const char* TDBRequest::PalabraAccion(TDBAction Operacion) {
    switch (Operacion) {
        case DbConnect:
            return "CONNECT";
        case DbActive:
            return "ACTIVE";
        case DbExecSql:
            return "EXECSQL";
    }
    return "";
}

std::string TDBRequest::CodificarSentencia(const std::string& sentencia) {
    // 1. Dollar signs and the Latin-1 letters and signs as character references.
    std::string texto;
    for (size_t i = 0; i < sentencia.size();) {
        const char32_t c = siguienteCaracter(sentencia, i);
        if (c == U'$' || (c >= 0xA0 && c <= 0xFF && c != 0xAD)) {
            texto += referencia(c, 3);
        } else {
            agregarUtf8(texto, c);
        }
    }
    // 2. Form encoding of the UTF-8 bytes.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string codificado;
    for (char c : texto) {
        if (seQuedaEnFormulario(c)) {
            codificado += c;
        } else if (c == ' ') {
            codificado += '+';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            codificado += '%';
            codificado += kHex[byte >> 4];
            codificado += kHex[byte & 0x0F];
        }
    }
    return codificado;
}

std::string TDBRequest::CreateRequest(TDBAction Operacion) const {
    std::string documento;
    for (const std::string& linea : {
             std::string("<xml>"),
             "<Alias>" + escaparXml(Alias) + "</Alias>",
             "<Username>" + escaparXml(UserName) + "</Username>",
             "<Password>" + escaparXml(Password) + "</Password>",
             std::string("<Action>") + PalabraAccion(Operacion) + "</Action>",
             "<Query>" + CodificarSentencia(Query.Text()) + "</Query>",
             std::string("</xml>"),
         }) {
        documento += linea;
        documento += "\r\n";
    }
    return documento;
}

THttpsClient& TDBRequest::Pag() {
    if (!FPag) {
        FPag = std::make_unique<THttpsClient>();
    }
    return *FPag;
}

std::string TDBRequest::Execute(const std::string& Ms) {
    FEstadoHttp = 0;
    if (Host.empty()) {
        return "";
    }
    std::string respuesta = Pag().Post(Host, Ms);
    FEstadoHttp = Pag().estadoUltimo();
    return respuesta;
}
