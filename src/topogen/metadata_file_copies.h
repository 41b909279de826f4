// Copies of ".rel" files for a new layer written beside an existing one: the whole file, or every
// section but those that describe the table, with the file references it holds (NomFitxer,
// Paleta, Serie_1, TaulaSimbols, FitxerSimbol) made to point from the new file's folder; and a
// raster band copied with a ".rel" of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Rebases the reference that follows the first `longitud_clau` characters of `linia` (its key,
// such as "NomFitxer="): resolved from the folder of `rel_font`, written relative to that of
// `rel_nou`; the line becomes key + reference + line feed. 0 done; 1 after message 51 with the
// new name (the line unchanged).
// `referencia` read beside `rel_font`, written relative to the folder of `rel_nou`; false when the
// path does not fit a path buffer or cannot be made.
bool RebasaCamiREL(const std::string &referencia, const char *rel_nou, const char *rel_font,
                   std::string *resultat);
int RebasaReferenciaFitxer(std::string *linia, size_t longitud_clau, const char *rel_nou,
                           const char *rel_font);

// Copies the ".rel" `rel_font` as `rel_nou`. Old layout to old layout: line by line with the
// references rebased, written whole beside an existing `rel_nou` and put in its place. Otherwise
// through the metadata record (flag bit 0: the table description is not read), whose writer
// rebases the references. 0 written, 1 not written (reported).
int CopiaRELRebasant(const char *rel_nou, const char *rel_font, unsigned flags);
// Appends to `f` (a text stream of the ".rel" `rel_sortida`) every section of `rel_font` except
// [PRINCIPAL], [ASSOCIAT] and [GEOMETRIA_I_TOPOLOGIA], with the references rebased; nothing that
// stands before the first section header. 0; 1 when the source cannot be opened (message 3) or a
// write fails, the write-back of what callers left cached in the source included.
int CopiaSeccionsRELRebasant(FILE *f, const char *rel_sortida, const char *rel_font);
// Copies the data file of a raster band and gives the copy a ".rel" that describes that band
// alone (`nom_esperat`: the ".rel" takes the expected name, without search). 0 done (also when the
// source has no readable metadata: the data file alone is copied); 1 failure, also after messages
// 63 and 494 when the metadata names no band stored in that file.
int CopiaBandaRasterAmbREL(const char *nou, const char *font, int nom_esperat);
