/*
 * Merges the extent of a layer, Sheet or Series with those of the levels above it. The bounding
 * box is settled first: one level supplies it, together with its tolerance, and it is then tested
 * against outer levels. A box that sticks out is either reported or absorbed into the merged
 * tolerance, according to the flags. The remaining values follow, several of them taken from the
 * first candidate level that has them, with an origin byte recording the source. The level records
 * must be loaded beforehand, and the box must come before the values because the global extent may
 * be copied from it.
 */
#include "docrel/hierarchy_extent.h"

#include "docrel/hierarchy_levels.h"
#include "docrel/hierarchy_refsys.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The epsilon of these tests is held in single precision, as the stored files were compared.
const float EPSILON_DOBLE = 2.220446e-16f;

// The allowed gap grows with the larger magnitude: about 2.8e-9 for values near 500000. Two zeros
// are equal, since the test admits equality.
bool IgualsRelatiu(double a, double b)
{
    return fabs(a - b) <= fmax(fabs(a), fabs(b)) * EPSILON_DOBLE * 25;
}

// Who is named in a containment message: a level's message, or that level inherited from another.
struct NOM_NIVELL_AMBIT
{
    uint16_t nivell;
    uint16_t heretat_de; // 0 when not inherited
};

// A level inherited from another is named by its own text followed by the "inherited from"
// message, so CAPA_DE_SERIE names the layer first and then the Series.
std::string TextNomNivell(NOM_NIVELL_AMBIT nom)
{
    std::string text = DonaTextMissatge(nom.nivell);
    if (!nom.heretat_de) return text;
    return text + " " + FormataMissatge(msg_general::Heretat_de_s, DonaTextMissatge(nom.heretat_de));
}

const NOM_NIVELL_AMBIT CAPA_FULL = {msg_general::T_CapaFull, 0};
const NOM_NIVELL_AMBIT CAPA_DE_FULL = {msg_general::T_CapaFull, msg_general::T_Full};
const NOM_NIVELL_AMBIT CAPA_DE_SERIE = {msg_general::T_CapaFull, msg_general::T_Serie};
const NOM_NIVELL_AMBIT FULL = {msg_general::T_Full, 0};
const NOM_NIVELL_AMBIT FULL_DE_TALL = {msg_general::T_Full, msg_general::T_Tall};
const NOM_NIVELL_AMBIT SERIE = {msg_general::T_Serie, 0};
const NOM_NIVELL_AMBIT MULTISERIE = {msg_general::T_Multiserie, 0};

// One containment check: the box of level `exterior` against a tested box and tolerance; the
// messages name the inner and outer level and the files of slots `slot_interior` (-1 for the
// short form, which names the outer file only) and `slot_exterior`.
struct COMPROVACIO_AMBIT
{
    int exterior;
    NOM_NIVELL_AMBIT interior_nom;
    NOM_NIVELL_AMBIT exterior_nom;
    int slot_interior;
    int slot_exterior;
};

// Gives an empty name when the record has no list of level files or the slot is -1, so the
// messages can still be built.
std::string NomFitxerNivell(METADADES_CAPA *md, int slot)
{
    if (!md->NomsRelPares || slot < 0) return std::string();
    return DonaNomFitxerDeCami(md->NomsRelPares[slot]);
}

void ComprovaContingut(METADADES_CAPA *md, const COMPROVACIO_AMBIT &c, const ENVOLUPANT *provat,
                       double tolerancia, uint32_t flags)
{
    double exces = DonaExcesEnvolupant(&DonaMDNivell(md, c.exterior)->Ambit.EXTENT, provat, tolerancia);
    // The "without value" result means that no side sticks out beyond the tolerance, so there is
    // nothing to report or absorb.
    if (EsCoordenadaSenseValorMD(exces)) return;
    // The excess becomes the new tolerance, with no message. Repeating the same test would then
    // pass, because an excess equal to the tolerance does not count.
    if (flags & HERETA_AMBIT_ABSORBEIX)
    {
        md->Ambit.toler_env = exces;
        return;
    }
    // Four decimals are written before the trailing zeros are trimmed, so 12.5 starts as 12.5000.
    char xifra[64];
    snprintf(xifra, sizeof xifra, "%.4f", exces);
    TreuZerosFinalsNombre(xifra);
    std::string text = FormataMissatge(msg_general::Ambit_s_no_contingut_en_ambit_s,
                                       TextNomNivell(c.interior_nom), TextNomNivell(c.exterior_nom));
    std::string exterior = NomFitxerNivell(md, c.slot_exterior);
    if (c.slot_interior < 0)
        MostraErrorFormat("%s%s(%s / max. dif.=%s)", text.c_str(), "\r\n", exterior.c_str(), xifra);
    else
    {
        std::string interior = NomFitxerNivell(md, c.slot_interior);
        MostraErrorFormat("%s%s(%s / %s / max. dif.=%s)", text.c_str(), "\r\n", interior.c_str(),
                          exterior.c_str(), xifra);
    }
}

