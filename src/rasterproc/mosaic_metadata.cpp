/*
 * Fills the composite's metadata record from the inputs that gave cells, then writes it as one
 * ".rel" or as one per tile. CompletaMetaDadesMosaic drives the order: title, bands, layer, save;
 * the bands go first because layer values are then refreshed from them. Inputs are walked from
 * EntradaReferencia on, and the first that contributes sets the values that later ones extend,
 * confirm or cancel. All steps change p->MDSortida in place, while palettes travel apart as
 * section and path pairs and are written into the ".rel" after the record. The int functions give
 * 1 on failure; the saving helpers give false.
 */
#include "rasterproc/mosaic_metadata.h"

#include "dbf/table_handle_types.h"
#include "docrel/band_description.h"
#include "docrel/lineage.h"
#include "docrel/process_registration.h"
#include "general/dates.h"
#include "general/file_protection.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "rasterproc/mosaic_writers.h"
#include "rel/band_summary.h"
#include "rel/metadata_compare.h"
#include "rel/platform_instrument.h"
#include "settings/responsible_parties.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_record.h"
#include "odbc/table_handle.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "rel/technical_comments.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A null text equals an empty one, so a field missing in one input and blank in another does not
// count as a difference. Case is ignored.
bool Iguals(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a ? a : "", b ? b : "");
}

// The slot of the input record `mi` that holds the language of slot i of the output record; -1
// when the input has no text in that language. Unnamed slots pair by position.
int SlotEntrada(const METADADES_CAPA *md, const METADADES_CAPA *mi, int i)
{
    const char *codi = md->MetaMetaDades.MDIdiom.idioma[i].codi;
    // An unnamed output slot pairs with the same position only if that is unnamed in the input
    // too: with slot 2 unnamed here and "eng" there, the result is -1, since the two languages
    // can't be matched.
    if (!*codi) return *mi->MetaMetaDades.MDIdiom.idioma[i].codi ? -1 : i;
    // Inputs may keep their languages in another order: for "cat" in output slot 0 and an input
    // holding "eng", "cat", the result is 1.
    for (int j = 0; j < N_IDIOMES_CADENA_MULTIIDIOMA; j++)
        if (KxIgualsSenseCas1252(mi->MetaMetaDades.MDIdiom.idioma[j].codi, codi)) return j;
    return -1;
}

// A band's descriptor in the language of the output's slot i ("" without one).
const char *DescriptorIdioma(const METADADES_CAPA *md, const ENTRADA_MOSAIC &e, const BANDA_RASTER &b, int i)
{
    // Reads e.MD without checking it, so the input must have passed Aporta first.
    const int j = SlotEntrada(md, e.MD, i);
    return j < 0 ? "" : b.descriptor[j];
}

// True for a usable input that gave cells and has a record. Callers rely on the last condition to
// read e.MD with no check of their own.
bool Aporta(const ENTRADA_MOSAIC &e)
{
    return (e.Estat & ESTAT_ENTRADA_USABLE) && (e.Estat & ESTAT_ENTRADA_HA_DONAT) && e.MD;
}

// These outputs take their band texts from TextsBandesRGB, whatever the inputs agree on.
bool SortidaRGB(const PARAMETRES_MOSAIC *p)
{
    return p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB || p->FormatSortida == FORMAT_MOSAIC_PNG;
}

