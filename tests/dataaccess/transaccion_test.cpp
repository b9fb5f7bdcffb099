// Transactions of the statement layer on real databases: what they keep and drop, how a key
// taken by another row is told apart from other failures, and how a second writer waits.

#include "dataaccess/transaccion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "dataaccess/VelQuery.h"
#include "dataaccess/proximo_codigo.h"
#include "dataaccess/turno_escritura.h"
#include "support/base_datos_prueba.h"

namespace {

class TransaccionEnMotor : public BaseDatosPrueba {
  protected:
    int contar(const std::string& tabla) {
        TVelQuery q(conexion, true);
        q.SQL.Add("select count(*) from " + tabla);
        q.SetActive(true);
        return q.Fields(0).AsInteger();
    }

    // A second session on the fixture's database.
    void conectarOtra(DBConn& otra) {
        TDBParameters parametros;
        parametros.Alias = conexion.Alias;
        ASSERT_TRUE(otra.Connect(parametros, "")) << otra.ultimoError();
    }

    // The failure of `sql`, run through ExecSQL on the fixture's connection.
    DBError fallaDe(const std::string& sql) {
        try {
            ejecutar(sql);
        } catch (const DBError& e) {
            return e;
        }
        ADD_FAILURE() << "no failure: " << sql;
        return DBError("", "", 0);
    }
};

TEST_P(TransaccionEnMotor, WhatIsNotConfirmedIsRolledBack) {
    const std::string tabla = tablaNueva("trans");
    ejecutar("create table " + tabla + " (a integer primary key)");
    {
        TTransaccion t(conexion, 5);
        ejecutar("insert into " + tabla + " values (1)");
    }
    EXPECT_EQ(0, contar(tabla));
    {
        TTransaccion t(conexion, 5);
        ejecutar("insert into " + tabla + " values (2)");
        t.confirmar();
    }
    EXPECT_EQ(1, contar(tabla));
    ejecutar("insert into " + tabla + " values (3)");  // automatic commit is back
    EXPECT_EQ(2, contar(tabla));
}

// A key reservation retries on a taken key inside the transaction of a save: the refused insert
// must leave the transaction usable, and must be told apart from other failures.
TEST_P(TransaccionEnMotor, ATakenKeyIsToldApartAndTheTransactionGoesOn) {
    const std::string tabla = tablaNueva("clave");
    ejecutar("create table " + tabla + " (a integer primary key, b varchar(5) not null)");
    ejecutar("insert into " + tabla + " values (1, 'x')");
    TTransaccion t(conexion, 5);
    EXPECT_TRUE(esClaveRepetida(fallaDe("insert into " + tabla + " values (1, 'y')")));
    EXPECT_FALSE(esClaveRepetida(fallaDe("insert into " + tabla + " values (5, null)")));
    EXPECT_FALSE(esClaveRepetida(fallaDe("insert into no_such_table values (1)")));
    ejecutar("insert into " + tabla + " values (2, 'y')");
    t.confirmar();
    EXPECT_EQ(2, contar(tabla));
}

// On PostgreSQL a unit's lock wait is the session's lock_timeout, set when a unit asks for
// another value than the session has, and kept for the units after it.
TEST_P(TransaccionEnMotor, APostgresUnitsLockWaitIsTheSessionsLockTimeout) {
    if (GetParam() != MotorPrueba::PostgreSQL) {
        GTEST_SKIP() << "lock_timeout is PostgreSQL's";
    }
    const auto espera = [this] {
        TVelQuery q(conexion, true);
        q.SQL.Add("SHOW lock_timeout");
        q.SetActive(true);
        return q.Fields(0).AsString();
    };
    for (const int segundos : {7, 7, 3}) {
        TTransaccion t(conexion, segundos);
        EXPECT_EQ(espera(), std::to_string(segundos) + "s");
        t.confirmar();
    }
    EXPECT_EQ(espera(), "3s") << "the setting stays after the unit";
}

// While one transaction holds a row (on SQLite: the database), a second one that wants it waits
// up to its limit and then fails; nothing of it is stored.
TEST_P(TransaccionEnMotor, ASecondWriterWaitsUpToItsLimitThenFails) {
    const std::string tabla = tablaNueva("espera");
    ejecutar("create table " + tabla + " (a integer primary key, b integer)");
    ejecutar("insert into " + tabla + " values (1, 0)");
    DBConn otra;
    ASSERT_NO_FATAL_FAILURE(conectarOtra(otra));

    TTransaccion primera(conexion, 5);
    ejecutar("update " + tabla + " set b = 1 where a = 1");
    EXPECT_THROW(
        {
            TTransaccion segunda(otra, 1);
            TVelQuery q(otra, true);
            q.SQL.Add("update " + tabla + " set b = 2 where a = 1");
            q.ExecSQL();
        },
        DBError);
    primera.confirmar();
    TVelQuery q(conexion, true);
    q.SQL.Add("select b from " + tabla + " where a = 1");
    q.SetActive(true);
    EXPECT_EQ(1, q.Fields(0).AsInteger());
}

// A save reads a balance after it has waited for a lock another unit held: the read must see
// what that unit committed meanwhile, not what the database held at the save's first read.
// SQLite lets one writer in at a time, so a committed write cannot land inside a unit there.
TEST_P(TransaccionEnMotor, AReadInsideAUnitSeesWhatAnotherUnitCommittedAfterItsFirstRead) {
    if (GetParam() == MotorPrueba::SQLite) {
        GTEST_SKIP() << "SQLite has one writer at a time";
    }
    const std::string tabla = tablaNueva("leido");
    ejecutar("create table " + tabla + " (a integer primary key, b integer)");
    ejecutar("insert into " + tabla + " values (1, 3)");
    DBConn otra;
    ASSERT_NO_FATAL_FAILURE(conectarOtra(otra));
    const auto leer = [&] {
        TVelQuery q(conexion, true);
        q.SQL.Add("select b from " + tabla + " where a = 1");
        q.SetActive(true);
        return q.Fields(0).AsInteger();
    };

    TTransaccion unidad(conexion, 5);
    EXPECT_EQ(3, leer());
    {
        TTransaccion deOtro(otra, 5);
        TVelQuery q(otra, true);
        q.SQL.Add("update " + tabla + " set b = 0 where a = 1");
        q.ExecSQL();
        deOtro.confirmar();
    }
    EXPECT_EQ(0, leer()) << "a read inside the unit answered an old value";
    unidad.confirmar();
}

// On SQLite the writers of all processes take turns on a lock file beside the database before
// they ask for SQLite's write lock: the turn is held while a transaction lasts, whichever way it
// ends, and a writer that cannot have it in time fails as SQLite's own lock would.
TEST_P(TransaccionEnMotor, OnSQLiteATransactionHoldsTheWritersTurnWhileItLasts) {
    if (GetParam() != MotorPrueba::SQLite) {
        GTEST_SKIP() << "the writers' turn is SQLite's";
    }
    TVelQuery lista(conexion, true);
    lista.SQL.Add("PRAGMA database_list");
    lista.SetActive(true);
    const std::string archivo = lista.Fields(2).AsString();
    lista.SetActive(false);
    ASSERT_FALSE(archivo.empty());
    const auto turnoLibre = [&archivo] {
        try {
            TTurnoEscritura turno(archivo, 0);
            return turno.tomado();
        } catch (const DBError& e) {
            EXPECT_EQ(e.nativeCode(), 5);
            return false;
        }
    };
    const std::string tabla = tablaNueva("turno");
    ejecutar("create table " + tabla + " (a integer primary key)");

    EXPECT_TRUE(turnoLibre());
    {
        TTransaccion t(conexion, 5);
        EXPECT_FALSE(turnoLibre());
        ejecutar("insert into " + tabla + " values (1)");
        t.confirmar();
        EXPECT_TRUE(turnoLibre());
    }
    {
        TTransaccion t(conexion, 5);
        EXPECT_FALSE(turnoLibre());
    }
    EXPECT_TRUE(turnoLibre());

    // A second writer waits for its turn up to its limit and then fails; nothing of it stays.
    {
        TTurnoEscritura otro(archivo, 0);
        EXPECT_THROW(TTransaccion(conexion, 1), DBError);
    }
    EXPECT_TRUE(turnoLibre());
    EXPECT_EQ(1, contar(tabla));

    // Where the lock file cannot be made, writers go without a turn.
    EXPECT_FALSE(TTurnoEscritura("/no/existe/deposito.db", 1).tomado());
}

// Two transactions that lock two rows in opposite orders deadlock; MariaDB rolls the whole of
// one back (error 1213, also what a Galera cluster reports when a write loses to another
// node's). A caller that goes past that failure must not be able to run more of the unit nor
// confirm it: what it ran next would be a transaction of its own, and committing it would keep
// half of the unit. Elsewhere a deadlock undoes only the statement (psqlODBC rolls back to a
// savepoint of its own), so the victim may go on and confirm what it holds.
TEST_P(TransaccionEnMotor, ADeadlockVictimConfirmsNothingOrKeepsItsWholeUnit) {
    if (GetParam() == MotorPrueba::SQLite) {
        GTEST_SKIP() << "SQLite has one writer at a time: no deadlock between two";
    }
    const std::string tabla = tablaNueva("abrazo");
    const std::string marcas = tablaNueva("marca");
    ejecutar("create table " + tabla + " (a integer primary key, b integer)");
    ejecutar("create table " + marcas + " (quien integer, paso integer)");
    ejecutar("insert into " + tabla + " values (1, 0)");
    ejecutar("insert into " + tabla + " values (2, 0)");

    struct TResultado {
        bool fallaVista = false;  // the second update failed with a rolled-back transaction
        bool confirmada = false;  // confirmar() did not throw
    };
    // Unit `quien` marks its start, holds row `primera`, then wants row `segunda`; when that
    // fails it goes on as a caught failure would, marks again and tries to confirm.
    const auto unidad = [&](DBConn& db, int quien, int primera, int segunda,
                            std::atomic<int>& listos, TResultado& r) {
        TTransaccion t(db, 10);
        TVelQuery q(db, true);
        const auto correr = [&q](const std::string& sql) {
            nuevaSentencia(q, {sql});
            q.ExecSQL();
        };
        correr("insert into " + marcas + " values (" + std::to_string(quien) + ", 1)");
        correr("update " + tabla + " set b = " + std::to_string(quien) +
               " where a = " + std::to_string(primera));
        ++listos;
        while (listos < 2) {
            std::this_thread::yield();
        }
        try {
            correr("update " + tabla + " set b = " + std::to_string(quien) +
                   " where a = " + std::to_string(segunda));
        } catch (const DBError& e) {
            r.fallaVista = true;
            EXPECT_EQ(GetParam() == MotorPrueba::MariaDB, esTransaccionDeshecha(e)) << e.what();
        }
        try {
            correr("insert into " + marcas + " values (" + std::to_string(quien) + ", 2)");
            EXPECT_FALSE(r.fallaVista && GetParam() == MotorPrueba::MariaDB)
                << "a statement ran after the transaction was rolled back";
        } catch (const DBError& e) {
            EXPECT_TRUE(r.fallaVista && GetParam() == MotorPrueba::MariaDB) << e.what();
            EXPECT_EQ("40000", e.sqlState()) << e.what();
        }
        try {
            t.confirmar();
            r.confirmada = true;
        } catch (const DBError& e) {
            EXPECT_TRUE(esTransaccionDeshecha(e)) << e.what();
        }
    };

    DBConn otra;
    ASSERT_NO_FATAL_FAILURE(conectarOtra(otra));
    std::atomic<int> listos = 0;
    TResultado uno;
    TResultado dos;
    std::thread hilo([&] { unidad(otra, 2, 2, 1, listos, dos); });
    unidad(conexion, 1, 1, 2, listos, uno);
    hilo.join();

    ASSERT_NE(uno.fallaVista, dos.fallaVista) << "exactly one of the two is the victim";
    const TResultado& victima = uno.fallaVista ? uno : dos;
    const int quienVictima = uno.fallaVista ? 1 : 2;
    const TResultado& otraUnidad = uno.fallaVista ? dos : uno;
    EXPECT_TRUE(otraUnidad.confirmada);
    TVelQuery q(conexion, true);
    nuevaSentencia(
        q, {"select count(*) from " + marcas + " where quien = " + std::to_string(quienVictima)});
    q.SetActive(true);
    const int marcasVictima = q.Fields(0).AsInteger();
    if (GetParam() == MotorPrueba::MariaDB) {
        EXPECT_FALSE(victima.confirmada);
        EXPECT_EQ(0, marcasVictima) << "nothing of the victim's unit stays";
    } else {
        EXPECT_TRUE(victima.confirmada);
        EXPECT_EQ(2, marcasVictima) << "the victim's unit stays whole";
    }
}

// SQLite rolls a transaction back by itself at some failed statements (a full disk, an I/O
// error, no memory; a trigger's RAISE(ROLLBACK) stands in for them here), and what runs after
// would be stored statement by statement: from the failure on, the unit's statements, reads too,
// fail without running, and it cannot be confirmed. A failure that undoes only the statement
// leaves the unit going on. Either way the connection works as before once the unit ends.
TEST_P(TransaccionEnMotor, OnSQLiteAFailureThatEndedTheTransactionStopsTheUnit) {
    if (GetParam() != MotorPrueba::SQLite) {
        GTEST_SKIP() << "a transaction rolled back by a trigger is SQLite's";
    }
    struct Caso {
        const char* nombre;
        const char* falla;  // what the trigger raises
        bool deshace;       // SQLite ends the transaction
    };
    const Caso casos[] = {
        {"rolled back", "RAISE(ROLLBACK, 'falla que deshace')", true},
        {"statement undone", "RAISE(ABORT, 'falla de la sentencia')", false},
        {"statement stopped", "RAISE(FAIL, 'falla de la sentencia')", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::string tabla = tablaNueva("deshecha");
        ejecutar("create table " + tabla + " (a integer primary key)");
        ejecutar("create trigger " + tabla + "_falla before insert on " + tabla +
                 " when NEW.a = 9 begin select " + caso.falla + "; end");
        {
            TTransaccion t(conexion, 5);
            ejecutar("insert into " + tabla + " values (1)");
            fallaDe("insert into " + tabla + " values (9)");
            if (caso.deshace) {
                for (const std::string& sql :
                     {"insert into " + tabla + " values (2)", "select count(*) from " + tabla}) {
                    EXPECT_EQ("40000", fallaDe(sql).sqlState()) << sql;
                }
                EXPECT_THROW(t.confirmar(), DBError);
            } else {
                ejecutar("insert into " + tabla + " values (2)");
                t.confirmar();
            }
        }
        EXPECT_EQ(caso.deshace ? 0 : 2, contar(tabla));
        ejecutar("insert into " + tabla + " values (3)");  // automatic commit
        {
            TTransaccion t(conexion, 5);
            ejecutar("insert into " + tabla + " values (4)");
            t.confirmar();
        }
        EXPECT_EQ(caso.deshace ? 2 : 4, contar(tabla));
    }
}

// On a Galera cluster a key inserted on another node at the same moment can make an automatic
// commit insert fail with error 1213 instead of a duplicate key; a key reservation takes the
// next number then. Inside a transaction the same failure ends the reservation, and the
// transaction cannot be confirmed. A trigger stands in for the other node here.
TEST_P(TransaccionEnMotor, AKeyInsertThatLostToAnotherWriterMovesOnOnlyOutsideATransaction) {
    if (GetParam() != MotorPrueba::MariaDB) {
        GTEST_SKIP() << "error 1213 is MariaDB's";
    }
    const std::string tabla = tablaNueva("nodo");
    ejecutar("create table " + tabla + " (codigo integer primary key, b integer)");
    ejecutar("insert into " + tabla + " values (1, 0)");
    ejecutar("create trigger " + tabla + "_otro_nodo before insert on " + tabla +
             " for each row begin if NEW.codigo = 2 then signal sqlstate '40001' set "
             "mysql_errno = 1213, message_text = 'lost to another node'; end if; end");
    TVelQuery q(conexion, true);
    {
        TTransaccion t(conexion, 5);
        try {
            reservarClave(q, tabla, 0, "codigo");
            ADD_FAILURE() << "a reservation inside a transaction went past error 1213";
        } catch (const DBError& e) {
            EXPECT_TRUE(esTransaccionDeshecha(e)) << e.what();
        }
        EXPECT_THROW(t.confirmar(), DBError);
    }
    EXPECT_EQ(3, reservarClave(q, tabla, 0, "codigo"));
}

PROBAR_EN_MOTORES(TransaccionEnMotor);

TEST(ClaveTomada, WhichFailuresMeanAnotherWriterTookTheKey) {
    struct Caso {
        const char* nombre;
        DBError error;
        bool deshecha;      // esTransaccionDeshecha
        bool tomadaSuelta;  // esClaveTomada outside a transaction
        bool tomadaDentro;  // esClaveTomada inside one
    };
    const Caso casos[] = {
        {"MariaDB duplicate key", DBError("Duplicate entry", "23000", 1062), false, true, true},
        {"PostgreSQL unique violation", DBError("duplicate key", "23505", 7), false, true, true},
        {"MariaDB deadlock or lost certification", DBError("Deadlock found", "40001", 1213), true,
         true, false},
        {"PostgreSQL deadlock", DBError("deadlock detected", "40P01", 7), false, false, false},
        {"PostgreSQL serialization failure", DBError("could not serialize", "40001", 7), false,
         false, false},
        {"MariaDB lock wait timeout", DBError("Lock wait timeout", "HY000", 1205), false, false,
         false},
        {"lost connection", DBError("gone away", "08S01", 2006), false, false, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(caso.deshecha, esTransaccionDeshecha(caso.error));
        EXPECT_EQ(caso.tomadaSuelta, esClaveTomada(caso.error, false));
        EXPECT_EQ(caso.tomadaDentro, esClaveTomada(caso.error, true));
    }
}

TEST(ConexionCaida, WhichFailuresMeanTheSessionIsGone) {
    struct Caso {
        const char* nombre;
        DBError error;
        bool caida;
    };
    const Caso casos[] = {
        {"psqlODBC, connection dead", DBError("no connection to the server", "08S01", 35), true},
        {"PostgreSQL, ended by the administrator", DBError("terminating", "57P01", 7), true},
        {"PostgreSQL, crash of another backend", DBError("terminating", "57P02", 7), true},
        {"not open", errorSinConexion(), true},
        {"MariaDB, server gone away", DBError("gone away", "HY000", 2006), true},
        {"MariaDB, lost connection", DBError("Lost connection", "HY000", 2013), true},
        {"MariaDB, lost connection, with the reason", DBError("Lost connection", "HY000", 2055),
         true},
        {"MariaDB, connection killed", DBError("Connection was killed", "70100", 1927), true},
        {"MariaDB, socket already closed", DBError("Write error: Broken pipe (32)", "HY000", 5014),
         true},
        {"MariaDB, query killed", DBError("Query execution was interrupted", "70100", 1317), false},
        {"MariaDB, server shutting down", DBError("Server shutdown", "08S01", 1053), true},
        {"PostgreSQL, statement cancelled", DBError("canceling statement", "57014", 7), false},
        {"PostgreSQL, unique violation", DBError("duplicate key", "23505", 7), false},
        {"MariaDB, deadlock", DBError("Deadlock found", "40001", 1213), false},
        {"SQLite, locked", DBError("database is locked", "HY000", 5), false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(caso.caida, esConexionCaida(caso.error));
    }
}

TEST(MotorDeProducto, NamesOfTheDrivers) {
    EXPECT_EQ(TMotorSql::SQLite, motorDeProducto("SQLite"));
    EXPECT_EQ(TMotorSql::PostgreSQL, motorDeProducto("PostgreSQL"));
    EXPECT_EQ(TMotorSql::MySQL, motorDeProducto("MariaDB"));
    EXPECT_EQ(TMotorSql::MySQL, motorDeProducto("MySQL"));
    EXPECT_EQ(TMotorSql::Otro, motorDeProducto("ACCESS"));
}

}  // namespace
