#pragma once

#include <string>

// The turn of one writer among the processes that write to one SQLite database.
//
// SQLite lets one writer in at a time, and the ODBC driver makes a writer that finds the write
// lock taken sleep 10 ms before it tries again, however soon the lock is let go. The saves of
// the programs hold it for about a millisecond, so under concurrent devices most of a waiting
// save's time was spent asleep with the lock free. Writers that first take a turn here, an
// exclusive flock(2) on a file beside the database, queue in the kernel instead and go in as
// soon as the writer before them is done, so the driver's own wait is rarely needed.
//
// The file "<database>-escritores" is created when missing (readable by all: flock needs no
// write access) and never holds data. Where it cannot be opened or locked (a read-only folder)
// the writer goes without a turn: SQLite's own lock still lets one writer in at a time. A turn
// is let go by the destructor, and by the kernel if the process ends.
class TTurnoEscritura {
  public:
    // Waits up to `segundos` for the turn on `baseDeDatos` (the database file's path). Throws
    // DBError ("HY000", 5, as SQLite's own "database is locked") when the wait runs out.
    TTurnoEscritura(const std::string& baseDeDatos, int segundos);
    ~TTurnoEscritura();
    TTurnoEscritura(const TTurnoEscritura&) = delete;
    TTurnoEscritura& operator=(const TTurnoEscritura&) = delete;

    // The lock file of `baseDeDatos`.
    static std::string archivoDe(const std::string& baseDeDatos);

    // Whether this writer holds a turn (false where the file could not be used).
    bool tomado() const { return FDescriptor >= 0; }

  private:
    int FDescriptor = -1;
};
