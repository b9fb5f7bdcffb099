// The connections a persistent process keeps between requests, on every engine: what is lent
// again, what is not kept, a session the server dropped, lent checked or unchecked, and what
// counts as a request's statement that may have stored something.

#include "dataaccess/conexiones_guardadas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/odbc.h"
#include "support/base_datos_prueba.h"

namespace {

// Each test gets a new fixture object, so `guardadas` starts out empty every time.
class ConexionesGuardadasTest : public BaseDatosPrueba {
  protected:
    // Gives equal settings on each call. The statement timeout is set explicitly so that a test
    // can change just that one value.
    TDBParameters parametros() const {
        TDBParameters p;
        p.Alias = dsnDe(GetParam());
        p.Tipo = BDFireDac;
        p.EsperaSentencia = 30;
        return p;
    }

    // A function that returns a value cannot use ASSERT_TRUE, so a failed connection is reported
    // and still returned.
    std::unique_ptr<DBConn> abrir(const TDBParameters& p) {
        auto nueva = std::make_unique<DBConn>();
        EXPECT_TRUE(nueva->Connect(p, "")) << nueva->ultimoError();
        return nueva;
    }

    // The query lives only for this call, so it is gone before the caller gives the connection
    // back.
    static std::string leer(DBConn& abierta, const std::string& sql) {
        TVelQuery q(abierta, true);
        q.SQL.Add(sql);
        q.SetActive(true);
        return q.Fields(0).AsString();
    }

    // The server's number for the session of `conexion`; "" on SQLite.
    std::string sesion(DBConn& abierta) const {
        switch (GetParam()) {
            case MotorPrueba::PostgreSQL:
                return leer(abierta, "select pg_backend_pid()");
            case MotorPrueba::MariaDB:
                return leer(abierta, "select connection_id()");
            default:
                return "";
        }
    }

