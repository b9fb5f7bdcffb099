/*
 * Runs a small HTTP or HTTPS server on its own thread. The constructor prepares the certificate
 * and TLS context when asked, listens on a loopback port and starts the thread, which takes one
 * connection at a time, reads one request, records it and sends what the current answer function
 * returns. The mutex guards what both sides touch: that function, the recorded requests, the
 * connection in progress and the stop flag. The destructor sets the flag and shuts the sockets
 * down, so that blocked calls return and the thread can be joined.
 */
#include "support/servicio_falso.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "support/cgi.h"

namespace fs = std::filesystem;

namespace {

// Makes a deleter type out of an OpenSSL free function; it has no state, so the pointers below
// need not be given a deleter when they are made.
template <typename T, void (*Liberar)(T*)>
struct TLiberar {
    void operator()(T* p) const { Liberar(p); }
};
using TClave = std::unique_ptr<EVP_PKEY, TLiberar<EVP_PKEY, EVP_PKEY_free>>;
using TCertificado = std::unique_ptr<X509, TLiberar<X509, X509_free>>;
using TContexto = std::unique_ptr<SSL_CTX, TLiberar<SSL_CTX, SSL_CTX_free>>;
using TSesion = std::unique_ptr<SSL, TLiberar<SSL, SSL_free>>;
using TExtension = std::unique_ptr<X509_EXTENSION, TLiberar<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void fallar(const std::string& que) {
    throw std::runtime_error("fake service: " + que);
}

void agregarExtension(X509* certificado, int nid, const std::string& valor) {
    // The certificate stands as both issuer and subject because it signs itself. X509_add_ext
    // stores a copy, so `extension` still frees its own object.
    X509V3_CTX contexto;
    X509V3_set_ctx_nodb(&contexto);
    X509V3_set_ctx(&contexto, certificado, certificado, nullptr, nullptr, 0);
    TExtension extension(X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor.c_str()));
    if (!extension || X509_add_ext(certificado, extension.get(), -1) != 1) {
        fallar("cannot add extension " + valor);
    }
}

bool esDireccionIp(const std::string& nombre) {
    in_addr direccion{};
    return inet_pton(AF_INET, nombre.c_str(), &direccion) == 1;
}

// A self-signed certificate for `nombre`, valid for a day around now.
TCertificado certificadoAutofirmado(EVP_PKEY* clave, const std::string& nombre) {
    TCertificado certificado(X509_new());
    if (!certificado) {
        fallar("X509_new");
    }
    // Versions count from 0, so 2 means X.509 v3, the one that allows extensions.
    X509_set_version(certificado.get(), 2);
    long serie = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serie), sizeof serie);
    // The mask drops the sign and the upper bits, leaving a serial from 0 to 2147483647.
    ASN1_INTEGER_set(X509_get_serialNumber(certificado.get()), serie & 0x7FFFFFFF);
    // Starting an hour back tolerates a clock slightly behind; the end is 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(certificado.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificado.get()), 86400);
    X509_set_pubkey(certificado.get(), clave);
    X509_NAME* sujeto = X509_get_subject_name(certificado.get());
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(nombre.c_str()), -1, -1, 0);
    // The subject is copied here, so it must already be filled in.
    X509_set_issuer_name(certificado.get(), sujeto);
    agregarExtension(certificado.get(), NID_basic_constraints, "critical,CA:TRUE");
    agregarExtension(certificado.get(), NID_subject_alt_name,
                     (esDireccionIp(nombre) ? "IP:" : "DNS:") + nombre);
    // Signed last, because the signature covers everything set above.
    if (X509_sign(certificado.get(), clave, EVP_sha256()) == 0) {
        fallar("X509_sign");
    }
    return certificado;
}

