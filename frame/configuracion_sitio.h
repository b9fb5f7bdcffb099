#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ajustes.h"

// The site settings file, a settings text (base/ajustes.h) read as Windows-1252 unless it
// starts with a byte-order mark: UTF-8, UTF-16 little-endian or UTF-16 big-endian.
class TConfiguracionSitio {
  public:
    // Loads the file, replacing what was loaded before. Returns false, and keeps no lines, when
    // it cannot be read (missing, not readable by the process, a folder in its place, a read
    // error); problema() then says why.
    bool cargar(const std::filesystem::path& archivo);

    // The value of the first line with `clave`, or nothing when no line has it.
    std::optional<std::string> valor(std::string_view clave) const { return FAjustes.valor(clave); }

    const std::vector<std::string>& lineas() const { return FAjustes.lineas(); }

    // Why the last cargar failed, naming the file: "No se pudo leer el archivo de configuración
    // /x/site.cfg: no existe"; "" after a load that worked.
    const std::string& problema() const { return FProblema; }

  private:
    TAjustes FAjustes;
    std::string FProblema;
};

// The text of a settings file as UTF-8: after a UTF-8 byte-order mark as it stands, after a
// UTF-16 one (either byte order) converted, and without a mark read as Windows-1252.
std::string textoDeAjustes(std::string_view bytes);
