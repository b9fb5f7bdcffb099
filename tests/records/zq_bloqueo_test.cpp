// The locks of the saves on MariaDB: a written row of the lock table, held until the
// transaction ends, so that a second writer of the same document or article waits up to its
// bound and fails, while another document is free.

#include "records/zq_bloqueo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "records/zq_ubicaciones.h"
#include "support/odbc_test_env.h"
#include "support/pagina_conectada.h"

namespace {

// The lock table as the warehouse schema makes it; each test uses keys of its own process.
constexpr const char* kTablaBloqueos =
    "CREATE TABLE IF NOT EXISTS ZQMBLOQUEOS (clase INT NOT NULL, clave INT NOT NULL, veces "
    "BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (clase, clave)) ENGINE=InnoDB";

class BloqueoMariaDb : public ::testing::Test {
  protected:
    void SetUp() override {
        SALTAR_SIN_SERVIDOR(MotorPrueba::MariaDB);
        for (DBConn* db : {&primera, &segunda}) {
            TDBParameters parametros;
            parametros.Alias = dsnDe(MotorPrueba::MariaDB);
            ASSERT_TRUE(db->Connect(parametros, "")) << db->ultimoError();
        }
        q1 = std::make_unique<TVelQuery>(primera, true);
        q2 = std::make_unique<TVelQuery>(segunda, true);
        nuevaSentencia(*q1, {kTablaBloqueos});
        q1->ExecSQL();
    }

    std::string veces(int clase, int clave) {
        nuevaSentencia(*q1, {"SELECT veces FROM ZQMBLOQUEOS WHERE clase = " +
                             std::to_string(clase) + " AND clave = " + std::to_string(clave)});
        q1->SetActive(true);
        return q1->Eof() ? "" : q1->Fields(0).AsString();
    }

    const int documento = 800000000 + static_cast<int>(::getpid() % 100000000);
    DBConn primera;
    DBConn segunda;
    std::unique_ptr<TVelQuery> q1;
    std::unique_ptr<TVelQuery> q2;
};

TEST_F(BloqueoMariaDb, ADocumentsLockIsAWrittenRowHeldUntilTheTransactionEnds) {
    {
        TTransaccion unidad(primera, 5);
        bloquearDocumento(*q1, unidad, TTipoOperacion::Reserva, documento);
        {
            TTransaccion otra(segunda, 1);
            EXPECT_THROW(bloquearDocumento(*q2, otra, TTipoOperacion::Reserva, documento), DBError);
        }
        {
            TTransaccion otra(segunda, 1);
            EXPECT_NO_THROW(bloquearDocumento(*q2, otra, TTipoOperacion::Ingreso, documento));
            EXPECT_NO_THROW(bloquearStockArticulo(*q2, otra, documento));
            otra.confirmar();
        }
        unidad.confirmar();
    }
    TTransaccion despues(segunda, 1);
    EXPECT_NO_THROW(bloquearDocumento(*q2, despues, TTipoOperacion::Reserva, documento));
    despues.confirmar();
    EXPECT_EQ(veces(2, documento), "2");  // both units that held it wrote it
    EXPECT_EQ(veces(1, documento), "1");
    EXPECT_EQ(veces(14, documento), "1");
}

// Units waiting for the lock of a document nobody has saved on yet, whose first unit is then
// rolled back (a refused save): each in turn has the lock, none is refused. A lock row inserted
// inside that first unit would vanish with it and leave the waiting units holding gap locks on
// its place, and their own inserts would deadlock.
TEST_F(BloqueoMariaDb, UnitsWaitingForTheFirstUnitOfADocumentEachHaveTheLockWhenItIsRolledBack) {
    const std::string dsn = dsnDe(MotorPrueba::MariaDB);
    TPaginaConectada duena(dsn);
    std::array<std::unique_ptr<TPaginaConectada>, 2> esperan;
    for (auto& pagina : esperan) {
        pagina = std::make_unique<TPaginaConectada>(dsn);
    }
    std::array<int, 2> errores{-1, -1};
    std::array<std::thread, 2> hilos;
    ejecutarUnidadDocumento(
        duena.pagina(), TTipoOperacion::Reserva, documento, [&](const TTransaccion&) {
            for (size_t i = 0; i < hilos.size(); ++i) {
                hilos[i] = std::thread([&, i] {
                    TPagina& pagina = esperan[i]->pagina();
                    ejecutarUnidadDocumento(pagina, TTipoOperacion::Reserva, documento,
                                            [](const TTransaccion&) {});
                    errores[i] = pagina.errorActual.codigo;
                });
            }
            // Both wait for the first unit's row before it is rolled back (at most 10 s).
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (duena.valor("SELECT COUNT(*) FROM information_schema.processlist "
                               "WHERE info LIKE 'INSERT INTO ZQMBLOQUEOS%'") != "2" &&
                   std::chrono::steady_clock::now() < limite) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // A refused save: the unit is rolled back when it ends.
            duena.pagina().errorActual = armarError(7, TTipoOperacion::Reserva);
        });
    for (auto& hilo : hilos) {
        hilo.join();
    }
    EXPECT_EQ(duena.pagina().errorActual.codigo, 7);
    EXPECT_EQ(errores, (std::array<int, 2>{0, 0}));
}

// A database made before the lock table existed: the lock falls back to reading the host
// document's row FOR UPDATE, which holds back a second writer of the same document on one
// server, and leaves another document free.
TEST(BloqueoMariaDbSinTabla, WithoutTheLockTableTheHostRowIsHeldInstead) {
    SALTAR_SIN_SERVIDOR(MotorPrueba::MariaDB);
    const std::string base = "deposito_sin_bloqueos_" + std::to_string(::getpid());
    DBConn admin;
    TDBParameters parametros;
    parametros.Alias = dsnDe(MotorPrueba::MariaDB);
    ASSERT_TRUE(admin.Connect(parametros, "")) << admin.ultimoError();
    TVelQuery qa(admin, true);
    nuevaSentencia(qa, {"CREATE DATABASE " + base});
    qa.ExecSQL();
    agregarFuenteDatos(TAmbitoFuente::Sistema, base,
                       {{"Driver", "MariaDB Unicode"},
                        {"Server", "127.0.0.1"},
                        {"Port", puertoDe(MotorPrueba::MariaDB)},
                        {"Database", base},
                        {"User", "root"},
                        {"Charset", "utf8mb4"}});
    {
        DBConn primera;
        DBConn segunda;
        parametros.Alias = base;
        ASSERT_TRUE(primera.Connect(parametros, "")) << primera.ultimoError();
        ASSERT_TRUE(segunda.Connect(parametros, "")) << segunda.ultimoError();
        TVelQuery q1(primera, true);
        TVelQuery q2(segunda, true);
        for (const std::string sql :
             {"CREATE TABLE BELKO085 (codigo INT PRIMARY KEY) ENGINE=InnoDB",
              "INSERT INTO BELKO085 VALUES (1), (2)"}) {
            nuevaSentencia(q1, {sql});
            q1.ExecSQL();
        }
        TTransaccion unidad(primera, 5);
        bloquearDocumento(q1, unidad, TTipoOperacion::Reserva, 1);
        {
            TTransaccion otra(segunda, 1);
            EXPECT_THROW(bloquearDocumento(q2, otra, TTipoOperacion::Reserva, 1), DBError);
        }
        {
            TTransaccion otra(segunda, 1);
            EXPECT_NO_THROW(bloquearDocumento(q2, otra, TTipoOperacion::Reserva, 2));
        }
    }
    nuevaSentencia(qa, {"DROP DATABASE " + base});
    qa.ExecSQL();
}

}  // namespace
