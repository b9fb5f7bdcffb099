#pragma once

#include <string>

// The statement that counts the rows of statement text `sql`. Keywords are looked for in the
// statement only, never inside quotes (text literals, with doubled quotes inside, and
// double-quoted names), and line breaks inside quotes stay as they are:
//  1. S := `sql` with carriage returns turned into blanks and line feeds removed (outside
//     quotes); U := S in upper case, for the keyword search.
//  2. The count expression is "*"; when U holds "DISTINCT" followed later by " FROM ", it is
//     the text from DISTINCT up to that " FROM ", in upper case ("DISTINCT ARTICULO ").
//  3. S loses everything from its first "ORDER BY" on.
//  4. When U holds "GROUP ", or no " FROM ": "select count(*) from (" + S + ") q" (the
//     statement keeps its case, so its text literals match as they do in it).
//  5. Otherwise "select count(" + expression + ") " + S from its first " FROM " on.
std::string SentenciaConteo(const std::string& sql);
