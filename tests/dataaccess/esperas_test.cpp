// The connection and statement timeouts of a connection (TDBParameters::EsperaConexion and
// EsperaSentencia) on the engines whose drivers can keep them: a statement that runs past its
// bound fails and leaves the connection usable; a server that accepts the connection and never
// greets makes the connection fail on the bound, long before the server lets go.

#include <gtest/gtest.h>

#include <string>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "support/odbc_test_env.h"
#include "support/socket_mudo.h"

namespace {

// SQLite opens a local file and has no statement timeout; only its busy Timeout bounds a wait.
constexpr MotorPrueba kMotoresConEsperas[] = {MotorPrueba::PostgreSQL, MotorPrueba::MariaDB};

class EsperasEnMotor : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    void SetUp() override { SALTAR_SIN_SERVIDOR(GetParam()); }
};

TEST_P(EsperasEnMotor, AStatementPastItsBoundFailsAndTheConnectionGoesOn) {
    DBConn conexion;
    TDBParameters parametros;
    parametros.Alias = dsnDe(GetParam());
    parametros.EsperaSentencia = 1;
    ASSERT_TRUE(conexion.Connect(parametros, "")) << conexion.ultimoError();
    TVelQuery q(conexion, true);
    q.SQL.Add(GetParam() == MotorPrueba::PostgreSQL ? "SELECT pg_sleep(5)" : "SELECT SLEEP(5)");
    EXPECT_THROW(q.SetActive(true), DBError);
    q.SetActive(false);
    q.SQL.Clear();
    q.SQL.Add("SELECT 7");
    q.SetActive(true);
    EXPECT_EQ(q.Fields(0).AsInteger(), 7);
}

TEST_P(EsperasEnMotor, AServerThatNeverGreetsFailsTheConnectionOnItsBound) {
    const TSocketMudo mudo(30);
    const std::string fuente = "mudo_" + nombreDe(GetParam()) + "_" + mudo.puerto();
    if (GetParam() == MotorPrueba::PostgreSQL) {
        agregarFuenteDatos(TAmbitoFuente::Sistema, fuente,
                           {{"Driver", "PostgreSQL Unicode"},
                            {"Servername", "127.0.0.1"},
                            {"Port", mudo.puerto()},
                            {"Database", "deposito_test"},
                            {"Username", "postgres"}});
    } else {
        agregarFuenteDatos(TAmbitoFuente::Sistema, fuente,
                           {{"Driver", "MariaDB Unicode"},
                            {"Server", "127.0.0.1"},
                            {"Port", mudo.puerto()},
                            {"Database", "deposito_test"},
                            {"User", "root"}});
    }
    DBConn conexion;
    TDBParameters parametros;
    parametros.Alias = fuente;
    parametros.EsperaConexion = 1;
    EXPECT_FALSE(conexion.Connect(parametros, ""));
    EXPECT_FALSE(conexion.IsConnected());
    // The failure came from the bound: the server still held the connection.
    EXPECT_FALSE(mudo.cerrado()) << conexion.ultimoError();
}

PROBAR_EN_MOTORES(EsperasEnMotor, kMotoresConEsperas);

}  // namespace
