#include "img/multiband_join.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/band_file_groups.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "rel/rel_other_files.h"
#include "rel/rel_replacement.h"
#include "rel/rel_creation_parameters.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The counter table of unique names gives at most this many names in a row.
const int MAX_INTENTS_NOM_UNIC = 10000;

CONJUNT_BANDES *Conjunt(const METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

uint32_t NBandes(const METADADES_CAPA *md)
{
    const CONJUNT_BANDES *c = Conjunt(md);
    return c ? c->n_bandes : 0;
}

const char *FitxerBanda(const METADADES_CAPA *md, uint32_t i)
{
    const CONJUNT_BANDES *c = Conjunt(md);
    return c && i < c->n_bandes && c->bandes[i].NomFitxer ? c->bandes[i].NomFitxer : "";
}

// 1 same file, 0 not, 2 out of memory (EsMateixFitxer).
uint8_t MateixFitxer(const char *a, const char *b)
{
    if (!a || !b || !*a || !*b) return 0;
    return EsMateixFitxer(a, b, false, nullptr);
}

// The first band of `md` in `fitxer`; the band count when none (or memory ran out: `*sense_memoria`).
uint32_t BandaDeFitxer(const METADADES_CAPA *md, const char *fitxer, bool *sense_memoria)
{
    const uint32_t n = NBandes(md);
    for (uint32_t i = 0; i < n; i++)
    {
        const uint8_t igual = MateixFitxer(FitxerBanda(md, i), fitxer);
        if (igual == 2) *sense_memoria = true;
        if (igual != 0) return igual == 1 ? i : n;
    }
    return n;
}

// The record given back the content of `copia`, which goes: the caller keeps the same record.
void Restaura(METADADES_CAPA *md, METADADES_CAPA *copia)
{
    BuidaMetaDades(md, 0);
    memcpy(static_cast<void *>(md), copia, sizeof *md);
    free(copia);
}

uint32_t Falla(uint32_t mascara)
{
    return mascara & ~static_cast<uint32_t>(DESA_MD_AVIS);
}

// Writes `md` beside the ".rel" `rel` and reads it back: a file that does not describe the data
// files of the record's bands, in order, is not put in place (a writer short of memory may stop
// early without saying so, and a ".rel" may go only once another one surely holds its files).
// 0 done; 1 after a message, nothing left beside `rel`.
int PreparaRELComprovat(const char *rel, METADADES_CAPA *md, uint32_t flags, uint32_t flags_segona,
                        REL_PREPARAT *preparat)
{
    if (Falla(PreparaMetaDadesREL(rel, md, flags, flags_segona, preparat))) return 1;
    METADADES_CAPA *llegit = nullptr;
    const uint32_t r = LlegeixMetaDades(preparat->temporal.c_str(), &llegit, nullptr, 0);
    bool igual =
        llegit && !(r & (MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE)) && NBandes(llegit) == NBandes(md);
    for (uint32_t i = 0; igual && i < NBandes(md); i++)
        igual = MateixFitxer(FitxerBanda(llegit, i), FitxerBanda(md, i)) == 1;
    AlliberaMetaDades(llegit);
    OblidaFitxerINI(preparat->temporal.c_str());
    if (igual) return 0;
    DescartaMetaDadesREL(preparat);
    MostraErrorMissatge(msg_general::No_puc_escriure_a_s, rel);
    return 1;
}

// A layer that gives up files to the joined one: its record without them, written beside its
// ".rel" and put in place only once the joined ".rel" is; with no band left the ".rel" goes.
struct CAPA_CEDENT
{
    std::string rel;
    METADADES_CAPA *md = nullptr;
    REL_PREPARAT preparat;
};

// What a join leaves to do once the joined ".rel" has been written.
struct UNIO
{
    std::vector<CAPA_CEDENT> cedents;
    std::vector<std::string> rels_propis; // of the files joined alone: deleted

    UNIO() = default;
    UNIO(const UNIO &) = delete;
    UNIO &operator=(const UNIO &) = delete;
    ~UNIO()
    {
        for (CAPA_CEDENT &c : cedents)
            AlliberaMetaDades(c.md);
    }

    CAPA_CEDENT *Cedent(const std::string &rel, bool *sense_memoria)
    {
        for (CAPA_CEDENT &c : cedents)
        {
            const uint8_t igual = MateixFitxer(c.rel.c_str(), rel.c_str());
            if (igual == 2) *sense_memoria = true;
            if (igual == 1) return &c;
        }
        return nullptr;
    }
};

uint32_t FlagsVersio(uint32_t versio, uint32_t flags)
{
    return versio == VERSIO_CREAR_REL_4_I_DOC ? flags : 0;
}

// The layer of `rel` (read into `md`) gives up the bands of `fitxer`: what remains is kept in the
// join, written beside `rel` unless it is the joined ".rel" itself (`desti`), which takes its
// place. A layer that already gave up a file gives up this one from what remained. 0 done;
// 1 failure (message shown), the join unchanged.
int CedeixFitxer(UNIO &unio, const std::string &rel, const METADADES_CAPA *md, const char *fitxer,
                 const char *desti, uint32_t versio, uint32_t flags)
{
    bool sense_memoria = false;
    CAPA_CEDENT *anterior = unio.Cedent(rel, &sense_memoria);
    if (sense_memoria)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    METADADES_CAPA *resta = DuplicaMetaDades(const_cast<METADADES_CAPA *>(anterior ? anterior->md : md),
                                             DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!resta) return 1;
    const uint32_t i = BandaDeFitxer(resta, fitxer, &sense_memoria);
    if (sense_memoria || i >= NBandes(resta) || EliminaFitxerMDRaster(resta, i) != 0)
    {
        if (sense_memoria) MostraErrorMissatge(msg_general::No_mem);
        AlliberaMetaDades(resta);
        return 1;
    }
    CAPA_CEDENT nou;
    nou.rel = rel;
    nou.md = resta;
    const bool es_desti = desti && MateixFitxer(rel.c_str(), desti) == 1;
    const uint32_t segona =
        FlagsVersio(versio, (flags & ~static_cast<uint32_t>(DESA_MD_NOMES_REL4)) | DESA_MD_NOMES_DOC);
    if (!es_desti && NBandes(resta) > 0 &&
        PreparaRELComprovat(rel.c_str(), resta, flags, segona, &nou.preparat) != 0)
    {
        AlliberaMetaDades(resta);
        return 1;
    }
    if (anterior)
    {
        AlliberaMetaDades(anterior->md);
        *anterior = std::move(nou);
    }
    else
        unio.cedents.push_back(std::move(nou));
    return 0;
}

// After the joined ".rel" `desti` is in place: the layers that gave up files get their new
// ".rel" (or lose it when nothing remains), and the own ".rel" of each file joined alone goes.
// 0 done; 1 when one of them could not be put in place (message shown).
int AcabaUnio(UNIO &unio, const std::string &desti)
{
    int resultat = 0;
    std::vector<std::string> escrits = {desti};
    for (CAPA_CEDENT &c : unio.cedents)
    {
        if (MateixFitxer(c.rel.c_str(), desti.c_str()) == 1) continue;
        if (NBandes(c.md) == 0)
        {
            OblidaFitxerINI(c.rel.c_str());
            EsborraFitxer(c.rel.c_str());
        }
        else if (!ConfirmaMetaDadesREL(&c.preparat))
            resultat = 1;
        escrits.push_back(c.rel);
    }
    for (const std::string &propi : unio.rels_propis)
    {
        bool escrit = false;
        for (const std::string &e : escrits)
            escrit = escrit || MateixFitxer(propi.c_str(), e.c_str()) == 1;
        if (escrit) continue;
        OblidaFitxerINI(propi.c_str());
        if (ComprovaAccesFitxer(propi.c_str(), 0) == 0) EsborraFitxer(propi.c_str());
    }
    return resultat;
}

void MostraVersio1()
{
    MostraErrorFormat("%s %s", DonaTextMissatge(msg_general::REL1_no_admet_multibanda).c_str(),
                      DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
}

// The ".rel" of a data file as the writer would choose it: its own, or the one of a multiband
// layer that describes it.
std::string RelDeFitxer(const char *fitxer)
{
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, fitxer)) return "";
    const char *nom = DonaNomFitxerRelAmbCerca(absolut, nullptr, true, 0);
    return nom ? nom : "";
}

