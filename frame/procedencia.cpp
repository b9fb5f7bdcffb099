/*
 * Decides from a request's headers and address data whether its place of origin is acceptable.
 * procedenciaDe gathers the CGI variables, permisosDeProcedencia splits the two comma-separated
 * settings, and rechazoDeProcedencia compares them, checking the host first and the origin second.
 * Its result is empty text for an accepted request and otherwise the reason in Spanish.
 * Comparisons use capitals and drop default ports, while the messages quote the values as
 * received.
 */
#include "frame/procedencia.h"

#include "base/texto.h"

namespace {

std::string variable(const TEntornoCgi& entorno, const char* nombre) {
    const auto it = entorno.find(nombre);
    return it == entorno.end() ? std::string() : it->second;
}

// A host and port in capitals, without the scheme's default port.
std::string hostNormal(std::string_view host, std::string_view esquema) {
    std::string salida = mayusculas(recortar(host));
    const std::string_view puertoPorDefecto = igualesSinCaso(esquema, "https") ? ":443" : ":80";
    // The port goes only when it suits the scheme: "example.com:443" becomes "EXAMPLE.COM" under
    // https but keeps its port under http.
    if (salida.ends_with(puertoPorDefecto)) {
        salida.resize(salida.size() - puertoPorDefecto.size());
    }
    return salida;
}

// "SCHEME://HOST[:PORT]" in capitals, without a final slash or the scheme's default port.
std::string origenNormal(std::string_view origen) {
    std::string texto = mayusculas(recortar(origen));
    while (texto.ends_with('/')) {
        texto.pop_back();
    }
    const std::size_t separador = texto.find("://");
    // Text without a scheme, such as the literal origin "null", comes back only trimmed, in
    // capitals and without final slashes.
    if (separador == std::string::npos) {
        return texto;
    }
    const std::string esquema = texto.substr(0, separador);
    return esquema + "://" + hostNormal(std::string_view(texto).substr(separador + 3), esquema);
}

// The host name of a Host header, without its port; an IPv6 address keeps its brackets.
std::string_view nombreDeHost(std::string_view host) {
    const std::size_t corchete = host.rfind(']');
    const std::size_t dosPuntos = host.rfind(':');
    // A last colon inside the brackets belongs to the address: "[::1]" is returned whole, while
    // "[::1]:8080" loses its port.
    if (dosPuntos == std::string_view::npos ||
        (corchete != std::string_view::npos && dosPuntos < corchete)) {
        return host;
    }
    return host.substr(0, dosPuntos);
}

std::vector<std::string> lista(std::string_view texto) {
    std::vector<std::string> entradas;
    for (const std::string_view entrada : trozosRecortados(texto, ",")) {
        entradas.emplace_back(entrada);
    }
    return entradas;
}

// Expects `host` already in capitals. An empty list sets no restriction. An entry without a port
// matches that host on whatever port, one with a port only that port.
bool hostPermitido(const std::string& host, const std::vector<std::string>& hosts) {
    if (hosts.empty()) {
        return true;
    }
    const std::string_view nombre = nombreDeHost(host);
    for (const auto& permitido : hosts) {
        const std::string entrada = mayusculas(permitido);
        if (entrada == host || entrada == nombre) {
            return true;
        }
    }
    return false;
}

}  // namespace

TProcedencia procedenciaDe(const TEntornoCgi& entorno) {
    TProcedencia procedencia{
        .origen = variable(entorno, "HTTP_ORIGIN"),
        .sitioFetch = variable(entorno, "HTTP_SEC_FETCH_SITE"),
        .host = variable(entorno, "HTTP_HOST"),
        .esquema = "http",
        .direccion = variable(entorno, "REMOTE_ADDR"),
    };
    const std::string https = mayusculas(recortar(variable(entorno, "HTTPS")));
    // REQUEST_SCHEME is consulted only when HTTPS is absent or blank, so HTTPS set to "off"
    // settles on http.
    if (https == "ON" || https == "1" ||
        (https.empty() && mayusculas(recortar(variable(entorno, "REQUEST_SCHEME"))) == "HTTPS")) {
        procedencia.esquema = "https";
    }
    return procedencia;
}

TPermisosProcedencia permisosDeProcedencia(std::string_view origenes, std::string_view hosts) {
    return {.origenes = lista(origenes), .hosts = lista(hosts)};
}

std::string rechazoDeProcedencia(const TProcedencia& procedencia,
                                 const TPermisosProcedencia& permisos) {
    const std::string host = hostNormal(procedencia.host, procedencia.esquema);
    if (!hostPermitido(host, permisos.hosts)) {
        return "El host '" + procedencia.host + "' no es uno de los permitidos (HOSTSPERMITIDOS).";
    }
    // Without an Origin header only an explicit cross-site mark rejects; a request with neither
    // header passes.
    if (recortar(procedencia.origen).empty()) {
        if (igualesSinCaso(recortar(procedencia.sitioFetch), "cross-site")) {
            return "La solicitud viene de otro sitio (Sec-Fetch-Site: cross-site).";
        }
        return {};
    }
    const std::string origen = origenNormal(procedencia.origen);
    if (origen != "NULL" && !host.empty() &&
        origen == mayusculas(procedencia.esquema) + "://" + host) {
        return {};
    }
    for (const auto& permitido : permisos.origenes) {
        if (origenNormal(permitido) == origen) {
            return {};
        }
    }
    return "El origen '" + procedencia.origen +
           "' no es el del servidor ni uno de los permitidos (ORIGENESPERMITIDOS).";
}
