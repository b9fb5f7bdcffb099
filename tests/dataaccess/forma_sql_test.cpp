// The shape of a statement: which literals become parameters, with which types, and which
// statements have no shape because this reading could take them apart otherwise than the server.
// A session's shapes: when one is prepared, prepared again, and left to its own text.

#include "dataaccess/forma_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Caso {
    const char* sql;
    const char* forma;
    std::vector<std::string> valores;
    std::vector<std::string> tipos;
};

TEST(FormaSql, LiteralsBecomeParametersWithTheirTypes) {
    const Caso casos[] = {
        // Digits inside names stay; the number is a value.
        {"SELECT estado FROM ZQM00005 WHERE codigo = 40001",
         "SELECT estado FROM ZQM00005 WHERE codigo = $1",
         {"40001"},
         {"int4"}},
        // A string with a doubled quote is one literal; a quoted name is no literal.
        {"select \"a 'b'\" from t where nombre = 'O''Brien' and x = ''",
         "select \"a 'b'\" from t where nombre = $1 and x = $2",
         {"'O''Brien'", "''"},
         {"unknown", "unknown"}},
        // Each number has the type PostgreSQL gives its literal.
        {"UPDATE t SET a = 12.50, b = .5, c = 1e3, d = 3000000000, e = 99999999999999999999, "
         "f = 007, g = 2147483647",
         "UPDATE t SET a = $1, b = $2, c = $3, d = $4, e = $5, f = $6, g = $7",
         {"12.50", ".5", "1e3", "3000000000", "99999999999999999999", "007", "2147483647"},
         {"numeric", "numeric", "numeric", "int8", "numeric", "int4", "int4"}},
        // A sign and a cast stay around the parameter.
        {"delete from t where a = -5 and b = '7'::integer",
         "delete from t where a = -$1 and b = $2::integer",
         {"5", "'7'"},
         {"int4", "unknown"}},
        // Positions in ORDER BY and GROUP BY, and LIMIT's count, stay; the list ends at the
        // subquery's parenthesis and at a clause word.
        {"SELECT a, b FROM t WHERE c IN (SELECT d FROM u ORDER BY 1) AND e = 3 "
         "GROUP BY 1, 2 HAVING count(*) > 4 ORDER BY 2 LIMIT 5",
         "SELECT a, b FROM t WHERE c IN (SELECT d FROM u ORDER BY 1) AND e = $1 "
         "GROUP BY 1, 2 HAVING count(*) > $2 ORDER BY 2 LIMIT 5",
         {"3", "4"},
         {"int4", "int4"}},
        // Blanks and line breaks before the first word; no literal at all.
        {"\n  WITH x AS (SELECT MAX(codigo) FROM ZQM00014) SELECT * FROM x",
         "\n  WITH x AS (SELECT MAX(codigo) FROM ZQM00014) SELECT * FROM x",
         {},
         {}},
        {"INSERT INTO ZQM00006 (codigo, caja, cantidad) VALUES (7,'0' ,5.00)",
         "INSERT INTO ZQM00006 (codigo, caja, cantidad) VALUES ($1,$2 ,$3)",
         {"7", "'0'", "5.00"},
         {"int4", "unknown", "numeric"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        const std::optional<TFormaSql> forma = formaSql(c.sql);
        ASSERT_TRUE(forma);
        EXPECT_EQ(c.forma, forma->forma);
        EXPECT_EQ(c.valores, forma->valores);
        EXPECT_EQ(c.tipos, forma->tipos);
    }
}

TEST(FormaSql, NoShapeWhereTheReadingCouldDifferFromTheServers) {
    const char* sinForma[] = {
        "SET lock_timeout = 5",           // not a statement of data
        "BEGIN",                          //
        "SELECT 1; DELETE FROM t",        // two statements
        "SELECT a FROM t -- a = 1",       // comments
        "SELECT a /* 1 */ FROM t",        //
        "SELECT a FROM t WHERE b = $1",   // parameters already
        "SELECT a FROM t WHERE b = ?",    //
        "SELECT $$x$$",                   // a dollar-quoted string
        "SELECT E'a'",                    // a string with a prefix
        "SELECT 'a\\'' FROM t",           // a backslash in a string
        "SELECT 12abc",                   // a number run into a word
        "SELECT 1.2.3",                   //
        "SELECT 5'a'",                    // a literal run into another
        "SELECT a FROM t WHERE b = c.5",  // or into a word
        "SELECT 'open",                   // left open
        "SELECT \"open",                  //
        "",                               //
    };
    for (const char* sql : sinForma) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(formaSql(sql));
    }
}

// The orders a session's shapes send, with the server's answer to them.
struct Servidor {
    std::vector<std::vector<std::string>> ordenes;
    bool acepta = true;

    TFormasSesion::TOrdenes ordenar() {
        return [this](const std::vector<std::string>& o) {
            ordenes.push_back(o);
            return acepta;
        };
    }
};

using Ordenes = std::vector<std::vector<std::string>>;

TEST(FormasSesion, AShapeSeenAgainIsPreparedOnceAndRunsWithEachStatementsValues) {
    TFormasSesion formas;
    Servidor servidor;
    const std::string primera = "SELECT a FROM t WHERE b = 7 AND c = 'x'";
    EXPECT_EQ(primera, formas.texto(primera, servidor.ordenar(), false));
    EXPECT_TRUE(servidor.ordenes.empty()) << "seen once: nothing prepared";
    EXPECT_EQ("EXECUTE zq_forma_1(8, 'y')",
              formas.texto("SELECT a FROM t WHERE b = 8 AND c = 'y'", servidor.ordenar(), false));
    EXPECT_EQ("EXECUTE zq_forma_1(9, 'z')",
              formas.texto("SELECT a FROM t WHERE b = 9 AND c = 'z'", servidor.ordenar(), false));
    EXPECT_EQ(Ordenes({{"PREPARE zq_forma_1 (int4, unknown) AS SELECT a FROM t WHERE b = $1 AND "
                        "c = $2"}}),
              servidor.ordenes);
    EXPECT_EQ(1U, formas.preparadas());

    // Another type is another shape; a statement without a shape is sent as it is.
    formas.texto("SELECT a FROM t WHERE b = 1.5 AND c = 'x'", servidor.ordenar(), false);
    EXPECT_EQ(1U, servidor.ordenes.size());
    EXPECT_EQ("SET x = 1", formas.texto("SET x = 1", servidor.ordenar(), false));
    EXPECT_EQ("SET x = 1", formas.texto("SET x = 1", servidor.ordenar(), false));
    EXPECT_EQ(1U, servidor.ordenes.size());
}

TEST(FormasSesion, AfterItsRunsAShapeIsPreparedAgain) {
    TFormasSesion formas;
    Servidor servidor;
    const std::string sql = "SELECT a FROM t WHERE b = 1";
    formas.texto(sql, servidor.ordenar(), false);
    for (int i = 0; i < TFormasSesion::kUsosPorPlan; ++i) {
        EXPECT_EQ("EXECUTE zq_forma_1(1)", formas.texto(sql, servidor.ordenar(), false));
    }
    EXPECT_EQ(1U, servidor.ordenes.size());
    EXPECT_EQ("EXECUTE zq_forma_1(1)", formas.texto(sql, servidor.ordenar(), false));
    ASSERT_EQ(2U, servidor.ordenes.size());
    EXPECT_EQ(
        (std::vector<std::string>{"DEALLOCATE zq_forma_1",
                                  "PREPARE zq_forma_1 (int4) AS SELECT a FROM t WHERE b = $1"}),
        servidor.ordenes[1]);
}

TEST(FormasSesion, AShapeWhoseOrdersWereRefusedRunsAsItsOwnText) {
    TFormasSesion formas;
    Servidor servidor;
    const std::string sql = "SELECT a FROM t WHERE d = DATE '2024-01-01'";
    servidor.acepta = false;
    formas.texto(sql, servidor.ordenar(), false);
    EXPECT_EQ(sql, formas.texto(sql, servidor.ordenar(), false));
    servidor.acepta = true;
    EXPECT_EQ(sql, formas.texto(sql, servidor.ordenar(), false));
    EXPECT_EQ(1U, servidor.ordenes.size()) << "refused once: not asked again";

    // A refused preparation again is no longer used either: what the name holds is not known.
    const std::string otra = "SELECT a FROM t WHERE b = 1";
    for (int i = 0; i <= TFormasSesion::kUsosPorPlan; ++i) {
        formas.texto(otra, servidor.ordenar(), false);
    }
    servidor.acepta = false;
    EXPECT_EQ(otra, formas.texto(otra, servidor.ordenar(), false));
    EXPECT_EQ(otra, formas.texto(otra, servidor.ordenar(), false));
    EXPECT_EQ(0U, formas.preparadas());
}

TEST(FormasSesion, AFullSessionMakesRoomFromTheShapesSeenOnce) {
    TFormasSesion formas;
    Servidor servidor;
    const auto sentencia = [](size_t i) {
        return "SELECT a FROM t" + std::to_string(i) + " WHERE b = 1";
    };
    for (size_t i = 0; i < TFormasSesion::kMaximoFormas; ++i) {
        formas.texto(sentencia(i), servidor.ordenar(), false);
    }
    formas.texto(sentencia(0), servidor.ordenar(), false);  // prepared: it stays
    const std::string nueva = sentencia(TFormasSesion::kMaximoFormas);
    formas.texto(nueva, servidor.ordenar(), false);
    EXPECT_EQ("EXECUTE zq_forma_2(1)", formas.texto(nueva, servidor.ordenar(), false));
    EXPECT_EQ("EXECUTE zq_forma_1(1)", formas.texto(sentencia(0), servidor.ordenar(), false));

    // Every shape prepared: a new one is sent as it is.
    TFormasSesion llena;
    for (size_t i = 0; i < TFormasSesion::kMaximoFormas; ++i) {
        llena.texto(sentencia(i), servidor.ordenar(), false);
        llena.texto(sentencia(i), servidor.ordenar(), false);
    }
    llena.texto(nueva, servidor.ordenar(), false);
    EXPECT_EQ(nueva, llena.texto(nueva, servidor.ordenar(), false));
    EXPECT_EQ(TFormasSesion::kMaximoFormas, llena.preparadas());
}

TEST(FormasSesion, InsideATransactionAShapeIsPreparedOnlyWhenItHasEnded) {
    TFormasSesion formas;
    Servidor servidor;
    const std::string sql = "SELECT a FROM t WHERE b = 1";
    formas.texto(sql, servidor.ordenar(), true);
    EXPECT_EQ(sql, formas.texto(sql, servidor.ordenar(), true));
    EXPECT_EQ(sql, formas.texto(sql, servidor.ordenar(), true));
    EXPECT_TRUE(servidor.ordenes.empty());
    formas.prepararPendientes(servidor.ordenar());
    EXPECT_EQ(Ordenes({{"PREPARE zq_forma_1 (int4) AS SELECT a FROM t WHERE b = $1"}}),
              servidor.ordenes);

    // Due again inside a transaction: it runs on its plan until the transaction has ended.
    for (int i = 0; i <= TFormasSesion::kUsosPorPlan + 5; ++i) {
        EXPECT_EQ("EXECUTE zq_forma_1(1)", formas.texto(sql, servidor.ordenar(), true));
    }
    EXPECT_EQ(1U, servidor.ordenes.size());
    formas.prepararPendientes(servidor.ordenar());
    formas.prepararPendientes(servidor.ordenar());
    ASSERT_EQ(2U, servidor.ordenes.size());
    EXPECT_EQ("DEALLOCATE zq_forma_1", servidor.ordenes[1].at(0));
}

TEST(FormasSesion, AForgottenSessionStartsOverUnderNewNames) {
    TFormasSesion formas;
    Servidor servidor;
    const std::string sql = "SELECT a FROM t WHERE b = 1";
    formas.texto(sql, servidor.ordenar(), false);
    formas.texto(sql, servidor.ordenar(), false);
    formas.olvidar();
    EXPECT_EQ(0U, formas.preparadas());
    EXPECT_EQ(sql, formas.texto(sql, servidor.ordenar(), false));
    EXPECT_EQ("EXECUTE zq_forma_2(1)", formas.texto(sql, servidor.ordenar(), false));
}

}  // namespace
