#pragma once

// What the fuzz targets share: the check that stops a run on a broken property, the text checks
// most of them make, a throwaway folder and a page context over it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "frame/objetos_ws.h"

// The bytes libFuzzer hands to a target, as text.
std::string_view textoDe(const std::uint8_t* datos, std::size_t largo);

// Stops the run (libFuzzer then keeps the input) when `cumple` is false, naming the property.
void exigir(bool cumple, const char* propiedad);

// Whether `texto` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool utf8Valido(std::string_view texto);

// Whether `texto` neither starts nor ends with a blank or a control character (bytes up to 0x20).
bool sinBordes(std::string_view texto);

// A new empty folder under the system's temporary folder, removed with the object.
class TCarpetaFuzz {
  public:
    TCarpetaFuzz();
    ~TCarpetaFuzz();
    TCarpetaFuzz(const TCarpetaFuzz&) = delete;
    TCarpetaFuzz& operator=(const TCarpetaFuzz&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }

  private:
    std::filesystem::path ruta_;
};

// A page context over a throwaway folder, with a site.cfg that sends the request log into that
// folder.
class TSitioFuzz {
  public:
    TSitioFuzz();
    TPagina& pagina() { return pagina_; }

  private:
    TCarpetaFuzz carpeta_;
    TPagina pagina_;
};
