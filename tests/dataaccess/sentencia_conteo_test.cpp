// The statement that RecordCount runs, built from the statement's text.

#include "dataaccess/sentencia_conteo.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "dataaccess/lineas_sql.h"

namespace {

// The statement text of these lines, as the SQL list writes it.
std::string texto(std::initializer_list<const char*> lineas) {
    // Every added line, the last one too, leaves a break in the text. The counts expected below
    // show it as a single blank: before the closing parenthesis of a wrapped statement, or at the
    // very end of one that is not wrapped.
    TSqlLines sql;
    for (const char* linea : lineas) {
        sql.Add(linea);
    }
    return sql.Text();
}

TEST(SentenciaConteo, ByShapeOfStatement) {
    // The comparison with `conteo` is exact, so the blanks count as well, such as the two after
    // `count(*)` where the select list was taken out.
    struct Caso {
        const char* nombre;
        std::string sql;
        std::string conteo;
    };
    // Two shapes are expected. A statement that is grouped or has no FROM is wrapped as a subquery
    // named q; any other loses its select list and is counted from FROM on. Both lose the
    // ordering. Keywords count only outside quotes: in `where b = 'x ORDER BY y' order by a` the
    // first ORDER BY belongs to the literal, so the cut falls at the second and leaves `from t
    // where b = 'x ORDER BY y' ` with its blank.
    const Caso casos[] = {
        {"grouped with HAVING: the whole statement wrapped, its case kept",
         texto({"SELECT ubicacion, SUM(cantidad*tipo) as saldo", "FROM ZQM00014",
                "WHERE articulo = 1234", "GROUP BY ubicacion", "HAVING SUM(cantidad*tipo) > 0"}),
         "select count(*) from (SELECT ubicacion, SUM(cantidad*tipo) as saldo FROM ZQM00014 "
         "WHERE articulo = 1234 GROUP BY ubicacion HAVING SUM(cantidad*tipo) > 0 ) q"},
        {"grouped and ordered: the ordering goes",
         texto({"select a, count(*) from t group by a order by a"}),
         "select count(*) from (select a, count(*) from t group by a ) q"},
        {"grouped with a text literal: the literal keeps its case",
         texto({"SELECT ubicacion FROM ZQM00014 WHERE ubicacion <> 'a1' GROUP BY ubicacion"}),
         "select count(*) from (SELECT ubicacion FROM ZQM00014 WHERE ubicacion <> 'a1' GROUP BY "
         "ubicacion ) q"},
        {"ordered, not grouped: counted from FROM up to ORDER, case kept",
         texto({"SELECT codigo, nombre", "FROM PXD00004", "WHERE nombre like 'A%'",
                "ORDER BY nombre"}),
         "select count(*)  FROM PXD00004 WHERE nombre like 'A%' "},
        {"DISTINCT column: counted distinct, in upper case",
         texto({"select distinct articulo from ZQM00006 where codigo = 5"}),
         "select count(DISTINCT ARTICULO)  from ZQM00006 where codigo = 5 "},
        {"FROM on a line of its own", texto({"SELECT codigo", "FROM ZQM00006"}),
         "select count(*)  FROM ZQM00006 "},
        {"a column named group_ is no grouping", texto({"select group_id from t"}),
         "select count(*)  from t "},
        {"no FROM at all: wrapped, without ordering", texto({"select 1 order by 1"}),
         "select count(*) from (select 1 ) q"},
        {"ORDER inside a text literal is no ordering",
         texto({"SELECT COUNT(codigo)", "FROM BELKO061", "WHERE barcode = '77'",
                "AND cliente = 'Border Logistica'"}),
         "select count(*)  FROM BELKO061 WHERE barcode = '77' AND cliente = 'Border Logistica' "},
        {"ORDER BY inside a literal, then the real one",
         texto({"select a from t where b = 'x ORDER BY y' order by a"}),
         "select count(*)  from t where b = 'x ORDER BY y' "},
        {"a doubled quote stays inside the literal",
         texto({"select a from t where b = 'it''s order by' and c = 1 order by a"}),
         "select count(*)  from t where b = 'it''s order by' and c = 1 "},
        {"double-quoted names hold keywords",
         texto({"select \"order by\" from t group by \"order by\" order by 1"}),
         "select count(*) from (select \"order by\" from t group by \"order by\" ) q"},
        {"GROUP and FROM inside a literal are not the statement's",
         texto({"select a from t where b = ' GROUP  FROM DISTINCT '"}),
         "select count(*)  from t where b = ' GROUP  FROM DISTINCT ' "},
        {"a line break inside a literal is kept", "select a from t where b = 'x\r\ny' order by a",
         "select count(*)  from t where b = 'x\r\ny' "},
        {"a column holding ORDER is no ordering", texto({"select border from t"}),
         "select count(*)  from t "},
    };
    // EXPECT_EQ lets the remaining shapes run after a failure, and the name tells which one
    // differed.
    for (const Caso& c : casos) {
        EXPECT_EQ(c.conteo, SentenciaConteo(c.sql)) << c.nombre;
    }
}

}  // namespace
