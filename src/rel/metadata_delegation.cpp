// Delegations, own-.rel references and database layers of the metadata reader.
#include "rel/metadata_delegation.h"

#include "docrel/alternative_rel.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_steps.h"
#include "rel/metadata_record.h"
#include "rel/point_table_metadata.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "win32/codepages.h"
#include "win32/types.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The ".rel" files whose delegation or own reference is being followed, outermost first.
std::vector<std::string> g_cadena;

// Each failure mask joins its cause to MD_LLEGIDA_NO_USABLE, so a caller that tests just usability
// still sees the failure.
const uint32_t SENSE_REL = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
const uint32_t SENSE_MEMORIA = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;

// A path that cannot be made absolute is returned as given, so the chain comparisons still have a
// text to work with.
std::string Absolut(const char *cami)
{
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, cami)) return cami;
    return absolut;
}

// The comparison is textual and ignores case in code page 1252, so both sides must have gone
// through Absolut first; two relative spellings of one file would not match here.
bool EsALaCadena(const std::string &cami)
{
    for (const std::string &c : g_cadena)
        if (KxIgualsSenseCas1252(c, cami)) return true;
    return false;
}

const char *const TIPUS_BDPNT = "Tipus_BDPNT_f";

// The information box about a point-table donor of another hierarchy level. False: out of
// memory (message shown).
bool AvisaNivellDonant(const METADADES_CAPA *md, const char *donant, const char *rel)
{
    uint16_t missatge_nivell = md->hierarchyLevel == NIVELL_JERARQUIC_SERIE ? msg_general::T_Serie : msg_general::T_Capa;
    std::string nom_nivell;
    // The position in NOMS_NIVELL_JERARQUIC is itself the hierarchyLevelName value, so the pointer
    // difference serves as the key. Without a match the name stays empty and the box is still
    // shown.
    for (const NOM_NIVELL_JERARQUIC &n : NOMS_NIVELL_JERARQUIC)
        if (&n - NOMS_NIVELL_JERARQUIC == md->hierarchyLevelName) nom_nivell = DonaTextMissatge(n.missatge);
    std::string text = FormataMissatge(msg_general::Esperava_nivell_s_nom_nivell_s,
                                       DonaTextMissatge(msg_general::T_Capa).c_str(),
                                       DonaTextMissatge(msg_general::T_CapaFullPntDeTaula).c_str());
    text += "\r\n\r\n";
    std::string nom_donant = DonaNomFitxerDeCami(donant);
    std::string nom_rel = DonaNomFitxerDeCami(rel);
    text += FormataMissatge(msg_general::Donant_s_seccio_s_de_s_te_nivell_s_nom_s, nom_donant.c_str(),
                            "DONA_METADADES", nom_rel.c_str(), DonaTextMissatge(missatge_nivell).c_str(),
                            nom_nivell.c_str());
    text += "\r\n\r\n";
    text += FormataMissatge(msg_general::Es_permet_continuar_cal_corregir_divergencia_s,
                            DonaTextMissatge(msg_general::T_nivell_jerarquic_donant).c_str());
    if (text.size() > 1023) text.resize(1023);
    MostraInformacio(text.c_str());
    return true;
}

// The test of `c` comes first because strchr also finds the closing zero of the string: a name
// without suffix, held as 0, would otherwise count as an image letter.
bool EsLletraImatgeRelPropi(char c)
{
    return c && strchr("IJG2CSWFB", c) != nullptr;
}

