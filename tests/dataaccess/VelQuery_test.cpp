// The statement object on real databases: every test body runs on SQLite and on PostgreSQL.

#include "dataaccess/VelQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/db_error.h"
#include "support/base_datos_prueba.h"

namespace {

// The helpers work on the fixture's single statement object. A reference returned by abrir() is
// that same object, so the next call to abrir() or columna() replaces the result it was showing.
class VelQueryEnMotor : public BaseDatosPrueba {
  protected:
    // Opens `sql` (one line) on the fixture's statement object.
    TVelQuery& abrir(const std::string& sql) {
        // Closing comes first because it also drops the parameters, which would otherwise be
        // applied to the new text.
        consulta->SetActive(false);
        consulta->SQL.Clear();
        consulta->SQL.Add(sql);
        consulta->SetActive(true);
        return *consulta;
    }

    // The first column of every row of `sql`, as text.
    std::vector<std::string> columna(const std::string& sql) {
        std::vector<std::string> valores;
        // Eof() is tested before the first read, so a statement without rows gives an empty
        // vector.
        for (TVelQuery& q = abrir(sql); !q.Eof(); q.Next()) {
            valores.push_back(q.Fields(0).AsString());
        }
        return valores;
    }

    // The SQLSTATE of the failure of `sql` run through ExecSQL.
    std::string estadoDeFallo(const std::string& sql) {
        try {
            ejecutar(sql);
        } catch (const DBError& e) {
            EXPECT_NE("", std::string(e.what()));
            return e.sqlState();
        }
        // Not a possible SQLSTATE, which has five characters, so a statement that unexpectedly
        // succeeds shows up as a mismatch in the caller.
        return "no failure";
    }
};

TEST_P(VelQueryEnMotor, HostileTextsGoInThroughStrQuotedAndComeBackVerbatim) {
    const std::string tabla = tablaNueva("textos");
    ejecutar("create table " + tabla + " (id integer, texto varchar(4000))");
    std::string largo;
    for (int i = 0; i < 700; ++i) {
        // The pair takes 2 + 3 bytes, so 700 rounds make 3500 bytes and 1400 characters, within
        // the column's 4000. With five bytes per pair, a buffer boundary easily falls inside a
        // character.
        largo += "ñ€";  // longer than one read of the driver, with characters split across reads
    }
    // The texts mean something to one of the layers they pass through: quotes and comments to SQL,
    // "?" and "{fn ...}" to the ODBC driver, "$$" to PostgreSQL and ":param" to the statement
    // object. Backslashes matter where an engine treats them as escapes.
    const std::string textos[] = {
        "O'Brien",
        "''",
        "'; delete from " + tabla + "; --",
        "\\",
        "C:\\temp\\",
        "\\'",
        "a\\'; select 1; --",
        "-- comentario",
        "/* comentario */",
        "fin */",
        "ñandú",
        "€",
        "日本語",
        "😀 emoji",
        "línea 1\r\nlínea 2",
        "\n",
        "tab\there",
        "  blancos  ",
        "%_ comodines",
        ":param",
        "?",
        "\"comillas\"",
        "$1 $$ dolar",
        "{fn UCASE('x')}",
        "{d '2020-01-01'}",
        largo,
    };
    int id = 0;
    // The texts are all inserted before the first is read back, so a text that got executed as a
    // DELETE would show as missing rows.
    for (const std::string& texto : textos) {
        ++id;
        ejecutar("insert into " + tabla + " (id, texto) values (" + std::to_string(id) + ", " +
                 consulta->StrQuoted(texto, true, true) + ")");
    }
    // Numbering restarts so that the second loop pairs the texts with the same ids as the first.
    id = 0;
    for (const std::string& texto : textos) {
        ++id;
        TVelQuery& q = abrir("select texto from " + tabla + " where id = " + std::to_string(id));
        ASSERT_FALSE(q.Eof()) << texto;
        EXPECT_EQ(texto, q.FieldByName("texto").AsString());
    }
    // After the loop `id` is the number of texts, so the count also catches extra rows.
    EXPECT_EQ(std::to_string(id), columna("select count(*) from " + tabla).at(0));

    // A NUL cannot be stored: it is dropped.
    ejecutar("insert into " + tabla + " values (0, " + consulta->StrQuoted(std::string("a\0b", 3)) +
             ")");
    // The explicit length 3 in the insert above keeps the NUL inside the string; without it the
    // string would end after "a" and the "b" would not be tested.
    EXPECT_EQ(std::vector<std::string>{"ab"},
              columna("select texto from " + tabla + " where id = 0"));
}

TEST_P(VelQueryEnMotor, NullReadsAsEmptyZeroAndZero) {
    const std::string tabla = tablaNueva("nulos");
    ejecutar("create table " + tabla + " (i integer, n numeric(15,4), t varchar(10))");
    ejecutar("insert into " + tabla + " values (null, null, null)");
    // The second statement reads nulls from aggregates, whose column types the driver may describe
    // differently from those of plain columns. Sums and maximums over nothing but nulls are null
    // too.
    for (const char* sql : {"select i, n, t from ", "select max(i), sum(n), max(t) from "}) {
        TVelQuery& q = abrir(sql + tabla);
        ASSERT_FALSE(q.Eof());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(sql) + std::to_string(i));
            EXPECT_TRUE(q.Fields(i).IsNull());
            EXPECT_EQ("", q.Fields(i).AsString());
            EXPECT_EQ(0, q.Fields(i).AsInteger());
            EXPECT_EQ(0.0, q.Fields(i).AsFloat());
        }
    }
    // The maximum of an empty table is null as well.
    ejecutar("delete from " + tabla);
    // An aggregate without GROUP BY returns one row even from an empty table. The query is
    // therefore not at its end, and its null reads as 0.
    EXPECT_EQ(0, abrir("select max(i) as m from " + tabla).FieldByName("m").AsInteger());
}