// Checks in order against the merged box, each seeing the tolerance the one before left.
void ComprovaContinguts(METADADES_CAPA *md, const COMPROVACIO_AMBIT *c, int n, uint32_t flags)
{
    // The tolerance is read again on each turn. When absorbing from a tolerance of 5, excesses of
    // 12 and then 8 leave 12, and the second check passes; when reporting, the tolerance stays 5
    // and both give a message.
    for (int i = 0; i < n; i++)
        ComprovaContingut(md, c[i], &md->Ambit.EXTENT, md->Ambit.toler_env, flags);
}

// The box and its tolerance travel together under one origin. This has to run before the checks
// that read them back from the merged record.
void PrenCaixa(METADADES_CAPA *md, const AMBIT &font, uint8_t origen)
{
    md->Ambit.EXTENT = font.EXTENT;
    md->Ambit.toler_env = font.toler_env;
    md->Ambit.NivellJerarquicEXTENT = md->Ambit.NivellJerarquicToler = origen;
}

void HeretaCaixaCapa(METADADES_CAPA *md, METADADES_CAPA *propi, uint32_t flags)
{
    static const COMPROVACIO_AMBIT propia[] = {
        {SLOT_NIVELL_FULL, CAPA_FULL, FULL, SLOT_NIVELL_CAPA_FULL, SLOT_NIVELL_FULL},
        {SLOT_NIVELL_SERIE, CAPA_FULL, SERIE, SLOT_NIVELL_CAPA_FULL, SLOT_NIVELL_SERIE},
        {SLOT_NIVELL_MULTISERIE, CAPA_FULL, MULTISERIE, SLOT_NIVELL_CAPA_FULL, SLOT_NIVELL_MULTISERIE},
    };
    const AMBIT &own = propi->Ambit;
    const AMBIT &full = DonaMDNivell(md, SLOT_NIVELL_FULL)->Ambit;
    const AMBIT &serie = DonaMDNivell(md, SLOT_NIVELL_SERIE)->Ambit;
    const AMBIT &multi = DonaMDNivell(md, SLOT_NIVELL_MULTISERIE)->Ambit;
    // The layer's own box wins only if it is marked as its own; one marked with another origin
    // gives way to the levels above, so inheritance is worked out afresh.
    if (own.NivellJerarquicEXTENT == ORIGEN_MD_PROPI && !EsEnvolupantBuitMD(&own.EXTENT))
    {
        PrenCaixa(md, own, ORIGEN_MD_PROPI);
        ComprovaContinguts(md, propia, 3, flags);
    }
    else if (!EsEnvolupantBuitMD(&full.EXTENT))
    {
        // A non-zero origin in the Sheet is passed on, so a box the Sheet took from elsewhere
        // keeps its first source; zero becomes the Sheet itself.
        PrenCaixa(md, full, full.NivellJerarquicEXTENT ? full.NivellJerarquicEXTENT : ORIGEN_MD_FULL);
        ComprovaContingut(md, {SLOT_NIVELL_SERIE, CAPA_DE_FULL, SERIE, SLOT_NIVELL_FULL, SLOT_NIVELL_SERIE},
                          &md->Ambit.EXTENT, md->Ambit.toler_env, flags);
        // The Sheet against the Multiseries with the Sheet's own tolerance.
        ComprovaContingut(
            md, {SLOT_NIVELL_MULTISERIE, CAPA_DE_FULL, MULTISERIE, SLOT_NIVELL_FULL, SLOT_NIVELL_MULTISERIE},
            &full.EXTENT, full.toler_env, flags);
    }
    else if (!EsEnvolupantBuitMD(&serie.EXTENT))
    {
        PrenCaixa(md, serie, ORIGEN_MD_SERIE);
        ComprovaContingut(
            md,
            {SLOT_NIVELL_MULTISERIE, CAPA_DE_SERIE, MULTISERIE, SLOT_NIVELL_SERIE, SLOT_NIVELL_MULTISERIE},
            &md->Ambit.EXTENT, md->Ambit.toler_env, flags);
    }
    else if (!EsEnvolupantBuitMD(&multi.EXTENT))
        PrenCaixa(md, multi, ORIGEN_MD_MULTISERIE);
    else
    {
        // Reached when the three upper boxes are empty and the layer's is empty too or marked with
        // another origin. With an empty box the checks stay silent, since sides without value are
        // not compared.
        PrenCaixa(md, own, ORIGEN_MD_PROPI);
        ComprovaContinguts(md, propia, 3, flags);
    }
}

