#pragma once

// Validity stamps of tables. A stamp is the local time of a table's last change as 17 digits
// "yyyyMMddhhnnsszzz", so that stamps compare as texts in time order. Stamps are kept in the
// table TABLESUPDATE (tabla varchar(100), vigencia varchar(20), unique index TABLESUPDATEpx on
// tabla). The statements run on `q` (its SQL text is replaced) through q.ejecutar, so recording
// a stamp never stamps anything itself; database failures of these statements are swallowed.

#include <string>

#include "dataaccess/sentencia.h"

// The stamp of this moment, local time.
std::string selloAhora();

// The table a statement changes: the text with line breaks and tabs as blanks, runs of blanks
// as one and the ends trimmed, in upper case, cut into words at blanks outside double quotes
// (the quotes dropped): the word after UPDATE; after DELETE or INSERT the next word, or the one
// after FROM (DELETE) or INTO (INSERT). The name ends before a "(" or ";" attached to it. Any
// other statement: "".
std::string tablaDeSentencia(const std::string& sentencia);

// Records stamp `sello` for `tabla`: inserts the table's row, then updates its stamp. Nothing
// for `tabla` TABLESUPDATE in any case of letters.
void grabarSello(TSentencia& q, const std::string& tabla, const std::string& sello);

// The stamp of `tabla`. A table without one gets the stamp of now, recorded with grabarSello.
// When TABLESUPDATE cannot be read it is created with its index, and the stamp is now,
// unrecorded.
std::string leerSello(TSentencia& q, const std::string& tabla);
