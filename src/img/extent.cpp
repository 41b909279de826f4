#include "img/extent.h"

#include "rel/envelope_compare.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
bool DoublesDiferents(double a, double b)
{
    return std::fabs(a - b) > 25.0 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}
} // namespace

int CopiaAmbit(AMBIT *desti, const AMBIT *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    desti->description = {};
    desti->ContentDate = nullptr;
    desti->nContentDate = 0;
    desti->QualitatTemporal = {};
    if (DuplicaCadenaMultiidioma(&desti->description, &font->description) != 0) return 1;
    if (font->nContentDate > 0 && font->ContentDate)
    {
        size_t n = 0;
        // A failed copy of the dates (reported there) leaves the copy without them.
        if (CopiaIntervalsDates(&desti->ContentDate, &n, font->ContentDate, font->nContentDate) == 0)
            desti->nContentDate = static_cast<uint32_t>(n);
    }
    return AfegeixArbreQualitat(&desti->QualitatTemporal, &font->QualitatTemporal, nullptr) != 0 ? 1 : 0;
}

void AlliberaAmbit(AMBIT *ambit)
{
    if (!ambit) return;
    InicialitzaEnvolupantBuit(&ambit->EXTENT);
    AlliberaCadenaMultiidioma(&ambit->description);
    ambit->nContentDate = 0;
    free(ambit->ContentDate);
    ambit->ContentDate = nullptr;
    AlliberaArbreQualitat(&ambit->QualitatTemporal);
}

int ComparaAmbits(const AMBIT *a, const AMBIT *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (ComparaEnvolupantsMD(&a->EXTENT, &b->EXTENT) || a->NivellJerarquicEXTENT != b->NivellJerarquicEXTENT)
        return 1;
    if (DoublesDiferents(a->toler_env, b->toler_env) || a->NivellJerarquicToler != b->NivellJerarquicToler)
        return 1;
    for (int i = 0; i < N_TRANSFORMACIONS_AMBIT; i++)
        if (DoublesDiferents(a->transformacio[i], b->transformacio[i])) return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (strcmp(a->GeographicIdentifierCode[i], b->GeographicIdentifierCode[i]) != 0) return 1;
    if (a->NivellJerarquicGeographicIdentifierCode != b->NivellJerarquicGeographicIdentifierCode) return 1;
    if (ComparaCadenaMultiidioma(&a->description, &b->description) ||
        a->NivellJerarquicDescription != b->NivellJerarquicDescription)
        return 1;
    if (strcmp(a->CentreEscenaNominal, b->CentreEscenaNominal) != 0 ||
        a->NivellJerarquicCentreEscena != b->NivellJerarquicCentreEscena)
        return 1;
    for (int i = 0; i < 3; i++)
    {
        double va = a->CartographicPrincipalPointOfSymmetry[i],
               vb = b->CartographicPrincipalPointOfSymmetry[i];
        if (va == VALOR_ENVOLUPANT_BUIT && vb == VALOR_ENVOLUPANT_BUIT) continue;
        if (DoublesDiferents(va, vb)) return 1;
    }
    if (a->NivellJerarquicPrincipalPoint != b->NivellJerarquicPrincipalPoint) return 1;
    if (ComparaEnvolupantsMD(&a->AmbitGlobal, &b->AmbitGlobal) ||
        a->NivellJerarquicAmbitGlobal != b->NivellJerarquicAmbitGlobal)
        return 1;
    // The list comparison gives 1 for equal lists.
    if (!ComparaLlistesIntervals(a->nContentDate, a->ContentDate, b->nContentDate, b->ContentDate) ||
        a->NivellJerarquicContentDate != b->NivellJerarquicContentDate)
        return 1;
    // The last level byte takes no part.
    return SonIgualsQualitats(&a->QualitatTemporal, &b->QualitatTemporal) ? 0 : 1;
}
