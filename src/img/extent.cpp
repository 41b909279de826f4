/*
 * Sets up, deep-copies, releases and compares extent records, and derives the linear maps between
 * a reference envelope and a record's own. A record goes through InicialitzaAmbit or CopiaAmbit
 * first; both overwrite the owned pointers without freeing them, so a filled record must pass
 * through AlliberaAmbit before reuse. CalculaTransfEnvolupants reads EXTENT and stores its result
 * in `transformacio`, so it has to run again after the envelope changes. ComparaAmbits compares
 * those stored numbers and doesn't recompute them.
 */
#include "img/extent.h"

#include "rel/envelope_compare.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The tolerance is relative: about 5.6e-15 of the larger magnitude, so near 1000000 a gap up to
// about 5.6e-9 counts as equal. Zero therefore matches only zero among finite values.
bool DoublesDiferents(double a, double b)
{
    return std::fabs(a - b) > 25.0 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

// The empty marker is itself a finite number, so isfinite alone would let it through. Equal ends
// pass; TransformacioEix demands a positive width of the reference only.
bool EsIntervalMapejable(double minim, double maxim)
{
    return std::isfinite(minim) && std::isfinite(maxim) && minim != VALOR_ENVOLUPANT_BUIT &&
           maxim != -VALOR_ENVOLUPANT_BUIT && minim <= maxim;
}

// One axis: reference [e0, e1] and extent [a0, a1]; the reference-to-extent scale and offset
// into t[2], t[3] and the extent-to-reference ones into t[0], t[1].
void TransformacioEix(double e0, double e1, double a0, double a1, double t[4])
{
    // Zeros go in first so that both early returns leave the axis unmapped.
    t[0] = t[1] = t[2] = t[3] = 0;
    if (!EsIntervalMapejable(e0, e1) || !EsIntervalMapejable(a0, a1) || !(e1 > e0)) return;
    // Reference [0, 100] and extent [50, 250] give s = 2, o = 50, and back s_inv = 0.5, o_inv =
    // -25: 250 * 0.5 - 25 = 100.
    double s = (a1 - a0) / (e1 - e0), o = a0 - e0 * s;
    // An exact identity is stored as scale 0, which also skips the inverse below and leaves all
    // four numbers 0.
    if (s == 1 && o == 0) s = 0;
    double s_inv = 0, o_inv = 0;
    // An extent of zero width gives s = 0, so this test also keeps a1 - a0 = 0 from being a
    // divisor.
    if (s != 0)
    {
        s_inv = (e1 - e0) / (a1 - a0);
        o_inv = e0 - a0 * s_inv;
    }
    if (!std::isfinite(s) || !std::isfinite(o) || !std::isfinite(s_inv) || !std::isfinite(o_inv)) return;
    t[0] = s_inv;
    t[1] = o_inv;
    t[2] = s;
    t[3] = o;
}
} // namespace

void InicialitzaAmbit(AMBIT *ambit)
{
    if (!ambit) return;
    memset(ambit, 0, sizeof *ambit);
    InicialitzaEnvolupantBuit(&ambit->EXTENT);
    // The zeros left by memset would read as a real point at the origin, hence the marker.
    for (double &v : ambit->CartographicPrincipalPointOfSymmetry)
        v = VALOR_ENVOLUPANT_BUIT;
}

int CopiaAmbit(AMBIT *desti, const AMBIT *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // The assignment above copied the source's pointers. They are cleared before anything can
    // fail, so releasing a half-made copy can't free the source's memory.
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
    // The dates must come from the malloc family. Clearing the pointer afterwards makes a repeated
    // free harmless.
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
        // With the marker on one side only, the tolerance test below reports a difference for any
        // ordinary coordinate.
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

int CalculaTransfEnvolupants(const ENVOLUPANT *referencia, AMBIT *ambit)
{
    if (!referencia || !ambit) return 0;
    const ENVOLUPANT &e = *referencia, &a = ambit->EXTENT;
    double x[4], y[4];
    TransformacioEix(e.MinX, e.MaxX, a.MinX, a.MaxX, x);
    TransformacioEix(e.MinY, e.MaxY, a.MinY, a.MaxY, y);
    // TransformacioEix groups its numbers by axis, while the record groups them by direction,
    // hence the interleaving: t[0..3] take the inverse pairs of x and y, t[4..7] the forward ones.
    // One axis may be zeros while the other is mapped.
    double *t = ambit->transformacio;
    t[0] = x[0];
    t[1] = x[1];
    t[2] = y[0];
    t[3] = y[1];
    t[4] = x[2];
    t[5] = x[3];
    t[6] = y[2];
    t[7] = y[3];
    return 0;
}
