#pragma once

// The subcommands of `deposito` other than instalar (instalar.h). Each prints what it did on
// standard output and throws TRechazo (sitio.h) for what it refuses, with the reason.

#include <optional>
#include <string>
#include <string_view>

#include "deposito/instalar.h"
#include "deposito/sitio.h"

// --- Devices and assignments (dispositivos.cpp) -------------------------------------------------

// The kinds of work a document is assigned for; the values are ZQM00009.tipo_operativa.
enum class TTipoAsignacion { Ingreso = 1, Reserva = 2, Salida = 3 };

// "reserva", "salida", "ingreso"; nothing for any other text.
std::optional<TTipoAsignacion> tipoAsignacion(std::string_view texto);

// Registers device `nombre` in ZQM00001 with the code after the highest. Refuses an empty name,
// one the device's cookie cannot carry, and one already registered.
void altaDispositivo(TSitio& sitio, const std::string& nombre);
// Removes device `nombre` and its assignments. Refuses a name not registered.
void bajaDispositivo(TSitio& sitio, const std::string& nombre);
// Without a name: every device with its number of assignments by kind. With one: that
// device's assignments. Refuses a name not registered.
void listarDispositivos(TSitio& sitio, const std::string& nombre);
// Assigns (or, `alta` false, unassigns) document `documento` of kind `tipo` to device
// `dispositivo`. Refuses an unknown device, an unknown document or one of another kind, an
// assignment already there (alta) or not there (baja).
void asignar(TSitio& sitio, bool alta, int documento, const std::string& dispositivo,
             TTipoAsignacion tipo);

// --- The check of the module's data (verificar.cpp) --------------------------------------------

// Runs every check in one read-only transaction where the engine has it, prints each with its
// outcome and the rows of each violation; true when there is none.
bool verificar(TSitio& sitio);
// One line per check, for --help.
std::string descripcionVerificaciones();

// --- The journal of saves and removals (diario.cpp) ---------------------------------------------

// What `deposito diario` shows: the rows of a device, of a document (the field `codigo`), of an
// article (the field `articuloCodigo`, or the barcode `articulo`) and of a span of local time
// (`desde` and `hasta` compared with ZQM00051.fecha, `hasta` taken whole); "" leaves a filter
// out.
struct TFiltroDiario {
    std::string dispositivo;
    std::string documento;
    std::string articulo;
    std::string desde;
    std::string hasta;
    int limite = 100;
};

// Whether `texto` is a moment as the journal writes its fecha, cut after its day, hour,
// minute, second or a digit of its milliseconds ("2027-01-03", "2027-01-03 10:00").
bool esFechaDiario(std::string_view texto);
// Prints the newest `filtro.limite` journal rows that pass the filter, oldest first, one
// aligned line each, and how many it printed.
void leerDiario(TSitio& sitio, const TFiltroDiario& filtro);
// Removes the keys and journal rows past their retention (DIASCLAVES, DIASDIARIO), in batches,
// and prints how many of each.
void purgarDiario(TSitio& sitio);

// --- Backups (respaldo.cpp) ----------------------------------------------------------------------

// SQLite: writes a consistent copy of the database to `destino` (which must not exist) with
// VACUUM INTO. PostgreSQL and MariaDB: refuses, naming the tools to use.
void respaldo(TSitio& sitio, const std::string& destino);
