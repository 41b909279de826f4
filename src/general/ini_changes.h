// What this process changed in a cached INI file since it loaded it. Every write of a caller
// (a value set, a key or section deleted, a section written from raw lines) is applied to the
// cached model and noted, with what it found where it wrote; at write-back the file is read again
// under its lock and the notes are applied, in order, onto what it holds then: what other programs
// wrote meanwhile stays, and a note whose place another program changed too is a conflict, which
// the write-back asks about before it overwrites. Applied onto the file as it was loaded, the
// notes give the cached model again, byte for byte.
#pragma once

#include <cstddef>

struct FITXER_INI;

enum TIPUS_CANVI_INI
{
    CANVI_INI_VALOR,          // section, key, value
    CANVI_INI_ESBORRA_CLAU,   // section, key
    CANVI_INI_ESBORRA_SECCIO, // section
    CANVI_INI_SECCIO          // section, its text ("\n[name]\n" and key lines) replacing its keys
};

// Applies one write to the cached model and notes it (a write that changes nothing is not noted).
// The texts are the prepared arguments, in the file's character set. The section of a key write
// and of a deletion is the one found from the file's hint (`seccio_trobada`, INI_NO_TROBAT when
// none); a raw section replaces the first of its name. 0 done, 1 out of memory or a section text
// that does not parse (shown): the model is then as it was.
int AplicaCanviINI(FITXER_INI *fitxer, TIPUS_CANVI_INI tipus, const char *seccio, size_t seccio_trobada,
                   const char *clau, const char *valor);
// Applies the notes of `fitxer` onto `fresc`, the file read again. `*conflicte` is set when a
// note's place no longer holds what the note found there. 0 done, 1 out of memory or a section
// text that no longer parses (shown).
int RepeteixCanvisINI(const FITXER_INI *fitxer, FITXER_INI *fresc, bool *conflicte);
// The notes are done with (the file on disk holds them).
void OblidaCanvisINI(FITXER_INI *fitxer);
// Frees the notes (the entry goes).
void AlliberaCanvisINI(FITXER_INI *fitxer);
