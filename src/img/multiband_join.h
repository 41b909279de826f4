// Joining band files into a multiband raster layer: one ".rel" whose band list names several
// data files, each staying where it is. A file may come alone (its own ".rel" then goes once the
// joined one is written) or out of another multiband layer (whose ".rel" is rewritten without
// it). Every ".rel" is written beside its place and renamed over it when complete.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Flags of CreaRELMultibanda.
#define MULTIBANDA_AFEGEIX 0x1     // the files join the existing layer of the target
#define MULTIBANDA_SUBSTITUEIX 0x2 // the files make a new layer in the place of the target's

// The ".rel" path in `cami` (at least 260 bytes), which ends in a kind letter and ".rel"
// (lakeI.rel), becomes one that names no existing file: its folder, its name without the kind
// letter, a four-digit counter, a point and the kind letter with ".rel" (lake0000.I.rel, or the
// next free counter). 0 done; 1 when no free name can be made (message shown; `cami` unchanged).
int FesNomRELUnic(char *cami);

// 1 when the extension of `nom` is "img", "jpg" or "jpeg" (any case); else 0 after an error box
// captioned `titol` (or the banner): message 864 for a ".rel", 614 for anything else.
int ComprovaExtensioFitxerBanda(const char *nom, const char *titol);

// Joins the `n` data files `noms` (copied first) into one layer. Without `rel` its ".rel" is named
// after the common beginning of the names with the first file's kind letter (b1_04I.rel for
// b1_043.img and b1_044.img), or the first file's own when they share none; an existing one is
// rewritten only when it describes no other file, else a free name is made (FesNomRELUnic). With
// `rel`, `flags` says whether the files join its layer (MULTIBANDA_AFEGEIX, which counts when
// both are given) or replace it (the user agrees to lose the files it describes that are not
// given); an absent `rel` gets a new layer. A new layer starts from the first file (of any kind),
// taken out of its multiband layer if it lies in one. 0 done; 1 failure (message shown).
int CreaRELMultibanda(const char *rel, uint32_t n, const char *const *noms, uint32_t flags);

// Adds the `n` data files `noms` (IMG or JPEG) to the raster record `md`, each with all its bands
// under unique identifiers and names, and writes the layer as `rel` (or, when null, as the
// writer names it from the first band's file, after its check of the bands the ".rel" on disk
// describes). A file the record holds is skipped; a file of another multiband layer brings only
// its own bands and that layer's ".rel" is rewritten without them. `versio` is the REL version
// of new ".rel" files (0: the setting; 1 is refused; 3 also writes the old documentation files).
// Files that fail are reported (and summed up at the end) and the others still join. Nothing
// reaches the disk before the joined ".rel" is complete: then the layers that gave up files get
// theirs, and the own ".rel" of each file joined alone goes. 0 done (also with nothing to add, or
// only some files added); 1 failure: no file added, or the joined ".rel" not written, and then
// the record holds again what it held before the call and the disk is as it was. `titol`
// (or null: the banner) captions the boxes.
int AfegeixFitxersMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const char *const *noms,
                             uint32_t versio, const char *titol);
