// File keys of maps and ".rel" files: values that are paths relative to the file holding them,
// read and written against that file's folder, relocated when a map is copied elsewhere, and
// the field-number keys of a layer's symbolisation kept valid when its table changes.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// 1 when the line begins with prefix + key + "=" (case-sensitive) and its value, copied to
// `sortida` (MIDA_CAMI bytes), is not "<Automatic>" while `salta_automatic` is set; else 0.
int LlegeixClauLiniaKXM(char *sortida, const char *prefix, const char *clau, bool salta_automatic,
                        const char *linia);
// The path a key names, resolved against the file's folder. Section "S:sub" is tried before
// section S; in each, prefix + key, then key alone when `sense_prefix`. 0 present (`sortida`,
// MIDA_CAMI bytes, holds a full path, a blank value or, with `mante_automatic`, the
// "<Automatic>" value as read), 1 absent.
int LlegeixClauFitxerKXM(char *sortida, const char *seccio, const char *subseccio, const char *prefix,
                         const char *clau, bool sense_prefix, bool mante_automatic, const char *fitxer);
// Writes the path relative to the file's folder (a blank or "<Automatic>" value as it is with
// `mante_automatic`). 0 written, 1 write failure.
int EscriuClauFitxerKXM(const char *valor, const char *seccio, const char *subseccio, const char *prefix,
                        const char *clau, bool mante_automatic, const char *fitxer);

// A key of `fitxer`, a copy of `anterior` made in another folder, made to lead again to the file
// it named from the former file's folder. 0.
int ReubicaClauFitxer(const char *seccio, const char *prefix, const char *clau, bool salta_automatic,
                      const char *fitxer, const char *anterior);
int ReubicaFitxersSimbolitzacio(const char *seccio, const char *fitxer, const char *anterior);
int ReubicaFitxersCapa(const char *seccio, const char *fitxer, const char *anterior);
// Every section of the map relocated as a layer. 0, or 1 when the sections cannot be read.
int ReubicaFitxersMapa(const char *fitxer, const char *anterior);
// Copies a map to a new name with its dates and relocates its keys, as one change. 0, or 1 (said)
// when the former map's pending changes cannot be written first (they stay pending), the copy
// fails or its relocated keys cannot be written back: the new name is then as it was.
int CopiaMapa(const char *nou, const char *anterior);

// A field-number key that named field i of the former table is made to name the field of the
// same name in the new table (left when there is none, or the value is no field number). 0.
int ReindexaCampClau(const char *seccio, const char *prefix, const char *clau, const char *fitxer,
                     const BASE_DADES_XP *nova, const BASE_DADES_XP *anterior);
// The "CampTextOQueIndexaColor" keys of a vector layer's symbolisation ("pnt", "arc", "pol",
// "nod" layers whose table ".rel" is older than version 4) re-indexed from the former layer's
// table to the new layer's. 0, or 1 when a table cannot be opened.
int ReindexaCampsSimbolitzacio(const char *seccio, const char *fitxer, const char *capa_nova,
                               const char *capa_anterior);
