#pragma once

// The numbered steps that make the module's tables, one list per engine, taken from
// db/<engine>/modulo/NNN-name.sql when the command is built.

#include <span>
#include <string_view>

struct TPasoModulo {
    std::string_view motor;   // "sqlite", "postgresql" or "mariadb": the folder under db/
    int numero;               // NNN of the file name: the schema version the step leads to
    std::string_view nombre;  // the file name without ".sql"
    std::string_view sql;     // the file's text
};

// Every step of every engine, by engine and then by number.
std::span<const TPasoModulo> pasosDelModulo();
