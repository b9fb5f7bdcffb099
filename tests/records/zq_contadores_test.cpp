#include "records/zq_contadores.h"

#include <chrono>
#include <memory>
#include <thread>

#include "dataaccess/transaccion.h"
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

// Two devices meet the missing table at once: the other one creates it while this one's lookup
// has already failed, so this one's create fails. That is no failure of the request: the lookup
// is made again and the client gets its zero row.
TEST_P(ContadoresTest, ATableAnotherDeviceCreatesMeanwhileIsUsed) {
    if (GetParam() == MotorPrueba::MariaDB) {
        GTEST_SKIP() << "a table created there is committed at once: nothing to race against";
    }
    ejecutar("DROP TABLE IF EXISTS ZQM00041");
    TPaginaConectada otro(base().dsn(), "PDA2");
    auto unidad = std::make_unique<TTransaccion>(*otro.pagina().conexionDeposito, 5);
    nuevaSentencia(otro.cons1(),
                   {"create table ZQM00041 (cliente varchar(200), cantidading integer, "
                    "cantidadres integer, cantidadsal integer)"});
    otro.cons1().ExecSQL();
    // The other device commits while this one waits to create the table.
    std::thread confirma([&unidad] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unidad->confirmar();
    });
    int cantidad = -1;
    EXPECT_NO_THROW(cantidad = getCantidadCliente(pagina(), 1099, TContadorCliente::Reservas));
    confirma.join();
    EXPECT_EQ(cantidad, 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00041"), "1");
}

PROBAR_EN_MOTORES(ContadoresTest, kMotoresDemo);

}  // namespace
