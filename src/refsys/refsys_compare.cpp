/*
 * Compares two reference systems field by field, descending from the whole system to its
 * projection, ellipsoid and datum and stopping at the first difference. The result is 0 for equal
 * and 1 for different, with no ordering implied, and two null pointers count as equal. Texts must
 * match exactly, case included, while numbers may differ by a small relative tolerance. Derived
 * values and function pointers are compared as well, so a record whose set-up has run can differ
 * from one where it has not.
 */
#include "refsys/refsys_compare.h"

#include <cmath>
#include <cstring>

namespace
{
const double TOLERANCIA = 25.0 * 2.220446e-16;
const double TOLERANCIA_ENVOLUPANT = 25.0 * 2.220446049250313e-16;

// 0 when both are null, 1 when exactly one is, 2 when both are there.
int Nuls(const void *a, const void *b)
{
    // Callers return a result of 0 or 1 directly as their own answer, and go on to read the fields
    // only on 2.
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return 2;
}

bool DiferentsText(const char *a, const char *b)
{
    int n = Nuls(a, b);
    // A null text differs from an empty one.
    return n == 2 ? strcmp(a, b) != 0 : n == 1;
}

bool DiferentsDouble(double x, double y)
{
    // The margin scales with the larger magnitude: around 500000 it is about 2.8e-9, while 0
    // matches only 0. The strict comparison is what makes two zeros equal, as both sides are then
    // 0.
    return std::fabs(x - y) > std::fmax(std::fabs(x), std::fabs(y)) * TOLERANCIA;
}

// As metadata envelopes are compared: the no-value bounds match only themselves.
bool DiferentsLimit(double x, double y, double sense_valor)
{
    // The no-value bound is tested exactly, before any tolerance is applied, so a real limit close
    // to it is still different.
    if (x == sense_valor || y == sense_valor) return x != y;
    return std::fabs(x - y) > std::fmax(std::fabs(x), std::fabs(y)) * TOLERANCIA_ENVOLUPANT;
}

bool DiferentsEnvolupants(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    // The empty marker is positive for the minima and negative for the maxima, so each side is
    // tested with its own sign.
    return DiferentsLimit(a.MinX, b.MinX, VALOR_ENVOLUPANT_BUIT) ||
           DiferentsLimit(a.MaxX, b.MaxX, -VALOR_ENVOLUPANT_BUIT) ||
           DiferentsLimit(a.MinY, b.MinY, VALOR_ENVOLUPANT_BUIT) ||
           DiferentsLimit(a.MaxY, b.MaxY, -VALOR_ENVOLUPANT_BUIT);
}
} // namespace

int ComparaEllipsoidesSR(const ELLIPSOIDE_SR *a, const ELLIPSOIDE_SR *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    if (strcmp(a->ID_ELLIP, b->ID_ELLIP) != 0 || DiferentsText(a->DESC_ELLIP, b->DESC_ELLIP) ||
        a->NumDESC_ELLIP != b->NumDESC_ELLIP)
        return 1;
    // Both lists must keep the same fields in the same order, as they are compared by position and
    // the loop takes its length from the first.
    const double va[] = {a->a, a->InvF, a->b, a->f, a->e, a->e2, a->e4, a->e6, a->e8, a->ep2};
    const double vb[] = {b->a, b->InvF, b->b, b->f, b->e, b->e2, b->e4, b->e6, b->e8, b->ep2};
    for (size_t i = 0; i < sizeof va / sizeof va[0]; i++)
        if (DiferentsDouble(va[i], vb[i])) return 1;
    return DiferentsText(a->SRC, b->SRC) ? 1 : 0;
}

int ComparaParametresDatum(const PARAMETRES_DATUM *a, const PARAMETRES_DATUM *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    const double va[] = {a->DELTA_X, a->DELTA_Y, a->DELTA_Z,   a->OMEGA,     a->FI,
                         a->KAPPA,   a->ESCALAT, a->S_DELTA_X, a->S_DELTA_Y, a->S_DELTA_Z};
    const double vb[] = {b->DELTA_X, b->DELTA_Y, b->DELTA_Z,   b->OMEGA,     b->FI,
                         b->KAPPA,   b->ESCALAT, b->S_DELTA_X, b->S_DELTA_Y, b->S_DELTA_Z};
    for (size_t i = 0; i < sizeof va / sizeof va[0]; i++)
        if (DiferentsDouble(va[i], vb[i])) return 1;
    return 0;
}

