#include "frame/configuracion_sitio.h"

#include "base/archivo.h"
#include "base/codificacion.h"

bool TConfiguracionSitio::cargar(const std::filesystem::path& archivo) {
    FAjustes = TAjustes();
    std::optional<std::string> contenido = leerArchivo(archivo);
    if (!contenido) {
        return false;
    }
    if (contenido->starts_with("\xEF\xBB\xBF")) {
        contenido->erase(0, 3);
    } else {
        *contenido = cp1252AUtf8(*contenido);
    }
    FAjustes = TAjustes(*contenido);
    return true;
}
