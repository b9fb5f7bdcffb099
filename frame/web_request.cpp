#include "frame/web_request.h"

#include "base/codificacion.h"
#include "base/texto.h"

namespace {

// With `text/plain; charset="utf-8"` the value starts after the eight characters of CHARSET=,
// loses its opening quote and matches UTF-8. Only the start is compared, so further parameters may
// follow.
bool declaraUtf8(std::string_view contentType) {
    const std::string tipo = mayusculas(contentType);
    const std::size_t pos = tipo.find("CHARSET=");
    if (pos == std::string::npos) {
        return false;
    }
    std::string_view valor = std::string_view(tipo).substr(pos + 8);
    if (!valor.empty() && valor.front() == '"') {
        valor.remove_prefix(1);
    }
    return valor.starts_with("UTF-8") || valor.starts_with("UTF8");
}

// Reads "a=1&b=2" into pairs, decoding each name and value.
void leerFormulario(std::string_view texto, bool utf8, TCamposWeb& campos) {
    std::size_t inicio = 0;
    // The bound is inclusive and `fin + 1` steps past the end: "a=1&b=2" has 7 characters, gives
    // pairs at 0 and 4, then stops at 8.
    while (inicio <= texto.size()) {
        std::size_t fin = texto.find('&', inicio);
        if (fin == std::string_view::npos) {
            fin = texto.size();
        }
        const std::string_view par = texto.substr(inicio, fin - inicio);
        if (!par.empty()) {
            const std::size_t igual = par.find('=');
            const std::string_view nombre = par.substr(0, igual);
            const std::string_view valor =
                igual == std::string_view::npos ? std::string_view() : par.substr(igual + 1);
            auto decodificar = [utf8](std::string_view s) {
                // Decoding comes after the split, so an escaped %26 or %3D stays part of a name or
                // value instead of cutting it.
                const std::string bytes = decodificarFormulario(s);
                return utf8 ? codigosAUtf8(utf8ACodigos(bytes)) : cp1252AUtf8(bytes);
            };
            campos.agregar(decodificar(nombre), decodificar(valor));
        }
        inicio = fin + 1;
    }
}

void leerCookies(std::string_view texto, TCamposWeb& campos) {
    for (const std::string_view par : trozosRecortados(texto, ";,")) {
        const std::size_t igual = par.find('=');
        const std::string_view nombre = recortar(par.substr(0, igual));
        const std::string_view valor =
            igual == std::string_view::npos ? std::string_view() : par.substr(igual + 1);
        campos.agregar(cp1252AUtf8(nombre), cp1252AUtf8(valor));
    }
}

// An absent variable reads the same as an empty one, so a request without CONTENT_TYPE still has
// its body read as a form.
std::string variable(const TEntornoCgi& entorno, const char* nombre) {
    const auto it = entorno.find(nombre);
    return it == entorno.end() ? std::string() : it->second;
}

const char* textoEstado(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace

void TCamposWeb::agregar(std::string nombre, std::string valor) {
    FPares.emplace_back(std::move(nombre), std::move(valor));
}

std::string TCamposWeb::valor(std::string_view nombre) const {
    for (const auto& [n, v] : FPares) {
        if (igualesSinCaso(n, nombre)) {
            return v;
        }
    }
    return {};
}

bool TCamposWeb::contiene(std::string_view nombre) const {
    for (const auto& par : FPares) {
        if (igualesSinCaso(par.first, nombre)) {
            return true;
        }
    }
    return false;
}

TWebRequest::TWebRequest(const TEntornoCgi& entorno, std::string_view cuerpo)
    : FMethod(variable(entorno, "REQUEST_METHOD")),
      // Apache's mod_proxy_fcgi sends PATH_INFO as the client wrote it and the other servers
      // send it decoded: decoding it once finds the same action under all of them, since an
      // action's name (letters and underscores) is the same decoded or not.
      FPathInfo(decodificarRuta(variable(entorno, "PATH_INFO"))),
      FContentType(variable(entorno, "CONTENT_TYPE")) {
    // The content type describes the body only: the query string is Windows-1252 always.
    leerFormulario(variable(entorno, "QUERY_STRING"), false, FQueryFields);
    const std::string tipo = mayusculas(FContentType);
    if (tipo.empty() || tipo.find("APPLICATION/X-WWW-FORM-URLENCODED") != std::string::npos) {
        leerFormulario(cuerpo, declaraUtf8(FContentType), FContentFields);
    }
    leerCookies(variable(entorno, "HTTP_COOKIE"), FCookieFields);
    if (const auto it = entorno.find("HTTP_IDEMPOTENCY_KEY"); it != entorno.end()) {
        FClaveIdempotencia = it->second;
    }
}

std::string respuestaCgi(const TWebResponse& respuesta) {
    std::string salida;
    if (respuesta.status != 200) {
        salida += "Status: " + std::to_string(respuesta.status) + " " +
                  textoEstado(respuesta.status) + "\r\n";
    }
    salida += "Content-Type: " + respuesta.contentType + "\r\n";
    // Answers go out as text/html, which the devices' pages rely on: a browser that opens one
    // neither guesses another type nor runs or loads anything from it.
    salida += "X-Content-Type-Options: nosniff\r\n";
    salida += "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\n";
    salida += utf8ACp1252(respuesta.content);
    return salida;
}

TEntornoCgi entornoDeVariables(const char* const* variables) {
    TEntornoCgi entorno;
    for (const char* const* v = variables; v != nullptr && *v != nullptr; ++v) {
        const std::string_view par(*v);
        const std::size_t igual = par.find('=');
        if (igual == std::string_view::npos) {
            continue;
        }
        const std::string_view nombre = par.substr(0, igual);
        const std::string_view valor = par.substr(igual + 1);
        const auto [it, nueva] = entorno.emplace(nombre, valor);
        // nginx sends each Cookie header of a request as a parameter of its own; Apache and
        // lighttpd join them with "; ", and so is done here. Any other repeated name keeps
        // its first value.
        if (!nueva && nombre == "HTTP_COOKIE") {
            it->second.append("; ").append(valor);
        }
    }
    return entorno;
}
