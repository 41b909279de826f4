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
// 0; message 972 for each one appended when asked) and puts the slot languages first in slot
// order, the other codes after them in their previous order. 0 done, 1 out of memory (message
// 264). The record constructor knows it as HarmonitzaIdiomesMD.
int AfegeixIdiomesSlotsALlistaMD(METADADES_CAPA *md, bool informa);
int HarmonitzaIdiomesMD(METADADES_CAPA *md, bool informa);

// The slots from [METADADES] "MDIdiom" of the ".rel" and the language table (slot 0 onwards,
// replacing what the block held when any language is taken), then the slot shown: the one that
// [CONFIG_METADATA] "IdiomaMostrar" of the suite's settings names, else the program language's,
// else slot 0. Unknown codes are reported (message 398) and skipped. Returns 0.
int LlegeixIdiomesMD(const char *rel, IDIOMES_MD *idiomes);
// The codes of a ".rel" key ("cat,spa,fre") as a new list of `*n` entries with origin 0, each
// once, unknown codes reported (398) and skipped; `llista` (or null) is reused or freed. Null
// with *n 0 when the key is empty, nothing is kept, the language table cannot be read or memory
// runs out (264). Null without touching anything when `n`, the section, the key or the path is
// missing.
IDIOMA_MD *LlegeixLlistaIdiomesREL(uint32_t *n, IDIOMA_MD *llista, const char *seccio, const char *clau,
                                   const char *rel);
// The slot of the program language (0 Catalan, 1 English, 2 Spanish) when the record has it,
// else the slot shown.
uint32_t DonaSlotIdiomaMD(const METADADES_CAPA *md, int idioma_programa);
// The codes of the used slots joined by ", " (up to the first blank one), in a static buffer
// valid until the next call; empty for null.
const char *DonaTextIdiomesMD(const IDIOMES_MD *idiomes);

// Results of ComprovaIdiomesDonantMD.
#define IDIOMES_DONANT_MD_CONTINUA 0
#define IDIOMES_DONANT_MD_SENSE_MEMORIA 5
#define IDIOMES_DONANT_MD_REBUTJAT 6
// When the record's multiseries (its fourth parent) has other languages than `idiomes` (the
// block of the level named by message `nivell`), asks whether to go on with the multiseries'
// languages (Yes, also when boxes are silenced: they are copied over `idiomes`) or not (No:
// the record is released and *md becomes null, result 6). The block's origin becomes 3.
int ComprovaIdiomesDonantMD(METADADES_CAPA **md, IDIOMES_MD *idiomes, uint16_t nivell);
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
