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
