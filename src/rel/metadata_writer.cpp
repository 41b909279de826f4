// The entry of the ".rel" writer: which file, which layout (REL 4, old documentation or both), the
// guard against losing bands that the file on disk describes, and the old documentation files.
#include "rel/metadata_writer.h"

#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "rel/rel_creation_parameters.h"
#include "rel/table_rel1.h"
#include "win32/codepages.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "metadata_writer";

const CONJUNT_BANDES *Bandes(const METADADES_CAPA *md)
{
    if (md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
}

uint32_t NBandes(const METADADES_CAPA *md)
{
    const CONJUNT_BANDES *c = Bandes(md);
    return c ? c->n_bandes : 0;
}

const char *FitxerBanda(const METADADES_CAPA *md, uint32_t i)
{
    const char *f = Bandes(md)->bandes[i].NomFitxer;
    return f ? f : "";
}

bool EsExtensio(const char *cami, const char *extensio)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, cami);
    return KxIgualsSenseCas1252(ext[0] == '.' ? ext + 1 : ext, extensio);
}

const char *NomSenseCarpeta(const char *cami)
{
    const char *nom = cami;
    for (const char *p = cami; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') nom = p + 1;
    return nom;
}

// The ".rel" common to the bands: band 0's folder, the longest prefix of every band's file name
// (without extension) and the suffix; empty when the names share no prefix.
std::string NomComuBandes(const METADADES_CAPA *md, const char *sufix)
{
    const uint32_t n = NBandes(md);
    std::string prefix = NomSenseCarpeta(FitxerBanda(md, 0));
    for (uint32_t i = 1; i < n && !prefix.empty(); i++)
    {
        const char *nom = NomSenseCarpeta(FitxerBanda(md, i));
        size_t k = 0;
        while (k < prefix.size() && nom[k] && KxMajuscula1252(prefix[k]) == KxMajuscula1252(nom[k]))
            k++;
        prefix.resize(k);
    }
    const size_t punt = prefix.rfind('.');
    if (punt != std::string::npos) prefix.resize(punt);
    if (prefix.empty()) return "";
    const char *banda0 = FitxerBanda(md, 0);
    return std::string(banda0, NomSenseCarpeta(banda0) - banda0) + prefix + (sufix ? sufix : "");
}

bool EsSufix(const char *sufix, const char *constant)
{
    return sufix && KxIgualsSenseCas1252(sufix, constant);
}

} // namespace

uint32_t EscriuDocumentacioAntiga(const char *rel, METADADES_CAPA *md, void *docs, uint32_t flags)
{
    if (!rel || !md) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    // Without the caller's records, they are made from the metadata record for this writing.
    const OPERACIONS_TIPUS_CAPA_MD &operacions = DonaOperacionsTipusCapaMD();
    const bool raster = md->DescripcioGeneral.objects == 'I';
    uint32_t mascara = 0;
    if (raster)
    {
        DOC_RASTER *propis = docs ? nullptr : operacions.CreaDocsRaster(md, rel);
        if (!docs && !propis) return DESA_MD_NO_ESCRIT;
        mascara = operacions.EscriuDocsRaster(md, propis ? propis : static_cast<DOC_RASTER *>(docs));
        operacions.AlliberaDocsRaster(propis, operacions.NombreDocs(md));
    }
    else
    {
        DOC_VECTOR *propi = docs ? nullptr : operacions.CreaDocVector(md, rel);
        if (!docs && !propi) return DESA_MD_NO_ESCRIT;
        mascara = operacions.EscriuDocVector(rel, propi ? propi : static_cast<DOC_VECTOR *>(docs));
        AlliberaDocVector(propi);
    }
    if (mascara) return mascara;
    if (!(flags & DESA_MD_SENSE_TAULA) && !raster && md->TaulaBD.tipus != TAULA_BD_BUIDA && md->TaulaBD.taula)
    {
        const CONJUNT_BANDES *c = Bandes(md);
        if (c && c->n_bandes && c->bandes[0].NomFitxer && EsExtensio(c->bandes[0].NomFitxer, "vec")) return 0;
        uint32_t f = 0;
        if (flags & DESA_MD_NOMES_REL4) f |= REL_TAULA_MAI_REL1;
        if (flags & DESA_MD_NOMES_DOC) f |= REL_TAULA_SEMPRE_REL1;
        if (EscriuTaulaAlREL(rel, &md->TaulaBD, f, md) == -1) mascara |= DESA_MD_ERROR_TAULA;
    }
    return mascara;
}

