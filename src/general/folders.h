// Folders, deletion and the checks made before a file is read, written or overwritten.
// Deletions return 0 deleted, 2 deletion scheduled for the next start of Windows, 3 error
// (already reported); the plain ones also -1 for a failed delete.
#pragma once

#include "win32/types.h"

#include <cstdio>

// Flags of EsborraOProgramaEsborrat.
#define ESBORRA_ES_DIRECTORI 1
#define ESBORRA_TREU_ATRIBUTS 2
// Flags of EsborraFitxerAmbShell.
#define ESBORRA_SHELL_CONFIRMA 1
#define ESBORRA_SHELL_PAPERERA 2
#define ESBORRA_SHELL_DIFERIT 4
#define ESBORRA_SHELL_CAMI 8
// Flag of ComprovaSobreescripturaFitxer: the path is a folder.
#define SOBREESCRIU_DIRECTORI 8

int CreaCamiDirectoris(const char *cami);
FILE *ObreFitxerCreantDirectoris(const char *nom, const char *mode);
int ComprovaOCreaDirectori(const char *cami, bool mostra, bool crea);

int EsborraFitxerIDirectorisBuits(const char *fitxer, const char *directori_aturada);
int EsborraDirectoriSiNoTeFitxers(const char *directori);
int EsborraOProgramaEsborrat(const char *cami, int flags);
int EsborraContingutDirectoriDiferit(const char *directori);
int EsborraCamiDiferit(const char *cami);
int EsborraCami(const char *cami);
int EsborraArbreDirectori(const char *directori);
int EsborraFitxerAmbShell(HWND propietari, const char *cami, int flags);

void ConnectaRecursXarxa(const char *cami);

// Before a file is deleted, the INI cache writes it back and forgets it, so that a deleted
// settings file is not written again later. The INI unit stands above this one and registers the
// operation at library start (KxRegistraOperacionsBiblioteca); null forgets nothing.
void RegistraOblitFitxerCache(void (*oblida)(const char *fitxer));

int ComprovaSobreescripturaFitxer(const char *cami, int flags);
int ComprovaFitxerEscrivible(const char *cami, bool mostra);
int ComprovaFitxerLlegible(const char *cami, bool mostra);
