/*
 * Tallies inotify events by file name for one folder. The kernel queues them from construction on,
 * and each escrituras() call drains that queue into the map before answering, so counts add up
 * across calls.
 */
#include "support/vigia_carpeta.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

TVigiaCarpeta::TVigiaCarpeta(const std::filesystem::path& carpeta)
    : FDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FDescriptor < 0 ||
        ::inotify_add_watch(FDescriptor, carpeta.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "cannot watch " << carpeta << ": " << std::strerror(errno);
    }
}

TVigiaCarpeta::~TVigiaCarpeta() {
    if (FDescriptor >= 0) {
        ::close(FDescriptor);
    }
}

void TVigiaCarpeta::leerEventos() {
    // The alignment lets the raw bytes be read in place as inotify_event records.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t leidos = ::read(FDescriptor, buffer.data(), buffer.size());
        if (leidos <= 0) {
            return;  // no more events (EAGAIN), or nothing watched
        }
        for (ssize_t inicio = 0; inicio < leidos;) {
            const auto* evento = reinterpret_cast<const inotify_event*>(buffer.data() + inicio);
            if (evento->mask & IN_Q_OVERFLOW) {
                ADD_FAILURE() << "inotify lost events";
            }
            // Events without a name, such as a queue overflow, have len 0 and count for no file.
            if (evento->len > 0) {
                ++FEscrituras[evento->name];
            }
            // Records vary in size: len covers the name and its padding, so this lands on the next
            // header.
            inicio += static_cast<ssize_t>(sizeof(inotify_event) + evento->len);
        }
    }
}

int TVigiaCarpeta::escrituras(const std::string& nombre) {
    if (FDescriptor >= 0) {
        leerEventos();
    }
    return FEscrituras[nombre];
}