void HeretaCaixaSerieOFull(METADADES_CAPA *md, METADADES_CAPA *propi, uint32_t flags)
{
    const AMBIT &own = propi->Ambit;
    if (EsEnvolupantBuitMD(&own.EXTENT))
    {
        // The Multiseries box is taken even if it is empty as well, and needs no check because it
        // would be tested against itself.
        PrenCaixa(md, DonaMDNivell(md, SLOT_NIVELL_MULTISERIE)->Ambit, ORIGEN_MD_MULTISERIE);
        return;
    }
    PrenCaixa(md, own, own.NivellJerarquicEXTENT);
    COMPROVACIO_AMBIT c;
    // The choice affects only the names in the message; the outer level is the Multiseries in all
    // three cases. A Sheet box that is not its own uses the short form, without an inner file
    // name.
    if (propi->hierarchyLevelName == NOM_NIVELL_SERIE)
        c = {SLOT_NIVELL_MULTISERIE, SERIE, MULTISERIE, SLOT_NIVELL_SERIE, SLOT_NIVELL_MULTISERIE};
    else if (own.NivellJerarquicEXTENT == ORIGEN_MD_PROPI)
        c = {SLOT_NIVELL_MULTISERIE, FULL, MULTISERIE, SLOT_NIVELL_FULL, SLOT_NIVELL_MULTISERIE};
    else
        c = {SLOT_NIVELL_MULTISERIE, FULL_DE_TALL, MULTISERIE, -1, SLOT_NIVELL_MULTISERIE};
    ComprovaContingut(md, c, &own.EXTENT, own.toler_env, flags);
}

bool HiHaCodiGeografic(const METADADES_CAPA *md)
{
    for (const char *codi : md->Ambit.GeographicIdentifierCode)
        if (!EsCadenaEnBlanc(codi)) return true;
    return false;
}

bool HiHaDescripcio(const METADADES_CAPA *md)
{
    return HiHaTextMultiidioma(&md->Ambit.description) != 0;
}

bool HiHaDatesContingut(const METADADES_CAPA *md)
{
    return md->Ambit.nContentDate != 0;
}

// The first candidate that has the value; the Multiseries (last) only when it has it too.
const FONT_NIVELL_MD *PrimerAmbValor(const FONT_NIVELL_MD *c, int n, bool (*present)(const METADADES_CAPA *))
{
    // The order of the candidates is the precedence, so an earlier level hides the later ones even
    // if they have a value too.
    for (int i = 0; i < n; i++)
        if (present(c[i].md)) return &c[i];
    return nullptr;
}

// Gives 1 as soon as a copy fails, leaving the values merged before that point in place.
int HeretaValorsAmbit(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    AMBIT &a = md->Ambit;
    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);

    if (const FONT_NIVELL_MD *f = PrimerAmbValor(candidats, n, HiHaCodiGeografic))
    {
        const AMBIT &font = f->md->Ambit;
        memcpy(a.GeographicIdentifierCode, font.GeographicIdentifierCode, sizeof a.GeographicIdentifierCode);
        // The candidate's origin is the default. If a Sheet's codes came from its aggregated
        // sheets, their stored origin replaces it, so the layer does not present them as codes
        // typed in the Sheet.
        uint8_t origen = f->origen;
        // A Sheet's codes may come from its aggregated sheets; a Series' or Sheet's own keep theirs.
        if (f->md == propi && !EsMDPropiDeCapa(propi))
            origen = font.NivellJerarquicGeographicIdentifierCode;
        else if (f->origen == ORIGEN_MD_FULL && font.NivellJerarquicGeographicIdentifierCode)
            origen = font.NivellJerarquicGeographicIdentifierCode;
        a.NivellJerarquicGeographicIdentifierCode = origen;
    }

    // The merged description is released before the search, so no old text remains when no level
    // has one.
    AlliberaCadenaMultiidioma(&a.description);
    if (const FONT_NIVELL_MD *f = PrimerAmbValor(candidats, n, HiHaDescripcio))
    {
        if (DuplicaCadenaMultiidioma(&a.description, &f->md->Ambit.description) != 0) return 1;
        a.NivellJerarquicDescription = f->origen;
    }

    // The scene centre and the principal point are not looked for in other levels: they are copied
    // from the own record even when blank.
    memcpy(a.CentreEscenaNominal, propi->Ambit.CentreEscenaNominal, sizeof a.CentreEscenaNominal);
    memcpy(a.CartographicPrincipalPointOfSymmetry, propi->Ambit.CartographicPrincipalPointOfSymmetry,
           sizeof a.CartographicPrincipalPointOfSymmetry);

    // Emptied first, and the count is set again only after a successful copy, so a failure cannot
    // leave a count without its dates.
    free(a.ContentDate);
    a.ContentDate = nullptr;
    a.nContentDate = 0;
    if (const FONT_NIVELL_MD *f = PrimerAmbValor(candidats, n, HiHaDatesContingut))
    {
        size_t copiades = 0;
        if (CopiaIntervalsDates(&a.ContentDate, &copiades, f->md->Ambit.ContentDate,
                                f->md->Ambit.nContentDate) != 0)
            return 1;
        a.nContentDate = static_cast<uint32_t>(copiades);
        if (f->origen != ORIGEN_MD_PROPI) a.NivellJerarquicContentDate = f->origen;
    }

    // The small function tells the shared quality inheritance which tree to use in each record,
    // here the temporal one.
    if (HeretaArbreQualitatNivellsMD(&a.QualitatTemporal, md, propi,
                                     [](const METADADES_CAPA *m) -> const ARBRE_QUALITAT *
                                     { return &m->Ambit.QualitatTemporal; }) != 0)
        return 1;

    // A raster keeps the global extent computed for its own record; other layers use the merged
    // box, which must therefore be settled already.
    a.AmbitGlobal = propi->DescripcioGeneral.objects == 'I' ? propi->Ambit.AmbitGlobal : a.EXTENT;
    return 0;
}
} // namespace

