// Building packages: the files a path pattern matches (CreaPaquet), or one document with every
// file it depends on, its document members rewritten so that their references hold after
// unpacking (CreaPaquetDocument). The extension of the package chooses the container ("zip" and
// "kxzx" a zip archive, anything else a KXZ package); either may carry the package parts.
//
// A build prepares the whole directory first and hands it to the writer, which writes under a
// provisional name: a build that fails leaves no partial package and an earlier one as it was.
// Every temporary file of a build (rewritten copies, package parts, a KXZ document unpacked to
// be repacked) is removed before the builder returns.
#pragma once

#include "kxz/dependencies.h"
#include "kxz/directory.h"
#include "kxz/engine.h"
#include "kxz/unpack.h"

#include <cstdint>

// Naming modes: how a file's stored name is formed.
#define NOMS_PAQUET_DIRECTORI_COMU 0 // relative to the folder common to the files
#define NOMS_PAQUET_DIRECTORI_DONAT 1 // relative to the given folder (the common one when outside it)
#define NOMS_PAQUET_ABSOLUTS 2       // the paths as gathered
#define NOMS_PAQUET_EMMAGATZEMATS 3  // stored paths under the given folder, else the common one

// Packs the files that match the pattern. A non-null, non-blank thumbnail adds the package parts
// with that thumbnail. 0, or 1 after a message.
int CreaPaquet(const char *paquet, const char *patro, uint32_t mode_noms, const char *carpeta, uint8_t mode_cami,
               int nivell, const char *miniatura, bool recursiu, void *dades_progres, FUNCIO_PROGRES_KXZ progres);

// Packs one document with its dependencies (the options of the dependency list). A sections
// block becomes the package's (version 4.1) and is released with it. The last four arguments
// are handed to the unpacking of a ".kxz" document. 0, or 1 after a message.
int CreaPaquetDocument(const char *paquet, const char *document, const char *usuari, uint32_t mode_noms,
                       const char *carpeta, uint8_t mode_cami, int nivell, const char *miniatura, uint32_t opcions,
                       EXTENSIO_DIRECTORI_KXZ *seccions, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                       void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                       FUNCIO_INTERACTIVA_KXZ interactiu);

// The reference folder of a naming mode for the files (a heap text), or null (mode 2, no common
// folder, or after message 264). Mode 1 without a folder becomes mode 0 in `*mode_noms`.
char *DonaDirectoriReferenciaPaquet(const char *carpeta, uint32_t *mode_noms, const char *const *fitxers,
                                    uint32_t n);

// Appends the entries of a document (or, with a null document, of the file `entrada` names) to
// the directory, writing nothing into a package. `*es_paquet` is set when the document was a KXZ
// package unpacked into a temporary folder, whose parent folder `*temporal` (a heap text) then
// receives. 0, or 1 after a message: the entries this call added are then gone again, with
// their temporary files.
int AfegeixMembresDocument(DIRECTORI_KXZ *directori, const char *document, const ENTRADA_DIRECTORI_KXZ *entrada,
                           const char *usuari, uint32_t *mode_noms, const char *carpeta, uint8_t mode_cami,
                           int *es_paquet, char **temporal, const char *miniatura, uint32_t opcions,
                           void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                           FUNCIO_INTERACTIVA_KXZ interactiu);

// Deletes the temporary file of an entry: a member of an unpacked KXZ document (a file inside
// the temporary folder, with its folders as they empty, up to that folder), else only an entry
// with Extret 1.
void EsborraTemporalMembre(int es_paquet, const char *temporal, const ENTRADA_DIRECTORI_KXZ *entrada);

// The certificate companion's extension test: the kinds of data file that may have one.
bool PotTenirCertificatKXZ(const char *cami);