// Band texts of an RGB output, from its first contributing input.
int TextsBandesRGB(PARAMETRES_MOSAIC *p, const ENTRADA_MOSAIC &f)
{
    // Gives 0 with nothing changed when either record lacks bands, and 1 when a text can't be
    // copied. Just language slot 0 of the descriptors is filled.
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(p->MDSortida);
    const CONJUNT_BANDES *ci = DonaConjuntBandesMosaic(f.MD);
    if (!cs || !ci || ci->n_bandes == 0) return 0;
    // Bands pair one to one only if the input is itself RGB with three bands or more. Otherwise
    // its first band feeds the three channels, and a descriptor "Height" becomes "Height (R)",
    // "Height (G)" and "Height (B)".
    const bool entrada_rgb =
        (f.Format == FORMAT_MOSAIC_JPEG_RGB || f.Format == FORMAT_MOSAIC_PNG) && ci->n_bandes >= 3;
    static const char *const sufixos[3] = {" (R)", " (G)", " (B)"};
    for (uint32_t k = 0; k < 3 && k < cs->n_bandes; k++)
    {
        BANDA_RASTER &bo = cs->bandes[k];
        if (entrada_rgb)
        {
            const BANDA_RASTER &bi = ci->bandes[k];
            if (!CopiaTextMosaic(&bo.index, bi.index) || !CopiaTextMosaic(&bo.NomCamp, bi.NomCamp)) return 1;
            CopiaCadenaLimitada(bo.descriptor[0], bi.descriptor[0], 256);
        }
        else
        {
            const std::string d = std::string(ci->bandes[0].descriptor[0]) + sufixos[k];
            CopiaCadenaLimitada(bo.descriptor[0], d.c_str(), sizeof bo.descriptor[0]);
        }
    }
    return 0;
}

// The palette file of band s of the input, from its ".rel", as an absolute path; empty when none.
std::string PaletaEntrada(const ENTRADA_MOSAIC &f, uint32_t s)
{
    // The ".rel" is found through the file name of the input's first band, even when s is another
    // band, so without that name there is no palette.
    const CONJUNT_BANDES *c = DonaConjuntBandesMosaic(f.MD);
    if (!c || c->n_bandes == 0 || !c->bandes[0].NomFitxer) return "";
    const char *rel = DonaNomFitxerRel(c->bandes[0].NomFitxer, nullptr, false);
    if (!rel || !*rel) return "";
    const std::string nom_rel = rel;
    std::vector<std::string> seccions;
    // The band's own section is tried before the general one, and within each section Color_Paleta
    // before Paleta; the first value that isn't empty wins.
    if (s < c->n_bandes && c->bandes[s].NomCamp)
        seccions.push_back(std::string("COLOR_TEXT:") + c->bandes[s].NomCamp);
    seccions.push_back("COLOR_TEXT");
    for (const std::string &seccio : seccions)
        for (const char *clau : {"Color_Paleta", "Paleta"})
        {
            const std::string v = LlegeixValorSencerINI(seccio.c_str(), clau, "", nom_rel.c_str());
            if (v.empty()) continue;
            char dir[MIDA_CAMI], cami[MIDA_CAMI];
            CopiaDirectoriDeCami(dir, sizeof dir, nom_rel.c_str());
            CopiaCadenaLimitada(cami, v.c_str(), sizeof cami);
            // The stored path is relative to the folder of the input's ".rel", not to the working
            // folder. If it can't be resolved, it is given as it was stored.
            const char *resolt = ResolCamiRelatiu(dir, cami, true);
            return resolt ? resolt : cami;
        }
    return "";
}

// What the output band may still take from the first contributing input. The flags start true for
// that input and are cleared as later ones disagree; f points into that input's record and owns
// nothing.
struct CANDIDATS
{
    bool nom = false, index = false, descriptor = false, espectral = false;
    const BANDA_RASTER *f = nullptr;
};