// A database-layer block of `tipus` with a zeroed descriptor; false: out of memory (shown).
bool CreaCapaBD(METADADES_CAPA *md, uint8_t tipus)
{
    md->CapaBD = static_cast<CAPA_BD_MD *>(calloc(1, sizeof(CAPA_BD_MD)));
    if (!md->CapaBD)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    md->CapaBD->tipus = tipus;
    if (tipus == CAPA_BD_MD_SDE)
    {
        CAPA_SDE *capa = static_cast<CAPA_SDE *>(calloc(1, sizeof(CAPA_SDE)));
        if (capa) InicialitzaCapaSDE(capa);
        md->CapaBD->capa = capa;
    }
    else
    {
        CAPA_SDO *capa = static_cast<CAPA_SDO *>(calloc(1, sizeof(CAPA_SDO)));
        if (capa) InicialitzaCapaSDO(capa);
        md->CapaBD->capa = capa;
    }
    // Both branches leave `capa` null when their allocation fails, so one check serves the two.
    // The outer block is then released and CapaBD reset, so the record never keeps a block without
    // a descriptor.
    if (md->CapaBD->capa) return true;
    free(md->CapaBD);
    md->CapaBD = nullptr;
    MostraErrorMissatge(msg_general::No_mem);
    return false;
}
} // namespace

uint32_t SegueixRELMD(const char *origen, const char *desti, const char *seccio, const char *clau,
                      METADADES_CAPA **md, uint32_t flags)
{
    std::string o = Absolut(origen);
    std::string d = Absolut(desti);
    // `o` is not on the chain yet, so a file that names itself needs its own comparison. A longer
    // loop is caught by the chain: A refers to B and puts A on it; while B is read, its reference
    // back to A finds A there and is refused. With 16 files on the chain, the next reference is
    // refused too.
    if (g_cadena.size() >= MAX_CADENA_DELEGACIONS_MD || KxIgualsSenseCas1252(o, d) || EsALaCadena(d))
    {
        MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau, seccio, origen);
        return SENSE_REL;
    }
    // The push and the pop must enclose the reading, because references met inside
    // LlegeixMetaDades come back to this function and compare themselves with what is on the chain
    // at that moment.
    g_cadena.push_back(o);
    uint32_t mascara = LlegeixMetaDades(desti, md, nullptr, flags);
    g_cadena.pop_back();
    return mascara;
}

void ReiniciaCadenaDelegacionsMD()
{
    g_cadena.clear();
}

// False means just that no donor is named and the normal reading goes on. Once a name is found the
// result is true even after a failure, and the outcome has to be taken from l->mascara.
bool LlegeixDelegacioMD(LECTURA_MD *l, METADADES_CAPA **md)
{
    char nom[512];
    LlegeixCadenaINI("DONA_METADADES", "NomFitxer", "", nom, sizeof nom, l->rel);
    if (nom[0] == '\0') return false;
    char donant[MIDA_CAMI];
    ResolNomDesDeREL(donant, nom, l->rel);
    char tipus[512];
    LlegeixCadenaINI("DONA_METADADES", "TipusDonaMetaDades", "", tipus, sizeof tipus, l->rel);
    const bool punts = strcmp(tipus, TIPUS_BDPNT) == 0;

    // For a point-table donor the tables are left out of the donor's reading;
    // LlegeixMDPuntsDeTaula then works on the same record with the caller's unchanged flags.
    l->mascara |= SegueixRELMD(l->rel, donant, "DONA_METADADES", "NomFitxer", md,
                               punts ? (l->flags | LLEGEIX_MD_SENSE_TAULES) : l->flags);
    l->md = *md;
    // The donor's reading may set other bits and still leave a record; in that case the donor data
    // is attached all the same.
    if ((l->mascara & (MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_SENSE_REL)) || !l->md) return true;
    // A donor of another level causes a warning and nothing more: the result is not used and the
    // reading continues.
    if (punts && (l->md->hierarchyLevel != NIVELL_JERARQUIC_CAPA ||
                  l->md->hierarchyLevelName != NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA))
        AvisaNivellDonant(l->md, donant, l->rel);
    l->md->DonaMetaDades = static_cast<DONANT_MD *>(calloc(1, sizeof(DONANT_MD)));
    if (!l->md->DonaMetaDades)
    {
        MostraErrorMissatge(msg_general::No_mem);
        l->mascara |= MD_LLEGIDA_SENSE_MEMORIA;
        return true;
    }
    CopiaCadenaLimitada(l->md->DonaMetaDades->NomFitxer, donant, sizeof l->md->DonaMetaDades->NomFitxer);
    l->md->DonaMetaDades->TipusDonaMetaDades = punts ? 1 : 0;
    if (punts) l->mascara |= LlegeixMDPuntsDeTaula(l->rel, l->md, l->flags);
    return true;
}

