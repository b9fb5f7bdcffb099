#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The site settings file: one "KEY=value" entry per line. Keys match without
// regard to letter case and the first line with a key wins; the value is
// everything after the first "=", blanks included. The file is read as
// Windows-1252 unless it starts with a UTF-8 byte-order mark.
class TConfiguracionSitio {
  public:
    // Loads the file, replacing what was loaded before. Returns false, and
    // keeps no lines, when it cannot be read.
    bool cargar(const std::filesystem::path& archivo);

    // The value of the first line with `clave`, or nothing when no line has it.
    std::optional<std::string> valor(std::string_view clave) const;

    const std::vector<std::string>& lineas() const { return lineas_; }

  private:
    std::vector<std::string> lineas_;
};
