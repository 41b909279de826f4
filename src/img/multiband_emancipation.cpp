#include "img/multiband_emancipation.h"

#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/processes.h"
#include "img/band_file_groups.h"
#include "img/multiband_join.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_other_files.h"
#include "rel/rel_replacement.h"
#include "rel/rel_creation_parameters.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The unit named by the internal error of a list of names that is missing.
const char *const kModulREL = "ZIVeroro";
// What WinExec answers for a program file that cannot be run.
const int kErrorFormatExecutable = 11;
// What a started program's identification stands for, as WinExec answers for a success.
const int kProgramaEngegat = 32;
const uint32_t kCapBanda = UINT32_MAX;

CONJUNT_BANDES *ConjuntDe(const METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

bool MateixFitxer(const char *a, const char *b)
{
    return a && b && *a && *b && EsMateixFitxer(a, b, false, nullptr) == 1;
}

const char *Titol(const char *titol)
{
    return titol ? titol : TITOL_PROGRAMA;
}

// The first band of the record in that data file, or kCapBanda.
uint32_t BandaDelFitxer(const METADADES_CAPA *md, const std::string &fitxer)
{
    const CONJUNT_BANDES *c = ConjuntDe(md);
    for (uint32_t i = 0; c && i < c->n_bandes; i++)
        if (MateixFitxer(c->bandes[i].NomFitxer, fitxer.c_str())) return i;
    return kCapBanda;
}

// The distinct data files of the bands, in band order; a band without a file gives none.
std::vector<std::string> FitxersDe(const METADADES_CAPA *md)
{
    std::vector<std::string> fitxers;
    const CONJUNT_BANDES *c = ConjuntDe(md);
    for (uint32_t i = 0; c && i < c->n_bandes; i++)
    {
        const char *f = c->bandes[i].NomFitxer;
        if (!f || !*f) continue;
        bool vist = false;
        for (const std::string &v : fitxers)
            vist = vist || MateixFitxer(v.c_str(), f);
        if (!vist) fitxers.push_back(f);
    }
    return fitxers;
}

bool EsJPEG(const char *fitxer)
{
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, fitxer);
    return KxIgualsSenseCas1252(extensio, "jpg") || KxIgualsSenseCas1252(extensio, "jpeg");
}

// The ".rel" a data file has when it is a layer of its own: its path without extension and the
// kind letter of its extension; "" for the kinds that have none.
std::string NomRELPropi(const char *fitxer)
{
    static const struct
    {
        const char *extensio;
        const char *sufix;
    } kSufixos[] = {{"img", "I.rel"}, {"jpg", "J.rel"},  {"jpeg", "J.rel"}, {"jp2", "2.rel"},
                    {"j2c", "C.rel"}, {"jpc", "C.rel"},  {"png", "G.rel"},  {"sid", "S.rel"},
                    {"tiff", "F.rel"}, {"tif", "F.rel"}};
    if (!fitxer || !*fitxer) return std::string();
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, fitxer);
    for (const auto &s : kSufixos)
    {
        if (!KxIgualsSenseCas1252(extensio, s.extensio)) continue;
        char sense[MIDA_CAMI];
        CopiaCamiSenseExtensio(sense, sizeof sense, fitxer);
        std::string nom = std::string(sense) + s.sufix;
        return nom.size() < MIDA_CAMI ? nom : std::string();
    }
    return std::string();
}

// The flags of a separated file's own ".rel" and of the layer that remains, by REL version.
std::vector<uint32_t> FlagsFitxerSeparat(uint32_t versio)
{
    if (versio == VERSIO_CREAR_REL_DOC) return {DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_NOMES_DOC};
    if (versio == VERSIO_CREAR_REL_4_I_DOC)
        return {DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_NOMES_REL4,
                DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_SENSE_CANVIS_MMD | DESA_MD_NOMES_DOC};
    return {DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_NOMES_REL4};
}

std::vector<uint32_t> FlagsCapaRestant(uint32_t versio)
{
    const uint32_t rel1 = DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_SENSE_CANVIS_MMD | DESA_MD_NOMES_DOC;
    const uint32_t rel4 = DESA_MD_SENSE_COMPROVA_BANDES | DESA_MD_SENSE_CANVIS_MMD | DESA_MD_NOMES_REL4;
    if (versio == VERSIO_CREAR_REL_DOC) return {rel1};
    if (versio == VERSIO_CREAR_REL_4_I_DOC) return {rel4, rel1};
    return {rel4};
}

