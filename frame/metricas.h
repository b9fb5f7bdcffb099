#pragma once

// Counts of the requests the programs serve, kept where every process of a program adds to the
// same ones: a file of fixed layout in DIRTEMP, "metricas-<program>-<layout>.bin", mapped shared
// by the process that serves a request and changed only by atomic additions. So the CGI
// processes (one per request) and the FastCGI responders behind one socket all count into one
// file, and a scrape reads what all of them served. The layout's mark in the name (a hash of the
// file format and the program's action names) keeps the file of another version apart; the
// scrape sums every file it finds. The counts start again when DIRTEMP is emptied.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/web_request.h"

class TPagina;

// What one request's work adds to the counts besides itself; the page context holds it.
struct TMedidasPeticion {
    // Connections opened anew because the process's kept one no longer answered.
    int reconexiones = 0;
    // The seconds each unit of work waited for its document's lock.
    std::vector<double> esperasBloqueo;
    // Units that did not get their document's lock within ESPERABLOQUEO, or could not begin.
    int bloqueosFallidos = 0;
};

// One request served.
struct TPeticionServida {
    // The index of the action that answered in the program's action table; -1 when none did.
    int accion = -1;
    int estado = 200;     // the HTTP status of the answer
    int codigo = 0;       // the error code of the answer's error members; 0 without error
    double segundos = 0;  // from the request's arrival to its answer written
};

// Adds `peticion` and `medidas` to the counts of `programa` (whose action table has the names
// `acciones`, in order) in folder `carpeta`, making the file when it is missing. A file that
// cannot be made or mapped (no folder, no space, another user's) leaves the request uncounted:
// the answer never depends on the counts. Never throws.
void contarPeticion(const std::filesystem::path& carpeta, const std::string& programa,
                    const std::vector<std::string>& acciones, const TPeticionServida& peticion,
                    const TMedidasPeticion& medidas) noexcept;

// The counts file a persistent process (FastCGI) keeps mapped between its requests, so that a
// request does not pay for opening and mapping it. The serving loop owns it. Before each count
// it checks that the file's path still names the mapped file: a file removed or replaced (DIRTEMP
// emptied) is mapped again, made anew when missing.
class TCuentasGuardadas {
  public:
    TCuentasGuardadas();
    ~TCuentasGuardadas();
    TCuentasGuardadas(const TCuentasGuardadas&) = delete;
    TCuentasGuardadas& operator=(const TCuentasGuardadas&) = delete;

    // As contarPeticion, through the kept file.
    void contar(const std::filesystem::path& carpeta, const std::string& programa,
                const std::vector<std::string>& acciones, const TPeticionServida& peticion,
                const TMedidasPeticion& medidas) noexcept;

  private:
    struct TMapeada;
    std::unique_ptr<TMapeada> FMapeada;
};

// The counts of every program's files in `carpeta` in the Prometheus text exposition format:
//   deposito_peticiones_total{programa,accion,estado,codigo}   counter
//   deposito_peticion_segundos{programa,accion}                histogram
//   deposito_reconexiones_total{programa}                      counter
//   deposito_espera_bloqueo_segundos{programa}                 histogram
//   deposito_bloqueos_fallidos_total{programa}                 counter
//   deposito_peticiones_sin_lugar_total{programa}              counter: requests past the
//                                                              file's room for label sets
// A request that no action answered has the action "ninguna". Files that are not counts of
// this format are passed over; an empty or missing folder gives the HELP and TYPE lines only.
std::string textoMetricas(const std::filesystem::path& carpeta);

// The action "/metricas": the counts of textoMetricas for the page's DIRTEMP, as
// "text/plain; version=0.0.4". Only clients whose address (`direccion`, REMOTE_ADDR) the site
// setting METRICASDESDE lists (addresses separated by commas; "*" for any) get them; without
// the setting, only 127.0.0.1 and ::1. Any other is answered 403. Reads no request field and
// opens no connection.
void atenderMetricas(TPagina& pagina, const std::string& direccion, TWebResponse& response);
