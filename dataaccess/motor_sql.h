#pragma once

#include <string>

// The engine families whose sessions, transactions and locks differ. A connection works out its
// own when it opens (TOdbcConexion::motor).
enum class TMotorSql { SQLite, PostgreSQL, MySQL, Otro };

// The engine family of a driver's product name ("SQLite", "PostgreSQL", "MariaDB", "MySQL"):
// MySQL for MariaDB too; Otro for any other name. Never throws.
TMotorSql motorDeProducto(const std::string& producto);