// The common beginning of the names (without folders), compared without case, cut before its
// last point; with the folder of the first name and `sufix`: "" when they share nothing.
std::string NomComu(const std::vector<std::string> &noms, const char *sufix)
{
    if (noms.empty()) return "";
    const size_t carpeta = noms[0].size() - strlen(DonaNomFitxerDeCami(noms[0].c_str()));
    std::string prefix = noms[0].substr(carpeta);
    for (size_t i = 1; i < noms.size() && !prefix.empty(); i++)
    {
        const char *nom = DonaNomFitxerDeCami(noms[i].c_str());
        size_t k = 0;
        while (k < prefix.size() && nom[k] &&
               KxMajuscula1252(static_cast<unsigned char>(prefix[k])) ==
                   KxMajuscula1252(static_cast<unsigned char>(nom[k])))
            k++;
        prefix.resize(k);
    }
    const size_t punt = prefix.rfind('.');
    if (punt != std::string::npos) prefix.resize(punt);
    if (prefix.empty()) return "";
    return noms[0].substr(0, carpeta) + prefix + (sufix ? sufix : "");
}

// The data files of the record's bands, one name per band.
std::vector<std::string> FitxersBandes(const METADADES_CAPA *md)
{
    std::vector<std::string> f;
    for (uint32_t i = 0; i < NBandes(md); i++)
        f.push_back(FitxerBanda(md, i));
    return f;
}

