// Unpacking ".zip" and ".kxzx" packages through minizip into the same directory as KXZ packages.
//
// A zip package is listed as a version 4.1 directory with one entry per member that is not a
// folder (and one spare slot, for the map made for a zip of layers). Every function here leaves
// the package open: whoever opened it closes it, also after a failure.
#pragma once

#include "kxz/directory.h"
#include "kxz/engine.h"
#include "kxz/unpack.h"

#include <cstdint>

typedef void *unzFile;

// Package parts of a ".kxzx" package by member name ("\" and "/" alike, without regard to case).
#define PART_OPC_CAP 0
#define PART_OPC_TIPUS_CONTINGUT 1  // "[Content_Types].xml"
#define PART_OPC_RELACIONS_PAQUET 2 // "_rels\.rels"
#define PART_OPC_RELACIONS 3        // any other "_rels\*.rels"
#define PART_OPC_PROPIETATS 4       // "kxzProps\core.xml"
#define PART_OPC_MINIATURA 5        // "kxzProps\thumbnail.jpeg"
int ClassificaPartOPC(const char *nom);

// Opens a package for reading (its path in the internal character set); null after message 3
// (and 902 for a path too long).
unzFile ObrePaquetZipKXZ(const char *paquet);

// Lists the members. Each entry gets its stored name (converted to the internal character set:
// UTF-8 when the member's flag says so, or from Info-ZIP's Unicode Path extra field when its CRC
// is that of the raw name, or when a member made on Unix has a name that reads as UTF-8; else
// code page 850), date, attributes, method, CRC and
// sizes, and its extracted path: the name resolved against `carpeta` (the temporary folder when
// null), an absolute name made safe first (ModeCami 3, else 5). With `index_mapa` and `n_capes`
// the first map member and the layers before it are counted and the main document marked: the
// map, or the one layer when there is no map. Null after a message.
DIRECTORI_KXZ *LlegeixDirectoriZip(unzFile zip, const char *paquet, const char *carpeta, int32_t *index_mapa,
                                   uint32_t *n_capes);

// 1 when the current member is a folder, 0 otherwise or after a message.
int EsDirectoriMembreZip(unzFile zip, const char *paquet);

// Extracts the current member to CamiExtret (a folder member gives 0 at once). The file is
// written under a provisional name and put in place only once minizip has checked its CRC, so a
// failed member leaves nothing behind and an older file as it was. 0 extracted (Extret 1) or
// refused by the overwrite callback (Extret 0); 1 after a message (Extret 0).
int ExtreuMembreZip(ENTRADA_DIRECTORI_KXZ *entrada, unzFile zip, const char *paquet, void *dades_progres,
                    FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu);

// Extracts only the package relationships part, to a temporary "OPC!" file, and marks the root
// document from it (MarcaDocumentArrelKXZX). 0 the root was named, 1 otherwise or after a message.
int ExtreuRelacionsArrelZip(const char *paquet, DIRECTORI_KXZ *directori, unzFile zip);

// DescomprimeixPaquet of a ".zip" or ".kxzx" package. Flag 1 extracts the package parts of a
// ".kxzx" package too. A member that would land outside the target folder is refused (message
// 8964), keeps Extret 0 and is counted in nEntradesFallides; any other failed member stops the
// unpacking: null after its message. An archive without members (its end record alone, which
// minizip does not open) gives a directory without entries.
DIRECTORI_KXZ *DescomprimeixPaquetZip(const char *carpeta, const char *paquet, uint32_t flags,
                                      void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                                      void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu);
