// Validity stamps of tables, on every engine, each test on a database of its own.

#include "dataaccess/vigencia.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_propia.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"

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

class VigenciaEnMotor : public BasePropiaEnMotor {
  protected:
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
    // Making it stamps nothing: the stamps' own statements are never stamped.
    EXPECT_TRUE(columna("select tabla from TABLESUPDATE").empty());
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

PROBAR_EN_MOTORES(VigenciaEnMotor);

}  // namespace