// The ".rel" that a record of several files is written to when none is given: the writer's
// choice for its first band's file.
std::string RelPerDefecte(const METADADES_CAPA *r)
{
    const char *sufix = nullptr;
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, FitxerBanda(r, 0))) return "";
    const char *nom = DonaNomFitxerRelAmbCerca(absolut, &sufix, true, 0);
    std::string rel = nom ? nom : "";
    if (!rel.empty() && NBandes(r) > 1 && ComprovaAccesFitxer(rel.c_str(), 0) != 0)
    {
        const std::string comu = NomComu(FitxersBandes(r), sufix);
        if (!comu.empty()) rel = comu;
    }
    return rel;
}

enum RESULTAT_FITXER
{
    FITXER_AFEGIT,
    FITXER_FALLA,
    FITXER_ATURA // the call ends with 1
};

// One file added to R, which holds again its content before this file unless it is added.
RESULTAT_FITXER AfegeixFitxer(METADADES_CAPA *r, const char *rel, const char *nom, uint32_t versio,
                              const char *titol, uint32_t *comptador, UNIO &unio)
{
    METADADES_CAPA *copia = DuplicaMetaDades(r, DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!copia) return FITXER_ATURA;
    METADADES_CAPA *m = nullptr;
    const uint32_t llegit = LlegeixMetaDades(nom, &m, nullptr, LLEGEIX_MD_CREA_SIST_REF);
    // A record that is not usable, or has no band, would add nothing but lose the file's ".rel".
    if (!m || (llegit & (MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE)) || NBandes(m) == 0)
    {
        MostraErrorAmbTitol(FormataMissatge(msg_general::No_puc_obrir_s, nom).c_str(), titol);
        AlliberaMetaDades(m);
        AlliberaMetaDades(copia);
        return FITXER_FALLA;
    }
    auto acaba = [&](RESULTAT_FITXER resultat)
    {
        AlliberaMetaDades(m);
        if (resultat == FITXER_AFEGIT)
            AlliberaMetaDades(copia);
        else
            Restaura(r, copia);
        return resultat;
    };
    if (!KxIgualsSenseCas1252(r->SistRefHoritzontal.HorizontalSystemIdentifier,
                              m->SistRefHoritzontal.HorizontalSystemIdentifier))
    {
        MostraErrorAmbTitol(FormataMissatge(msg_general::Inconsistencia_sist_ref_fitxers,
                                            r->SistRefHoritzontal.HorizontalSystemIdentifier,
                                            m->SistRefHoritzontal.HorizontalSystemIdentifier, rel ? rel : "",
                                            nom)
                                .c_str(),
                            titol);
        return acaba(FITXER_FALLA);
    }
    const uint32_t n_fitxers = ComptaFitxersBandes(Conjunt(m));
    std::string rel_m;
    if (n_fitxers > 1)
    {
        // A file of another multiband layer: only its own bands come, and that layer loses them.
        rel_m = RelDeFitxer(nom);
        bool sense_memoria = false;
        const uint32_t i = BandaDeFitxer(m, nom, &sense_memoria);
        if (sense_memoria) MostraErrorMissatge(msg_general::No_mem);
        if (rel_m.empty() || sense_memoria || i >= NBandes(m)) return acaba(FITXER_FALLA);
        METADADES_CAPA *original = DuplicaMetaDades(m, DUPLICA_MD_MANTE_IDENTIFICADOR);
        if (!original) return acaba(FITXER_FALLA);
        const bool reduit = CanviaFitxerMDRaster(m, nullptr, i) == 0;
        const int32_t n = reduit ? AfegeixBandesMDRaster(r, m, titol, comptador) : 0;
        RESULTAT_FITXER resultat = FITXER_AFEGIT;
        if (n < 0)
            resultat = FITXER_ATURA;
        else if (!reduit || static_cast<uint32_t>(n) < NBandes(m) ||
                 CedeixFitxer(unio, rel_m, original, nom, rel, versio,
                              DESA_MD_NOMES_REL4 | DESA_MD_SENSE_CANVIS_MMD |
                                  DESA_MD_SENSE_COMPROVA_BANDES) != 0)
            resultat = FITXER_FALLA;
        AlliberaMetaDades(original);
        return acaba(resultat);
    }
    const int32_t n = AfegeixBandesMDRaster(r, m, titol, comptador);
    if (n < 0) return acaba(FITXER_ATURA);
    if (static_cast<uint32_t>(n) < NBandes(m)) return acaba(FITXER_FALLA);
    // Its own ".rel" goes once the joined one is written.
    const char *propi = DonaNomFitxerRel(FitxerBanda(m, 0), nullptr, false);
    if (propi && *propi) unio.rels_propis.push_back(propi);
    return acaba(FITXER_AFEGIT);
}

