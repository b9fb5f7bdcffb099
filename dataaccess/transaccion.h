#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dataaccess/DBobj.h"
#include "dataaccess/db_error.h"
#include "dataaccess/motor_sql.h"

class TOdbcConexion;
class TTurnoEscritura;

// One transaction on the ODBC connection of a DBConn (the kind it last connected with); every
// statement object on that connection works inside it while it lasts.
//  - SQLite: the writer's turn among the programs' processes (TTurnoEscritura, waiting up to
//    `segundosEspera`), then "BEGIN IMMEDIATE" takes the database's write lock, waiting for
//    other writers as long as the data source's busy timeout (its Timeout setting) allows;
//    when either cannot, the constructor throws a DBError. The turn lasts until the
//    transaction ends. SQLite rolls the transaction back by itself at some failed statements
//    (a full disk, an I/O error, no memory); every later statement on the connection then
//    throws without running (TOdbcConexion::transaccionPerdida).
//  - PostgreSQL: automatic commit off, so the next statement begins the transaction; a lock
//    the transaction waits for longer than `segundosEspera` fails the statement (the session's
//    lock_timeout, set before the transaction begins when it differs from the one the session
//    has, TOdbcConexion::segundosBloqueo; it then holds for the session's statements outside
//    transactions too).
//  - MySQL and MariaDB: automatic commit off; row locks wait up to `segundosEspera`
//    (innodb_lock_wait_timeout of the session). On a Galera node the transaction also begins
//    with a savepoint (kMarcaUnidad) that confirmar looks for before it commits.
// A transaction not confirmed is rolled back by the destructor, which never throws; automatic
// commit is then on again. Not copyable.
class TTransaccion {
  public:
    // REQUIRES: `conexion` is connected through ODBC; `segundosEspera` at least 1. Throws
    // DBError.
    TTransaccion(DBConn& conexion, int segundosEspera);
    ~TTransaccion();
    TTransaccion(const TTransaccion&) = delete;
    TTransaccion& operator=(const TTransaccion&) = delete;

    // Commits what the transaction wrote. Throws DBError, and commits nothing, also when the
    // server rolled the transaction back at a failed statement that its caller went past
    // (TOdbcConexion::transaccionPerdida); the destructor then ends the transaction. Once the
    // server has answered the commit it does not throw for a connection lost afterwards. On a
    // Galera node it also throws when the commit was reported done but the transaction's
    // writes went nowhere (its write-set was not written).
    void confirmar();

    TMotorSql motor() const { return FMotor; }

  private:
    // Sends one of the transaction's own orders (BEGIN, SET, SAVEPOINT, COMMIT, ROLLBACK) on a
    // statement of its own. Throws DBError.
    void enviarOrden(const std::string& orden);
    // On a Galera node, the session's last written write-set (WSREP_LAST_WRITTEN_GTID);
    // nullopt elsewhere.
    std::optional<std::string> ultimoGtidEscrito();
    // On a Galera node: throws the lost-conflict error when the transaction running now is no
    // longer the one the unit began (its savepoint kMarcaUnidad is gone).
    void confirmarUnidadEntera();
    void deshacer() noexcept;
    // SQLite: waits for the writer's turn on the connection's main database file.
    void tomarTurno(int segundosEspera);

    static constexpr const char* kMarcaUnidad = "zq_unidad";

    std::shared_ptr<TOdbcConexion> FConexion;
    TMotorSql FMotor;
    bool FAbierta = false;
    std::optional<std::string> FGtidAntes;    // at the start, on a Galera node
    std::unique_ptr<TTurnoEscritura> FTurno;  // SQLite, while the transaction lasts
};
