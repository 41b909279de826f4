/*
 * Merges the reference systems held at the levels of a map series into one record, stamping an
 * origin on what is taken from a parent level. The horizontal and the vertical step share one
 * decision routine that works through a table of function pointers, so the priority between levels
 * is written once. Each step settles the system first and appends the quality trees last; the
 * horizontal step fills in resolution and scale in between. The merged record must carry its
 * parent levels before either step runs, and a failed copy ends the step with 1.
 */
#include "docrel/hierarchy_refsys.h"

#include "docrel/hierarchy_levels.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "rel/metadata_compare.h"
#include "rel/metadata_copy.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The tolerance is relative: 25 times DBL_EPSILON is about 5.6e-15, so 1 and 1 + 4e-15 count as
// equal while 1 and 1 + 1e-14 do not. Two zeros are equal, zero never equals a nonzero value, and
// a NaN differs even from itself.
bool QuasiIguals(double a, double b)
{
    return fabs(a - b) <= 25 * DBL_EPSILON * fmax(fabs(a), fabs(b));
}

// The name of the own level in the messages.
std::string NomNivellPropi(const METADADES_CAPA *propi)
{
    if (EsMDPropiDeCapa(propi)) return DonaTextMissatge(msg_general::T_CapaFull);
    return DonaTextMissatge(propi->hierarchyLevelName == NOM_NIVELL_SERIE ? msg_general::T_Serie
                                                                          : msg_general::T_Full);
}

// The operations that tell the horizontal and the vertical steps apart.
struct SISTEMA_NIVELL
{
    // TriaSistema calls these three without knowing which system it handles, so both tables must
    // give them the same meaning: `diferents` is asked only about two defined systems, and `copia`
    // returns nonzero on failure.
    bool (*definit)(const METADADES_CAPA *md);
    bool (*diferents)(const METADADES_CAPA *a, const METADADES_CAPA *b);
    // Copies the system of `font` into the merged record; with an origin, it is stamped.
    int (*copia)(METADADES_CAPA *md, const METADADES_CAPA *font, const uint8_t *origen);
};

bool HoritzontalDefinit(const METADADES_CAPA *md)
{
    return !EsSistRefHoritzontalNoDefinit(&md->SistRefHoritzontal);
}

bool HoritzontalsDiferents(const METADADES_CAPA *a, const METADADES_CAPA *b)
{
    return SonDiferentsSistRefHoritzontalsMD(&a->SistRefHoritzontal, &b->SistRefHoritzontal) != 0;
}

int CopiaHoritzontal(METADADES_CAPA *md, const METADADES_CAPA *font, const uint8_t *origen)
{
    if (CopiaSistRefHoritzontalAmbSR(&md->SistRefHoritzontal, &font->SistRefHoritzontal) != 0) return 1;
    if (origen) md->SistRefHoritzontal.OrigenUnitats = *origen;
    return 0;
}

bool VerticalDefinit(const METADADES_CAPA *md)
{
    return !EsUnitatsDesconegudes(md->SistRefVertical.unitats);
}

bool VerticalsDiferents(const METADADES_CAPA *a, const METADADES_CAPA *b)
{
    return ComparaSistRefVerticalMD(&a->SistRefVertical, &b->SistRefVertical) != 0;
}

int CopiaVertical(METADADES_CAPA *md, const METADADES_CAPA *font, const uint8_t *origen)
{
    // The tree is rebuilt from the levels afterwards; the one the copy brings replaces the old.
    AlliberaArbreQualitat(&md->SistRefVertical.qualitat);
    if (CopiaSistRefVerticalMD(&md->SistRefVertical, &font->SistRefVertical) != 0) return 1;
    // A null origin means that no level is stamped here, which TriaSistema uses when the own
    // system is the one taken.
    if (origen) md->SistRefVertical.origen = *origen;
    return 0;
}

void AvisaSistemaDiferent(uint16_t missatge, const std::string &nivell)
{
    MostraErrorMissatge(missatge, nivell);
}

