#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The whole content of `archivo`, byte for byte; nullopt when it cannot be opened or read.
std::optional<std::string> leerArchivo(const std::filesystem::path& archivo);
