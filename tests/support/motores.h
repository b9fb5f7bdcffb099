#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

// The engines the database tests run on, and the one rule of which run in a test run: SQLite
// always; PostgreSQL and MariaDB when the run configures their servers (DEPOSITO_PG_PORT,
// DEPOSITO_MARIADB_PORT: the port of a test server on 127.0.0.1, as scripts/test.sh sets them).
// A suite is instantiated on its engines whatever the run configures, and each test whose
// engine has no server skips itself with a message, so that a missing server shows in the
// results instead of tests silently not running.

enum class MotorPrueba { SQLite, PostgreSQL, MariaDB };

inline constexpr MotorPrueba kTodosLosMotores[] = {MotorPrueba::SQLite, MotorPrueba::PostgreSQL,
                                                   MotorPrueba::MariaDB};

// The engines a parameterized suite is instantiated on: every engine, or `admitidos` when its
// fixture can make its databases on some only. The list is the same in every run: ctest learns
// the test names when the test programs are built, before the test command starts the servers.
std::vector<MotorPrueba> motoresDePrueba(std::span<const MotorPrueba> admitidos = kTodosLosMotores);

// Whether `motor` has a server in this run (SQLite always has).
bool motorConfigurado(MotorPrueba motor);
// The port of the server of `motor` in this run; "" when it has none, and for SQLite.
std::string puertoDe(MotorPrueba motor);
// Why a test of `motor` does not run; "" when it runs.
std::string motivoSinServidor(MotorPrueba motor);

// The environment variable that configures the server of `motor` ("" for SQLite).
std::string variableDe(MotorPrueba motor);
// "SQLite", "PostgreSQL" or "MariaDB", for test names and messages.
std::string nombreDe(MotorPrueba motor);
// The test name of each engine, for INSTANTIATE_TEST_SUITE_P.
std::string nombreMotor(const ::testing::TestParamInfo<MotorPrueba>& info);
// How GoogleTest prints an engine.
void PrintTo(MotorPrueba motor, std::ostream* salida);

// In SetUp or a test body: skips the test when `motor` has no server in this run.
#define SALTAR_SIN_SERVIDOR(motor)                                        \
    if (const std::string motivo_sin_servidor = motivoSinServidor(motor); \
        motivo_sin_servidor.empty()) {                                    \
    } else                                                                \
        GTEST_SKIP() << motivo_sin_servidor

// Runs every test of the parameterized suite `Fixture` on motoresDePrueba(...): each test named
// Motores/<Fixture>.<test>/<engine>.
#define PROBAR_EN_MOTORES(Fixture, ...)                                                           \
    INSTANTIATE_TEST_SUITE_P(Motores, Fixture, ::testing::ValuesIn(motoresDePrueba(__VA_ARGS__)), \
                             nombreMotor)
