#pragma once

#include "frame/objetos_ws.h"
#include "frame/web_request.h"

// The health check a monitor calls (action "/salud" of both programs): it needs no device
// cookie and reads no request field. It opens the connections as every action does and runs
// one statement on the warehouse database, a count of the devices table (so a database without
// the module's tables fails too). Answers "application/json":
//   200 {"estado": "bien", "motor": "<product>", "milisegundos": <connect and statement>}
//   503 {"estado": "<what failed>", "motor": "<product or empty>", "milisegundos": <...>}
// where what failed is "sin configuracion" (site.cfg unreadable or its alias unusable), "sin
// conexion" (the database cannot be reached) or "falla de consulta" (the statement failed). The
// answer names no data source, user, path or driver message: the reason of a failure goes to
// standard error (the web server's error log). Never throws.
void atenderSalud(TPagina& pagina, const TWebRequest& request, TWebResponse& response);
