#include "kxz/unpack.h"

#include "kxz/binary_io.h"
#include "kxz/document_rewrite.h"
#include "kxz/files_kxz.h"
#include "kxz/inflate.h"
#include "kxz/target_containment.h"
#include "kxz/unzip.h"

#include "general/file_replacement.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/folders.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "win32/codepages.h"
#include "win32/stdio.h"
#include "win32/time.h"
#include "messages/general.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace kxz;

namespace
{
// The library's own rewriting of unpacked documents, unless a caller installs another.
FUNCIO_REESCRIU_DOCUMENT_KXZ g_reescriu_document = ReescriuDocumentDesempaquetat;
FUNCIO_REPARA_DVA_KXZ g_repara_dva = ReparaDVADesempaquetat;

enum
{
    EXTRET_OK = 0,
    EXTRET_REFUSAT = 1,
    EXTRET_FALLIT = 2,
    EXTRET_FORA = 3 // its way leads out of the target: nothing written, nothing said yet
};

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

std::string ExtensioFitxer(const char *cami)
{
    const char *nom = cami;
    for (const char *p = cami; *p; ++p)
        if (EsSep(*p) || *p == ':') nom = p + 1;
    const char *punt = strrchr(nom, '.');
    return punt ? std::string(punt + 1) : std::string();
}

bool TeExtensio(const char *cami, const char *ext)
{
    return ComparaInsensible(ExtensioFitxer(cami).c_str(), ext) == 0;
}

// The path resolved against the folder; empty when it cannot be.
std::string Resol(const char *carpeta, const std::string &cami)
{
    if (!carpeta) return cami;
    if (cami.size() >= MIDA_CAMI) return std::string();
    char buf[MIDA_CAMI];
    strcpy(buf, cami.c_str());
    const char *r = ResolCamiRelatiu(carpeta, buf, true);
    return r ? std::string(r) : std::string();
}

bool ComencaPer(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && KxIgualsSenseCas1252(text.substr(0, prefix.size()), prefix);
}

std::string FesSegur(std::string cami)
{
    FesCamiSegur(cami.data());
    return cami;
}

std::string Arrel(const char *cami)
{
    char buf[MIDA_CAMI] = {0};
    const char *r = DonaArrelCami(buf, cami);
    return r ? std::string(r) : std::string();
}

// Extracted paths of the entries before the one being placed, compared as ComparaInsensible does.
struct MenorInsensible
{
    bool operator()(const char *a, const char *b) const { return ComparaInsensible(a, b) < 0; }
};
typedef std::set<const char *, MenorInsensible> CAMINS_ANTERIORS;

// Path of one entry by its mode, before it is checked against the target folder.
std::string CamiPerMode(const DIRECTORI_KXZ *d, uint32_t i, const char *carpeta, bool te_prefix,
                        const std::string &prefix, const std::string &arrel_primer,
                        const CAMINS_ANTERIORS &anteriors)
{
    const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
    const std::string desat = e.NomDesat ? e.NomDesat : "";
    switch (e.ModeCami)
    {
    case MODE_CAMI_TAL_QUAL:
    case MODE_CAMI_FIX:
        return Resol(carpeta, desat);
    case MODE_CAMI_SENSE_DIRECTORI_COMU:
    {
        std::string c = desat;
        if (te_prefix)
        {
            if (!EsCamiAbsolut(desat.c_str()))
            {
                if (arrel_primer.empty() && ComencaPer(desat, prefix)) c = desat.substr(prefix.size());
            }
            else if (arrel_primer.empty() ||
                     ComparaInsensible(Arrel(desat.c_str()).c_str(), arrel_primer.c_str()) != 0)
                c = FesSegur(desat);
            else if (ComencaPer(desat, prefix))
                c = desat.substr(prefix.size());
        }
        return Resol(carpeta, c);
    }
    case MODE_CAMI_NOM_FITXER:
    {
        // The file name alone, lengthened with the stored folders while it clashes with the
        // path of an entry before it.
        auto Xoca = [&](const std::string &cami) { return anteriors.count(cami.c_str()) != 0; };
        std::string c = Resol(carpeta, DonaFinalCami(desat.c_str(), 0));
        for (int k = 1; Xoca(c); ++k)
        {
            std::string final = DonaFinalCami(desat.c_str(), k);
            const bool sencer = final.size() >= desat.size();
            if (EsCamiAbsolut(final.c_str())) final = FesSegur(final);
            c = Resol(carpeta, final);
            if (sencer)
            {
                if (Xoca(c))
                {
                    char *unic = DonaNomFitxerUnic(carpeta ? carpeta : ".", "TMP.$$$");
                    c = unic ? unic : std::string();
                    free(unic);
                }
                break;
            }
        }
        return c;
    }
    default:
        return Resol(carpeta, FesSegur(desat));
    }
}

void Informa(FUNCIO_PROGRES_KXZ progres, const char *text, uint32_t fet, uint32_t total, void *dades)
{
    if (progres) progres(text, fet, total, dades);
}

// `en_ordre`: the package is read member after member by one caller, which may use what the
// decompressor read past the member before. `relatiu_fet`: the member's path below the target as
// AssignaCamins placed it (null: placed here).
int ExtreuMembre(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, DESTI_KXZ *desti, void *dades_progres,
                 FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu,
                 bool en_ordre, std::string *relatiu_fet = nullptr)
{
    const uint32_t mida = e->MidaDescomprimida;
    std::string propi;
    std::string &relatiu = relatiu_fet ? *relatiu_fet : propi;
    const int lloc = LlocMembreKXZ(e, desti, dades_sobreescriu, sobreescriu, relatiu, relatiu_fet != nullptr);
    if (lloc != LLOC_KXZ_LLIURE)
    {
        e->Extret = 0;
        return lloc == LLOC_KXZ_FORA ? EXTRET_FORA : EXTRET_REFUSAT;
    }
    OblidaFitxerINIKXZ(e->CamiExtret);
    // A file already there is written beside and replaced once the member is checked.
    SORTIDA_MEMBRE_KXZ s;
    FILE *f = ObreSortidaMembreKXZ(&s, desti, relatiu);
    if (!f)
    {
        e->Extret = 0;
        if (errno == EXDEV) return EXTRET_FORA;
        MostraErrorMissatge(msg_general::No_puc_crear_s, e->CamiExtret);
        return EXTRET_FALLIT;
    }
    auto Falla = [&]()
    {
        DescartaSortidaMembreKXZ(&s);
        e->Extret = 0;
        return EXTRET_FALLIT;
    };
    // The member's own data is at fault, not the disk.
    auto Malmes = [&]()
    {
        e->Malmes = 1;
        return Falla();
    };
    Informa(progres, e->CamiExtret, 0, mida, dades_progres);
    if (!(en_ordre ? PosicionaEntradaMotorKXZ(paquet, e->OffsetDades) : PosicionaLectura(paquet, e->OffsetDades)))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->CamiExtret);
        return Malmes();
    }
    int64_t n;
    if (e->Metode == METODE_KXZ_EMMAGATZEMAT)
        n = CopiaMembreAmbCRC(paquet, f, mida, dades_progres, progres);
    else if (e->Metode == METODE_KXZ_DEFLATE)
    {
        n = DescomprimeixMembreDeflate(paquet, f, mida, dades_progres, progres);
        if (n == 0 && mida != 0) n = -1;
    }
    else
    {
        MostraErrorMissatge(msg_general::Metode_compressio_desconegut);
        e->Malmes = 1;
        n = -1;
    }
    if (n < 0)
    {
        Informa(progres, "*", mida, mida, dades_progres);
        // Without a write error, the data could not be read or decoded.
        if (!ferror(f)) e->Malmes = 1;
        return Falla();
    }
    const bool escrit_be = fflush(f) == 0 && !ferror(f);
    Informa(progres, "*", mida, mida, dades_progres);
    if (!escrit_be)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->CamiExtret);
        return Falla();
    }
    if (static_cast<uint64_t>(n) != mida)
    {
        MostraErrorMissatge(msg_general::Longitud_descomprimida_invalida);
        return Malmes();
    }
    if (CRCOperacio != e->CRC)
    {
        MostraErrorMissatge(msg_general::CRC_descomprimit_invalid);
        return Malmes();
    }
    // The date and the attributes go on the open file: its name is never looked up again.
    const bool marcat = PosaDataIAtributsSortidaKXZ(e, &s);
    if (!ConfirmaSortidaMembreKXZ(&s, e))
    {
        // Memory that ran out while the member took its name is said as such.
        if (errno == ENOMEM)
            MostraSenseMemoria();
        else
            MostraErrorMissatge(msg_general::No_puc_crear_s, e->CamiExtret);
        e->Extret = 0;
        return EXTRET_FALLIT;
    }
    if (!marcat) MostraErrorMissatge(msg_general::No_escrits_atributs_ni_data_fitxer);
    return EXTRET_OK;
}

