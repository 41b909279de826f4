// The undoable entry points of the editing operations: the library's editing interface for an
// editing program, which installs the undo stack (FixaEstatDesferActual). Each one takes its
// worker's arguments, saves an undo entry describing the call when the call records undo (options
// given without the "no undo" bit, a current stack whose switch is on), runs the worker and, when
// the worker failed, marks failed the entry that this call saved. A save that fails turns the
// stack's switch off; the worker runs all the same. Nothing is rolled back, and no entry is ever
// removed here.
#pragma once

#include "edit/edit_declarations.h"
#include "edit/number_sets.h"
#include "refsys/envelope.h"

#include <cstdint>

// Operation codes of the entries these entry points save.
#define CODI_DESFER_AFEGEIX_PUNT 0
#define CODI_DESFER_ESBORRA_VERTEX 2
#define CODI_DESFER_INSEREIX_VERTEX 3
#define CODI_DESFER_ESBORRA_ARC 4
#define CODI_DESFER_AFEGEIX_LINIA 5
#define CODI_DESFER_MOU 6
#define CODI_DESFER_ESBORRA_POLIGON 14
#define CODI_DESFER_CONTORN 15
#define CODI_DESFER_FUSIONA_POLIGONS 16
#define CODI_DESFER_SEPARA_PARTS 17
#define CODI_DESFER_ORDRE_POLIGONS 18

// 0 done, 1 failed (the worker's message shown).
int AfegeixLiniaArcsDesfer(const char *cami_pol, const char *cami_arc, const PUNT_2D *vertexs, uint32_t n,
                           const double *z, int32_t codi_nz, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                           uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                           RESUM_ARC **resums, uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index,
                           const OPCIONS_EDICIO *opcions);
// The worker's result (0, 1 or 2); the entry is marked failed for 1 and 2.
int AfegeixPuntDesfer(const char *cami, const PUNT_2D *punt, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
                      uint32_t n_registres, char **registres, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions);
int EsborraArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_pol,
                     BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                     uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
// Saves no entry and marks none: no operation code belongs to a point removal. An editing program
// that wants it undone saves its own entry (with the layer's snapshot) before the call, and marks
// that entry itself when the result is 1.
int EsborraPuntDesfer(const char *cami, uint32_t i, BASE_DADES_XP *taula, INDEX_PUNTS *index,
                      const OPCIONS_EDICIO *opcions);
// The worker's result.
int EsborraVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex,
                           BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                           char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                           uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
int InsereixVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t i, const PUNT_2D *p,
                            const double *z, uint32_t n_z, BASE_DADES_XP *taula_arcs,
                            const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                            INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
int MouVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex, const PUNT_2D *p,
                       const double *z, uint32_t n_z, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                       uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                       RESUM_ARC **resums, uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol,
                       INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
// The worker's result; the entry is marked failed only for 2 (1 is a merge, or a late failure
// after the change).
int MouPuntDesfer(const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z,
                  BASE_DADES_XP *taula, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions);
int EsborraPoligonIArcsDesfer(const char *cami_pol, uint32_t poligon, uint32_t arc, BASE_DADES_XP *taula_arcs,
                              BASE_DADES_XP *taula_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                              uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_poligons,
                              INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
int FusionaLlistaPoligonsDesfer(const char *cami_pol, const char *cami_arc, uint32_t *llista, uint32_t n,
                                BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                                char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                                uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_resums,
                                INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
int SeparaPartsPoligonDesfer(const char *cami_pol, const char *cami_arc, uint32_t poligon, BASE_DADES_XP *taula_pol,
                             const TRANSFORMACIO_SR *transformacio, RESUM_POLIGON **resums, uint32_t *n_resums,
                             INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
// The options are only read here (the worker takes none).
int CanviaOrdrePoligonsDesfer(const char *cami_pol, const uint32_t *llista, uint32_t n, uint32_t mode,
                              BASE_DADES_XP *taula_pol, RESUM_POLIGON **resums, uint32_t *n_resums,
                              INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

// The worker gets the state byte of the newest entry of the current stack (whether or not this
// call saved it), or null when no stack is installed or it holds no entry; `estat` is not used.
int AfegeixContornAPoligonsDesfer(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts, uint32_t n,
                                  const double *z, int32_t codi_nz, BASE_DADES_XP *taula_arcs,
                                  uint32_t n_registres_arcs, char **registres_arcs, BASE_DADES_XP *taula_pol,
                                  uint32_t n_registres_pol, char **registres_pol,
                                  const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                                  uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index,
                                  const OPCIONS_EDICIO *opcions, CONJUNT_NUMEROS *fallats, uint8_t *estat,
                                  uint32_t poligon);

// Without undo: a polygon split along paths of arcs already in the arc file (no island, no
// attribute buffers, the polygon found, tolerant). 0 done, 1 failed.
int TallaPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall, const uint32_t *n_arcs_cami,
                 uint32_t n_camins, BASE_DADES_XP *taula_pol, uint32_t camp_repartit,
                 const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index, uint32_t valor);
// 1 when the paths would split a polygon (the analysis, changing nothing and showing nothing), else 0.
int EsPotPartirPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                       const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index);
