#include "dataaccess/HttpsClient.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/ajustes.h"
#include "base/archivo.h"
#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/biblioteca_curl.h"

namespace fs = std::filesystem;

// Where an exchange's answer goes, and how much of it may come.
struct TRecepcionHttp {
    std::string cuerpo;
    std::size_t maximo = 0;
    bool excedida = false;
};

namespace {

struct TLiberarLista {
    const TBibliotecaCurl* curl;
    void operator()(curl_slist* lista) const { curl->slist_free_all(lista); }
};
using TListaCabeceras = std::unique_ptr<curl_slist, TLiberarLista>;

void agregarCabecera(TListaCabeceras& lista, const std::string& linea) {
    // A line break would start another header of the caller's making.
    if (linea.find_first_of("\r\n") != std::string::npos) {
        return;
    }
    if (curl_slist* nueva = lista.get_deleter().curl->slist_append(lista.get(), linea.c_str())) {
        // The new head holds the old nodes: hand them over without freeing them.
        static_cast<void>(lista.release());
        lista.reset(nueva);
    }
}

// Called by libcurl for every piece of the answer. Returning less than it was given ends the
// exchange as failed: an answer over its bound, or one that no memory can hold (nothing may be
// thrown through libcurl).
size_t recibir(char* datos, size_t tamano, size_t cantidad, void* destino) noexcept {
    auto& recepcion = *static_cast<TRecepcionHttp*>(destino);
    const size_t largo = tamano * cantidad;
    if (largo > recepcion.maximo - recepcion.cuerpo.size()) {
        recepcion.excedida = true;
        return 0;
    }
    try {
        recepcion.cuerpo.append(datos, largo);
    } catch (...) {
        return 0;
    }
    return largo;
}

// The content of `archivo`; "" when it cannot be read.
std::string contenido(const fs::path& archivo) {
    return leerArchivo(archivo).value_or("");
}

// --- The proxy settings file -------------------------------------------------------------------

struct TClaveProxy {
    const char* nombre;
    const char* inicial;
};
constexpr TClaveProxy kClavesProxy[] = {
    {"HOST", ""}, {"PORT", "0"}, {"AUTENTICATION", "0"}, {"USER", ""}, {"PASS", ""},
};

// Appends `texto` to `archivo`, making it readable by its owner only when it is new (it holds
// the proxy's password). False when it cannot.
bool anexar(const fs::path& archivo, const std::string& texto) {
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool escrito = true;
    for (size_t hecho = 0; hecho < texto.size();) {
        const ssize_t n = ::write(fd, texto.data() + hecho, texto.size() - hecho);
        if (n <= 0) {
            escrito = false;
            break;
        }
        hecho += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && escrito;
}

// The proxy of the settings file, made first with its missing keys. An empty host when the file
// cannot be read or made.
TDatosProxy proxyDelUsuario() {
    const fs::path archivo = THttpsClient::archivoProxy();
    if (archivo.empty()) {
        return {};
    }
    std::error_code error;
    if (!fs::exists(archivo.parent_path(), error)) {
        fs::create_directories(archivo.parent_path(), error);
        fs::permissions(archivo.parent_path(), fs::perms::owner_all, error);
    }
    const TAjustes leidos(contenido(archivo));
    std::map<std::string, std::string> ajustes;
    std::string faltan;
    for (const TClaveProxy& clave : kClavesProxy) {
        if (std::optional<std::string> valor = leidos.valor(clave.nombre)) {
            ajustes[clave.nombre] = *valor;
        } else {
            ajustes[clave.nombre] = clave.inicial;
            faltan += std::string(clave.nombre) + "=" + clave.inicial + "\n";
        }
    }
    if (!faltan.empty()) {
        const std::string texto = contenido(archivo);
        if (!texto.empty() && texto.back() != '\n') {
            faltan.insert(0, "\n");
        }
        if (!anexar(archivo, faltan)) {
            return {};
        }
    }
    auto entero = [&](const char* clave) {
        return static_cast<int>(leerEntero(ajustes[clave]).value_or(0));
    };
    TDatosProxy proxy;
    proxy.host = ajustes["HOST"];
    proxy.usuario = ajustes["USER"];
    proxy.password = ajustes["PASS"];
    proxy.puerto = entero("PORT");
    proxy.autenticacion = entero("AUTENTICATION");
    return proxy;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

void THttpsClient::TLiberarCurl::operator()(CURL* handle) const {
    curl->easy_cleanup(handle);
}

THttpsClient::THttpsClient(const TDatosProxy& proxy)
    : FCurl(nullptr, TLiberarCurl{&bibliotecaCurl()}) {
    FCurl.reset(lib().easy_init());
    if (CURL* curl = FCurl.get()) {
        // What every exchange of the client shares; the handle keeps it.
        lib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        lib().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        lib().easy_setopt(curl, CURLOPT_POST, 1L);
        lib().easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie store, in memory
        lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, recibir);
        lib().easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        lib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        lib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    if (const char* ca = std::getenv("DEPOSITO_SERVICIO_CA"); ca && *ca) {
        ArchivoCA = ca;
    }
    if (const char* maximo = std::getenv("DEPOSITO_SERVICIO_MAXIMO"); maximo && *maximo) {
        if (const std::optional<long long> bytes = leerEntero(maximo); bytes && *bytes > 0) {
            RespuestaMaxima = static_cast<std::size_t>(*bytes);
        }
    }
    seteo_proxy(proxy);
}

THttpsClient::~THttpsClient() = default;

fs::path THttpsClient::archivoProxy() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".config";
    } else {
        // A CGI program may be started without HOME: the user's entry tells.
        std::array<char, 4096> buffer{};
        passwd entrada{};
        passwd* encontrada = nullptr;
        if (getpwuid_r(getuid(), &entrada, buffer.data(), buffer.size(), &encontrada) != 0 ||
            encontrada == nullptr || encontrada->pw_dir == nullptr || *encontrada->pw_dir != '/') {
            return {};
        }
        base = fs::path(encontrada->pw_dir) / ".config";
    }
    return base / "velmora" / "proxy.cfg";
}

void THttpsClient::seteo_proxy(const TDatosProxy& proxy) {
    FProxy = {};
    try {
        FProxy = enBlanco(proxy.host) ? proxyDelUsuario() : proxy;
    } catch (const std::exception&) {
        FProxy = {};  // no settings: no proxy
    }
    if (FProxy.host.empty()) {
        FProxy = {};
    }
    CURL* curl = FCurl.get();
    if (curl == nullptr) {
        return;
    }
    // An empty proxy also keeps out any proxy of the environment (http_proxy, ...).
    lib().easy_setopt(curl, CURLOPT_PROXY, FProxy.host.c_str());
    lib().easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    lib().easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(std::max(FProxy.puerto, 0)));
    constexpr unsigned long kAutenticaciones[] = {CURLAUTH_NONE, CURLAUTH_BASIC, CURLAUTH_DIGEST,
                                                  CURLAUTH_NTLM};
    const bool conClave = FProxy.autenticacion >= 1 && FProxy.autenticacion <= 3;
    lib().easy_setopt(curl, CURLOPT_PROXYAUTH,
                      conClave ? kAutenticaciones[FProxy.autenticacion] : CURLAUTH_BASIC);
    lib().easy_setopt(curl, CURLOPT_PROXYUSERNAME, conClave ? FProxy.usuario.c_str() : nullptr);
    lib().easy_setopt(curl, CURLOPT_PROXYPASSWORD, conClave ? FProxy.password.c_str() : nullptr);
}

