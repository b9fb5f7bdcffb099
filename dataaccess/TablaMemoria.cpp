#include "dataaccess/TablaMemoria.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <utility>

#include "dataaccess/Funciones_Xml.h"
#include "dataaccess/dia_numero.h"
#include "dataaccess/texto.h"

namespace {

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

std::string digitos(int valor, int ancho) {
    std::string texto = std::to_string(valor);
    if (static_cast<int>(texto.size()) < ancho) {
        texto.insert(0, static_cast<size_t>(ancho - static_cast<int>(texto.size())), '0');
    }
    return texto;
}

// The shortest text that reads back as the same number.
std::string textoExacto(double valor) {
    std::array<char, 64> buffer{};
    auto [fin, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor);
    return error == std::errc() ? std::string(buffer.data(), fin) : std::string();
}

std::string textoFecha(double diaNumero, TFieldType tipo) {
    const TFechaHora t = fechaHora(diaNumero);
    const std::string fecha =
        digitos(t.anio, 4) + "-" + digitos(t.mes, 2) + "-" + digitos(t.dia, 2);
    const std::string hora =
        digitos(t.hora, 2) + ":" + digitos(t.minuto, 2) + ":" + digitos(t.segundo, 2);
    if (tipo == ftTime) {
        return hora;
    }
    return tipo == ftDateTime ? fecha + " " + hora : fecha;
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
    std::vector<TCampo> fila(FColumnas.size());
    for (size_t i = 0; i < FColumnas.size(); ++i) {
        fila[i].FNombre = FColumnas[i].nombre;
        switch (lecturaDe(FColumnas[i].tipo)) {
            case TLectura::Entero:
                fila[i].FClase = TCampo::TClase::Entero;
                break;
            case TLectura::Numero:
                fila[i].FClase = TCampo::TClase::Decimal;
                break;
            case TLectura::Fecha:
                fila[i].FClase = TCampo::TClase::Fecha;
                break;
            case TLectura::Texto:
                fila[i].FClase = TCampo::TClase::Texto;
                break;
        }
    }
    FFilas.push_back(std::move(fila));
    return RecordCount() - 1;
}

int TTablaMemoria::indiceColumna(const std::string& nombre) const {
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
    TCampo& campo = celda(fila, columna);
    campo.FValor = valor;
    campo.FNulo = false;
}

void TTablaMemoria::asignarEntero(int fila, int columna, long long valor) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Entero) {
        return;
    }
    TCampo& campo = celda(fila, columna);
    campo.FNulo = valor < INT_MIN || valor > INT_MAX;
    campo.FValor = campo.FNulo ? "" : std::to_string(valor);
}

void TTablaMemoria::asignarNumero(int fila, int columna, double valor) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Numero) {
        return;
    }
    if (this->columna(columna).tipo == ftCurrency) {
        valor = std::round(valor * 10000.0) / 10000.0;
    }
    TCampo& campo = celda(fila, columna);
    campo.FNulo = !std::isfinite(valor);
    campo.FValor = campo.FNulo ? "" : textoExacto(valor);
}

void TTablaMemoria::asignarFecha(int fila, int columna, double diaNumero) {
    if (lecturaDe(this->columna(columna).tipo) != TLectura::Fecha) {
        return;
    }
    TCampo& campo = celda(fila, columna);
    campo.FDia = diaNumero;
    campo.FValor = textoFecha(diaNumero, this->columna(columna).tipo);
    campo.FNulo = false;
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
    tabla.Close();
    pugi::xml_document documento;
    cargarXml(documento, respuesta);
    const pugi::xml_node raiz = documento.document_element();

    for (pugi::xml_node columna : elementoXml(raiz, "Fields", false).children()) {
        if (columna.type() != pugi::node_element) {
            continue;
        }
        const long long largo = enteroXml(columna, "FieldSize").value_or(0);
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
            const int columna = tabla.indiceColumna(textoXml(valor, "FieldName"));
            if (columna < 0) {
                continue;
            }
            switch (lecturaDe(tabla.columna(columna).tipo)) {
                case TLectura::Texto:
                    tabla.asignarTexto(fila, columna, textoXml(valor, "FieldValue"));
                    break;
                case TLectura::Entero:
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
