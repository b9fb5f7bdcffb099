#include "dataaccess/proximo_codigo.h"

#include <climits>

namespace {

// How a reservation runs: reservarClave executes through q.ExecSQL (so a statement object that
// stamps tables stamps these too); reservarClaveReleyendo reads the maximum before every insert
// and executes on the statement core (q.ejecutar), with no stamping.
struct TModoReserva {
    bool releer;
    bool directo;
};

void ejecutar(TSentencia& q, TModoReserva modo) {
    if (modo.directo) {
        q.ejecutar();
    } else {
        q.ExecSQL();
    }
}

// A key out of the 32-bit range: the column holds no further key.
[[noreturn]] void sinClaves(const std::string& tabla, const std::string& clave, long long valor) {
    throw DBError("cannot reserve a key in " + tabla + ": " + std::to_string(valor) +
                      " does not fit a 32-bit integer (" + clave + ")",
                  "22003", 0);
}

// The highest key of the column plus 1; 1 on an empty table. Throws DBError (22003) when that
// number does not fit in 32 bits.
int siguienteClave(TSentencia& q, const std::string& tabla, const std::string& clave) {
    nuevaSentencia(q, {"SELECT MAX(" + clave + ") AS MaxCodigo From " + tabla});
    q.SetActive(true);
    const long long maximo = q.Eof() ? 0 : q.FieldByName("MaxCodigo").AsLargeInt();
    q.SetActive(false);
    if (maximo >= INT_MAX || maximo < INT_MIN - 1LL) {
        sinClaves(tabla, clave, maximo);
    }
    return static_cast<int>(maximo + 1);
}

void insertarClave(TSentencia& q, const std::string& tabla, const std::string& clave, int valor,
                   TModoReserva modo, const TColumnasFila& columnas = {}) {
    if (columnas.empty()) {
        nuevaSentencia(
            q, {"INSERT INTO " + tabla + " (" + clave + ") Values (", std::to_string(valor) + ")"});
    } else {
        std::string nombres = clave;
        std::string valores = std::to_string(valor);
        agregarColumnas(columnas, nombres, valores);
        nuevaSentencia(q,
                       {"INSERT INTO " + tabla + " (" + nombres + ")", "VALUES (" + valores + ")"});
    }
    ejecutar(q, modo);
}

// Deletes the row of key `valor` and inserts it again holding only the key.
int reservarDeNuevo(TSentencia& q, const std::string& tabla, const std::string& clave, int valor,
                    TModoReserva modo) {
    nuevaSentencia(q, {"delete from " + tabla, "where " + clave + " = " + std::to_string(valor)});
    ejecutar(q, modo);
    insertarClave(q, tabla, clave, valor, modo);
    nuevaSentencia(q);
    return valor;
}

// A new key: the maximum plus 1, the next number after every refused insert, or with `releer`
// the maximum read again before every insert after the first.
int reservarNueva(TSentencia& q, const std::string& tabla, const std::string& clave,
                  TModoReserva modo, const TColumnasFila& columnas = {}) {
    int candidato = siguienteClave(q, tabla, clave);
    std::string ultimo;
    for (int intento = 0; intento < kIntentosClave; ++intento) {
        if (modo.releer && intento > 0) {
            candidato = siguienteClave(q, tabla, clave);
        }
        try {
            insertarClave(q, tabla, clave, candidato, modo, columnas);
            return candidato;
        } catch (const DBError& e) {
            if (!esClaveTomada(e, q.enTransaccion())) {
                throw;  // not a taken key: trying more numbers would not help
            }
            ultimo = e.what();
        }
        if (candidato == INT_MAX) {
            sinClaves(tabla, clave, candidato + 1LL);
        }
        ++candidato;
    }
    throw errorSinReserva("a key", tabla, ultimo);
}

constexpr TModoReserva kPorExecSql{.releer = false, .directo = false};
constexpr TModoReserva kReleyendo{.releer = true, .directo = true};

}  // namespace

void agregarColumnas(const TColumnasFila& columnas, std::string& nombres, std::string& valores) {
    for (const auto& [columna, valor] : columnas) {
        nombres.append(",").append(columna);
        valores.append(" ,").append(valor);
    }
}

int reservarClave(TSentencia& q, const std::string& tabla, int valorId, const std::string& clave) {
    return valorId != 0 ? reservarDeNuevo(q, tabla, clave, valorId, kPorExecSql)
                        : reservarNueva(q, tabla, clave, kPorExecSql);
}

int reservarClaveReleyendo(TSentencia& q, const std::string& tabla, const std::string& clave,
                           int valorId) {
    return valorId != 0 ? reservarDeNuevo(q, tabla, clave, valorId, kReleyendo)
                        : reservarNueva(q, tabla, clave, kReleyendo);
}

int insertarConClaveNueva(TSentencia& q, const std::string& tabla, const std::string& clave,
                          const TColumnasFila& columnas) {
    return reservarNueva(q, tabla, clave, kPorExecSql, columnas);
}
