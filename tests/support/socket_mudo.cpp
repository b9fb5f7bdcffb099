/*
 * Accepts connections on a free loopback port and neither reads from them nor answers, so a client
 * is left waiting. A thread holds them open until the given seconds pass or the destructor sets
 * the stop flag, then closes them all.
 */
#include "support/socket_mudo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

TSocketMudo::TSocketMudo(int segundos) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;
    socklen_t largo = sizeof direccion;
    if (escucha_ < 0 ||
        ::bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(escucha_, 16) != 0 ||
        ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        if (escucha_ >= 0) {
            ::close(escucha_);
        }
        throw std::runtime_error("no port for the silent socket");
    }
    puerto_ = ntohs(direccion.sin_port);
    hilo_ = std::thread([this, segundos] { atender(segundos); });
}

TSocketMudo::~TSocketMudo() {
    fin_ = true;
    hilo_.join();
    ::close(escucha_);
}

void TSocketMudo::atender(int segundos) {
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    std::vector<int> conexiones;
    while (!fin_ && std::chrono::steady_clock::now() < hasta) {
        pollfd espera{.fd = escucha_, .events = POLLIN, .revents = 0};
        // Waiting at most 100 ms lets the loop notice the flag or the deadline when no client
        // comes; a blocking accept would hold up the destructor's join.
        if (::poll(&espera, 1, 100) == 1) {
            const int conexion = ::accept(escucha_, nullptr, nullptr);
            if (conexion >= 0) {
                conexiones.push_back(conexion);
            }
        }
    }
    // Set before the closing, so it is already true when a client sees its connection end.
    cerrado_ = true;
    for (const int conexion : conexiones) {
        ::close(conexion);
    }
}