TEST_P(VelQueryEnMotor, NumbersReadTheSameOnEveryEngine) {
    const std::string tabla = tablaNueva("numeros");
    ejecutar("create table " + tabla +
             " (orden integer, i integer, b bigint, d numeric(15,4), f double precision)");
    // 9000000000 does not fit in 32 bits, so this row shows a bigint cut short on the way.
    ejecutar("insert into " + tabla + " values (1, 42, 9000000000, 2.5, 0.1)");
    ejecutar("insert into " + tabla + " values (2, -7, -1, 3, 2)");
    ejecutar("insert into " + tabla + " values (3, 0, 0, -0.25, 1234.5678)");
    ejecutar("insert into " + tabla + " values (4, 1, 1, 2.9, -2.9)");

    // One row as it is expected back, in column order. The column d is read in three ways: as
    // text, as a whole number and as a real.
    struct Fila {
        const char* i;
        const char* b;
        const char* d;
        const char* f;
        int dEntero;
        double dReal;
    };
    const Fila filas[] = {
        {"42", "9000000000", "2.5", "0.1", 2, 2.5},
        {"-7", "-1", "3", "2", 3, 3.0},
        {"0", "0", "-0.25", "1234.5678", 0, -0.25},
        {"1", "1", "2.9", "-2.9", 2, 2.9},  // whole numbers are truncated toward zero
    };
    // SQL promises no row order without ORDER BY, and the loop compares the rows by position.
    TVelQuery& q = abrir("select i, b, d, f from " + tabla + " order by orden");
    for (const Fila& fila : filas) {
        SCOPED_TRACE(fila.i);
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(fila.i, q.FieldByName("i").AsString());
        EXPECT_EQ(fila.b, q.FieldByName("b").AsString());
        // PostgreSQL delivers a numeric(15,4) with its four decimals, as in 2.5000; the text read
        // here must have lost the trailing zeros.
        EXPECT_EQ(fila.d, q.FieldByName("d").AsString());
        EXPECT_EQ(fila.f, q.FieldByName("f").AsString());
        EXPECT_EQ(fila.dEntero, q.FieldByName("d").AsInteger());
        EXPECT_DOUBLE_EQ(fila.dReal, q.FieldByName("d").AsFloat());
        q.Next();
    }
    EXPECT_TRUE(q.Eof());

    // Aggregates and expressions: engines type them differently, the text is the same.
    TVelQuery& t = abrir("select count(*), sum(d), sum(d*i), sum(i), max(b), 1.0*2 from " + tabla);
    EXPECT_EQ("4", t.Fields(0).AsString());
    // 2.5 + 3 - 0.25 + 2.9 = 8.15. The products below add up as 105 - 21 + 0 + 2.9 = 86.9. Binary
    // floating point can miss such sums in the last digits, which must not reach the text.
    EXPECT_EQ("8.15", t.Fields(1).AsString());
    EXPECT_EQ("86.9", t.Fields(2).AsString());
    EXPECT_EQ("36", t.Fields(3).AsString());
    EXPECT_EQ(9000000000LL, t.Fields(4).AsLargeInt());
    EXPECT_EQ(INT_MAX, t.Fields(4).AsInteger());  // clamped
    // 1.0*2 may come back as 2.0, and it still has to read as a plain 2.
    EXPECT_EQ("2", t.Fields(5).AsString());

    // Text that is no number does not read as one.
    try {
        abrir("select 'abc' as t").FieldByName("t").AsInteger();
        FAIL() << "'abc' read as a number";
    } catch (const DBError& e) {
        // 22018 is the standard state for a character value that cannot be converted.
        EXPECT_EQ("22018", e.sqlState());
    }
    // Blanks around a number are accepted, unlike letters.
    EXPECT_EQ(12, abrir("select ' 12 ' as t").FieldByName("t").AsInteger());
}