std::string THttpsClient::Post(const std::string& AUrl, const std::string& cuerpo) {
    FEstadoUltimo = 0;
    TRecepcionHttp recepcion;
    recepcion.maximo = RespuestaMaxima;
    try {
        intercambiar(AUrl, cuerpo, recepcion);
    } catch (const std::exception&) {
        // Like every failure of the exchange: what arrived is the answer.
    }
    if (recepcion.excedida) {
        return "";
    }
    return std::move(recepcion.cuerpo);
}

void THttpsClient::intercambiar(const std::string& AUrl, const std::string& cuerpo,
                                TRecepcionHttp& recepcion) {
    CURL* curl = FCurl.get();
    if (curl == nullptr) {
        return;
    }

    TListaCabeceras cabeceras(nullptr, TLiberarLista{&lib()});
    agregarCabecera(cabeceras, "Connection: Keep-Alive");
    agregarCabecera(cabeceras, "Content-Type: text/xml;charset=ISO-8859-1");
    agregarCabecera(cabeceras, "Expect:");  // the body goes at once, without waiting for 100
    if (!SoapAction.empty()) {
        agregarCabecera(cabeceras, "SOAPAction: \"" + SoapAction + "\"");
    }
    if (!Authorization.empty()) {
        agregarCabecera(cabeceras, "Authorization: " + Authorization);
    }
    for (const std::string& linea : Headers) {
        agregarCabecera(cabeceras, linea);
    }

    std::string autoridades;
    if (!ArchivoCA.empty()) {
        // Setting a file of authorities would replace the system's; both go in one list.
        if (const curl_version_info_data* info = lib().version_info(CURLVERSION_NOW);
            info != nullptr && info->cainfo != nullptr) {
            autoridades = contenido(info->cainfo) + "\n";
        }
        autoridades += contenido(ArchivoCA);
        curl_blob blob{autoridades.data(), autoridades.size(), CURL_BLOB_NOCOPY};
        lib().easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    lib().easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
    lib().easy_setopt(curl, CURLOPT_POSTFIELDS, cuerpo.data());
    lib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
    lib().easy_setopt(curl, CURLOPT_HTTPHEADER, cabeceras.get());
    lib().easy_setopt(curl, CURLOPT_WRITEDATA, &recepcion);

    if (lib().easy_perform(curl) == CURLE_OK) {
        long estado = 0;
        if (lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &estado) == CURLE_OK) {
            httpRes = static_cast<int>(estado);
            FEstadoUltimo = httpRes;
        }
    }
    // The handle must not keep pointers to this call's body, headers, authorities and answer.
    lib().easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    lib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    lib().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    lib().easy_setopt(curl, CURLOPT_CAINFO_BLOB, nullptr);
    lib().easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
}
