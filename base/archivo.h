#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The whole content of `archivo`, byte for byte; nullopt when it cannot be opened or read (a
// folder in its place included), with the errno of the failure in `error` when given. Never
// throws for a file that cannot be read.
std::optional<std::string> leerArchivo(const std::filesystem::path& archivo, int* error = nullptr);

// The user the process runs as, for messages: "nombre (uid N)", or "uid N" when the user has no
// name.
std::string usuarioDelProceso();

// Why a file could not be read, in words for an administrator, from the errno of the failure:
// "no existe", "el usuario www-data (uid 33) no tiene permiso de lectura", ...
std::string motivoDeLectura(int error);

// Why nothing could be written in folder `carpeta`, in words for an administrator, from the
// errno of the failure: "la carpeta /x no existe", "el usuario www-data (uid 33) no tiene
// permiso de escritura en la carpeta /x", ...
std::string motivoDeEscritura(const std::filesystem::path& carpeta, int error);

// The programs' own temporary folder, for when the site sets none: "deposito-<uid>" under
// $TMPDIR (when it is an absolute path) or else /tmp, made with mode 0700 when missing. Empty,
// with `problema` naming the folder and saying why, when what stands there is not a folder of
// the process's user closed to everyone else (a link, another user's folder, a folder others may
// enter), or cannot be made.
std::filesystem::path carpetaTemporalPrivada(std::string& problema);
