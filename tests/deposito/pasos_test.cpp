/*
 * Checks how the SQL text of a module step is cut into statements and which tables it is found to
 * create, then applies the same table reader to the real steps of every engine. The first two
 * tests work on literal texts. The last one walks pasosDelModulo() and compares SQLite, PostgreSQL
 * and MariaDB step by step, so a step added to one engine alone fails here. No database is opened.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "deposito/instalar.h"
#include "deposito/pasos_modulo.h"

namespace {

using Sentencias = std::vector<std::vector<std::string>>;

// A statement is expected as the list of its lines, with indentation kept and the closing
// semicolon dropped.
struct CasoPaso {
    const char* que;
    const char* sql;
    Sentencias sentencias;
};

// The compound cases fix which semicolons do not end a statement. Inside BEGIN ... END they belong
// to the body, and END IF must not pass for the closing END. Between the $$ marks even "END;"
// keeps its semicolon, since that statement ends only after LANGUAGE plpgsql.
const CasoPaso kCasos[] = {
    {"comments and blank lines are left out, each statement keeps its lines",
     "-- a step\n\nCREATE TABLE A (\n    x INTEGER\n);\n-- another\nCREATE INDEX a_ix ON A (x);\n",
     {{"CREATE TABLE A (", "    x INTEGER", ")"}, {"CREATE INDEX a_ix ON A (x)"}}},
    {"a text without statements", "-- nothing to do here\n\n", {}},
    {"a last statement without its semicolon",
     "CREATE TABLE A (x INT)",
     {{"CREATE TABLE A (x INT)"}}},
    {"a semicolon alone on its line", "CREATE TABLE A (x INT)\n;\n", {{"CREATE TABLE A (x INT)"}}},
    {"a SQLite trigger keeps its body",
     "CREATE TRIGGER t AFTER INSERT ON A BEGIN\n    UPDATE B SET n = n + 1;\n    DELETE FROM C;\n"
     "END;\nCREATE TABLE D (x INT);\n",
     {{"CREATE TRIGGER t AFTER INSERT ON A BEGIN", "    UPDATE B SET n = n + 1;",
       "    DELETE FROM C;", "END"},
      {"CREATE TABLE D (x INT)"}}},
    {"a MariaDB trigger with an IF inside",
     "CREATE TRIGGER t AFTER INSERT ON A\nFOR EACH ROW BEGIN\n  IF NEW.x > 0 THEN\n"
     "    UPDATE B SET n = n + 1;\n  END IF;\nEND;\n",
     {{"CREATE TRIGGER t AFTER INSERT ON A", "FOR EACH ROW BEGIN", "  IF NEW.x > 0 THEN",
       "    UPDATE B SET n = n + 1;", "  END IF;", "END"}}},
    {"a PostgreSQL function between $$",
     "CREATE FUNCTION f() RETURNS trigger AS $$\nBEGIN\n  UPDATE B SET n = n + 1;\n"
     "  RETURN NEW;\nEND;\n$$ LANGUAGE plpgsql;\nCREATE TRIGGER t AFTER INSERT ON A\n"
     "FOR EACH ROW EXECUTE FUNCTION f();\n",
     {{"CREATE FUNCTION f() RETURNS trigger AS $$", "BEGIN", "  UPDATE B SET n = n + 1;",
       "  RETURN NEW;", "END;", "$$ LANGUAGE plpgsql"},
      {"CREATE TRIGGER t AFTER INSERT ON A", "FOR EACH ROW EXECUTE FUNCTION f()"}}},
};

TEST(PasosTest, AStepsTextIsCutIntoItsStatements) {
    for (const CasoPaso& caso : kCasos) {
        EXPECT_EQ(sentenciasDePaso(caso.sql), caso.sentencias) << caso.que;
    }
}

TEST(PasosTest, TheTablesAStepCreatesAreNamed) {
    // Covers lower-case keywords, IF NOT EXISTS and a parenthesis stuck to the name: "ZQM2(" must
    // give ZQM2. CREATE INDEX adds nothing, although it names a table.
    EXPECT_EQ(tablasDePaso("CREATE TABLE ZQM1 (x INT);\ncreate table if not exists ZQM2(\n"
                           "  x INT\n);\nCREATE INDEX i ON ZQM1 (x);\n"),
              (std::vector<std::string>{"ZQM1", "ZQM2"}));
    EXPECT_EQ(tablasDePaso("-- nothing\n"), std::vector<std::string>{});
}

// Every engine has the steps 1, 2, ... N under the same names, each creating the same tables:
// a version means the same tables everywhere.
TEST(PasosTest, EveryEngineHasTheSameStepsNumberedWithoutGaps) {
    std::map<std::string, std::vector<std::string>> nombres;
    for (const TPasoModulo& paso : pasosDelModulo()) {
        std::vector<std::string>& lista = nombres[std::string(paso.motor)];
        // Before the append, the list's size is the number of steps already seen for this engine,
        // so the first must be 1 and the third 3. A gap, a repeated number or steps out of order
        // fail.
        EXPECT_EQ(paso.numero, static_cast<int>(lista.size()) + 1) << paso.motor << paso.nombre;
        lista.emplace_back(paso.nombre);
    }
    // Checked before the lookups below, because operator[] answers an empty list for an unknown
    // engine instead of failing.
    ASSERT_EQ(nombres.size(), 3U);
    EXPECT_EQ(nombres["sqlite"], nombres["postgresql"]);
    EXPECT_EQ(nombres["sqlite"], nombres["mariadb"]);
    // Sets are compared, so the order in which a step creates its tables does not matter. A step
    // that an engine lacks gives an empty set.
    const auto tablas = [](std::string_view motor, int numero) {
        for (const TPasoModulo& paso : pasosDelModulo()) {
            if (paso.motor == motor && paso.numero == numero) {
                const auto lista = tablasDePaso(paso.sql);
                return std::set<std::string>(lista.begin(), lista.end());
            }
        }
        return std::set<std::string>{};
    };
    // MariaDB makes a few more of them up front (ZQM00041, TABLESUPDATE, ZQMBLOQUEOS).
    for (int numero = 1; numero <= static_cast<int>(nombres["sqlite"].size()); ++numero) {
        EXPECT_EQ(tablas("sqlite", numero), tablas("postgresql", numero)) << numero;
        for (const std::string& tabla : tablas("sqlite", numero)) {
            EXPECT_TRUE(tablas("mariadb", numero).contains(tabla)) << tabla;
        }
    }
}

}  // namespace
