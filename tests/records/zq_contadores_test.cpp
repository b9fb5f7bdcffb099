#include "records/zq_contadores.h"

#include "registros_fixture.h"

namespace {

using ContadoresTest = RegistrosTest;

TEST_P(ContadoresTest, TheTableIsCreatedOnFirstUseAndClientsGetAZeroRow) {
    // Both programs share the table; start without it.
    ejecutar("DROP TABLE IF EXISTS ZQM00041");
    const std::string cliente = valor("SELECT cliente FROM BELKO061 WHERE codigo = 1099");

    EXPECT_EQ(getCantidadCliente(pagina(), 1099, TContadorCliente::Reservas), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00041"), "1");
    EXPECT_EQ(valor("SELECT cliente FROM ZQM00041"), cliente);
    EXPECT_EQ(valor("SELECT cantidadsal FROM ZQM00041"), "0");

    ejecutar("UPDATE ZQM00041 SET cantidadres = 20, cantidading = 7");
    EXPECT_EQ(getCantidadCliente(pagina(), 1099, TContadorCliente::Reservas), 20);
    EXPECT_EQ(getCantidadCliente(pagina(), 1099, TContadorCliente::Ingresos), 7);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00041"), "1");

    // An article that does not exist: a row for the empty client each time.
    EXPECT_EQ(getCantidadCliente(pagina(), 0, TContadorCliente::Ingresos), 0);
    EXPECT_EQ(getCantidadCliente(pagina(), 0, TContadorCliente::Ingresos), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00041 WHERE cliente = ''"), "2");
}

PROBAR_EN_MOTORES(ContadoresTest, kMotoresDemo);

}  // namespace