int ComprovaBandesNoDescrites(const char *rel, int mode, const void *dades, uint32_t n, bool pregunta)
{
    if (!rel || !dades || (mode != 1 && mode != 2) || (mode == 2 && n == 0)) return BANDES_MD_ARGUMENTS;
    if (ComprovaAccesFitxer(rel, 0) != 0 || !EsREL4(rel)) return BANDES_MD_CONTINUA;
    METADADES_CAPA *disc = nullptr;
    const uint32_t r = LlegeixMetaDades(rel, &disc, nullptr, LLEGEIX_MD_SENSE_PARES);
    if (!disc || (r & MD_LLEGIDA_NO_USABLE))
    {
        AlliberaMetaDades(disc);
        return BANDES_MD_CONTINUA;
    }
    std::vector<std::string> noves;
    if (mode == 1)
    {
        const METADADES_CAPA *md = static_cast<const METADADES_CAPA *>(dades);
        for (uint32_t i = 0; i < NBandes(md); i++) noves.push_back(FitxerBanda(md, i));
    }
    else
    {
        const char *const *noms = static_cast<const char *const *>(dades);
        for (uint32_t i = 0; i < n; i++) noves.push_back(noms[i] ? noms[i] : "");
    }
    std::vector<std::string> perdudes;
    int resultat = BANDES_MD_CONTINUA;
    for (uint32_t i = 0; i < NBandes(disc) && resultat == BANDES_MD_CONTINUA; i++)
    {
        const char *f = FitxerBanda(disc, i);
        bool trobada = false;
        for (const std::string &nova : noves)
        {
            const uint8_t igual = EsMateixFitxer(f, nova.c_str(), false, nullptr);
            if (igual == 2)
            {
                MostraSenseMemoria();
                resultat = BANDES_MD_SENSE_MEMORIA;
                break;
            }
            if (igual == 1)
            {
                trobada = true;
                break;
            }
        }
        if (!trobada) perdudes.push_back(f);
    }
    AlliberaMetaDades(disc);
    if (resultat != BANDES_MD_CONTINUA || perdudes.empty()) return resultat;
    if (!pregunta) return BANDES_MD_NO_ESCRIURE;
    std::string text = DonaTextMissatge(msg_general::Bandes_no_descrites_a_escriure) + " " +
                       DonaTextMissatge(msg_general::Informacio_bandes_es_perdra) + ":\n\n";
    for (const std::string &f : perdudes) text += "    " + f + "\n";
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    text += "\n" + DonaTextMissatge(msg_general::Segur_q_vols_continuar);
    KX_FI_SENSE_AVIS_RESTRICT
    const int resposta = CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA,
                                       MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDYES);
    return resposta == IDYES ? BANDES_MD_CONTINUA : BANDES_MD_NO_ESCRIURE;
}

