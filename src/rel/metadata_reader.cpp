// The entry of the metadata reader: locating the ".rel", choosing the road, the version gate and
// the steps of a full reading in order, every end through the one exit.
#include "rel/metadata_reader.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_delegation.h"
#include "rel/metadata_reader_steps.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_settings.h"
#include "rel/metadata_versions.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"
#include "win32/types.h"
#include "win32/ui.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{
bool EsNomECWP(const char *cami)
{
    return strlen(cami) >= 7 && KxIgualsSenseCas1252(std::string(cami, 7), "ecwp://");
}

char *Duplica(const char *text)
{
    char *c = static_cast<char *>(malloc(strlen(text) + 1));
    if (c) memcpy(c, text, strlen(text) + 1);
    return c;
}

// The extension of a path when it has at most 6 characters, else empty.
std::string ExtensioCurta(const char *cami)
{
    char ext[7];
    if (!DonaExtensio(ext, sizeof ext, cami)) return "";
    return ext;
}

const uint32_t SENSE_REL = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
const uint32_t SENSE_MEMORIA = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;

// The reader's own copy of the ".rel" path; 0, or the mask that ends the reading.
uint32_t CopiaREL(LECTURA_MD *l, const char *rel)
{
    l->rel = Duplica(rel);
    if (l->rel) return 0;
    MostraErrorMissatge(msg_general::No_mem);
    return SENSE_MEMORIA;
}

// The ".rel" path, the suffix letter and the kind flags; 0, or the mask that ends the reading.
uint32_t LocalitzaREL(LECTURA_MD *l, const char *cami)
{
    if (EsNomECWP(cami))
    {
        l->sufix = 'W';
        return CopiaREL(l, "");
    }
    char absolut[MIDA_CAMI];
    if (KxIgualsSenseCas1252(ExtensioCurta(cami), "rel"))
    {
        if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaLimitada(absolut, cami, sizeof absolut);
        if (uint32_t m = CopiaREL(l, absolut)) return m;
        if (EsRELNomesDeTaula(l->rel))
            l->es_taula = true;
        else if (TeFitxerRELPropi(l->rel))
            l->rel_propi = true;
        else if (EsCapaGeoDatabaseSDE(l->rel))
            l->es_sde = true;
        else if (EsCapaGeoDatabaseSDO(l->rel))
            l->es_sdo = true;
        else
        {
            const char *sufix = DonaSufixDeNomRel(l->rel, false);
            l->sufix = sufix ? sufix[0] : 0;
        }
        return 0;
    }
    const char *extensio_dades = DonaExtensioDadesDeExtensio(ExtensioCurta(cami).c_str());
    char dades[MIDA_CAMI];
    if (!EsCadenaEnBlanc(extensio_dades))
    {
        char sense[MIDA_CAMI];
        CopiaCamiSenseExtensio(sense, sizeof sense, cami);
        AfegeixCadenaLimitada(sense, extensio_dades, sizeof sense);
        if (!DonaCamiAbsolut(dades, sense)) CopiaCadenaLimitada(dades, sense, sizeof dades);
    }
    else if (!DonaCamiAbsolut(dades, cami))
        CopiaCadenaLimitada(dades, cami, sizeof dades);
    const char *sufix = nullptr;
    const char *rel = (l->flags & LLEGEIX_MD_CERCA_REL)
                          ? DonaNomFitxerRelCercant(dades, &sufix, true, true)
                          : DonaNomFitxerRel(dades, &sufix, true);
    if (!rel || EsCadenaEnBlanc(rel)) return SENSE_REL;
    l->sufix = sufix ? sufix[0] : 0;
    return CopiaREL(l, rel);
}

bool EsLletraImatge(char c)
{
    return c && strchr("JG2CSBW", c) != nullptr;
}

// 0 go on; otherwise the mask that ends the reading.
uint32_t PortaVersio(const char *rel)
{
    uint32_t versio = LlegeixVersMetaDades(rel);
    if (versio > 5)
    {
        MostraErrorFormat("%s\n%s %s\n", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                          DonaTextMissatge(msg_general::Fitxer_versio_posterior).c_str(),
                          DonaTextMissatge(msg_general::Cal_actualitzar_programa).c_str());
        return SENSE_REL;
    }
    if (versio == 5 && LlegeixSubVersMetaDades(rel) > 0)
    {
        std::string text = std::string(rel) + ":\n\n" +
                           DonaTextMissatge(msg_general::Fitxer_versio_posterior_pot_fallar) + " " +
                           DonaTextMissatge(msg_general::Segur_q_vols_continuar) + "\n";
        if (CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA,
                          MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO) != IDYES)
            return SENSE_REL;
    }
    return 0;
}

// Steps 7 to 13 of a full reading, on a record whose parents are settled.
void LlegeixSeccionsMD(LECTURA_MD *l)
{
    if (LlegeixConfiguracioMD(l->rel, l->md, l->flags) != 0) l->mascara |= MD_LLEGIDA_AVIS;
    LlegeixObjectesMD(l);
    if (!LlegeixAspectesTecnicsMD(l)) return;
    if (!l->rel_propi && !LlegeixAmbitISistRefMD(l)) return;
    LlegeixTaulesMD(l);
    if (!LlegeixIdentificacioMD(l)) return;
    if (!l->rel_propi) DonaOperacionsTipusCapaMD().LlegeixSistRefTopologia(l->md, l->rel, &l->mascara);
}

