/*
 * Decides whether two raster bands, or two sets of bands, have the same description, field by
 * field, with zero for equal and nonzero for different; the result gives no ordering. The set
 * comparison runs the band comparison on the pairs at equal index and then compares the fields of
 * the set itself. The first difference found ends the work. The local helpers answer true for
 * different, so their results can be chained with ||.
 */
#include "img/band_set_compare.h"

#include "docrel/band_description.h"
#include "general/file_operations.h"
#include "general/numeric_limits.h"
#include "odbc/table_handle.h"

#include <cstring>

namespace
{
// A null text equals only another null: null against "" counts as a difference.
bool TextsDiferents(const char *a, const char *b)
{
    // With at least one null, the pointers differ exactly when the other is not null; this also
    // keeps null away from strcmp.
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

// The bound N, deduced from the array type, stops the reading at the end of a field filled without
// a terminator. Bytes after a terminator do not count.
template <size_t N> bool FixosDiferents(const char (&a)[N], const char (&b)[N])
{
    return strncmp(a, b, N) != 0;
}

// Any answer of EsMateixFitxer other than 1 is taken as a difference.
bool FitxersDiferents(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return EsMateixFitxer(a, b, false, nullptr) != 1;
}

bool Diferents(double a, double b)
{
    return SonDoublesDiferentsPrecisioDouble(a, b) != 0;
}

// Tables are paired by position, so the same tables in another order count as different.
bool TaulesJoinDiferents(const BANDA_RASTER *a, const BANDA_RASTER *b, uint8_t flags)
{
    if (a->NJoinTaules != b->NJoinTaules) return true;
    if (a->NJoinTaules == 0) return false;
    // Here the counts are equal and not zero; two missing arrays are equal, and a single missing
    // one is a difference.
    if (!a->JoinTaules || !b->JoinTaules) return a->JoinTaules != b->JoinTaules;
    for (uint32_t i = 0; i < a->NJoinTaules; i++)
        if (ComparaTaulaBD(&a->JoinTaules[i], &b->JoinTaules[i], flags) != 0) return true;
    return false;
}
} // namespace

// The flags reach only the comparison of join tables. The last call's result is returned
// unchanged, so callers should test for nonzero, not for 1.
int ComparaBanda(const BANDA_RASTER *a, const BANDA_RASTER *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (TextsDiferents(a->index, b->index) || TextsDiferents(a->NomCamp, b->NomCamp) ||
        FitxersDiferents(a->NomFitxer, b->NomFitxer) || a->canal != b->canal)
        return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (FixosDiferents(a->descriptor[i], b->descriptor[i])) return 1;
    if (a->columns != b->columns || a->rows != b->rows || Diferents(a->CellX, b->CellX) ||
        Diferents(a->CellY, b->CellY) || Diferents(a->ResolucioEscanneig_DPI, b->ResolucioEscanneig_DPI) ||
        Diferents(a->ResolucioEscanneig_Y_DPI, b->ResolucioEscanneig_Y_DPI))
        return 1;
    if (a->TipusCompressio != b->TipusCompressio || a->BytesFila != b->BytesFila ||
        TextsDiferents(a->UbicacioAlternativa, b->UbicacioAlternativa) ||
        TextsDiferents(a->BaseAlternativa, b->BaseAlternativa) ||
        ComparaCadenaMultiidioma(&a->Separa, &b->Separa))
        return 1;
    if (a->visible != b->visible) return 1;
    // Both modes are already known to be equal, so testing one is enough. In other modes the join
    // tables do not affect the result.
    if (a->visible == BANDA_AMB_TAULES_JOIN && TaulesJoinDiferents(a, b, flags)) return 1;
    if (a->TractamentVariable != b->TractamentVariable || FixosDiferents(a->unitats, b->unitats) ||
        a->MostrarUnitats != b->MostrarUnitats || a->TeNODATA != b->TeNODATA ||
        TextsDiferents(a->TextNODATA, b->TextNODATA) || Diferents(a->ValorNODATA, b->ValorNODATA) ||
        FixosDiferents(a->NODATADef, b->NODATADef))
        return 1;
    if (Diferents(a->resolution, b->resolution) || Diferents(a->ResolutionY, b->ResolutionY) ||
        FixosDiferents(a->ResolutionUnits, b->ResolutionUnits) ||
        a->EquivalentScaleDenominator != b->EquivalentScaleDenominator)
        return 1;
    // The SonIguals functions are true for equal and need the negation, while the Compara ones are
    // nonzero for different.
    if (!SonIgualsQualitats(&a->QualitatHoritzontal, &b->QualitatHoritzontal) ||
        ComparaAmbits(&a->ambit, &b->ambit) ||
        ComparaEstadistiquesBasiques(&a->estadistiques, &b->estadistiques) ||
        !SonIgualsQualitats(&a->Qualitat, &b->Qualitat))
        return 1;
    if (Diferents(a->IluminationElevationAngle, b->IluminationElevationAngle) ||
        Diferents(a->IluminationAzimuthAngle, b->IluminationAzimuthAngle))
        return 1;
    return ComparaDescripcionsBanda(a->DescripcioBanda, b->DescripcioBanda);
}

int ComparaConjuntBandes(const CONJUNT_BANDES *a, const CONJUNT_BANDES *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // Equal counts make each index of the loop below valid in both arrays.
    if (a->n_bandes != b->n_bandes) return 1;
    // Two null arrays go on to the set's own fields; one null array is a difference even with zero
    // bands.
    if (a->bandes && b->bandes)
    {
        for (uint32_t i = 0; i < a->n_bandes; i++)
            if (ComparaBanda(&a->bandes[i], &b->bandes[i], flags)) return 1;
    }
    else if (a->bandes || b->bandes)
        return 1;
    if (FitxersDiferents(a->NomFitxer, b->NomFitxer) || a->TipusCompressio != b->TipusCompressio ||
        a->BytesFila != b->BytesFila || a->TractamentVariable != b->TractamentVariable ||
        FixosDiferents(a->unitats, b->unitats) || a->MostrarUnitats != b->MostrarUnitats ||
        a->TeNODATA != b->TeNODATA || TextsDiferents(a->TextNODATA, b->TextNODATA) ||
        Diferents(a->ValorNODATA, b->ValorNODATA) || FixosDiferents(a->NODATADef, b->NODATADef))
        return 1;
    if (Diferents(a->IluminationElevationAngle, b->IluminationElevationAngle) ||
        Diferents(a->IluminationAzimuthAngle, b->IluminationAzimuthAngle))
        return 1;
    return FixosDiferents(a->unitatsWavelength, b->unitatsWavelength) || a->BitsPerValue != b->BitsPerValue ||
                   a->ToneGradation != b->ToneGradation || a->CalibRadiom != b->CalibRadiom ||
                   FixosDiferents(a->unitatsL, b->unitatsL)
               ? 1
               : 0;
}
