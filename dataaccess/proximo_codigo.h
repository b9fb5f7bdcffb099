#pragma once

// Key generation: the next free key of a table, reserved by inserting a row that holds only the
// key; the caller fills the row afterwards. The unique key of the table is the guard between
// concurrent writers: a key becomes the caller's only when its insert works. The statements run
// on `q` (its SQL text is replaced).

#include <string>
#include <utility>
#include <vector>

#include "dataaccess/sentencia.h"

// Further columns of a row inserted with its key, each with its value as SQL text, in order.
using TColumnasFila = std::vector<std::pair<std::string, std::string>>;

// Appends `columnas` to the column list `nombres` and the value list `valores` of an insert,
// each after a comma.
void agregarColumnas(const TColumnasFila& columnas, std::string& nombres, std::string& valores);

// Most refused inserts in a row before a key reservation gives up. A refusal normally means
// another writer took the key first; a run this long means the insert fails for another reason
// (a lost connection, a column without a default).
inline constexpr int kIntentosClave = 100;

// Reserves a key of column `clave` of `tabla` and returns it. With `valorId` 0 the key is the
// highest one plus 1 (1 on an empty table), read once; a refused insert moves on to the next
// number, and after kIntentosClave refusals in a row DBError is thrown. With another `valorId`
// the row of that key is deleted and inserted again, and `valorId` is returned (the SQL text is
// then left empty). Failures of the maximum query and of the re-reservation are let through.
// When the highest key is already the largest 32-bit number (2147483647), or the next number to
// try would pass it, DBError (SQLSTATE 22003) is thrown and nothing is inserted.
int reservarClave(TSentencia& q, const std::string& tabla, int valorId, const std::string& clave);

// The same job, except that with `valorId` 0 the maximum is read again before every insert, and
// that every statement runs on the statement core (q.ejecutar): a TVelQuery that stamps tables
// (ValidarUpdate) stamps nothing here.
int reservarClaveReleyendo(TSentencia& q, const std::string& tabla, const std::string& clave,
                           int valorId);

// Inserts a whole new row: its key in column `clave`, found as reservarClave finds a new one
// (the highest plus 1, read once, the next number after every refused insert, the same limits),
// and the other columns `columnas` in the same statement, executed through ExecSQL. Returns
// the key. The row is the one reservarClave and an update of those columns would leave, sent as
// one statement instead of two, and never seen holding only its key.
int insertarConClaveNueva(TSentencia& q, const std::string& tabla, const std::string& clave,
                          const TColumnasFila& columnas);
