// Paths and file names: pure text operations on paths of at most 259 characters ('\' and '/'
// both separate folders; a path uses the separator that occurs first in it), the few questions
// that ask the file system, unique and temporary names, and the configured temporary folder.
#pragma once

#include "general/path_roots.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define MIDA_CAMI 260

// Characters and names.
bool EsCaracterNomFitxer(char c);
bool EsCaracterNomPatro(char c);
bool EsCaracterCami(char c);
// 1 when the base name is a reserved device name (message 102 shown), else 0.
int EsNomDispositiuReservat(const char *cami);
bool EsNomFitxerValid(const char *nom);
bool EsCamiExistentValid(char *cami, bool extensio_obligatoria);
bool EsCamiAbsolut(const char *cami);
// Length of the URL prefix; with `ampli` also 4 for "www." and -1 for an e-mail address; else 0.
int EsURL(const char *text, bool ampli);
bool TeEspais(const char *text);
bool EsNomMSDOS(const char *cami);

// Parts of a path. The Dona* forms without an out buffer return a static buffer of their own,
// valid until their next call.
char *CopiaNomFitxerDeCami(char *desti, size_t mida, const char *cami);
char *DonaNomFitxerDeCami(const char *cami);
// Heap copy of the file-name part; null after message 264.
char *treu_adreca(const char *cami);
char *CopiaCamiSenseExtensio(char *desti, size_t mida, const char *cami);
char *DonaCamiSenseExtensio(const char *cami);
char *DonaExtensio(char *desti, size_t n, const char *cami);
char *DonaExtensioCurta(const char *cami);
char *DonaExtensioHipervincle(const char *cami);
char *AfegeixExtensioSiCal(char *cami, const char *extensio);
char *CanviaExtensio(char *cami, const char *extensio);
char *TreuExtensioSiNoFiltre(char *cami, const char *filtre);
char *CopiaDirectoriDeCami(char *desti, size_t mida, const char *cami);
char *DonaDirectoriDeCami(const char *cami);
char *DonaDirectoriSenseSeparador(const char *cami);
char *DonaArrelCami(char *desti, const char *cami);
char *DonaArrelUNC(char *desti, const char *cami);
int CompletaArrelUNC(char *desti, const char *cami);
int TreuSeparadorArrelUNC(char *desti, const char *cami);
char DonaSeparadorCami(const char *cami, char defecte);
char *TreuSeparadorFinal(char *cami);
char *PosaSeparadorFinal(char *cami);
char *PosaSeparadorsWindows(char *cami);
char *PosaSeparadorsURL(char *cami);

// Quoting of paths handed to command lines.
char *PosaCometesSiCal(char *text);
char *PosaCometesSiCalHeap(char **text);
char *TreuCometes(char *text);

// Absolute, resolved and relative paths (buffers of MIDA_CAMI bytes).
char *DonaCamiAbsolut(char *desti, const char *cami);
char *ResolCamiRelatiu(const char *base, char *cami, bool normalitza);
char *FesCamiRelatiu(const char *carpeta, char *cami);
char *PujaNivellsCami(char *desti, const char *cami);
bool NetejaPuntsCami(char *cami);
// Current folder of a drive (letter of either case) or, with 0, of the current drive.
char *DonaDirectoriActualUnitat(char *buffer, char unitat);

// Unique and temporary names: heap texts that the caller frees. A temporary name is created
// at once (empty, exclusively) in the temporary folder, so that nobody else can take it.
char *CreaNomFitxerUnic(const char *carpeta, const char *nom, const char *text_extensio, int longitud_atzar,
                        int mode);
char *DonaNomFitxerUnic(const char *carpeta, const char *nom);
// The same name as DonaNomFitxerUnic, but the file is created at once (empty, exclusively), so
// that no other writer takes the name between the choice and the writing. `temporal`: a temporary
// file of an operation, named in its journals before it is closed, as CreaNomFitxerTemporal's.
char *CreaNomFitxerUnicReservat(const char *carpeta, const char *nom, bool temporal = false);
char *CreaNomFitxerTemporalNum(const char *prefix, const char *text_extensio, int longitud_atzar, int mode);
char *CreaNomFitxerTemporal(const char *prefix, const char *text_extensio);
FILE *ObreFitxerTemporal(char **nom);
int TancaIEsborraFitxerTemporal(FILE *fitxer, char *nom);
// Empties the table of unique-name counters (tests).
void ReiniciaNomsUnics();

// The configured temporary folder (DIRECTORI_TEMPORAL and its length).
extern size_t LONGITUD_DIRECTORI_TEMPORAL;
int FixaDirectoriTemporal(const char *carpeta);
void OblidaDirectoriTemporal();
char *DonaDirectoriTemporalConfigurat(char *buffer);
bool EsDirectoriTemporal(const char *cami);
char *DonaNomFitxerCompanyEscrivible(const char *fitxer, const char *terminacio_nova,
                                     const char *terminacio_vella);

// Questions to the file system.
bool ComprovaNomLlargFitxer(const char *cami);
char *DonaCamiLlarg(char *cami);
char *DonaCamiCurt(char *cami);
bool AdmetNomsLlargs(const char *carpeta);
bool EsCamiXarxa(const char *cami);
int ComparaTresFitxers(const char *a, const char *b, const char *c);
// Result of PathMatchSpecA: non-zero when the name matches; 1 as well when the function cannot
// be had (after its message).
int CoincideixPatro(const char *nom, const char *patro);
char *EscurcaCami(char *cami, int n);
char *AfegeixAvisCamiLlarg(const char *cami, char *missatge, size_t mida);