// The old documentation records of a usable record, made from it; a merged series gets none.
void DonaDocsMD(LECTURA_MD *l, void **docs, bool fusionat)
{
    if (!docs || (l->mascara & MD_LLEGIDA_NO_USABLE) || !l->md) return;
    if (fusionat && l->md->hierarchyLevel == NIVELL_JERARQUIC_SERIE) return;
    const OPERACIONS_TIPUS_CAPA_MD &operacions = DonaOperacionsTipusCapaMD();
    if (l->md->DescripcioGeneral.objects == 'I')
        *docs = operacions.CreaDocsRaster(l->md, l->rel);
    else
        *docs = operacions.CreaDocVector(l->md, l->rel);
}
} // namespace

namespace
{
uint32_t LlegeixMetaDadesCami(const char *cami, METADADES_CAPA **md, void **docs, uint32_t flags)
{
    if (md) *md = nullptr;
    if (docs) *docs = nullptr;
    if (!cami || !md) return SENSE_REL;

    LECTURA_MD l{};
    l.flags = flags;
    // Memory running out in a step goes on as std::bad_alloc: what the exits release goes with it,
    // and so does the caller's record, which is left null.
    struct SORTIDA_EXCEPCIONAL
    {
        LECTURA_MD &l;
        METADADES_CAPA **md;
        const int excepcions = std::uncaught_exceptions();
        ~SORTIDA_EXCEPCIONAL()
        {
            if (std::uncaught_exceptions() == excepcions) return;
            free(l.rel);
            AlliberaMetaDades(l.md_propi);
            AlliberaMetaDades(*md);
            *md = nullptr;
        }
    } sortida{l, md};
    if (uint32_t m = LocalitzaREL(&l, cami)) return SurtLlegeixMetaDades(m, l.rel, nullptr);

    // The road.
    const bool ecwp = EsNomECWP(cami);
    // Raster and vector layers without a current ".rel" are read from their old documentation.
    // A ".rel" given by name without a data letter has no such road: it is read in full.
    if (!ecwp && l.sufix && !EsVersMetaDadesAlmenys4(l.rel) && !EsLletraImatge(l.sufix) &&
        !KxIgualsSenseCas1252(ExtensioCurta(cami), "gif") && l.sufix != 'F')
    {
        LlegeixCamiDocumentacioMD(&l, cami, md, docs);
        return SurtLlegeixMetaDades(l.mascara, l.rel, nullptr);
    }
    if (ecwp || ComprovaAccesFitxer(l.rel, 0) != 0)
    {
        LlegeixCamiImatgeMD(&l, cami, md);
        if (l.md) DonaDocsMD(&l, docs, false);
        return SurtLlegeixMetaDades(l.mascara, l.rel, nullptr);
    }

    uint32_t porta = PortaVersio(l.rel);
    if (porta) return SurtLlegeixMetaDades(porta, l.rel, nullptr);

    // 1. A delegation names the file that holds this layer's metadata.
    if (LlegeixDelegacioMD(&l, md))
    {
        DonaDocsMD(&l, docs, false);
        return SurtLlegeixMetaDades(l.mascara, l.rel, nullptr);
    }

    // 2. The record.
    *md = CreaMetaDades();
    if (!*md) return SurtLlegeixMetaDades(SENSE_MEMORIA, l.rel, nullptr);
    l.md = *md;

    // 3. Database layers and own-.rel references.
    if (!LlegeixCapaBDORELPropiMD(&l)) return SurtLlegeixMetaDades(l.mascara, l.rel, l.md_propi);

    // 4. and 5. The hierarchy level.
    if (LlegeixNivellJerarquicREL(l.rel, &l.md->hierarchyLevel, &l.md->hierarchyLevelName) != 0)
        return SurtLlegeixMetaDades(SENSE_REL, l.rel, l.md_propi);
    if (l.md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && !l.sufix && !l.es_taula && !l.rel_propi && !l.es_sde &&
        !l.es_sdo)
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, l.rel);
        return SurtLlegeixMetaDades(SENSE_REL, l.rel, l.md_propi);
    }

    // 6. The parents; a member merged with them is complete.
    const OPERACIONS_TIPUS_CAPA_MD &operacions = DonaOperacionsTipusCapaMD();
    operacions.LlegeixCamiPare(l.md, l.rel);
    int pares = operacions.LlegeixParesJerarquia(md, l.rel, l.flags, &l.mascara);
    l.md = *md;
    if (pares == PARES_MD_FUSIONAT)
    {
        DonaDocsMD(&l, docs, true);
        operacions.AcabaParesJerarquia(l.md, l.flags);
    }
    if (pares != PARES_MD_CONTINUA || !l.md) return SurtLlegeixMetaDades(l.mascara, l.rel, l.md_propi);

    LlegeixSeccionsMD(&l);

    // 14. The table's record completed from the layer's own ".rel".
    if (!CompletaDesDeRELPropiMD(&l)) return SurtLlegeixMetaDades(l.mascara, l.rel, l.md_propi);

    // 15. Old documentation records.
    DonaDocsMD(&l, docs, false);
    return SurtLlegeixMetaDades(l.mascara, l.rel, l.md_propi);
}
} // namespace

// A read of the INI layer that failed (out of memory, a ".rel" that exists and cannot be read) is
// not a missing key: the record would lack what the file holds, and a writer that saves it again
// would lose that.
uint32_t LlegeixMetaDades(const char *cami, METADADES_CAPA **md, void **docs, uint32_t flags)
{
    const uint64_t fallades = DonaFalladesINI();
    uint32_t r = LlegeixMetaDadesCami(cami, md, docs, flags);
    if (DonaFalladesINI() != fallades) r |= MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;
    return r;
}
