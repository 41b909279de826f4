// Operations on whole files and open streams: temporary working copies, the same-file test,
// sizes, copies with and without times, whole files as texts, file times and the estimate of a
// formatted text's length. Offsets and lengths are signed 32-bit values, but for the blocks read
// and written at once, whose offsets and sizes are those of the files' own 64-bit positions.
#pragma once

#include "win32/time.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Temporary working copy: edits go to a copy that replaces the file when confirmed.
FILE *ObreCopiaTemporal(char **nom_temporal, const char *nom);
// 0 done; 1 the stream cannot be closed, 2 the file cannot be replaced, 3 the copy cannot take
// its place (the temporary copy and its name are then kept). The file is replaced by a rename,
// so that it is never missing nor half written.
int ConfirmaCopiaTemporal(FILE *fitxer, char *nom_temporal, const char *nom);
int DescartaCopiaTemporal(FILE *fitxer, char *nom_temporal);

// 0 different, 1 the same file, 2 out of memory.
uint8_t EsMateixFitxer(const char *a, const char *b, bool mostra, const char *text);
int TenenMateixaDataIMida(const char *a, const char *b, bool mostra);
int32_t DonaMidaFitxerObert(FILE *fitxer);
int32_t DonaMidaFitxer(const char *nom);

// The `n` bytes at `offset` of an open stream, all of them; false for no stream, an offset the
// stream cannot be placed at or a short read. Nothing is reported: the caller names the file.
bool LlegeixBlocFitxer(FILE *fitxer, uint64_t offset, void *desti, size_t n);
// The `n` bytes written whole at the stream's position (none to write is done); false for a
// short write, unreported.
bool EscriuBlocFitxer(FILE *fitxer, const void *dades, size_t n);

char *LlegeixFitxerACadena(const char *nom, bool mostra);
int EscriuCadenaAFitxer(const char *nom, const char *text, bool mostra);
int CopiaContingutFitxerObert(FILE *origen, FILE *desti, const char *nom_origen, const char *nom_desti,
                              bool mostra);

// Method 1 copies through streams; any other method runs "copy A B> NUL" through
// ExecutaOrdreSistema, which copies directly.
int CopiaFitxer(const char *origen, const char *desti, int metode);
int CopiaFitxerAmbDates(const char *desti, const char *origen, bool mostra);
int CopiaLocalFitxerXarxa(char *nom);

int CopiaDatesFitxer(const char *origen, const char *desti);
int CanviaDatesFitxer(const char *nom, const SYSTEMTIME *creacio, const SYSTEMTIME *escriptura,
                      const SYSTEMTIME *acces, bool local);
int CanviaDataModificacioFitxer(const char *nom, int any, int mes, int dia, int hora, int minut, int segon);
int CanviaDatesFitxerUTC(const char *nom, const FILETIME *creacio, const FILETIME *escriptura,
                         const FILETIME *acces);
int LlegeixDatesFitxerUTC(const char *nom, FILETIME *creacio, FILETIME *escriptura, FILETIME *acces);
int DonaDatesFitxer(const char *nom, SYSTEMTIME *creacio, SYSTEMTIME *escriptura, SYSTEMTIME *acces);
// Seconds between the last writes of a and b (a - b); 0x80000000 when either is missing.
int32_t CalculaDiferenciaDatesFitxers(const char *a, const char *b, int32_t minim);
int32_t DiferenciaDatesFitxers(const char *a, const char *b);
// "dd-mm-yyyy hh:mm" of the file's last write, in UTC; the empty text on any failure.
char *DonaTextDataEscripturaFitxer(const char *nom, char *desti);

size_t EstimaLongitudFormat(const char *format, ...);
size_t EstimaLongitudFormatLlista(const char *format, va_list arguments);