// Infinities and NaN count as having no value, and so does either sign of the marker number. The
// relative comparison still recognises a marker that was slightly rounded.
int EsCoordenadaSenseValorMD(double v)
{
    if (!std::isfinite(v)) return 1;
    return IgualsRelatiu(v, 2.9e+301) || IgualsRelatiu(v, -2.9e+301) ? 1 : 0;
}

// All four sides must lack a value: a box with only MinX known is not empty. A null pointer gives
// 0, the same as a box with values.
int EsEnvolupantBuitMD(const ENVOLUPANT *env)
{
    return env && EsCoordenadaSenseValorMD(env->MinX) && EsCoordenadaSenseValorMD(env->MaxX) &&
                   EsCoordenadaSenseValorMD(env->MinY) && EsCoordenadaSenseValorMD(env->MaxY)
               ? 1
               : 0;
}

// Gives the largest distance by which `p` sticks out of `r` beyond the tolerance `t`, or the "no
// excess" marker. With t = 5, a MinX of 90 against 100 and a MaxX of 203 against 200 give 10,
// because the 3 on the other side is within tolerance. A null box gives 0.
double DonaExcesEnvolupant(const ENVOLUPANT *r, const ENVOLUPANT *p, double t)
{
    if (!r || !p) return 0;
    double m = SENSE_EXCES_ENVOLUPANT;
    // An excess that matches the tolerance except for rounding is ignored: 0.4 - 0.1 comes out
    // slightly above 0.3, yet does not exceed a tolerance of 0.3.
    auto considera = [&](double e)
    {
        if (!IgualsRelatiu(e, t) && e > t && e > m) m = e;
    };
    // A side is compared only when both boxes have it; otherwise the marker number would show up
    // as an enormous excess.
    auto amb_valor = [](double a, double b)
    { return !EsCoordenadaSenseValorMD(a) && !EsCoordenadaSenseValorMD(b); };
    if (amb_valor(r->MinX, p->MinX)) considera(r->MinX - p->MinX);
    if (amb_valor(r->MaxX, p->MaxX) && p->MaxX > r->MaxX) considera(p->MaxX - r->MaxX);
    if (amb_valor(r->MinY, p->MinY) && p->MinY < r->MinY) considera(r->MinY - p->MinY);
    if (amb_valor(r->MaxY, p->MaxY) && p->MaxY > r->MaxY) considera(p->MaxY - r->MaxY);
    return m;
}

// Gives 0 when done, and 1 when a record or the list of levels is missing or a value cannot be
// copied. Boxes that do not fit do not change the result.
int HeretaAmbitMD(METADADES_CAPA *md, METADADES_CAPA *propi, uint32_t flags)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    if (EsMDPropiDeCapa(propi))
        HeretaCaixaCapa(md, propi, flags);
    else
        HeretaCaixaSerieOFull(md, propi, flags);
    return HeretaValorsAmbit(md, propi);
}
