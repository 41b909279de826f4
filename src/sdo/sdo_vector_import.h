// The steps the Oracle Spatial arc and point importers share: the report of a geometry the walk
// cannot take, the trimming of a server's text, the attribute table of the layer's fields, the
// temporary layer beside the old one and the joined table's file. Each importer keeps its own
// geometry, streams and topological tables.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdint>
#include <string>

// 486 naming the geometry's key (and what was wrong) after the module. Returns 1.
int ErrorGeometriaSDO(int linia, const std::string &clau, const std::string &motiu = "");
// The text without its leading and trailing blanks; empty for null.
std::string RetallaSDO(const char *text);

// The layer's attribute fields into `A` (made with room for `n`), with the "ROWID" key last when
// the layer has no key of its own. 0 done, 1 failure (shown).
int OmpleTaulaAtributsSDO(const CAPA_SDO *capa, BASE_DADES_XP *A, uint32_t n);

// The new layer's temporary name beside the old one; discarded unless `substituida` is set.
struct CAPA_TEMPORAL_SDO
{
    char *nom = nullptr;
    bool substituida = false;

    CAPA_TEMPORAL_SDO() = default;
    CAPA_TEMPORAL_SDO(const CAPA_TEMPORAL_SDO &) = delete;
    CAPA_TEMPORAL_SDO &operator=(const CAPA_TEMPORAL_SDO &) = delete;
    ~CAPA_TEMPORAL_SDO();
};
// The temporary name for the output's path without extension (`base`, MIDA_CAMI bytes) and `ext`.
// 0, or 1 after the message.
int CreaCapaTemporalSDO(const CAPA_SDO *capa, const char *ext, char *base, size_t mida_base,
                        CAPA_TEMPORAL_SDO *temporal);

// The joined table's file, closed on every way out unless `T` is cleared first.
struct TAULA_OBERTA_SDO
{
    BASE_DADES_XP *T = nullptr;
    ~TAULA_OBERTA_SDO();
};
// `T`'s file created and opened again for writing, held by `oberta`. 0, or 1 after the message.
int CreaFitxerTaulaSDO(BASE_DADES_XP *T, const std::string &nom_dbf, TAULA_OBERTA_SDO *oberta);
// The count of records written to the table's header and the table closed: 0, or 1 after the
// disk-full message (the records or the count may be lost).
int EscriuNRegistresTaulaSDO(BASE_DADES_XP *T, const std::string &nom_dbf);
