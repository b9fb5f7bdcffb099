/*
 * Turns an XML answer of the remote service into a table of typed fields. The loader reads the
 * column definitions first, opens the table, then appends one null row per record and fills it
 * through the four setters. One grouping of column types ties these steps together: it picks the
 * class of a new field, the XML reader for a value and the setter that accepts it. Rows take their
 * shape from the columns present when they are added, so the columns must be complete before the
 * first row.
 */
#include "dataaccess/TablaMemoria.h"

#include <climits>
#include <cmath>
#include <utility>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/Funciones_Xml.h"
#include "dataaccess/dia_numero.h"

namespace {

// The four ways a value is read and stored. Several column types share one, so a new column type
// needs its case in lecturaDe or it is handled as text.
enum class TLectura { Texto, Entero, Numero, Fecha };

TLectura lecturaDe(TFieldType tipo) {
    switch (tipo) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
            return TLectura::Entero;
        case ftFloat:
        case ftCurrency:
            return TLectura::Numero;
        case ftDate:
        case ftTime:
        case ftDateTime:
            return TLectura::Fecha;
        default:
            return TLectura::Texto;
    }
}

// Gives the text of a day number in the form of its column type. With day 0 on 30 December 1899,
// 1.5 reads "1899-12-31" as ftDate, "12:00:00" as ftTime and "1899-12-31 12:00:00" as ftDateTime.
std::string textoFecha(double diaNumero, TFieldType tipo) {
    const TFechaHora t = fechaHora(diaNumero);
    const std::string fecha =
        conCeros(t.anio, 4) + "-" + conCeros(t.mes, 2) + "-" + conCeros(t.dia, 2);
    std::string hora =
        conCeros(t.hora, 2) + ":" + conCeros(t.minuto, 2) + ":" + conCeros(t.segundo, 2);
    if (tipo == ftTime) {
        return hora;
    }
    return tipo == ftDateTime ? fecha + " " + hora : fecha;
}

// The class of the fields of a column of type `tipo`.
TCampo::TClase claseDe(TFieldType tipo) {
    switch (lecturaDe(tipo)) {
        case TLectura::Entero:
            return TCampo::TClase::Entero;
        case TLectura::Numero:
            return TCampo::TClase::Decimal;
        case TLectura::Fecha:
            return TCampo::TClase::Fecha;
        case TLectura::Texto:
            break;
    }
    return TCampo::TClase::Texto;
}

}  // namespace

void TTablaMemoria::Close() {
    FActiva = false;
    FColumnas.clear();
    FFilas.clear();
}

void TTablaMemoria::agregarColumna(const std::string& nombre, TFieldType tipo, int largo) {
    FColumnas.push_back({nombre, tipo, largo});
}

int TTablaMemoria::agregarFila() {
    std::vector<TCampo> fila;
    fila.reserve(FColumnas.size());
    for (const TColumnaMemoria& columna : FColumnas) {
        // One field per column, in column order, so a column position also indexes the row. celda
        // relies on this and checks no bounds.
        fila.emplace_back(columna.nombre, claseDe(columna.tipo));
    }
    FFilas.push_back(std::move(fila));
    return RecordCount() - 1;
}

int TTablaMemoria::indiceColumna(const std::string& nombre) const {
    // With two columns of the same name the first wins, so values loaded by name never reach the
    // second, which stays null.
    for (size_t i = 0; i < FColumnas.size(); ++i) {
        if (igualesSinCaso(FColumnas[i].nombre, nombre)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TCampo& TTablaMemoria::celda(int fila, int columna) {
    return FFilas[static_cast<size_t>(fila)][static_cast<size_t>(columna)];
}

void TTablaMemoria::asignarTexto(int fila, int columna, const std::string& valor) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Texto) {
        return;
    }
    celda(fila, columna).asignarTexto(valor);
}

void TTablaMemoria::asignarEntero(int fila, int columna, long long valor) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Entero) {
        return;
    }
    TCampo& campo = celda(fila, columna);
    // Checked while the value is still 64 bits wide: 2147483648 is one above INT_MAX and becomes
    // null.
    if (valor < INT_MIN || valor > INT_MAX) {
        campo.asignarNulo();
    } else {
        campo.asignarTexto(std::to_string(valor));
    }
}

