#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "frame/web_module.h"

// What the action benchmarks share: a throwaway site (a SQLite database with
// the project's schema, its ODBC settings and site.cfg) and running one
// action in this process as the web server would.

// The folder of the site prepared by prepararSitio, ending in "/".
const std::string& carpetaSitio();

// Creates the site in a new temporary folder: the schema, then the rows that
// `escribirDatos` writes as SQL, a data source BENCH on it and a site.cfg
// with `claves` added. Sets ODBCSYSINI and ODBCINI for this process.
void prepararSitio(const std::function<void(std::ostream&)>& escribirDatos,
                   const std::string& claves = "");

// Runs the action of `ruta` with the form `cuerpo` as device PDA1 on every
// iteration of `state`; stops with an error when an answer carries an error.
void medirAccion(benchmark::State& state,
                 const std::function<std::unique_ptr<TWebModule>(const std::string&)>& modulo,
                 const std::string& ruta, const std::string& cuerpo);

// Runs the registered benchmarks on a site prepared by `preparar`, then
// removes the site. The body of each benchmark program's main.
int correrBenchmarks(int argc, char** argv, const std::function<void()>& preparar);
