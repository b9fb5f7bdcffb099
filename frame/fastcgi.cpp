#include "frame/fastcgi.h"

#include <fcgiapp.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

namespace {

using TReloj = std::chrono::steady_clock;

// How long a request's body may take to arrive: DEPOSITO_PLAZO_PETICION seconds (a whole
// number from 1), read once when the responder starts; 30 when unset or not such a number.
std::chrono::seconds plazoDePeticion() {
    constexpr std::chrono::seconds kPorDefecto{30};
    const char* texto = std::getenv("DEPOSITO_PLAZO_PETICION");
    if (texto == nullptr) {
        return kPorDefecto;
    }
    const std::string_view valor(texto);
    long segundos = 0;
    const auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), segundos);
    if (ec != std::errc() || fin != valor.data() + valor.size() || segundos < 1) {
        return kPorDefecto;
    }
    return std::chrono::seconds(segundos);
}

// A blocking read on `fd` gives up after `espera`; 0 waits as long as it takes.
void limitarLectura(int fd, std::chrono::microseconds espera) {
    timeval tiempo{};
    tiempo.tv_sec = static_cast<time_t>(espera.count() / 1000000);
    tiempo.tv_usec = static_cast<suseconds_t>(espera.count() % 1000000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tiempo, sizeof tiempo);
}

// The body of a request, read from its FastCGI input stream until `limite`. A web server that
// passes the body on as the client sends it (Apache's mod_proxy_fcgi) would otherwise hold the
// responder as long as a slow client takes. When the body has not come by then, or the
// connection fails, reading throws: the stream goes bad (badbit) and the request is answered
// as one that did not arrive in time.
class TEntradaFastCgi : public std::streambuf {
  public:
    TEntradaFastCgi(FCGX_Stream* flujo, int fd, TReloj::time_point limite)
        : flujo_(flujo), fd_(fd), limite_(limite) {}

    // Whether the body stopped arriving before its end.
    bool interrumpida() const { return interrumpida_; }
    // Whether a read of the socket was given a limit (it stays on the socket until lifted).
    bool limitada() const { return limitada_; }

  protected:
    int_type underflow() override {
        // What libfcgi holds already is taken without waiting; otherwise one read of the
        // socket, waiting no longer than what is left until the limit.
        if (flujo_->rdNext == flujo_->stop) {
            const auto resta =
                std::chrono::duration_cast<std::chrono::microseconds>(limite_ - TReloj::now());
            if (resta.count() <= 0) {
                interrumpir();
            }
            limitarLectura(fd_, std::max(resta, std::chrono::microseconds(1000)));
            limitada_ = true;
        }
        const int primero = FCGX_GetChar(flujo_);
        if (primero == EOF) {
            if (FCGX_GetError(flujo_) != 0) {
                interrumpir();
            }
            return traits_type::eof();
        }
        buffer_[0] = static_cast<char>(primero);
        const int disponibles = static_cast<int>(
            std::min<long>(flujo_->stop - flujo_->rdNext, static_cast<long>(sizeof buffer_) - 1));
        const int leidos = disponibles > 0 ? FCGX_GetStr(buffer_ + 1, disponibles, flujo_) : 0;
        setg(buffer_, buffer_, buffer_ + 1 + std::max(leidos, 0));
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    [[noreturn]] void interrumpir() {
        interrumpida_ = true;
        throw std::runtime_error("El cuerpo de la solicitud no llegó a tiempo");
    }

    FCGX_Stream* flujo_;
    int fd_;
    TReloj::time_point limite_;
    bool interrumpida_ = false;
    bool limitada_ = false;
    char buffer_[8192];
};

// The answer of a request, written to its FastCGI output stream.
class TSalidaFastCgi : public std::streambuf {
  public:
    explicit TSalidaFastCgi(FCGX_Stream* flujo) : flujo_(flujo) {}

  protected:
    std::streamsize xsputn(const char* datos, std::streamsize largo) override {
        std::streamsize escritos = 0;
        while (escritos < largo) {
            const std::streamsize parte = std::min<std::streamsize>(largo - escritos, 1 << 20);
            if (FCGX_PutStr(datos + escritos, static_cast<int>(parte), flujo_) !=
                static_cast<int>(parte)) {
                break;
            }
            escritos += parte;
        }
        return escritos;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return FCGX_PutChar(traits_type::to_char_type(c), flujo_) == -1 ? traits_type::eof() : c;
    }
    int sync() override { return FCGX_FFlush(flujo_) == -1 ? -1 : 0; }

