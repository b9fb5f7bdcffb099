#include "frame/fastcgi.h"

#include <fcgiapp.h>
#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <streambuf>
#include <string>
#include <string_view>

namespace {

// The body of a request, read from its FastCGI input stream.
class TEntradaFastCgi : public std::streambuf {
  public:
    explicit TEntradaFastCgi(FCGX_Stream* flujo) : flujo_(flujo) {}

  protected:
    int_type underflow() override {
        const int leidos = FCGX_GetStr(buffer_, sizeof buffer_, flujo_);
        if (leidos <= 0) {
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + leidos);
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    FCGX_Stream* flujo_;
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

int servirFastCgi(const TAtenderPeticion& atender) {
    if (FCGX_Init() != 0) {
        return 1;
    }
    instalarSenalesDeFin();
    conservarMemoriaEntrePeticiones();
    TPeticionFastCgi peticion;
    while (senalDeFin == 0 && peticion.aceptar()) {
        FCGX_Request& actual = peticion.peticion();
        TEntradaFastCgi bufferEntrada(actual.in);
        TSalidaFastCgi bufferSalida(actual.out);
        std::istream entrada(&bufferEntrada);
        std::ostream salida(&bufferSalida);
        atender(entornoDeVariables(actual.envp), entrada, salida);
        salida.flush();
        peticion.terminar();
    }
    return 0;
}
