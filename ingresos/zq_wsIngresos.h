#pragma once

#include <string>

#include "frame/web_module.h"

namespace ingresos {

// The web module of the receiving program: its action table, in table order,
// and one handler per action that answers. Paths that match no action with a
// handler run `default`, which answers a plain text.
class TWebModule1 : public TWebModule {
  public:
    explicit TWebModule1(std::string directorio);

  private:
    // The start shared by the actions on one document: clears the current
    // error, reads the request fields (kCamposQuery or kCamposCuerpo), opens
    // the connections and runs the checks of the document code (error 1), the
    // device cookie (401) and the connection (404). Returns the page context.
    TPagina& iniciarAccion(const TWebRequest& request, int metodo);

    void WebModule1cargoDocumentosAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1cargoAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1salvoLineaAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1borro_lineaAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1getCantidadDePickeosDeDispositivoAction(const TWebRequest& request,
                                                           TWebResponse& response);
    void WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                      TWebResponse& response);
    void WebModule1defaultAction(const TWebRequest& request, TWebResponse& response);
};

}  // namespace ingresos