// Merges into output band b the matching band of the inputs, in one pass: the first contributor is
// copied, the others are compared and merged, and the texts are written after the loop, once it is
// known which are shared. A palette found is appended to paletes, not written here.
int CompletaBanda(PARAMETRES_MOSAIC *p, uint32_t b, std::vector<std::pair<std::string, std::string>> *paletes)
{
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(p->MDSortida);
    BANDA_RASTER &bo = cs->bandes[b];
    // With MOSAIC_PER_BANDES output band 2 is described by band 2 of the inputs; without it, band
    // 0 describes whatever output band is being filled.
    const uint32_t s = (p->Opcions & MOSAIC_PER_BANDES) ? b : 0;
    const bool lleugeres = (p->Opcions & MOSAIC_MD_LLEUGERES) != 0;
    // Light metadata implies no lineage, so testing sense_llinatge covers both options.
    const bool sense_llinatge = lleugeres || (p->Opcions & MOSAIC_SENSE_LLINATGE);
    CANDIDATS c;
    const ENTRADA_MOSAIC *primera = nullptr;
    for (uint32_t k = p->EntradaReferencia; k < p->NEntradesAcceptades; k++)
    {
        const ENTRADA_MOSAIC &e = p->Entrades[k];
        if (!Aporta(e)) continue;
        const CONJUNT_BANDES *ci = DonaConjuntBandesMosaic(e.MD);
        // An input without band s is passed over, so the first contributor may differ from one
        // output band to another.
        if (!ci || s >= ci->n_bandes) continue;
        const BANDA_RASTER &bi = ci->bandes[s];
        if (p->Opcions & MOSAIC_RANG_DE_LES_ENTRADES)
        {
            // The range only widens, starting from what the band holds on entry: 3 to 10 meeting
            // inputs of 1 to 8 and 5 to 12 ends as 1 to 12.
            bo.estadistiques.minim = std::min(bo.estadistiques.minim, bi.estadistiques.minim);
            bo.estadistiques.maxim = std::max(bo.estadistiques.maxim, bi.estadistiques.maxim);
        }
        if (!lleugeres)
        {
            // The coarsest cell size wins: 10 and 30 give 30. A value that EsValorEnvolupantMosaic
            // rejects is ignored in an input and replaced in the output, so it can't take part in
            // the maximum.
            if (EsValorEnvolupantMosaic(bi.resolution))
                bo.resolution = EsValorEnvolupantMosaic(bo.resolution)
                                    ? std::max(bo.resolution, bi.resolution)
                                    : bi.resolution;
            if (EsValorEnvolupantMosaic(bi.ResolutionY))
                bo.ResolutionY = EsValorEnvolupantMosaic(bo.ResolutionY)
                                     ? std::max(bo.ResolutionY, bi.ResolutionY)
                                     : bi.ResolutionY;
        }
        if (!primera)
        {
            primera = &e;
            c.f = &bi;
            c.nom = c.index = c.descriptor = true;
            // Spectral descriptions are candidates only when lineage is wanted and the first input
            // has one.
            c.espectral = !sense_llinatge && bi.DescripcioBanda;
            if (!lleugeres)
            {
                // The first input's dates replace those the band had; later inputs add to them.
                // The pointer is cleared after the free so that a failed copy does not leave it
                // pointing at freed memory.
                free(bo.ambit.ContentDate);
                bo.ambit.ContentDate = nullptr;
                size_t n = 0;
                if (bi.ambit.nContentDate && CopiaIntervalsDates(&bo.ambit.ContentDate, &n,
                                                                 bi.ambit.ContentDate, bi.ambit.nContentDate))
                    return 1;
                bo.ambit.nContentDate = static_cast<uint32_t>(n);
            }
            bo.TractamentVariable = bi.TractamentVariable;
            if (!lleugeres &&
                (AfegeixArbreQualitat(&bo.Qualitat, &bi.Qualitat, nullptr) ||
                 AfegeixArbreQualitat(&bo.QualitatHoritzontal, &bi.QualitatHoritzontal, nullptr)))
                return 1;
            if (bi.visible == BANDA_AMB_TAULES_JOIN)
            {
                // The tables come with the band, and so does the duty to delete temporary ones.
                if (sense_llinatge || !bi.NJoinTaules)
                    bo.visible = BANDA_VISIBLE;
                else
                {
                    AlliberaTaulesJoinBanda(&bo);
                    uint32_t n = 0;
                    if (CopiaTaulesAssociades(&bo.JoinTaules, &n, bi.JoinTaules, bi.NJoinTaules)) return 1;
                    bo.NJoinTaules = n;
                    bo.visible = BANDA_AMB_TAULES_JOIN;
                    bo.JoinTaulesTemporals = bi.JoinTaulesTemporals;
                    // Cleared in the input once the copy has succeeded, so that a single record is
                    // left in charge of deleting the temporary tables. If the copy fails, the
                    // input keeps that duty.
                    const_cast<BANDA_RASTER &>(bi).JoinTaulesTemporals = 0;
                }
            }
            else if (bo.visible != BANDA_AMB_TAULES_JOIN)
                bo.visible = bi.visible;
            // The first input ends here: it is the reference and is not compared with itself.
            continue;
        }
        // Checked before the names because the spectral description is copied on its own flag at
        // the end, whether or not the names agree.
        if (c.espectral && ComparaDescripcionsBanda(c.f->DescripcioBanda, bi.DescripcioBanda))
            c.espectral = false;
        if (!Iguals(c.f->NomCamp, bi.NomCamp))
        {
            // Bands of another name are another thing: nothing more is merged into this band.
            c.nom = false;
            break;
        }
        if (!Iguals(c.f->index, bi.index)) c.index = false;
        // A difference in one language drops the descriptor in all of them. A language the input
        // lacks reads as "", so it differs from a text in the first input.
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            if (!Iguals(DescriptorIdioma(p->MDSortida, *primera, *c.f, i),
                        DescriptorIdioma(p->MDSortida, e, bi, i)))
                c.descriptor = false;
        // Compared with the output, not with the first input. Once two treatments have clashed the
        // band stays quantitative continuous, even if a third input repeats the first one's
        // treatment.
        if (bi.TractamentVariable != bo.TractamentVariable)
            bo.TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
        if (!lleugeres)
        {
            FusionaArbresQualitat(&bo.Qualitat, &bi.Qualitat);
            FusionaArbresQualitat(&bo.QualitatHoritzontal, &bi.QualitatHoritzontal);
        }
        if (!lleugeres && bi.ambit.nContentDate)
        {
            size_t n = bo.ambit.nContentDate;
            if (AfegeixIntervalsDates(&bo.ambit.ContentDate, &n, bi.ambit.ContentDate, bi.ambit.nContentDate))
                return 1;
            bo.ambit.nContentDate = static_cast<uint32_t>(n);
        }
    }
    // No contributing input has this band: it stays as it was and gets no palette, which is not a
    // failure.
    if (!primera) return 0;
    if (SortidaRGB(p))
    {
        if (TextsBandesRGB(p, *primera)) return 1;
    }
    else if (c.nom)
    {
        // Index and descriptor are copied only under a shared name. When names differ, the texts
        // the output band already had remain.
        if (!CopiaTextMosaic(&bo.NomCamp, c.f->NomCamp)) return 1;
        if (c.index && !CopiaTextMosaic(&bo.index, c.f->index)) return 1;
        if (c.descriptor)
            for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
                CopiaCadenaLimitada(bo.descriptor[i], DescriptorIdioma(p->MDSortida, *primera, *c.f, i),
                                    sizeof bo.descriptor[i]);
    }
    if (c.espectral && CopiaDescripcioBanda(&bo.DescripcioBanda, c.f->DescripcioBanda)) return 1;
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
    {
        // The section uses the output's field name, so this must follow the copy of NomCamp. In an
        // output of several bands "b4" gives "COLOR_TEXT:b4"; a single band, or one with no name,
        // uses "COLOR_TEXT".
        const std::string paleta = PaletaEntrada(*primera, s);
        if (!paleta.empty())
            paletes->emplace_back(cs->n_bandes > 1 && bo.NomCamp ? std::string("COLOR_TEXT:") + bo.NomCamp
                                                                 : std::string("COLOR_TEXT"),
                                  paleta);
    }
    return 0;
}

