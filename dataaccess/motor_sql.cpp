/*
 * Sorts a database product name into an engine family by looking for a known word anywhere in it,
 * in upper or lower case.
 */
#include "dataaccess/motor_sql.h"

#include "base/texto.h"

TMotorSql motorDeProducto(const std::string& producto) {
    const std::string p = mayusculas(producto);
    if (p.find("SQLITE") != std::string::npos) {
        return TMotorSql::SQLite;
    }
    if (p.find("POSTGRES") != std::string::npos) {
        return TMotorSql::PostgreSQL;
    }
    if (p.find("MARIADB") != std::string::npos || p.find("MYSQL") != std::string::npos) {
        return TMotorSql::MySQL;
    }
    return TMotorSql::Otro;
}
