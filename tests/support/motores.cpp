/*
 * Looks each engine up in one table that gives its name and the environment variable for its
 * server's port. The other answers build on that: the port decides whether an engine is
 * configured, and this decides whether there is a reason to skip.
 */
#include "support/motores.h"

#include <cstdlib>

namespace {

// Name and environment variable of each engine, in the order of MotorPrueba.
struct TDatosMotor {
    const char* nombre;
    const char* variable;
};
constexpr TDatosMotor kMotores[] = {
    {"SQLite", ""},
    {"PostgreSQL", "DEPOSITO_PG_PORT"},
    {"MariaDB", "DEPOSITO_MARIADB_PORT"},
};

const TDatosMotor& datosDe(MotorPrueba motor) {
    // The enum's value is the index and nothing checks its range, so a new engine needs its row at
    // the same position.
    return kMotores[static_cast<int>(motor)];
}

}  // namespace

std::vector<MotorPrueba> motoresDePrueba(std::span<const MotorPrueba> admitidos) {
    return {admitidos.begin(), admitidos.end()};
}

std::string puertoDe(MotorPrueba motor) {
    const std::string variable = datosDe(motor).variable;
    // An unset variable and an empty one both end as no port.
    const char* puerto = variable.empty() ? nullptr : std::getenv(variable.c_str());
    return puerto != nullptr ? puerto : "";
}

bool motorConfigurado(MotorPrueba motor) {
    return motor == MotorPrueba::SQLite || !puertoDe(motor).empty();
}

std::string motivoSinServidor(MotorPrueba motor) {
    if (motorConfigurado(motor)) {
        return "";
    }
    return nombreDe(motor) + " has no server in this run: set " + variableDe(motor) +
           " to the port of a test server";
}

std::string variableDe(MotorPrueba motor) {
    return datosDe(motor).variable;
}

std::string nombreDe(MotorPrueba motor) {
    return datosDe(motor).nombre;
}

std::string nombreMotor(const ::testing::TestParamInfo<MotorPrueba>& info) {
    return nombreDe(info.param);
}

void PrintTo(MotorPrueba motor, std::ostream* salida) {
    *salida << nombreDe(motor);
}
