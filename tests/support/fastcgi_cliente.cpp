/*
 * Plays the web server's side of the FastCGI protocol over a Unix socket, and runs a program as a
 * responder for it. TRespondedorFastCgi opens the listening socket, hands it to a forked child as
 * descriptor 0, and makes a new TConexionFastCgi for each request. The connection's pedir sends
 * the encoded records and reads the answer in one poll loop; tomarRegistros moves complete records
 * into the response, and leerRespuestaCgi splits the result at the end. pid_ falls to -1 once the
 * process has been reaped, so that a number the system may reuse is not signalled.
 */
#include "support/fastcgi_cliente.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Record types and the responder role of the FastCGI protocol, version 1.
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kBeginRequest = 1;
constexpr std::uint8_t kEndRequest = 3;
constexpr std::uint8_t kParams = 4;
constexpr std::uint8_t kStdin = 5;
constexpr std::uint8_t kStdout = 6;
constexpr std::uint8_t kStderr = 7;
constexpr std::uint8_t kResponder = 1;
// Flag in the begin record that asks the responder to leave the connection open after its answer.
constexpr std::uint8_t kKeepConn = 1;
// Requests on a connection go one after another, so they can share a single id.
constexpr std::uint16_t kIdPeticion = 1;
constexpr std::size_t kLargoCabecera = 8;
// The record header gives the content length in two bytes, which makes this the largest length it
// can state.
constexpr std::size_t kContenidoMaximo = 65535;

// Reads errno, so it must be called before a clean-up such as close can overwrite it.
std::runtime_error errorSistema(const std::string& que) {
    return std::runtime_error(que + ": " + std::strerror(errno));
}

void agregarByte(std::string& salida, unsigned valor) {
    salida += static_cast<char>(valor & 0xFFU);
}

// One record of up to kContenidoMaximo bytes of `contenido`.
void agregarRegistro(std::string& salida, std::uint8_t tipo, std::string_view contenido) {
    agregarByte(salida, kVersion);
    agregarByte(salida, tipo);
    agregarByte(salida, kIdPeticion >> 8U);
    agregarByte(salida, kIdPeticion);
    // Lengths go high byte first: 300 is sent as 1, 44. Longer content than kContenidoMaximo would
    // have its length cut to 16 bits, so callers must split it beforehand.
    agregarByte(salida, static_cast<unsigned>(contenido.size()) >> 8U);
    agregarByte(salida, static_cast<unsigned>(contenido.size()));
    agregarByte(salida, 0);  // padding
    agregarByte(salida, 0);  // reserved
    salida.append(contenido);
}

// A stream (parameters or standard input): its content in records of at most
// kContenidoMaximo bytes, then the empty record that ends it.
void agregarFlujo(std::string& salida, std::uint8_t tipo, std::string_view contenido) {
    // 70000 bytes go out as records of 65535 and 4465 bytes plus the empty one. Empty content
    // skips the loop and sends just the end record.
    for (std::size_t desde = 0; desde < contenido.size(); desde += kContenidoMaximo) {
        agregarRegistro(salida, tipo, contenido.substr(desde, kContenidoMaximo));
    }
    agregarRegistro(salida, tipo, {});
}

// A name or value length: one byte below 128, else four bytes with the high bit set.
void agregarLargo(std::string& salida, std::size_t largo) {
    if (largo < 128) {
        agregarByte(salida, static_cast<unsigned>(largo));
        return;
    }
    const auto valor = static_cast<std::uint32_t>(largo);
    // The high bit tells the reader that this is the four-byte form: 300 becomes 0x80 0x00 0x01
    // 0x2C.
    agregarByte(salida, (valor >> 24U) | 0x80U);
    agregarByte(salida, valor >> 16U);
    agregarByte(salida, valor >> 8U);
    agregarByte(salida, valor);
}

std::string pares(const std::map<std::string, std::string>& variables) {
    std::string salida;
    for (const auto& [nombre, valor] : variables) {
        // Both lengths come before both texts, with no separators: A=xy is encoded as 1, 2, then
        // "Axy".
        agregarLargo(salida, nombre.size());
        agregarLargo(salida, valor.size());
        salida += nombre;
        salida += valor;
    }
    return salida;
}

std::string registrosDePeticion(const std::map<std::string, std::string>& variables,
                                const std::string& cuerpo, bool mantener, bool cuerpoCompleto) {
    std::string salida;
    std::string inicio;
    // The begin record's body is eight bytes: the role in two, the flags in one and five reserved.
    agregarByte(inicio, 0);
    agregarByte(inicio, kResponder);
    agregarByte(inicio, mantener ? kKeepConn : 0);
    inicio.append(5, '\0');
    agregarRegistro(salida, kBeginRequest, inicio);
    agregarFlujo(salida, kParams, pares(variables));
    if (cuerpoCompleto) {
        agregarFlujo(salida, kStdin, cuerpo);
    } else if (!cuerpo.empty()) {
        // The stream is left without its empty end record, as when a client stalls midway through
        // its body. The part goes in a single record, so it must not exceed kContenidoMaximo.
        agregarRegistro(salida, kStdin, cuerpo);
    }
    return salida;
}

