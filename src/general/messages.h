// Multilingual message tables: texts by message number in Catalan, English and Spanish.
#pragma once

#include "general/languages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

// Styles of IniciaStb.
#define MANTENIR_FITXERS_STB_OBERTS 0
#define MANTENIR_MISSATGES_EN_MEMORIA 5

#define STB_SENSE_NUMERO 65535

struct ENTRADA_MISSATGE
{
    uint16_t numero;
    char *descriptor;
    char *text;
};

extern uint32_t IDIOMA_ACTUAL_STB;

int IniciaStb(const char *cami_programa, int flags);
int IniciaStbL(int idioma);
int FinalitzaStb();
// Text of message `numero` in result slot 0 or 1 (100/101: converted to the character set of
// text files); language 0-2, 3 the default slot, 4 IDIOMA_ACTUAL_STB. Never null.
char *stb(int slot, uint16_t numero, int idioma);
char *stbDonaDescriptorDeID(int slot, uint16_t numero);
uint16_t stbDonaIDDeDescriptor(const char *descriptor);
int CanviaIdiomaStb(int idioma);
int DonaIdiomaStb();
const char *DonaCodiIdioma(int idioma);
int DonaIdiomaDeCodi(const char *codi);
int AsseguraIdiomaStb(int idioma);
int CarregaStbEnMemoria();
char *TreuDirectoriNT(char *cami);

// Loads a set (0 general, 1 private, 2 metadata) of a language slot from its open definition and
// message files; nothing is done when that table is in memory already. 0 success, 1 out of memory.
int CarregaTaulaMissatges(FILE *f_definicio, FILE *f_missatges, int conjunt, int slot);
// A message given by the program itself: for the texts it shows before its tables are on disk.
struct TEXT_MISSATGE
{
    uint16_t numero;
    const char *descriptor;
    const char *text;
};
// Loads the default slot of a set (0 general, 1 private, 2 metadata) from texts held by the
// program, when that table is not in memory already; IniciaStb and FinalitzaStb release it like
// any other. 0 success, 1 out of memory or a wrong set.
int CarregaTextosMissatges(const TEXT_MISSATGE *textos, size_t n, int conjunt);
// Reads the text of `numero` from the files of a set into `resultat` (256 bytes): from the open
// files when given, else opening them by name. Empty text on failure, shown when asked.
char *CercaMissatgeEnFitxers(char *resultat, uint16_t numero, const char *nom_definicio,
                             const char *nom_missatges, FILE *f_definicio, FILE *f_missatges,
                             const char *nom_conjunt, bool convertir, bool mostra_errors);

// The value for the language in IDIOMA_ACTUAL_STB: English (1), Spanish (2), else Catalan.
template <typename T> T TriaSegonsIdioma(T catala, T castella, T angles)
{
    return IDIOMA_ACTUAL_STB == IDIOMA_ANGLES ? angles
                                              : (IDIOMA_ACTUAL_STB == IDIOMA_CASTELLA ? castella : catala);
}

// The same lookup as stb(0, numero, idioma) into the caller's 256-byte buffer, leaving the two
// result slots alone (for code that may run while a caller still holds a slot's text).
char *stbEnBuffer(char *desti, uint16_t numero, int idioma);

// For the other lookups over the same tables: the default slot's in-memory table of a set, or
// null (with *n 0); the definition-file name of a set, or null; the hinted search by number
// (KX_INDEX_NO_TROBAT when absent; the hint moves to the entry found). Hold the lock while
// using what they return.
std::recursive_mutex &MutexMissatgesStb();
const ENTRADA_MISSATGE *DonaTaulaMissatgesStb(int conjunt, size_t *n);
const char *DonaNomDefinicioStb(int conjunt);
size_t CercaEntradaMissatge(const ENTRADA_MISSATGE *entrades, size_t n, uint16_t numero, size_t *pista);

// Releases every table and puts the unit back to its initial state (tests).
void ReiniciaMissatges();