// Reads a request: its head up to the blank line, then Content-Length bytes of body. False when
// the connection ends first.
bool leerPeticion(const std::function<int(char*, int)>& leer, TPeticionFalsa& peticion) {
    std::string datos;
    std::array<char, 4096> buffer{};
    size_t finCabeza = std::string::npos;
    // The whole text is searched after each read, since the blank line may arrive split between
    // two reads.
    while ((finCabeza = datos.find("\r\n\r\n")) == std::string::npos) {
        const int n = leer(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) {
            return false;
        }
        datos.append(buffer.data(), static_cast<size_t>(n));
    }
    std::string cabeza = datos.substr(0, finCabeza);
    // A read may bring the start of the body along with the head; the 4 skips the "\r\n\r\n"
    // between them.
    std::string cuerpo = datos.substr(finCabeza + 4);
    size_t fin = cabeza.find("\r\n");
    const std::string primera = cabeza.substr(0, fin);
    const size_t blanco = primera.find(' ');
    peticion.metodo = primera.substr(0, blanco);
    // For "POST /datos HTTP/1.1" the first blank is at 4 and the last at 11, so 6 characters from
    // position 5 give "/datos".
    peticion.destino = primera.substr(blanco + 1, primera.rfind(' ') - blanco - 1);
    // `fin` is the line end before the next header. The last header has no line end, as the head
    // was cut there, so `fin` becomes npos, the rest is taken whole and the loop stops. A line
    // without a colon is dropped.
    while (fin != std::string::npos) {
        const size_t desde = fin + 2;
        fin = cabeza.find("\r\n", desde);
        const std::string linea =
            cabeza.substr(desde, fin == std::string::npos ? fin : fin - desde);
        const size_t dosPuntos = linea.find(':');
        if (dosPuntos != std::string::npos) {
            const size_t valor = linea.find_first_not_of(' ', dosPuntos + 1);
            peticion.cabeceras.emplace_back(linea.substr(0, dosPuntos),
                                            valor == std::string::npos ? "" : linea.substr(valor));
        }
    }
    // When no number can be read the length is 0, and the body is just what came with the head.
    const size_t largo =
        static_cast<size_t>(leerEntero(peticion.cabecera("Content-Length")).value_or(0));
    while (cuerpo.size() < largo) {
        const int n = leer(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) {
            return false;
        }
        cuerpo.append(buffer.data(), static_cast<size_t>(n));
    }
    peticion.cuerpo = cuerpo;
    return true;
}

std::string textoRespuesta(const TRespuestaFalsa& respuesta) {
    std::string texto = "HTTP/1.1 " + std::to_string(respuesta.estado) + " Fake\r\n";
    texto += "Content-Type: text/xml\r\n";
    texto += "Content-Length: " + std::to_string(respuesta.cuerpo.size()) + "\r\n";
    texto += "Connection: close\r\n";
    // Extra lines follow the fixed ones and do not replace them: a Content-Type given here would
    // be sent as a second one.
    for (const std::string& linea : respuesta.cabeceras) {
        texto += linea + "\r\n";
    }
    return texto + "\r\n" + respuesta.cuerpo;
}

}  // namespace

std::string TPeticionFalsa::cabecera(const std::string& nombre) const {
    for (const auto& [clave, valor] : cabeceras) {
        if (igualesSinCaso(clave, nombre)) {
            return valor;
        }
    }
    return "";
}

// The header only declares this type, which keeps OpenSSL out of it. It must be complete before
// the constructor and destructor below, which need to destroy it.
struct TServicioFalso::TTls {
    TContexto contexto;
};

TServicioFalso::TServicioFalso(TModoServicio modo, const std::string& nombreCertificado)
    : FRespuesta([](const TPeticionFalsa&) { return TRespuestaFalsa{}; }) {
    // A client that goes away mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (modo == TModoServicio::Https) {
        FCarpeta = carpetaTemporalNueva("servicio-falso");
        TClave clave(EVP_EC_gen("P-256"));
        if (!clave) {
            fallar("cannot make a key");
        }
        TCertificado certificado = certificadoAutofirmado(clave.get(), nombreCertificado);
        FCertificado = FCarpeta / "certificado.pem";
        std::unique_ptr<FILE, int (*)(FILE*)> archivo(std::fopen(FCertificado.c_str(), "w"),
                                                      std::fclose);
        if (!archivo || PEM_write_X509(archivo.get(), certificado.get()) != 1) {
            fallar("cannot write the certificate");
        }
        // Closing writes out what is still buffered, so the file is complete when a test reads it.
        archivo.reset();
        FTls = std::make_unique<TTls>();
        FTls->contexto.reset(SSL_CTX_new(TLS_server_method()));
        // The certificate goes in before the key, so OpenSSL can check that they match. The
        // context keeps its own references, and the local pointers can release theirs.
        if (!FTls->contexto ||
            SSL_CTX_use_certificate(FTls->contexto.get(), certificado.get()) != 1 ||
            SSL_CTX_use_PrivateKey(FTls->contexto.get(), clave.get()) != 1) {
            fallar("cannot set up TLS");
        }
    }

    FEscucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;  // a free port
    socklen_t largo = sizeof direccion;
    // getsockname overwrites `direccion` with the port the system chose. Listening before the
    // thread starts lets clients connect as soon as the constructor returns.
    if (FEscucha < 0 ||
        ::bind(FEscucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(FEscucha, 16) != 0 ||
        ::getsockname(FEscucha, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        if (FEscucha >= 0) {
            ::close(FEscucha);
        }
        fallar("cannot listen on 127.0.0.1");
    }
    FPuerto = ntohs(direccion.sin_port);
    // Started last, when the members the thread reads are set.
    FHilo = std::thread([this] { atender(); });
}

TServicioFalso::~TServicioFalso() {
    {
        std::lock_guard<std::mutex> bloqueo(FMutex);
        FDetenido = true;
        // Only shut down, not closed: this ends a read the thread is blocked in, and the thread
        // still closes the descriptor itself.
        if (FConexionActual >= 0) {
            ::shutdown(FConexionActual, SHUT_RDWR);
        }
    }
    ::shutdown(FEscucha, SHUT_RDWR);  // wakes the accept
    // Joined before the listening socket is closed, so the thread cannot call accept on a
    // descriptor number already given to something else.
    FHilo.join();
    ::close(FEscucha);
    std::error_code ignorado;
    if (!FCarpeta.empty()) {
        fs::remove_all(FCarpeta, ignorado);
    }
}

std::string TServicioFalso::url(const std::string& camino) const {
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPuerto) +
           camino;
}

