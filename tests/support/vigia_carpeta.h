#pragma once

#include <filesystem>
#include <map>
#include <string>

// Counts, through inotify, how many times files are put in place in one folder while it
// watches: a file written directly (closed after writing) or renamed into the folder counts
// once each time. Lets a test see how often a program wrote a file without timing anything.
class TVigiaCarpeta {
  public:
    // Starts watching `carpeta`; fails the test (ADD_FAILURE) when inotify cannot watch it.
    explicit TVigiaCarpeta(const std::filesystem::path& carpeta);
    ~TVigiaCarpeta();
    TVigiaCarpeta(const TVigiaCarpeta&) = delete;
    TVigiaCarpeta& operator=(const TVigiaCarpeta&) = delete;

    // How many times `nombre` was written or renamed into the folder since the watch began;
    // the events are read once, so call it after what writes has finished.
    int escrituras(const std::string& nombre);

  private:
    void leerEventos();

    int FDescriptor = -1;
    std::map<std::string, int> FEscrituras;
};
