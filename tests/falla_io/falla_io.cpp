// A library the I/O failure tests preload (LD_PRELOAD) into a program: it fails one call of
// read, pread, write, pwrite or fdatasync (and their 64-bit and fsync forms) on the files of
// one SQLite database, as a full disk or a lost network file system would, and counts them.
//
// Environment, read at the first call:
//   FALLA_IO_BASE     the database's main file; its -journal, -wal and -shm files count too
//                     (matched by the path each file descriptor names in /proc/self/fd)
//   FALLA_IO_CLASE    "lectura" (read, pread) or "escritura" (write, pwrite, fsync, fdatasync):
//                     the calls that are counted and may fail
//   FALLA_IO_LLAMADA  the call of that class, counting from 1, that fails; 0 or unset: none
//   FALLA_IO_ERRNO    the errno it fails with (EIO when unset)
//   FALLA_IO_CUENTA   a file to which, at exit, the number of calls of each class is written:
//                     "lectura N\nescritura M\n"
// Without FALLA_IO_BASE the library only passes the calls on.

// The library defines read and write itself: the inline checked forms must not be used here.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Clase { kLectura = 0, kEscritura = 1 };

struct Ajustes {
    char base[PATH_MAX] = "";
    size_t largoBase = 0;
    int clase = kLectura;
    long llamada = 0;
    int error = EIO;
    char cuenta[PATH_MAX] = "";
};

Ajustes ajustes;
std::atomic<int> leidos{0};  // 0 not yet, 1 being read, 2 read
std::atomic<long> llamadas[2];

void leerAjustes() {
    int esperado = 0;
    if (!leidos.compare_exchange_strong(esperado, 1)) {
        while (leidos.load() != 2) {
        }
        return;
    }
    if (const char* base = getenv("FALLA_IO_BASE"); base != nullptr) {
        snprintf(ajustes.base, sizeof ajustes.base, "%s", base);
        ajustes.largoBase = strlen(ajustes.base);
    }
    if (const char* clase = getenv("FALLA_IO_CLASE"); clase != nullptr) {
        ajustes.clase = strcmp(clase, "escritura") == 0 ? kEscritura : kLectura;
    }
    if (const char* llamada = getenv("FALLA_IO_LLAMADA"); llamada != nullptr) {
        ajustes.llamada = atol(llamada);
    }
    if (const char* error = getenv("FALLA_IO_ERRNO"); error != nullptr) {
        ajustes.error = atoi(error);
    }
    if (const char* cuenta = getenv("FALLA_IO_CUENTA"); cuenta != nullptr) {
        snprintf(ajustes.cuenta, sizeof ajustes.cuenta, "%s", cuenta);
    }
    leidos.store(2);
}

// Whether `fd` is the database's main file or one of its companions.
bool esDeLaBase(int fd) {
    leerAjustes();
    if (ajustes.largoBase == 0 || fd < 0) {
        return false;
    }
    char enlace[64];
    snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
    char ruta[PATH_MAX];
    const ssize_t largo = readlink(enlace, ruta, sizeof ruta - 1);
    if (largo < static_cast<ssize_t>(ajustes.largoBase)) {
        return false;
    }
    ruta[largo] = '\0';
    if (strncmp(ruta, ajustes.base, ajustes.largoBase) != 0) {
        return false;
    }
    const char* resto = ruta + ajustes.largoBase;
    return *resto == '\0' || strcmp(resto, "-journal") == 0 || strcmp(resto, "-wal") == 0 ||
           strcmp(resto, "-shm") == 0;
}

// Counts a call of `clase` on `fd`; true when it is the one that must fail (errno is then set).
bool debeFallar(int fd, int clase) {
    if (!esDeLaBase(fd)) {
        return false;
    }
    const long numero = ++llamadas[clase];
    if (clase == ajustes.clase && numero == ajustes.llamada) {
        errno = ajustes.error;
        return true;
    }
    return false;
}

template <typename F>
F siguiente(const char* nombre) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nombre));
}

__attribute__((destructor)) void escribirCuenta() {
    if (ajustes.cuenta[0] == '\0') {
        return;
    }
    const int fd = open(ajustes.cuenta, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char texto[96];
    const int largo = snprintf(texto, sizeof texto, "lectura %ld\nescritura %ld\n",
                               llamadas[kLectura].load(), llamadas[kEscritura].load());
    if (largo > 0) {
        ssize_t escrito = 0;
        while (escrito < largo) {
            const ssize_t n = write(fd, texto + escrito, static_cast<size_t>(largo - escrito));
            if (n <= 0) {
                break;
            }
            escrito += n;
        }
    }
    close(fd);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* datos, size_t cantidad) {
    static auto real = siguiente<ssize_t (*)(int, void*, size_t)>("read");
    return debeFallar(fd, kLectura) ? -1 : real(fd, datos, cantidad);
}

ssize_t pread(int fd, void* datos, size_t cantidad, off_t desde) {
    static auto real = siguiente<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return debeFallar(fd, kLectura) ? -1 : real(fd, datos, cantidad, desde);
}

ssize_t pread64(int fd, void* datos, size_t cantidad, off64_t desde) {
    static auto real = siguiente<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    return debeFallar(fd, kLectura) ? -1 : real(fd, datos, cantidad, desde);
}

ssize_t write(int fd, const void* datos, size_t cantidad) {
    static auto real = siguiente<ssize_t (*)(int, const void*, size_t)>("write");
    return debeFallar(fd, kEscritura) ? -1 : real(fd, datos, cantidad);
}

ssize_t pwrite(int fd, const void* datos, size_t cantidad, off_t desde) {
    static auto real = siguiente<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return debeFallar(fd, kEscritura) ? -1 : real(fd, datos, cantidad, desde);
}

ssize_t pwrite64(int fd, const void* datos, size_t cantidad, off64_t desde) {
    static auto real = siguiente<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return debeFallar(fd, kEscritura) ? -1 : real(fd, datos, cantidad, desde);
}

int fsync(int fd) {
    static auto real = siguiente<int (*)(int)>("fsync");
    return debeFallar(fd, kEscritura) ? -1 : real(fd);
}

int fdatasync(int fd) {
    static auto real = siguiente<int (*)(int)>("fdatasync");
    return debeFallar(fd, kEscritura) ? -1 : real(fd);
}

}  // extern "C"
