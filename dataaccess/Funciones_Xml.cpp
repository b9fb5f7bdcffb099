/*
 * Turns the text of a remote answer into a pugixml tree and reads typed values out of it.
 * cargarXml comes first: it picks the encoding from the leading bytes or the declaration, parses,
 * and throws XmlError when that fails. The readers then work on nodes of that tree: elementoXml
 * finds a child, textoDeElemento takes its text, and enteroXml and decimalXml convert it. Nodes
 * are handles into the document, which must outlive them.
 */
#include "dataaccess/Funciones_Xml.h"

#include <string>

#include "base/codificacion.h"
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

namespace {

// The value of the declaration's encoding, in capitals; "" when the text begins with no
// declaration or it names none.
std::string codificacionDeclarada(std::string_view texto) {
    // The declaration must start at the very first byte; after a blank or a line break it counts
    // as absent.
    if (!texto.starts_with("<?xml")) {
        return "";
    }
    const std::string_view declaracion = texto.substr(0, texto.find("?>"));
    const size_t nombre = declaracion.find("encoding");
    if (nombre == std::string_view::npos) {
        return "";
    }
    // Searching from the word "encoding" passes over the quotes of the version: version="1.0"
    // encoding='utf-8' gives UTF-8. The closing quote must be the same character as the opening
    // one.
    const size_t comilla = declaracion.find_first_of("\"'", nombre);
    if (comilla == std::string_view::npos) {
        return "";
    }
    const size_t fin = declaracion.find(declaracion[comilla], comilla + 1);
    if (fin == std::string_view::npos) {
        return "";
    }
    return mayusculas(declaracion.substr(comilla + 1, fin - comilla - 1));
}

// Tells whether the first bytes alone settle the encoding. The big-endian UTF-32 mark, 00 00 FE
// FF, is not listed, but its zeros meet the last test.
bool empiezaConMarca(std::string_view texto) {
    for (const std::string_view marca : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (texto.starts_with(marca)) {
            return true;
        }
    }
    // UTF-16 or UTF-32 without a mark: a zero byte among the first characters.
    return texto.substr(0, 4).find('\0') != std::string_view::npos;
}

}  // namespace

// The mark is tested first because a UTF-16 declaration cannot be matched byte by byte.
TCodificacionXml codificacionXml(std::string_view texto) {
    if (empiezaConMarca(texto)) {
        return TCodificacionXml::Marcada;
    }
    const std::string declarada = codificacionDeclarada(texto);
    if (declarada == "UTF-8" || declarada == "UTF8") {
        return TCodificacionXml::Utf8;
    }
    if (declarada == "ISO-8859-1" || declarada == "LATIN1" || declarada == "LATIN-1" ||
        declarada == "ISO8859-1") {
        return TCodificacionXml::Latin1;
    }
    return TCodificacionXml::Windows1252;
}

void cargarXml(pugi::xml_document& documento, const std::string& texto) {
    if (texto.empty()) {
        // Drops any tree of an earlier load, so the caller is not left with old data.
        documento.reset();
        throw XmlError(
            "no answer from the remote data service (unreachable, refused, or no address set)");
    }
    pugi::xml_parse_result resultado;
    switch (codificacionXml(texto)) {
        case TCodificacionXml::Marcada:
            resultado = documento.load_buffer(texto.data(), texto.size());
            break;
        case TCodificacionXml::Utf8:
            resultado = documento.load_buffer(texto.data(), texto.size(), pugi::parse_default,
                                              pugi::encoding_utf8);
            break;
        case TCodificacionXml::Latin1:
            resultado = documento.load_buffer(texto.data(), texto.size(), pugi::parse_default,
                                              pugi::encoding_latin1);
            break;
        case TCodificacionXml::Windows1252: {
            // pugixml has no Windows-1252 decoder, and Latin-1 would turn byte 0x80, the euro
            // sign, into a control character. load_buffer copies its input, so this local text may
            // go afterwards.
            const std::string utf8 = cp1252AUtf8(texto);
            resultado = documento.load_buffer(utf8.data(), utf8.size(), pugi::parse_default,
                                              pugi::encoding_utf8);
            break;
        }
    }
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
    // No early exit: the last match wins. Asked for "Error", children "error" and "s:ERROR" give
    // the second.
    for (pugi::xml_node hijo : padre.children()) {
        if (hijo.type() == pugi::node_element &&
            igualesSinCaso(nombreLocal(hijo.name()), nombreLocal(nombre))) {
            encontrado = hijo;
        }
    }
    return encontrado;
}

std::string textoXml(pugi::xml_node padre, std::string_view nombre) {
    return textoDeElemento(elementoXml(padre, nombre));
}

std::string textoDeElemento(pugi::xml_node elemento) {
    std::string texto;
    for (pugi::xml_node hijo : elemento.children()) {
        if (hijo.type() == pugi::node_element) {
            // One nested element discards the text already gathered.
            return "";
        }
        if (hijo.type() == pugi::node_pcdata || hijo.type() == pugi::node_cdata) {
            // Pieces are joined: text 12 followed by CDATA 34 reads 1234.
            texto += hijo.value();
        }
    }
    return std::string(recortar(texto));
}

namespace {

// Trimming reaches only the ends; this also joins a number broken across lines.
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

// An element holding nested elements has empty text, so it too reads as 0, not nullopt.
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
    // The text is trimmed before the cut, so leading blanks do not shift the year:
    // "20201225T10:30" is passed on as "20201225T1".
    return diaDeAnioMesDia(textoDeElemento(padre.child(std::string(nombre).c_str())).substr(0, 10));
}
