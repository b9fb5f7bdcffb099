#pragma once

// `deposito instalar`: makes the module's tables in a database that holds the host system's
// tables, or brings an older installation up to date, one numbered step at a time.

#include <string>
#include <string_view>
#include <vector>

#include "deposito/sitio.h"

// The host system's tables the programs read; instalar refuses to work without them.
extern const std::vector<std::string> kTablasAnfitrion;

// The statements of a step's text: each ends at a line whose last character is ";" (which is
// left out), except inside a body: between two "$$" (PostgreSQL functions) or between a line
// ending with BEGIN and a line END; or END (SQLite and MariaDB triggers). Blank lines, and
// lines beginning with "--" outside a body, are left out. Each statement keeps its lines.
std::vector<std::vector<std::string>> sentenciasDePaso(std::string_view sql);

// The tables a step's text creates (CREATE TABLE [IF NOT EXISTS] name), in order.
std::vector<std::string> tablasDePaso(std::string_view sql);

// The schema version the database holds: the last step ZQMESQUEMA records, or, in a database
// whose module tables were made before that table existed, the last of the first steps whose
// tables are all there (a step that creates no table ends them); 0 for none. Throws TRechazo
// when only some of a step's tables are there, except on MariaDB, where a step cut short is
// run again.
int versionDelModulo(TSitio& sitio);

// The last version this command knows for the site's engine.
int versionDelComando(const TSitio& sitio);

// Runs instalar and prints what it did on standard output. Throws TRechazo for a database
// without the host tables, one newer than the command, or a failed step (with what was done).
// `hasta`, when above 0, stops at that version (an upgrade one step at a time).
void instalar(TSitio& sitio, int hasta = 0);
