// Feeds one answer of the remote data service to the loading of query answers into the memory
// table (cargarRespuestaActive) and to the XML helpers the connection answer goes through.

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dataaccess/Funciones_Xml.h"
#include "dataaccess/TablaMemoria.h"
#include "dataaccess/dia_numero.h"
#include "fuzz/apoyo.h"

namespace {

// The length of the text of a date column of type `tipo`: "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss"
// or "hh:nn:ss".
std::size_t largoFecha(TFieldType tipo) {
    return tipo == ftTime ? 8 : tipo == ftDateTime ? 19 : 10;
}

// A column of a known non-text type holds only what reads as its numbers, or null.
void comprobarNumerico(const TCampo& campo) {
    try {
        exigir(std::isfinite(campo.AsFloat()), "number columns read finite numbers");
        campo.AsInteger();
    } catch (const DBError&) {
        exigir(false, "number columns always read as numbers");
    }
}

void comprobarTabla(const TTablaMemoria& tabla) {
    exigir(tabla.Active(), "a loaded answer opens the table");
    for (int c = 0; c < tabla.FieldCount(); ++c) {
        exigir(sinBordes(tabla.columna(c).nombre), "column names are trimmed");
        exigir(tabla.indiceColumna(tabla.columna(c).nombre) <= c, "a column is found by its name");
    }
    for (int f = 0; f < tabla.RecordCount(); ++f) {
        const std::vector<TCampo>& fila = tabla.fila(f);
        exigir(static_cast<int>(fila.size()) == tabla.FieldCount(), "a row has every column");
        for (int c = 0; c < tabla.FieldCount(); ++c) {
            const TCampo& campo = fila[static_cast<std::size_t>(c)];
            const TFieldType tipo = tabla.columna(c).tipo;
            const std::string texto = campo.AsString();
            switch (tipo) {
                case ftString:
                case ftUnknown:
                    exigir(sinBordes(texto), "text values are trimmed");
                    break;
                case ftDate:
                case ftTime:
                case ftDateTime:
                    exigir(campo.IsNull() || texto.size() == largoFecha(tipo),
                           "dates read in their fixed form");
                    comprobarNumerico(campo);
                    break;
                default:
                    comprobarNumerico(campo);
            }
        }
    }
}

// The helpers over each element child of the root, as the connection answer's "Error" is read.
void comprobarAyudantes(const std::string& respuesta) {
    pugi::xml_document documento;
    try {
        cargarXml(documento, respuesta);
    } catch (const XmlError&) {
        return;
    }
    const pugi::xml_node raiz = documento.document_element();
    exigir(static_cast<bool>(raiz), "a loaded answer has a root");
    std::set<std::string> vistos;
    for (pugi::xml_node hijo : raiz.children()) {
        if (hijo.type() != pugi::node_element || !vistos.insert(hijo.name()).second) {
            continue;
        }
        exigir(elementoXml(raiz, hijo.name()) == hijo, "the first child of a name is found");
        const std::string texto = textoXml(raiz, hijo.name());
        exigir(sinBordes(texto), "element texts are trimmed");
        exigir(!texto.empty() || enteroXml(raiz, hijo.name()) == 0, "an empty text reads 0");
        if (const std::optional<double> numero = decimalXml(raiz, hijo.name())) {
            exigir(std::isfinite(*numero), "element numbers are finite");
        }
        const TFechaHora fecha = fechaHora(fechaXml(raiz, hijo.name()));
        exigir(fecha.anio >= 1 && fecha.anio <= 9999, "element dates are calendar dates");
    }
    enteroXml(raiz, "Error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string respuesta(textoDe(datos, largo));
    TTablaMemoria tabla;
    try {
        cargarRespuestaActive(tabla, respuesta);
        comprobarTabla(tabla);
    } catch (const XmlError&) {
        exigir(!tabla.Active(), "a malformed answer leaves the table closed");
    }
    comprobarAyudantes(respuesta);
    return 0;
}
