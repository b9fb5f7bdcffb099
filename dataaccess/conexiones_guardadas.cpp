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

std::unique_ptr<DBConn> TConexionesGuardadas::prestar(const TDBParameters& parametros,
                                                      TPrestamo modo) {
    const auto it = std::find_if(FGuardadas.begin(), FGuardadas.end(), [&](const TGuardada& g) {
        return mismosParametros(g.parametros, parametros);
    });
    if (it == FGuardadas.end()) {
        return nullptr;
    }
    std::unique_ptr<DBConn> conexion = std::move(it->conexion);
    FGuardadas.erase(it);
    if (modo == TPrestamo::Comprobado && !conexion->Responde()) {
        ++FDescartadas;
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
    std::erase_if(FGuardadas, [&](const TGuardada& g) {
        return g.parametros.Alias == parametros.Alias &&
               !mismosParametros(g.parametros, parametros);
    });
    FGuardadas.push_back({parametros, std::move(conexion)});
    // A request uses two connections; a few more cover a change of aliases while the oldest
    // go.
    constexpr std::size_t kMaximo = 4;
    if (FGuardadas.size() > kMaximo) {
        FGuardadas.erase(FGuardadas.begin());
    }
}
