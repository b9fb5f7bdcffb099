#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/lineas_json.h"

// The log of one request: time-stamped lines kept in memory and written
// whole to "<folder>/log<suffix>.txt" once, when the request ends, so the file
// always holds the lines of the latest request that wrote it. The file is
// what rewriting it after every line would leave, without paying a write and
// a rename for each line.
class TRegistro {
  public:
    // `carpeta` is where the log file goes; it can be set later, once the
    // site settings are known.
    explicit TRegistro(std::filesystem::path carpeta = {});
    // Writes what is still pending (guardar), so a request that ends by an
    // exception leaves its log too.
    ~TRegistro();

    TRegistro(const TRegistro&) = delete;
    TRegistro& operator=(const TRegistro&) = delete;

    void setCarpeta(std::filesystem::path carpeta) { FCarpeta = std::move(carpeta); }
    const std::filesystem::path& carpeta() const { return FCarpeta; }

    // Appends "hh:mm:ss:zz - <mensaje>" with the local time. The log file
    // "<carpeta>/log<sufijo>.txt" is due to hold every line so far; guardar
    // writes it. With no folder set the line stays in memory only.
    void escribirLog(std::string_view mensaje, std::string_view sufijo = "");

    // Writes each log file that escribirLog left due, once, with the lines it
    // was due to hold (in Windows-1252, each ended by CR LF), replacing the
    // file; then nothing is due. Called when the request ends. Never fails: a
    // file that cannot be written is skipped, and why goes to standard error.
    void guardar() noexcept;

    // How many log files this log has written (guardar), for tests.
    int escrituras() const { return FEscrituras; }

    // Appends the member "log" to the answer: every line in order, as
    // JSON strings, the first without a leading comma.
    void logAJson(TLineas& lineas) const;

    const TLineas& lineasLog() const { return FLineasLog; }

    // Drops every line after the first `cuantas` (lines of an answer built and then given
    // up); the log files due hold at most those.
    void volverA(std::size_t cuantas);

  private:
    std::filesystem::path FCarpeta;
    TLineas FLineasLog;
    // The log files due and how many of the first lines each holds.
    std::vector<std::pair<std::filesystem::path, std::size_t>> FPendientes;
    int FEscrituras = 0;
};

// The time stamp of a log line: hours, minutes and seconds with two digits,
// milliseconds with at least two ("07", "45", "123"), joined by ":".
std::string formatoHoraLog(int hora, int minuto, int segundo, int milisegundo);

// The local time of `instante` as formatoHoraLog writes it.
std::string horaLog(std::chrono::system_clock::time_point instante);

// The folder of the running program file, with a trailing "/": the link
// /proc/self/exe is resolved, so a program started through a symbolic link
// still finds the files beside its real file.
std::string directorioPrograma();

// Writes `contenido` to `archivo`, replacing it. A file that this function
// left there before (a regular file of the process's user, mode 0600, one
// name) is rewritten in place, under an exclusive lock on it that concurrent
// writers take in turn, so the file ends as one writer's whole text (a reader
// at that very moment may see the new text over the old one's tail). Anything
// else in its place, or no file, gets a new temporary file of an unpredictable
// name beside it (mode 0600, created exclusively, so a file or link planted
// there is never followed) renamed over the target: a link in the target's
// place is replaced, not followed, and a file of other permissions or of
// another user is replaced, not written into. Throws std::runtime_error,
// naming the file and what is missing, when it cannot be written.
void guardarArchivo(const std::filesystem::path& archivo, std::string_view contenido);