// Priority is Multiseries, then for a layer-sheet the Sheet, the Series and the own record. For
// example, with an undefined Multiseries, different systems in Series and Sheet, and an own system
// equal to the Sheet's, the Sheet's is copied, the information box appears and no error box does.
int TriaSistema(METADADES_CAPA *md, METADADES_CAPA *propi, const SISTEMA_NIVELL &s)
{
    const METADADES_CAPA *multi = DonaMDNivell(md, SLOT_NIVELL_MULTISERIE);
    // The origins are named variables because `copia` takes an address, null being its way to say
    // "do not stamp".
    const uint8_t o_multi = ORIGEN_MD_MULTISERIE, o_full = ORIGEN_MD_FULL, o_serie = ORIGEN_MD_SERIE;
    bool propi_definit = s.definit(propi);
    if (s.definit(multi))
    {
        // An undefined own system contradicts nothing, so it is replaced without a message.
        if (propi_definit && s.diferents(propi, multi))
            AvisaSistemaDiferent(msg_general::SistRef_nivell_s_diferent_multiserie, NomNivellPropi(propi));
        return s.copia(md, multi, &o_multi);
    }
    if (!EsMDPropiDeCapa(propi)) return s.copia(md, propi, nullptr);

    const METADADES_CAPA *serie = DonaMDNivell(md, SLOT_NIVELL_SERIE);
    const METADADES_CAPA *full = DonaMDNivell(md, SLOT_NIVELL_FULL);
    bool se = s.definit(serie), sh = s.definit(full);
    std::string capa = DonaTextMissatge(msg_general::T_CapaFull);
    // The own system is copied even when it is undefined too, so the merged record then ends up
    // undefined as well.
    if (!sh && !se) return s.copia(md, propi, nullptr);
    if (!sh)
    {
        if (propi_definit && s.diferents(propi, serie))
            AvisaSistemaDiferent(msg_general::SistRef_nivell_s_diferent_serie, capa);
        return s.copia(md, serie, &o_serie);
    }
    // The copy comes before both messages, so a failed one returns without telling the user about
    // a system that was not taken.
    if (s.copia(md, full, &o_full) != 0) return 1;
    if (se && s.diferents(serie, full)) MostraInformacioMissatge(msg_general::SistRef_serie_i_full_diferents);
    if (propi_definit && s.diferents(propi, full))
        AvisaSistemaDiferent(msg_general::SistRef_nivell_s_diferent_full, capa);
    return 0;
}

// A resolution on one axis is enough to count as present; the copy then takes both axes and the
// units together, so values of two levels never mix.
bool TeResolucio(const METADADES_CAPA *md)
{
    return md->SistRefHoritzontal.resolution != 0 || md->SistRefHoritzontal.ResolutionY != 0;
}

void CopiaResolucio(SIST_REF_HORITZONTAL &desti, const SIST_REF_HORITZONTAL &font, uint8_t origen)
{
    desti.resolution = font.resolution;
    desti.ResolutionY = font.ResolutionY;
    memcpy(desti.ResolutionUnits, font.ResolutionUnits, sizeof desti.ResolutionUnits);
    desti.OrigenResolution = origen;
}

void HeretaResolucio(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    const METADADES_CAPA *multi = DonaMDNivell(md, SLOT_NIVELL_MULTISERIE);
    if (!EsMDPropiDeCapa(propi))
    {
        if (TeResolucio(propi))
            CopiaResolucio(srh, propi->SistRefHoritzontal, ORIGEN_MD_PROPI);
        else
        {
            // CopiaResolucio always writes an origin, so the present one is handed back to it; the
            // Multiseries's origin is set only if that level really has a resolution.
            uint8_t origen = srh.OrigenResolution;
            CopiaResolucio(srh, multi->SistRefHoritzontal, origen);
            if (TeResolucio(multi)) srh.OrigenResolution = ORIGEN_MD_MULTISERIE;
        }
        return;
    }
    // The first candidate with a resolution wins. If none has one, this function leaves the merged
    // resolution and its origin untouched.
    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);
    for (int i = 0; i < n; i++)
        if (TeResolucio(candidats[i].md))
        {
            CopiaResolucio(srh, candidats[i].md->SistRefHoritzontal, candidats[i].origen);
            return;
        }
}

void HeretaEscala(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);
    for (int i = 0; i < n; i++)
    {
        int32_t escala = candidats[i].md->SistRefHoritzontal.EquivalentScaleDenominator;
        bool ultim = i == n - 1;
        // A scale of 0 means "none" and is skipped, except in the last candidate, which ends the
        // search whatever it holds: scales 0, 25000, 0 give 25000, and 0, 0, 0 give 0.
        if (escala == 0 && !ultim) continue;
        srh.EquivalentScaleDenominator = escala;
        // The Multiseries's 0 is taken by a layer-sheet with its origin, by a Series or Sheet
        // without one.
        if (escala != 0 || EsMDPropiDeCapa(propi)) srh.OrigenEscala = candidats[i].origen;
        return;
    }
}

// Both origins of every measure are overwritten, and a null array at any depth is treated as empty
// whatever its count says.
void MarcaOrigensArbre(ARBRE_QUALITAT *arbre, uint8_t origen)
{
    for (uint32_t i = 0; arbre->parametre && i < arbre->nParametres; i++)
    {
        PARAMETRE_QUALITAT &p = arbre->parametre[i];
        for (uint32_t j = 0; p.indicador && j < p.nIndicadors; j++)
            for (uint32_t k = 0; p.indicador[j].mesura && k < p.indicador[j].nMesures; k++)
                p.indicador[j].mesura[k].origen = p.indicador[j].mesura[k].OrigenValor = origen;
    }
}

const ARBRE_QUALITAT *ArbreHoritzontal(const METADADES_CAPA *md)
{
    return &md->SistRefHoritzontal.qualitat;
}

