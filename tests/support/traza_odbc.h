#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The statements a program sends through the ODBC driver manager, as unixODBC's trace records
// them: a copy of this run's ODBC settings (drivers, system and user data sources, as they are
// when the object is made) with tracing switched on into a file of its own. A program started
// with entorno() traces every ODBC call it makes; sentencias() reads what was run.
class TTrazaOdbc {
  public:
    TTrazaOdbc();
    ~TTrazaOdbc();

    TTrazaOdbc(const TTrazaOdbc&) = delete;
    TTrazaOdbc& operator=(const TTrazaOdbc&) = delete;

    // The ODBC variables a program needs to use the traced copy.
    std::map<std::string, std::string> entorno() const;

    // The statements run since the object was made or last emptied, in order: the text of each
    // SQLExecDirect, SQLPrepare or catalogue function call ("SQLTables" and the like, by name).
    std::vector<std::string> sentencias() const;

    // Forgets what was traced so far.
    void vaciar() const;

  private:
    std::filesystem::path carpeta_;
    std::filesystem::path archivo_;
};
