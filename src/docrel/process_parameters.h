// How a run describes itself in the process that it appends to a layer's lineage: its program
// file, its whole command line (secrets masked), its build date as the software reference, and
// one input or output for every argument. An argument that names an existing file becomes a
// source that carries that file's own lineage; the layer's own file becomes the layer itself.
// The program's WPS description, when it has one, gives the types, units and directions.
#pragma once

#include "docrel/lineage.h"

#include <cstddef>
#include <cstdint>

// Room of a build-date text: a whole compact date ("yyyymmdd hhmmsscc" and a zone).
#define MIDA_DATA_COMPILACIO 25
// Time a program asked for its build date is given to answer.
#define TEMPS_DATA_COMPILACIO_MS 10000

// Fills the process from the program's command line and description. `fitxer_capa` is the
// layer's data file (or null), `llinatge` the lineage being extended and `seccio` its section
// ("QUALITY:LINEAGE"). 0 filled; 1 nothing to fill (a run without arguments). Memory running
// out throws std::bad_alloc: a process is never left without its parameters.
int OmpleParametresProces(PROCES_LLINATGE *proces, const char *fitxer_capa, LLINATGE *llinatge,
                          const char *seccio);
// Turns a file-valued entry into a data set (type 'S', no value): the layer itself (no source)
// when it names the layer's file (or, without a layer file, when `primer` is 1), else a new
// source that carries the lineage of the file's ".rel". 0 done, 1 out of memory (message 264).
int FesFontDeParametre(ENTRADA_SORTIDA_PROCES *entrada, const char *fitxer_capa, uint32_t primer,
                       LLINATGE *llinatge, const char *seccio);
// The build date of a program in compact date text, in a static buffer; empty when unknown. The
// running program answers from its own build; another program is asked ("/DATA_COMPILACIO=")
// only when it is known to answer, and is given TEMPS_DATA_COMPILACIO_MS to do it.
const char *DonaDataCompilacioPrograma(const char *programa);
// Records a program of the suite that answers "/DATA_COMPILACIO=". 0 done, 1 out of memory.
int AfegeixProgramaAmbDataCompilacio(const char *programa);
// Forgets those programs (tests).
void ReiniciaProgramesAmbDataCompilacio();
// A short name of the program for display: the file name of the path, else the start of the
// command line, else the text of message 6351.
char *DonaNomProgramaProces(char *nom, size_t mida, const char *programa, const char *linia);
