// A file held whole in memory: opening loads it into one locked global block, reads, writes and
// seeks work on that block as on a standard stream, and closing writes the block back. Also the
// loader that reads a whole open stream into a global block, and the table memory mode.
#pragma once

#include "general/paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The memory-management mode of each format, as its memory manager uses it. Tables keep the
// stored form that DonaGestioMemoriaTaules reads (-1 unset).
struct GESTIO_MEMORIA_FORMATS
{
    int8_t IMG;
    int8_t RGB24;
    int8_t JPEG;
    int8_t JPEG2000;
    int8_t BMP;
    int8_t SID;
    int8_t ECW;
    int8_t VectorsTipics;
    int8_t Taules;
};

// The modes of the formats' memory managers, process-wide: the parameter reader sets them
// (from the record it fills) and each subsystem reads its own.
extern GESTIO_MEMORIA_FORMATS GESTIO_MEMORIA;

struct FITXER_MEMORIA
{
    char *dades;               // locked global block; null while empty and never written
    char *posicio;             // current byte inside the data
    uint32_t capacitat;        // bytes allocated in the block
    uint32_t longitud_inicial; // length when the file was loaded
    uint32_t longitud;         // current length of the data
    FILE *fitxer;              // underlying stream, open until the close
    char tipus;                // 'b' binary, 't' text (CR LF on the file)
    char acces;                // 'r' read only, 'w' writable
    uint8_t modificat;         // set by every successful write
    char *buffer_format;       // heap work buffer of the formatted write
    uint32_t mida_buffer_format;
    char nom[MIDA_CAMI]; // file name as given to the file system, for the write-back
    void *mapa;          // read-only mapping the data lie in until the first change; else null
};

// A large file opened only to read is mapped rather than copied; any change first copies it.
// Null when the mode is not understood, the file cannot be opened or it cannot be loaded.
FITXER_MEMORIA *ObreFitxerMemoria(const char *nom, const char *mode);
FITXER_MEMORIA *CarregaFitxerMemoria(const char *nom, const char *mode);
// 0 ok, -1 error. The record is freed in every case; a null record gives 0. A writable file that
// was written is saved under a temporary name in its folder that then replaces it, so that a
// failed write leaves the file as it was.
int TancaFitxerMemoria(FITXER_MEMORIA *f);

// Whence 0 from the start, 1 from the current position, 2 from the end. 0 ok, -1 refused.
int PosicionaFitxerMemoria(FITXER_MEMORIA *f, int64_t desplacament, int origen);
// `count`, or 0 when fewer than mida x nombre bytes remain (then nothing is copied). Text files
// store a NUL after the bytes read, so the buffer holds one byte more.
size_t LlegeixFitxerMemoria(void *buffer, size_t mida, size_t nombre, FITXER_MEMORIA *f);
// `count`, or 0 on failure. A write beyond the end after a seek fills the gap with zeros.
size_t EscriuFitxerMemoria(const void *dades, size_t mida, size_t nombre, FITXER_MEMORIA *f);
int EscriuCaracterFitxerMemoria(int caracter, FITXER_MEMORIA *f);
int EscriuCadenaFitxerMemoria(const char *text, FITXER_MEMORIA *f);
int EscriuFormatFitxerMemoria(FITXER_MEMORIA *f, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int LlegeixCaracterFitxerMemoria(FITXER_MEMORIA *f);
// Shortens the data to `mida` bytes (a larger size changes nothing). 0 ok, -1 out of memory.
int CanviaMidaFitxerMemoria(FITXER_MEMORIA *f, uint32_t mida);

// The byte moves of streams (MouBlocFitxer, MouCuaFitxer) on a memory-buffered file. 0 ok, 1 error.
int MouBlocFitxerMemoria(FITXER_MEMORIA *f, int32_t desti, int32_t font, uint32_t longitud, const char *nom);
int MouCuaFitxerMemoria(FITXER_MEMORIA *f, int32_t desti, int32_t font, const char *nom);

// Reads the whole stream into a new locked global block (freed with AlliberaGlobal); with `nul`
// a NUL follows the data. An empty stream gives a null block (a one-byte block with `nul`).
// 1 ok, 0 error (message 101 or 264).
int CarregaFitxerObertAMemoria(FILE *fitxer, void **bloc, uint32_t *longitud, bool nul);
void AlliberaDadesFitxerMemoria(FITXER_MEMORIA *f);
// True when the file was shortened by someone else while mapped: the bytes taken from it since
// may be zeros and must be treated as a read error.
bool FitxerMemoriaTallat(const FITXER_MEMORIA *f);

// 1 attribute tables are opened as memory-buffered files, 0 as ordinary streams.
int DonaGestioMemoriaTaules();
