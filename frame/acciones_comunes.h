#pragma once

#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The common checks of the JSON actions. Each failing check replaces
// errorActual with the catalogue error for `tipo`, so when several fail
// the last one is reported.

// Document code below 1: error 1.
void verificarCodigo(TPagina& pagina, TTipoOperacion tipo);

// Empty device cookie: error 401.
void verificarDispositivo(TPagina& pagina, TTipoOperacion tipo);

// Not connected: error 404. Connected, a device cookie that names no
// registered device: error 401 (a failure of that look-up: error 400).
void verificarConexion(TPagina& pagina, TTipoOperacion tipo);