// Builds the table from stored names to extracted paths, sorted by stored name.
bool ConstrueixUbicacions(const DIRECTORI_KXZ *d, TAULA_UBICACIONS &t)
try
{
    std::vector<uint32_t> ordre;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        if (d->Entrada[i].NomDesat && d->Entrada[i].CamiExtret) ordre.push_back(i);
    std::stable_sort(ordre.begin(), ordre.end(),
                     [d](uint32_t a, uint32_t b)
                     { return ComparaInsensible(d->Entrada[a].NomDesat, d->Entrada[b].NomDesat) < 0; });
    t.Claus = static_cast<char **>(calloc(ordre.size() + 1, sizeof(char *)));
    t.Valors = static_cast<char **>(calloc(ordre.size() + 1, sizeof(char *)));
    if (!t.Claus || !t.Valors) return false;
    for (uint32_t k : ordre)
    {
        t.Claus[t.n] = strdup(d->Entrada[k].NomDesat);
        t.Valors[t.n] = strdup(d->Entrada[k].CamiExtret);
        t.n++;
        if (!t.Claus[t.n - 1] || !t.Valors[t.n - 1]) return false;
    }
    return true;
}
catch (const std::bad_alloc &)
{
    return false;
}

// Rewrites the references inside the package's main documents; false after a failure.
bool ReescriuDocumentsPrincipals(DIRECTORI_KXZ *d, DESTI_KXZ &desti, void *dades_progres,
                                 FUNCIO_PROGRES_KXZ progres, void *argument_interactiu,
                                 FUNCIO_INTERACTIVA_KXZ interactiu)
{
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &principal = d->Entrada[i];
        if (!principal.DocumentPrincipal || principal.ModeCami == MODE_CAMI_FIX) continue;
        // Released on every way out, memory running out on the way included.
        struct TAULES
        {
            TAULA_UBICACIONS taula{};
            LLISTA_DEPENDENCIES llista{};
            ~TAULES()
            {
                AlliberaLlistaDependencies(&llista);
                AlliberaTaulaUbicacions(&taula);
            }
        } t;
        TAULA_UBICACIONS &taula = t.taula;
        LLISTA_DEPENDENCIES &llista = t.llista;
        if (!ConstrueixUbicacions(d, taula))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        llista.Ubicacions = &taula;
        llista.VariablesPath = d->Seccions;
        if (AfegeixFitxerIDependencies(&llista, principal.NomDesat, -1, TIPUS_DEP_ALTRES) != 0 ||
            !llista.Noms)
            return false;
        Informa(progres, nullptr, 10, 100, dades_progres);
        const uint32_t n = llista.nNoms;
        for (uint32_t f = 0; f < n; ++f)
        {
            Informa(progres, nullptr, 3 * n + 17 * f, 20 * n, dades_progres);
            for (uint32_t j = 0; j < d->nEntrades; ++j)
            {
                const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[j];
                if (!e.NomDesat || ComparaInsensible(e.NomDesat, llista.Noms[f]) != 0) continue;
                if (!e.Extret || !g_reescriu_document) break;
                // The rewriting goes by the document's path: a folder on its way that became a link
                // out of the target since the member was written is not followed.
                if (!desti.Conte(e.CamiExtret, true))
                {
                    AvisaMembreForaCarpetaKXZ(e.NomDesat);
                    d->nEntradesFallides++;
                }
                // A document whose references could not be rewritten (its failure shown) does not
                // lead to its files: the unpacking did not succeed as a whole.
                else if (g_reescriu_document(e.CamiExtret, &taula, d->Seccions, argument_interactiu,
                                             interactiu) != 0)
                    d->nEntradesFallides++;
                break;
            }
        }
    }
    return true;
}
} // namespace