TEST_P(VelQueryEnMotor, RecordCountOfEachStatementShape) {
    const std::string tabla = tablaNueva("stock");
    ejecutar("create table " + tabla +
             " (ubicacion varchar(10), articulo integer, cantidad numeric(15,4), tipo integer)");
    // The column tipo is the sign of the movement. For article 5, A1 keeps 10 - 4 = 6, B2 keeps 3
    // and C3 ends at 2 - 2 = 0, so the HAVING case below returns two groups.
    const char* filas[] = {
        "'A1', 5, 10, 1", "'A1', 5, 4, -1", "'B2', 5, 3, 1", "'C3', 5, 2, 1",
        "'C3', 5, 2, -1", "'A1', 6, 1, 1",  "'B2', 6, 7, 1",
    };
    for (const char* fila : filas) {
        ejecutar("insert into " + tabla + " values (" + fila + ")");
    }
    struct Caso {
        const char* nombre;
        std::vector<std::string> lineas;
        // The rows of the result, not those of the table: grouping all seven rows by article
        // counts 2.
        int cuenta;
    };
    // The literal 'a1' matches no stored location, so three groups remain. If counting turned the
    // statement into upper case, A1 would be excluded and the count would be 2.
    const Caso casos[] = {
        {"grouped with HAVING",
         {"SELECT ubicacion, SUM(cantidad*tipo) as saldo", "FROM " + tabla, "WHERE articulo = 5",
          "GROUP BY ubicacion", "HAVING SUM(cantidad*tipo) > 0"},
         2},
        {"grouped and ordered",
         {"select articulo, count(*) from " + tabla + " group by articulo order by articulo"},
         2},
        {"ordered",
         {"select ubicacion from " + tabla, "where articulo = 6", "order by ubicacion"},
         2},
        {"grouped, with a text literal that must keep its case",
         {"select ubicacion from " + tabla + " where ubicacion <> 'a1'", "group by ubicacion"},
         3},
        {"distinct", {"select distinct ubicacion from " + tabla + " where tipo = 1"}, 3},
        {"FROM on its own line", {"select *", "from " + tabla}, 7},
        {"no rows", {"select * from " + tabla + " where articulo = 99"}, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        consulta->SetActive(false);
        consulta->SQL.Clear();
        // Added line by line, so that keywords such as FROM or HAVING also appear at the start of
        // a line, with no blank before them.
        for (const std::string& linea : c.lineas) {
            consulta->SQL.Add(linea);
        }
        // Before opening there is no result to count, so the number has to come from the SQL text
        // alone.
        EXPECT_EQ(c.cuenta, consulta->RecordCount());  // closed
        consulta->SetActive(true);
        EXPECT_EQ(c.cuenta, consulta->RecordCount());  // open
        int leidas = 0;
        for (; !consulta->Eof(); consulta->Next()) {
            ++leidas;
        }
        EXPECT_EQ(c.cuenta, leidas);  // counting did not move the result
    }
}

// Keywords inside text literals are the literal's: a barcode pick for a client named "Border
// Logistica" once counted nothing because the count was cut at that ORDER.
TEST_P(VelQueryEnMotor, RecordCountReadsKeywordsAndLineBreaksInsideLiteralsAsText) {
    const std::string tabla = tablaNueva("textos");
    ejecutar("create table " + tabla + " (a integer, b varchar(40))");
    // The apostrophe in "it's order by" is doubled inside the literal, so a scan that takes the
    // first quote for the end would see a real ORDER BY after it.
    const char* valores[] = {"Border Logistica", "x ORDER BY y", "it's order by", "x\ny", "x\r\ny"};
    int a = 0;
    for (const char* valor : valores) {
        ejecutar("insert into " + tabla + " values (" + std::to_string(++a) + ", " +
                 consulta->StrQuoted(valor, true, true) + ")");
    }
    for (const char* valor : valores) {
        SCOPED_TRACE(valor);
        const std::string literal = consulta->StrQuoted(valor, true, true);
        // Three shapes: without a final clause, with ORDER BY, and grouped as well as ordered. In
        // the last two the real keywords follow the literal, so skipping the literal must not hide
        // them.
        const std::vector<std::vector<std::string>> sentencias = {
            {"SELECT a", "FROM " + tabla, "WHERE b = " + literal},
            {"SELECT a FROM " + tabla + " WHERE b = " + literal, "ORDER BY a"},
            {"SELECT b, COUNT(*) FROM " + tabla, "WHERE b = " + literal, "GROUP BY b ORDER BY b"},
        };
        for (const auto& lineas : sentencias) {
            consulta->SetActive(false);
            consulta->SQL.Clear();
            for (const std::string& linea : lineas) {
                consulta->SQL.Add(linea);
            }
            // The values are distinct, so one row or one group matches. The statement text is
            // printed on failure, since the trace shows only the value.
            EXPECT_EQ(1, consulta->RecordCount()) << consulta->SQL.Text();
        }
    }
}

TEST_P(VelQueryEnMotor, RecordCountLeavesThePositionWhereItWas) {
    const std::string tabla = tablaNueva("orden");
    ejecutar("create table " + tabla + " (n integer)");
    for (int n = 1; n <= 5; ++n) {
        ejecutar("insert into " + tabla + " values (" + std::to_string(n) + ")");
    }
    TVelQuery& q = abrir("select n from " + tabla + " order by n");
    // Moves to the second row, so a count that rewinds would show as an extra 1 in `resto`.
    q.Next();
    EXPECT_EQ(5, q.RecordCount());
    std::vector<int> resto;
    // The current row is read before moving on, so the list starts at 2. A count that used up the
    // rows would leave it short or empty.
    for (; !q.Eof(); q.Next()) {
        resto.push_back(q.FieldByName("n").AsInteger());
    }
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), resto);
}

