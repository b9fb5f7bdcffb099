/*
 * Keeps items in a deque and maps each article to its position, which holds because items are only
 * appended, never removed or reordered.
 */
#include "ingresos/pickeos.h"

namespace ingresos {

TPickeo& TPickeos::add_articulo(int art) {
    const auto [posicion, nuevo] = porArticulo_.try_emplace(art, items_.size());
    if (nuevo) {
        items_.emplace_back().articulo = art;
    }
    return items_[posicion->second];
}

TPickeo* TPickeos::get_articulo(int art) {
    const auto posicion = porArticulo_.find(art);
    return posicion == porArticulo_.end() ? nullptr : &items_[posicion->second];
}

}  // namespace ingresos
