// Update packages: KXZ packages that bring new files for an installed suite, with a version
// member "INST_KX3.000" whose date is that of the oldest installation program they work with.
#pragma once

#include "kxz/directory.h"

#include <cstdint>

#define NOM_MEMBRE_VERSIO_KXZ "INST_KX3.000"

// The installed program's entry: its path and its file's date. Replaced by every call; 0, or 1
// after message 264 (no entry remains then).
int PreparaEntradaVersio(const char *cami_programa);
// 0 the package may be applied; 1 it needs a newer installation program (messages 824 and 825
// shown); 2 it has no version member.
int ComprovaVersioActualitzacio(const DIRECTORI_KXZ *directori);
// Deletes the extracted file of the version member, when it was extracted. Always 0.
int EsborraFitxerVersioActualitzacio(DIRECTORI_KXZ *directori);
// 1 when the folder's text begins the path (without regard to case), the path is longer and
// goes on with "\".
int EsDinsDirectori(const char *cami, const char *carpeta);
// 0 applied; 1 failure (the missing package silently, everything else after a message); 9 not
// an update package. Every member passes the checks of any unpacking: its path must stay inside
// its destination folder and its size and CRC must be right, else the application stops.
int AplicaPaquetActualitzacio(const char *paquet);

// Destination folders of the suite's settings: palettes, symbols, templates and the favourite
// map-collection folders (the last one receives members). Null or blank: no members go there.
void EstableixDirectorisActualitzacioKXZ(const char *paletes, const char *simbols, const char *plantilles,
                                        uint32_t n_colleccions, const char *const *colleccions);
// Forgets the version entry and the folders (tests).
void ReiniciaActualitzacioKXZ();