// A key of a prepared ".rel"; "" when absent.
std::string Clau(const std::string &rel, const std::string &seccio, const std::string &clau)
{
    const std::string valor =
        LlegeixValorSencerINI(seccio.c_str(), clau.c_str(), VALOR_CLAU_ABSENT_INI, rel.c_str());
    return valor == VALOR_CLAU_ABSENT_INI ? std::string() : valor;
}

// Whether a prepared ".rel" lists the record's data files, band by band: a writer that lost part
// of the file without saying so must not replace a good ".rel". Only the keys are read, so that
// bands in files the image adapters cannot measure are checked too.
bool LlistaElsFitxers(const std::string &rel, const METADADES_CAPA *md)
{
    const CONJUNT_BANDES *c = ConjuntDe(md);
    const std::string llista = Clau(rel, "ATTRIBUTE_DATA", "IndexsNomsCamps");
    const std::string comu = Clau(rel, "ATTRIBUTE_DATA", "NomFitxer");
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel.c_str());
    uint32_t n = 0;
    bool ok = c && !llista.empty();
    for (size_t i = 0; ok && i != std::string::npos; n++)
    {
        const size_t coma = llista.find(',', i);
        std::string id = llista.substr(i, coma == std::string::npos ? std::string::npos : coma - i);
        i = coma == std::string::npos ? coma : coma + 1;
        id.erase(0, id.find_first_not_of(" \t"));
        id.erase(id.find_last_not_of(" \t") + 1);
        const std::string nom = Clau(rel, "ATTRIBUTE_DATA", "NomCamp_" + id);
        std::string fitxer = nom.empty() ? std::string() : Clau(rel, "ATTRIBUTE_DATA:" + nom, "NomFitxer");
        if (fitxer.empty()) fitxer = comu;
        char cami[MIDA_CAMI];
        snprintf(cami, sizeof cami, "%s", fitxer.c_str());
        ok = n < c->n_bandes && !fitxer.empty() && ResolCamiRelatiu(carpeta, cami, true) &&
             MateixFitxer(cami, c->bandes[n].NomFitxer);
    }
    OblidaFitxerINI(rel.c_str());
    return ok && n == c->n_bandes;
}

// What became of a ".rel" written.
enum RESULTAT_REL
{
    REL_DESAT,
    REL_NO_DESAT,   // the target as it was
    REL_POTSER_DESAT // its replacement failed in its last steps: the target may be the new one
};

// Writes `md` as the ".rel" `desti`, beside it first and then in its place: as a separated
// file's own ".rel" or as the layer that remains. The target is kept by `proteccio` first, so
// that the call can undo it with every other file it wrote, and so that a journal of its folder
// names what is made beside it before it is made.
RESULTAT_REL DesaREL(const std::string &desti, METADADES_CAPA *md, uint32_t versio, bool separat,
                     PROTECCIO_FITXERS &proteccio)
{
    if (!proteccio.Protegeix(desti)) return REL_NO_DESAT;
    const std::vector<uint32_t> flags = separat ? FlagsFitxerSeparat(versio) : FlagsCapaRestant(versio);
    REL_PREPARAT preparat;
    const uint32_t mascara =
        PreparaMetaDadesREL(desti.c_str(), md, flags[0], flags.size() > 1 ? flags[1] : 0, &preparat);
    if ((mascara & ~static_cast<uint32_t>(DESA_MD_AVIS)) != 0) return REL_NO_DESAT;
    if (versio == VERSIO_CREAR_REL_DOC)
    {
        // The old documentation files alone write nothing into a ".rel" that did not exist.
        if (ComprovaAccesFitxer(desti.c_str(), 0) != 0 && DonaMidaFitxer(preparat.temporal.c_str()) <= 0)
        {
            DescartaMetaDadesREL(&preparat);
            return REL_DESAT;
        }
    }
    else if (!LlistaElsFitxers(preparat.temporal, md))
        return REL_NO_DESAT;
    // A replacement that fails may have put the new file in place without making it durable: the
    // caller puts its journal back, never confirms it over that.
    return ConfirmaMetaDadesREL(&preparat) ? REL_DESAT : REL_POTSER_DESAT;
}

std::string Argument(const std::string &a)
{
    return a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
}