// Summary, topic categories, responsible parties, geographic identifiers and dates of the first input that
// gave cells, where the output has none of its own.
int CopiaIdentitatCapa(METADADES_CAPA *md, const METADADES_CAPA *f)
{
    // Keywords, topic, summary and parties are taken only where the output has none. The update
    // dates are the exception: they are replaced in any case, so this must run before
    // AfegeixDatesCapa adds those of later inputs.
    if (md->Identificacio.n_keywords == 0 && f->Identificacio.n_keywords > 0 &&
        CopiaIdentifGeograficsMD(&md->Identificacio, &f->Identificacio))
        return 1;
    DESCRIPCIO_GENERAL_MD &d = md->DescripcioGeneral;
    if (md->Identificacio.topicCategory.presencia == 0)
        md->Identificacio.topicCategory = f->Identificacio.topicCategory;
    // The summary counts as missing only when it is blank in all its languages; a text in one of
    // them keeps the whole output summary.
    bool sense_resum = true;
    for (const char *t : d.summary.text)
        sense_resum = sense_resum && (!t || !*t);
    if (sense_resum)
    {
        AlliberaCadenaMultiidioma(&d.summary);
        if (DuplicaCadenaMultiidioma(&d.summary, &f->DescripcioGeneral.summary)) return 1;
    }
    if (d.nOrganismes == 0 && f->DescripcioGeneral.nOrganismes > 0 &&
        CopiaResponsables(f->DescripcioGeneral.Organismes, f->DescripcioGeneral.nOrganismes, &d.Organismes,
                          &d.nOrganismes))
        return 1;
    METAMETADADES_MD &m = md->MetaMetaDades;
    if (m.nOrganismes == 0 && f->MetaMetaDades.nOrganismes > 0 &&
        CopiaResponsables(f->MetaMetaDades.Organismes, f->MetaMetaDades.nOrganismes, &m.Organismes,
                          &m.nOrganismes))
        return 1;
    free(d.ActualizationDate);
    d.ActualizationDate = nullptr;
    size_t n = 0;
    if (f->DescripcioGeneral.nActualizationDate &&
        CopiaIntervalsDates(&d.ActualizationDate, &n, f->DescripcioGeneral.ActualizationDate,
                            f->DescripcioGeneral.nActualizationDate))
        return 1;
    d.nActualizationDate = static_cast<uint32_t>(n);
    return 0;
}

