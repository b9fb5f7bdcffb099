/*
 * Stores items in a deque and maps each article to its position there.
 */
#include "ingresos/pickeos.h"

namespace ingresos {

TPickeo& TPickeos::add_articulo(int art) {
    // The size before appending is the new item's position.
    const auto [posicion, nuevo] = FPorArticulo.try_emplace(art, FItems.size());
    if (nuevo) {
        FItems.emplace_back().articulo = art;
    }
    return FItems[posicion->second];
}

TPickeo* TPickeos::get_articulo(int art) {
    const auto posicion = FPorArticulo.find(art);
    return posicion == FPorArticulo.end() ? nullptr : &FItems[posicion->second];
}

}  // namespace ingresos
