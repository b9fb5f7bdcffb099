#pragma once

// A database of the test's own on every engine (a file on SQLite, a schema on PostgreSQL, a
// database on MariaDB), for tests of tables with fixed names (TABLESUPDATE) that run side by
// side, and of statements that change tables.

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "support/base_datos_prueba.h"

class BasePropiaEnMotor : public BaseDatosPrueba {
  protected:
    // Makes the database and its data source, connects `propia` to it and makes `q` on it.
    void SetUp() override;
    // Drops the database.
    void TearDown() override;

    // Runs `sql` on the test's own database.
    void en(const std::string& sql);
    // The first column of every row of `sql` on the test's own database, as text.
    std::vector<std::string> columna(const std::string& sql);
    // The name of the database (the schema on PostgreSQL).
    const std::string& nombreBase() const { return FBase; }

    DBConn propia;
    std::unique_ptr<TVelQuery> q;

  private:
    std::string FBase;
    std::string FBorrar;  // drops the database of the test
};
