#include "dataaccess/proximo_codigo.h"

namespace {

// The highest key of the column plus 1; 1 on an empty table.
int siguienteClave(TSentencia& q, const std::string& tabla, const std::string& clave) {
    nuevaSentencia(q, {"SELECT MAX(" + clave + ") AS MaxCodigo From " + tabla});
    q.SetActive(true);
    const int siguiente = (q.Eof() ? 0 : q.FieldByName("MaxCodigo").AsInteger()) + 1;
    q.SetActive(false);
    return siguiente;
}

void insertarClave(TSentencia& q, const std::string& tabla, const std::string& clave, int valor) {
    nuevaSentencia(
        q, {"INSERT INTO " + tabla + " (" + clave + ") Values (", std::to_string(valor) + ")"});
    q.ExecSQL();
}

// Deletes the row of key `valor` and inserts it again holding only the key.
int reservarDeNuevo(TSentencia& q, const std::string& tabla, const std::string& clave, int valor) {
    nuevaSentencia(q, {"delete from " + tabla, "where " + clave + " = " + std::to_string(valor)});
    q.ExecSQL();
    insertarClave(q, tabla, clave, valor);
    nuevaSentencia(q);
    return valor;
}

// A new key: the maximum plus 1, the next number after every refused insert, or with `releer`
// the maximum read again before every insert after the first.
int reservarNueva(TSentencia& q, const std::string& tabla, const std::string& clave, bool releer) {
    int candidato = siguienteClave(q, tabla, clave);
    std::string ultimo;
    for (int intento = 0; intento < kIntentosClave; ++intento) {
        if (releer && intento > 0) {
            candidato = siguienteClave(q, tabla, clave);
        }
        try {
            insertarClave(q, tabla, clave, candidato);
            return candidato;
        } catch (const DBError& e) {
            if (!esClaveTomada(e, q.enTransaccion())) {
                throw;  // not a taken key: trying more numbers would not help
            }
            ultimo = e.what();
            ++candidato;
        }
    }
    throw DBError("No se pudo reservar una clave en " + tabla + ": " + ultimo, "HY000", 0);
}

}  // namespace

int reservarClave(TSentencia& q, const std::string& tabla, int valorId, const std::string& clave) {
    return valorId != 0 ? reservarDeNuevo(q, tabla, clave, valorId)
                        : reservarNueva(q, tabla, clave, false);
}

int reservarClaveReleyendo(TSentencia& q, const std::string& tabla, const std::string& clave,
                           int valorId) {
    return valorId != 0 ? reservarDeNuevo(q, tabla, clave, valorId)
                        : reservarNueva(q, tabla, clave, true);
}
