// Column helpers, on every engine, each test on a database of its own.

#include "dataaccess/columnas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base_propia.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"

namespace {

// Checks the column helpers against the engine's own catalogue and data, read through `columna`,
// instead of relying on what the helpers return.
class ColumnasEnMotor : public BasePropiaEnMotor {
  protected:
    // The column type as the engine's catalogue names it, in lower case.
    std::string tipoColumna(const std::string& tabla, const std::string& campo) {
        // SQLite reports the type as it was declared, length included, so a text column reads
        // varchar(20) here, while data_type on the other engines leaves the length out. If the
        // column is missing, at(0) throws and the test fails.
        if (GetParam() == MotorPrueba::SQLite) {
            return columna("select lower(type) from pragma_table_info('" + tabla +
                           "') where name = '" + campo + "'")
                .at(0);
        }
        // PostgreSQL folds unquoted names to lower case.
        const std::string nombre =
            GetParam() == MotorPrueba::PostgreSQL ? "lower('" + tabla + "')" : "'" + tabla + "'";
        // One query serves both servers because nombreBase() is the schema on PostgreSQL and the
        // database on MariaDB, and both appear as table_schema. The column name is compared as
        // given, so callers pass it in lower case.
        return columna(
                   "select lower(data_type) from information_schema.columns where "
                   "table_schema = '" +
                   nombreBase() + "' and table_name = " + nombre + " and column_name = '" + campo +
                   "'")
            .at(0);
    }
};

// The result says whether the column was added by this call: true the first time, false for a
// column already there, for a type the helper does not know and for a missing table.
TEST_P(ColumnasEnMotor, VerificarCampoAddsColumnsOfTheKnownTypes) {
    en("create table ARTICULOS (id integer)");
    struct Caso {
        const char* campo;
        TFieldType tipo;
        int largo;
        bool agregado;
        std::vector<std::string> tiposAdmitidos;  // as the engines name them
    };
    // ftDateTime is expected to make a plain date column, without a time. ftBoolean and ftSmallint
    // have no column type, so their lists of admitted types stay empty.
    const Caso casos[] = {
        {"nombre", ftString, 20, true, {"varchar(20)", "character varying", "varchar"}},
        {"cantidad", ftInteger, 0, true, {"integer", "int"}},
        {"precio", ftFloat, 0, true, {"double precision", "double"}},
        {"alta", ftDateTime, 0, true, {"date"}},
        {"activo", ftBoolean, 0, false, {}},
        {"corto", ftSmallint, 0, false, {}},
    };
    // The cases share one table, so the added columns pile up from one case to the next.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(c.agregado, q->verificar_campo(c.campo, "ARTICULOS", c.tipo, c.largo, ""));
        EXPECT_FALSE(q->Active());
        if (c.agregado) {
            const std::string tipo = tipoColumna("ARTICULOS", c.campo);
            EXPECT_NE(c.tiposAdmitidos.end(),
                      std::find(c.tiposAdmitidos.begin(), c.tiposAdmitidos.end(), tipo))
                << tipo;
            // Already there: refused.
            EXPECT_FALSE(q->verificar_campo(c.campo, "ARTICULOS", c.tipo, c.largo, ""));
        } else {
            // A refused type must also leave no column behind, so selecting it has to fail.
            EXPECT_THROW(columna(std::string("select ") + c.campo + " from ARTICULOS"), DBError);
        }
    }
    // A missing table gives false, not an exception.
    EXPECT_FALSE(q->verificar_campo("x", "NO_EXISTE", ftInteger, 0, ""));
}