namespace
{
// Where DesaMetaDades writes: the ".rel", its kind's suffix (null for none) and whether the path
// given was the ".rel" itself.
struct DESTI_REL
{
    std::string rel;
    const char *sufix = nullptr;
    bool es_rel = false;
};

// The ".rel" of the path `cami` (`absolut` its absolute form): itself, or a data file's, which a
// multiband raster's search finds (`cerca`) or `d.rel` already holds. 0, or the mask of a path
// that names none (after its message).
uint32_t TriaREL(const char *cami, const char *absolut, const METADADES_CAPA *md, uint32_t flags, bool cerca,
                 DESTI_REL &d)
{
    d.es_rel = EsExtensio(cami, "rel");
    const bool multibanda = md->DescripcioGeneral.objects == 'I' && NBandes(md) > 1;
    if (d.es_rel)
    {
        if (cerca) d.rel = absolut;
        d.sufix = !EsCadenaEnBlanc(md->FitxerRELPropi) ? DonaSufixRelDeFitxerRel(md->FitxerRELPropi, false)
                                                       : DonaSufixRelDeFitxerRel(absolut, false);
    }
    else
    {
        if (multibanda)
        {
            bool es_banda = false;
            for (uint32_t i = 0; i < NBandes(md) && !es_banda; i++)
            {
                const uint8_t igual = EsMateixFitxer(FitxerBanda(md, i), absolut, false, nullptr);
                if (igual == 2)
                {
                    MostraSenseMemoria();
                    return DESA_MD_SENSE_MEMORIA | DESA_MD_NO_ESCRIT;
                }
                es_banda = igual == 1;
            }
            if (!es_banda)
            {
                ErrorIntern(__LINE__, MODUL);
                return 1;
            }
        }
        if (!cerca)
        {
            // The kind of the data file, the search already made.
            DonaNomFitxerRel(absolut, &d.sufix, false);
            if (d.sufix && !d.sufix[0]) d.sufix = nullptr;
            return 0;
        }
        unsigned opcions = 0;
        if (flags & DESA_MD_NOM_ESPERAT) opcions |= CERCA_REL_NOM_ESPERAT;
        if (flags & DESA_MD_LLISTA_RELS) opcions |= CERCA_REL_LLISTA_TOTS;
        const char *nom = DonaNomFitxerRelAmbCerca(absolut, &d.sufix, true, opcions);
        if (!nom || !nom[0]) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
        d.rel = nom;
        if (multibanda && ComprovaAccesFitxer(d.rel.c_str(), 0) != 0)
        {
            const std::string comu = NomComuBandes(md, d.sufix);
            if (!comu.empty()) d.rel = comu;
        }
    }
    if (d.sufix && !d.sufix[0]) d.sufix = nullptr;
    return 0;
}

// The failures of the INI layer and of memory counted when the write began.
struct FALLADES_INICI
{
    uint64_t ini = DonaFalladesINI(), memoria = DonaFalladesMemoria();
};

// Writes the record into the ".rel" chosen; the result mask. A read of the INI layer that runs
// out of memory since `inici` gives its default (a section "absent", a count too small): the
// whole write is then suspect, whatever each step concluded. The same holds for the old
// documentation files and the table writers, which report and go on.
uint32_t EscriuREL(METADADES_CAPA *md, void *docs, uint32_t flags, const DESTI_REL &d,
                   const FALLADES_INICI &inici)
{
    const bool raster = md->DescripcioGeneral.objects == 'I';
    const std::string &rel = d.rel;
    const char *sufix = d.sufix;
    uint32_t mascara = 0;
    if (raster && !(flags & DESA_MD_SENSE_COMPROVA_BANDES) &&
        ((flags & DESA_MD_COMPROVA_BANDES_REL) || !d.es_rel))
    {
        const int r = ComprovaBandesNoDescrites(rel.c_str(), 1, md, 0, true);
        if (r != BANDES_MD_CONTINUA) return mascara | static_cast<uint32_t>(r);
    }
    // The changes callers left in the cached model reach the disk before it is written anew.
    const uint64_t sense_memoria = DonaFalladesMemoria();
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0)
        return (DonaFalladesMemoria() != sense_memoria ? DESA_MD_SENSE_MEMORIA : 0) | DESA_MD_ERROR_ESCRIPTURA;
    // The earlier ".rel" goes whole, or nothing is written: its sections must not survive into the
    // new one.
    if ((flags & DESA_MD_ESBORRA_REL) && ComprovaAccesFitxer(rel.c_str(), 0) == 0 && EsborraFitxer(rel.c_str()) != 0)
    {
        MostraErrorEscriptura(rel.c_str());
        return DESA_MD_ERROR_ESCRIPTURA;
    }

