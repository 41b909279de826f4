// Companion files by file kind: each gatherer lists a data file and then the files that belong
// to it (its ".rel", attribute table, old documentation file, world files, certificate, the arc
// and node files behind a polygon file), required or optional, each with its kind of
// dependency. Besides, the old documentation files read by key, the check of the cycled-polygon
// block of an arc documentation file, and an application gathered with its message tables.
#pragma once

#include "kxz/dependencies.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Gatherers of the dispatch table: 0 success, 1 failure (reported).
int AfegeixRasterIMG(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixImatgeJPEG(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixImatgeBMP(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixImatgeTIFF(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixVectorVEC(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixFitxerPunts(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixFitxerArcs(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixFitxerNodes(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixFitxerPoligons(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixShapefile(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
int AfegeixFitxerGML(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);

// An application (".exe") with its message tables, help, version file and file list. 0/1.
int AfegeixAplicacio(LLISTA_DEPENDENCIES *llista, const char *exe, int32_t pare, uint32_t tipus);
// Every line of a list file, normalised against it, listed without an existence test; the list
// file itself is not listed. 0, or 1 when it cannot be opened.
int AfegeixFitxersLlistaLST(LLISTA_DEPENDENCIES *llista, const char *lst, int32_t pare, uint32_t tipus);

// The arc file of a polygon file: "ArcSource" of its REL 4 "P.rel", else the "ARC source" line
// of its ".dvp"; resolved against the polygon file's folder, ".arc" added when it has no
// extension. `sortida` holds MIDA_CAMI bytes. Null after a message.
char *DonaFontArcsPoligons(char *sortida, const char *poligons, const TAULA_UBICACIONS *ubicacions);

// Results of LlegeixValorDocumentacio.
#define VALOR_DOC_TROBAT 0
#define VALOR_DOC_NO_OBERT 1
#define VALOR_DOC_NO_TROBAT 2
// The value (from column 15) of the n-th line (from 1) that begins with `clau` in the old
// documentation file stem + extension. `sortida` holds MIDA_CAMI bytes.
int LlegeixValorDocumentacio(const char *arrel, const char *extensio, const char *clau, char *sortida,
                             const char *document, uint32_t n, const TAULA_UBICACIONS *ubicacions);

// The block of cycled polygon files of a ".dva": 0 valid, 1 format error (message 568), -1 not
// opened (message 3).
int ComprovaCiclatsDVA(const char *dva);

// Helpers shared by the gatherers.
// The path without its extension (the last '.' after the last separator).
std::string DonaArrelFitxerKXZ(const char *cami);
// True when the file a name stands for (through the location table) can be read; no message.
bool ExisteixFitxerLlista(const LLISTA_DEPENDENCIES *llista, const char *nom);
// Where the file a name stands for lies (through the location table).
std::string DonaUbicacioLlista(const LLISTA_DEPENDENCIES *llista, const char *nom);
// The certificate companion (the extension's last character made "K"), listed with kind 25
// when it exists; only when the list has a location table. 0, or 1 when the list was lost.
int AfegeixCertificatLlista(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare);

// Reads one line of a listed text file (".LST" lists, maps) of at most `mida` - 1 characters;
// the rest of a longer line is dropped. False at the end of the file.
bool LlegeixLiniaLimitada(FILE *f, char *linia, size_t mida);

// Installs the gatherers of this unit, of the ".rel" files and of the maps.
void InstallaGestorsDependenciesKXZ();
