// Statements run as prepared shapes on PostgreSQL: the same rows, counts and failures as their
// own text, a shape the server refuses left to its text without harm to the transaction, plans
// that follow a table's growth, and prepared statements that go with their session.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"
#include "dataaccess/odbc.h"
#include "dataaccess/transaccion.h"
#include "support/base_datos_prueba.h"

namespace {

class FormasEnMotor : public BaseDatosPrueba {
  protected:
    void SetUp() override {
        BaseDatosPrueba::SetUp();
        if (GetParam() != MotorPrueba::PostgreSQL) {
            GTEST_SKIP() << "prepared shapes are PostgreSQL's";
        }
        comenzarSesionServida();
    }

    // The session as a kept connection has it: shapes are prepared from its second request on.
    void comenzarSesionServida() {
        conexion.ComenzarTramo();
        conexion.ComenzarTramo();
    }

    std::shared_ptr<TOdbcConexion> odbc() const { return conexion.conexion(BDFireDac); }

    // Every row of `sql` as text (columns joined by '|'), with the count RecordCount gives.
    std::string filas(const std::string& sql) {
        TVelQuery q(conexion, true);
        q.SQL.Add(sql);
        q.SetActive(true);
        std::string texto = "rows " + std::to_string(q.RecordCount()) + ":";
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                texto += (i == 0 ? " " : "|") + q.Fields(i).AsString();
            }
            texto += ";";
        }
        return texto;
    }

    // The plan the server now has for the prepared shape of the statement `sql` (run before).
    std::string planDe(const std::string& tabla, const std::string& valores) {
        std::string nombre;
        {
            TVelQuery q(conexion, true);
            q.SQL.Add("select name from pg_prepared_statements where statement like '%" + tabla +
                      "%'");
            q.SetActive(true);
            nombre = q.Fields(0).AsString();
        }
        TVelQuery q(conexion, true);
        q.SQL.Add("EXPLAIN EXECUTE " + nombre + "(" + valores + ")");
        q.SetActive(true);
        std::string plan;
        for (; !q.Eof(); q.Next()) {
            plan += q.Fields(0).AsString() + "\n";
        }
        return plan;
    }

    // A table of the test's own with three rows.
    std::string tablaConFilas() {
        const std::string tabla = tablaNueva("formas");
        ejecutar("create table " + tabla +
                 " (a integer primary key, n numeric(15,4), v varchar(20), c char(3), d date)");
        ejecutar("insert into " + tabla +
                 " values (1, 1.25, 'x''y', 'ab', '2024-01-01'), (2, 2.5, 'xz', 'abc', null), "
                 "(3, 1000, null, 'a', '2024-02-01')");
        return tabla;
    }
};

// Each statement, run again and again (prepared at its second run, on a plan of its own after
// the server's first five), gives what its first run as its own text gave.
TEST_P(FormasEnMotor, AStatementRunAgainGivesWhatItsOwnTextGave) {
    const std::string t = tablaConFilas();
    const std::vector<std::string> lecturas = {
        "select a, n, v, c from " + t + " where a = 2",
        "select a from " + t + " where n >= 1.5 order by 1",
        "select count(*) from " + t + " where v = 'x''y'",
        "select a * 1.5, a + 2147483648, -3 from " + t + " where a = 3",
        "select v || 'z' from " + t + " where a = 1",
        "select a from " + t + " where c = 'ab' order by a",
        "select a from " + t + " where v like 'x%' order by a",
        "select 'lit', 5, 2.50 from " + t + " where a = 1",
        "select a, n from " + t + " where a in (1, 3) order by 2 desc, 1",
        "select max(a) from " + t + " where n < 100000000000 and d < '2024-01-15'",
        "select a from " + t + " where a = 7",
    };
    for (const std::string& sql : lecturas) {
        SCOPED_TRACE(sql);
        const std::string primera = filas(sql);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(primera, filas(sql));
        }
    }
    EXPECT_GE(odbc()->formasPreparadas(), lecturas.size());

    // Writes through a shape store each row once, and a taken key fails as a taken key.
    for (int a = 10; a < 18; ++a) {
        ejecutar("insert into " + t + " (a, n, v) values (" + std::to_string(a) + ", " +
                 std::to_string(a) + ".5, 'v" + std::to_string(a) + "')");
    }
    EXPECT_EQ("rows 1: 8|112|v10v17;",
              filas("select count(*), sum(n), min(v) || max(v) from " + t + " where a >= 10"));
    for (int i = 0; i < 3; ++i) {
        try {
            ejecutar("insert into " + t + " (a, n, v) values (10, 1.5, 'w')");
            ADD_FAILURE() << "a taken key was stored";
        } catch (const DBError& e) {
            EXPECT_TRUE(esClaveRepetida(e)) << e.what();
        }
    }
}

