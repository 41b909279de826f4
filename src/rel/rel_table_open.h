// Opening the attribute table that a ".rel" describes as a table handle: a REL 4 ".rel" through
// its [TAULA_PRINCIPAL], an older REL 1 one through the DBF table of the same name and its
// associated tables, turned into the same handle model. Also the data file of a described DBF
// table opened with the check of the state it had when it was described.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct METADADES_CAPA;
struct BASE_DADES_XP;
struct CAMP_BD_XP;

// Flags of REL 1 files, beside the read flags of table_rel_read.h.
#define REL1_SENSE_ASSOCIADES 0x01
#define REL1_ACCEPTA_ASSOCIADES_FALLIDES 0x20

// 0 opened into `taula` (owned by the caller, released with AlliberaTaulaBD), -1 failure
// (reported; no data file left open). `unitats`: the layer's horizontal units, or null.
int ObreTaulaDeREL(const char *rel, TAULA_BD *taula, const char *unitats, uint32_t flags);
// The same with the caller's record, whose TaulaBD may come to share the handle's table.
int ObreTaulaDeRELAmbMetaDades(const char *rel, TAULA_BD *taula, const char *unitats, uint32_t flags,
                               METADADES_CAPA *md);
// The name the metadata reader calls it by: the main table of [TAULA_PRINCIPAL].
inline int LlegeixTaulaPrincipalREL(const char *rel, TAULA_BD *taula, const char *unitats, uint32_t flags,
                                    METADADES_CAPA *md)
{
    return ObreTaulaDeRELAmbMetaDades(rel, taula, unitats, flags, md);
}
// The failure exit of a REL 4 read: the message shown, the buffer freed, what the handle still
// holds closed and released. Returns `resultat`.
int TancaTaulaLlegidaMalament(TAULA_BD *taula, int resultat, void *buffer, const char *missatge);

// A new handle (kind 1, aliases "PRINCIPAL", relation 1-N dictionary) that owns a copy of the
// table; every REL 1 link field becomes a field with one join table. The source stays the
// caller's, unchanged. Null after a reported failure.
TAULA_BD *CreaTaulaBDDeDBF(const BASE_DADES_XP *bd, const char *unitats);
// A copy of the key index of a REL 1 link (locked global blocks, laid out by the type of `camp`),
// or null (null source, or reported failure).
void *DuplicaColumnaMemoria(const void *columna, const CAMP_BD_XP *camp, uint32_t n);

// Opens the data file ("rb") after comparing its state with the one stored: a new size is told
// (message 97), another change asked about in interactive mode (message 98; any answer but Yes
// stores the new state); the file is opened in either case. 0 open, 1 failure.
int ObreFitxerTaulaAmbCertificat(BASE_DADES_XP *bd);
void TancaFitxerTaula(BASE_DADES_XP *bd);
