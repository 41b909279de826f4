// The language slots of a metadata record ("MDIdiom" of [METADADES]) and the entries of its
// language lists: which language each of the four slots of its multilingual texts holds, where
// the suite's three languages and the alternative one sit, and which slot is shown.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define N_SLOTS_IDIOMA_MD 4
// A language slot number that names no slot.
#define SLOT_IDIOMA_MD_CAP 4
#define MIDA_CODI_IDIOMA_MD 4
#define MIDA_NOM_IDIOMA_MD 86

// One entry of a language list ("language" keys): an ISO 639-2 code and its origin byte.
struct IDIOMA_MD
{
    char codi[MIDA_CODI_IDIOMA_MD];
    uint8_t origen;
};

// One slot: its ISO 639-2 code ("cat", "spa", "eng" or another; blank when unused) and the
// language's name.
struct SLOT_IDIOMA_MD
{
    char codi[MIDA_CODI_IDIOMA_MD];
    char nom[MIDA_NOM_IDIOMA_MD];
};

struct IDIOMES_MD
{
    SLOT_IDIOMA_MD idioma[N_SLOTS_IDIOMA_MD];
    int32_t SlotCatala;     // slot whose code is "cat", SLOT_IDIOMA_MD_CAP when none
    int32_t SlotCastella;   // "spa"
    int32_t SlotAngles;     // "eng"
    int32_t SlotAlternatiu; // the fourth language
    uint32_t IdiomaMostrar; // slot shown to the user
    uint8_t origen;
};

// The slots of a new record: slot 0 the current language of the message tables ("cat", "spa",
// else "eng") named by message 8039 in that language, the other slots empty.
void InicialitzaIdiomesMD(IDIOMES_MD *idiomes);
// Makes the metadata language list hold the language of every used slot (appended with origin
// 0; message 972 for each when asked) and puts the slot languages first in slot order.
// 0 done, 1 out of memory (message 264).
int HarmonitzaIdiomesMD(METADADES_CAPA *md, bool informa);
// Flag of the readers and writers: the first slot's keys carry their suffix too.
#define SUFIX_IDIOMA_MD_PRIMER 0x200

// The key suffix of a language slot: none for slot 0 unless `sufix_primer`; otherwise "_cat",
// "_spa" or "_eng" for the slot's code "cat", "spa" or "eng" (without regard to case) and "_alt"
// for any other (a missing list counts as another code). Callers skip slots with a blank code.
const char *DonaSufixIdiomaLlistaMD(const SLOT_IDIOMA_MD *idiomes, int slot, bool sufix_primer);
// The same for the record's slots, with flag SUFIX_IDIOMA_MD_PRIMER.
const char *DonaSufixIdiomaMD(const METADADES_CAPA *md, int slot, uint32_t flags);
// 1 when at most one of the four languages has a slot (three or four of the slot numbers are
// SLOT_IDIOMA_MD_CAP), else 0.
int EsMDMonolingue(const IDIOMES_MD *idiomes);
// Moves one entry of a language list from one index to another, shifting those between.
// 0 moved (or nothing to do), 1 for a missing list or an index not below the count.
int MouIdiomaLlistaMD(IDIOMA_MD *llista, uint32_t n, uint32_t des_de, uint32_t fins_a);
