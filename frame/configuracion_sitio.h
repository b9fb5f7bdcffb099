#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ajustes.h"

// The site settings file, a settings text (base/ajustes.h) read as Windows-1252 unless it
// starts with a UTF-8 byte-order mark.
class TConfiguracionSitio {
  public:
    // Loads the file, replacing what was loaded before. Returns false, and keeps no lines, when
    // it cannot be read.
    bool cargar(const std::filesystem::path& archivo);

    // The value of the first line with `clave`, or nothing when no line has it.
    std::optional<std::string> valor(std::string_view clave) const { return FAjustes.valor(clave); }

    const std::vector<std::string>& lineas() const { return FAjustes.lineas(); }

  private:
    TAjustes FAjustes;
};
