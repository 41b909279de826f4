// The attribute columns of an Oracle Spatial layer: the description of its table from the
// server's dictionary (every column but the geometry, with the DBF type of its server type).
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rel/layer_descriptor_sdo.h"

// The DBF type of a server data type: 'C', 'D', 'N', 'L', or '-' for a type without a field.
char DonaTipusCampOracle(const char *tipus);
// A new description of the layer's table (the caller's). 0 done, 1 failure.
int CreaTaulaAtributsSDO(CAPA_SDO *capa, BASE_DADES_XP **taula);
// Another name of the same operation.
inline int ObreTaulaCapaSDO(CAPA_SDO *capa, BASE_DADES_XP **taula)
{
    return CreaTaulaAtributsSDO(capa, taula);
}