// Adds the update dates of a later input to those already gathered; an input without dates changes
// nothing.
int AfegeixDatesCapa(METADADES_CAPA *md, const METADADES_CAPA *e)
{
    DESCRIPCIO_GENERAL_MD &d = md->DescripcioGeneral;
    if (!e->DescripcioGeneral.nActualizationDate) return 0;
    size_t n = d.nActualizationDate;
    if (AfegeixIntervalsDates(&d.ActualizationDate, &n, e->DescripcioGeneral.ActualizationDate,
                              e->DescripcioGeneral.nActualizationDate))
        return 1;
    d.nActualizationDate = static_cast<uint32_t>(n);
    return 0;
}

// Of the platform and instrument, what the inputs do not share is emptied.
void BuidaTextsDiferentsPlataforma(PLATAFORMA_INSTRUMENT *o, const PLATAFORMA_INSTRUMENT *i)
{
    // Names are compared ignoring case, identifiers and scene numbers exactly. An emptied text
    // never comes back: path "198" against "197" becomes "", and a third input with "198" leaves
    // it empty.
    auto sense_cas = [](char *a, const char *b)
    {
        if (!KxIgualsSenseCas1252(a, b)) a[0] = '\0';
    };
    auto exacte = [](char *a, const char *b)
    {
        if (strcmp(a, b) != 0) a[0] = '\0';
    };
    sense_cas(o->MissionName, i->MissionName);
    sense_cas(o->PlatformFullName, i->PlatformFullName);
    sense_cas(o->PlatformShortName, i->PlatformShortName);
    exacte(o->PlatformSerialIdentifier, i->PlatformSerialIdentifier);
    sense_cas(o->InstrumentFullName, i->InstrumentFullName);
    sense_cas(o->InstrumentShortName, i->InstrumentShortName);
    exacte(o->TipusEscena, i->TipusEscena);
    exacte(o->PathNumber, i->PathNumber);
    exacte(o->RowNumber, i->RowNumber);
    exacte(o->FinalRowNumber, i->FinalRowNumber);
    if (o->RowNumberIsApprox != i->RowNumberIsApprox) o->RowNumberIsApprox = 0;
}

