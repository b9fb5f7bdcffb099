// Two units that write the same rows at the same moment on two nodes of a Galera cluster: the
// cluster lets at most one commit, and a unit whose writes went nowhere must not be confirmed.
// A node that aborts a unit for the other node's write while the unit reads may answer the read
// and say nothing: the unit's later writes then form a transaction of their own, which commits
// (about one round in twenty), or, when nothing is written after the read, the commit is
// reported done although nothing was written. confirmar must see both. Runs only when the cluster
// test (tests/integration/galera_test.sh) gives the client ports of two nodes in
// DEPOSITO_GALERA_PUERTOS ("port1,port2").

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dataaccess/VelQuery.h"
#include "dataaccess/transaccion.h"
#include "support/odbc_test_env.h"

namespace {

// Rounds of two units at once: the loss shows in about one round of a hundred.
constexpr int kRondas = 300;

std::string fuenteDeNodo(const std::string& puerto) {
    const std::string nombre = "galera_" + puerto;
    agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                       {{"Driver", "MariaDB Unicode"},
                        {"Server", "127.0.0.1"},
                        {"Port", puerto},
                        {"Database", "deposito_test"},
                        {"User", "root"},
                        {"Charset", "utf8mb4"}});
    return nombre;
}

void correr(TVelQuery& q, const std::string& sql) {
    nuevaSentencia(q, {sql});
    q.ExecSQL();
}

std::string valor(TVelQuery& q, const std::string& sql) {
    nuevaSentencia(q, {sql});
    q.SetActive(true);
    const std::string v = q.Eof() ? "" : q.Fields(0).AsString();
    q.SetActive(false);
    return v;
}

TEST(GaleraDosNodos, OfTwoUnitsWritingTheSameRowsOnTwoNodesOnlyAConfirmedOneIsStored) {
    const char* puertos = std::getenv("DEPOSITO_GALERA_PUERTOS");
    const std::string lista = puertos != nullptr ? puertos : "";
    const size_t coma = lista.find(',');
    if (coma == std::string::npos) {
        GTEST_SKIP() << "DEPOSITO_GALERA_PUERTOS names no two nodes (the cluster test sets it)";
    }
    DBConn nodos[2];
    const std::string fuentes[2] = {fuenteDeNodo(lista.substr(0, coma)),
                                    fuenteDeNodo(lista.substr(coma + 1))};
    for (int i = 0; i < 2; ++i) {
        TDBParameters parametros;
        parametros.Alias = fuentes[i];
        ASSERT_TRUE(nodos[i].Connect(parametros, "")) << nodos[i].ultimoError();
    }
    TVelQuery q0(nodos[0], true);
    correr(q0, "DROP TABLE IF EXISTS galera_bloqueo");
    correr(q0, "DROP TABLE IF EXISTS galera_linea");
    correr(q0, "DROP TABLE IF EXISTS galera_operacion");
    correr(q0,
           "CREATE TABLE galera_bloqueo (clave INT NOT NULL PRIMARY KEY, veces BIGINT NOT NULL)");
    correr(q0, "CREATE TABLE galera_linea (ronda INT NOT NULL PRIMARY KEY, quien INT NOT NULL)");
    correr(q0,
           "CREATE TABLE galera_operacion (ronda INT NOT NULL, quien INT NOT NULL, PRIMARY KEY "
           "(ronda, quien))");

    int confirmadas = 0;
    for (int ronda = 1; ronda <= kRondas; ++ronda) {
        std::atomic<int> listos = 0;
        bool confirmada[2] = {false, false};
        const auto unidad = [&](int quien) {
            TVelQuery q(nodos[quien], true);
            try {
                TTransaccion t(nodos[quien], 10);
                ++listos;
                while (listos < 2) {
                    std::this_thread::yield();
                }
                correr(q,
                       "INSERT INTO galera_bloqueo VALUES (1, 1) ON DUPLICATE KEY UPDATE veces "
                       "= veces + 1");
                correr(q, "INSERT INTO galera_linea VALUES (" + std::to_string(ronda) + ", " +
                              std::to_string(quien) + ")");
                // A save reads its totals between its writes and its commit: the other node's
                // write-set arrives while this one waits, at a different moment each round.
                std::this_thread::sleep_for(
                    std::chrono::microseconds((ronda * 701 + quien * 1303) % 3000));
                valor(q, "SELECT COUNT(*) FROM galera_linea");
                // Then, as a save records the device's operation, a row no other unit writes.
                correr(q, "INSERT INTO galera_operacion VALUES (" + std::to_string(ronda) + ", " +
                              std::to_string(quien) + ")");
                if (ronda % 2 == 0) {
                    valor(q, "SELECT COUNT(*) FROM galera_operacion");
                }
                t.confirmar();
                confirmada[quien] = true;
            } catch (const DBError&) {
                // lost to the other node: nothing of it may be stored
            }
        };
        std::thread otro(unidad, 1);
        unidad(0);
        otro.join();
        const std::string guardado =
            valor(q0, "SELECT quien FROM galera_linea WHERE ronda = " + std::to_string(ronda));
        const std::string operaciones = valor(
            q0, "SELECT GROUP_CONCAT(quien ORDER BY quien) FROM galera_operacion WHERE ronda = " +
                    std::to_string(ronda));
        std::string confirmadasRonda;
        for (int quien = 0; quien < 2; ++quien) {
            if (confirmada[quien]) {
                confirmadasRonda += (confirmadasRonda.empty() ? "" : ",") + std::to_string(quien);
            }
        }
        SCOPED_TRACE("round " + std::to_string(ronda) + ", line stored by '" + guardado +
                     "', operations stored by '" + operaciones + "'");
        EXPECT_EQ(confirmadasRonda, operaciones) << "a unit's rows stored without its line";
        EXPECT_FALSE(confirmada[0] && confirmada[1]) << "both units confirmed one row";
        if (guardado.empty()) {
            EXPECT_FALSE(confirmada[0] || confirmada[1]) << "confirmed, and nothing stored";
        } else {
            EXPECT_TRUE(confirmada[std::stoi(guardado)]) << "stored, and not confirmed";
        }
        confirmadas += confirmada[0] + confirmada[1];
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(confirmadas, 0);
    correr(q0, "DROP TABLE galera_bloqueo");
    correr(q0, "DROP TABLE galera_linea");
    correr(q0, "DROP TABLE galera_operacion");
}

}  // namespace