// The summary of the files that could not be added. 1 when none was added (nothing to write).
int MostraResum(const std::vector<std::string> &fallats, uint32_t afegits, const char *titol)
{
    if (fallats.empty()) return 0;
    if (afegits == 0)
    {
        MostraInformacioAmbTitol(DonaTextMissatge(msg_general::Cap_fitxer_afegit_multibanda).c_str(), titol);
        return 1;
    }
    if (fallats.size() == 1)
        MostraErrorAmbTitol(FormataMissatge(msg_general::Fitxer_s_no_afegit_multibanda, fallats[0]).c_str(),
                            titol);
    else
    {
        std::string llista = "\n";
        for (const std::string &f : fallats)
            llista += "\n- " + f;
        MostraErrorAmbTitol(FormataMissatge(msg_general::Fitxers_s_no_afegits_multibanda, llista).c_str(),
                            titol);
    }
    return 0;
}

int AfegeixFitxers(METADADES_CAPA *r, const char *rel, uint32_t n, const char *const *noms, uint32_t versio,
                   const char *titol, UNIO &unio)
{
    if (n == 0 || !noms || !r) return 0;
    if (versio == 0) versio = static_cast<uint32_t>(DonaVersioEnCrearREL());
    if (versio == VERSIO_CREAR_REL_DOC)
    {
        MostraVersio1();
        return 1;
    }
    // The record before the call, given back when the call fails as a whole.
    METADADES_CAPA *inicial = DuplicaMetaDades(r, DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!inicial) return 1;
    auto falla = [&]()
    {
        Restaura(r, inicial);
        return 1;
    };
    std::vector<std::string> fallats;
    uint32_t afegits = 0, comptador = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const char *nom = noms[i] ? noms[i] : "";
        if (!ComprovaExtensioFitxerBanda(nom, titol))
        {
            fallats.push_back(nom);
            continue;
        }
        bool sense_memoria = false;
        if (BandaDeFitxer(r, nom, &sense_memoria) < NBandes(r)) continue; // already in the layer
        if (sense_memoria)
        {
            MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol);
            return falla();
        }
        const RESULTAT_FITXER resultat = AfegeixFitxer(r, rel, nom, versio, titol, &comptador, unio);
        if (resultat == FITXER_ATURA) return falla();
        if (resultat == FITXER_AFEGIT)
            afegits++;
        else
            fallats.push_back(nom);
    }
    if (MostraResum(fallats, afegits, titol) != 0) return falla();
    if (afegits > 0)
    {
        ActualitzaMDDesDeBandes(r);
        // Without a name given, the writer's own choice, after its check of the bands that the
        // ".rel" on disk describes (asked on that file: the one written beside it names no band
        // file after itself).
        const std::string desti = rel ? std::string(rel) : RelPerDefecte(r);
        if (desti.empty() ||
            (!rel && ComprovaBandesNoDescrites(desti.c_str(), 1, r, 0, true) != BANDES_MD_CONTINUA))
            return falla();
        const uint32_t flags = DESA_MD_NOMES_REL4 | DESA_MD_SENSE_COMPROVA_BANDES;
        const uint32_t segona = FlagsVersio(versio, DESA_MD_NOMES_DOC | DESA_MD_SENSE_COMPROVA_BANDES);
        REL_PREPARAT unit;
        if (PreparaRELComprovat(desti.c_str(), r, flags, segona, &unit) != 0 || !ConfirmaMetaDadesREL(&unit))
            return falla();
        AlliberaMetaDades(inicial);
        return AcabaUnio(unio, desti);
    }
    AlliberaMetaDades(inicial);
    ActualitzaMDDesDeBandes(r);
    return 0;
}
} // namespace

