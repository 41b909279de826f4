// Sets of element numbers that follow the renumbering of a layer: the sorted set of the editing
// operations under the names that the arc, node and polygon operations use, and the arcs of a
// polygon file whose side is still to be decided.
#pragma once

#include "edit/edit_support.h"

#include <cstdint>

struct INDEX_TOPOLOGIC;

// The same set: ascending, without repeats, growing by five places.
using CONJUNT_NUMEROS = CONJUNT_ORDENAT_U32;

// Empty, without freeing anything.
inline void InicialitzaConjuntNumeros(CONJUNT_NUMEROS *conjunt)
{
    conjunt->capacitat = 0;
    conjunt->n = 0;
    conjunt->valors = nullptr;
}
inline int AfegeixNumeroConjunt(CONJUNT_NUMEROS *conjunt, uint32_t numero)
{
    return AfegeixConjuntOrdenat(conjunt, numero);
}
inline void TreuNumeroConjunt(CONJUNT_NUMEROS *conjunt, uint32_t numero)
{
    TreuConjuntOrdenat(conjunt, numero);
}
inline void AlliberaConjuntNumeros(CONJUNT_NUMEROS *conjunt)
{
    AlliberaConjuntOrdenat(conjunt);
}

// Adds to the set every arc of the index whose side slot in the polygon file `cami_pol` holds
// 0xFFFFFFFE (side not decided yet). 1 done; 0 after the message (49 not ".pol", 3, 62, 167, 20
// side slots beyond the file, 264): the arcs added before the failure stay in the set.
int AfegeixArcsCostatIndeterminat(const char *cami_pol, CONJUNT_NUMEROS *conjunt,
                                  const INDEX_TOPOLOGIC *index);
