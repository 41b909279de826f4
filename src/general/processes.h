// Starting other programs, and the queue of temporary folders ("IMPQC_" and a suffix) into
// which files were copied for another program, handed to it by "/ESBORRA_$IMPQC_=".
//
// Programs are started with an argument vector (posix_spawn), never through a shell: a command
// line is split into its arguments as the C runtime of Windows splits it.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Spawn modes: 0 wait for the child and give its exit status, 1 do not wait and give its
// identification.
#define EXECUTA_I_ESPERA 0
#define EXECUTA_SENSE_ESPERAR 1
// Result of the spawn functions when the program could not be started.
#define ERROR_EXECUTA_PROGRAMA ((intptr_t)2147483647)

// Joins the arguments (the program's own name first, then its arguments, ended by a null) into
// one command line and runs `programa` with it.
intptr_t UneixArguments(int mode, const char *programa, ...);
// The same with an array; the program is its first element.
intptr_t ExecutaArgumentsV(int mode, int nombre, char **arguments);
// Runs `programa` with the whole command line `linia` (a heap text that this function frees).
intptr_t ExecutaLiniaOrdres(int mode, const char *programa, char *linia);
// Runs the command line and waits for it up to `temps_ms` (-1: no limit): 0 it ended, 258 it was
// still running and has been ended; -1 when it could not be started.
int ExecutaIEsperaProces(const char *linia, int32_t temps_ms);
// Opens a file through the shell: 0 success; the shell's error code (1-31), else 1.
int ObreAmbShell(const char *fitxer, const char *parametres, int mostra);
// Starts a program and looks for its window of class `classe`: the window or null. Flags: bit 0
// through the shell, waiting for a top-level window of the class; bit 1 (with bit 0) first test
// whether the program already runs.
HWND ExecutaProgramaIEsperaFinestra(const char *linia, const char *classe, uint32_t temps_ms, int flags);

// The queue of temporary folders.
int IniciaCuaTemporals(int capacitat);
int AfegeixCuaTemporals(const char *origen, const char *desti);
char *DonaOpcioEsborraTemporals(char *buffer);
int EsborraDirectoriTemporal(const char *sufix);
void EsborraCuaTemporals();
void AlliberaCuaTemporals();
int EsFitxerCuaTemporal(const char *cami);
