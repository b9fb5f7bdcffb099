// Key generation: the next free key of a table, reserved by inserting a row
// that holds only the key. The unique key of the table is the guard between
// concurrent writers: a key becomes the caller's only when its insert works.

#include "dataaccess/VelQuery.h"

namespace {

// The highest key of the column plus 1; 1 on an empty table.
int siguienteClave(TVelQuery& q, const std::string& tabla, const std::string& clave) {
    q.SetActive(false);
    q.SQL.Clear();
    q.SQL.Add("SELECT MAX(" + clave + ") AS MaxCodigo From " + tabla);
    q.SetActive(true);
    const int siguiente = (q.Eof() ? 0 : q.FieldByName("MaxCodigo").AsInteger()) + 1;
    q.SetActive(false);
    return siguiente;
}

void insertarClave(TVelQuery& q, const std::string& tabla, const std::string& clave, int valor) {
    q.SetActive(false);
    q.SQL.Clear();
    q.SQL.Add("INSERT INTO " + tabla + " (" + clave + ") Values (");
    q.SQL.Add(std::to_string(valor) + ")");
    q.ExecSQL();
}

// Deletes the row of key `valor` and inserts it again holding only the key.
int reservarDeNuevo(TVelQuery& q, const std::string& tabla, const std::string& clave, int valor) {
    q.SetActive(false);
    q.SQL.Clear();
    q.SQL.Add("delete from " + tabla);
    q.SQL.Add("where " + clave + " = " + std::to_string(valor));
    q.ExecSQL();
    insertarClave(q, tabla, clave, valor);
    q.SetActive(false);
    q.SQL.Clear();
    return valor;
}

DBError sinClave(const std::string& tabla, const std::string& ultimo) {
    return DBError("No se pudo reservar una clave en " + tabla + ": " + ultimo, "HY000", 0);
}

}  // namespace

int TVelQuery::ProximoCodigo(const std::string& Tabla, int ValorID,
                             const std::string& nombre_clave) {
    if (ValorID != 0) {
        return reservarDeNuevo(*this, Tabla, nombre_clave, ValorID);
    }
    int candidato = siguienteClave(*this, Tabla, nombre_clave);
    std::string ultimo;
    for (int intento = 0; intento < kIntentosClave; ++intento, ++candidato) {
        try {
            insertarClave(*this, Tabla, nombre_clave, candidato);
            return candidato;
        } catch (const DBError& e) {
            ultimo = e.what();  // taken by another writer, most likely
        }
    }
    throw sinClave(Tabla, ultimo);
}

int TVelQuery::ProximoCodigoNombre(const std::string& Tabla, const std::string& campo,
                                   int ValorID) {
    if (!sirveSentencias()) {
        return 0;
    }
    if (ValorID != 0) {
        return reservarDeNuevo(*this, Tabla, campo, ValorID);
    }
    std::string ultimo;
    for (int intento = 0; intento < kIntentosClave; ++intento) {
        const int candidato = siguienteClave(*this, Tabla, campo);
        try {
            insertarClave(*this, Tabla, campo, candidato);
            return candidato;
        } catch (const DBError& e) {
            ultimo = e.what();
        }
    }
    throw sinClave(Tabla, ultimo);
}
