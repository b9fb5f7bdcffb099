/*
 * Reads whole files through POSIX calls, words errno values for an administrator and prepares a
 * temporary folder for the process's user. The errno that leerArchivo stores is the input
 * motivoDeLectura expects, and both motivo functions name the effective user in their permission
 * messages. carpetaTemporalPrivada borrows motivoDeEscritura when mkdir fails and words its own
 * reason when it refuses a folder that exists.
 */
#include "base/archivo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Closes the descriptor when it goes.
class TDescriptor {
  public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, when its number may already belong to
    // another open file.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> leerArchivo(const std::filesystem::path& archivo, int* error) {
    const TDescriptor entrada(::open(archivo.c_str(), O_RDONLY | O_CLOEXEC));
    std::string contenido;
    if (entrada.fd() >= 0) {
        std::array<char, 65536> bloque{};
        for (;;) {
            const ssize_t leidos = ::read(entrada.fd(), bloque.data(), bloque.size());
            if (leidos > 0) {
                contenido.append(bloque.data(), static_cast<std::size_t>(leidos));
            } else if (leidos == 0) {
                // A read of zero bytes is the end of the file, so an empty file gives an empty
                // string and not nullopt.
                return contenido;
            } else if (errno != EINTR) {
                // EINTR only repeats the read; any other failure ends here, and what was read so
                // far is dropped.
                break;  // a folder gives EISDIR here
            }
        }
    }
    // errno is taken before `entrada` is destroyed, since its close could overwrite the value.
    if (error != nullptr) {
        *error = errno;
    }
    return std::nullopt;
}

std::string usuarioDelProceso() {
    const uid_t uid = ::geteuid();
    std::array<char, 4096> buffer{};
    passwd entrada{};
    passwd* encontrada = nullptr;
    // Doubles as the fallback when the lookup fails, finds no entry or needs more than the 4096
    // bytes of `buffer`.
    std::string numero = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entrada, buffer.data(), buffer.size(), &encontrada) == 0 &&
        encontrada != nullptr && encontrada->pw_name != nullptr) {
        // pw_name points into the local `buffer`, so the name has to be copied before returning.
        return std::string(encontrada->pw_name) + " (" + numero + ")";
    }
    return numero;
}

std::string motivoDeLectura(int error) {
    switch (error) {
        case ENOENT:
            return "no existe";
        case EACCES:
        case EPERM:
            return "el usuario " + usuarioDelProceso() + " no tiene permiso de lectura";
        case EISDIR:
            return "es una carpeta, no un archivo";
        default:
            return std::strerror(error);
    }
}

std::string motivoDeEscritura(const std::filesystem::path& carpeta, int error) {
    const std::string nombre = carpeta.string();
    switch (error) {
        case ENOENT:
            return "la carpeta " + nombre + " no existe";
        case ENOTDIR:
            return nombre + " no es una carpeta";
        case EACCES:
        case EPERM:
            return "el usuario " + usuarioDelProceso() +
                   " no tiene permiso de escritura en la carpeta " + nombre;
        case EROFS:
            return "la carpeta " + nombre + " está en un sistema de archivos de solo lectura";
        case ENOSPC:
            return "no queda espacio en la carpeta " + nombre;
        default:
            return nombre + ": " + std::strerror(error);
    }
}

std::filesystem::path carpetaTemporalPrivada(std::string& problema) {
    problema.clear();
    std::filesystem::path base = "/tmp";
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir == '/') {
        base = tmpdir;
    }
    const uid_t uid = ::geteuid();
    std::filesystem::path carpeta = base / ("deposito-" + std::to_string(uid));
    // A folder that already exists is no failure here: it goes on to the same checks as a new one.
    if (::mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST) {
        problema = "No se pudo crear la carpeta temporal " + carpeta.string() + ": " +
                   motivoDeEscritura(base, errno);
        return {};
    }
    // Not followed: a link planted under this name must not lead the files elsewhere.
    struct stat datos {};
    // Stays empty only when every check below passes; the first one that fails sets the reason.
    std::string motivo;
    if (::lstat(carpeta.c_str(), &datos) != 0) {
        motivo = std::strerror(errno);
    } else if (!S_ISDIR(datos.st_mode)) {
        motivo = "no es una carpeta";
    } else if (datos.st_uid != uid) {
        motivo = "pertenece a otro usuario (uid " + std::to_string(datos.st_uid) + ")";
    } else if ((datos.st_mode & 077) != 0) {
        // Any group or other bit is enough: 0750 & 077 leaves 050, so the folder is refused.
        motivo = "otros usuarios pueden entrar en ella (debe tener modo 0700)";
    }
    if (!motivo.empty()) {
        problema = "No se usa la carpeta temporal " + carpeta.string() + ": " + motivo +
                   "; fije DIRTEMP en site.cfg";
        return {};
    }
    return carpeta;
}