void TTablaMemoria::asignarNumero(int fila, int columna, double valor) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Numero) {
        return;
    }
    if (this->columna(columna).tipo == ftCurrency) {
        // Rounds to 4 decimals, halves away from zero: 1.23456 becomes 12345.6, then 12346, then
        // 1.2346.
        valor = std::round(valor * 10000.0) / 10000.0;
    }
    TCampo& campo = celda(fila, columna);
    // Tested after the rounding, so a currency value whose product with 10000 overflows to
    // infinity also ends as null, like NaN.
    if (std::isfinite(valor)) {
        campo.asignarTexto(formatoExacto(valor));
    } else {
        campo.asignarNulo();
    }
}

void TTablaMemoria::asignarFecha(int fila, int columna, double diaNumero) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Fecha) {
        return;
    }
    // The field gets both forms, the text for reading as a string and the unrounded day number for
    // numeric reading.
    celda(fila, columna)
        .asignarFecha(textoFecha(diaNumero, this->columna(columna).tipo), diaNumero);
}

TFieldType tipoDeNombre(const std::string& nombre) {
    static constexpr std::pair<const char*, TFieldType> kTipos[] = {
        {"ftString", ftString}, {"ftSmallint", ftSmallint}, {"ftInteger", ftInteger},
        {"ftWord", ftWord},     {"ftFloat", ftFloat},       {"ftCurrency", ftCurrency},
        {"ftDate", ftDate},     {"ftTime", ftTime},         {"ftDateTime", ftDateTime},
    };
    for (const auto& [texto, tipo] : kTipos) {
        if (nombre == texto) {
            return tipo;
        }
    }
    return ftUnknown;
}

void cargarRespuestaActive(TTablaMemoria& tabla, const std::string& respuesta) {
    // Closing comes before parsing, so when cargarXml throws, the rows of the previous answer are
    // already gone.
    tabla.Close();
    pugi::xml_document documento;
    cargarXml(documento, respuesta);
    const pugi::xml_node raiz = documento.document_element();

    for (pugi::xml_node columna : elementoXml(raiz, "Fields", false).children()) {
        if (columna.type() != pugi::node_element) {
            continue;
        }
        const long long largo = enteroXml(columna, "FieldSize").value_or(0);
        // A FieldSize that is missing, negative or above INT_MAX is stored as 0.
        tabla.agregarColumna(textoXml(columna, "FieldName"),
                             tipoDeNombre(textoXml(columna, "FieldType")),
                             largo >= 0 && largo <= INT_MAX ? static_cast<int>(largo) : 0);
    }
    tabla.Open();

    for (pugi::xml_node registro : elementoXml(raiz, "Data", false).children()) {
        if (registro.type() != pugi::node_element) {
            continue;
        }
        const int fila = tabla.agregarFila();
        for (pugi::xml_node valor : registro.children()) {
            if (valor.type() != pugi::node_element) {
                continue;
            }
            // Values are matched by name and not by position, so a record may list them in any
            // order or leave some out.
            const int columna = tabla.indiceColumna(textoXml(valor, "FieldName"));
            if (columna < 0) {
                continue;
            }
            // The setters test the same lecturaDe, so the setter chosen here always accepts the
            // column.
            switch (lecturaDe(tabla.columna(columna).tipo)) {
                case TLectura::Texto:
                    tabla.asignarTexto(fila, columna, textoXml(valor, "FieldValue"));
                    break;
                case TLectura::Entero:
                    // When the text gives no number nothing is assigned, and the cell keeps the
                    // null agregarFila gave it.
                    if (std::optional<long long> n = enteroXml(valor, "FieldValue")) {
                        tabla.asignarEntero(fila, columna, *n);
                    }
                    break;
                case TLectura::Numero:
                    if (std::optional<double> n = decimalXml(valor, "FieldValue")) {
                        tabla.asignarNumero(fila, columna, *n);
                    }
                    break;
                case TLectura::Fecha:
                    tabla.asignarFecha(fila, columna, fechaXml(valor, "FieldValue"));
                    break;
            }
        }
    }
}
