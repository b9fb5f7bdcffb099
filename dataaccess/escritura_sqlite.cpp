/*
 * Asks an open SQLite session which file holds its main database, then asks the operating system
 * whether the process may write that file and, after it, the folder around it. The first check
 * that fails becomes a Spanish sentence with the reason; an empty text covers the cases with
 * nothing to report, among them an exception met on the way.
 */
#include "dataaccess/escritura_sqlite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/archivo.h"
#include "dataaccess/odbc.h"

std::string archivoSqlite(const std::shared_ptr<TOdbcConexion>& conexion) {
    TOdbcSentencia sentencia(conexion);
    sentencia.ejecutar("PRAGMA database_list");
    std::string nombre;
    std::string archivo;
    while (sentencia.siguiente()) {
        // Attached databases have rows of their own here, so the row is chosen by its name (column
        // 2) before its path (column 3) is read.
        if (sentencia.leerTexto(2, nombre) && nombre == "main") {
            sentencia.leerTexto(3, archivo);
            break;
        }
    }
    return archivo;
}

namespace {

// Whether the process's effective user may do `modo` on `ruta`; errno tells why not.
bool puede(const std::filesystem::path& ruta, int modo) {
    return ::faccessat(AT_FDCWD, ruta.c_str(), modo, AT_EACCESS) == 0;
}

}  // namespace

std::string problemaDeEscrituraSqlite(const DBConn& conexion) {
    try {
        const std::shared_ptr<TOdbcConexion> odbc = conexion.conexion(conexion.tipo);
        if (odbc == nullptr || odbc->motor() != TMotorSql::SQLite) {
            return "";
        }
        const std::filesystem::path archivo = archivoSqlite(odbc);
        if (archivo.empty()) {
            return "";
        }
        const std::string inicio =
            "La base de datos " + archivo.string() + " no se puede escribir: ";
        if (!puede(archivo, W_OK)) {
            // Kept before the message is built, since the calls that build it may change errno.
            const int error = errno;
            return inicio + (error == EACCES ? "el usuario " + usuarioDelProceso() +
                                                   " no tiene permiso de escritura en el archivo"
                                             : motivoDeEscritura(archivo, error));
        }
        const std::filesystem::path carpeta = archivo.parent_path();
        // Creating a file in a folder takes search permission as well as write permission.
        if (!puede(carpeta, W_OK | X_OK)) {
            return inicio + motivoDeEscritura(carpeta, errno) +
                   " (SQLite escribe allí sus archivos -journal, -wal y -shm)";
        }
    } catch (const std::exception&) {
        // Nothing to tell: the statements themselves will report what fails.
    }
    return "";
}