// Starts the image tool of the program folder on the ".rel", without waiting for it: by its
// absolute path, with the ".rel" as its one argument and no shell between. A tool that cannot be
// started is reported with the code WinExec would give.
void EngegaEinaImatges(const std::string &rel, const char *titol)
{
    char programa[MIDA_CAMI] = PROGRAMA_EINA_IMATGES;
    int codi = kProgramaEngegat;
    if (!DIRECTORI_PROGRAMA || !ResolCamiRelatiu(DIRECTORI_PROGRAMA, programa, true))
        codi = static_cast<int>(ERROR_PATH_NOT_FOUND);
    else if (ComprovaAccesFitxer(programa, 0) != 0)
        codi = static_cast<int>(ERROR_FILE_NOT_FOUND);
    else
    {
        std::string p = programa, r = rel;
        char *arguments[] = {p.data(), r.data()};
        if (ExecutaArgumentsV(EXECUTA_SENSE_ESPERAR, 2, arguments) == ERROR_EXECUTA_PROGRAMA)
            codi = kErrorFormatExecutable;
    }
    if (codi >= kProgramaEngegat) return;
    const std::string linia = Argument(programa) + " " + Argument(rel);
    const std::string text = FormataMissatge(msg_general::Executable_s_invalid_o_inexistent, linia) + "\n" +
                             FormataMissatge(msg_general::Codi_error_d, codi);
    MostraErrorAmbTitol(text.c_str(), titol);
}

// What became of one data file.
enum RESULTAT_FITXER
{
    FITXER_SEPARAT,
    FITXER_FALLIT,  // it stays in the layer, as before
    FITXER_QUEDA,   // the file that stays when the layer is dissolved
    FITXER_REFUSAT, // the user would not overwrite its ".rel": the operation stops
    FITXER_ATURA,   // the record could not lose the file once its ".rel" was in place: undone
};

// A file that left the layer: its data file and its own ".rel".
struct SEPARAT
{
    std::string fitxer, rel;
};

struct EMANCIPACIO
{
    HWND propietari;
    METADADES_CAPA **md;
    std::string rel;
    uint32_t versio;
    bool pregunta;
    const char *titol;
    bool dissol;
    std::string queda;         // dissolving: the file that keeps the record
    METADADES_CAPA *md_queda;  // and its record, once reduced
    // Every ".rel" the call writes or removes, kept until the layer's own is rewritten.
    PROTECCIO_FITXERS proteccio;
    std::vector<SEPARAT> separats;
};

RESULTAT_FITXER FallaFitxer(const EMANCIPACIO &e, const std::string &fitxer)
{
    MostraErrorAmbTitol(FormataMissatge(msg_general::No_puc_emancipar_s, fitxer).c_str(), e.titol);
    return FITXER_FALLIT;
}

// The ".rel" of a file that leaves the layer; "" when it has none, or (`*cancel`, already
// reported) when the user declined to name one.
std::string NomRELSeparat(const EMANCIPACIO &e, const std::string &fitxer, bool *cancel)
{
    std::string nom = NomRELPropi(fitxer.c_str());
    if (nom.empty() || !MateixFitxer(nom.c_str(), e.rel.c_str())) return nom;
    if (!e.propietari)
    {
        char unic[MIDA_CAMI];
        snprintf(unic, sizeof unic, "%s", nom.c_str());
        return FesNomRELUnic(unic) == 0 ? std::string(unic) : std::string();
    }
    char nom_fitxer[MIDA_CAMI], nom_rel[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom_fitxer, sizeof nom_fitxer, fitxer.c_str());
    CopiaNomFitxerDeCami(nom_rel, sizeof nom_rel, nom.c_str());
    MostraErrorAmbTitol(
        FormataMissatge(msg_general::REL_propi_s_es_capa_multibanda_s, nom_fitxer, nom_rel).c_str(), e.titol);
    const char *triat = DemanaNomFitxerREL(e.propietari, 2, nullptr);
    if (!triat || !*triat)
    {
        MostraInformacioAmbTitol(FormataMissatge(msg_general::No_puc_emancipar_s, fitxer).c_str(), e.titol);
        *cancel = true;
        return std::string();
    }
    // The layer's own ".rel" again would leave the file described by none.
    if (MateixFitxer(triat, e.rel.c_str())) return std::string();
    return triat;
}

