// The levels of a map series (layer-sheet, Series, Sheet, Multiseries) as a metadata record
// holds them: the four level records and names in fixed slots, the origin codes that every
// inherited value carries, which slot is the record's own, and the operations that add the
// entries of one level's list to a merged list without repeating what is already there.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Adds to `desti` (`*n` entries, room for all) each entry of `font` it does not hold yet:
// `igual` decides equality with origins left out, `copia` makes the entry (0 done) and `marca`
// stamps it with `origen`. 0, or 1 when a copy fails.
template <typename T, typename IGUAL, typename COPIA, typename ORIGEN>
int AfegeixNous(uint32_t n_font, const T *font, T *desti, uint8_t origen, uint32_t *n, IGUAL igual,
                COPIA copia, ORIGEN marca)
{
    if (n_font == 0 || !font || !desti || !n) return 0;
    for (uint32_t i = 0; i < n_font; i++)
    {
        bool hi_es = false;
        for (uint32_t j = 0; j < *n && !hi_es; j++)
            hi_es = igual(&font[i], &desti[j]);
        if (hi_es) continue;
        if (copia(&desti[*n], &font[i]) != 0) return 1;
        marca(&desti[*n], origen);
        (*n)++;
    }
    return 0;
}

// Slots of the level records and names (METADADES_CAPA::MetaDadesPares, NomsRelPares).
#define SLOT_NIVELL_CAPA_FULL 0
#define SLOT_NIVELL_SERIE 1
#define SLOT_NIVELL_FULL 2
#define SLOT_NIVELL_MULTISERIE 3

// Origin codes: where a merged value came from.
#define ORIGEN_MD_PROPI 0
#define ORIGEN_MD_FULL 1
#define ORIGEN_MD_SERIE 2
#define ORIGEN_MD_MULTISERIE 3
#define ORIGEN_MD_TALL 4      // an extent the reader derived from the Cut
#define ORIGEN_MD_REL_PROPI 7 // taken from the layer's own ".rel" into its alternative record
// Topic-category origins are three bits wide.
#define MAX_ORIGEN_CATEGORIA_MD 7

// One level whose list takes part in a union, with the origin its entries get.
struct FONT_NIVELL_MD
{
    const METADADES_CAPA *md;
    uint8_t origen;
};

// The own record of a merge among the level records of `md`: slot 0 for a record of level 0,
// slot 1 for a Series (level 1, level name Series), slot 2 otherwise; null when the record has
// no level records.
METADADES_CAPA *DonaMDPropiNivells(METADADES_CAPA *md);
// The level record of a slot; null when the record has no level records or the slot is not one.
METADADES_CAPA *DonaMDNivell(METADADES_CAPA *md, int slot);
// 1 when the own record is of level 0 (a layer-sheet or another dataset).
int EsMDPropiDeCapa(const METADADES_CAPA *propi);
// The sources of a union in their order: Multiseries (3), Sheet (1), Series (2), own (0) for an
// own record of level 0; Multiseries, own for level 1. Returns how many were written (2 or 4).
int DonaFontsUnioMD(METADADES_CAPA *md, const METADADES_CAPA *propi, FONT_NIVELL_MD fonts[4]);
// The candidates of a single value in their order: own (0), Sheet (1), Series (2), Multiseries
// (3) for level 0; own, Multiseries for level 1. Returns how many (4 or 2).
int DonaCandidatsMD(METADADES_CAPA *md, const METADADES_CAPA *propi, FONT_NIVELL_MD candidats[4]);

// The message of the name of a kind of objects: "T" Points, "A" Arcs, "N" Nodes, "P" Polygons;
// 0 for any other letter.
uint16_t DonaMissatgeTipusObjecte(uint8_t objects);
// 1 when any of the four texts is present and not blank.
int HiHaTextMultiidioma(const CADENA_MULTIIDIOMA *cadena);
// 1 when any of the 19 topic-category flags of the record is set.
int HiHaCategoriaTematica(const METADADES_CAPA *md);
// Sets each flag that the source sets and stamps it with the origin; an origin above 7 is
// refused with message 486 and changes nothing.
void AfegeixCategoriesTematiques(CATEGORIES_TEMATIQUES_MD *desti, const CATEGORIES_TEMATIQUES_MD *font,
                                 uint8_t origen);

// Unions. The merged array has room for every entry that can be added; `*n` is its running
// count. Each source entry not equal to one already there (origins left out of the test) is
// appended as a copy with the origin; the first copy that fails ends the union with 1 (message
// 264 shown by the copy), the entries added before it staying counted.
void AfegeixTitolsAlternatiusNous(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font, uint8_t origen,
                                  uint32_t *n);
void AfegeixIdiomesNous(IDIOMA_MD *desti, uint32_t n_font, const IDIOMA_MD *font, uint8_t origen,
                        uint32_t *n);
int AfegeixResponsablesNous(uint32_t n_font, const RESPONSABLE *font, RESPONSABLE *desti, uint8_t origen,
                            uint32_t *n);
int AfegeixRestriccionsNoves(uint32_t n_font, const RESTRICCIO_MD *font, RESTRICCIO_MD *desti, uint8_t origen,
                             uint32_t *n);
int AfegeixDistribuidorsNous(uint32_t n_font, const DISTRIBUIDOR_MD *font, DISTRIBUIDOR_MD *desti,
                             uint8_t origen, uint32_t *n);

// One more cleared aggregation entry at the end of the array; its index in `*index` (or null).
// 0 done; 1 when the array cannot grow (message 264 with the caption, the banner when null; the
// array and count as they were).
int AmpliaAgregacionsMD(AGREGACIO_MD **agregacions, uint32_t *n, uint32_t *index, const char *titol);
// When the record names a Multiseries (parentIdentifierFile), an aggregation entry for it: its
// ".rel" path, its FileIdentifier, code (the FileIdentifier when blank) and codeSpace read from
// that file, a larger-work citation of a collection, marked as the Multiseries. Nothing for a
// blank name. 0 done, 1 when the array cannot grow.
int AfegeixAgregacioMultiserie(METADADES_CAPA *md);
