/*
 * Loads a settings file: cargar reads its bytes, textoDeAjustes picks the encoding from the first
 * bytes and converts them, and the result becomes the TAjustes that lookups use.
 */
#include "frame/configuracion_sitio.h"

#include "base/archivo.h"
#include "base/codificacion.h"

std::string textoDeAjustes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return std::string(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16AUtf8(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16AUtf8(bytes.substr(2), true);
    }
    return cp1252AUtf8(bytes);
}

bool TConfiguracionSitio::cargar(const std::filesystem::path& archivo) {
    // Reset before reading, so a failed load does not leave the earlier file's settings in use.
    FAjustes = TAjustes();
    FProblema.clear();
    int error = 0;
    const std::optional<std::string> contenido = leerArchivo(archivo, &error);
    if (!contenido) {
        FProblema = "No se pudo leer el archivo de configuración " + archivo.string() + ": " +
                    motivoDeLectura(error);
        return false;
    }
    FAjustes = TAjustes(textoDeAjustes(*contenido));
    return true;
}