sockaddr_un direccionDe(const fs::path& socket) {
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    const std::string ruta = socket.string();
    // An equal size is refused too, because the terminating null copied below needs a byte of its
    // own.
    if (ruta.size() >= sizeof direccion.sun_path) {
        throw std::runtime_error("socket path too long: " + ruta);
    }
    std::memcpy(direccion.sun_path, ruta.c_str(), ruta.size() + 1);
    return direccion;
}

unsigned byteEn(const std::string& datos, std::size_t pos) {
    // char may be signed; without this cast a byte from 0x80 up would become a huge number and
    // spoil the lengths built from it.
    return static_cast<unsigned char>(datos[pos]);
}

// Takes the complete records at the start of `recibido` into `respuesta`; true once the
// request's end record has come.
bool tomarRegistros(std::string& recibido, TRespuestaCgi& respuesta) {
    std::size_t pos = 0;
    bool terminada = false;
    while (!terminada && recibido.size() - pos >= kLargoCabecera) {
        const unsigned tipo = byteEn(recibido, pos + 1);
        const std::size_t largo = (byteEn(recibido, pos + 4) << 8U) | byteEn(recibido, pos + 5);
        const std::size_t relleno = byteEn(recibido, pos + 6);
        // The record has not arrived whole; its bytes stay in `recibido` until a later read
        // completes it.
        if (recibido.size() - pos < kLargoCabecera + largo + relleno) {
            break;
        }
        const std::string_view contenido(recibido.data() + pos + kLargoCabecera, largo);
        if (tipo == kStdout) {
            respuesta.crudo.append(contenido);
        } else if (tipo == kStderr) {
            respuesta.errores.append(contenido);
            std::cerr << contenido;
        } else if (tipo == kEndRequest && largo >= 4) {
            // The first four bytes after the header are the program's exit status, high byte
            // first.
            respuesta.codigoSalida = static_cast<int>(
                (byteEn(recibido, pos + 8) << 24U) | (byteEn(recibido, pos + 9) << 16U) |
                (byteEn(recibido, pos + 10) << 8U) | byteEn(recibido, pos + 11));
            terminada = true;
        }
        pos += kLargoCabecera + largo + relleno;
    }
    // Erased once after the loop, since the views taken above point into this buffer.
    recibido.erase(0, pos);
    return terminada;
}

}  // namespace

TConexionFastCgi::TConexionFastCgi(const fs::path& socket) {
    const sockaddr_un direccion = direccionDe(socket);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw errorSistema("socket");
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0) {
        // The error is built before cerrar, which may change errno. The socket has to be closed
        // here because the destructor does not run when a constructor throws.
        const std::runtime_error error = errorSistema("connect " + socket.string());
        cerrar();
        throw error;
    }
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
}

TConexionFastCgi::~TConexionFastCgi() {
    cerrar();
}

void TConexionFastCgi::cerrar() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the connection as closed, so the destructor can call this again and pedir can
        // tell.
        fd_ = -1;
    }
}

