/*
 * Builds, in memory, the article lines of a reservation and writes them as JSON entries.
 * TCargaLineasReserva first takes picked quantities and category names keyed by article, and
 * agregarLinea copies them into each new item, so both must be loaded before the items. Locations
 * come afterwards, since agregarUbicacion needs an existing item to append to. Sorting follows the
 * locations because it compares the finished location texts, and escribir then emits the items in
 * their current order.
 */
#include "reservas/lineas_reserva.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/formato_numeros.h"
#include "frame/escapar_texto.h"

namespace reservas {

namespace {

// Serves both as the text shown and as the marker agregarEntradaUbicacion tests to know that no
// location has been added yet.
constexpr std::string_view kNoDisponible = "No disponible";

unsigned char mayusculaAscii(char c) {
    // Without the unsigned cast, bytes above 127 would be negative where char is signed and would
    // sort before the ASCII characters.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// The text with every double quote replaced by a single quote.
std::string sinComillasDobles(std::string texto) {
    std::replace(texto.begin(), texto.end(), '"', '\'');
    return texto;
}

}  // namespace

int compararTexto(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = mayusculaAscii(a[i]);
        const unsigned char cb = mayusculaAscii(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // All shared positions matched, so length decides: "a-1" against "A-10" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

linea_reserva& lineas_reserva::add() {
    return FItems.emplace_back();
}

void lineas_reserva::ordenar(bool porUbicacion) {
    if (!porUbicacion || FItems.size() < 2) {
        return;
    }
    // The exchange sort moves an item ahead of its neighbour only when it is
    // strictly greater, so its result is the stable descending order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const linea_reserva& a, const linea_reserva& b) {
                         // Location texts compare as plain text, placeholder included:
                         // "P-02(1.00)" comes first, then "No disponible", then "A-01(10.00)".
                         const int ubicaciones = compararTexto(a.ubicaciones, b.ubicaciones);
                         if (ubicaciones != 0) {
                             return ubicaciones > 0;
                         }
                         return compararTexto(a.art_codCli, b.art_codCli) > 0;
                     });
}

std::string entradaUbicacion(std::string_view ubicacion, double saldo) {
    std::string entrada(ubicacion);
    entrada += '(';
    entrada += formatoFijo(saldo, 2);
    entrada += ')';
    return entrada;
}

void agregarEntradaUbicacion(std::string& texto, std::string_view entrada) {
    if (texto.empty() || texto == kNoDisponible) {
        texto.assign(entrada);
    } else {
        texto += " | ";
        texto += entrada;
    }
}

std::string valorTexto(std::string_view texto) {
    // The enclosing quotes are added last so that textoJson does not escape them.
    return "\"" + textoJson(escaparTexto(texto, 0)) + "\"";
}

void escribirEntrada(TLineas& lineas, bool primera, int codigo, const linea_reserva& linea,
                     bool conUbicaciones) {
    // The comma goes before every entry but the first, so no entry needs to know whether another
    // follows.
    lineas.emplace_back(primera ? "{" : ",{");
    lineas.push_back("\"codigo\": " + std::to_string(codigo));
    lineas.push_back(",\"articulo_codigo\": " + std::to_string(linea.articulo));
    lineas.push_back(",\"articulo_codigoCli\": " + valorTexto(linea.art_codCli));
    lineas.push_back(
        ",\"articulo_nombre\": " +
        valorTexto(linea.art_codCli + " - " + sinComillasDobles(linea.art_descripcion)));
    lineas.push_back(",\"articulo_categoria\": " + valorTexto(linea.art_categoria_descripcion));
    if (conUbicaciones) {
        lineas.push_back(",\"ubicaciones\": " + valorTexto(linea.ubicaciones));
    }
    lineas.push_back(",\"packing\": " + formatoGeneral(linea.packing));
    lineas.push_back(",\"total\": " + formatoGeneral(linea.total_pickeado));
    lineas.emplace_back("}");
}

void TCargaLineasReserva::reservar(std::size_t articulos) {
    FLineas.reservar(articulos);
    FPickeados.reserve(articulos);
    FCategorias.reserve(articulos);
    FPosiciones.reserve(articulos);
}

void TCargaLineasReserva::agregarPickeado(int articulo, double cantidad) {
    // The list held the quantity as written with six decimals.
    double redondeado = std::round(cantidad * 1e6) / 1e6;
    // Scaling a huge quantity by 1e6 can overflow to infinity; the unrounded quantity is then
    // kept. Otherwise 0.30000000000000004 becomes 0.3, which keeps tiny summing errors out of the
    // comparison with the packing in escribir.
    if (!std::isfinite(redondeado)) {
        redondeado = cantidad;
    }
    FPickeados.emplace(articulo, redondeado);
}

double TCargaLineasReserva::pickeado(int articulo) const {
    const auto it = FPickeados.find(articulo);
    return it == FPickeados.end() ? 0.0 : it->second;
}

void TCargaLineasReserva::agregarCategoria(int articulo, std::string nombre) {
    FCategorias.emplace(articulo, std::move(nombre));
}

const std::string& TCargaLineasReserva::categoria(int articulo) const {
    // Static because the function returns a reference, which must outlive the call when the
    // article has no category.
    static const std::string kVacio;
    const auto it = FCategorias.find(articulo);
    return it == FCategorias.end() ? kVacio : it->second;
}

linea_reserva& TCargaLineasReserva::agregarLinea(int articulo, std::string codCli,
                                                 std::string descripcion, double packing) {
    // The count before the add is the index of the new item.
    const std::size_t posicion = FLineas.count();
    linea_reserva& linea = FLineas.add();
    linea.ubicaciones = kNoDisponible;
    linea.articulo = articulo;
    linea.art_codCli = std::move(codCli);
    linea.art_descripcion = std::move(descripcion);
    linea.art_categoria_descripcion = categoria(articulo);
    linea.packing = packing;
    linea.total_pickeado = pickeado(articulo);
    // If an article is added twice, both items stay but the first position is kept, so locations
    // go to the first item only.
    FPosiciones.emplace(articulo, posicion);
    return linea;
}

bool TCargaLineasReserva::agregarUbicacion(int articulo, std::string_view ubicacion, double saldo) {
    const auto it = FPosiciones.find(articulo);
    if (it == FPosiciones.end()) {
        return false;
    }
    agregarEntradaUbicacion(FLineas.get_linea(it->second).ubicaciones,
                            entradaUbicacion(ubicacion, saldo));
    return true;
}

void TCargaLineasReserva::ordenarPorUbicacion() {
    FLineas.ordenar(true);
    // Sorting moves the items, so the old indices would send later locations to the wrong article.
    FPosiciones.clear();
    for (std::size_t i = 0; i < FLineas.count(); ++i) {
        FPosiciones.emplace(FLineas.get_linea(i).articulo, i);
    }
}

std::size_t TCargaLineasReserva::cantidadAEscribir(int limiteCliente, bool todos) const {
    std::size_t cantidad = FLineas.count();
    // With 10 items, a limit of 4 gives 4, while 0 or 20 leaves 10.
    if (limiteCliente > 0 && static_cast<std::size_t>(limiteCliente) <= cantidad) {
        cantidad = static_cast<std::size_t>(limiteCliente);
    }
    if (todos) {
        cantidad = FLineas.count();
    }
    return cantidad;
}

void TCargaLineasReserva::escribir(TLineas& lineas, int codigo, std::size_t cantidad, bool todos,
                                   bool& primera) const {
    cantidad = std::min(cantidad, FLineas.count());
    for (std::size_t i = 0; i < cantidad; ++i) {
        const linea_reserva& linea = FLineas.get_linea(i);
        if (linea.total_pickeado < linea.packing || todos) {
            escribirEntrada(lineas, primera, codigo, linea, true);
            primera = false;
        }
    }
}

}  // namespace reservas
