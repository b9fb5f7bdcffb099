#pragma once

// Column helpers: adding a column to a table, and writing one value into every row. The
// statements run on `q` through q.ExecSQL (its SQL text is replaced); `q` is left closed, and
// failures are reported only through the result.

#include <string>

#include "dataaccess/campo.h"
#include "dataaccess/sentencia.h"

// Runs "alter table <tabla> add <campo> <type>" with the type of `tipo`: ftString
// "varchar(<largo>)", ftInteger "integer", ftFloat the dialect's DoubleDef(), ftDateTime "date".
// True when it executed; false when the database refused it (the column exists, say) or for any
// other type, for which nothing is executed.
bool agregarColumna(TSentencia& q, const std::string& campo, const std::string& tabla,
                    TFieldType tipo, int largo);

// Probes for the column with "select <campo> from <tabla>" and "where 1 = 0": true when the
// probe runs, else the result of agregarColumna with the same arguments.
bool asegurarColumna(TSentencia& q, const std::string& campo, const std::string& tabla,
                     TFieldType tipo, int largo);

// Runs "update <tabla> set <campo> = <literal>" (every row). The literal: the dialect's
// StrQuoted(valor) for ftString; for ftInteger a whole number and for ftFloat a number ("." as
// separator, blanks around allowed), written back in plain decimal. False, with nothing
// executed, for any other type or a value that is not such a number (an empty one included);
// else whether it executed.
bool asignarEnTodasLasFilas(TSentencia& q, const std::string& campo, const std::string& tabla,
                            const std::string& valor, TFieldType tipo);
