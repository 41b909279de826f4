/*
 * Moves a layer's extent between its record and the second-level keys of its ".rel" file. Reading
 * fills the codes, description, scene centre and principal point in turn and ends by computing the
 * global extent, which is not taken from the file. Writing goes the other way: a code,
 * description, centre or date list that is absent, or whose origin byte marks it as inherited, is
 * not written and its old key is removed. Both gather errors as bits of one result, while a
 * failure to write the temporal quality is reported apart, through the flag argument.
 */
#include "docrel/extent_level2_rel.h"

#include "docrel/quality_rel.h"
#include "docrel/second_level_keys.h"
#include "general/dates.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/multilingual_text.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_aggregations.h"
#include "general/multilingual_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const SECCIO_AMBIT = "EXTENT";
const char *const SECCIO_QUALITAT_TEMPORAL = "EXTENT:TEMPORAL:QUALITY";
const char *const CLAU_PUNT_PRINCIPAL = "CartographicPrincipalPointOfSymmetry";

bool EsRaster(const METADADES_CAPA *md)
{
    return md->DescripcioGeneral.objects == 'I';
}
bool EsCartografic(const METADADES_CAPA *md)
{
    return md->SistRefHoritzontal.HorizontalSystemDefinition == SIST_REF_CARTOGRAFIC;
}

// A sheet of a series without codes of its own: the names of its aggregated sheets stand for them.
bool CodisDeFullsAgregats(const METADADES_CAPA *md)
{
    if (md->hierarchyLevel != NIVELL_JERARQUIC_SERIE || md->hierarchyLevelName != NOM_NIVELL_FULL) return false;
    // Text in a single language slot is enough for the sheet to count as having codes of its own.
    for (const char *codi : md->Ambit.GeographicIdentifierCode)
        if (!EsCadenaEnBlanc(codi)) return false;
    return true;
}

// True when the two values differ by more than 25 machine epsilons of the larger magnitude.
bool Difereixen(double a, double b)
{
    // For magnitudes near 500000 the limit is about 2.8e-9, so rounding noise is not taken for a
    // difference. The comparison is strict, which makes two zeros equal.
    return std::fabs(a - b) > 25 * 2.220446049250313e-16 * std::fmax(std::fabs(a), std::fabs(b));
}
} // namespace

uint32_t LlegeixAmbitNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    AMBIT &a = md->Ambit;
    uint32_t resultat = 0;
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        if (!SlotIdiomaUsatNivell2(md, k)) continue;
        LlegeixCadenaINI(SECCIO_AMBIT, ClauIdiomaNivell2(md, k, flags, "GeographicIdentifierCode", 0).c_str(),
                         "", a.GeographicIdentifierCode[k], MIDA_CODI_GEOGRAFIC_AMBIT, rel);
    }
    // Codes read from the file count as the record's own until the test below says otherwise. That
    // test must follow the loop, because it looks at the codes the loop has just read.
    a.NivellJerarquicGeographicIdentifierCode = 0;
    if (CodisDeFullsAgregats(md))
        OmpleDesDeFullsAgregats(md->Identificacio.nAgregacions, md->Identificacio.Agregacions, FULLS_AGREGATS_NOMS,
                                a.GeographicIdentifierCode[0], &a.NivellJerarquicGeographicIdentifierCode);

    // A failure here ends the reading at once, so the centre, the principal point and the global
    // extent are not brought up to date.
    if (LlegeixCadenaNivell2(rel, SECCIO_AMBIT, "description", 0, md, flags, &a.description))
        return resultat | NIVELL2_VALOR_ERRONI;
    LlegeixCadenaINI(SECCIO_AMBIT, "CentreEscenaNominal", "", a.CentreEscenaNominal, MIDA_CENTRE_ESCENA_AMBIT,
                     rel);

    double *p = a.CartographicPrincipalPointOfSymmetry;
    // Reset before the test, so that a layer that is not a raster, or has no cartographic system,
    // ends with no principal point instead of a stale one.
    p[0] = p[1] = p[2] = VALOR_SENSE_MD;
    if (EsRaster(md) && EsCartografic(md))
    {
        // Two numbers leave z without value; anything else is a wrong value.
        if (LlegeixDoublesSeparatsINI(rel, SECCIO_AMBIT, CLAU_PUNT_PRINCIPAL, VALOR_SENSE_MD, &p[0], &p[1],
                                      &p[2]) > 1)
            resultat |= NIVELL2_VALOR_ERRONI;
    }

    CalculaAmbitGlobal(md);
    return resultat;
}