TEST_P(VelQueryEnMotor, ParamByNameReplacesMarkersAsText) {
    const std::string tabla = tablaNueva("param");
    ejecutar("create table " + tabla + " (codigo integer, nombre varchar(20))");
    ejecutar("insert into " + tabla + " values (9, 'nueve')");
    ejecutar("insert into " + tabla + " values (91, 'noventa y uno')");

    consulta->SQL.Add("select nombre from " + tabla + " where codigo = :COD");
    // The name is given without its colon and matches ":COD" regardless of case. The value goes in
    // as plain text, so character values have to be quoted by the caller.
    consulta->ParamByName("cod", "9");
    consulta->ParamByName("Cod", "91");  // the first value of a name counts
    consulta->SetActive(true);
    EXPECT_EQ("nueve", consulta->FieldByName("nombre").AsString());
    // The replacement is written into the SQL lines themselves. The marker is gone afterwards, so
    // running with another value means adding the text again.
    EXPECT_EQ("select nombre from " + tabla + " where codigo = 9", consulta->SQL[0]);

    // A longer marker that starts with the name is replaced too, leaving its tail.
    consulta->SetActive(false);
    EXPECT_TRUE(consulta->Parameters().empty());
    consulta->SQL.Clear();
    consulta->SQL.Add("select nombre from " + tabla + " where codigo = :c1");
    // ":c1" becomes "9" followed by the leftover "1", that is 91, which finds the other row. A
    // name that is the start of another marker is therefore not independent of it.
    consulta->ParamByName("c", "9");
    consulta->SetActive(true);
    EXPECT_EQ("noventa y uno", consulta->FieldByName("nombre").AsString());

    // Closing clears the parameters even when nothing was opened.
    consulta->SetActive(false);
    consulta->ParamByName("x", "1");
    consulta->SetActive(false);
    EXPECT_TRUE(consulta->Parameters().empty());
}

