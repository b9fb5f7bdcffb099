#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/objetos_ws.h"
#include "frame/web_request.h"

class TWebModule;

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
    explicit TWebModule(std::string directorio) : directorio_(std::move(directorio)) {}
    virtual ~TWebModule() = default;

    TWebModule(const TWebModule&) = delete;
    TWebModule& operator=(const TWebModule&) = delete;

    // Runs the before-dispatch step, then the chosen action. A failure that
    // escapes the action replaces the answer with a status 500 page. Either
    // way the request's log file is written at the end (TRegistro::guardar).
    void despachar(const TWebRequest& request, TWebResponse& response);

    const std::vector<TAccionItem>& acciones() const { return acciones_; }

    std::unique_ptr<TPagina> pagina;

  protected:
    // Creates the page context.
    virtual void WebModuleBeforeDispatch(const TWebRequest& request, TWebResponse& response);

    std::vector<TAccionItem> acciones_;
    std::string directorio_;
};

// The status 500 page for a failure that escaped an action; the message is
// HTML-escaped.
void respuestaDeFalla(TWebResponse& response, const std::string& mensaje);

// Serves one CGI request: reads the body (at most kCuerpoMaximo bytes) from
// `entrada`, builds the module with `crearModulo`, dispatches and writes the
// CGI response to `salida`. Returns the process exit code.
int atenderCgi(const TEntornoCgi& entorno, std::istream& entrada, std::ostream& salida,
               const std::function<std::unique_ptr<TWebModule>()>& crearModulo);

// The CGI variables of the current process environment.
TEntornoCgi entornoDelProceso();
