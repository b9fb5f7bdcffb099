// Transactions of the statement layer on real databases: what they keep and drop, how a key
// taken by another row is told apart from other failures, and how a second writer waits.

#include "dataaccess/transaccion.h"

#include <gtest/gtest.h>

#include <string>

#include "dataaccess/VelQuery.h"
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

// While one transaction holds a row (on SQLite: the database), a second one that wants it waits
// up to its limit and then fails; nothing of it is stored.
TEST_P(TransaccionEnMotor, ASecondWriterWaitsUpToItsLimitThenFails) {
    const std::string tabla = tablaNueva("espera");
    ejecutar("create table " + tabla + " (a integer primary key, b integer)");
    ejecutar("insert into " + tabla + " values (1, 0)");
    DBConn otra;
    TDBParameters parametros;
    parametros.Alias = conexion.Alias;
    ASSERT_TRUE(otra.Connect(parametros, ""));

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

PROBAR_EN_MOTORES(TransaccionEnMotor);

TEST(MotorDeProducto, NamesOfTheDrivers) {
    EXPECT_EQ(TMotorSql::SQLite, motorDeProducto("SQLite"));
    EXPECT_EQ(TMotorSql::PostgreSQL, motorDeProducto("PostgreSQL"));
    EXPECT_EQ(TMotorSql::MySQL, motorDeProducto("MariaDB"));
    EXPECT_EQ(TMotorSql::MySQL, motorDeProducto("MySQL"));
    EXPECT_EQ(TMotorSql::Otro, motorDeProducto("ACCESS"));
}

}  // namespace
