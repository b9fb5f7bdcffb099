#include "dataaccess/DBRequest.h"

#include "base/codificacion.h"
#include "base/texto.h"
#include "dataaccess/HttpsClient.h"

namespace {

constexpr char32_t kInvalido = U'?';

// The code point that starts at s[i] in UTF-8, moving i past it; a byte that does not start a
// valid sequence gives kInvalido and moves one byte.
char32_t siguienteCaracter(const std::string& s, size_t& i) {
    char32_t codigo = 0;
    const size_t largo = leerSecuenciaUtf8(s, i, codigo);
    if (largo == 0) {
        ++i;
        return kInvalido;
    }
    i += largo;
    return codigo;
}

// "&#" + the code with at least `digitos` digits + ";".
std::string referencia(char32_t c, int digitos) {
    return "&#" + conCeros(c, digitos) + ";";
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
    // 2. What the service's code page cannot hold becomes "?".
    texto = cp1252AUtf8(utf8ACp1252(texto));
    // 3. Form encoding of the UTF-8 bytes.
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
