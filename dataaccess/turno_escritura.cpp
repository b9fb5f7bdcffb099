#include "dataaccess/turno_escritura.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "dataaccess/db_error.h"

std::string TTurnoEscritura::archivoDe(const std::string& baseDeDatos) {
    return baseDeDatos + "-escritores";
}

TTurnoEscritura::TTurnoEscritura(const std::string& baseDeDatos, int segundos) {
    const std::string archivo = archivoDe(baseDeDatos);
    FDescriptor = ::open(archivo.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (FDescriptor < 0) {
        return;  // no turn: SQLite's own lock still lets one writer in at a time
    }
    // flock(2) waits without a bound, so the turn is asked for without waiting and asked again
    // after a pause that starts at 50 microseconds and grows to 2 ms: a few times a
    // millisecond, against the driver's 10 ms.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    auto pausa = std::chrono::microseconds(50);
    while (::flock(FDescriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(FDescriptor);
            FDescriptor = -1;
            return;
        }
        if (std::chrono::steady_clock::now() >= limite) {
            ::close(FDescriptor);
            throw errorSqliteOcupada();
        }
        std::this_thread::sleep_for(pausa);
        pausa = std::min(pausa * 2, std::chrono::microseconds(2000));
    }
}

TTurnoEscritura::~TTurnoEscritura() {
    if (FDescriptor >= 0) {
        ::close(FDescriptor);  // lets the turn go
    }
}