// Texts, dates and lineage of the layer, from the inputs that gave cells.
int CompletaCapa(PARAMETRES_MOSAIC *p)
{
    METADADES_CAPA *md = p->MDSortida;
    const bool lleugeres = (p->Opcions & MOSAIC_MD_LLEUGERES) != 0;
    const bool sense_llinatge = lleugeres || (p->Opcions & MOSAIC_SENSE_LLINATGE);
    bool primera = true;
    // Every language of the texts is merged on its own.
    std::string ambit[N_IDIOMES_CADENA_MULTIIDIOMA];
    // These starting texts survive only if no input contributes; otherwise the first one that does
    // overwrites them.
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        ambit[i] = md->Ambit.description.text[i] ? md->Ambit.description.text[i] : "";
    for (uint32_t k = p->EntradaReferencia; k < p->NEntradesAcceptades; k++)
    {
        const ENTRADA_MOSAIC &e = p->Entrades[k];
        if (!Aporta(e)) continue;
        if (!lleugeres)
        {
            for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            {
                const int j = SlotEntrada(md, e.MD, i);
                if (j < 0) continue;
                const char *comentari = e.MD->DescripcioGeneral.AspectesTecnics.comment.text[j];
                // Technical comments are gathered line by line from the contributing inputs, each
                // text going to the output slot of its own language.
                if (comentari && *comentari &&
                    AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, comentari, "\r\n",
                                           i))
                    return 1;
                // Titles are filled only where blank and from the first contributor, so a title
                // given in the request, already in slot 0, is kept.
                if (primera && EsCadenaEnBlanc(md->Identificacio.DatasetTitle[i]))
                    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[i],
                                        e.MD->Identificacio.DatasetTitle[j],
                                        sizeof md->Identificacio.DatasetTitle[i]);
            }
            if (primera && CopiaIdentitatCapa(md, e.MD)) return 1;
            if (!primera && AfegeixDatesCapa(md, e.MD)) return 1;
        }
        if (!sense_llinatge)
        {
            if (AfegeixProcessosLlinatge(&e.MD->Qualitat.llinatge, &md->Qualitat.llinatge)) return 1;
            // A reference to the record's pointer, so that allocating or freeing below changes the
            // record itself. Maintenance data are kept only while later inputs hold the same: one
            // that differs or has none removes them, and they are not created again.
            MANTENIMENT_CONTINGUT *&mo = md->DescripcioGeneral.ContentMaintenance;
            const MANTENIMENT_CONTINGUT *mi = e.MD->DescripcioGeneral.ContentMaintenance;
            if (primera && mi)
            {
                if (!mo && !(mo = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof *mo))))
                {
                    MostraSenseMemoria();
                    return 1;
                }
                AlliberaMantenimentContingut(mo);
                if (CopiaMantenimentContingut(mo, mi)) return 1;
            }
            else if (!primera && mo && (!mi || ComparaMantenimentContingut(mo, mi)))
            {
                AlliberaMantenimentContingut(mo);
                free(mo);
                mo = nullptr;
            }
            PLATAFORMA_INSTRUMENT *&po = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
            PLATAFORMA_INSTRUMENT *const &pi = e.MD->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
            if (primera)
            {
                // The first contributor's platform replaces the output's. Later ones can only
                // empty the texts that differ, and an input without platform data empties nothing.
                AlliberaPlataformaInstrumentMD(&po);
                if (pi && CopiaPlataformaInstrumentMD(&po, &pi)) return 1;
            }
            else if (po && pi)
                BuidaTextsDiferentsPlataforma(po, pi);
            for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            {
                const int j = SlotEntrada(md, e.MD, i);
                const char *d = j < 0 ? nullptr : e.MD->Ambit.description.text[j];
                const std::string de = d ? d : "";
                if (primera)
                    ambit[i] = de;
                else if (!de.empty() && !Iguals(ambit[i].c_str(), de.c_str()) &&
                         ambit[i].find(de) == std::string::npos)
                    ambit[i] = (ambit[i] + ", " + de).substr(0, 59);
            }
        }
        // Cleared at the end of the pass because both blocks above depend on it; inputs skipped by
        // Aporta don't use it up.
        primera = false;
    }
    if (!sense_llinatge)
    {
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            if (!CopiaTextMosaic(&md->Ambit.description.text[i],
                                 ambit[i].empty() ? nullptr : ambit[i].c_str()))
                return 1;
        // Registered after the loop, when the processes of the inputs are already in the lineage.
        if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, nullptr))
            return 1;
    }
    return 0;
}

// For GIF the name is built here: "map.gif" gives "mapI.rel". For other formats the data file name
// is passed on, and DonaRELMetaDades works out the ".rel" from it.
std::string NomRel(const PARAMETRES_MOSAIC *p, const char *fitxer)
{
    if (p->FormatSortida == FORMAT_MOSAIC_GIF)
    {
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, fitxer);
        return std::string(base) + "I.rel";
    }
    return fitxer;
}

