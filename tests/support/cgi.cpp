/*
 * Runs a program as a child process for a single request, passing it the body and collecting
 * standard output and standard error through three pipes served by one poll loop. The raw output
 * is then split into status, content type and body by leerRespuestaCgi, which the FastCGI client
 * also calls on the text it has gathered. The folder class keeps a copy of a program on disk and
 * starts a responder for it only on request, replacing that responder when it has ended or when
 * another environment is asked for.
 */
#include "support/cgi.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/texto.h"
#include "support/fastcgi_cliente.h"

namespace fs = std::filesystem;

namespace {

// Takes the descriptor by reference and leaves -1 in it, so a repeated call does nothing and the
// poll loop can tell which ends are still open.
void cerrar(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Returns the value from the first matching line. An absent header and one with an empty value
// both give an empty string. The size test comes first because it makes the index of the colon
// valid.
std::string cabecera(const std::string& cabeceras, const std::string& nombre) {
    for (const std::string& linea : partirLineas(cabeceras)) {
        if (linea.size() > nombre.size() &&
            igualesSinCaso(std::string_view(linea).substr(0, nombre.size()), nombre) &&
            linea[nombre.size()] == ':') {
            std::string valor = linea.substr(nombre.size() + 1);
            while (!valor.empty() && valor.front() == ' ') {
                valor.erase(0, 1);
            }
            return valor;
        }
    }
    return {};
}

}  // namespace

TUsuarioCgi usuarioSinPrivilegios() {
    return {65534, 65534};
}

TRespuestaCgi ejecutarCgi(const fs::path& programa, std::map<std::string, std::string> entorno,
                          const std::string& cuerpo, std::optional<TUsuarioCgi> usuario) {
    // A program may answer without reading its whole body; writing the rest
    // must then fail quietly instead of killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    // `entorno` is a copy, so the defaults added here do not reach the caller's map.
    if (!entorno.count("CONTENT_LENGTH") && !cuerpo.empty()) {
        entorno["CONTENT_LENGTH"] = std::to_string(cuerpo.size());
    }
    if (!entorno.count("REQUEST_METHOD")) {
        entorno["REQUEST_METHOD"] = cuerpo.empty() ? "GET" : "POST";
    }
    // Built before the fork so that the child has only system calls left to make. Both this object
    // and `ruta` own memory that execve reads.
    TEntornoExec envp(entorno);
    std::string ruta = programa.string();
    char* argv[] = {ruta.data(), nullptr};

    int entrada[2];
    int salida[2];
    int error[2];
    // With O_CLOEXEC the original pipe ends vanish at execve, while the dup2 copies on 0, 1 and 2
    // stay open. Otherwise the program would hold the write end of its own standard input and
    // never see it end.
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0 ||
        ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        ::dup2(entrada[0], 0);
        ::dup2(salida[1], 1);
        ::dup2(error[1], 2);
        // The order matters: groups and gid must change while the process still has the privilege
        // to do so, and setuid gives it up. If one step fails the child exits with 126 instead of
        // running the program as the wrong user; 127 means execve failed.
        if (usuario && (::setgroups(0, nullptr) != 0 || ::setgid(usuario->gid) != 0 ||
                        ::setuid(usuario->uid) != 0)) {
            ::_exit(126);
        }
        ::execve(ruta.c_str(), argv, envp.datos());
        ::_exit(127);
    }
    ::close(entrada[0]);
    ::close(salida[1]);
    ::close(error[1]);
    // The parent has just closed the child's ends. If it kept a write end of the output pipes, its
    // own reads would never reach end of file.
    int escribir = entrada[1];
    int leer = salida[0];
    int leerErrores = error[0];
    ::fcntl(escribir, F_SETFL, O_NONBLOCK);

