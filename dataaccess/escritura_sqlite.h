#pragma once

// Whether the process can write an SQLite database: the file itself, and the folder that holds
// it, where SQLite makes its journal (and, in WAL mode, its -wal and -shm files) beside the
// file. A database the web server's user can read but not write answers queries and fails
// every save; this names what is missing instead.

#include <memory>
#include <string>

#include "dataaccess/DBobj.h"

class TOdbcConexion;

// The file of the main database of the SQLite session `conexion` (PRAGMA database_list); "" for
// a database in memory or a temporary one. Throws DBError.
std::string archivoSqlite(const std::shared_ptr<TOdbcConexion>& conexion);

// Why this process cannot write the SQLite database of `conexion` (its current kind), naming the
// file or folder and what is missing: "La base de datos /x/d.db no se puede escribir: el usuario
// www-data (uid 33) no tiene permiso de escritura en la carpeta /x (SQLite escribe allí sus
// archivos -journal, -wal y -shm)". "" when it can, and for a connection that is not open, is
// not SQLite or has no file. Never throws.
std::string problemaDeEscrituraSqlite(const DBConn& conexion);
