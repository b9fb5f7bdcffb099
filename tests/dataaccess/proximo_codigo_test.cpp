// Key generation on every engine, each test on a database of its own: the edge of the 32-bit
// keys, and which of the two reservations stamps the table it writes.

#include "dataaccess/proximo_codigo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base_propia.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"

namespace {

class ProximoCodigoEnMotor : public BasePropiaEnMotor {};

// At the largest key a 32-bit column holds, both reservations fail with DBError and store
// nothing; one below it, the last key is still handed out.
TEST_P(ProximoCodigoEnMotor, TheLargestKeyEndsTheReservationsCleanly) {
    en("create table claves (codigo integer not null primary key, nota varchar(10))");
    using TReserva = std::function<int()>;
    const std::pair<const char*, TReserva> reservas[] = {
        {"ProximoCodigo", [this] { return q->ProximoCodigo("claves", 0, "codigo"); }},
        {"ProximoCodigoNombre", [this] { return q->ProximoCodigoNombre("claves", "codigo", 0); }},
    };
    for (const auto& [nombre, reservar] : reservas) {
        SCOPED_TRACE(nombre);
        en("delete from claves");
        en("insert into claves (codigo) values (2147483646)");
        EXPECT_EQ(2147483647, reservar());
        try {
            reservar();
            ADD_FAILURE() << "a key past the largest one";
        } catch (const DBError& e) {
            EXPECT_EQ("22003", e.sqlState()) << e.what();
        }
        EXPECT_EQ((std::vector<std::string>{"2"}), columna("select count(*) from claves"));
        EXPECT_EQ((std::vector<std::string>{"0"}),
                  columna("select count(*) from claves where codigo < 0"));
    }
}

// ProximoCodigo executes like any statement of the object, so with ValidarUpdate on it stamps
// the table; ProximoCodigoNombre works on the statement core and stamps nothing.
TEST_P(ProximoCodigoEnMotor, OnlyProximoCodigoStampsTheTable) {
    en("create table claves (codigo integer not null primary key)");
    q->SetValidarUpdate(true);
    q->Datos_Vigentes("OTRA");  // makes TABLESUPDATE
    en("delete from TABLESUPDATE");

    EXPECT_EQ(1, q->ProximoCodigoNombre("claves", "codigo", 0));
    EXPECT_EQ(1, q->ProximoCodigoNombre("claves", "codigo", 1));
    EXPECT_TRUE(columna("select tabla from TABLESUPDATE").empty());

    EXPECT_EQ(2, q->ProximoCodigo("claves", 0, "codigo"));
    EXPECT_EQ((std::vector<std::string>{"CLAVES"}), columna("select tabla from TABLESUPDATE"));
}

PROBAR_EN_MOTORES(ProximoCodigoEnMotor);

}  // namespace