uint32_t DesaAmbitNivell2(const char *rel, const METADADES_CAPA *md, uint32_t flags, bool *qualitat_fallida)
{
    *qualitat_fallida = false;
    const AMBIT &a = md->Ambit;
    // All the old codes go first, so a language whose text is now blank leaves no key behind.
    uint32_t resultat = EsborraCadenaNivell2(rel, SECCIO_AMBIT, "GeographicIdentifierCode", 0);
    // A non-zero origin means the codes came from elsewhere, such as the aggregated sheets;
    // writing them would turn them into the layer's own at the next reading.
    if (!a.NivellJerarquicGeographicIdentifierCode)
        for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
            if (SlotIdiomaUsatNivell2(md, k) && !EsCadenaEnBlanc(a.GeographicIdentifierCode[k]))
                resultat |= EscriuClauNivell2(
                    rel, SECCIO_AMBIT, ClauIdiomaNivell2(md, k, flags, "GeographicIdentifierCode", 0).c_str(),
                    a.GeographicIdentifierCode[k]);

    resultat |= EsborraCadenaNivell2(rel, SECCIO_AMBIT, "description", 0);
    if (!a.NivellJerarquicDescription)
        resultat |= EscriuCadenaNivell2(rel, SECCIO_AMBIT, "description", 0, md, flags, &a.description);

    // The key is touched only when there is a centre to write or an old key to remove; the null
    // value stands for removal.
    const bool centre = !EsCadenaEnBlanc(a.CentreEscenaNominal) && !a.NivellJerarquicCentreEscena;
    if (centre || ExisteixClauINI(SECCIO_AMBIT, "CentreEscenaNominal", rel))
        resultat |= EscriuClauNivell2(rel, SECCIO_AMBIT, "CentreEscenaNominal",
                                      centre ? a.CentreEscenaNominal : nullptr);

    if (EsRaster(md))
    {
        const double *p = a.CartographicPrincipalPointOfSymmetry;
        // One coordinate with a value is enough to write the key, and then all three positions are
        // written so that their order is kept.
        if (EsCartografic(md) && (EsValorNivell2(p[0]) || EsValorNivell2(p[1]) || EsValorNivell2(p[2])))
        {
            const std::string text = FormataNombreNivell2(p[0], 15) + "," + FormataNombreNivell2(p[1], 15) +
                                     "," + FormataNombreNivell2(p[2], 15);
            resultat |= EscriuClauNivell2(rel, SECCIO_AMBIT, CLAU_PUNT_PRINCIPAL, text.c_str());
        }
        else if (ExisteixClauINI(SECCIO_AMBIT, CLAU_PUNT_PRINCIPAL, rel))
            resultat |= EscriuClauNivell2(rel, SECCIO_AMBIT, CLAU_PUNT_PRINCIPAL, nullptr);

        const struct
        {
            const char *clau;
            double global, propi;
        } globals[] = {{"MinXGlobal", a.AmbitGlobal.MinX, a.EXTENT.MinX},
                       {"MaxXGlobal", a.AmbitGlobal.MaxX, a.EXTENT.MaxX},
                       {"MinYGlobal", a.AmbitGlobal.MinY, a.EXTENT.MinY},
                       {"MaxYGlobal", a.AmbitGlobal.MaxY, a.EXTENT.MaxY}};
        for (const auto &g : globals)
        {
            // A global limit is stored only where it departs from the layer's own box. With an own
            // MinX of 400000, a global 399000 writes MinXGlobal, while a global 400000 removes the
            // key if it exists.
            if (Difereixen(g.global, g.propi))
                resultat |=
                    EscriuClauNivell2(rel, SECCIO_AMBIT, g.clau, FormataNombreNivell2(g.global, 16).c_str());
            else if (ExisteixClauINI(SECCIO_AMBIT, g.clau, rel))
                resultat |= EscriuClauNivell2(rel, SECCIO_AMBIT, g.clau, nullptr);
        }
    }

    char *dates = nullptr;
    // The text stays null for missing or inherited dates, which leads the test below to remove the
    // old key.
    if (a.ContentDate && a.nContentDate && !a.NivellJerarquicContentDate)
    {
        if (EscriuLlistaIntervalsDates(&dates, a.nContentDate, a.ContentDate, true))
            return resultat | NIVELL2_VALOR_ERRONI;
    }
    if (dates && !EsCadenaEnBlanc(dates))
        resultat |= EscriuClauNivell2(rel, "OVERVIEW", "ContentDate", dates);
    else if (ExisteixClauINI("OVERVIEW", "ContentDate", rel))
        resultat |= EscriuClauNivell2(rel, "OVERVIEW", "ContentDate", nullptr);
    // The list text belongs to this function; freeing it is harmless when it was never built.
    free(dates);

    // Inherited quality must not stay in the file as the layer's own, so the whole section is
    // dropped by passing neither key nor value.
    if (a.NivellJerarquicQualitatTemporal)
    {
        if (ExisteixSeccioINI(SECCIO_QUALITAT_TEMPORAL, rel) &&
            !EscriuCadenaINI(SECCIO_QUALITAT_TEMPORAL, nullptr, nullptr, rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            resultat |= NIVELL2_VALOR_ERRONI;
        }
    }
    else if (EscriuQualitatREL(&a.QualitatTemporal, SECCIO_QUALITAT_TEMPORAL, rel))
        *qualitat_fallida = true;
    return resultat;
}