void TServicioFalso::responder(std::function<TRespuestaFalsa(const TPeticionFalsa&)> respuesta) {
    // A request whose answer function was already copied keeps the earlier one; the change counts
    // from the next.
    std::lock_guard<std::mutex> bloqueo(FMutex);
    FRespuesta = std::move(respuesta);
}

void TServicioFalso::responder(const std::string& cuerpo) {
    responder([cuerpo](const TPeticionFalsa&) { return TRespuestaFalsa{200, cuerpo, {}}; });
}

std::vector<TPeticionFalsa> TServicioFalso::peticiones() const {
    std::lock_guard<std::mutex> bloqueo(FMutex);
    // Returns a copy, which the thread can no longer change.
    return FPeticiones;
}

void TServicioFalso::atender() {
    for (;;) {
        const int fd = ::accept4(FEscucha, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept ends the thread only after the destructor has set the flag; otherwise it
        // tries again.
        if (fd < 0) {
            std::lock_guard<std::mutex> bloqueo(FMutex);
            if (FDetenido) {
                return;
            }
            continue;
        }
        {
            std::lock_guard<std::mutex> bloqueo(FMutex);
            // The destructor may have run between accept and this lock, when it had no connection
            // to shut down. Without this check the thread could wait on a silent client and the
            // join would not return.
            if (FDetenido) {
                ::close(fd);
                return;
            }
            FConexionActual = fd;
        }
        atenderConexion(fd);
        // Clearing and closing under one lock keeps the destructor from shutting down a descriptor
        // that is already closed.
        std::lock_guard<std::mutex> bloqueo(FMutex);
        FConexionActual = -1;
        ::close(fd);
    }
}

void TServicioFalso::atenderConexion(int fd) {
    TSesion sesion;
    std::function<int(char*, int)> leer = [fd](char* datos, int largo) {
        return static_cast<int>(::recv(fd, datos, static_cast<size_t>(largo), 0));
    };
    std::function<bool(const std::string&)> escribir = [fd](const std::string& texto) {
        return ::send(fd, texto.data(), texto.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(texto.size());
    };
    // TLS only replaces the two functions, so the steps after this block serve both modes.
    if (FTls) {
        sesion.reset(SSL_new(FTls->contexto.get()));
        SSL_set_fd(sesion.get(), fd);
        if (SSL_accept(sesion.get()) != 1) {
            // OpenSSL's error queue belongs to the thread, so entries left here would still be
            // there for the next connection.
            ERR_clear_error();  // a client that refused the certificate
            return;
        }
        SSL* ssl = sesion.get();
        leer = [ssl](char* datos, int largo) { return SSL_read(ssl, datos, largo); };
        escribir = [ssl](const std::string& texto) {
            return SSL_write(ssl, texto.data(), static_cast<int>(texto.size())) ==
                   static_cast<int>(texto.size());
        };
    }
    TPeticionFalsa peticion;
    if (!leerPeticion(leer, peticion)) {
        return;
    }
    std::function<TRespuestaFalsa(const TPeticionFalsa&)> respuesta;
    {
        std::lock_guard<std::mutex> bloqueo(FMutex);
        // Recorded before the answer goes out, so a client that has its answer finds the request
        // in peticiones().
        FPeticiones.push_back(peticion);
        respuesta = FRespuesta;
    }
    // The copied function runs without the lock, so it may itself call responder or peticiones
    // without a deadlock.
    escribir(textoRespuesta(respuesta(peticion)));
    if (sesion) {
        // Sends the TLS closing notice, so the client can tell a finished answer from one cut
        // short; the client's own notice is not awaited.
        SSL_shutdown(sesion.get());
    }
}

int puertoSinServicio() {
    // Binds to port 0 as the server does, notes the number and closes without listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    const bool hallado =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&direccion), &largo) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!hallado) {
        fallar("cannot find a free port");
    }
    return ntohs(direccion.sin_port);
}
