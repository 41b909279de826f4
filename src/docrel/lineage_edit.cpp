/*
 * Inserts and removes elements in the arrays of a lineage tree and decides whether two trees
 * differ. The insertions and deletions end in two shared templates, which handle the index, the
 * shifting of elements and the count, whatever the element type. Both can move elements in memory,
 * so a pointer to an element taken before an edit must be looked up again afterwards. The
 * comparisons descend recursively from lineage to level, process, input or output and source, and
 * stop at the first difference.
 */
#include "docrel/lineage_edit.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "rel/citation_compare.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Grows the array by one zero-filled element at `index`, moving the later ones up.
template <typename T> int InsereixElement(T **array, uint32_t *n, uint32_t index)
{
    // A null array counts as empty whatever the count says, and an index past the end becomes an
    // append: with 3 elements, index 9 turns into 3.
    uint32_t compte = *array ? *n : 0;
    if (index > compte) index = compte;
    uint32_t capacitat = compte;
    // No capacity is stored beside the array, so the count stands in for it. `*n` is written after
    // this succeeds, which keeps it matching the array on failure.
    if (!AmpliaVector(*array, capacitat, static_cast<size_t>(compte) + 1, 1)) return 1;
    T *nou = *array;
    // The ranges overlap, hence memmove. With 3 elements and index 1, the elements at 1 and 2 move
    // to 2 and 3; an append moves zero bytes.
    memmove(&nou[index + 1], &nou[index], (compte - index) * sizeof(T));
    // After a shift the slot still holds the bytes of the element that moved up, owned pointers
    // included; without the zeroing two elements would own the same memory.
    memset(&nou[index], 0, sizeof(T));
    *n = compte + 1;
    return 0;
}

// Removes element *index after `allibera` released what it owns; arrays are not shrunk.
template <typename T, typename ALLIBERA>
int EsborraElement(T **array, uint32_t *n, uint32_t *index, ALLIBERA allibera)
{
    if (!*array || *index >= *n)
    {
        *index = 0;
        return LLINATGE_ESBORRAT_INDEX_ERRONI;
    }
    // Released while still in place: the shift below overwrites the element's pointers, and its
    // memory could no longer be freed.
    allibera(&(*array)[*index]);
    // Handled apart so that an emptied list ends as a null pointer with count 0, and so that the
    // index decrement below cannot start from 0 and wrap around.
    if (*n == 1)
    {
        free(*array);
        *array = nullptr;
        *n = 0;
        *index = 0;
        return LLINATGE_ESBORRAT_DARRER;
    }
    // With 4 elements, deleting index 1 moves two elements down and the index stays 1, now naming
    // the former element 2; deleting index 3 moves nothing and the index becomes 2. The slot past
    // the new count keeps stale bytes, so loops must stop at the count.
    if (*index < *n - 1)
        memmove(&(*array)[*index], &(*array)[*index + 1], (*n - 1 - *index) * sizeof(T));
    else
        (*index)--;
    (*n)--;
    return LLINATGE_ESBORRAT_QUEDEN;
}

// The same on the array `llista` of `propietari`, which may be null.
template <typename P, typename T, typename ALLIBERA>
int EsborraElementDe(P *propietari, T *P::*llista, uint32_t P::*n, uint32_t *index, ALLIBERA allibera)
{
    // Must come before the test on the owner, which writes through `index`.
    if (!index) return LLINATGE_ESBORRAT_INDEX_ERRONI;
    if (!propietari)
    {
        *index = 0;
        return LLINATGE_ESBORRAT_INDEX_ERRONI;
    }
    return EsborraElement(&(propietari->*llista), &(propietari->*n), index, allibera);
}

// A tolerance holds a name array and a number and owns no memory, so there is nothing to release.
void NoAllibera(TOLERANCIA_PROCES *) {}

// Two optional texts: a null and a present one differ; two texts by exact comparison.
bool TextsDiferents(const char *a, const char *b)
{
    // At least one pointer is null here, so they are equal just when both are. Null against an
    // empty string is therefore a difference.
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

// Compares position by position, so the same elements in another order count as different.
template <typename T, typename COMPARA>
int SonDiferentsArrays(const T *a, uint32_t na, const T *b, uint32_t nb, uint32_t flags, COMPARA compara)
{
    if (na != nb) return 1;
    if (a && b)
    {
        for (uint32_t i = 0; i < na; i++)
            if (compara(&a[i], &b[i], flags)) return 1;
        return 0;
    }
    // Two null arrays are equal; a null one against an allocated one differs even when both counts
    // are 0.
    return a || b ? 1 : 0;
}

int SonDiferentsNivells(const NIVELL_LLINATGE *a, const NIVELL_LLINATGE *b, uint32_t flags)
{
    return SonDiferentsProcessos(a->proces, a->nProcessos, b->proces, b->nProcessos, flags) ||
                   SonDiferentsFonts(a->font, a->nFonts, b->font, b->nFonts, flags)
               ? 1
               : 0;
}

// Gives the text in force: a long value, when present, hides the short one, even if it is an empty
// string.
const char *ValorEntradaSortida(const ENTRADA_SORTIDA_PROCES *e)
{
    return e->ValorLlarg ? e->ValorLlarg : e->valor;
}
} // namespace

