// Path variables of a package: names for shared folders that differ from machine to machine. A
// reference under the folder of a variable is written "%NAME%\rest" when packing and resolved
// again when unpacking: from the folder already found in this run, the environment, the section
// "VARIABLES_PATH" of the suite's parameter file, the variable's candidate folders, and last by
// asking the user through the interactive callback.
#pragma once

#include "kxz/directory.h"
#include "kxz/unpack.h"

#include <cstddef>

#define SECCIO_VARIABLES_PATH "VARIABLES_PATH"

// 0 when the first n characters are equal, letters without regard to case and "/" equal to
// "\"; else the difference of the first unequal pair. Stops with 0 at the end of a.
int ComparaCamiSenseMajuscules(const char *a, const char *b, size_t n);

// 1 when the path lies inside the found folder of a variable of the table (null: none), else 0.
int EsFitxerSotaVariablePath(const char *cami, const EXTENSIO_DIRECTORI_KXZ *variables);
// 1 when the found folder of a variable at the start of the path (a buffer of MIDA_CAMI bytes)
// was replaced by "%NAME%", else 0.
int SubstitueixVariablePath(char *cami, const EXTENSIO_DIRECTORI_KXZ *variables);

// Non-zero when the reference began with a known variable and was replaced by a path that
// exists (or by a URL), else 0. The buffer holds MIDA_CAMI bytes.
int ResolVariablePath(char *referencia, EXTENSIO_DIRECTORI_KXZ *variables, void *argument,
                      FUNCIO_INTERACTIVA_KXZ interactiu);
// One try of a folder for the variable: 0 found (reference replaced), -1 resolved to a URL
// (reference replaced), 1 not found, 2 not found although the variable had a folder.
int ProvaUbicacioVariablePath(char *referencia, const char *carpeta, VARIABLE_PATH_KXZ *variable,
                              const char *missatge, void *argument, FUNCIO_INTERACTIVA_KXZ interactiu);

// The folder the suite's parameter file gives for a variable (a static buffer valid until the
// next call), or null when absent or unreadable.
const char *LlegeixVariablePathPar(const char *nom);
// 1 written, 0 failed.
int EscriuVariablePathPar(const char *nom, const char *carpeta);