RESULTAT_FITXER SeparaFitxer(EMANCIPACIO &e, const std::string &fitxer)
{
    METADADES_CAPA *&md = *e.md;
    const uint32_t i = BandaDelFitxer(md, fitxer);
    if (i == kCapBanda) return FallaFitxer(e, fitxer);
    METADADES_CAPA *s = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!s || CanviaFitxerMDRaster(s, nullptr, i) != 0)
    {
        AlliberaMetaDades(s);
        return FallaFitxer(e, fitxer);
    }
    if (e.dissol && MateixFitxer(fitxer.c_str(), e.queda.c_str()))
    {
        AlliberaMetaDades(e.md_queda);
        e.md_queda = s;
        return FITXER_QUEDA;
    }
    bool cancel = false;
    const std::string nom = NomRELSeparat(e, fitxer, &cancel);
    if (nom.empty())
    {
        AlliberaMetaDades(s);
        return cancel ? FITXER_FALLIT : FallaFitxer(e, fitxer);
    }
    if (ComprovaAccesFitxer(nom.c_str(), 0) == 0 && ComprovaSobreescripturaFitxer(nom.c_str(), 2) == 0)
    {
        AlliberaMetaDades(s);
        return FITXER_REFUSAT;
    }
    const RESULTAT_REL desat = DesaREL(nom, s, e.versio, true, e.proteccio);
    if (desat != REL_DESAT)
    {
        AlliberaMetaDades(s);
        const RESULTAT_FITXER r = FallaFitxer(e, fitxer);
        // Its ".rel" may be the new one already: the whole call is undone.
        return desat == REL_POTSER_DESAT ? FITXER_ATURA : r;
    }
    AlliberaMetaDades(s);
    // The record loses the file only once its own ".rel" is in place; when the bands cannot be
    // removed (memory) the whole call is undone.
    if (EliminaFitxerMDRaster(md, i) != 0)
    {
        FallaFitxer(e, fitxer);
        return FITXER_ATURA;
    }
    e.separats.push_back({fitxer, nom});
    return FITXER_SEPARAT;
}

// Each new layer offered to the image tool, once every ".rel" is in place.
void OfereixEinaImatges(const EMANCIPACIO &e)
{
    if (!e.pregunta) return;
    for (const SEPARAT &s : e.separats)
        if (CaixaMissatge(GetActiveWindow(),
                          FormataMissatge(msg_general::Obrir_s_eina_imatges, s.fitxer).c_str(),
                          Titol(e.titol), MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES)
            EngegaEinaImatges(s.rel, e.titol);
}
} // namespace

