// Keeping the ".rel" of a DBF table in step with its fields when fields are added, removed,
// renamed or given a new description. A REL 4 file changes through a few keys or sections of the
// INI layer; an older REL 1 file is read whole into a block image, changed there and written
// back beside the old one, which it replaces only when complete. The ".rel" of a table is always
// its path with the extension ".rel".
//
// Every operation returns 1 on success and 0 on failure; a failure has been reported.
#pragma once

#include "dbf/dbf_rel_field_operations.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct CAMP_BD_XP;

// The block image of a REL 1 ".rel". Line lists are texts each ended by a NUL, followed by an
// empty text; every line keeps the line end it had in the file, so that writing the lists one
// after another reproduces the file's bytes. Null lists are absent blocks.
struct SECCIONS_REL1
{
    char *NomFitxerREL;
    FILE *FitxerREL; // open only while the image is read
    uint16_t nAssociat;
    char *Principal; // [PRINCIPAL]
    char **Associat; // the [ASSOCIAT] blocks (also commented out ones), in file order
    char *ColorText; // [COLOR_TEXT]
    char *Altres;    // every other block, and the text before the first section, in file order
};

// The field named, at position `numero` (from 0: how REL 1 symbolisation keys name it), removed.
// [COLOR_TEXT] keys that numbered a later field are lowered by one.
int EsborraCampDeREL(const char *taula, const char *nom_camp, uint16_t numero);
// The description of a new field; `ocult` 1 describes it as hidden.
int AfegeixCampAREL(const char *taula, const char *nom_camp, const char *descripcio, uint8_t ocult);
// Field `camp` (from 0; the old name is the one the DBF file still holds) takes the new name.
int CanviaNomCampAREL(const char *taula, uint32_t camp, const char *nom_nou);
// Field `camp` takes the description (the DBF file holds its current name).
int CanviaDescriptorCampAREL(const char *taula, uint32_t camp, const char *descripcio);
// The display width of a field of a REL 4 ".rel" (refused for REL 1).
int CanviaAmpleVisualitzacioREL(const char *rel, const char *nom_camp, int32_t amplada);

// New fields of a table described in its ".rel", as the DBF layer adds them, before the table
// changes (its caller keeps the ".rel" to put it back when the table cannot follow): in a REL 4
// file each field's section is written whole (1 also for a file that is not REL 4); a REL 1 file
// has its [COLOR_TEXT] field numbers from position `primer` on moved past the new fields and gets
// each field's line through AfegeixCampAREL (1 also for a file that is not REL 1). A failure,
// reported, gives 0 and ends the describing. `ocult` describes them as hidden.
int DescriuCampsNousREL4(const char *taula, const CAMP_BD_XP *camps, uint32_t n, uint8_t ocult);
int DescriuCampsNousREL1(const char *taula, uint32_t primer, const CAMP_BD_XP *camps, uint32_t n,
                         uint8_t ocult);

// The block image of a table's REL 1 ".rel", or null (reported). The file is read from the disk:
// keys that callers wrote into it through the INI layer are written back first (message 24 and
// null when that fails), and the cached model is then dropped (here and after a write).
SECCIONS_REL1 *LlegeixSeccionsREL1(const char *taula);
// Writes the image: [PRINCIPAL], the [ASSOCIAT] blocks, [COLOR_TEXT], then the rest.
int EscriuSeccionsREL1(SECCIONS_REL1 *s);
// Closes the file if open, frees the image and then `text` when not null.
void AlliberaSeccionsREL1(SECCIONS_REL1 *s, char *text);
// Files one block (a line list of `mida` bytes) by its first line; the record keeps a copy.
// The record, or null on failure (a second [PRINCIPAL] or [COLOR_TEXT], no memory).
SECCIONS_REL1 *ClassificaBlocREL1(SECCIONS_REL1 *s, const char *bloc, size_t mida);
// New heap text "key=value" and CR LF, ';' before it when `ocult` is exactly 1. Null (message
// 264) when no memory.
char *CreaLiniaClauValorREL1(const char *clau, const char *valor, uint8_t ocult);
