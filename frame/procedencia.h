#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/web_request.h"

// Where a request says it comes from and whom it was sent to: what a browser adds to every
// request a page makes, and the scheme it came by.
struct TProcedencia {
    std::string origen;       // the Origin header (HTTP_ORIGIN), "" when absent
    std::string sitioFetch;   // the Sec-Fetch-Site header (HTTP_SEC_FETCH_SITE), "" when absent
    std::string host;         // the Host header (HTTP_HOST), "" when absent
    std::string esquema;      // "https" when HTTPS is on or REQUEST_SCHEME says so; else "http"
    std::string direccion{};  // the client's address (REMOTE_ADDR), "" when absent
};

TProcedencia procedenciaDe(const TEntornoCgi& entorno);

// The site settings that widen or narrow who may call the programs.
struct TPermisosProcedencia {
    // ORIGENESPERMITIDOS: origins of other sites ("https://portal.example:8443") whose pages
    // may call the programs; "null" lets pages with no origin (a local file, a sandboxed frame).
    std::vector<std::string> origenes;
    // HOSTSPERMITIDOS: the host names the programs answer to, with or without a port; empty
    // answers to any.
    std::vector<std::string> hosts;
};

// The settings from their comma-separated texts; blanks around each entry and empty entries go.
TPermisosProcedencia permisosDeProcedencia(std::string_view origenes, std::string_view hosts);

// Why a request is refused, or "" when it may run. Refused: a Host that is not among the allowed
// ones (when there is a list), an Origin that is neither the request's own (scheme and Host)
// nor an allowed one, "null" among them, and, without an Origin, a Sec-Fetch-Site of
// "cross-site". A request without those headers (the devices' pages, scripts) runs.
std::string rechazoDeProcedencia(const TProcedencia& procedencia,
                                 const TPermisosProcedencia& permisos);