int InsereixProcesNivell(NIVELL_LLINATGE *nivell, uint32_t index)
{
    if (!nivell) return 1;
    // InsereixElement clamps its own copy of the index, so the same clamping is repeated here to
    // find the new process for its date. With 2 processes and index 7 it lands at 2.
    uint32_t compte = nivell->proces ? nivell->nProcessos : 0;
    if (index > compte) index = compte;
    if (InsereixElement(&nivell->proces, &nivell->nProcessos, index) != 0) return 1;
    InicialitzaIntervalDates(&nivell->proces[index].date);
    return 0;
}

int InsereixProcesLlinatge(LLINATGE *llinatge, uint32_t index)
{
    return llinatge ? InsereixProcesNivell(&llinatge->nivell, index) : 1;
}

int InsereixFontNivell(NIVELL_LLINATGE *nivell, uint32_t index)
{
    return nivell ? InsereixElement(&nivell->font, &nivell->nFonts, index) : 1;
}

int InsereixEntradaSortida(PROCES_LLINATGE *proces, uint32_t index)
{
    return proces ? InsereixElement(&proces->EntradaSortida, &proces->nEntradesSortides, index) : 1;
}

int AfegeixToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index)
{
    if (!proces) return 1;
    // The place is worked out before the insertion raises the count; `index` is written after
    // success and keeps its value on failure.
    uint32_t final = proces->tolerancia ? proces->nTolerancies : 0;
    if (InsereixElement(&proces->tolerancia, &proces->nTolerancies, final) != 0) return 1;
    if (index) *index = final;
    return 0;
}

int EsborraProcesNivell(NIVELL_LLINATGE *nivell, uint32_t *index)
{
    return EsborraElementDe(nivell, &NIVELL_LLINATGE::proces, &NIVELL_LLINATGE::nProcessos, index,
                            AlliberaProcesLlinatge);
}

int EsborraProcesLlinatge(LLINATGE *llinatge, uint32_t *index)
{
    if (!llinatge || !index) return LLINATGE_ESBORRAT_INDEX_ERRONI;
    return EsborraProcesNivell(&llinatge->nivell, index);
}

int EsborraFontNivell(NIVELL_LLINATGE *nivell, uint32_t *index)
{
    return EsborraElementDe(nivell, &NIVELL_LLINATGE::font, &NIVELL_LLINATGE::nFonts, index,
                            AlliberaFontLlinatge);
}

int EsborraEntradaSortida(PROCES_LLINATGE *proces, uint32_t *index)
{
    return EsborraElementDe(proces, &PROCES_LLINATGE::EntradaSortida, &PROCES_LLINATGE::nEntradesSortides,
                            index, AlliberaEntradaSortida);
}

// Bypasses EsborraElementDe, so a null process leaves the index as it was instead of setting it to
// 0.
int EsborraToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index)
{
    if (!proces || !index) return LLINATGE_ESBORRAT_INDEX_ERRONI;
    return EsborraElement(&proces->tolerancia, &proces->nTolerancies, index, NoAllibera);
}

int ComparaLlinatges(const LLINATGE *a, const LLINATGE *b, uint32_t flags)
{
    if (!a || !b) return a != b ? 1 : 0;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (TextsDiferents(a->LineageStatement.text[i], b->LineageStatement.text[i]) ||
            TextsDiferents(a->DescripcioFonts.text[i], b->DescripcioFonts.text[i]))
            return 1;
    // The origins of the two texts count whatever the flags.
    if (a->OrigenLineageStatement != b->OrigenLineageStatement ||
        a->OrigenDescripcioFonts != b->OrigenDescripcioFonts)
        return 1;
    return SonDiferentsNivells(&a->nivell, &b->nivell, flags);
}

int SonDiferentsLlinatges(const LLINATGE *a, const LLINATGE *b, uint32_t flags)
{
    return ComparaLlinatges(a, b, flags);
}

