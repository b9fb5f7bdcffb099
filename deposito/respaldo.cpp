/*
 * Copies a SQLite site database into a new file with one SQL statement run on the site's own
 * connection; for other engines it throws a TRechazo whose text gives the dump commands to use.
 * The engine is checked first and the destination next, so a refused call has not started a copy.
 */
#include <filesystem>
#include <iostream>

#include "deposito/comandos.h"

void respaldo(TSitio& sitio, const std::string& destino) {
    switch (sitio.motor()) {
        case TMotorSql::PostgreSQL:
            throw TRechazo(
                "La base de " + sitio.fuente() +
                " es PostgreSQL: deposito respaldo copia solo bases SQLite. Use pg_dump, que "
                "lee en una transacción propia mientras los programas trabajan:\n"
                "  pg_dump -Fc -h SERVIDOR -U USUARIO -f deposito.dump BASE\n"
                "y para restaurar, en una base vacía:\n"
                "  pg_restore -h SERVIDOR -U USUARIO -d BASE_NUEVA deposito.dump");
        case TMotorSql::MySQL:
            throw TRechazo(
                "La base de " + sitio.fuente() +
                " es MariaDB: deposito respaldo copia solo bases SQLite. Use mariadb-dump, "
                "que con --single-transaction lee una sola foto de las tablas InnoDB:\n"
                "  mariadb-dump --single-transaction -h SERVIDOR -u USUARIO BASE > deposito.sql\n"
                "y para restaurar, en una base vacía:\n"
                "  mariadb -h SERVIDOR -u USUARIO BASE_NUEVA < deposito.sql\n"
                "(mariabackup copia los archivos del servidor entero, para bases grandes).");
        case TMotorSql::SQLite:
            break;
        default:
            throw TRechazo("deposito respaldo copia solo bases SQLite.");
    }
    // The error_code overloads report a bad path here instead of throwing, so the user gets a
    // TRechazo that names the destination. The absolute path, taken from the working directory,
    // then serves the check, the SQL and the messages alike.
    std::error_code ec;
    const std::filesystem::path archivo = std::filesystem::absolute(destino, ec);
    if (ec || destino.empty()) {
        throw TRechazo("No es un archivo de destino: " + destino);
    }
    if (std::filesystem::exists(archivo, ec)) {
        throw TRechazo("Ya existe " + archivo.string() +
                       ": deposito respaldo no reemplaza un archivo; elija otro nombre.");
    }
    // VACUUM INTO reads the database in one read transaction (writers go on in WAL mode) and
    // writes a database file of its own, complete without any -wal file.
    sitio.ejecutar({"VACUUM INTO " + sitio.texto(archivo.string())});
    std::cout << "Copia de " << sitio.fuente() << " escrita en " << archivo.string() << " ("
              << std::filesystem::file_size(archivo, ec) << " bytes).\n";
}
