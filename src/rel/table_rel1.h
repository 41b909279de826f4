// Table descriptions in the older REL 1 layout: [PRINCIPAL] with one line per field and one
// [ASSOCIAT] section per linked table. The writer chooses between this layout and the current
// one; the symbolisation keys that index a field are converted between field numbers (REL 1)
// and field names (REL 4).
#pragma once

#include <cstdint>

struct TAULA_BD;
struct METADADES_CAPA;
struct BASE_DADES_XP;

// Flags of EscriuTaulaAlREL, beside those of table_rel_write.h.
#define REL_TAULA_MAI_REL1 0x01
#define REL_TAULA_SEMPRE_REL1 0x02

// The description of a table, in the layout the settings or the flags ask for. The REL 1 file
// is written beside the old one and put in its place whole: a failure leaves the old file as it
// was. 0 written, -1 failure (reported).
int EscriuTaulaAlREL(const char *rel, TAULA_BD *taula, uint32_t flags, METADADES_CAPA *md);
// The same through a temporary record; the table stays the caller's. 0, -1.
int CreaRELDeTaula(const char *rel, TAULA_BD *taula, uint32_t flags);
// Removes [PRINCIPAL], the [ASSOCIAT] sections of the table's links and the commented remains
// of the old description. 0 done, 1 write failure.
int EsborraSeccionsREL1(const BASE_DADES_XP *bd, const char *rel);
// Field numbers of the symbolisation keys of a section turned into names. 0 done, 1 failure.
int ConverteixIndexsSimbolitzacioANoms(const BASE_DADES_XP *bd, const char *rel, const char *seccio);
// Names turned into numbers; a property whose field is not one of the main table becomes
// constant (message 420). 0 done, 1 done with constant properties, 2 failure.
int ConverteixNomsSimbolitzacioAIndexs(const TAULA_BD *taula, const char *rel, const char *seccio);