int SonDiferentsProcessos(const PROCES_LLINATGE *a, uint32_t na, const PROCES_LLINATGE *b, uint32_t nb,
                          uint32_t flags)
{
    return SonDiferentsArrays(a, na, b, nb, flags, ComparaProcesLlinatge);
}

int SonDiferentsFonts(const FONT_LLINATGE *a, uint32_t na, const FONT_LLINATGE *b, uint32_t nb,
                      uint32_t flags)
{
    return SonDiferentsArrays(a, na, b, nb, flags, ComparaFontLlinatge);
}

int SonDiferentsEntradesSortides(const ENTRADA_SORTIDA_PROCES *a, uint32_t na,
                                 const ENTRADA_SORTIDA_PROCES *b, uint32_t nb, uint32_t flags)
{
    return SonDiferentsArrays(a, na, b, nb, flags, ComparaEntradaSortida);
}

int ComparaProcesLlinatge(const PROCES_LLINATGE *a, const PROCES_LLINATGE *b, uint32_t flags)
{
    if (!a || !b) return a != b ? 1 : 0;
    // Equal counts are settled first, so that one loop bound serves both arrays below.
    if (a->nOrganismes != b->nOrganismes) return 1;
    if (a->organisme && b->organisme)
    {
        // Without flags, so that the parties' inherited markers count.
        for (uint32_t i = 0; i < a->nOrganismes; i++)
            if (ComparaResponsables(&a->organisme[i], &b->organisme[i], 0)) return 1;
    }
    else if (a->organisme || b->organisme)
        return 1;
    if (TextsDiferents(a->history, b->history) || TextsDiferents(a->purpose, b->purpose)) return 1;
    if (ComprovaIntervalsDiferents(&a->date, &b->date)) return 1;
    if (a->nTolerancies != b->nTolerancies) return 1;
    if (a->tolerancia && b->tolerancia)
    {
        // Order counts and values are compared exactly, without a margin; a NaN value differs even
        // from itself.
        for (uint32_t i = 0; i < a->nTolerancies; i++)
            if (strcmp(a->tolerancia[i].nom, b->tolerancia[i].nom) != 0 ||
                a->tolerancia[i].valor != b->tolerancia[i].valor)
                return 1;
    }
    else if (a->tolerancia || b->tolerancia)
        return 1;
    if (TextsDiferents(a->runTimeParameters, b->runTimeParameters) || strcmp(a->NomFitxer, b->NomFitxer) != 0)
        return 1;
    if (ComparaCitacionsMD(a->SoftwareReference, b->SoftwareReference, flags)) return 1;
    // An input may own a source whose level lists further processes, so this call can come back to
    // this function, with the same flags at each depth.
    if (SonDiferentsEntradesSortides(a->EntradaSortida, a->nEntradesSortides, b->EntradaSortida,
                                     b->nEntradesSortides, flags))
        return 1;
    // Two processes alike except for marks 0 and 3 differ without the flag and are equal with it.
    if (!(flags & COMPARA_LLINATGE_SENSE_MARQUES) && a->marca != b->marca) return 1;
    return 0;
}

int ComparaFontLlinatge(const FONT_LLINATGE *a, const FONT_LLINATGE *b, uint32_t flags)
{
    if (!a || !b) return a != b ? 1 : 0;
    if (strcmp(a->AssociatRel, b->AssociatRel) != 0 || strcmp(a->NomFitxer, b->NomFitxer) != 0) return 1;
    if (SonDiferentsNivells(&a->nivell, &b->nivell, flags)) return 1;
    if (!(flags & COMPARA_LLINATGE_SENSE_MARQUES) && a->marca != b->marca) return 1;
    return 0;
}

int ComparaEntradaSortida(const ENTRADA_SORTIDA_PROCES *a, const ENTRADA_SORTIDA_PROCES *b, uint32_t flags)
{
    if (!a || !b) return a != b ? 1 : 0;
    if (strcmp(a->identificador, b->identificador) != 0 || a->sentit != b->sentit ||
        a->TipusValor != b->TipusValor)
        return 1;
    // A value is the same whether it is held long or short.
    if (strcmp(ValorEntradaSortida(a), ValorEntradaSortida(b)) != 0 || strcmp(a->unitats, b->unitats) != 0)
        return 1;
    // Owned sources are compared by content down their whole level, not by address. One source
    // against none is a difference.
    if (a->font && b->font) return ComparaFontLlinatge(a->font, b->font, flags);
    return a->font || b->font ? 1 : 0;
}