// Here the result says whether the column can be used afterwards, so a column already there gives
// true, unlike in verificar_campo. It is false when the column is missing and cannot be added, or
// when the table does not exist.
TEST_P(ColumnasEnMotor, VerificarCampoExistenciaAddsOnlyWhatIsMissing) {
    en("create table ARTICULOS (id integer, nombre varchar(10), alta date)");
    en("insert into ARTICULOS (id, nombre) values (1, 'a')");
    struct Caso {
        const char* campo;
        TFieldType tipo;
        bool resultado;
    };
    const Caso casos[] = {
        {"id", ftInteger, true},        // there already
        {"nombre", ftString, true},     // there already
        {"alta", ftDateTime, true},     // there already
        {"NOMBRE", ftString, true},     // names without regard to case
        {"cantidad", ftInteger, true},  // added
        {"codigo", ftString, true},     // added
        {"activo", ftBoolean, false},   // missing, and of no known type
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(c.resultado,
                  q->verificar_campo_existencia(c.campo, "ARTICULOS", c.tipo, 12, "id = 1"));
        EXPECT_FALSE(q->Active());
    }
    // The row inserted before the columns were added is still there and holds null in both new
    // ones. A null reads as an empty string, so the result is one empty value, not an empty list.
    EXPECT_EQ(std::vector<std::string>{""},
              columna("select cantidad from ARTICULOS where codigo is null"));
    EXPECT_FALSE(q->verificar_campo_existencia("id", "NO_EXISTE", ftInteger, 0, ""));
}

// The value arrives as text and must fit the type given: anything that does not read wholly as a
// number is refused for the numeric types, and the table stays as it was.
TEST_P(ColumnasEnMotor, SetValueForAllWritesEveryRowOrNothing) {
    en("create table ARTICULOS (id integer, nombre varchar(20), cantidad integer, precio "
       "double precision)");
    // The three rows start out equal, so `select distinct` gives a single value only if an update
    // reached all of them. A partial update would give two.
    for (int id = 1; id <= 3; ++id) {
        en("insert into ARTICULOS values (" + std::to_string(id) + ", 'x', 1, 1.5)");
    }
    struct Caso {
        const char* campo;
        const char* valor;
        TFieldType tipo;
        bool hecho;
        const char* leido;  // the value every row holds afterwards
    };
    // Order matters: the accepted cases come first, and the last value written to `cantidad`, -8,
    // must outlive the refused ones after it. Blanks around a number are allowed and 1e2 is read
    // as 100, but a decimal comma is refused, and so is a fraction for an integer.
    const Caso casos[] = {
        {"nombre", "O'Brien; --", ftString, true, "O'Brien; --"},
        {"nombre", "", ftString, true, ""},
        {"cantidad", "7", ftInteger, true, "7"},
        {"cantidad", " -8 ", ftInteger, true, "-8"},
        {"precio", "2.25", ftFloat, true, "2.25"},
        {"precio", "1e2", ftFloat, true, "100"},
        {"cantidad", "", ftInteger, false, ""},                          // nothing executed
        {"cantidad", "1; delete from ARTICULOS", ftInteger, false, ""},  // not a number
        {"cantidad", "2.5", ftInteger, false, ""},
        {"precio", "2,5", ftFloat, false, ""},
        {"precio", "", ftFloat, false, ""},
        {"nombre", "x", ftBoolean, false, ""},
        {"no_existe", "1", ftInteger, false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " = " + c.valor);
        EXPECT_EQ(c.hecho, q->set_value_for_all(c.campo, "ARTICULOS", c.valor, c.tipo));
        EXPECT_FALSE(q->Active());
        if (c.hecho) {
            EXPECT_EQ(std::vector<std::string>{c.leido},
                      columna(std::string("select distinct ") + c.campo + " from ARTICULOS"));
        }
    }
    // Still three rows, so the delete hidden in one of the values was not run.
    EXPECT_EQ(std::vector<std::string>{"3"}, columna("select count(*) from ARTICULOS"));
    EXPECT_EQ(std::vector<std::string>{"-8"}, columna("select distinct cantidad from ARTICULOS"));
}

PROBAR_EN_MOTORES(ColumnasEnMotor);

}  // namespace
