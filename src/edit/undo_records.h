// Undo records of vector editing. Every public editing operation is a wrapper around a worker: it
// describes the operation in a REGISTRE_DESFER and hands it to DesaEstatDesfer, which appends a
// deep copy (an ENTRADA_DESFER) to the undo state of the layer being edited and, at the first entry
// of every block of entries, copies the layer's files into a new snapshot folder of the temporary
// folder ("<layer>_giraarc$<n>"). After the worker the wrapper marks the entry when it failed.
// Reading the entries back and undoing is the editor's business.
#pragma once

#include "edit/edit_support.h"
#include "refsys/envelope.h"

#include <cstdint>

struct BASE_DADES_XP;

#define MIDA_CARPETA_DESFER 260

// Operation codes that this unit treats by name.
#define CODI_DESFER_GIRA_ARC 7
#define CODI_DESFER_UNEIX 8
#define CODI_DESFER_PARTEIX_ARC 9

// The three option bytes of every editing operation.
struct OPCIONS_EDICIO
{
    uint8_t octet[3];
};
// Byte 1: record no undo for this call. Byte 2: a split arc's new arc goes right after it.
#define OPCIO_EDICIO_SENSE_DESFER 0x02
#define OPCIO_EDICIO_ARC_NOU_SEGUENT 0x01

// The first vertex of a reversed arc, its second, its second-to-last and its last (64 bytes).
struct QUATRE_PUNTS_EXTREMS
{
    PUNT_2D punt[4];
};

struct REGISTRE_DESFER
{
    uint32_t codi;
    BASE_DADES_XP *taula_poligons;
    BASE_DADES_XP *taula_arcs;
    BASE_DADES_XP *taula_punts;
    uint32_t index_vertex;
    uint32_t sense_punt;
    uint32_t n_vertexs;
    uint32_t index_element;
    uint32_t valor_vec;
    PUNT_2D *vertexs;
    double punt[2];
    void *sortides[4];
    int32_t codi_nz;
    double *valors_z;
    uint32_t n_registres;
    char **registres;
    uint32_t n_registres_2;
    char **registres_2;
    char text[256];
    QUATRE_PUNTS_EXTREMS *quatre_punts;
    CONJUNT_ORDENAT_U32 *conjunt;
    uint32_t *llista;
    uint32_t n_llista;
    uint8_t octet_llista;
    uint32_t valor_1;
    uint32_t valor_2;
    uint8_t *bloc_8;
    PUNT_2D *punt_nou;
    uint32_t registre_inicial;
    uint8_t bits;
    uint8_t resultat;
    uint32_t valor_3;
    uint32_t valor_4;
};

struct ENTRADA_DESFER
{
    uint8_t fallada;
    char carpeta[MIDA_CARPETA_DESFER];
    REGISTRE_DESFER registre;
    uint8_t opcions[3];
    uint8_t estat_contorn; // how an outline goes into a file of self-contained polygons (0 undecided)
};

// Kinds of layer (tipus_capa).
#define CAPA_DESFER_PUNTS 0
#define CAPA_DESFER_ARCS 1
#define CAPA_DESFER_POLIGONS 2
#define CAPA_DESFER_NODES 3

struct ESTAT_DESFER
{
    uint32_t n_entrades;
    uint32_t capacitat;
    ENTRADA_DESFER *entrades; // locked global block
    uint8_t EsVec;
    uint8_t tipus_capa;
    char cami_arcs[MIDA_CARPETA_DESFER];
    char cami_capa[MIDA_CARPETA_DESFER];
    uint8_t desfer_actiu;
};

// The current undo state (null: nothing is recorded) and the entries per block (at least 1).
extern ESTAT_DESFER *EstatDesferActual;
extern uint32_t NEntradesBlocDesfer;
#define N_ENTRADES_BLOC_DESFER_DEFECTE 10
// Both back to their initial values (tests).
void ReiniciaEstatDesfer();

// Fills an empty state (no entries, no array) with the flags, paths (null: empty) and switch, then
// makes the state current, empty or not.
void FixaEstatDesferActual(uint8_t EsVec, uint8_t tipus_capa, const char *cami_capa, const char *cami_arcs,
                           ESTAT_DESFER *estat, uint8_t desfer_actiu);
// Appends a copy of `registre` (the slots its code uses) to the current state. 0 done; 1 after
// message 264, 42, 43 and 7091 (a snapshot copy) or 264 (a copy of a block): then the entry stays
// counted, marked failed (`fallada`), unless the array itself could not grow (state unchanged).
int DesaEstatDesfer(const REGISTRE_DESFER *registre, const OPCIONS_EDICIO *opcions);
// The copy of a new entry from `taula_poligons` on: zero, `punt` x the no-value number and a new
// empty set. 0 done, 1 after message 264.
int InicialitzaRegistreDesfer(REGISTRE_DESFER *copia);
// A zeroed locked global block of n items of 16, 8 or 4 bytes; null after message 264.
void *AssignaBlocDesfer(uint32_t n, uint32_t mida);
PUNT_2D *AssignaBlocVertexsDesfer(uint32_t n);
double *AssignaBlocDoublesDesfer(uint32_t n);
uint32_t *AssignaBlocU32Desfer(uint32_t n);

// Releases what the entries own and the entry array (the snapshot folders stay); the state
// becomes empty. For the editor, which owns the states, and for tests.
void AlliberaEstatDesfer(ESTAT_DESFER *estat);

// The wrapper contract. True when this call records undo: options given without the "no undo" bit,
// a current state whose switch is on.
bool CalDesarDesfer(const OPCIONS_EDICIO *opcions);
// Saves the record when the call records undo; a failed save turns the switch off.
void DesaDesferOperacio(const REGISTRE_DESFER *registre, const OPCIONS_EDICIO *opcions);
// After a failed worker: marks the last entry failed when the call records undo.
void MarcaFalladaDesfer(const OPCIONS_EDICIO *opcions);