char *FesCamiSegur(char *cami)
{
    if (!cami || strlen(cami) < 2) return cami;
    if (cami[1] == ':')
        cami[1] = '$';
    else if (EsSep(cami[0]) && EsSep(cami[1]))
        cami[0] = '$';
    else if (cami[0] == '.')
        cami[0] = '$';
    return cami;
}

char *DonaFinalCami(const char *cami, int k)
{
    static char resultat[MIDA_CAMI * 4];
    const char *inici = cami;
    int trobats = 0;
    for (const char *p = cami + strlen(cami); p > cami; --p)
        if (EsSep(p[-1]) && ++trobats == k + 1)
        {
            inici = p;
            break;
        }
    snprintf(resultat, sizeof resultat, "%s", inici);
    return resultat;
}

char *DonaDirectoriComuKXZ(char *desti, const DIRECTORI_KXZ *d)
try
{
    if (!d || d->nEntrades == 0 || !d->Entrada) return nullptr;
    uint32_t ref = 0;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        if (d->Entrada[i].DocumentPrincipal)
        {
            ref = i;
            break;
        }
    const char *s = d->Entrada[ref].NomDesat;
    if (!s) return nullptr;
    const size_t len = strlen(s);
    const bool absolut = EsCamiAbsolut(s);
    std::string arrel;
    size_t inici = 0;
    if (absolut)
    {
        arrel = Arrel(s);
        if (arrel.empty()) return nullptr;
        inici = arrel.size();
        if (inici < len && EsSep(s[inici])) ++inici;
    }
    size_t comu = len;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        const char *o = d->Entrada[i].NomDesat;
        if (i == ref || !o) continue;
        if (EsCamiAbsolut(o) != absolut)
        {
            if (absolut) return nullptr;
            continue;
        }
        if (absolut && ComparaInsensible(Arrel(o).c_str(), arrel.c_str()) != 0) continue;
        size_t k = inici;
        const size_t lo = strlen(o);
        while (k < comu && k < lo &&
               (absolut ? KxMajuscula1252(static_cast<unsigned char>(s[k])) ==
                              KxMajuscula1252(static_cast<unsigned char>(o[k]))
                        : s[k] == o[k]))
            ++k;
        if (k < comu) comu = k;
    }
    // Cut back to the last separator before the first difference (the file name when none).
    size_t fi = comu;
    if (comu == len) fi = len;
    while (fi > 0 && !EsSep(s[fi - 1]))
        --fi;
    if (fi == 0) return nullptr;
    --fi;
    memcpy(desti, s, fi);
    desti[fi] = '\0';
    return desti;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return nullptr;
}