int FesNomRELUnic(char *cami)
{
    if (!cami || !*cami) return 1;
    const std::string original = cami;
    const char *punt = strrchr(cami, '.');
    const size_t carpeta = strlen(cami) - strlen(DonaNomFitxerDeCami(cami));
    if (!punt || static_cast<size_t>(punt - cami) <= carpeta || strlen(punt) > 7)
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, cami);
        return 1;
    }
    // The kind letter, the point and the extension ("I.rel"); the name before the letter.
    const std::string sufix = punt - 1;
    const std::string directori(cami, carpeta);
    const std::string arrel(cami + carpeta, static_cast<size_t>(punt - 1 - (cami + carpeta)));
    for (int intent = 0; intent < MAX_INTENTS_NOM_UNIC; intent++)
    {
        char *unic = CreaNomFitxerUnic(directori.c_str(), arrel.c_str(), nullptr, 4, 0);
        if (!unic) return 1;
        std::string nom = unic;
        free(unic);
        if (nom.empty() || nom.back() != '.') nom += '.';
        nom += sufix;
        if (nom.size() >= MIDA_CAMI)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
            return 1;
        }
        if (ComprovaAccesFitxer(nom.c_str(), 0) != 0)
        {
            memcpy(cami, nom.c_str(), nom.size() + 1);
            return 0;
        }
    }
    MostraErrorMissatge(msg_general::No_puc_crear_s, original);
    return 1;
}

int ComprovaExtensioFitxerBanda(const char *nom, const char *titol)
{
    char extensio[8];
    DonaExtensio(extensio, 7, nom ? nom : "");
    if (KxIgualsSenseCas1252(extensio, "rel"))
    {
        MostraErrorAmbTitol(FormataMissatge(msg_general::Fitxer_s_es_REL_no_dades, nom).c_str(), titol);
        return 0;
    }
    if (KxIgualsSenseCas1252(extensio, "img") || KxIgualsSenseCas1252(extensio, "jpg") ||
        KxIgualsSenseCas1252(extensio, "jpeg"))
        return 1;
    MostraErrorAmbTitol(DonaTextMissatge(msg_general::Nomes_IMG_JPEG_multibanda).c_str(), titol);
    return 0;
}

int AfegeixFitxersMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const char *const *noms,
                             uint32_t versio, const char *titol)
{
    UNIO unio;
    return AfegeixFitxers(md, rel, n, noms, versio, titol, unio);
}

namespace
{
// The ".rel" of a new joined layer when none is given: the folder of the first file, the common
// beginning of all names and the kind letter; an existing one is taken only when it describes no
// other file, else a free name is made. "" after a message.
std::string TriaRELNou(const std::vector<std::string> &noms, const char *const *punters, uint32_t n)
{
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, noms[0].c_str())) return "";
    const char *sufix = nullptr;
    const std::string propi = DonaNomFitxerRel(absolut, &sufix, true);
    if (propi.empty()) return "";
    std::vector<std::string> amb_carpeta = noms;
    amb_carpeta[0] = absolut;
    std::string rel = NomComu(amb_carpeta, sufix);
    if (rel.empty()) rel = propi;
    if (ComprovaAccesFitxer(rel.c_str(), 0) == 0)
    {
        const int altres = ComprovaFitxerLlegible(rel.c_str(), false) == 0
                               ? ComprovaRELAltresFitxers(rel.c_str(), 2, punters, n, false)
                               : REL_ALTRES_NO_ESCRIURE;
        if (altres == REL_ALTRES_SENSE_MEMORIA || altres == REL_ALTRES_ARGUMENTS) return "";
        if (altres != REL_ALTRES_CONTINUA)
        {
            char cami[MIDA_CAMI];
            CopiaCadenaLimitada(cami, rel.c_str(), sizeof cami);
            if (FesNomRELUnic(cami) != 0) return "";
            rel = cami;
        }
    }
    if (ComprovaFitxerEscrivible(rel.c_str(), false) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, rel);
        return "";
    }
    return rel;
}