bool LlegeixCapaBDORELPropiMD(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    if (l->es_sde || l->es_sdo)
    {
        if (!CreaCapaBD(md, l->es_sde ? CAPA_BD_MD_SDE : CAPA_BD_MD_SDO))
        {
            l->mascara |= SENSE_MEMORIA;
            return false;
        }
        // The layer is opened on its server by the server's own reader (registered from above).
        const OPERACIONS_CAPA_SDO &sdo = DonaOperacionsCapaSDO();
        // The reader functions are optional. When none is registered for the layer's server,
        // control falls through to the "not implemented" message below, with the same mask as a
        // layer that could not be opened.
        if (l->es_sdo && sdo.LlegeixRELCapaSDO)
        {
            if (sdo.LlegeixRELCapaSDO(l->rel, 0, static_cast<CAPA_SDO *>(md->CapaBD->capa)) == 0) return true;
            l->mascara |= MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE;
            return false;
        }
        const OPERACIONS_LECTOR_CAPA_SDE &sde = DonaOperacionsLectorCapaSDE();
        if (l->es_sde && sde.ObreCapaSDE)
        {
            if (sde.ObreCapaSDE(l->rel, nullptr, 0, static_cast<CAPA_SDE *>(md->CapaBD->capa)) == 0)
                return true;
            l->mascara |= MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE;
            return false;
        }
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), l->rel);
        l->mascara |= MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE;
        return false;
    }
    if (!l->rel_propi) return true;

    LlegeixCadenaINI("METADADES", "FitxerRELPropi", "", md->FitxerRELPropi, sizeof md->FitxerRELPropi, l->rel);
    if (EsCadenaEnBlanc(md->FitxerRELPropi))
    {
        l->mascara |= SENSE_REL;
        return false;
    }
    char propi[MIDA_CAMI];
    ResolNomDesDeREL(propi, md->FitxerRELPropi, l->rel);
    // The name as written in the ".rel" is replaced by its resolved path, which the suffix test,
    // the file check and the reading below all use.
    CopiaCadenaLimitada(md->FitxerRELPropi, propi, sizeof md->FitxerRELPropi);
    const char *sufix = DonaSufixDeNomRel(md->FitxerRELPropi, false);
    l->sufix = sufix ? sufix[0] : 0;
    if (EsLletraImatgeRelPropi(l->sufix))
    {
        MostraErrorMissatge(msg_general::FitxerRELPropi_no_pot_ser_imatge);
        l->mascara |= SENSE_REL;
        return false;
    }
    // The name has been resolved and its kind checked, but the file is neither tested nor read.
    // CompletaDesDeRELPropiMD tests the same flag and so expects no own record.
    if (l->flags & LLEGEIX_MD_SENSE_PARES) return true;
    if (ComprovaFitxerLlegible(md->FitxerRELPropi, true) != 0)
    {
        l->mascara |= SENSE_REL;
        return false;
    }
    // The own record goes to l->md_propi and not into l->md; the two are joined later by
    // CompletaDesDeRELPropiMD.
    uint32_t m = SegueixRELMD(l->rel, md->FitxerRELPropi, "METADADES", "FitxerRELPropi", &l->md_propi, l->flags);
    l->mascara |= m;
    // The test uses `m` and not l->mascara, so bits set by earlier steps do not end the reading
    // here.
    return !(m & (MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE));
}

bool CompletaDesDeRELPropiMD(LECTURA_MD *l)
{
    // Three cases have nothing to complete and count as success: no own ".rel", parents left out,
    // or no own record read.
    if (!l->rel_propi || (l->flags & LLEGEIX_MD_SENSE_PARES) || !l->md_propi) return true;
    if (CompletaMDDesDeRELPropi(l->md, l->md_propi) == 0) return true;
    l->mascara |= MD_LLEGIDA_NO_USABLE;
    return false;
}
