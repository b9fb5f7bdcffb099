#pragma once

#include <string>

#include "frame/web_module.h"

namespace reservas {

// The web module of the picking program: its action table, in table order,
// and one handler per action that answers. Paths that match no action with
// a handler run `cargo`, the default action.
class TWebModule1 : public TWebModule {
  public:
    explicit TWebModule1(std::string directorio);

  private:
    void WebModule1cargoAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1borrar_pickeosAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1doy_cajasAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1resSalvoLineaPickeoAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1reservaCargoDocumentosAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1salidasCargoDocumentosAction(const TWebRequest& request, TWebResponse& response);
    void WebModule1getCantidadDeArticulosEnCajaAction(const TWebRequest& request,
                                                      TWebResponse& response);
};

}  // namespace reservas
