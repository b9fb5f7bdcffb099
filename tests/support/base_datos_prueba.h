#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "support/odbc_test_env.h"

// Fixture for tests that run the same body on every engine: bind a suite to all with
//   PROBAR_EN_MOTORES(MiPrueba);
// SetUp connects `conexion` (kind BDFireDac) to the engine's data source and makes `consulta`
// on it; it skips the test with a message when the engine has no server in this run.
class BaseDatosPrueba : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    void SetUp() override;
    // Drops the tables made by tablaNueva.
    void TearDown() override;

    // A table name of its own for this process and test, in upper case as the system's own table
    // names (MariaDB on Linux tells the cases of table names apart; PostgreSQL folds the name to
    // lower case). The caller creates the table, TearDown drops it.
    std::string tablaNueva(const std::string& prefijo);
    // Runs statement `sql` on a statement object of its own. Throws DBError.
    void ejecutar(const std::string& sql);

    DBConn conexion;
    std::unique_ptr<TVelQuery> consulta;

  private:
    std::vector<std::string> FTablas;
};
