/*
 * Passes the copying, comparing and releasing of quality trees on to registered functions, with
 * plain fallbacks while none are registered.
 */
#include "dbf/field_quality_trees.h"

namespace
{
OPERACIONS_ARBRE_QUALITAT OPERACIONS{};
} // namespace

void RegistraOperacionsArbreQualitat(const OPERACIONS_ARBRE_QUALITAT &operacions)
{
    OPERACIONS = operacions;
}

int AfegeixArbreQualitatCamp(ARBRE_QUALITAT *desti, const ARBRE_QUALITAT *font)
{
    if (OPERACIONS.AfegeixArbreQualitat) return OPERACIONS.AfegeixArbreQualitat(desti, font, nullptr);
    // With no copier registered, a source that has parameters cannot be copied and gives 1.
    return font->nParametres == 0 ? 0 : 1;
}

int SonIgualsQualitatsCamp(const ARBRE_QUALITAT *a, const ARBRE_QUALITAT *b)
{
    if (OPERACIONS.SonIgualsQualitats) return OPERACIONS.SonIgualsQualitats(a, b);
    return a->nParametres == b->nParametres ? 1 : 0;
}

void AlliberaArbreQualitatCamp(ARBRE_QUALITAT *arbre)
{
    if (OPERACIONS.AlliberaArbreQualitat) OPERACIONS.AlliberaArbreQualitat(arbre);
}
