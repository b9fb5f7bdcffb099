#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/objetos_ws.h"
#include "frame/procedencia.h"
#include "frame/web_request.h"

class TWebModule;
class TCuentasGuardadas;

// An action of a program: its name, its path, whether it is the default
// action, and its handler (empty for items that never answer).
struct TAccionItem {
    std::string nombre;
    std::string pathInfo;
    bool porDefecto = false;
    std::function<void(const TWebRequest&, TWebResponse&)> manejador;
};

// The action that answers `pathInfo`: the first item whose path equals it
// without regard to letter case and that has a handler; otherwise the
// default item. A path of "/" counts as empty and matches no item.
const TAccionItem* elegirAccion(const std::vector<TAccionItem>& acciones,
                                const std::string& pathInfo);

// The web module of one request: its action table and the page context that
// the before-dispatch step creates. One module serves one request and is
// dropped with everything the request made.
class TWebModule {
  public:
    explicit TWebModule(std::string directorio) : FDirectorio(std::move(directorio)) {}
    virtual ~TWebModule() = default;

    TWebModule(const TWebModule&) = delete;
    TWebModule& operator=(const TWebModule&) = delete;

    // Runs the before-dispatch step, then the chosen action. A request that `procedencia`
    // shows sent from a page of another site, or to a host the site does not answer to
    // (rechazoDeProcedencia, with the site settings ORIGENESPERMITIDOS and HOSTSPERMITIDOS),
    // runs no action and is answered status 403. A failure that
    // escapes the action replaces the answer with a status 500 page. Either
    // way the request's log file is written at the end (TRegistro::guardar).
    void despachar(const TWebRequest& request, TWebResponse& response);

    const std::vector<TAccionItem>& acciones() const { return FAcciones; }
    // The program's name, as its request counts are labelled (frame/metricas.h).
    const std::string& programa() const { return FPrograma; }
    // The index in acciones() of the action despachar chose; -1 before it chose one.
    int accionElegida() const { return FAccionElegida; }

    std::unique_ptr<TPagina> pagina;
    // Where the request comes from and whom it was sent to; none of it by default.
    TProcedencia procedencia;
    // The connections the process keeps between requests (persistent mode); null in CGI mode,
    // where every request opens its own.
    TConexionesGuardadas* conexionesGuardadas = nullptr;
    // How the page context borrows them (TConexionesGuardadas::prestar).
    TPrestamo prestamo = TPrestamo::Comprobado;

  protected:
    // Creates the page context.
    virtual void WebModuleBeforeDispatch(const TWebRequest& request, TWebResponse& response);

    std::vector<TAccionItem> FAcciones;
    std::string FDirectorio;
    std::string FPrograma;
    int FAccionElegida = -1;
};

// The status 500 page for a failure that escaped an action; the message is
// HTML-escaped, and also written to standard error (the web server's error log).
void respuestaDeFalla(TWebResponse& response, const std::string& mensaje);

// Makes the web module of one request.
using TCrearModulo = std::function<std::unique_ptr<TWebModule>()>;

// The lifecycle of one request, the same in both modes: reads the body (at most kCuerpoMaximo
// bytes) from `entrada` (a bigger one is read to its end, at most kDescarteMaximo bytes, thrown
// away and answered 413 without building a module; one that ends before its declared length is
// answered 400, or 408 when `entrada` went bad before it: the body stopped arriving; neither
// builds a module), builds a fresh module with `crearModulo` (and with it the request's page
// context, current error and log), dispatches, writes the CGI answer to `salida` and drops
// everything the request made. `guardadas` are the process's kept connections (persistent
// mode), lent to the request; null in CGI mode. A failure that escapes answers the status 500
// page. In persistent mode the kept connections are lent unchecked (TPrestamo::SinComprobar):
// a request whose statements found a session gone before anything that may store something was
// sent (TPagina::caidaSinEscribir) is served once more from the start, on connections checked
// or opened anew, and only that second answer is sent. Once the answer is written a request
// that built a module is counted (contarPeticion, frame/metricas.h) in its page's DIRTEMP: its
// action, status, error code and time; before the request ends (the process's exit under CGI,
// the end of the request under FastCGI), so a scrape sent after an answer arrived counts it.
// `cuentas`, when given, is the counts file the process keeps mapped (persistent mode). What
// the request leaves to do once its answer is out (TPagina::trasResponder) is handed to
// `despues` when given, holding what it needs, for the caller to run once the answer has gone;
// without `despues` it runs right after the answer is written. Returns 0, or 1 when the answer
// could not be written.
int atenderPeticion(const TEntornoCgi& entorno, std::istream& entrada, std::ostream& salida,
                    const TCrearModulo& crearModulo, TConexionesGuardadas* guardadas = nullptr,
                    TCuentasGuardadas* cuentas = nullptr, std::function<void()>* despues = nullptr);

// The main of a program. Started as a FastCGI responder (frame/fastcgi.h), it serves requests
// one after another with connections kept between them, until the web server stops it;
// otherwise it serves the one CGI request of the process environment. Returns the exit code.
int servirPrograma(const TCrearModulo& crearModulo);

// The CGI variables of the current process environment.
TEntornoCgi entornoDelProceso();