    TConexionesGuardadas guardadas;
};

// Follows one connection through the store: kept, refused for other settings, lent, given back,
// and replaced.
TEST_P(ConexionesGuardadasTest, AConnectionGivenBackIsLentAgainForTheSameSettingsOnly) {
    const TDBParameters p = parametros();
    EXPECT_EQ(nullptr, guardadas.prestar(p));

    auto primera = abrir(p);
    // Ownership moves into the store, so the plain pointer is kept only to recognise the same
    // object when it is lent again.
    DBConn* original = primera.get();
    guardadas.devolver(std::move(primera), p);
    EXPECT_EQ(1U, guardadas.cantidad());

    TDBParameters otra = p;
    // A single differing setting, 31 against 30, is enough for a refusal. The kept connection
    // stays in the store, as the next loan shows.
    otra.EsperaSentencia = 31;
    EXPECT_EQ(nullptr, guardadas.prestar(otra));
    auto prestada = guardadas.prestar(p);
    ASSERT_EQ(original, prestada.get());
    // Lending takes the connection out of the store, so it cannot be lent twice at once.
    EXPECT_EQ(0U, guardadas.cantidad());
    EXPECT_EQ("1", leer(*prestada, "select 1"));

    // Given back with changed settings of the same alias: the connection opened with the old
    // ones goes.
    guardadas.devolver(std::move(prestada), p);
    // The count stays at 1, not 2, because the alias is the same.
    guardadas.devolver(abrir(otra), otra);
    EXPECT_EQ(1U, guardadas.cantidad());
    EXPECT_EQ(nullptr, guardadas.prestar(p));
    EXPECT_NE(nullptr, guardadas.prestar(otra));
}

TEST_P(ConexionesGuardadasTest, ATransactionLeftOpenOrAClosedConnectionIsNotKept) {
    const TDBParameters p = parametros();
    auto enTransaccion = abrir(p);
    // Turning autocommit off is enough to make the connection count as having a transaction open;
    // no statement is run.
    enTransaccion->conexion(BDFireDac)->autoConfirmar(false);
    guardadas.devolver(std::move(enTransaccion), p);

    auto cerrada = abrir(p);
    cerrada->DeConnect();
    guardadas.devolver(std::move(cerrada), p);
    // A null pointer is accepted and adds nothing.
    guardadas.devolver(nullptr, p);

    EXPECT_EQ(0U, guardadas.cantidad());
}

TEST_P(ConexionesGuardadasTest, ASessionTheServerDroppedIsNotLentAndANewOneServes) {
    if (GetParam() == MotorPrueba::SQLite) {
        GTEST_SKIP() << "a SQLite file has no server to drop the session";
    }
    const TDBParameters p = parametros();
    auto guardada = abrir(p);
    // The number has to be read now, because the next line hands the connection over to the store.
    const std::string numero = sesion(*guardada);
    guardadas.devolver(std::move(guardada), p);

    ejecutar(GetParam() == MotorPrueba::PostgreSQL ? "select pg_terminate_backend(" + numero + ")"
                                                   : "kill connection " + numero);

    // The store has to notice by itself that the session is dead. It gives null and also discards
    // the connection, so the count falls to 0.
    EXPECT_EQ(nullptr, guardadas.prestar(p));
    EXPECT_EQ(0U, guardadas.cantidad());
    auto nueva = abrir(p);
    EXPECT_NE(numero, sesion(*nueva));
}

// Lent unchecked, a session the server ended costs nothing until its first statement, which
// fails as a lost session; the connection is then not kept.
TEST_P(ConexionesGuardadasTest, LentUncheckedAGoneSessionFailsItsFirstStatementAndIsNotKept) {
    if (GetParam() == MotorPrueba::SQLite) {
        GTEST_SKIP() << "a SQLite file has no server to drop the session";
    }
    const TDBParameters p = parametros();
    auto guardada = abrir(p);
    const std::string numero = sesion(*guardada);
    guardadas.devolver(std::move(guardada), p);
    ejecutar(GetParam() == MotorPrueba::PostgreSQL ? "select pg_terminate_backend(" + numero + ")"
                                                   : "kill connection " + numero);

    auto prestada = guardadas.prestar(p, TPrestamo::SinComprobar);
    ASSERT_NE(nullptr, prestada);
    prestada->ComenzarTramo();
    EXPECT_FALSE(prestada->CaidaSinEscribir());
    try {
        leer(*prestada, "select 1");
        ADD_FAILURE() << "a statement on a session the server ended worked";
    } catch (const DBError& e) {
        EXPECT_TRUE(esConexionCaida(e)) << e.sqlState() << " " << e.nativeCode() << " " << e.what();
    }
    EXPECT_TRUE(prestada->CaidaSinEscribir());
    EXPECT_FALSE(prestada->PuedeHaberEscrito());
    EXPECT_FALSE(prestada->Ocioso());
    guardadas.devolver(std::move(prestada), p);
    EXPECT_EQ(0U, guardadas.cantidad());
}

// Which statements of a stretch may have stored something: all but a plain SELECT, failed
// ones too, and a transaction begun. ComenzarTramo forgets them.
TEST_P(ConexionesGuardadasTest, WhatMayHaveStoredSomething) {
    struct Caso {
        const char* sql;
        bool puedeHaberEscrito;
    };
    const Caso casos[] = {
        {"select 1", false},
        {"\r\n  SELECT count(*) FROM (select 1 as n) q", false},
        {"delete from tabla_inexistente", true},
        // A semicolon may separate a second statement: counted as one that may write.
        {"select ';' as texto", true},
        {"with q as (select 1 as n) select n from q", true},
    };
    const TDBParameters p = parametros();
    auto abierta = abrir(p);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.sql);
        abierta->ComenzarTramo();
        TVelQuery q(*abierta, true);
        q.SQL.Add(caso.sql);
        try {
            q.SetActive(true);
            q.SetActive(false);
        } catch (const DBError&) {
            // A refused statement counts as one that may have written.
        }
        EXPECT_EQ(caso.puedeHaberEscrito, abierta->PuedeHaberEscrito());
        EXPECT_FALSE(abierta->CaidaSinEscribir());
    }
    abierta->ComenzarTramo();
    EXPECT_FALSE(abierta->PuedeHaberEscrito());
    abierta->conexion(BDFireDac)->autoConfirmar(false);
    EXPECT_TRUE(abierta->PuedeHaberEscrito());
    abierta->conexion(BDFireDac)->autoConfirmar(true);
}

}  // namespace

PROBAR_EN_MOTORES(ConexionesGuardadasTest);
