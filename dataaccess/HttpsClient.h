#pragma once

// The HTTP and HTTPS client of the data access layer (libcurl underneath, loaded by the first
// client of the process: dataaccess/biblioteca_curl.h). It posts a body to an address and hands
// back the answer; a failed exchange is never thrown, it gives the body that arrived, usually
// none.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

typedef void CURL;
class TBibliotecaCurl;
struct TRecepcionHttp;

// A proxy for the client. A host that is empty or blank means no proxy.
struct TDatosProxy {
    std::string host;
    std::string usuario;
    std::string password;
    // 0 none, 1 basic, 2 digest, 3 NTLM; anything else counts as none.
    int autenticacion = 0;
    int puerto = 0;  // 0: the proxy's usual port
};

// One client, not copyable. It keeps its cookies (those the servers set) and its open
// connections for its whole life, and sends the cookies back to the servers that set them.
//
// Every exchange uses HTTP 1.1 and the headers "Connection: Keep-Alive" and
// "Content-Type: text/xml;charset=ISO-8859-1". HTTPS offers TLS 1.2 and newer only and checks the
// server's certificate and host name against the system's trusted authorities, plus the
// authorities of the file ArchivoCA when one is set; a certificate that does not validate fails
// the exchange.
class THttpsClient {
  public:
    // A client with the proxy of `proxy` when its host is not blank, else the proxy of the user's
    // settings file (seteo_proxy). ArchivoCA starts as the setting DEPOSITO_SERVICIO_CA. Loads
    // libcurl when no client did before (bibliotecaCurl) and throws its DBError when it cannot.
    explicit THttpsClient(const TDatosProxy& proxy = {});
    ~THttpsClient();
    THttpsClient(const THttpsClient&) = delete;
    THttpsClient& operator=(const THttpsClient&) = delete;

    // Posts `cuerpo` to `AUrl` and returns the body of the answer as it came (bytes unchanged),
    // whatever its HTTP status, which goes to httpRes. Any failure of the exchange (no route,
    // refused connection, a certificate that does not validate, a malformed address, a file of
    // authorities that cannot be read) is not thrown: the result is the body received until
    // then, usually "", and httpRes keeps its earlier value. An answer longer than
    // RespuestaMaxima fails the exchange, and its result is "". After the fixed headers it sends
    // "SOAPAction: \"<SoapAction>\"" when SoapAction is not empty, "Authorization: <Authorization>"
    // when that is not empty, then every line of Headers.
    std::string Post(const std::string& AUrl, const std::string& cuerpo);

    // The proxy: `proxy` when its host is not blank; otherwise the user's proxy settings file
    // (archivoProxy), made with the keys HOST, PORT, AUTENTICATION, USER and PASS holding empty
    // texts and zeros when it or any key is missing; the proxy is on when its HOST is not empty.
    // A settings file that cannot be read or made means no proxy. Never throws.
    void seteo_proxy(const TDatosProxy& proxy = {});
    // The proxy in use; an empty host when there is none.
    const TDatosProxy& proxy() const { return FProxy; }
    // The HTTP status of the last Post; 0 when it got no answer (unlike httpRes).
    int estadoUltimo() const { return FEstadoUltimo; }

    // The user's proxy settings file: $XDG_CONFIG_HOME/velmora/proxy.cfg, or
    // ~/.config/velmora/proxy.cfg when XDG_CONFIG_HOME is not set. Empty when the user has no
    // home folder.
    static std::filesystem::path archivoProxy();

    std::vector<std::string> Headers;  // extra header lines, "Name: value"
    int httpRes = 0;                   // HTTP status of the last exchange that got an answer
    std::string SoapAction;
    std::string Authorization;
    // PEM file of further certificate authorities to trust besides the system's, for a site's
    // own service; empty for none.
    std::filesystem::path ArchivoCA;
    // The longest answer body taken, in bytes: the setting DEPOSITO_SERVICIO_MAXIMO when it is a
    // whole number above 0, else 64 MiB.
    std::size_t RespuestaMaxima = kRespuestaMaximaPorDefecto;
    static constexpr std::size_t kRespuestaMaximaPorDefecto = std::size_t{64} << 20;

  private:
    // The exchange of Post, its answer into `recepcion`.
    void intercambiar(const std::string& AUrl, const std::string& cuerpo,
                      TRecepcionHttp& recepcion);

    struct TLiberarCurl {
        const TBibliotecaCurl* curl;
        void operator()(CURL* handle) const;
    };
    const TBibliotecaCurl& lib() const { return *FCurl.get_deleter().curl; }
    // The transfer handle, kept for the client's life: it holds the cookie store and the open
    // connections.
    std::unique_ptr<CURL, TLiberarCurl> FCurl;
    TDatosProxy FProxy;
    int FEstadoUltimo = 0;
};