TEST_P(VelQueryEnMotor, FieldsByNameAndPosition) {
    const std::string tabla = tablaNueva("campos");
    ejecutar("create table " + tabla + " (codigo integer, codigoarti varchar(10))");
    ejecutar("insert into " + tabla + " values (7, 'x')");
    TVelQuery& q = abrir("select codigo, codigoarti from " + tabla);

    EXPECT_EQ(7, q.FieldByName("CODIGO").AsInteger());  // without regard to case
    EXPECT_EQ("x", q.Fields(1).AsString());
    EXPECT_EQ(2, q.FieldCount());
    try {
        q.FieldByName("no_esta");
        FAIL() << "a missing field was found";
    } catch (const DBError& e) {
        // 42S22 is the ODBC state for a column that was not found; the message names the column
        // asked for.
        EXPECT_EQ("42S22", e.sqlState());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("no_esta"));
    }
    // Positions start at 0, so with two columns 1 is the last valid one.
    EXPECT_THROW(q.Fields(2), DBError);

    // dBase names are at most 10 characters: longer names are cut.
    EXPECT_THROW(q.FieldByName("codigoarticulo_xy"), DBError);
    // Changing the engine affects name lookup on the result that is already open; the query is not
    // run again. The first ten characters of the long name are "codigoarti", the second column.
    q.SetDriver("DBF");
    EXPECT_EQ("x", q.FieldByName("codigoarticulo_xy").AsString());
    EXPECT_EQ("codigoarti", q.FieldName("codigoarticulo_xy"));

    q.SetActive(false);
    // The fields belong to the open result, so after closing even a name that worked before fails.
    EXPECT_THROW(q.FieldByName("codigo"), DBError);
}

TEST_P(VelQueryEnMotor, ReadingForwardEofAndLast) {
    const std::string tabla = tablaNueva("filas");
    ejecutar("create table " + tabla + " (n integer)");
    TVelQuery& vacia = abrir("select n from " + tabla);
    // A query without rows is open and at its end at the same time: Active() says that it ran, not
    // that there is something to read.
    EXPECT_TRUE(vacia.Active());
    EXPECT_TRUE(vacia.Eof());
    // The column is still known without a row, so it reads as null instead of failing.
    EXPECT_TRUE(vacia.FieldByName("n").IsNull());
    vacia.Next();  // nothing to do
    EXPECT_TRUE(vacia.Eof());

    for (int n = 1; n <= 3; ++n) {
        ejecutar("insert into " + tabla + " values (" + std::to_string(n) + ")");
    }
    TVelQuery& q = abrir("select n from " + tabla + " order by n");
    q.Last();
    // Last() stops on the final row, not past it, so its fields can be read and one more Next() is
    // needed to reach the end.
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(3, q.FieldByName("n").AsInteger());
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(3, q.FieldByName("n").AsInteger());  // the last row stays

    q.SetActive(false);
    EXPECT_TRUE(q.Eof());
    try {
        q.Next();
        FAIL() << "Next on a closed query";
    } catch (const DBError& e) {
        // 24000 is the state for an invalid cursor. Next() does nothing at the end of an open
        // result but fails on a closed one, although Eof() is true in both cases.
        EXPECT_EQ("24000", e.sqlState());
    }
}

TEST_P(VelQueryEnMotor, OpeningAgainWithAnotherTextRunsIt) {
    TVelQuery& q = abrir("select 1 as n");
    EXPECT_EQ(1, q.FieldByName("n").AsInteger());

    // New text without closing first: opening runs the new text.
    q.SQL.Clear();
    q.SQL.Add("select 2 as n");
    // The query is still active here, so opening must notice that the text has changed; keeping
    // the old result would give 1.
    q.SetActive(true);
    EXPECT_EQ(2, q.FieldByName("n").AsInteger());

    // Setting the same text keeps the open result; another text closes it.
    TSqlLines igual = q.SQL;
    // Comparing the text lets callers set the same statement repeatedly without losing their place
    // in the result.
    q.SetSQL(igual);
    EXPECT_TRUE(q.Active());
    TSqlLines otra;
    otra.Add("select 3 as n");
    q.SetSQL(otra);
    // The new text is stored but not run: it takes another SetActive(true) to get its rows.
    EXPECT_FALSE(q.Active());
    q.SetActive(true);
    EXPECT_EQ(3, q.FieldByName("n").AsInteger());
}