const ARBRE_QUALITAT *ArbreVertical(const METADADES_CAPA *md)
{
    return &md->SistRefVertical.qualitat;
}
} // namespace

int EsSistRefHoritzontalNoDefinit(const SIST_REF_HORITZONTAL *s)
{
    // A missing system counts as undefined, so callers may pass null.
    if (!s) return 1;
    return s->HorizontalSystemDefinition == SIST_REF_LOCAL &&
                   EsCadenaEnBlanc(s->HorizontalSystemIdentifier) && EsUnitatsDesconegudes(s->unitats) &&
                   EsUnitatsDesconegudes(s->unitatsY)
               ? 1
               : 0;
}

int EsUnitatsDesconegudes(const char *unitats)
{
    // Null and empty texts are not "unknown": only the question mark is.
    return unitats && strcmp(unitats, "?") == 0 ? 1 : 0;
}

int SonDiferentsSistRefHoritzontalsMD(const SIST_REF_HORITZONTAL *a, const SIST_REF_HORITZONTAL *b)
{
    // Two missing systems are equal; one missing and one present differ.
    if (!a || !b) return a == b ? 0 : 1;
    return a->HorizontalSystemDefinition != b->HorizontalSystemDefinition ||
                   strcmp(a->HorizontalSystemIdentifier, b->HorizontalSystemIdentifier) != 0 ||
                   strcmp(a->unitats, b->unitats) != 0 || strcmp(a->unitatsY, b->unitatsY) != 0 ||
                   !QuasiIguals(a->FactorDistorsio, b->FactorDistorsio)
               ? 1
               : 0;
}

// The two records must be distinct, because the destination's object is released before the
// source's is looked at. On failure the other fields may already be copied, while the object
// pointer is null.
int CopiaSistRefHoritzontalAmbSR(SIST_REF_HORITZONTAL *desti, const SIST_REF_HORITZONTAL *font)
{
    if (!desti || !font) return 1;
    if (CopiaSistRefHoritzontalMD(desti, font, 0x1) != 0) return 1;
    AlliberaSistemaReferencia(desti->SistemaReferencia);
    // Cleared before the allocation, so that the early returns below do not leave a pointer to the
    // released object.
    desti->SistemaReferencia = nullptr;
    if (!font->SistemaReferencia) return 0;
    auto *sr = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
    if (!sr) return 1;
    if (CopiaSistemaReferencia(sr, font->SistemaReferencia) > 0)
    {
        AlliberaSistemaReferencia(sr);
        return 1;
    }
    desti->SistemaReferencia = sr;
    return 0;
}

int HeretaArbreQualitatNivellsMD(ARBRE_QUALITAT *desti, METADADES_CAPA *md, const METADADES_CAPA *propi,
                                 const ARBRE_QUALITAT *(*arbre)(const METADADES_CAPA *))
{
    if (!desti || !md || !propi || !arbre) return 1;
    if (AfegeixArbreQualitat(desti, arbre(DonaMDNivell(md, SLOT_NIVELL_MULTISERIE)), nullptr) != 0) return 1;
    // This must run before the other levels are appended, since it marks every measure in the tree
    // and would wipe their origins.
    MarcaOrigensArbre(desti, ORIGEN_MD_MULTISERIE);
    const uint8_t o_serie = ORIGEN_MD_SERIE, o_full = ORIGEN_MD_FULL, o_propi = ORIGEN_MD_PROPI;
    if (EsMDPropiDeCapa(propi) &&
        (AfegeixArbreQualitat(desti, arbre(DonaMDNivell(md, SLOT_NIVELL_SERIE)), &o_serie) != 0 ||
         AfegeixArbreQualitat(desti, arbre(DonaMDNivell(md, SLOT_NIVELL_FULL)), &o_full) != 0))
        return 1;
    return AfegeixArbreQualitat(desti, arbre(propi), &o_propi) != 0 ? 1 : 0;
}

int HeretaSistRefHoritzontalMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    static const SISTEMA_NIVELL horitzontal = {HoritzontalDefinit, HoritzontalsDiferents, CopiaHoritzontal};
    // The system goes first because resolution, scale and tree are then written into the same
    // structure that this copy fills.
    if (TriaSistema(md, propi, horitzontal) != 0) return 1;
    HeretaResolucio(md, propi);
    HeretaEscala(md, propi);
    return HeretaArbreQualitatNivellsMD(&md->SistRefHoritzontal.qualitat, md, propi, ArbreHoritzontal);
}

int HeretaSistRefVerticalMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    static const SISTEMA_NIVELL vertical = {VerticalDefinit, VerticalsDiferents, CopiaVertical};
    if (TriaSistema(md, propi, vertical) != 0) return 1;
    return HeretaArbreQualitatNivellsMD(&md->SistRefVertical.qualitat, md, propi, ArbreVertical);
}
