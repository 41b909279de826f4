// Files and memory of the topology generation tools, which run as batch steps: when a file cannot
// be opened, read, written or closed, or memory runs out, there is nothing sensible to return to,
// so these routines show the error and end the whole process with exit code 1.
//
// Who may call the ...OSurt routines: only the generation tools of this folder and the programs
// that run them as batch steps. This is the one place where the library ends the process on a
// failure; every other unit (topology construction included) reports and returns a code. The end
// goes through AcabaProcesPerError, whose function a test can replace.
//
// Also here: the table letter of a layer kind, the replacement of a file by a temporary one, the
// removal of the head of a file, a line reader that forces CR LF line ends, and the ordering of
// records by a flag bit (ComparaCadenes, the third ordering function, is in general/sorting.h).
#pragma once

#include "general/sorting.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The end of the process after a failure: the function called with the exit code. Null puts
// back the default (the runtime's normal exit: open streams flushed, no further clean-up). The
// previous function is returned.
typedef void (*FUNCIO_ACABA_PROCES)(int codi);
FUNCIO_ACABA_PROCES FixaFuncioAcabaProces(FUNCIO_ACABA_PROCES funcio);
// Calls the function set; should it return, the runtime's exit follows all the same.
[[noreturn]] void AcabaProcesPerError(int codi);

// Message 24 (write error), 19 (read error) or 264 (out of memory), then exit code 1.
[[noreturn]] void SurtPerErrorEscriptura();
[[noreturn]] void SurtPerErrorLectura();
[[noreturn]] void SurtSenseMemoria();

// Opens `nom` + `sufix` (null: none) with "w+", "r+" or "r" followed by the mode letters ("b",
// "t"; at most two). ObreFitxerNouOSurt returns null for a reserved device name (message 102
// shown) and, when `pregunta` is set, for a file the user does not let it overwrite; any other
// failure shows message 51 (new file) or 3 (the other two; a reserved name: 102) and ends the
// process.
FILE *ObreFitxerNouOSurt(const char *nom, const char *sufix, const char *lletres_mode, int pregunta);
FILE *ObreFitxerModificarOSurt(const char *nom, const char *sufix, const char *lletres_mode);
FILE *ObreFitxerOSurt(const char *nom, const char *sufix, const char *lletres_mode);
// Closes a stream opened under `nom` + `sufix`. A stream whose error indicator is set ends the
// process with message 40 when `escrit` is set, else 20; a failed close with message 26.
void TancaFitxerOSurt(FILE *f, const char *nom, const char *sufix, int escrit);
// Length of the base name of `cami` (blanks and tabs around it, the extension and the folder
// left out). An empty one ends the process with message 34; -1 when the path cannot be copied
// (message 264).
int ComprovaNomBaseOSurt(const char *cami);

// Blocks larger than the suite's 32-bit address space (4 GiB - 1 bytes) are refused as a failed
// allocation.
#define MIDA_MAXIMA_BLOC_OSURT 0xFFFFFFFFull

// Allocators: a failure shows message 256 with the size asked for (count x size as a 64-bit
// number) and ends the process. A new size of 0 frees the block and gives null.
void *AssignaMemoriaOSurt(size_t mida);
void *AssignaMemoriaZeroOSurt(size_t n, size_t mida);
void *ReassignaMemoriaOSurt(void *bloc, size_t mida_nova);
// Added bytes zero (ReassignaIZera).
void *ReassignaIZeraOSurt(void *bloc, size_t mida_nova, size_t mida_antiga);

// The letter of a layer's table: 'T' for "pnt", 'A' for "arc", 'N' for "nod", 'P' for "pol" (with
// or without the dot, any case); 0 for anything else.
char DonaLletraTaulaTopologia(const char *extensio);

// Puts `arrel` + `sufix_temporal` in place of `arrel` + `sufix` (one rename in the same folder,
// through the write-then-replace unit). A failure shows message 24 with the name and ends the
// process.
void SubstitueixFitxerPerTemporal(const char *arrel, const char *sufix, const char *sufix_temporal);

// Moves the bytes from `offset` to the end of the file to its start (the file gets shorter). A
// failure (reported by the move) ends the process.
void TreuPrincipiFitxerOSurt(FILE *f, int32_t offset);

// A line of at most `mida` - 2 characters. A line with a line feed ends in CR LF: after its first
// carriage return, or in place of the line feed when it has none. A line without line feed (the
// last one, or one longer than the buffer) comes as read. Null at the end of the file.
char *LlegeixLiniaCRLF(char *buffer, int mida, FILE *f);

// Records that begin with a 32-bit value followed by a flag byte: those with bit 0 (bit 2) of
// that byte set come first; -1, 0 or 1.
int ComparaPerIndicador0(const void *a, const void *b);
int ComparaPerIndicador2(const void *a, const void *b);