// Reads a ".rel" or a data file's metadata into `*md`; false after message 3.
bool LlegeixCapa(const char *cami, METADADES_CAPA **md)
{
    *md = nullptr;
    const uint32_t r = LlegeixMetaDades(cami, md, nullptr, LLEGEIX_MD_CREA_SIST_REF);
    if (*md && !(r & (MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE)) && NBandes(*md) > 0) return true;
    AlliberaMetaDades(*md);
    *md = nullptr;
    MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
    return false;
}

// The layer of the first file, which the others join; when it lies in another multiband layer,
// that layer gives it up. Null after a message.
METADADES_CAPA *CapaDelPrimer(const char *primer, const char *desti, uint32_t versio, UNIO &unio)
{
    METADADES_CAPA *r = nullptr;
    if (!LlegeixCapa(primer, &r)) return nullptr;
    if (ComptaFitxersBandes(Conjunt(r)) <= 1)
    {
        // Its own ".rel" goes once the joined one is written.
        const char *propi = DonaNomFitxerRel(FitxerBanda(r, 0), nullptr, false);
        if (propi && *propi) unio.rels_propis.push_back(propi);
        return r;
    }
    const std::string rel_r = RelDeFitxer(primer);
    bool sense_memoria = false;
    const uint32_t i = BandaDeFitxer(r, primer, &sense_memoria);
    if (sense_memoria) MostraErrorMissatge(msg_general::No_mem);
    METADADES_CAPA *original = (rel_r.empty() || sense_memoria || i >= NBandes(r))
                                   ? nullptr
                                   : DuplicaMetaDades(r, DUPLICA_MD_MANTE_IDENTIFICADOR);
    const bool fet = original && CanviaFitxerMDRaster(r, nullptr, i) == 0 &&
                     CedeixFitxer(unio, rel_r, original, primer, desti, versio,
                                  DESA_MD_NOMES_REL4 | DESA_MD_SENSE_COMPROVA_BANDES) == 0;
    AlliberaMetaDades(original);
    if (fet) return r;
    AlliberaMetaDades(r);
    return nullptr;
}
} // namespace

int CreaRELMultibanda(const char *rel, uint32_t n, const char *const *noms, uint32_t flags)
{
    if (n == 0 || !noms) return 1;
    std::vector<std::string> copies;
    for (uint32_t i = 0; i < n; i++)
        copies.push_back(noms[i] ? noms[i] : "");
    std::vector<const char *> punters;
    for (const std::string &c : copies)
        punters.push_back(c.c_str());
    const uint32_t versio = static_cast<uint32_t>(DonaVersioEnCrearREL());
    if (versio == VERSIO_CREAR_REL_DOC)
    {
        MostraVersio1();
        return 1;
    }
    std::string desti;
    METADADES_CAPA *r = nullptr;
    UNIO unio;
    bool nova = true;
    if (!rel)
        desti = TriaRELNou(copies, punters.data(), n);
    else
    {
        if (!(flags & (MULTIBANDA_AFEGEIX | MULTIBANDA_SUBSTITUEIX)))
        {
            MostraErrorFormat("%s: flags=%ld. %s ", DonaTextMissatge(msg_general::T_Propietat).c_str(),
                              static_cast<long>(flags),
                              DonaTextMissatge(msg_general::Opcio_no_valida).c_str());
            return 1;
        }
        desti = rel;
        if (ComprovaFitxerLlegible(rel, false) == 0)
        {
            if (!LlegeixCapa(rel, &r)) return 1;
            if (!(flags & MULTIBANDA_AFEGEIX))
            {
                // Replacing the layer: the user agrees to lose the files not given.
                AlliberaMetaDades(r);
                r = nullptr;
                if (ComprovaRELAltresFitxers(rel, 2, punters.data(), n, true) != REL_ALTRES_CONTINUA)
                    return 1;
            }
            else
                nova = false;
        }
    }
    if (desti.empty()) return 1;
    uint32_t primer = 0;
    if (nova)
    {
        r = CapaDelPrimer(punters[0], desti.c_str(), versio, unio);
        if (!r) return 1;
        primer = 1;
    }
    const int resultat =
        AfegeixFitxers(r, desti.c_str(), n - primer, punters.data() + primer, versio, nullptr, unio);
    AlliberaMetaDades(r);
    return resultat;
}
