// SDE layers named by a link ".rel": reading the link and its ".sds" into the descriptor,
// connecting and finding the layer on the server, the kind of file the layer becomes, deleting
// the temporary link and the converted files, opening a layer for the readers, its properties,
// and writing the link of a layer.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "win32/types.h"

#include <cstdint>

// 1 read, 0 failure (shown). The descriptor needs NomFitxer.
int LlegeixRelCapaSDE(CAPA_SDE *capa);
// Connects and reads the layer information. 0 done, 1 failure (shown).
int ObreCapaVectorSDE(CAPA_SDE *capa);
// IdCapa, InfoCapa, Taula and ColumnaEspacial from the server, by id or by the exact table name.
// 0 done, 1 failure (shown).
int LlegeixInfoCapaSDE(CAPA_SDE *capa);
// ".img", ".pnt", ".arc", ".pol" or "" (constant texts).
const char *DonaExtensioCapaSDE(CAPA_SDE *capa);
// Deletes the link ".rel" and its ".sds" when the descriptor made them as its own temporary
// files; a user's link is never deleted. 0 the ".rel" was deleted, -1 not.
int EsborraFitxersConnexioSDE(CAPA_SDE *capa);
// Deletes the converted layer NomFitxerSortida names and then its folder when empty. 0 the
// folder was removed, -1 not.
int EsborraFitxersCapaSDE(CAPA_SDE *capa);
// 0 a valid SDE link, 1 incomplete or with a bad ".sds", 2 not an SDE link.
int ComprovaRelCapaSDE(const char *rel);
// The extension of the layer the link names (the password, when given, instead of the stored
// one); null when the link cannot be read (message 1281).
const char *DonaExtensioRelCapaSDE(const char *rel, const char *contrasenya);
// Index of the first text equal to `text`, -1 none (or n below 1), -2 a blank text.
int32_t CercaNomEnLlista(int32_t n, const char *const *llista, const char *text);

// Initialises the descriptor and opens the layer of the link: the raster column for a link with
// [ATTRIBUTE_DATA], else the vector layer. 0 opened, 1 failure (shown).
int ObreCapaSDE(const char *rel, HWND dialeg_estat, uint32_t id_estat, CAPA_SDE *capa);
// Heights (when asked), the reference system (80 bytes) and AmbitCapa of an open layer. 0 a
// vector layer, 4 a raster column, 1 failure (shown).
int LlegeixPropietatsCapaSDE(CAPA_SDE *capa, uint8_t *es_3d, char *sist_ref);
// Writes the link ".rel" NomFitxer names (and its ".sds" beside it when the layer has none,
// without password and for the owner only). 0 written, 1 failure (shown).
int DesaRelCapaSDE(CAPA_SDE *capa);
