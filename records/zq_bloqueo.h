#pragma once

#include <memory>
#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/transaccion.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The unit in which a save or an undo checks a document and writes what the checks allow: one
// transaction on the warehouse connection that holds the document's lock, so that the saves
// and undos of other devices on the same document wait for it and then see what it wrote (no
// over-pick, no location below zero).

// Holds the lock of document `codigo` of kind `tipo` until `transaccion` ends:
//  - PostgreSQL: a transaction advisory lock keyed by the kind and the code;
//  - MySQL and MariaDB: the row (kind, code) of the lock table, written (bloquearConEscritura);
//  - SQLite: the transaction already holds the database's write lock; nothing runs.
// A lock not had within the transaction's bound fails the statement: throws DBError.
void bloquearDocumento(TVelQuery& q, const TTransaccion& transaccion, TTipoOperacion tipo,
                       int codigo);

// MySQL and MariaDB: holds the row (`clase`, `clave`) of the lock table ZQMBLOQUEOS until the
// transaction ends, by writing it (inserted the first time, its count raised after). A row
// read FOR UPDATE holds back the writers of one server only; on a Galera cluster a writer on
// another node goes on, and only rows written meet at the commit: of two units that wrote the
// same lock row on two nodes, one commits and the other fails (error 1213), whole. Where the
// lock table is missing, the row of code `clave` of host table `tablaAnfitrion` is read FOR
// UPDATE instead, which holds on a single server. Throws DBError.
void bloquearConEscritura(TVelQuery& q, int clase, int clave, const std::string& tablaAnfitrion);

// MySQL and MariaDB: inserts the row (`clase`, `clave`) of the lock table with a count of 0
// when it is missing, committed at once (automatic commit). A row that a unit inserted and then
// rolled back leaves the units that waited for it holding gap locks on its place; two of them
// inserting it again deadlock, and one device would be refused for no conflict of its own. A
// row committed beforehand is only ever locked as a row. Failures are ignored: without the lock
// table the host row is locked instead, and a broken connection fails the unit that follows.
void crearFilaBloqueo(TVelQuery& q, int clase, int clave);

// Begins the unit of document `codigo` on the page's warehouse connection (on MySQL and MariaDB
// after crearFilaBloqueo for the document), waiting up to
// `pagina.esperaBloqueo()` for the lock. When it cannot be had (the wait ran out, the
// connection failed), sets error 400 for `tipo` and answers null; the caller then writes
// nothing. Everything the caller writes inside is kept only if it confirms the unit
// (confirmarUnidad); dropping it otherwise rolls everything back.
std::unique_ptr<TTransaccion> abrirUnidadDocumento(TPagina& pagina, TTipoOperacion tipo,
                                                   int codigo);

// Keeps what the unit wrote when no error is set; a commit that fails sets error 400 for
// `tipo` (then nothing was stored). With an error set it does nothing: the unit is rolled back
// when it ends.
void confirmarUnidad(TPagina& pagina, TTransaccion& unidad, TTipoOperacion tipo);
