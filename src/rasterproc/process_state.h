// The process-state file: a long run tells another process how far it has gone through the keys
// of one INI section, "ESTAT_PROCES", and marks its end with "Acabat" = "1". Nothing is written
// until a program names the file; every change then reaches the disk at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Keys written by the library's runs.
#define CLAU_ESTAT_PROCES_MAPA "KXZ_Mapa"
#define CLAU_ESTAT_PROCES_CAPA "KXZ_CapaProces"
#define CLAU_ESTAT_PROCES_ACABAT "Acabat"

// Names the state file (a copy is kept; null: none, and the unit is inert again).
void FixaFitxerEstatProces(const char *fitxer);
// The name in use, or null.
const char *DonaFitxerEstatProces();
// Writing happens only while this is not 0 (1 at the start).
void FixaEstatProcesActiu(uint8_t actiu);

// Writes `valor` under `clau` (null deletes the key), then writes the file back and forgets it, so
// that a reader elsewhere sees the change. 0 (also when nothing is named or writing is off).
int EscriuEstatProces(const char *clau, const char *valor);
// The value of `clau` (empty when absent or when no file is named): 1 when it is blank, else 0.
int LlegeixEstatProces(const char *clau, char *buffer, size_t mida);
// With a file named: "Acabat" = "1", then the name is dropped. 0.
int FinalitzaEstatProces();
