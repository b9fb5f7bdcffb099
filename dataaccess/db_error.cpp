#include "dataaccess/db_error.h"

#include "base/texto.h"

bool esClaveRepetida(const DBError& error) {
    const std::string& estado = error.sqlState();
    const long nativo = error.nativeCode();
    if (estado == "23505") {
        return true;
    }
    if (estado.starts_with("23") && (nativo == 1062 || nativo == 1586)) {
        return true;
    }
    const std::string mensaje = mayusculas(error.what());
    return nativo == 19 && (mensaje.find("UNIQUE") != std::string::npos ||
                            mensaje.find("PRIMARY KEY") != std::string::npos);
}

bool esTransaccionDeshecha(const DBError& error) {
    return error.nativeCode() == 1213 && error.sqlState() == "40001";
}

bool esClaveTomada(const DBError& error, bool enTransaccion) {
    return esClaveRepetida(error) || (!enTransaccion && esTransaccionDeshecha(error));
}

DBError errorTransaccionPerdida(const std::string& causa) {
    return DBError("La base de datos deshizo la transaccion en una sentencia fallida (" + causa +
                       "): no se ejecuta nada mas de ella",
                   "40000", 0);
}
