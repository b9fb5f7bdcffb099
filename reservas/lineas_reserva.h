#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/lineas_json.h"

namespace reservas {

// One article of a reservation while its lines are loaded. The fields the
// lines load does not fill stay zero, false or empty. (The historical names
// `__linea_reserva` and `__lineas_reserva` begin with two underscores, which
// C++ reserves; the classes drop them.)
struct linea_reserva {
    int codigo = 0;
    int desglose = 0;
    int des_ord = 0;
    double des_mov = 0;
    int des_ano_mov = 0;
    std::string ubicaciones;  // "A-01(10.00) | B-07(2.50)", or "No disponible"
    int articulo = 0;
    std::string art_codCli;
    std::string art_descripcion;
    int art_categoria = 0;
    std::string art_categoria_descripcion;
    double packing = 0;
    double mi_pickeo = 0;
    double total_pickeado = 0;
    double totalEnCaja = 0;
    bool permitido = false;
    double diferencias = 0;
};

// The items of a reservation in collection order.
class lineas_reserva {
  public:
    // Appends a new item with every field zero, false or empty, and returns
    // it. The reference stays valid until the next add, inicializar or ordenar.
    linea_reserva& add();
    // Removes all items.
    void inicializar() { FItems.clear(); }
    // REQUIRES: i < count().
    linea_reserva& get_linea(std::size_t i) { return FItems[i]; }
    const linea_reserva& get_linea(std::size_t i) const { return FItems[i]; }
    std::size_t count() const { return FItems.size(); }
    void reservar(std::size_t cantidad) { FItems.reserve(cantidad); }

    // With `porUbicacion`, orders the items by location list descending, ties
    // by client article code descending (both compared by compararTexto);
    // items equal in both keep their relative order. This is exactly the
    // order of an exchange sort of adjacent items that swaps a pair whose
    // first item is smaller, repeated until a pass swaps nothing; a stable
    // sort gives it in O(n log n). Without `porUbicacion`, does nothing.
    void ordenar(bool porUbicacion);

  private:
    std::vector<linea_reserva> FItems;
};

// Compares two texts with the letters a to z folded to capitals, then
// character by character by code (bytes compared unsigned, so UTF-8 text
// compares by code point); a text that is a prefix of the other is the
// smaller. Negative, zero or positive.
int compararTexto(std::string_view a, std::string_view b);

// The in-memory side of the reservation lines load: the collection and the
// working lists keyed by article code (hash maps, so the work stays linear
// in the number of articles). For every map the first value given for an
// article is kept, as a look-up in a name=value list finds the first entry.
class TCargaLineasReserva {
  public:
    // Statement 2: the quantity picked of `articulo` in the current state,
    // rounded to six decimals.
    void agregarPickeado(int articulo, double cantidad);
    // The picked quantity of `articulo`; 0 when none was given.
    double pickeado(int articulo) const;

    // Statement 3: the category name of `articulo`.
    void agregarCategoria(int articulo, std::string nombre);
    // The category name of `articulo`; empty when none was given.
    const std::string& categoria(int articulo) const;

    // Picking state: adds the item of one article of statement 1, with locations
    // "No disponible", its category and picked quantity, and notes its
    // position.
    linea_reserva& agregarLinea(int articulo, std::string codCli, std::string descripcion,
                                double packing);

    // Statement 5: adds a location with its balance to the item of `articulo`
    // ("No disponible" is replaced by the first one, later ones follow after
    // " | "). Returns false when the article has no item.
    bool agregarUbicacion(int articulo, std::string_view ubicacion, double saldo);

    // Orders the items by location (lineas_reserva::ordenar(true)).
    void ordenarPorUbicacion();

    // How many positions are considered for writing: every item, cut to
    // `limiteCliente` when that is above 0 and not above the number of items,
    // and every item again when `todos`.
    std::size_t cantidadAEscribir(int limiteCliente, bool todos) const;

    // Writes the items at positions 0 to `cantidad` - 1 whose picked quantity
    // is below their packing (every one of them when `todos`) as entries of
    // reservation `codigo` with their locations. `primera` tells whether no
    // entry has been written yet, and is updated.
    void escribir(TLineas& lineas, int codigo, std::size_t cantidad, bool todos,
                  bool& primera) const;

    const lineas_reserva& lineas() const { return FLineas; }
    void reservar(std::size_t articulos);

  private:
    lineas_reserva FLineas;
    std::unordered_map<int, double> FPickeados;
    std::unordered_map<int, std::string> FCategorias;
    std::unordered_map<int, std::size_t> FPosiciones;
};

// The text of one location entry: the location, "(", the balance with two
// decimals, ")".
std::string entradaUbicacion(std::string_view ubicacion, double saldo);

// Appends a location entry to a location text: it replaces "No disponible"
// (and the empty text) and follows any other text after " | ".
void agregarEntradaUbicacion(std::string& texto, std::string_view entrada);

// A text value of an answer: the text cleaned by escaparTexto and escaped for
// a JSON string, between double quotes.
std::string valorTexto(std::string_view texto);

// The lines of one article entry of the lines load (see the action): with
// `ubicaciones` written only when `conUbicaciones`.
void escribirEntrada(TLineas& lineas, bool primera, int codigo, const linea_reserva& linea,
                     bool conUbicaciones);

}  // namespace reservas
