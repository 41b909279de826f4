// The 48-byte header that begins every binary vector file (".pnt", ".arc", ".nod", ".pol") and
// every envelope file: kind letters, version, flag byte, envelope and element count. Its writer
// (to a stream or a memory-buffered file), its reader with the kind and version checks, and the
// small operations that read or change the flag byte of an existing file. Flag bits this unit
// gives no meaning to are carried unchanged.
#pragma once

#include "general/memory_file.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

#define MIDA_CAPCALERA_VECTOR 48

// Flag bits with a meaning here.
#define INDICADOR_SECCIO_3D 0x10       // ".pnt", ".arc": a height section follows the vertices
#define INDICADOR_NODES_FUSIONATS 0x01 // ".nod": built by merging coincident arc ends
#define INDICADOR_PUNTS_DE_NODES 0x02  // ".pnt": made from nodes
#define INDICADOR_POL_01 0x01          // ".pol": the three bits read by the classification
#define INDICADOR_POL_08 0x08
#define INDICADOR_POL_40 0x40

struct CAPCALERA_VECTOR
{
    char tipus[5]; // kind letters, optionally after a "."; the reader stores three upper-case letters
    uint8_t versio_major;
    uint8_t versio_minor;
    uint8_t indicadors;
    ENVOLUPANT envolupant;
    uint32_t n_elements;
};

// Every field 0, the envelope empty, version 1.1.
void InicialitzaCapcaleraVector(CAPCALERA_VECTOR *capcalera);
// Writes the 48 bytes at offset 0 and leaves the file at 48. 0 ok, 1 a version that does not fit
// (major above 99 or minor above 9; nothing written), 2 a seek or write failure. No message.
int EscriuCapcaleraVector(FILE *f, const CAPCALERA_VECTOR *capcalera);
int EscriuCapcaleraVectorMemoria(FITXER_MEMORIA *f, const CAPCALERA_VECTOR *capcalera);
// Reads and checks the header; `tipus` is the expected kind as letters or an extension (".arc",
// "arc", "ENV"). 0 ok (the file at 48); 1 no kind given; 2 the first 8 bytes unreadable (message
// 19) or another kind (message 166); 3 a malformed or unsupported version (message 167); 4 the
// rest of the 48 bytes unreadable (no message).
int LlegeixCapcaleraVector(FILE *f, const char *tipus, CAPCALERA_VECTOR *capcalera);
// The header of a topology file that is to be read record by record: LlegeixCapcaleraVector, and
// only the versions 1.0 and 1.1 whose records these readers know. 0 ok; 1 after one message: the
// header reader's own, 62 for a header cut short (with `nom`, when given, in brackets), or 167 for
// another version.
int LlegeixCapcaleraVectorV11(FILE *f, const char *tipus, CAPCALERA_VECTOR *capcalera,
                              const char *nom = nullptr);
// The envelope of a file's header, its kind unchecked. 1 after message 20, else 0.
int LlegeixEnvolupantCapcaleraVector(const char *nom, ENVOLUPANT *env);
// 0 when neither 0x08 nor 0x40 is set; else 1 with 0x01, 2 without.
uint8_t ClassificaIndicadorsCapcalera(uint8_t indicadors);
// On a ".pol" file: 0x40 kept set only when 0x01 is set and `manten_40`, 0x08 set by `posa_08`;
// other files are left alone (0). 1 after message 20, else 0.
int CanviaIndicadorsCapcaleraPol(const char *nom, bool manten_40, bool posa_08);
// Bit 0x10 of the header of the file that holds the layer file's vertices (0 or 0x10); 0 after
// message 49, 20 or 264, or when a polygon file names no arc file.
uint8_t TeSeccio3D(const char *nom);
inline uint8_t DonaIndicador10CapcaleraVector(const char *nom)
{
    return TeSeccio3D(nom);
}
// Sets bit 0x10 in the file's header. 1 after message 20, else 0.
int MarcaSeccio3D(const char *nom);
