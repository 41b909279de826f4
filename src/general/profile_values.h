// Numbers, pairs and triples of numbers, four-number records and colours kept as INI values:
// readers that fall back to the caller's default (with a message for a wrong value) and
// writers that may remove a key holding the default.
#pragma once

#include <cstdint>

// Colours: red in the low byte, green in the next, blue in the third.
#define COLOR_INI_PALETA 0x2000000u
#define COLOR_INI_CAP 0x4FFFFFFu

// Writer flags.
#define ESCRIU_INI_ESBORRA_SI_DEFECTE 1
#define ESCRIU_INI_SILENCIOS 2
#define ESCRIU_INI_RES_SI_BLANC 4
#define ESCRIU_INI_CAMI_RELATIU 8

// Readers of one number (file, section, key, ...): the value, or the default after a message.
int32_t LlegeixLongINI(const char *fitxer, const char *seccio, const char *clau, int32_t defecte);
uint32_t LlegeixUnsignedLongINI(const char *fitxer, const char *seccio, const char *clau, uint32_t defecte);
int32_t LlegeixLongRangINI(const char *fitxer, const char *seccio, const char *clau, int32_t minim,
                           int32_t maxim, int32_t defecte);
uint32_t LlegeixUnsignedRangINI(const char *fitxer, const char *seccio, const char *clau, uint32_t minim,
                                uint32_t maxim, uint32_t defecte);
double LlegeixDoubleINI(const char *fitxer, const char *seccio, const char *clau, double defecte, int xifres);
double LlegeixDoubleRangINI(const char *fitxer, const char *seccio, const char *clau, double minim,
                            double maxim, double defecte, int xifres);

// Readers without a message (section, key, default, file): 0 for a value that is not a number.
uint32_t LlegeixUnsignedINI(const char *seccio, const char *clau, uint32_t defecte, const char *fitxer);
int64_t LlegeixInt64INI(const char *seccio, const char *clau, int64_t defecte, const char *fitxer);
uint64_t LlegeixUInt64INI(const char *seccio, const char *clau, uint64_t defecte, const char *fitxer);

// "a,b" or "a,b,c" (`tercer` null for two). 0 all read, 1 the third missing, 2 otherwise.
int LlegeixDoublesSeparatsINI(const char *fitxer, const char *seccio, const char *clau, double defecte,
                              double *primer, double *segon, double *tercer);
// Four numbers "a,b,c,d": the record holds the default and receives the value when it is four
// non-negative numbers. Returns the count of numbers parsed.
int LlegeixQuatreEntersINI(const char *fitxer, const char *seccio, const char *clau, int32_t *quatre);
int LlegeixQuatreLongsINI(const char *fitxer, const char *seccio, const char *clau, int32_t *quatre);

// 0 done, 1 error.
int EscriuLongINI(const char *fitxer, const char *seccio, const char *clau, int32_t valor, int32_t defecte,
                  int flags);
int EscriuDoubleINI(const char *fitxer, const char *seccio, const char *clau, double valor, int xifres,
                    double defecte, int flags);
int EscriuCadenaOpcionsINI(const char *fitxer, const char *seccio, const char *clau, const char *valor,
                           const char *defecte, int flags);

// 0 done, 1 not three numbers (the colour is left alone).
int InterpretaColorRGB(const char *text, uint32_t *color, bool paleta);
// Static 14-byte result, valid until the next call.
const char *FormataColorRGB(uint32_t color, bool parentesis);
char *FormataColorINI(char *buffer, uint32_t color);
void LlegeixColorINI(const char *seccio, const char *clau, uint32_t *color, const char *fitxer, bool paleta);
int EscriuColorINI(const char *seccio, const char *clau, uint32_t color, const char *fitxer);
