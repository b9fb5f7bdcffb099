#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

namespace ingresos {

// One line of the receiving lines load: an article of the document with what
// was received of it and what the packing list expects. A new item has every
// text empty and every number 0.
struct TPickeo {
    int articulo = 0;
    std::string articuloCodArtCliA;
    std::string articuloNombre;
    std::string articuloCategoria;  // category name
    std::string ubicacion;          // never filled by the actions
    double packing = 0;             // expected quantity
    int packingPrioridad = 0;
    double cantidadMia = 0;  // never filled by the actions
    double cantidadTotal = 0;
};

// The lines of a receiving document, in the order they were added, at most
// one per article. Items are found by article through a hash map, so filling
// the collection costs time in proportion to the lines. References to items
// stay valid while the collection lives.
class TPickeos {
  public:
    // The item of article `art`; when there is none, a new item with
    // `articulo` set to `art` is appended and returned.
    TPickeo& add_articulo(int art);

    // The item of article `art`, or nullptr when there is none.
    TPickeo* get_articulo(int art);

    // The item at position `i`, counted from 0. REQUIRES: i < count().
    const TPickeo& get_item(std::size_t i) const { return FItems[i]; }

    std::size_t count() const { return FItems.size(); }

  private:
    std::deque<TPickeo> FItems;
    std::unordered_map<int, std::size_t> FPorArticulo;
};

}  // namespace ingresos