// False when the palettes did not reach the disk (said where it failed).
bool EscriuPaletes(const std::vector<std::pair<std::string, std::string>> &paletes, const char *rel)
{
    for (const auto &[seccio, cami] : paletes)
    {
        char dir[MIDA_CAMI], relatiu[MIDA_CAMI];
        CopiaDirectoriDeCami(dir, sizeof dir, rel);
        CopiaCadenaLimitada(relatiu, cami.c_str(), sizeof relatiu);
        // Palettes are stored relative to the folder of the output's ".rel"; when no relative path
        // can be made, the path held in relatiu is stored.
        const char *r = FesCamiRelatiu(dir, relatiu);
        EscriuCadenaINI(seccio.c_str(), "Paleta", r ? r : relatiu, rel);
    }
    // The results of the single writes are not looked at, so success is decided by this flush,
    // which gives 0 when it went well. With no palettes there is nothing to flush.
    return paletes.empty() || DesaEscripturesIOblidaFitxerINI(rel) == 0;
}

// Writes the record to the data file `fitxer` and gives the ".rel" written in `escrit`. False
// when the record (the writer said why) or its palettes could not be written.
bool Desa(PARAMETRES_MOSAIC *p, const char *fitxer,
          const std::vector<std::pair<std::string, std::string>> &paletes, std::string *escrit)
{
    char rel[MIDA_CAMI] = "";
    const std::string nom = NomRel(p, fitxer);
    const uint32_t flags = p->OpcionsDesaMD | DESA_MD_DONANT_NO_ESCRIT;
    // The ".rel" is kept by the run's journal before it changes.
    uint32_t desat = DonaRELMetaDades(nom.c_str(), p->MDSortida, flags, rel);
    *escrit = rel[0] ? std::string(rel) : nom;
    if (desat != 0) return false;
    // Must stay between finding the name and writing: the journal needs the name, and has to keep
    // the file before it changes. A run without a journal skips this step.
    if (p->Proteccio && !p->Proteccio->Protegeix(rel)) return false;
    desat = DesaMetaDadesAlREL(nom.c_str(), rel, p->MDSortida, nullptr, flags);
    // A result with just the warning bit counts as written; any other bit is a failure.
    if (desat & ~DESA_MD_AVIS) return false;
    // Palettes come last because they are added to the file the record has just been written to.
    return EscriuPaletes(paletes, escrit->c_str());
}
} // namespace