int ComparaDatumsSR(const DATUM_SR *a, const DATUM_SR *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    // The two parameter sets are members of the datum, so their addresses are never null and the
    // calls compare only values.
    if (strcmp(a->ID_DATUM, b->ID_DATUM) != 0 || strcmp(a->ID_GRUP, b->ID_GRUP) != 0 ||
        DiferentsText(a->DESC_DATUM, b->DESC_DATUM) || a->NumDESC_DATUM != b->NumDESC_DATUM ||
        DiferentsText(a->LLOCS, b->LLOCS) || a->NumLLOCS != b->NumLLOCS ||
        ComparaParametresDatum(&a->AlHub, &b->AlHub) || ComparaParametresDatum(&a->DesDelHub, &b->DesDelHub))
        return 1;
    // The steps are compared by address: two datums with equal numbers still differ when they are
    // set to run different functions.
    if (a->PasAlHub != b->PasAlHub || a->PasDesDelHub != b->PasDesDelHub ||
        a->PasGeodesiquesAGeocentriques != b->PasGeodesiquesAGeocentriques ||
        a->PasGeocentriquesAGeodesiques != b->PasGeocentriquesAGeodesiques)
        return 1;
    // The ellipsoid is held by pointer here, so two datums that both lack one are equal in this
    // respect, and two separate copies with equal contents match too.
    if (ComparaEllipsoidesSR(a->ellipsoide, b->ellipsoide) || a->N_SAT != b->N_SAT) return 1;
    return DiferentsText(a->SRC, b->SRC) ? 1 : 0;
}

int ComparaParametresProjeccio(const PARAMETRE_PROJECCIO *a, const PARAMETRE_PROJECCIO *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    if (strcmp(a->ID_PARPRJ, b->ID_PARPRJ) != 0 || DiferentsText(a->DESCPARPRJ, b->DESCPARPRJ) ||
        DiferentsText(a->N_ISO19115, b->N_ISO19115) || a->estat != b->estat ||
        strcmp(a->UNITATS, b->UNITATS) != 0)
        return 1;
    // The value is compared as stored, so an angle still in degrees differs from the same angle
    // already converted to radians.
    return DiferentsDouble(a->valor, b->valor) ? 1 : 0;
}

int ComparaProjeccionsSR(const PROJECCIO_SR *a, const PROJECCIO_SR *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    if (strcmp(a->ID_PRJ, b->ID_PRJ) != 0 || DiferentsText(a->DESC_PRJ, b->DESC_PRJ) ||
        a->NumDESC_PRJ != b->NumDESC_PRJ || strcmp(a->ID_VALPRJ, b->ID_VALPRJ) != 0 ||
        DiferentsText(a->descriptor, b->descriptor) || a->NumDescriptor != b->NumDescriptor ||
        strcmp(a->UnitatsSistema, b->UnitatsSistema) != 0 ||
        strcmp(a->UnitatsProjeccio, b->UnitatsProjeccio) != 0 || DiferentsText(a->SRC, b->SRC) ||
        a->propietats != b->propietats)
        return 1;
    // The counts must agree before the loop, which indexes both arrays by the count of a.
    if (a->N_PARAMETRES != b->N_PARAMETRES) return 1;
    // A missing array is passed on as null for each element, so the null rule of
    // ComparaParametresProjeccio decides instead of a dereference.
    for (uint32_t i = 0; i < a->N_PARAMETRES; i++)
        if (ComparaParametresProjeccio(a->PARAMETRES ? &a->PARAMETRES[i] : nullptr,
                                       b->PARAMETRES ? &b->PARAMETRES[i] : nullptr))
            return 1;
    // As with the parameters, equal counts keep the index within both arrays. The constants are
    // worked out by a set-up, so a prepared record with constants differs from an unprepared one
    // with none.
    if (a->N_CONSTANTS != b->N_CONSTANTS) return 1;
    for (uint32_t i = 0; i < a->N_CONSTANTS; i++)
    {
        if (Nuls(a->CONSTANTS, b->CONSTANTS) != 2) return Nuls(a->CONSTANTS, b->CONSTANTS);
        if (DiferentsDouble(a->CONSTANTS[i], b->CONSTANTS[i])) return 1;
    }
    if (DiferentsEnvolupants(a->ENV_INTERES, b->ENV_INTERES)) return 1;
    if (a->PreparaProjeccio != b->PreparaProjeccio || a->ProjeccioInversa != b->ProjeccioInversa ||
        a->ProjeccioDirecta != b->ProjeccioDirecta || a->PasUnitatsEntrada != b->PasUnitatsEntrada ||
        a->PasUnitatsSortida != b->PasUnitatsSortida)
        return 1;
    // The factor and its inverse are stored separately, so each is checked.
    if (DiferentsDouble(a->FACTOR_UNITATS, b->FACTOR_UNITATS) ||
        DiferentsDouble(a->INV_FACTOR_UNITATS, b->INV_FACTOR_UNITATS))
        return 1;
    return a->EscriuParametresProjeccio != b->EscriuParametresProjeccio ? 1 : 0;
}

int ComparaSistemesReferencia(const SISTEMA_REFERENCIA *a, const SISTEMA_REFERENCIA *b)
{
    int n = Nuls(a, b);
    if (n < 2) return n;
    if (strcmp(a->ID_GEODES, b->ID_GEODES) != 0 || DiferentsText(a->DESCGEODES, b->DESCGEODES) ||
        a->NumDESCGEODES != b->NumDESCGEODES)
        return 1;
    // This is the system's own ellipsoid; the one the datum points to is compared separately
    // within ComparaDatumsSR.
    if (ComparaProjeccionsSR(&a->projeccio, &b->projeccio) ||
        ComparaEllipsoidesSR(&a->ellipsoide, &b->ellipsoide))
        return 1;
    return ComparaDatumsSR(&a->datum, &b->datum);
}