int EmancipaBandesMultibanda(HWND propietari, METADADES_CAPA **md, const char *rel, uint32_t n,
                             const uint32_t *bandes, uint32_t versio, bool pregunta, const char *titol)
{
    if (!md || !*md || !rel || !*rel) return 1;
    const CONJUNT_BANDES *c = ConjuntDe(*md);
    if (!c || c->n_bandes <= 1) return 0;
    if (n > c->n_bandes || (n && !bandes)) return 1;
    if (n == 0) return 0;
    for (uint32_t i = 0; i < n; i++)
        if (bandes[i] >= c->n_bandes) return 1;

    if (pregunta && CaixaMissatge(GetActiveWindow(), DonaTextMissatge(msg_general::Emancipar_fitxers_bandes_multibanda).c_str(),
                                  Titol(titol), MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL) == IDCANCEL)
        return 0;
    if (versio == 0) versio = static_cast<uint32_t>(DonaVersioEnCrearREL());

    // The chosen files, each once, named before any band goes.
    std::vector<std::string> triats;
    for (uint32_t i = 0; i < n; i++)
    {
        const char *f = c->bandes[bandes[i]].NomFitxer;
        const std::string fitxer = f ? f : "";
        bool repetit = false;
        for (const std::string &t : triats)
            repetit = repetit || t == fitxer || MateixFitxer(t.c_str(), fitxer.c_str());
        if (!repetit) triats.push_back(fitxer);
    }
    const std::vector<std::string> tots = FitxersDe(*md);
    const uint32_t n_fitxers = static_cast<uint32_t>(tots.size());

    EMANCIPACIO e{propietari, md, rel, versio, pregunta, titol, false, std::string(), nullptr, {}, {}};
    std::vector<std::string> fitxers = triats;
    e.dissol = triats.size() + 1 >= n_fitxers;
    if (e.dissol)
    {
        fitxers = tots;
        e.queda = tots.empty() ? std::string() : tots[0];
        for (const std::string &f : tots)
        {
            bool triat = false;
            for (const std::string &t : triats)
                triat = triat || MateixFitxer(t.c_str(), f.c_str());
            if (!triat) e.queda = f;
        }
        if (pregunta)
            MostraInformacioAmbTitol(FormataMissatge(msg_general::Capa_multibanda_es_dissol_u, n_fitxers).c_str(),
                                     titol);
    }

    e.proteccio.FixaCapa(rel);
    METADADES_CAPA *abans = DuplicaMetaDades(*md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!abans)
    {
        MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol);
        return 1;
    }
    // Undone: every file is again described by the layer alone, and the record is as it was.
    auto desfes = [&]
    {
        e.proteccio.Restaura();
        AlliberaMetaDades(e.md_queda);
        AlliberaMetaDades(*md);
        *md = abans;
        return 1;
    };
    RESULTAT_FITXER r = FITXER_SEPARAT;
    for (auto f = fitxers.rbegin(); f != fitxers.rend() && r != FITXER_REFUSAT && r != FITXER_ATURA; ++f)
        r = SeparaFitxer(e, *f);
    if (r == FITXER_ATURA) return desfes();

    // Nothing left the layer: its ".rel" stays as it is.
    if (e.separats.empty())
    {
        e.proteccio.Confirma();
        AlliberaMetaDades(e.md_queda);
        AlliberaMetaDades(abans);
        return 0;
    }

    // Dissolved when only the file that stays is left; a refusal or a file that could not leave
    // keeps the layer going under its own ".rel".
    const bool dissolt =
        e.dissol && r != FITXER_REFUSAT && e.md_queda && ComptaFitxersBandes(ConjuntDe(*md)) == 1;
    std::string nom = rel;
    if (dissolt)
    {
        const CONJUNT_BANDES *q = ConjuntDe(e.md_queda);
        const std::string propi = q && q->n_bandes ? NomRELPropi(q->bandes[0].NomFitxer) : std::string();
        if (!propi.empty()) nom = propi;
    }
    METADADES_CAPA *resta = dissolt ? e.md_queda : *md;
    if (DesaREL(nom, resta, versio, false, e.proteccio) != REL_DESAT) return desfes();
    // A dissolved layer's ".rel" goes once the file that stays has its own.
    if (dissolt && !MateixFitxer(nom.c_str(), rel))
    {
        OblidaFitxerINI(rel);
        if (!e.proteccio.Aparta(rel)) return desfes();
    }
    if (!e.proteccio.Confirma())
    {
        AlliberaMetaDades(e.md_queda);
        AlliberaMetaDades(*md);
        *md = abans;
        return 1;
    }
    if (dissolt)
    {
        AlliberaMetaDades(*md);
        *md = e.md_queda;
        e.md_queda = nullptr;
    }
    AlliberaMetaDades(e.md_queda);
    AlliberaMetaDades(abans);
    ActualitzaMDDesDeBandes(*md);
    OfereixEinaImatges(e);
    return 0;
}

int EmancipaBandesRELMultibanda(const char *rel, uint32_t n, const char *const *noms)
{
    if (n == 0) return 0;
    if (n != EMANCIPA_TOTS_FITXERS && !noms)
    {
        ErrorIntern(__LINE__, kModulREL);
        return 1;
    }
    METADADES_CAPA *md = nullptr;
    const uint32_t r = rel && *rel ? LlegeixMetaDades(rel, &md, nullptr, LLEGEIX_MD_CREA_SIST_REF) : MD_LLEGIDA_SENSE_REL;
    if ((r & MD_LLEGIDA_SENSE_REL) || !md)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel);
        AlliberaMetaDades(md);
        return 1;
    }
    const CONJUNT_BANDES *c = ConjuntDe(md);
    std::vector<uint32_t> bandes;
    if (n == EMANCIPA_TOTS_FITXERS)
    {
        for (const std::string &f : FitxersDe(md))
            bandes.push_back(BandaDelFitxer(md, f));
    }
    else
    {
        for (uint32_t k = 0; k < n; k++)
        {
            uint32_t trobada = kCapBanda;
            for (uint32_t i = 0; c && noms[k] && i < c->n_bandes && trobada == kCapBanda; i++)
            {
                const BANDA_RASTER &b = c->bandes[i];
                if (MateixFitxer(b.NomFitxer, noms[k]) && (!EsJPEG(b.NomFitxer) || b.canal == 0)) trobada = i;
            }
            if (trobada == kCapBanda)
                MostraInformacioMissatge(msg_general::Fitxer_s_no_es_banda_capa_s, noms[k], rel);
            else
                bandes.push_back(trobada);
        }
    }
    int resultat = 0;
    if (!bandes.empty())
        resultat = EmancipaBandesMultibanda(nullptr, &md, rel, static_cast<uint32_t>(bandes.size()), bandes.data(),
                                            0, false, nullptr);
    AlliberaMetaDades(md);
    return resultat;
}