void MEMBRES_RESERVATS_KXZ::Anota(const char *nom_desat)
{
    if (n++ == 0) primer = nom_desat ? nom_desat : "";
}

void MEMBRES_RESERVATS_KXZ::Avisa(bool ignorat)
{
    if (n == 0) return;
    std::string text = FormataMissatge(msg_general::Membre_nom_reservat_s, primer);
    if (n > 1)
    {
        text += '\n';
        text += FormataMissatge(msg_general::Membres_refusats_nom_reservat_u, n);
    }
    if (ignorat)
    {
        text += '\n';
        text += DonaTextMissatge(msg_general::Ignorat);
    }
    n = 0;
    primer.clear();
    MostraErrorFormat("%s", text.c_str());
}

void AvisaMembreForaCarpetaKXZ(const char *nom_desat)
{
    MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Membre_fora_directori_desti, nom_desat).c_str(),
                      DonaTextMissatge(msg_general::Ignorat).c_str());
}

void AvisaMembreRefusatKXZ(const DESTI_KXZ &desti, const ENTRADA_DIRECTORI_KXZ *e, bool ignorat)
{
    if (desti.Reservat(e->CamiExtret))
    {
        MEMBRES_RESERVATS_KXZ reservat;
        reservat.Anota(e->NomDesat);
        reservat.Avisa(ignorat);
    }
    else if (ignorat)
        AvisaMembreForaCarpetaKXZ(e->NomDesat);
    else
        MostraErrorMissatge(msg_general::Membre_fora_directori_desti, e->NomDesat);
}

bool EsCamiDinsCarpetaKXZ(const char *cami, const char *carpeta)
{
    return DESTI_KXZ(carpeta).Conte(cami, true);
}

