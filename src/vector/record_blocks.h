// Record tables and topology indexes read into memory that a caller already holds: for loaders
// that read layer after layer and keep their large arrays from one load to the next, so that a
// load writes into pages it already has instead of asking the system for new ones.
#pragma once

#include "vector/topology_index.h"
#include "vector/topology_records.h"
#include "vector/vector_reader.h"

#include <cstddef>
#include <cstdint>

// The record readers of topology_records.h with a block of `bytes_bloc` bytes (from malloc) given
// for the records. The block is the call's: the records go into it when it holds them all, else it
// is freed; on failure it is freed like the result.
REGISTRE_ARC *LlegeixRegistresArcsEnBloc(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra,
                                         void *bloc, size_t bytes_bloc);
REGISTRE_NODE *LlegeixRegistresNodesEnBloc(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra,
                                           void *bloc, size_t bytes_bloc);
REGISTRE_POLIGON *LlegeixRegistresPoligonsEnBloc(LECTOR_VECTOR *l, uint32_t n_poligons, uint32_t n_arcs,
                                                 const char *nom, bool mostra, void *bloc, size_t bytes_bloc);

// CarregaIndexTopologic that takes the memory of its node, arc and polygon arrays from `blocs`, an
// index of an earlier load whose counts say how many records each array holds: an array that holds
// between half and all of what is needed is taken, one that does not is freed, and either way its
// pointer in `blocs` is set null. The caller frees what is left there with AlliberaIndexTopologic.
// Results and messages are those of CarregaIndexTopologic.
int CarregaIndexTopologicEnBlocs(const char *nom_pol, const char *nom_arc, INDEX_TOPOLOGIC *index,
                                 INDEX_TOPOLOGIC *blocs);