TEST_P(VelQueryEnMotor, DatabaseErrorsCarryTheDriversStateAndTheConnectionGoesOn) {
    const std::string tabla = tablaNueva("errores");
    ejecutar("create table " + tabla + " (codigo integer primary key)");
    ejecutar("insert into " + tabla + " values (1)");
    struct Caso {
        const char* nombre;
        std::string sql;
        // Indexed by the numeric value of the engine parameter, so the order of the states must
        // follow the order of MotorPrueba.
        const char* estado[3];  // SQLite (every error is HY000), PostgreSQL, MariaDB
    };
    const Caso casos[] = {
        {"missing table", "select * from no_existe_esta_tabla", {"HY000", "42P01", "42S02"}},
        {"syntax error", "selec 1", {"HY000", "42601", "42000"}},
        {"duplicate key", "insert into " + tabla + " values (1)", {"HY000", "23505", "23000"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.estado[static_cast<int>(GetParam())], estadoDeFallo(c.sql));
        // Opening the failing text must throw as well, not only running it through ExecSQL.
        EXPECT_THROW(abrir(c.sql), DBError);
        EXPECT_FALSE(consulta->Active());
        // PostgreSQL refuses further statements in a transaction that has failed, so this read
        // proves that the error left none behind. The single "1" also shows that the duplicate was
        // not stored.
        EXPECT_EQ(std::vector<std::string>{"1"}, columna("select codigo from " + tabla));
    }
}

TEST_P(VelQueryEnMotor, ExecSqlRunsStatementsWithoutRows) {
    const std::string tabla = tablaNueva("exec");
    // The statement is split over two lines, which must reach the engine as one text with a
    // separator between them.
    consulta->SQL.Add("create table " + tabla);
    consulta->SQL.Add("(codigo integer)");
    EXPECT_EQ("", consulta->ExecSQL());
    consulta->SQL.Clear();
    // ODBC 3 drivers can answer an update that touches no rows with "no data" instead of success,
    // and that must not be taken for an error.
    consulta->SQL.Add("update " + tabla +
                      " set codigo = 2 where codigo = 1");  // no rows: no failure
    EXPECT_EQ("", consulta->ExecSQL());
    consulta->SQL.Clear();
    consulta->SQL.Add("insert into " + tabla + " values (5)");
    consulta->ExecSQL();
    EXPECT_EQ(std::vector<std::string>{"5"}, columna("select codigo from " + tabla));
}

TEST_P(VelQueryEnMotor, GetTableNamesListsTheNewTable) {
    const std::string tabla = tablaNueva("lista");
    ejecutar("create table " + tabla + " (x integer)");
    // An entry is already present to show that the names are appended and the caller's list is not
    // cleared.
    std::vector<std::string> nombres{"ya estaba"};
    conexion.GetTableNames(nombres);
    // PostgreSQL folds the name to lower case and lists it with its schema.
    std::string esperado = tabla;
    if (GetParam() == MotorPrueba::PostgreSQL) {
        // `esperado` starts as a copy of `tabla`, so it already has the room that transform writes
        // into.
        std::transform(tabla.begin(), tabla.end(), esperado.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        esperado = "public." + esperado;
    }
    EXPECT_EQ("ya estaba", nombres.at(0));
    // Searched for and not compared by position, because the database may hold other tables.
    EXPECT_NE(nombres.end(), std::find(nombres.begin(), nombres.end(), esperado));
}

TEST_P(VelQueryEnMotor, AdoTransactionCommitsAtTheEnd) {
    const std::string tabla = tablaNueva("transaccion");
    ejecutar("create table " + tabla + " (x integer)");
    // A second connection to the same data source. The fixture's own connection does the counting,
    // so it sees only what this one has committed.
    DBConn ado;
    TDBParameters p;
    p.Alias = dsnDe(GetParam());
    p.Tipo = BDAdo;
    ASSERT_TRUE(ado.Connect(p, ""));
    TVelQuery q(ado, true);
    ado.BeginTransaction();
    q.SQL.Add("insert into " + tabla + " values (1)");
    q.ExecSQL();
    // The insert has already run on the other connection, yet the count is 0: BeginTransaction()
    // has put off the commit. Counting through `q` would have shown the row.
    EXPECT_EQ(std::vector<std::string>{"0"}, columna("select count(*) from " + tabla));
    ado.EndTransaction();
    EXPECT_EQ(std::vector<std::string>{"1"}, columna("select count(*) from " + tabla));
}

// The TEST_P bodies above run only for the parameter values given by an instantiation; a new suite
// needs one of its own.
PROBAR_EN_MOTORES(VelQueryEnMotor);

}  // namespace