void AvisaMembreMassaLlargKXZ(const char *nom_desat, bool ignorat)
{
    std::string text = FormataMissatge(msg_general::No_puc_crear_s, nom_desat) + "\n\n" +
                       DonaTextMissatge(msg_general::Nom_o_ruta_massa_llarga);
    // Appended apart: GCC 12 takes "text" + std::string for an overlapping copy.
    if (ignorat)
    {
        text += '\n';
        text += DonaTextMissatge(msg_general::Ignorat);
    }
    MostraErrorFormat("%s", text.c_str());
}

bool EsMembreMassaLlargKXZ(const char *cami_extret, const char *nom_desat, const char *carpeta)
{
    const size_t n = cami_extret ? strlen(cami_extret) : 0;
    if (n >= MIDA_CAMI) return true;
    if (n || !nom_desat) return false;
    return strlen(nom_desat) + (carpeta ? strlen(carpeta) + 1 : 0) >= MIDA_CAMI;
}

namespace
{

// AssignaCaminsExtrets into the target `desti` (`carpeta`); with `sencer` a member outside the
// target folder is reported without "ignored" and marked damaged (the caller unpacks nothing
// then). Without `mira_camins` only the text of a path is looked at: the member's file is opened
// below the target's descriptor, and that opening refuses any other way out; `relatius` (when
// given) then gets each member's path below the target, for the writing.
int AssignaCamins(DIRECTORI_KXZ *d, const char *carpeta, DESTI_KXZ &desti, uint8_t mode, bool sencer,
                  bool mira_camins, std::vector<std::string> *relatius = nullptr)
{
    if (relatius) relatius->assign(mira_camins ? 0 : d->nEntrades, std::string());
    bool usa_comu = mode == MODE_CAMI_SENSE_DIRECTORI_COMU;
    for (uint32_t i = 0; mode == 0 && !usa_comu && i < d->nEntrades; ++i)
        usa_comu = d->Entrada[i].ModeCami == MODE_CAMI_SENSE_DIRECTORI_COMU;
    bool te_prefix = false;
    std::string prefix, arrel_primer;
    if (usa_comu && d->nEntrades)
    {
        size_t maxim = 1;
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            if (d->Entrada[i].NomDesat) maxim = std::max(maxim, strlen(d->Entrada[i].NomDesat) + 1);
        std::vector<char> comu(maxim);
        if (DonaDirectoriComuKXZ(comu.data(), d))
        {
            te_prefix = true;
            prefix = std::string(comu.data()) + DonaSeparadorCami(d->Entrada[0].NomDesat, '\\');
            arrel_primer = Arrel(d->Entrada[0].NomDesat);
        }
    }
    // Only a member placed by its file name looks at the paths before it: without one, keeping
    // them cost a search of a growing set per member.
    bool usa_anteriors = mode == MODE_CAMI_NOM_FITXER;
    for (uint32_t i = 0; mode == 0 && !usa_anteriors && i < d->nEntrades; ++i)
        usa_anteriors = d->Entrada[i].ModeCami == MODE_CAMI_NOM_FITXER;
    CAMINS_ANTERIORS anteriors;
    std::string propi;
    MEMBRES_RESERVATS_KXZ reservats;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (mode != 0 && e.ModeCami != MODE_CAMI_FIX) e.ModeCami = mode;
        e.Extret = 1;
        std::string cami = CamiPerMode(d, i, carpeta, te_prefix, prefix, arrel_primer, anteriors);
        char *copia = strdup(cami.c_str());
        if (!copia)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (e.CamiExtret != e.NomDesat) free(e.CamiExtret);
        e.CamiExtret = copia;
        if (usa_anteriors) anteriors.insert(copia);
        // A name refused for its length says so, not that it would leave the target.
        if (EsMembreMassaLlargKXZ(e.CamiExtret, e.NomDesat, carpeta))
        {
            AvisaMembreMassaLlargKXZ(e.NomDesat, !sencer);
            if (sencer) e.Malmes = 1;
            e.Extret = 0;
            d->nEntradesFallides++;
        }
        // Whatever the stored name says, nothing is written outside the target folder.
        else if (mira_camins ? !desti.Conte(e.CamiExtret, false)
                             : !desti.Relatiu(e.CamiExtret, relatius && !relatius->empty() ? (*relatius)[i] : propi))
        {
            // A name of the library's own is said once for the package.
            if (desti.Reservat(e.CamiExtret))
                reservats.Anota(e.NomDesat);
            else if (sencer)
                MostraErrorMissatge(msg_general::Membre_fora_directori_desti, e.NomDesat);
            else
                AvisaMembreForaCarpetaKXZ(e.NomDesat);
            if (sencer) e.Malmes = 1;
            e.Extret = 0;
            d->nEntradesFallides++;
        }
    }
    reservats.Avisa(!sencer);
    return 0;
}
} // namespace