    if (ComprovaFitxerEscrivible(rel.c_str(), false) != 0)
    {
        MostraErrorFormat("%s. %s", FormataMissatge(msg_general::No_puc_escriure_a_s, rel.c_str()).c_str(),
                          DonaTextMissatge(msg_general::Protegit_escriptura).c_str());
        return DESA_MD_ERROR_ESCRIPTURA;
    }
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && !sufix &&
        md->hierarchyLevelName != NOM_NIVELL_CAPA_FULL_DE_GEODATABASE)
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, rel.c_str());
        return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    }

    const int versio = DonaVersioEnCrearREL();
    const bool nomes_rel4_sufix = !sufix || EsSufix(sufix, SUFIX_REL_JPG) || EsSufix(sufix, SUFIX_REL_PNG) ||
                                  EsSufix(sufix, SUFIX_REL_JP2) || EsSufix(sufix, SUFIX_REL_J2C) ||
                                  EsSufix(sufix, SUFIX_REL_SID) || EsSufix(sufix, SUFIX_REL_BMP) ||
                                  EsSufix(sufix, SUFIX_REL_ECW) || EsSufix(sufix, SUFIX_REL_TIFF);
    const char *r = rel.c_str();
    if (md->hierarchyLevel == NIVELL_JERARQUIC_SERIE)
        mascara |= EscriuMetaDadesREL(r, md, flags);
    else if (EsSufix(sufix, SUFIX_REL_IMG) && !(flags & (DESA_MD_NOMES_REL4 | DESA_MD_NOMES_DOC)) &&
             versio == VERSIO_CREAR_REL_4_I_DOC)
    {
        mascara |= EscriuDocumentacioAntiga(r, md, docs, flags);
        mascara |= EscriuMetaDadesREL(r, md, flags);
    }
    else if (EsSufix(sufix, SUFIX_REL_VEC))
        mascara |= EscriuDocumentacioAntiga(r, md, docs, flags);
    else if (nomes_rel4_sufix || (flags & DESA_MD_NOMES_REL4))
        mascara |= EscriuMetaDadesREL(r, md, flags);
    else if ((flags & DESA_MD_NOMES_DOC) || versio == VERSIO_CREAR_REL_DOC)
        mascara |= EscriuDocumentacioAntiga(r, md, docs, flags);
    else
        mascara |= EscriuMetaDadesREL(r, md, flags);
    // Roads that stop early leave keys in the cache: they reach the disk now, and a write-back
    // that fails is a failed write.
    if (DesaEscripturesIOblidaFitxerINI(r) != 0)
    {
        OblidaFitxerINI(r);
        mascara |= DESA_MD_ERROR_ESCRIPTURA;
    }
    if (DonaFalladesINI() != inici.ini || DonaFalladesMemoria() != inici.memoria)
        mascara |= DESA_MD_SENSE_MEMORIA;
    return mascara;
}
} // namespace

uint32_t DesaMetaDades(const char *cami, METADADES_CAPA *md, void *docs, char *rel_sortida, uint32_t flags)
{
    if (!cami || !md || EsCadenaEnBlanc(cami)) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    const FALLADES_INICI inici;
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, cami);
    DESTI_REL d;
    const uint32_t tria = TriaREL(cami, absolut, md, flags, true, d);
    if (tria != 0) return tria;
    if (rel_sortida) snprintf(rel_sortida, MIDA_CAMI, "%s", d.rel.c_str());
    return EscriuREL(md, docs, flags, d, inici);
}

uint32_t DonaRELMetaDades(const char *cami, METADADES_CAPA *md, uint32_t flags, char *rel)
{
    if (!cami || !md || !rel || EsCadenaEnBlanc(cami)) return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, cami);
    DESTI_REL d;
    const uint32_t tria = TriaREL(cami, absolut, md, flags, true, d);
    if (tria == 0) snprintf(rel, MIDA_CAMI, "%s", d.rel.c_str());
    return tria;
}

uint32_t DesaMetaDadesAlREL(const char *cami, const char *rel, METADADES_CAPA *md, void *docs, uint32_t flags)
{
    if (!cami || !rel || !md || EsCadenaEnBlanc(cami) || EsCadenaEnBlanc(rel))
        return DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    const FALLADES_INICI inici;
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, cami);
    DESTI_REL d;
    d.rel = rel;
    const uint32_t tria = TriaREL(cami, absolut, md, flags, false, d);
    return tria != 0 ? tria : EscriuREL(md, docs, flags, d, inici);
}
