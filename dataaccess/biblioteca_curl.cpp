#include "dataaccess/biblioteca_curl.h"

#include <dlfcn.h>

#include <string>

#include "dataaccess/db_error.h"

namespace {

// SQLSTATE "client unable to establish the connection": without libcurl the remote data
// service cannot be reached at all.
constexpr const char* kSinConexion = "08001";

// What the dynamic loader said about its last failure; "" when it said nothing.
std::string mensajeDelCargador() {
    const char* mensaje = ::dlerror();
    return mensaje != nullptr ? mensaje : "";
}

void* abrir(const char* archivo) {
    // RTLD_NODELETE: closing the handle leaves the code mapped until the process ends, so the
    // leak report of a sanitized build can still name libcurl's frames.
    void* biblioteca = ::dlopen(archivo, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (biblioteca == nullptr) {
        throw DBError("the remote data service needs libcurl, and " + std::string(archivo) +
                          " could not be loaded: " + mensajeDelCargador(),
                      kSinConexion, 0);
    }
    return biblioteca;
}

// A function of libcurl as dlsym found it; it converts to the function pointer type it is
// assigned to, which the declaration in curl.h gives.
class TSimbolo {
  public:
    explicit TSimbolo(void* direccion) : FDireccion(direccion) {}
    template <typename F>
    operator F() const {
        return reinterpret_cast<F>(FDireccion);
    }

  private:
    void* FDireccion;
};

// The function `nombre` of the loaded `biblioteca`.
TSimbolo simbolo(void* biblioteca, const char* archivo, const char* nombre) {
    ::dlerror();  // clears an earlier message
    void* direccion = ::dlsym(biblioteca, nombre);
    if (direccion == nullptr) {
        throw DBError("the remote data service needs libcurl, and " + std::string(archivo) +
                          " has no function " + nombre + ": " + mensajeDelCargador(),
                      kSinConexion, 0);
    }
    return TSimbolo(direccion);
}

}  // namespace

void TBibliotecaCurl::TCerrarBiblioteca::operator()(void* biblioteca) const {
    ::dlclose(biblioteca);
}

TBibliotecaCurl::TBibliotecaCurl(const char* archivo)
    : FBiblioteca(abrir(archivo)),
      global_init(simbolo(FBiblioteca.get(), archivo, "curl_global_init")),
      global_cleanup(simbolo(FBiblioteca.get(), archivo, "curl_global_cleanup")),
      easy_init(simbolo(FBiblioteca.get(), archivo, "curl_easy_init")),
      easy_cleanup(simbolo(FBiblioteca.get(), archivo, "curl_easy_cleanup")),
      easy_setopt(simbolo(FBiblioteca.get(), archivo, "curl_easy_setopt")),
      easy_perform(simbolo(FBiblioteca.get(), archivo, "curl_easy_perform")),
      easy_getinfo(simbolo(FBiblioteca.get(), archivo, "curl_easy_getinfo")),
      slist_append(simbolo(FBiblioteca.get(), archivo, "curl_slist_append")),
      slist_free_all(simbolo(FBiblioteca.get(), archivo, "curl_slist_free_all")),
      version_info(simbolo(FBiblioteca.get(), archivo, "curl_version_info")) {
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw DBError("the remote data service needs libcurl, and the set-up of " +
                          std::string(archivo) + " failed",
                      kSinConexion, 0);
    }
}

TBibliotecaCurl::~TBibliotecaCurl() {
    global_cleanup();
}

const TBibliotecaCurl& bibliotecaCurl() {
    // Loaded once for the process and never changed after: see the header.
    static const TBibliotecaCurl biblioteca(kArchivoCurl);
    return biblioteca;
}