int AssignaCaminsExtrets(DIRECTORI_KXZ *d, const char *carpeta, uint8_t mode)
try
{
    DESTI_KXZ desti(carpeta);
    return AssignaCamins(d, carpeta, desti, mode, false, true);
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int LlocMembreKXZ(ENTRADA_DIRECTORI_KXZ *e, DESTI_KXZ *desti, void *dades_sobreescriu,
                  FUNCIO_SOBREESCRIU_KXZ sobreescriu, std::string &relatiu, bool relatiu_fet)
{
    if (!relatiu_fet && !desti->Relatiu(e->CamiExtret, relatiu)) return LLOC_KXZ_FORA;
    if (!sobreescriu) return LLOC_KXZ_LLIURE;
    // The file that would be overwritten is looked for where the member would be written; one that
    // could not be looked for may be there.
    const int hi_es = desti->Entrada(relatiu);
    if (hi_es < 0 && errno == EXDEV) return LLOC_KXZ_FORA;
    return hi_es != 0 && !sobreescriu(e, dades_sobreescriu) ? LLOC_KXZ_GUARDAT : LLOC_KXZ_LLIURE;
}

int ExtreuMembreDinsKXZ(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, DESTI_KXZ *desti, void *dades_progres,
                        FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                        FUNCIO_SOBREESCRIU_KXZ sobreescriu, bool espera)
try
{
    AMBIT_TEMPORALS ambit;
    PreparaDiariTemporals();
    const int r =
        ExtreuMembre(e, paquet, desti, dades_progres, progres, dades_sobreescriu, sobreescriu, false);
    if (r == EXTRET_OK && !espera && FesDurablesMembresKXZ(desti) != 0) return 1;
    return r == EXTRET_OK ? 0 : r == EXTRET_FORA ? EXTRET_KXZ_FORA : 1;
}
catch (const std::bad_alloc &)
{
    // The member's output was discarded with its frame.
    MostraSenseMemoria();
    e->Extret = 0;
    return 1;
}

int ExtreuMembreKXZ(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                    void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu)
try
{
    // The folder its path names, as the caller made it; the file itself is made below it.
    char carpeta[MIDA_CAMI] = "";
    if (e->CamiExtret) CopiaDirectoriDeCami(carpeta, sizeof carpeta, e->CamiExtret);
    DESTI_KXZ desti(*carpeta ? carpeta : nullptr);
    const int r =
        ExtreuMembreDinsKXZ(e, paquet, &desti, dades_progres, progres, dades_sobreescriu, sobreescriu);
    if (r == EXTRET_KXZ_FORA) AvisaMembreRefusatKXZ(desti, e, true);
    return r == 0 ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    // The member's output was discarded with its frame.
    MostraSenseMemoria();
    e->Extret = 0;
    return 1;
}

DIRECTORI_KXZ *DescomprimeixPaquet(const char *carpeta, const char *paquet, uint8_t mode_cami, uint32_t flags,
                                   void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                   FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                                   FUNCIO_INTERACTIVA_KXZ interactiu)
{
    if (TeExtensio(paquet, "zip") || TeExtensio(paquet, "kxzx"))
        return DescomprimeixPaquetZip(carpeta, paquet, flags, dades_progres, progres, dades_sobreescriu,
                                      sobreescriu);
    return DescomprimeixPaquetKXZ(carpeta, paquet, mode_cami, flags, dades_progres, progres, dades_sobreescriu,
                                  sobreescriu, argument_interactiu, interactiu);
}

DIRECTORI_KXZ *DescomprimeixPaquetKXZ(const char *carpeta, const char *paquet, uint8_t mode_cami, uint32_t flags,
                                      void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                      FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                                      FUNCIO_INTERACTIVA_KXZ interactiu)
try
{
    // What a process that dies leaves of a member is deleted by the next use of its folder.
    AMBIT_TEMPORALS ambit;
    PreparaDiariTemporals();
    IniciaCompressor();
    // Read in large pieces: the members follow one another.
    std::vector<char> buffer(65536);
    // The package and the directory, closed and freed on every way out but the last (memory
    // running out on the way included); the stream before its buffer.
    struct PAQUET_OBERT
    {
        FILE *f = nullptr;
        DIRECTORI_KXZ *d = nullptr;
        ~PAQUET_OBERT()
        {
            if (f)
            {
                OblidaEntradaMotorKXZ();
                fclose(f);
            }
            AlliberaDirectoriKXZ(d);
        }
    } p;
    p.f = ObreFitxer(paquet, "rb");
    if (!p.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, paquet);
        return nullptr;
    }
    setvbuf(p.f, buffer.data(), _IOFBF, buffer.size());
    p.d = LlegeixDirectoriKXZ(p.f);
    if (!p.d) return nullptr;
    DIRECTORI_KXZ *d = p.d;
    const bool sencer = (flags & DESCOMPRIMEIX_KXZ_SENCER) != 0;
    DESTI_KXZ desti(carpeta);
    // A package of use only whole is looked at whole before its first member is written; any
    // other is written member by member below the target's descriptor, which alone decides.
    std::vector<std::string> relatius;
    if (AssignaCamins(d, carpeta, desti, mode_cami, sencer, sencer, &relatius) != 0) return nullptr;
    // A package of use only whole is not unpacked at all when one of its members is refused.
    if (sencer && d->nEntradesFallides != 0)
    {
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            d->Entrada[i].Extret = 0;
        FinalitzaCompressor();
        p.d = nullptr;
        return d;
    }
    OblidaEntradaMotorKXZ();
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (!e.Extret) continue;
        const int r =
            ExtreuMembre(&e, p.f, &desti, dades_progres, progres, dades_sobreescriu, sobreescriu, true,
                         relatius.empty() ? nullptr : &relatius[i]);
        if (r == EXTRET_FORA)
        {
            if (sencer)
            {
                MostraErrorMissatge(msg_general::Membre_fora_directori_desti, e.NomDesat);
                e.Malmes = 1;
            }
            else
                AvisaMembreForaCarpetaKXZ(e.NomDesat);
        }
        if (r == EXTRET_FALLIT || r == EXTRET_FORA) d->nEntradesFallides++;
    }
    // Another stream may take this one's place.
    OblidaEntradaMotorKXZ();
    fclose(p.f);
    p.f = nullptr;
    // Every member takes its name once its data reached the disk, and every folder made or changed
    // reaches it too, each step waited for at once for all of them, before the documents are
    // rewritten (a rewriting makes its folder durable) and before success is told.
    d->nEntradesFallides += FesDurablesMembresKXZ(&desti);
    // The text is looked up only for a caller that shows progress: the setup program unpacks
    // before its message tables exist.
    if (progres)
        Informa(progres, DonaTextMissatge(msg_general::Completant_descompressio).c_str(), 0, d->nEntrades,
                dades_progres);
    if (!ReescriuDocumentsPrincipals(d, desti, dades_progres, progres, argument_interactiu, interactiu))
        return nullptr;
    for (uint32_t i = 0; g_repara_dva && i < d->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (e.Extret && e.ModeCami != MODE_CAMI_FIX && TeExtensio(e.CamiExtret, "dva") &&
            desti.Conte(e.CamiExtret, true))
            g_repara_dva(e.CamiExtret);
    }
    Informa(progres, "*", d->nEntrades, d->nEntrades, dades_progres);
    FinalitzaCompressor();
    p.d = nullptr;
    return d;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return nullptr;
}

