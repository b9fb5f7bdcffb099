#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "support/odbc_test_env.h"

// Fixture for tests that run the same body on every engine (SQLite, and PostgreSQL and MariaDB
// when the run has their servers): bind a test to all with
//   INSTANTIATE_TEST_SUITE_P(Motores, MiPrueba, ::testing::ValuesIn(kMotoresPrueba), nombreMotor);
// SetUp connects `conexion` (kind BDFireDac) to the engine's data source and makes `consulta`
// on it; it skips the test with a message when the engine is not available in this run.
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

// The engines, for INSTANTIATE_TEST_SUITE_P, and the test name of each.
inline const std::vector<MotorPrueba> kMotoresPrueba = {
    MotorPrueba::SQLite, MotorPrueba::PostgreSQL, MotorPrueba::MariaDB};
std::string nombreMotor(const ::testing::TestParamInfo<MotorPrueba>& info);
