// The language code tables that travel with the suite: "language.dbf" (languages by ID_LANG with
// their names) and "lang_sin.dbf" (synonym codes and their canonical codes), loaded quietly once
// per process from the working folder, under their own names or from the program folder.
#pragma once

#include "dbf/dbf_memory_table.h"

#include <cstddef>

extern TAULA_DBF_MEMORIA TAULA_IDIOMES;         // sorted on ID_LANG
extern TAULA_DBF_MEMORIA TAULA_SINONIMS_IDIOMA; // synonym code, canonical code

// 0 loaded, 1 the table could not be loaded, 2 it has no field ID_LANG or cannot be sorted on it.
int ObreTaulaIdiomes();
// 0 loaded, 1 not.
int ObreTaulaSinonimsIdioma();
// "cat", "spa" and "eng" stay; another code known as a synonym becomes its canonical code when
// that fits the buffer of `mida` bytes. Returns the buffer.
char *NormalitzaCodiIdioma(char *codi, size_t mida);
// Frees both tables (registered to run at the end of the process); the next opening loads them
// again.
void TancaTaulesIdioma();