  private:
    FCGX_Stream* flujo_;
};

// While it lives, std::cerr writes to `destino` (a request's error stream); the process's own
// is put back when it ends, on every way out.
class TErroresDeLaPeticion {
  public:
    explicit TErroresDeLaPeticion(std::streambuf& destino) : anterior_(std::cerr.rdbuf(&destino)) {}
    ~TErroresDeLaPeticion() {
        std::cerr.flush();
        std::cerr.rdbuf(anterior_);
    }
    TErroresDeLaPeticion(const TErroresDeLaPeticion&) = delete;
    TErroresDeLaPeticion& operator=(const TErroresDeLaPeticion&) = delete;

  private:
    std::streambuf* anterior_;
};

// A request of the loop and its streams, finished (answer sent, connection closed or kept as
// the web server asked) when it goes.
class TPeticionFastCgi {
  public:
    // A signal while waiting for a request ends the wait instead of waiting on.
    TPeticionFastCgi() { FCGX_InitRequest(&peticion_, 0, FCGI_FAIL_ACCEPT_ON_INTR); }
    ~TPeticionFastCgi() { FCGX_Free(&peticion_, 1); }
    TPeticionFastCgi(const TPeticionFastCgi&) = delete;
    TPeticionFastCgi& operator=(const TPeticionFastCgi&) = delete;

    // Waits for the next request, finishing the previous one first; false when none comes.
    bool aceptar() { return FCGX_Accept_r(&peticion_) >= 0; }
    void terminar() { FCGX_Finish_r(&peticion_); }

    FCGX_Request& peticion() { return peticion_; }

  private:
    FCGX_Request peticion_{};
};

// The web server stops its responders with SIGTERM (some with SIGHUP or SIGINT). The request
// being served is finished and answered; the loop ends before accepting another.
volatile std::sig_atomic_t senalDeFin = 0;

void alRecibirFin(int) {
    senalDeFin = 1;
}

void instalarSenalesDeFin() {
    struct sigaction accion {};
    accion.sa_handler = alRecibirFin;
    sigemptyset(&accion.sa_mask);
    // No SA_RESTART: a signal while waiting for a request interrupts the wait.
    accion.sa_flags = 0;
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(senal, &accion, nullptr);
    }
    // A web server that closes the connection before reading the answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Every request allocates and frees about the same memory. With malloc's defaults the freed top
// of the heap went back to the system at the end of each request and the larger blocks were
// mapped and unmapped each time, so the next request paid again for the pages (a fifth of the
// throughput on SQLite). Blocks up to 4 MiB now come from the heap and up to 16 MiB of free heap
// is kept: the process stays at the size its largest request needed, which does not grow with
// the number of requests.
void conservarMemoriaEntrePeticiones() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

}  // namespace

bool esRespondedorFastCgi() {
    return FCGX_IsCGI() == 0;
}

int servirFastCgi(const TAtenderPeticion& atender, const std::function<void()>& trasTerminar) {
    if (FCGX_Init() != 0) {
        return 1;
    }
    instalarSenalesDeFin();
    conservarMemoriaEntrePeticiones();
    const std::chrono::seconds plazo = plazoDePeticion();
    TPeticionFastCgi peticion;
    while (senalDeFin == 0 && peticion.aceptar()) {
        FCGX_Request& actual = peticion.peticion();
        TEntradaFastCgi bufferEntrada(actual.in, actual.ipcFd, TReloj::now() + plazo);
        TSalidaFastCgi bufferSalida(actual.out);
        TSalidaFastCgi bufferErrores(actual.err);
        std::istream entrada(&bufferEntrada);
        std::ostream salida(&bufferSalida);
        {
            // What the request writes to standard error goes to its FastCGI error stream, which
            // every FastCGI web server writes to its error log, and only there: the process's
            // own standard error is often nowhere (/dev/null under spawn-fcgi).
            const TErroresDeLaPeticion errores(bufferErrores);
            atender(entornoDeVariables(actual.envp), entrada, salida);
        }
        salida.flush();
        if (bufferEntrada.interrumpida()) {
            // The rest of a body cut short would read as the next request's records.
            actual.keepConnection = 0;
        } else if (actual.keepConnection != 0 && bufferEntrada.limitada()) {
            // A kept connection waits for its next request as long as the web server keeps it.
            limitarLectura(actual.ipcFd, std::chrono::microseconds(0));
        }
        peticion.terminar();
        if (trasTerminar) {
            trasTerminar();
        }
    }
    return 0;
}
