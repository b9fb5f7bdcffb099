#include "frame/registro.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "frame/codificacion.h"

namespace {

void dosCifras(std::string& salida, int valor) {
    salida += static_cast<char>('0' + (valor / 10) % 10);
    salida += static_cast<char>('0' + valor % 10);
}

}  // namespace

TRegistro::TRegistro(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {}

void TRegistro::escribirLog(std::string_view mensaje, std::string_view sufijo) {
    lineasLog_.push_back(horaLog(std::chrono::system_clock::now()) + " - " + std::string(mensaje));
    if (carpeta_.empty()) {
        return;
    }
    try {
        guardarArchivo(carpeta_ / ("log" + std::string(sufijo) + ".txt"),
                       utf8ACp1252(textoDeLineas(lineasLog_)));
    } catch (const std::exception&) {
        // The log never stops a request; the line stays in memory.
    }
}

void TRegistro::logAJson(TLineas& lineas) const {
    lineas.push_back(",\"log\": [");
    bool primera = true;
    for (const auto& linea : lineasLog_) {
        lineas.push_back(std::string(primera ? "" : ",") + "\"" + textoJson(linea) + "\"");
        primera = false;
    }
    lineas.push_back("]");
}

std::string formatoHoraLog(int hora, int minuto, int segundo, int milisegundo) {
    std::string salida;
    salida.reserve(12);
    dosCifras(salida, hora);
    salida += ':';
    dosCifras(salida, minuto);
    salida += ':';
    dosCifras(salida, segundo);
    salida += ':';
    if (milisegundo < 100) {
        dosCifras(salida, milisegundo);
    } else {
        salida += std::to_string(milisegundo);
    }
    return salida;
}

std::string horaLog(std::chrono::system_clock::time_point instante) {
    const std::time_t segundos = std::chrono::system_clock::to_time_t(instante);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(instante.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&segundos, &local);
    return formatoHoraLog(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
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

void guardarArchivo(const std::filesystem::path& archivo, std::string_view contenido) {
    const std::string temporal =
        archivo.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("No se pudo escribir " + archivo.string() + ": " +
                                 std::strerror(errno));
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
    if (!ok || std::rename(temporal.c_str(), archivo.c_str()) != 0) {
        const int errorFinal = ok ? errno : error;
        ::unlink(temporal.c_str());
        throw std::runtime_error("No se pudo escribir " + archivo.string() + ": " +
                                 std::strerror(errorFinal));
    }
}