// Needs the input states to be final, since they tell which inputs gave cells. A composite with no
// record or no bands gives 0 and writes nothing.
int CompletaMetaDadesMosaic(PARAMETRES_MOSAIC *p)
{
    METADADES_CAPA *md = p->MDSortida;
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(md);
    if (!md || !cs || cs->n_bandes == 0) return 0;
    // Set before the layer is completed: a null title leaves the slot blank, which lets
    // CompletaCapa fill it from the first contributor.
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], p->TitolResultat ? p->TitolResultat : "",
                        sizeof md->Identificacio.DatasetTitle[0]);
    std::vector<std::pair<std::string, std::string>> paletes;
    for (uint32_t b = 0; b < cs->n_bandes; b++)
        if (CompletaBanda(p, b, &paletes)) return 1;
    if (CompletaCapa(p)) return 1;
    ActualitzaMDDesDeBandes(md);

    std::string escrit;
    if (!p->NomsTesselles)
    {
        ActualitzaMDDesDeBandes(md);
        if (!cs->bandes[0].NomFitxer) return 0; // no image, no file to document
        if (!Desa(p, cs->bandes[0].NomFitxer, paletes, &escrit)) return 1;
    }
    else
    {
        // Each tile's record holds the tile's own cells and extent, in the same tiling the
        // writers used; the whole record is put back afterwards.
        struct DESAT
        {
            ENVOLUPANT env;
            int32_t columnes, files;
            char *fitxer;
        };
        // The whole image's extent, size and file name, band by band. The name is kept as a
        // pointer because the loop lends the bands the tile names without copying them; the
        // original must be back before the record is used or freed elsewhere.
        std::vector<DESAT> desats(cs->n_bandes);
        for (uint32_t b = 0; b < cs->n_bandes; b++)
            desats[b] = {cs->bandes[b].ambit.EXTENT, cs->bandes[b].columns, cs->bandes[b].rows,
                         cs->bandes[b].NomFitxer};
        const ENVOLUPANT ambit_md = md->Ambit.EXTENT, global_md = md->Ambit.AmbitGlobal;
        bool desat = true;
        // Tiles are numbered along each row, from the top: with 3 tiles across, i = 1 and j = 2 is
        // t = 7. NomsTesselles has to follow that order.
        for (uint32_t j = 0, t = 0; j < p->NTessellesY; j++)
            for (uint32_t i = 0; i < p->NTessellesX; i++, t++)
            {
                for (uint32_t b = 0; b < cs->n_bandes; b++)
                {
                    BANDA_RASTER &bo = cs->bandes[b];
                    const DESAT &d = desats[b];
                    // The size of a cell, worked out from the saved whole extent, as the band's
                    // own one changes with each tile. An image with no columns gives 0 instead of
                    // a division by zero.
                    const double cx = d.columnes ? (d.env.MaxX - d.env.MinX) / d.columnes : 0;
                    const double cy = d.files ? (d.env.MaxY - d.env.MinY) / d.files : 0;
                    // Integer division, with the rest going to the last tile: 1000 columns in 3
                    // tiles give w = 333. At 10 units a cell from MinX = 0, the tiles start at 0,
                    // 3330 and 6660, and the last ends at MaxX, 334 columns on.
                    const int32_t w = d.columnes / static_cast<int32_t>(p->NTessellesX);
                    const int32_t h = d.files / static_cast<int32_t>(p->NTessellesY);
                    bo.columns = DonaAmpladaTessellaMosaic(p, d.columnes, i);
                    bo.rows = DonaAlcadaTessellaMosaic(p, d.files, j);
                    bo.ambit.EXTENT.MinX = d.env.MinX + cx * i * w;
                    bo.ambit.EXTENT.MaxX =
                        i + 1 == p->NTessellesX ? d.env.MaxX : bo.ambit.EXTENT.MinX + cx * w;
                    // Rows run downwards, so tiles are measured from MaxY, and the bottom one ends
                    // exactly at MinY, free of rounding.
                    bo.ambit.EXTENT.MaxY = d.env.MaxY - cy * j * h;
                    bo.ambit.EXTENT.MinY =
                        j + 1 == p->NTessellesY ? d.env.MinY : bo.ambit.EXTENT.MaxY - cy * h;
                    bo.NomFitxer = p->NomsTesselles[t];
                }
                // The layer's extent and size follow the first band, so that the tile's record
                // agrees with its bands.
                md->Ambit.EXTENT = md->Ambit.AmbitGlobal = cs->bandes[0].ambit.EXTENT;
                md->DescripcioGeneral.AspectesTecnics.columns = cs->bandes[0].columns;
                md->DescripcioGeneral.AspectesTecnics.rows = cs->bandes[0].rows;
                // After a tile that failed the others are not written; the record is put back.
                desat = desat && Desa(p, p->NomsTesselles[t], paletes, &escrit);
            }
        for (uint32_t b = 0; b < cs->n_bandes; b++)
        {
            cs->bandes[b].ambit.EXTENT = desats[b].env;
            cs->bandes[b].columns = desats[b].columnes;
            cs->bandes[b].rows = desats[b].files;
            cs->bandes[b].NomFitxer = desats[b].fitxer;
        }
        md->Ambit.EXTENT = ambit_md;
        md->Ambit.AmbitGlobal = global_md;
        md->DescripcioGeneral.AspectesTecnics.columns = cs->bandes[0].columns;
        md->DescripcioGeneral.AspectesTecnics.rows = cs->bandes[0].rows;
        ActualitzaMDDesDeBandes(md);
        // Reported only now, with the whole record back in place.
        if (!desat) return 1;
    }
    // Gives the last ".rel" written, which for tiles is that of the last one. The string belongs
    // to p; the previous one is freed first, and if memory runs out the field is left null.
    if ((p->Opcions & MOSAIC_RETORNA_NOMS) && !escrit.empty())
    {
        free(p->NomRelSortida);
        if (!(p->NomRelSortida = strdup(escrit.c_str())))
        {
            MostraSenseMemoria();
            return 1;
        }
    }
    return 0;
}
