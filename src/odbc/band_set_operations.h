// The band set of a raster layer is the table of a handle of kind 2, its bands the fields. The
// records belong to the raster library, which registers here at library start
// (KxRegistraOperacionsBiblioteca) what the table handle does with them: copy, compare and
// release a set, count its bands and name its origin, and see one band as a field. Unregistered,
// each operation reports an internal error and gives the neutral value (no band, nothing copied).
#pragma once

#include "general/multilingual_text.h"

#include <cstdint>

struct ARBRE_QUALITAT;
struct BANDA_RASTER;
struct CONJUNT_BANDES;
struct TAULA_BD;

// The members of a band that the table handle reads and changes as those of a field.
struct VISTA_CAMP_BANDA
{
    const char *NomCamp;   // null when the band has none
    const char *NomFitxer; // null when the band has none
    const char *descriptor[N_IDIOMES_CADENA_MULTIIDIOMA];
    uint8_t *visible;
    uint32_t *NJoinTaules;
    TAULA_BD **JoinTaules;
    uint8_t *TractamentVariable;
    char *unitats; // 66 bytes
    uint8_t *MostrarUnitats;
    CADENA_MULTIIDIOMA *Separa;
    ARBRE_QUALITAT *Qualitat;
};

struct OPERACIONS_CONJUNT_BANDES
{
    // A new set in *desti, which it keeps even when the copy fails (owning nothing then); 0 done,
    // 1 failure (null *desti when the set itself could not be had).
    int (*Copia)(CONJUNT_BANDES **desti, const CONJUNT_BANDES *font);
    // 1 when they differ, 0 when equal.
    int (*Compara)(const CONJUNT_BANDES *a, const CONJUNT_BANDES *b, uint8_t flags);
    void (*Allibera)(CONJUNT_BANDES *conjunt);
    uint32_t (*NBandes)(const CONJUNT_BANDES *conjunt);
    // The origin of the table for messages, in a static buffer.
    const char *(*NomOrigen)(const CONJUNT_BANDES *conjunt);
    // Band i, or null for a bad index.
    BANDA_RASTER *(*Banda)(const CONJUNT_BANDES *conjunt, uint32_t i);
    // Band i as a field: its name, description in a language slot (unless `estricta` its name
    // when the description is blank), type letter and width; empty, 'C' and 0 for a bad index.
    const char *(*NomCamp)(const CONJUNT_BANDES *conjunt, uint32_t i);
    const char *(*DescripcioCamp)(const CONJUNT_BANDES *conjunt, uint32_t i, uint32_t idioma, bool estricta);
    char (*TipusCamp)(const CONJUNT_BANDES *conjunt, uint32_t i);
    uint32_t (*AmpladaCamp)(const CONJUNT_BANDES *conjunt, uint32_t i);
    // Fills the view of a band; false leaves it cleared.
    bool (*VistaCamp)(BANDA_RASTER *banda, VISTA_CAMP_BANDA *vista);
};
void RegistraOperacionsConjuntBandes(const OPERACIONS_CONJUNT_BANDES &operacions);
// The registered operations (every one set: the missing ones report and give the neutral value).
const OPERACIONS_CONJUNT_BANDES &DonaOperacionsConjuntBandes();
