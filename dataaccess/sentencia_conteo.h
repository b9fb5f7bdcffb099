#pragma once

#include <string>

// The statement that counts the rows of statement text `sql`:
//  1. S := `sql` with carriage returns turned into blanks and line feeds removed; U := S with
//     ASCII letters in upper case.
//  2. The count expression is "*"; when U holds "DISTINCT" followed later by " FROM ", it is
//     U's text from DISTINCT up to that " FROM " ("DISTINCT ARTICULO ").
//  3. When U holds "GROUP ": "select count(*) from (" + S cut before its first "ORDER" +
//     ") q" (the statement keeps its case, so its text literals match as they do in it).
//  4. Otherwise "select count(" + expression + ") " + S from its first " FROM " on; without
//     any " FROM ", "select count(*) from (" + S + ") q".
//  5. The result is cut before its first "ORDER" (in any case of letters).
std::string SentenciaConteo(const std::string& sql);
