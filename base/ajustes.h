#pragma once

// A settings text: one "KEY=value" entry per line. Keys match without regard to ASCII letter
// case and the first line with a key wins; the key is everything before the first "=" and the
// value everything after it, blanks included. Lines without "=" are kept but hold no entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TAjustes {
  public:
    // No lines.
    TAjustes() = default;
    // The lines of `texto` as partirLineas cuts them (base/texto.h).
    explicit TAjustes(std::string_view texto);

    // The value of the first line with `clave`, or nothing when no line has it.
    std::optional<std::string> valor(std::string_view clave) const;

    const std::vector<std::string>& lineas() const { return FLineas; }

  private:
    std::vector<std::string> FLineas;
};
