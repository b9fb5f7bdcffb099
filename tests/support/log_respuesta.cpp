/*
 * Extracts log messages from answers and log files by the shape of their lines, blanks out their
 * times so that texts from different runs can be compared, and builds the list of messages a test
 * expects. The functions that take an answer share one marker for the start of its log, and treat
 * text without it as having no log.
 */
#include "support/log_respuesta.h"

#include <regex>

namespace {

// Matched byte for byte, line break included.
constexpr const char* kInicioLog = ",\"log\": [\r\n";

}  // namespace

std::vector<std::string> mensajesLog(const std::string& cuerpo) {
    std::vector<std::string> mensajes;
    const std::size_t inicio = cuerpo.find(kInicioLog);
    if (inicio == std::string::npos) {
        return mensajes;
    }
    // The line `,"12:30:05:123 - CONECTADO"` yields CONECTADO. Escapes inside a message stay as
    // written.
    static const std::regex linea("^,?\"\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - (.*)\"$");
    std::size_t pos = inicio + std::string(kInicioLog).size();
    while (pos < cuerpo.size()) {
        const std::size_t fin = cuerpo.find("\r\n", pos);
        const std::string renglon = cuerpo.substr(pos, fin - pos);
        std::smatch m;
        // The first line of another shape, such as a closing bracket, ends the list.
        if (!std::regex_match(renglon, m, linea)) {
            break;
        }
        mensajes.push_back(m[1]);
        pos = fin + 2;
    }
    return mensajes;
}

std::string horasDelLogEnBlanco(const std::string& texto) {
    const std::size_t inicio = texto.find(kInicioLog);
    if (inicio == std::string::npos) {
        return texto;
    }
    // Fractions of two or three digits become the same "--". The replacement starts at the marker,
    // so times before the log are kept, and the marker's own line break lets the first entry
    // match.
    static const std::regex hora("(\r\n,?\")\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - ");
    return texto.substr(0, inicio) +
           std::regex_replace(texto.substr(inicio), hora, "$1--:--:--:-- - ");
}

std::string antesDelLog(const std::string& cuerpo) {
    const std::size_t fin = cuerpo.find(kInicioLog);
    return fin == std::string::npos ? cuerpo : cuerpo.substr(0, fin);
}

std::vector<std::string> logEsperado(const std::vector<std::string>& inicio,
                                     const std::string& alias,
                                     const std::vector<std::string>& resto) {
    std::vector<std::string> lineas = {"ARCHIVO DE CONFIGURACION CARGADO CORRECTO"};
    lineas.insert(lineas.end(), inicio.begin(), inicio.end());
    lineas.push_back("CARGO PARAMETROS DE CONEXION");
    // The connection messages appear twice with the same alias; with `inicio` and `resto` empty
    // the result has 8 lines.
    for (int base = 0; base < 2; ++base) {
        lineas.push_back("CONECTANDO CON ALIAS " + alias);
        lineas.push_back("CONECTADO");
        lineas.push_back("CREO VELQUERY");
    }
    lineas.insert(lineas.end(), resto.begin(), resto.end());
    return lineas;
}

std::vector<std::string> mensajesDelArchivoLog(const std::string& contenido) {
    static const std::regex kLinea("\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - ([^\r]*)");
    std::vector<std::string> mensajes;
    for (std::size_t inicio = 0; inicio < contenido.size();) {
        std::size_t fin = contenido.find("\r\n", inicio);
        // A last line without a line break runs to the end of the text.
        fin = fin == std::string::npos ? contenido.size() : fin;
        const std::string linea = contenido.substr(inicio, fin - inicio);
        std::smatch partes;
        // Lines without a time are kept and tagged, so they show up in a comparison instead of
        // disappearing.
        mensajes.push_back(std::regex_match(linea, partes, kLinea) ? partes[1].str()
                                                                   : "(sin hora) " + linea);
        inicio = fin + 2;
    }
    return mensajes;
}
