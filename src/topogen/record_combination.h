// Which records a receptor element ends with once the records of its related donors are laid
// beside its own, all in the result table's layout: agreeing records merge, contradicting ones all
// stay, blank donor records go and repeated output records are removed. Records are L bytes;
// byte 0, the deletion flag, stays a blank. Removing a record moves the later ones down one slot.
#pragma once

#include "topogen/transfer_types.h"
#include "vector/graphic_element_records.h"

#include <cstdint>

struct CAMP_BD_XP;

// 1 when every transferable (not kept) field holds only blanks, tabs or NUL bytes.
int EsRegistreSenseAtributs(const char *registre, const CAMP_BD_XP *camps, uint32_t ncamps,
                            const CORRESPONDENCIA_CAMPS *corresp);
uint32_t ComptaRegistresAmbAtributs(char *const *registres, uint32_t n, const CAMP_BD_XP *camps,
                                    uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp);
// Every transferable field becomes blanks.
void EsborraAtributsRegistre(char *registre, const CAMP_BD_XP *camps, uint32_t ncamps,
                             const CORRESPONDENCIA_CAMPS *corresp);
// 1 when in every field, kept or not, one of the two values is all blanks or both are the same
// bytes. Values are compared as stored text: "1.0" and "1.00" differ.
int SonRegistresCompatibles(const char *a, const char *b, const CAMP_BD_XP *camps, uint32_t ncamps);
// 1 when either record is without attributes or every field holds the same bytes in both.
int SonRegistresIgualsOBuits(const char *a, const char *b, const CAMP_BD_XP *camps, uint32_t ncamps,
                             const CORRESPONDENCIA_CAMPS *corresp);
// Byte by byte from 1 to L - 1: the receptor's byte unless blank, else the donor's.
void CombinaDosRegistres(char *sortida, const char *receptor, const char *donant, uint32_t L);
// The kept fields of the receptor record are copied into every donor record.
void CopiaCampsConservatsAlsDonants(char *const *donants, uint32_t n, const char *receptor,
                                    const CAMP_BD_XP *camps, uint32_t ncamps,
                                    const CORRESPONDENCIA_CAMPS *corresp);
// The records without attributes go; when none has attributes the last one stays, unless there was
// only one, which goes too.
void EliminaRegistresSenseAtributs(char *const *registres, uint32_t *n, uint32_t L, const CAMP_BD_XP *camps,
                                   uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp);
// Keeps the records of the leading related donors: the counts of the relations' donor elements are
// added up until the first records of the list, as many as the last relation's donor owns, hold
// one with attributes. Never more than the records present.
void LimitaAlPrimerDonant(char *const *registres, uint32_t *n, const INDEX_REGISTRES_ELEMENT *index,
                          const RELACIO_ELEMENTS *relacions, uint32_t nrelacions, const CAMP_BD_XP *camps,
                          uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp);
// Output records of one receptor element: each receptor record merged with every compatible donor
// record (or alone when none is), then the donor records that merged with none. 1 when the
// capacity ran out (message 7252 shown, the records made kept), else 0.
int CombinaRegistresReceptorDonant(char *const *sortida, uint32_t *n_sortida, uint32_t capacitat,
                                   char *const *receptors, uint32_t n_receptors, char *const *donants,
                                   uint32_t n_donants, uint8_t *marques, uint32_t L, uint32_t element,
                                   const CAMP_BD_XP *camps, uint32_t ncamps);
// One record of each content stays, the rest keep their order. 1 when memory ran out (message
// 264, records unchanged), else 0.
int EliminaRegistresRepetits(char *const *registres, uint32_t *n, uint32_t L);
