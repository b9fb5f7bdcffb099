#pragma once

#include <functional>
#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/transaccion.h"
#include "frame/objetos_ws.h"
#include "frame/tipo_operacion.h"

// The unit in which a save or an undo checks a document and writes what the checks allow: one
// transaction on the warehouse connection that holds the document's lock, so that the saves
// and undos of other devices on the same document wait for it and then see what it wrote (no
// over-pick, no location below zero).

// Holds the lock (`clase`, `clave`) until `transaccion` ends:
//  - PostgreSQL: a transaction advisory lock keyed by the two numbers;
//  - MySQL and MariaDB: the row (`clase`, `clave`) of the lock table, written
//    (bloquearConEscritura, with host table `tablaAnfitrion`);
//  - SQLite: the transaction already holds the database's write lock; nothing runs.
// A lock not had within the transaction's bound fails the statement: throws DBError.
void bloquearEnTransaccion(TVelQuery& q, const TTransaccion& transaccion, int clase, int clave,
                           const std::string& tablaAnfitrion);

// Holds the lock of document `codigo` of kind `tipo` until `transaccion` ends
// (bloquearEnTransaccion keyed by the kind's number and the code; the host row is the
// document's header, BELKO063A for receiving and BELKO085 otherwise).
void bloquearDocumento(TVelQuery& q, const TTransaccion& transaccion, TTipoOperacion tipo,
                       int codigo);

// MySQL and MariaDB: holds the row (`clase`, `clave`) of the lock table ZQMBLOQUEOS until the
// transaction ends, by writing it (inserted the first time, its count raised after). A row
// read FOR UPDATE holds back the writers of one server only; on a Galera cluster a writer on
// another node goes on, and only rows written meet at the commit: of two units that wrote the
// same lock row on two nodes, one commits and the other fails (kMysqlConflicto), whole. Where the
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

// The steps of a unit, run once the document's lock is held; `unidad` is the unit's own
// transaction, for the further locks the steps take (bloquearStockArticulo).
using TPasosUnidad = std::function<void(const TTransaccion& unidad)>;

// Runs `pasos` as the unit of document `codigo` of kind `tipo`, when no error is set yet: begins
// the unit on the page's warehouse connection (on MySQL and MariaDB after crearFilaBloqueo for
// the document), waits up to `pagina.esperaBloqueo()` for the document's lock and runs the
// steps. What they wrote is kept only when they leave no error set and the commit works.
// Error 400 for `tipo` is set when the lock cannot be had, when a step lets a failure through
// (throws) and when the commit fails; the steps do not run without the lock. On every way out
// but a kept unit, the unit is rolled back: an error answer leaves nothing of it stored.
// For a save or removal (pagina.escritura active, frame/zq_peticiones.h): once the lock is held, a
// key of the request recorded for the device answers its recorded answer, or error 37 when it was
// recorded for other fields, and the steps do not run; before the commit the unit also writes
// the journal row and, with a key, builds the whole answer and records it under the key. The
// unit is not kept when either fails.
void ejecutarUnidadDocumento(TPagina& pagina, TTipoOperacion tipo, int codigo,
                             const TPasosUnidad& pasos);
