#include "frame/registro.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "base/archivo.h"
#include "base/codificacion.h"
#include "base/hora_local.h"
#include "base/texto.h"

TRegistro::TRegistro(std::filesystem::path carpeta) : FCarpeta(std::move(carpeta)) {}

TRegistro::~TRegistro() {
    guardar();
}

void TRegistro::escribirLog(std::string_view mensaje, std::string_view sufijo) {
    FLineasLog.push_back(horaLog(std::chrono::system_clock::now()) + " - " + std::string(mensaje));
    if (FCarpeta.empty()) {
        return;
    }
    std::filesystem::path archivo = FCarpeta / ("log" + std::string(sufijo) + ".txt");
    for (auto& [pendiente, lineas] : FPendientes) {
        if (pendiente == archivo) {
            lineas = FLineasLog.size();
            return;
        }
    }
    FPendientes.emplace_back(std::move(archivo), FLineasLog.size());
}

void TRegistro::guardar() noexcept {
    for (const auto& [archivo, lineas] : FPendientes) {
        try {
            const TLineas primeras(FLineasLog.begin(),
                                   FLineasLog.begin() + static_cast<std::ptrdiff_t>(lineas));
            guardarArchivo(archivo, utf8ACp1252(textoDeLineas(primeras)));
            ++FEscrituras;
        } catch (const std::exception& e) {
            // The log never stops a request; its lines stay in memory, and the web server's
            // error log says why the file is missing.
            std::cerr << e.what() << std::endl;
        }
    }
    FPendientes.clear();
}

void TRegistro::volverA(std::size_t cuantas) {
    if (cuantas >= FLineasLog.size()) {
        return;
    }
    FLineasLog.resize(cuantas);
    for (auto& pendiente : FPendientes) {
        pendiente.second = std::min(pendiente.second, cuantas);
    }
}

void TRegistro::logAJson(TLineas& lineas) const {
    lineas.push_back(",\"log\": [");
    bool primera = true;
    for (const auto& linea : FLineasLog) {
        lineas.push_back(std::string(primera ? "" : ",") + "\"" + textoJson(linea) + "\"");
        primera = false;
    }
    lineas.push_back("]");
}

std::string formatoHoraLog(int hora, int minuto, int segundo, int milisegundo) {
    return conCeros(hora, 2) + ":" + conCeros(minuto, 2) + ":" + conCeros(segundo, 2) + ":" +
           conCeros(milisegundo, 2);
}

std::string horaLog(std::chrono::system_clock::time_point instante) {
    const THoraLocal t = horaLocal(instante);
    return formatoHoraLog(t.hora, t.minuto, t.segundo, t.milisegundo);
}

std::string directorioPrograma() {
    std::error_code ec;
    const auto programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "./";
    }
    std::string directorio = programa.parent_path().string();
    if (directorio.empty() || directorio.back() != '/') {
        directorio += '/';
    }
    return directorio;
}

namespace {

// The folder of `archivo`, "." for a bare name.
std::filesystem::path carpetaDe(const std::filesystem::path& archivo) {
    return archivo.has_parent_path() ? archivo.parent_path() : std::filesystem::path(".");
}

// Puts the finished file `temporal` in place of `destino` at once. Renaming over an existing
// file makes ext4 start writing the new file out before the rename returns (about a
// millisecond, a tenth of a request); exchanging the two names and then removing the old file
// costs none of that and is just as atomic for a reader. Where the target does not exist yet or
// the file system cannot exchange, a plain rename does it. False, with errno set, on failure.
bool ponerEnLugar(const std::string& temporal, const std::string& destino) {
    if (::renameat2(AT_FDCWD, temporal.c_str(), AT_FDCWD, destino.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(temporal.c_str()) == 0) {
            return true;
        }
        // What stood at the target could not be removed (a folder): put it back, and fail as a
        // rename over it would.
        const int error = errno;
        ::renameat2(AT_FDCWD, temporal.c_str(), AT_FDCWD, destino.c_str(), RENAME_EXCHANGE);
        errno = error;
        return false;
    }
    return std::rename(temporal.c_str(), destino.c_str()) == 0;
}

// Writes all of `contenido` at the start of `fd`; false, with errno set, on failure.
bool escribirDesdeElPrincipio(int fd, std::string_view contenido) {
    std::size_t escritos = 0;
    while (escritos < contenido.size()) {
        const ssize_t n = ::pwrite(fd, contenido.data() + escritos, contenido.size() - escritos,
                                   static_cast<off_t>(escritos));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        escritos += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the text of `archivo` where it stands, when it is a file this call may write in
// place: a regular file of the process's user, readable and writable by that user alone, with
// no other name (what guardarArchivo leaves). A link, a file of another user or with other
// permissions, or a missing file is not touched: false, and the caller puts a new file in
// place instead. Writers of the same file take turns by an exclusive lock on it, so the file
// ends as one writer's whole text; the text is written over the old one and then cut to its
// length (a file cut to nothing and written again is one that ext4 starts writing out at its
// close, as it does a file renamed over another). No folder entry changes: on a responder's every
// request that is an open, a write and a close, where a new file put in place costs a create, a
// rename and an unlink, each under the folder's lock. Throws std::runtime_error when the write
// itself fails.
bool guardarEnElLugar(const std::filesystem::path& archivo, std::string_view contenido) {
    // O_NONBLOCK: a FIFO in the file's place fails the open instead of waiting for a reader.
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat estado {};
    const bool propio = ::fstat(fd, &estado) == 0 && S_ISREG(estado.st_mode) &&
                        estado.st_uid == ::geteuid() && (estado.st_mode & 07777) == 0600 &&
                        estado.st_nlink == 1;
    bool ok = propio && ::flock(fd, LOCK_EX) == 0;
    if (ok) {
        ok = escribirDesdeElPrincipio(fd, contenido) &&
             ::ftruncate(fd, static_cast<off_t>(contenido.size())) == 0;
        if (!ok) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("No se pudo escribir " + archivo.string() + ": " +
                                     std::strerror(error));
        }
    }
    ::close(fd);  // releases the lock
    return ok;
}

}  // namespace

void guardarArchivo(const std::filesystem::path& archivo, std::string_view contenido) {
    if (guardarEnElLugar(archivo, contenido)) {
        return;
    }
    // A name no one can guess, made by this call alone (never an existing file or a link
    // planted there), readable by the programs' user only: the files hold what devices sent.
    std::string temporal = archivo.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporal.data(), O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("No se pudo escribir " + archivo.string() + ": " +
                                 motivoDeEscritura(carpetaDe(archivo), errno));
    }
    std::size_t escritos = 0;
    bool ok = true;
    while (escritos < contenido.size()) {
        const ssize_t n = ::write(fd, contenido.data() + escritos, contenido.size() - escritos);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        escritos += static_cast<std::size_t>(n);
    }
    const int error = errno;
    if (::close(fd) != 0) {
        ok = false;
    }
    if (!ok || !ponerEnLugar(temporal, archivo.string())) {
        const int errorFinal = ok ? errno : error;
        ::unlink(temporal.c_str());
        throw std::runtime_error("No se pudo escribir " + archivo.string() + ": " +
                                 std::strerror(errorFinal));
    }
}
