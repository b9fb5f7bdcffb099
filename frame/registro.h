#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "frame/lineas_json.h"

// The log of one request: time-stamped lines kept in memory and rewritten
// whole to "<folder>/log<suffix>.txt" after every new line, so the file always
// holds the lines of the latest request that wrote it.
class TRegistro {
  public:
    // `carpeta` is where the log file goes; it can be set later, once the
    // site settings are known.
    explicit TRegistro(std::filesystem::path carpeta = {});

    void setCarpeta(std::filesystem::path carpeta) { carpeta_ = std::move(carpeta); }
    const std::filesystem::path& carpeta() const { return carpeta_; }

    // Appends "hh:mm:ss:zz - <mensaje>" with the local time and rewrites the
    // log file. Never fails: a file that cannot be written is skipped.
    void escribirLog(std::string_view mensaje, std::string_view sufijo = "");

    // Appends the member "log" to the answer: every line in order, as
    // JSON strings, the first without a leading comma.
    void logAJson(TLineas& lineas) const;

    const TLineas& lineasLog() const { return lineasLog_; }

  private:
    std::filesystem::path carpeta_;
    TLineas lineasLog_;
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

// Writes `contenido` to `archivo`, replacing it. The text is written to a
// temporary file beside it and renamed, so a concurrent reader never sees a
// half-written file. Throws std::runtime_error when it cannot be written.
void guardarArchivo(const std::filesystem::path& archivo, std::string_view contenido);
