#include "dataaccess/conexiones_guardadas.h"

#include <algorithm>

namespace {

// Whether two connections opened with these settings are interchangeable.
bool mismosParametros(const TDBParameters& a, const TDBParameters& b) {
    return a.Alias == b.Alias && a.Username == b.Username && a.Password == b.Password &&
           a.Tipo == b.Tipo && a.Server == b.Server && a.Path == b.Path &&
           a.UniDirectional == b.UniDirectional && a.EsperaConexion == b.EsperaConexion &&
           a.EsperaSentencia == b.EsperaSentencia;
}

}  // namespace

std::unique_ptr<DBConn> TConexionesGuardadas::prestar(const TDBParameters& parametros) {
    const auto it = std::find_if(guardadas_.begin(), guardadas_.end(), [&](const TGuardada& g) {
        return mismosParametros(g.parametros, parametros);
    });
    if (it == guardadas_.end()) {
        return nullptr;
    }
    std::unique_ptr<DBConn> conexion = std::move(it->conexion);
    guardadas_.erase(it);
    if (!conexion->Responde()) {
        return nullptr;  // dropped here: closes what is left of the session
    }
    return conexion;
}

void TConexionesGuardadas::devolver(std::unique_ptr<DBConn> conexion,
                                    const TDBParameters& parametros) {
    if (conexion == nullptr || !conexion->Ocioso()) {
        return;
    }
    // Settings no request asks for any more would keep a session open for nothing.
    std::erase_if(guardadas_, [&](const TGuardada& g) {
        return g.parametros.Alias == parametros.Alias &&
               !mismosParametros(g.parametros, parametros);
    });
    guardadas_.push_back({parametros, std::move(conexion)});
    // A request uses two connections; a few more cover a change of aliases while the oldest
    // go.
    constexpr std::size_t kMaximo = 4;
    if (guardadas_.size() > kMaximo) {
        guardadas_.erase(guardadas_.begin());
    }
}