int PosaDataIAtributsFitxerKXZ(const ENTRADA_DIRECTORI_KXZ *e)
try
{
    if (e->Data != 0 &&
        CanviaDataModificacioFitxer(e->CamiExtret, e->Data / 10000, (e->Data % 10000) / 100, e->Data % 100,
                                    e->Hora, e->Minut, e->SegonsMeitat * 2) != 0)
        return 1;
    if (CanviaAtributsFitxer(e->CamiExtret, e->Atributs & ATRIBUTS_KXZ_MASCARA) == 0xFFFFFFFFu) return 2;
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int OmpleDataEntradaKXZ(ENTRADA_DIRECTORI_KXZ *e)
try
{
    DADES_CERCA_FITXER cerca{};
    cerca.handle_cerca = INVALID_HANDLE_VALUE;
    const bool trobat = e->CamiExtret && TrobaPrimerFitxer(e->CamiExtret, &cerca) == 0;
    TancaCercaFitxers(&cerca);
    if (!trobat)
    {
        e->Data = 0;
        e->Hora = e->Minut = e->SegonsMeitat = e->Atributs = 0;
        return 1;
    }
    const SYSTEMTIME &t = cerca.data_darrera_escriptura;
    e->Data = t.wYear * 10000 + t.wMonth * 100 + t.wDay;
    e->Hora = static_cast<uint8_t>(t.wHour);
    e->Minut = static_cast<uint8_t>(t.wMinute);
    e->SegonsMeitat = static_cast<uint8_t>(t.wSecond / 2);
    e->Atributs = static_cast<uint8_t>(cerca.atributs & ATRIBUTS_KXZ_MASCARA);
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int ComparaDataHoraEntradesKXZ(const ENTRADA_DIRECTORI_KXZ *a, const ENTRADA_DIRECTORI_KXZ *b)
{
    const int64_t va[4] = {a->Data, a->Hora, a->Minut, a->SegonsMeitat};
    const int64_t vb[4] = {b->Data, b->Hora, b->Minut, b->SegonsMeitat};
    for (int i = 0; i < 4; ++i)
        if (va[i] != vb[i]) return va[i] > vb[i] ? 1 : -1;
    return 0;
}

void SumaUnaHoraEntradaKXZ(ENTRADA_DIRECTORI_KXZ *e)
{
    if (++e->Hora <= 23) return;
    e->Hora = 0;
    int any = e->Data / 10000, mes = (e->Data % 10000) / 100, dia = e->Data % 100;
    int dies;
    if (mes == 2)
        dies = (any % 4 == 0 && (any % 100 != 0 || any % 400 == 0)) ? 29 : 28;
    else if (mes == 4 || mes == 6 || mes == 9 || mes == 11)
        dies = 30;
    else
        dies = 31;
    if (++dia > dies)
    {
        dia = 1;
        if (++mes > 12)
        {
            mes = 1;
            ++any;
        }
    }
    e->Data = any * 10000 + mes * 100 + dia;
}

int ComparaDatesEntradesKXZ(const ENTRADA_DIRECTORI_KXZ *a, const ENTRADA_DIRECTORI_KXZ *b)
{
    ENTRADA_DIRECTORI_KXZ c = *b;
    SumaUnaHoraEntradaKXZ(&c);
    if (ComparaDataHoraEntradesKXZ(a, &c) == 0) return 0;
    c = *a;
    SumaUnaHoraEntradaKXZ(&c);
    if (ComparaDataHoraEntradesKXZ(&c, b) == 0) return 0;
    return ComparaDataHoraEntradesKXZ(a, b);
}

int EsborraFitxersDescomprimits(DIRECTORI_KXZ *d, const char *carpeta)
try
{
    char temporal[MIDA_CAMI];
    if (!carpeta) carpeta = DonaDirectoriTemporalConfigurat(temporal);
    for (uint32_t i = 0; d && i < d->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (!e.Extret || !e.CamiExtret) continue;
        TreuAtributsFitxer(e.CamiExtret);
        EsborraFitxerIDirectorisBuits(e.CamiExtret, carpeta);
    }
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int EsborraFitxersDescomprimitsTemporals(DIRECTORI_KXZ *d)
{
    for (uint32_t i = 0; d && i < d->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (!e.Extret || !e.CamiExtret || !EsDirectoriTemporal(e.CamiExtret)) continue;
        TreuAtributsFitxer(e.CamiExtret);
        DescartaFitxerTemporal(e.CamiExtret);
    }
    return 0;
}

bool ConstrueixUbicacionsKXZ(const DIRECTORI_KXZ *directori, TAULA_UBICACIONS *taula)
{
    return directori && taula && ConstrueixUbicacions(directori, *taula);
}

void EstableixReescripturaDocumentsKXZ(FUNCIO_REESCRIU_DOCUMENT_KXZ reescriu,
                                       FUNCIO_REPARA_DVA_KXZ repara_dva)
{
    g_reescriu_document = reescriu;
    g_repara_dva = repara_dva;
}

void ReiniciaDescompressioKXZ()
{
    g_reescriu_document = ReescriuDocumentDesempaquetat;
    g_repara_dva = ReparaDVADesempaquetat;
}
