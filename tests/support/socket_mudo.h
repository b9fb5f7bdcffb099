#pragma once

#include <atomic>
#include <string>
#include <thread>

// A TCP port on 127.0.0.1 that accepts connections and never says a word: a database server
// that hangs before its greeting. Connections are held open until `segundos` after the start
// (or the object's end), then closed, so that a client without a timeout of its own is also
// released in the end. Not copyable.
class TSocketMudo {
  public:
    // Throws std::runtime_error when no port can be had.
    explicit TSocketMudo(int segundos);
    ~TSocketMudo();
    TSocketMudo(const TSocketMudo&) = delete;
    TSocketMudo& operator=(const TSocketMudo&) = delete;

    std::string puerto() const { return std::to_string(puerto_); }
    // Whether it has already closed its connections: a client that failed before this failed
    // on a bound of its own.
    bool cerrado() const { return cerrado_; }

  private:
    void atender(int segundos);

    int escucha_ = -1;
    int puerto_ = 0;
    std::atomic<bool> fin_{false};
    std::atomic<bool> cerrado_{false};
    std::thread hilo_;
};