TRespuestaCgi TConexionFastCgi::pedir(const std::map<std::string, std::string>& variables,
                                      const std::string& cuerpo, bool mantener,
                                      std::chrono::milliseconds limite, bool cuerpoCompleto) {
    TRespuestaCgi respuesta;
    // An earlier request closed the connection. The default response has status 200, so callers
    // must look at codigoSalida, which is -1, to see that nothing was answered.
    if (fd_ < 0) {
        return respuesta;
    }
    const std::string salida = registrosDePeticion(variables, cuerpo, mantener, cuerpoCompleto);
    std::size_t escritos = 0;
    std::string recibido;
    bool terminada = false;
    bool escribir = true;
    char buffer[65536];
    const auto fin = std::chrono::steady_clock::now() + limite;
    // Sends and reads in the same loop: if it sent everything first, a responder blocked on
    // writing a long answer would stop reading, and both sides would wait for each other.
    while (!terminada) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
            fin - std::chrono::steady_clock::now());
        pollfd fds{fd_, static_cast<short>(POLLIN | (escribir ? POLLOUT : 0)), 0};
        // The time left is worked out again on each pass, so `limite` covers the whole exchange. A
        // negative value must not reach poll, which would wait without end.
        const int listos =
            resta.count() <= 0 ? 0 : ::poll(&fds, 1, static_cast<int>(resta.count()));
        if (listos < 0 && errno == EINTR) {
            continue;
        }
        if (listos <= 0) {
            // Zero means the time ran out; a negative result is a poll error and is not marked as
            // a timeout.
            respuesta.vencido = listos == 0;
            break;
        }
        if (escribir && (fds.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would
            // end the test process.
            const ssize_t w =
                ::send(fd_, salida.data() + escritos, salida.size() - escritos, MSG_NOSIGNAL);
            if (w > 0) {
                escritos += static_cast<std::size_t>(w);
            }
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || escritos == salida.size()) {
                // A failed send stops only the writing: the responder may have answered without
                // reading the whole body, and that answer is still to be read.
                escribir = false;
            }
        }
        if ((fds.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t r = ::read(fd_, buffer, sizeof buffer);
            if (r > 0) {
                recibido.append(buffer, static_cast<std::size_t>(r));
                terminada = tomarRegistros(recibido, respuesta);
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
    }
    if (!terminada) {
        respuesta.codigoSalida = -1;
    }
    // After an unfinished exchange the connection cannot be kept, because late bytes of this
    // answer would be read as part of the next one.
    if (!terminada || !mantener) {
        cerrar();
    }
    leerRespuestaCgi(respuesta);
    return respuesta;
}

TRespondedorFastCgi::TRespondedorFastCgi(const fs::path& programa, fs::path socket,
                                         std::map<std::string, std::string> entorno)
    : socket_(std::move(socket)), entorno_(std::move(entorno)) {
    const sockaddr_un direccion = direccionDe(socket_);
    std::error_code ec;
    // A socket file left at this path would make bind fail.
    fs::remove(socket_, ec);
    const int escucha = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escucha < 0) {
        throw errorSistema("socket");
    }
    // Listening starts before the fork, so a connection made as soon as the constructor returns
    // waits in the queue until the program accepts it.
    if (::bind(escucha, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(escucha, 16) != 0) {
        const std::runtime_error error = errorSistema("listen " + socket_.string());
        ::close(escucha);
        throw error;
    }
    // The environment and arguments are built before the fork, so the child does not allocate
    // memory, which could hang if another thread held the allocator's lock.
    TEntornoExec envp(entorno_);
    std::string ejecutable = programa.string();
    char* argv[] = {ejecutable.data(), nullptr};
    // A program that cannot be executed ends the child with 127. The constructor does not notice;
    // vivo and refused connections show it later.
    pid_ = ::fork();
    if (pid_ == 0) {
        // dup2 leaves the copy open across exec; standard output goes nowhere, as a web
        // server's FastCGI process has no use for it.
        ::dup2(escucha, 0);
        // The original descriptor closes at exec, while its copy on standard output stays open.
        const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nulo, 1);
        ::execve(ejecutable.c_str(), argv, envp.datos());
        ::_exit(127);
    }
    // Only the responder holds the listening socket: once it ends, connecting is refused.
    ::close(escucha);
    if (pid_ < 0) {
        throw errorSistema("fork");
    }
}

TRespondedorFastCgi::~TRespondedorFastCgi() {
    detener();
    std::error_code ec;
    fs::remove(socket_, ec);
}

void TRespondedorFastCgi::detener() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the child still runs. It has about five seconds to end after
    // SIGTERM, checked every 10 ms, and is then killed; waiting for it also keeps it from staying
    // a zombie.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limite) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

bool TRespondedorFastCgi::vivo() {
    // A child that has ended is reaped here, which is why asking can change pid_.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
    }
    return pid_ > 0;
}

TRespuestaCgi TRespondedorFastCgi::pedir(std::map<std::string, std::string> variables,
                                         const std::string& cuerpo) {
    // Entries given by the caller win, so a test can send a length or method that does not match
    // the body.
    if (!variables.count("CONTENT_LENGTH") && !cuerpo.empty()) {
        variables["CONTENT_LENGTH"] = std::to_string(cuerpo.size());
    }
    if (!variables.count("REQUEST_METHOD")) {
        variables["REQUEST_METHOD"] = cuerpo.empty() ? "GET" : "POST";
    }
    TRespuestaCgi respuesta;
    try {
        TConexionFastCgi conexion(socket_);
        respuesta = conexion.pedir(variables, cuerpo, false);
    } catch (const std::runtime_error& error) {
        // A failed connection is reported on standard error and not thrown; the caller gets the
        // default response with codigoSalida -1.
        std::cerr << "FastCGI responder " << pid_ << " not reached: " << error.what() << "\n";
    }
    // A responder that ran out of time may be stuck, so it is killed and reaped; vivo then returns
    // false.
    if (respuesta.vencido && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return respuesta;
}

long residenteKiB(pid_t pid) {
    std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
    std::string linea;
    while (std::getline(estado, linea)) {
        if (linea.starts_with("VmRSS:")) {
            // Skips the six characters of the label. For "VmRSS:    5120 kB" stol passes over the
            // blanks, stops at the unit and gives 5120.
            return std::stol(linea.substr(6));
        }
    }
    // Reached when the process does not exist, or has no such line because it has ended and waits
    // to be reaped.
    return -1;
}
