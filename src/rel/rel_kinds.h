// Kinds of ".rel" files (a layer, a table, a series document, an alternative ".rel"...), their
// hierarchy level and level name, and the questions that tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of DonaTipusREL.
#define TIPUS_REL_CAP 0
#define TIPUS_REL_NO_EXISTEIX 1
#define TIPUS_REL_DOCUMENT_SERIE 2
#define TIPUS_REL_NOMES_TAULA 3
#define TIPUS_REL_REL_PROPI 4
#define TIPUS_REL_CAPA 5

#define N_NOMS_NIVELL_JERARQUIC 7
#define MIDA_NOM_NIVELL_JERARQUIC 26

// One hierarchy-level name: its message, its text in the ".rel" and its level row.
struct NOM_NIVELL_JERARQUIC
{
    uint16_t missatge;
    char nom[MIDA_NOM_NIVELL_JERARQUIC];
    uint8_t nivell;
};
extern const NOM_NIVELL_JERARQUIC NOMS_NIVELL_JERARQUIC[N_NOMS_NIVELL_JERARQUIC];

// 1 for the kinds 4 and 5 (the ".rel" of a layer whose data exists, or a ".rel" that names its
// own), else 0; `tipus` (or null) receives the kind.
int DonaTipusREL(const char *cami, uint8_t *tipus);
// Nothing for a null path. `es_capa` receives DonaTipusREL's result; for a layer `te_pare` tells
// whether [METADADES] "parentIdentifierFile1" is set, and the buffer receives it.
void DonaPareDeREL(const char *rel, uint8_t *es_capa, uint8_t *te_pare, uint8_t *tipus, char *pare,
                   size_t mida);
// The level row and the level-name index; 0 done, 1 error (a name not allowed at the level or
// not known, with messages 1702 or 1703 and 494; also for a null out pointer).
int LlegeixNivellJerarquicREL(const char *rel, uint8_t *nivell, uint8_t *nom);
int EsCapaMultiserie(const char *rel);
int EsDocumentSerie(const char *cami);
int TeFitxerRELPropi(const char *rel);
int TeTaulaAssociadaREL(const char *rel);
int EsRELNomesDeTaula(const char *rel);
int EsCapaPuntsDeTaula(const char *rel);
int EsCapaGeoDatabaseSDE(const char *rel);
int EsCapaGeoDatabaseSDO(const char *rel);
// 1 when the ".rel" exists and describes the table.
int EsRELDeTaula(const char *rel, const char *taula);
