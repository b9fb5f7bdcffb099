// Feeds one site.cfg file to the site settings reading: the code page (a UTF-8 or UTF-16
// byte-order mark, or Windows-1252), the lines and the KEY=value entries.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/codificacion.h"
#include "base/texto.h"
#include "frame/configuracion_sitio.h"
#include "fuzz/apoyo.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The keys a site reads, beside those the file itself names.
constexpr const char* kClavesSitio[] = {"DBALIASDEPOSITO", "DBALIAS", "DBACCESOADATOS", "DBUSUARIO",
                                        "DBPASSWORD",      "DIRWS",   "CARGARPACKING",  "DIRTEMP"};

// The lines of the file as it was written: after the mark in UTF-8, else in Windows-1252.
std::vector<std::string> lineasEscritas(const TConfiguracionSitio& cfg, bool conBom) {
    std::vector<std::string> lineas = cfg.lineas();
    if (!conBom) {
        for (std::string& linea : lineas) {
            linea = utf8ACp1252(linea);
        }
    }
    return lineas;
}

// The value of the first line whose key is `clave`, looked up in the lines themselves.
std::optional<std::string> primerValor(const std::vector<std::string>& lineas,
                                       std::string_view clave) {
    for (const std::string& linea : lineas) {
        const std::size_t igual = linea.find('=');
        if (igual != std::string::npos && igualesSinCaso(linea.substr(0, igual), clave)) {
            return linea.substr(igual + 1);
        }
    }
    return std::nullopt;
}

void comprobarClave(const TConfiguracionSitio& cfg, std::string_view clave) {
    exigir(cfg.valor(clave) == primerValor(cfg.lineas(), clave),
           "a key reads the value of the first line that has it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static TCarpetaFuzz carpeta;
    const std::string_view contenido = textoDe(datos, largo);
    const std::filesystem::path archivo = carpeta.ruta() / "site.cfg";
    // A new file each time: truncating one in place makes some file systems flush it to disk.
    std::filesystem::remove(archivo);
    std::ofstream(archivo, std::ios::binary)
        .write(contenido.data(), static_cast<std::streamsize>(contenido.size()));

    TConfiguracionSitio cfg;
    exigir(cfg.cargar(archivo), "a readable file loads");
    const bool conBom = contenido.starts_with(kBom);
    // A UTF-16 file (either byte-order mark) is decoded from two-byte units: its lines are not
    // those of the raw bytes, and only the key lookups below apply.
    const bool utf16 = contenido.starts_with("\xFF\xFE") || contenido.starts_with("\xFE\xFF");
    if (!conBom && !utf16) {
        for (const std::string& linea : cfg.lineas()) {
            exigir(utf8Valido(linea), "a Windows-1252 file reads as UTF-8");
        }
    }
    const std::string_view texto = conBom ? contenido.substr(kBom.size()) : contenido;
    if (!utf16) {
        exigir(lineasEscritas(cfg, conBom) == partirLineas(texto),
               "the lines are those of the file, in its code page");
    }

    for (const std::string& linea : cfg.lineas()) {
        if (const std::size_t igual = linea.find('='); igual != std::string::npos) {
            comprobarClave(cfg, linea.substr(0, igual));
        }
    }
    for (const char* clave : kClavesSitio) {
        comprobarClave(cfg, clave);
    }
    return 0;
}