    TRespuestaCgi respuesta;
    std::size_t escritos = 0;
    // With no body, closing at once gives the program an immediate end of input.
    if (cuerpo.empty()) {
        cerrar(escribir);
    }
    char buffer[65536];
    // Set once, before the loop, so the limit covers the whole run and is not renewed by each
    // piece of output.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends when both outputs have reached end of file, whether or not the body was fully written.
    while (leer >= 0 || leerErrores >= 0) {
        // A closed descriptor (-1) is skipped by poll.
        pollfd fds[3] = {{leer, POLLIN, 0}, {leerErrores, POLLIN, 0}, {escribir, POLLOUT, 0}};
        const int n = escribir >= 0 ? 3 : 2;
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        // A spent limit counts as a timeout without calling poll, for which a negative time means
        // waiting forever.
        const int listos = resta.count() <= 0 ? 0
                                              : ::poll(fds, static_cast<nfds_t>(n),
                                                       static_cast<int>(resta.count()));
        if (listos < 0 && errno == EINTR) {
            continue;
        }
        if (listos <= 0) {
            // Zero is the time limit; a poll failure also kills the program but leaves `vencido`
            // false.
            respuesta.vencido = listos == 0;
            ::kill(pid, SIGKILL);
            break;
        }
        if (escribir >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The descriptor is non-blocking, so a body larger than the pipe goes in piece by
            // piece. A blocking write could hang both sides, with the program stuck on a full
            // output pipe that nobody reads.
            const ssize_t w = ::write(escribir, cuerpo.data() + escritos, cuerpo.size() - escritos);
            if (w > 0) {
                escritos += static_cast<std::size_t>(w);
            }
            // After EAGAIN the rest waits for the next turn. Closing after the last byte is what
            // tells the program that its input has ended.
            if (w < 0 && errno != EAGAIN) {
                cerrar(escribir);
            } else if (escritos == cuerpo.size()) {
                cerrar(escribir);
            }
        }
        // In the same order as the first two entries of `fds`, since one index serves both arrays.
        const std::pair<int*, std::string*> lecturas[] = {{&leer, &respuesta.crudo},
                                                          {&leerErrores, &respuesta.errores}};
        for (std::size_t i = 0; i < 2; ++i) {
            auto [fd, destino] = lecturas[i];
            if (*fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t r = ::read(*fd, buffer, sizeof buffer);
                if (r > 0) {
                    destino->append(buffer, static_cast<std::size_t>(r));
                } else if (r == 0 || errno != EINTR) {
                    cerrar(*fd);
                }
            }
        }
    }
    // Must precede waitpid, which has no time limit: a program still reading its input needs to
    // see it end.
    cerrar(escribir);
    cerrar(leer);
    // Counts bytes the pipe accepted, which the program may not have read.
    respuesta.entregados = escritos;
    cerrar(leerErrores);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    respuesta.codigoSalida = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;

    leerRespuestaCgi(respuesta);
    return respuesta;
}

TEntornoExec::TEntornoExec(const std::map<std::string, std::string>& entorno) {
    for (const auto& [nombre, valor] : entorno) {
        lineas_.push_back(nombre + "=" + valor);
    }
    // A second pass, because growing `lineas_` can move its strings and leave earlier pointers
    // dangling.
    for (std::string& linea : lineas_) {
        punteros_.push_back(linea.data());
    }
    punteros_.push_back(nullptr);
}

// Output without a blank line is taken as headers alone, with an empty body. For example, "Status:
// 404 Not Found", a blank line and "hola" give status 404 and body "hola", as atoi stops at the
// space.
void leerRespuestaCgi(TRespuestaCgi& respuesta) {
    std::size_t fin = respuesta.crudo.find("\r\n\r\n");
    std::size_t largoSeparador = 4;
    if (fin == std::string::npos) {
        fin = respuesta.crudo.find("\n\n");
        largoSeparador = 2;
    }
    const std::string cabeceras =
        fin == std::string::npos ? respuesta.crudo : respuesta.crudo.substr(0, fin);
    respuesta.cuerpo = fin == std::string::npos ? "" : respuesta.crudo.substr(fin + largoSeparador);
    respuesta.contentType = cabecera(cabeceras, "Content-Type");
    const std::string status = cabecera(cabeceras, "Status");
    respuesta.status = status.empty() ? 200 : std::atoi(status.c_str());
}

fs::path programaConstruido(const std::string& nombre) {
    return fs::path(DEPOSITO_BIN_DIR) / nombre;
}

fs::path carpetaTemporalNueva(const std::string& prefijo) {
    // mkdtemp replaces the six X's in place, so they must end the string, and `plantilla` then
    // holds the real name.
    std::string plantilla = (fs::temp_directory_path() / (prefijo + ".XXXXXX")).string();
    if (::mkdtemp(plantilla.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    return plantilla;
}

TCarpetaPrograma::TCarpetaPrograma(const std::string& programa)
    : carpeta_(carpetaTemporalNueva("deposito-prog")), programa_(carpeta_ / programa) {
    fs::copy_file(programaConstruido(programa), programa_);
}

TCarpetaPrograma::~TCarpetaPrograma() {
    // The responder goes first, since its executable and socket live in the folder about to be
    // removed.
    respondedor_.reset();
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}

void TCarpetaPrograma::escribirSiteCfg(const std::string& contenido) const {
    std::ofstream(carpeta_ / "site.cfg", std::ios::binary) << contenido;
}

TRespondedorFastCgi& TCarpetaPrograma::respondedor(
    const std::map<std::string, std::string>& entorno) {
    if (respondedor_ == nullptr || !respondedor_->vivo() || respondedor_->entorno() != entorno) {
        // The old responder must be destroyed before the new one is built: its destructor removes
        // the socket file, and both use the same path.
        respondedor_.reset();
        respondedor_ =
            std::make_unique<TRespondedorFastCgi>(programa_, carpeta_ / "fastcgi.sock", entorno);
    }
    return *respondedor_;
}

pid_t TCarpetaPrograma::pidRespondedor() const {
    // Reads the recorded pid without polling the process; the -1 left after reaping becomes 0.
    return respondedor_ == nullptr || respondedor_->pid() < 0 ? 0 : respondedor_->pid();
}