// A shape the server will not prepare (a typed literal: DATE $1) runs as its own text. Due inside
// a unit, it is sent only after the unit has ended: the refusal cannot touch what the unit wrote.
TEST_P(FormasEnMotor, AShapeTheServerRefusesLeavesTheUnitAsItWas) {
    const std::string t = tablaConFilas();
    const std::string lectura = "select a from " + t + " where d = DATE '2024-01-01'";
    {
        TTransaccion unidad(conexion, 5);
        ejecutar("insert into " + t + " (a) values (20)");
        EXPECT_EQ("rows 1: 1;", filas(lectura));
        EXPECT_EQ("rows 1: 1;", filas(lectura));
        EXPECT_FALSE(odbc()->transaccionPerdida());
        ejecutar("insert into " + t + " (a) values (21)");
        unidad.confirmar();
    }
    EXPECT_EQ("rows 1: 2;", filas("select count(*) from " + t + " where a >= 20"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("rows 1: 1;", filas(lectura));
    }
    EXPECT_FALSE(odbc()->transaccionPerdida());
}

// A shape prepared while its table was small is prepared again after its runs, on a plan for
// the table as it is then: it does not go on reading the whole table.
TEST_P(FormasEnMotor, AShapesPlanFollowsItsTablesGrowth) {
    const std::string t = tablaNueva("crece");
    ejecutar("create table " + t + " (a integer primary key, b integer)");
    ejecutar("insert into " + t + " values (1, 1), (2, 2), (3, 3)");
    const std::string lectura = "select b from " + t + " where a = 2";
    for (int i = 0; i < 10; ++i) {
        filas(lectura);
    }
    ejecutar("insert into " + t + " select g, g from generate_series(4, 200000) g");
    for (int i = 0; i < TFormasSesion::kUsosPorPlan; ++i) {
        EXPECT_EQ("rows 1: 2;", filas(lectura));
    }
    const std::string plan = planDe(t, "2");
    EXPECT_NE(std::string::npos, plan.find("Index")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("Seq Scan")) << plan;
}

// Prepared statements belong to their session: a new session prepares its own from its second
// request on, one prepared after a unit rolled back still serves, and when they are gone from
// under the layer (DEALLOCATE ALL, a pooler between) a statement runs as its own text, once,
// also inside a unit, which keeps what it wrote before.
TEST_P(FormasEnMotor, PreparedShapesGoWithTheirSession) {
    const std::string t = tablaConFilas();
    const std::string lectura = "select a from " + t + " where v = 'xz'";
    {
        TTransaccion unidad(conexion, 5);
        filas(lectura);
        filas(lectura);
    }  // rolled back
    EXPECT_EQ("rows 1: 2;", filas(lectura));
    ASSERT_GE(odbc()->formasPreparadas(), 1U);

    conexion.DeConnect();
    TDBParameters parametros;
    parametros.Alias = conexion.Alias;
    ASSERT_TRUE(conexion.Connect(parametros, "")) << conexion.ultimoError();
    EXPECT_EQ(0U, odbc()->formasPreparadas());
    conexion.ComenzarTramo();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("rows 1: 2;", filas(lectura));
    }
    EXPECT_EQ(0U, odbc()->formasPreparadas()) << "a session's first request (CGI) prepares none";
    conexion.ComenzarTramo();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("rows 1: 2;", filas(lectura));
    }
    EXPECT_EQ(1U, odbc()->formasPreparadas());

    const auto insertar = [&](int a) {
        ejecutar("insert into " + t + " (a, v) values (" + std::to_string(a) + ", 'p')");
    };
    insertar(30);
    insertar(31);  // prepared
    ejecutar("DEALLOCATE ALL");
    EXPECT_EQ("rows 1: 2;", filas(lectura));
    EXPECT_EQ(0U, odbc()->formasPreparadas()) << "gone: forgotten";
    insertar(32);
    insertar(33);  // prepared again
    {
        TTransaccion unidad(conexion, 5);
        insertar(34);
        ejecutar("DEALLOCATE ALL");
        insertar(35);  // its prepared statement is gone inside the unit
        unidad.confirmar();
    }
    EXPECT_EQ("rows 1: 6;", filas("select count(*) from " + t + " where v = 'p'"));
}

PROBAR_EN_MOTORES(FormasEnMotor);

}  // namespace
