// Validity stamps of tables and the column helpers, on every engine. Each test gets a database
// of its own (a file on SQLite, a schema on PostgreSQL, a database on MariaDB), since
// TABLESUPDATE has a fixed name and tests run side by side.

#include "dataaccess/vigencia.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"
#include "support/base_datos_prueba.h"

namespace {

bool esSello(const std::string& s) {
    return s.size() == 17 && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(TablaDeSentencia, TableAStatementChanges) {
    const std::pair<const char*, const char*> casos[] = {
        {"update zqm00014 set cantidad = 1", "ZQM00014"},
        {"UPDATE\r\n\tzqm00014\r\n  SET a=1\r\n", "ZQM00014"},
        {"  insert   into ZQM00014 (a) values (1)", "ZQM00014"},
        {"insert into zqm00014(articulo, cantidad) values (1, 2)", "ZQM00014"},
        {"delete from zqm00006\r\nwhere orden = 3", "ZQM00006"},
        {"delete zqm00006 where orden = 3", "ZQM00006"},
        {"insert zqm00006 values (1)", "ZQM00006"},
        {"update \"Mi Tabla\" set a = 1", "MI TABLA"},
        {"update public.zqm00014 set a = 1", "PUBLIC.ZQM00014"},
        {"delete from t;", "T"},
        {"create table t (a integer)", ""},
        {"alter table t add b integer", ""},
        {"select * from t", ""},
        {"delete from", ""},
        {"update", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [sentencia, tabla] : casos) {
        EXPECT_EQ(tabla, tablaDeSentencia(sentencia)) << sentencia;
    }
    EXPECT_TRUE(esSello(selloAhora()));
}

class VigenciaEnMotor : public BaseDatosPrueba {
  protected:
    void SetUp() override {
        BaseDatosPrueba::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        static int contador = 0;
        FBase = "vig_" + std::to_string(::getpid()) + "_" + std::to_string(++contador);
        if (GetParam() == MotorPrueba::SQLite) {
            agregarFuenteDatos(
                TAmbitoFuente::Sistema, FBase,
                {{"Driver", "SQLite3"},
                 {"Database", (entornoOdbcPrueba().carpeta / (FBase + ".db")).string()}});
        } else if (GetParam() == MotorPrueba::MariaDB) {
            ejecutar("create database " + FBase + " character set utf8mb4");
            FBorrar = "drop database " + FBase;
            agregarFuenteDatos(TAmbitoFuente::Sistema, FBase,
                               {{"Driver", "MariaDB Unicode"},
                                {"Server", "127.0.0.1"},
                                {"Port", std::getenv("DEPOSITO_MARIADB_PORT")},
                                {"Database", FBase},
                                {"User", "root"},
                                {"Charset", "utf8mb4"}});
        } else {
            ejecutar("create schema " + FBase);
            FBorrar = "drop schema " + FBase + " cascade";
            agregarFuenteDatos(
                TAmbitoFuente::Sistema, FBase,
                {{"Driver", "PostgreSQL Unicode"},
                 {"Servername", "127.0.0.1"},
                 {"Port", std::getenv("DEPOSITO_PG_PORT")},
                 {"Database", "deposito_test"},
                 {"Username", "postgres"},
                 {"ConnSettings", "SET client_encoding TO 'UTF8';SET search_path TO " + FBase}});
        }
        TDBParameters parametros;
        parametros.Alias = FBase;
        ASSERT_TRUE(propia.Connect(parametros, "")) << propia.ultimoError();
        q = std::make_unique<TVelQuery>(propia, true);
    }

    void TearDown() override {
        q.reset();
        propia.DeConnect();
        if (!FBorrar.empty()) {
            ejecutar(FBorrar);
        }
        BaseDatosPrueba::TearDown();
    }

    // Runs `sql` on the test's own database.
    void en(const std::string& sql) {
        TVelQuery otra(propia, true);
        otra.SQL.Add(sql);
        otra.ExecSQL();
    }

    // The first column of every row of `sql` on the test's own database, as text.
    std::vector<std::string> columna(const std::string& sql) {
        TVelQuery otra(propia, true);
        otra.SQL.Add(sql);
        otra.SetActive(true);
        std::vector<std::string> valores;
        for (; !otra.Eof(); otra.Next()) {
            valores.push_back(otra.Fields(0).AsString());
        }
        return valores;
    }

    bool existeTablesUpdate() {
        try {
            columna("select count(*) from TABLESUPDATE");
            return true;
        } catch (const DBError&) {
            return false;
        }
    }

    std::vector<std::string> sello(const std::string& tabla) {
        return columna("select vigencia from TABLESUPDATE where tabla = '" + tabla + "'");
    }

    // The column type as the engine's catalogue names it, in lower case.
    std::string tipoColumna(const std::string& tabla, const std::string& campo) {
        if (GetParam() == MotorPrueba::SQLite) {
            return columna("select lower(type) from pragma_table_info('" + tabla +
                           "') where name = '" + campo + "'")
                .at(0);
        }
        // PostgreSQL folds unquoted names to lower case.
        const std::string nombre =
            GetParam() == MotorPrueba::PostgreSQL ? "lower('" + tabla + "')" : "'" + tabla + "'";
        return columna(
                   "select lower(data_type) from information_schema.columns where "
                   "table_schema = '" +
                   FBase + "' and table_name = " + nombre + " and column_name = '" + campo + "'")
            .at(0);
    }

    DBConn propia;
    std::unique_ptr<TVelQuery> q;

  private:
    std::string FBase;
    std::string FBorrar;  // drops the database of the test
};

TEST_P(VigenciaEnMotor, WithoutValidarUpdateNothingIsReadOrStamped) {
    EXPECT_FALSE(q->ValidarUpdate());
    en("create table ZQM00014 (articulo integer)");
    EXPECT_TRUE(q->Datos_Vigentes("ZQM00014"));
    q->Seteo_Vigencia("ZQM00014", "");
    q->SQL.Add("insert into ZQM00014 (articulo) values (1)");
    q->ExecSQL();
    EXPECT_FALSE(existeTablesUpdate());
    EXPECT_EQ("", q->LastUpdate());
}

TEST_P(VigenciaEnMotor, StampsTellWhetherATableChanged) {
    q->SetValidarUpdate(true);
    // No TABLESUPDATE yet: made, with its unique index, and the answer is "not current".
    EXPECT_FALSE(q->Datos_Vigentes("ZQM00014"));
    EXPECT_TRUE(esSello(q->LastUpdate()));
    ASSERT_TRUE(existeTablesUpdate());
    en("insert into TABLESUPDATE (tabla) values ('X')");
    EXPECT_THROW(en("insert into TABLESUPDATE (tabla) values ('X')"), DBError);

    // A table without a stamp gets one, "not current" on the first look and current after.
    TVelQuery lector(propia, true);
    lector.SetValidarUpdate(true);
    EXPECT_FALSE(lector.Datos_Vigentes("ZQM00006"));
    const std::vector<std::string> primero = sello("ZQM00006");
    ASSERT_EQ(1u, primero.size());
    EXPECT_EQ(lector.LastUpdate(), primero[0]);
    EXPECT_TRUE(lector.Datos_Vigentes("ZQM00006"));

    // Another writer's stamp makes it stale once.
    q->Seteo_Vigencia("ZQM00006", "99990101000000000");
    EXPECT_EQ(std::vector<std::string>{"99990101000000000"}, sello("ZQM00006"));
    EXPECT_FALSE(lector.Datos_Vigentes("ZQM00006"));
    EXPECT_TRUE(lector.Datos_Vigentes("ZQM00006"));
    // An older stamp does not.
    q->Seteo_Vigencia("ZQM00006", "20000101000000000");
    EXPECT_TRUE(lector.Datos_Vigentes("ZQM00006"));

    EXPECT_FALSE(lector.Datos_Vigentes(""));

    // TABLESUPDATE itself is never stamped, in any case of letters.
    for (const char* nombre : {"TABLESUPDATE", "tablesupdate", "TablesUpdate"}) {
        q->Seteo_Vigencia(nombre, "");
        EXPECT_TRUE(sello(nombre).empty()) << nombre;
    }
}

TEST_P(VigenciaEnMotor, ExecSqlStampsTheTableItChanged) {
    // Lower case as the statements write it (MariaDB tells the cases of table names apart).
    en("create table zqm00014 (articulo integer, cantidad integer)");
    q->SetValidarUpdate(true);
    q->Datos_Vigentes("ZQM00014");  // makes TABLESUPDATE
    en("delete from TABLESUPDATE");

    const std::string sentencias[] = {
        "update zqm00014 set cantidad = 2",
        "insert into zqm00014(articulo, cantidad) values (1, 2)",
    };
    for (const std::string& sentencia : sentencias) {
        SCOPED_TRACE(sentencia);
        en("delete from TABLESUPDATE");
        q->SQL.Clear();
        q->SQL.Add(sentencia);
        const TSqlLines propio = q->SQL;
        q->ExecSQL();
        EXPECT_EQ(propio, q->SQL);  // the caller's text stays
        const std::vector<std::string> s = sello("ZQM00014");
        ASSERT_EQ(1u, s.size());
        EXPECT_TRUE(esSello(s[0])) << s[0];
    }

    // A statement that fails stamps nothing.
    en("delete from TABLESUPDATE");
    q->SQL.Clear();
    q->SQL.Add("update zqm00014 set no_existe = 1");
    EXPECT_THROW(q->ExecSQL(), DBError);
    EXPECT_TRUE(columna("select tabla from TABLESUPDATE").empty());
}

TEST_P(VigenciaEnMotor, VerificarCampoAddsColumnsOfTheKnownTypes) {
    en("create table ARTICULOS (id integer)");
    struct Caso {
        const char* campo;
        TFieldType tipo;
        int largo;
        bool agregado;
        std::vector<std::string> tiposAdmitidos;  // as the engines name them
    };
    const Caso casos[] = {
        {"nombre", ftString, 20, true, {"varchar(20)", "character varying", "varchar"}},
        {"cantidad", ftInteger, 0, true, {"integer", "int"}},
        {"precio", ftFloat, 0, true, {"double precision", "double"}},
        {"alta", ftDateTime, 0, true, {"date"}},
        {"activo", ftBoolean, 0, false, {}},
        {"corto", ftSmallint, 0, false, {}},
    };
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
            EXPECT_THROW(columna(std::string("select ") + c.campo + " from ARTICULOS"), DBError);
        }
    }
    EXPECT_FALSE(q->verificar_campo("x", "NO_EXISTE", ftInteger, 0, ""));
}

TEST_P(VigenciaEnMotor, VerificarCampoExistenciaAddsOnlyWhatIsMissing) {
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
    EXPECT_EQ(std::vector<std::string>{""},
              columna("select cantidad from ARTICULOS where codigo is null"));
    EXPECT_FALSE(q->verificar_campo_existencia("id", "NO_EXISTE", ftInteger, 0, ""));
}

TEST_P(VigenciaEnMotor, SetValueForAllWritesEveryRowOrNothing) {
    en("create table ARTICULOS (id integer, nombre varchar(20), cantidad integer, precio "
       "double precision)");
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
    EXPECT_EQ(std::vector<std::string>{"3"}, columna("select count(*) from ARTICULOS"));
    EXPECT_EQ(std::vector<std::string>{"-8"}, columna("select distinct cantidad from ARTICULOS"));
}

INSTANTIATE_TEST_SUITE_P(Motores, VigenciaEnMotor, ::testing::ValuesIn(kMotoresPrueba),
                         nombreMotor);

}  // namespace
