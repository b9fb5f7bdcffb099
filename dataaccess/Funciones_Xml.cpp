#include "dataaccess/Funciones_Xml.h"

#include <string>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/dia_numero.h"

namespace {

// The name without its namespace prefix.
std::string_view nombreLocal(std::string_view nombre) {
    const size_t dosPuntos = nombre.rfind(':');
    return dosPuntos == std::string_view::npos ? nombre : nombre.substr(dosPuntos + 1);
}

}  // namespace

void cargarXml(pugi::xml_document& documento, const std::string& texto) {
    if (texto.empty()) {
        documento.reset();
        throw XmlError(
            "no answer from the remote data service (unreachable, refused, or no address set)");
    }
    const pugi::xml_parse_result resultado = documento.load_buffer(texto.data(), texto.size());
    if (!resultado) {
        throw XmlError(std::string("the answer of the remote data service is not well-formed "
                                   "XML: ") +
                       resultado.description() + " at offset " + std::to_string(resultado.offset));
    }
    if (!documento.document_element()) {
        throw XmlError("the answer of the remote data service has no root element");
    }
}

pugi::xml_node elementoXml(pugi::xml_node padre, std::string_view nombre, bool exacto) {
    if (exacto) {
        for (pugi::xml_node hijo : padre.children()) {
            if (hijo.type() == pugi::node_element && nombre == hijo.name()) {
                return hijo;
            }
        }
    }
    pugi::xml_node encontrado;
    for (pugi::xml_node hijo : padre.children()) {
        if (hijo.type() == pugi::node_element &&
            igualesSinCaso(nombreLocal(hijo.name()), nombreLocal(nombre))) {
            encontrado = hijo;
        }
    }
    return encontrado;
}

std::string textoXml(pugi::xml_node padre, std::string_view nombre) {
    const pugi::xml_node elemento = elementoXml(padre, nombre);
    std::string texto;
    for (pugi::xml_node hijo : elemento.children()) {
        if (hijo.type() == pugi::node_element) {
            return "";
        }
        if (hijo.type() == pugi::node_pcdata || hijo.type() == pugi::node_cdata) {
            texto += hijo.value();
        }
    }
    return std::string(recortar(texto));
}

namespace {

std::string sinSaltos(const std::string& texto) {
    std::string resultado;
    for (char c : texto) {
        if (c != '\r' && c != '\n') {
            resultado += c;
        }
    }
    return resultado;
}

}  // namespace

std::optional<long long> enteroXml(pugi::xml_node padre, std::string_view nombre) {
    const std::string texto = sinSaltos(textoXml(padre, nombre));
    if (texto.empty()) {
        return 0;
    }
    return leerEntero(texto);
}

std::optional<double> decimalXml(pugi::xml_node padre, std::string_view nombre) {
    const std::string texto = sinSaltos(textoXml(padre, nombre));
    if (texto.empty()) {
        return 0.0;
    }
    return leerNumero(texto);
}

double fechaXml(pugi::xml_node padre, std::string_view nombre) {
    return diaDeAnioMesDia(textoXml(padre, nombre).substr(0, 10));
}
