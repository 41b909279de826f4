/*
 * Reads and writes settings that a common parameter file shares among users, with a group's and a
 * user's file laid over it. The common file may name a table that gives each user's group; from it
 * come the names of the two files and a state saying which of them apply. DonaEstatCorporatiu
 * keeps that result for one common file, and the typed reads and the write begin by asking it.
 * Reads go from common to group to user, the later value winning; writes go to the user's file, or
 * to the common one when there is no corporate table. A change to the table or to the files'
 * presence is noticed after OblidaConfiguracioCorporativa.
 */
#include "settings/corporate_settings.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_search.h"
#include "general/file_dates.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "settings/parameter_file.h"
#include "win32/accounts.h"
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO[] = SECCIO_PARAMETRES_KERAXON;

time_t (*g_rellotge)() = nullptr;

// The configuration worked out for one common file.
struct CONFIGURACIO_DESADA
{
    bool valida = false;
    std::string fitxer_comu;
    int estat = CORPORATIU_NO;
    char fitxer_grup[MIDA_CAMI] = "";
    char fitxer_usuari[MIDA_CAMI] = "";
    char text_queixa[MIDA_TEXT_CORPORATIU] = "";
};
// A single entry: asking for another common file replaces it, and going back to the first reads
// everything again.
CONFIGURACIO_DESADA g_desada;

void Buida(char *text)
{
    // Output texts are optional throughout: a null one is skipped here and in Copia.
    if (text) *text = '\0';
}

void Copia(char *desti, const char *font, size_t mida)
{
    if (desti) CopiaCadenaLimitada(desti, font, mida);
}

// The folder of a path, without its final separator; "" for a bare name.
std::string CarpetaDe(const char *cami)
{
    std::string c(cami ? cami : "");
    size_t p = c.find_last_of("\\/");
    return p == std::string::npos ? std::string() : c.substr(0, p);
}

// The last component of a name: neither a separator nor a drive may take a file elsewhere.
std::string NomSenseCami(const std::string &nom)
{
    // "..\x\VENDES" and "c:VENDES" both become "VENDES".
    size_t p = nom.find_last_of("\\/:");
    return p == std::string::npos ? nom : nom.substr(p + 1);
}

// `valor` resolved against `carpeta` (a relative value), cut to a path.
std::string Resol(const std::string &carpeta, const char *valor)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, valor, sizeof cami);
    // Without a folder, or when the path cannot be resolved, the value stays as written.
    if (carpeta.empty() || !ResolCamiRelatiu(carpeta.c_str(), cami, false)) return valor;
    return cami;
}

std::string AlDirectori(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty()) return nom;
    char sep = DonaSeparadorCami(carpeta.c_str(), '\\');
    std::string c = carpeta;
    if (c.back() != '\\' && c.back() != '/') c += sep;
    return c + nom;
}

bool EsLlegible(const std::string &cami)
{
    // A path that does not fit in MIDA_CAMI counts as unreadable: the callers' buffers would cut
    // it and so name another file.
    return !cami.empty() && cami.size() < MIDA_CAMI && ComprovaAccesFitxer(cami.c_str(), 4) == 0;
}

// "<nom>_<common file's name>" in the table's folder, whatever path the name tries to give.
std::string FitxerDeNom(const char *nom, const char *fitxer_comu, const std::string &carpeta_taula)
{
    // Group "VENDES" and common file "c:\cfg\app.par" give "VENDES_app.par". The second trimming
    // is for separators inside the group's or user's name itself.
    std::string fitxer = std::string(nom) + "_" + NomSenseCami(fitxer_comu);
    return AlDirectori(carpeta_taula, NomSenseCami(fitxer));
}

// The refusal line: user, computer, domain, local date and time. The file is only appended to.
void EscriuLogRebuig(const char *cami_log, const char *usuari)
{
    char ordinador[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD mida = sizeof ordinador;
    if (!GetComputerName(ordinador, &mida)) ordinador[0] = '\0';
    const std::string domini = DonaVariableEntorn("USERDOMAIN");
    time_t ara = g_rellotge ? g_rellotge() : DonaTempsSistema();
    struct tm tm;
    // When the local time cannot be had, the zeroed fields print as 1900-01-00;00:00 and the line
    // is still written.
    if (!KxDataLocal(ara, &tm)) memset(&tm, 0, sizeof tm);
    FILE *f = ObreFitxer(cami_log, "at");
    // A log that cannot be opened loses the line without a message; the user's refusal does not
    // depend on it.
    if (!f) return;
    fprintf(f, "%s;%s;%s;%04d-%02d-%02d;%02d:%02d\n", usuari, ordinador, domini.c_str(),
            tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    fclose(f);
}

// The silent flags raised for a quiet typed read, restored afterwards.
struct SILENCI
{
    uint8_t sense, sac;
    bool actiu;
    // With `mostra` set, neither flag is touched on the way in or out. Otherwise the earlier
    // values come back, so a silence already raised by a caller survives this one.
    explicit SILENCI(bool mostra) : sense(SENSE_MISSATGES), sac(SENSE_MISSATGES_SAC), actiu(!mostra)
    {
        if (actiu) SENSE_MISSATGES = SENSE_MISSATGES_SAC = 1;
    }
    ~SILENCI()
    {
        if (actiu)
        {
            SENSE_MISSATGES = sense;
            SENSE_MISSATGES_SAC = sac;
        }
    }
};

// The group's file when it applies, else null; the same for the user's.
const char *FitxerGrup(int estat, const char *grup)
{
    // The path is filled in even when the file cannot be read, so the state, and not the text
    // alone, decides whether it applies.
    return (estat == CORPORATIU_GRUP_I_USUARI || estat == CORPORATIU_GRUP) && *grup ? grup : nullptr;
}
const char *FitxerUsuari(int estat, const char *usuari)
{
    return (estat == CORPORATIU_GRUP_I_USUARI || estat == CORPORATIU_USUARI) && *usuari ? usuari : nullptr;
}
} // namespace

// Looks for the user's row in the table and gives its group. CORPORATIU_ATURA stands for any
// failure to read, CORPORATIU_CAP for a user who is not in the table; callers must tell them
// apart, as only the second is a refusal. `grup` needs MIDA_TEXT_CORPORATIU bytes.
int LlegeixUsuariGrupCorporatiu(const char *cami_taula, const char *nom_usuari, char *grup, bool mostra)
{
    Buida(grup);
    if (!cami_taula || !nom_usuari) return CORPORATIU_ATURA;
    BASE_DADES_XP *bd;
    {
        // The inner block ends the silence as soon as the table is open, before the field checks
        // that follow.
        SILENCI silenci(mostra);
        bd = ObreDBF(cami_taula, OBRE_DBF_SENSE_REL);
    }
    if (!bd) return CORPORATIU_ATURA;
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    const uint32_t camp_usuari = DonaIndexCampBDXP(bd, static_cast<uint32_t>(-1), "USUARI");
    const uint32_t camp_grup = DonaIndexCampBDXP(bd, static_cast<uint32_t>(-1), "GRUP");
    const uint32_t absent = static_cast<uint32_t>(-1);
    if (camp_usuari == absent || camp_grup == absent)
    {
        if (mostra)
            MostraErrorMissatge(msg_general::No_puc_llegir_camp_s,
                                camp_usuari == absent ? "USUARI" : "GRUP");
        AlliberaBDXP(bd);
        return CORPORATIU_ATURA;
    }
    uint32_t n = 0;
    uint32_t *registres = nullptr;
    uint32_t fet;
    {
        SILENCI silenci(mostra);
        fet = CercaRegistresValorCampDBF(cami_taula, camp_usuari, nom_usuari, &n, &registres, nullptr, 0, 1,
                                         0, 0, 0);
    }
    // The list of records is released here on every way out after the search, also when the search
    // fails.
    if (!fet)
    {
        free(registres);
        AlliberaBDXP(bd);
        return CORPORATIU_ATURA;
    }
    // The search finds a shorter name inside longer ones: only a cell equal to the name counts.
    const uint32_t amplada_usuari = bd->Camp[camp_usuari].BytesPerCamp;
    const uint32_t amplada_grup = bd->Camp[camp_grup].BytesPerCamp;
    // One buffer for both fields, as wide as the wider one plus the terminator. It is zeroed
    // before each read so that nothing of the previous cell remains behind a shorter one.
    std::string cella(std::max(amplada_usuari, amplada_grup) + 1, '\0');
    int resultat = CORPORATIU_CAP;
    bool obert = false;
    for (uint32_t i = 0; i < n && resultat == CORPORATIU_CAP; i++)
    {
        // The file is opened at the first candidate, so a search without results never opens it;
        // `obert` tells the end whether there is something to close.
        if (!obert)
        {
            SILENCI silenci(mostra);
            if (ObreFitxerBDXP(bd, absent) != 0)
            {
                resultat = CORPORATIU_ATURA;
                break;
            }
            obert = true;
        }
        std::fill(cella.begin(), cella.end(), '\0');
        SILENCI silenci(mostra);
        if (!LlegeixCellaDBF(bd, camp_usuari, registres[i], cella.data()))
        {
            resultat = CORPORATIU_ATURA;
            break;
        }
        TreuBlancsDreta(TreuBlancsEsquerra(cella.data()));
        // The comparison minds upper and lower case: "Anna" does not match a cell "ANNA".
        if (strcmp(cella.c_str(), nom_usuari) != 0) continue;
        std::fill(cella.begin(), cella.end(), '\0');
        if (!LlegeixCellaDBF(bd, camp_grup, registres[i], cella.data()))
        {
            resultat = CORPORATIU_ATURA;
            break;
        }
        TreuBlancsDreta(TreuBlancsEsquerra(cella.data()));
        Copia(grup, cella.c_str(), MIDA_TEXT_CORPORATIU);
        // A row with an empty group is still a known user, just without a group file. Either
        // result ends the loop, so with repeated rows the first one counts.
        resultat = cella.empty() || cella[0] == '\0' ? CORPORATIU_USUARI : CORPORATIU_GRUP_I_USUARI;
    }
    if (obert) TancaFitxerBDXP(bd, absent);
    free(registres);
    AlliberaBDXP(bd);
    return resultat;
}

// Works out the whole configuration in order: table, texts, log, user, group and file names. The
// outputs are emptied first and filled on the way, so an early return leaves the later ones as "".
// The path outputs need MIDA_CAMI bytes each.
int LlegeixConfiguracioCorporativa(const char *fitxer_comu, char *fitxer_grup, char *fitxer_usuari,
                                   char *nom_usuari, char *cami_taula, char *text_queixa, char *text_info,
                                   char *cami_log, bool mostra)
{
    Buida(fitxer_grup);
    Buida(fitxer_usuari);
    Buida(nom_usuari);
    Buida(cami_taula);
    Buida(text_queixa);
    Buida(text_info);
    Buida(cami_log);
    // Only a missing key means that there is no corporate configuration. A key present but empty
    // goes on, fails the table test below and gives CORPORATIU_CAP, which blocks writing.
    if (!fitxer_comu || !ExisteixClauINI(SECCIO, "cfg_corporativa", fitxer_comu)) return CORPORATIU_NO;

    const std::string carpeta_comu = CarpetaDe(fitxer_comu);
    char valor[MIDA_CAMI];
    LlegeixCadenaINI(SECCIO, "cfg_corporativa", "", valor, sizeof valor, fitxer_comu);
    const std::string taula = valor[0] ? Resol(carpeta_comu, valor) : std::string();
    Copia(cami_taula, taula.c_str(), MIDA_CAMI);
    if (!EsLlegible(taula))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, taula.c_str());
        return CORPORATIU_CAP;
    }

    // Kept locally as well, because the refusal further down needs the complaint even when the
    // caller passes no buffer for it.
    char queixa[MIDA_TEXT_CORPORATIU];
    LlegeixCadenaINI(SECCIO, "msg_queixa_grup", "", queixa, sizeof queixa, fitxer_comu);
    Copia(text_queixa, queixa, MIDA_TEXT_CORPORATIU);
    if (text_info) LlegeixCadenaINI(SECCIO, "info_grup", "", text_info, MIDA_TEXT_CORPORATIU, fitxer_comu);
    LlegeixCadenaINI(SECCIO, "path_log", "", valor, sizeof valor, fitxer_comu);
    const std::string log = valor[0] ? Resol(carpeta_comu, valor) : std::string();
    Copia(cami_log, log.c_str(), MIDA_CAMI);

    char usuari[MIDA_NOM_USUARI_CORPORATIU];
    DWORD mida = sizeof usuari;
    // The size goes in as the buffer's capacity and GetUserName changes it, so `mida` is not the
    // capacity afterwards.
    if (!GetUserName(usuari, &mida))
    {
        if (mostra) MostraErrorSistema(GetLastError());
        return CORPORATIU_ATURA;
    }
    Copia(nom_usuari, usuari, MIDA_NOM_USUARI_CORPORATIU);

    char grup[MIDA_TEXT_CORPORATIU];
    const int trobat = LlegeixUsuariGrupCorporatiu(taula.c_str(), usuari, grup, mostra);
    if (trobat == CORPORATIU_ATURA) return CORPORATIU_ATURA;
    if (trobat == CORPORATIU_CAP)
    {
        // A quiet call leaves no trace: neither the complaint nor the log line.
        if (mostra)
        {
            if (queixa[0]) MostraError(queixa);
            if (!log.empty()) EscriuLogRebuig(log.c_str(), usuari);
        }
        return CORPORATIU_CAP;
    }

    const std::string carpeta_taula = CarpetaDe(taula.c_str());
    bool grup_llegible = false;
    if (trobat == CORPORATIU_GRUP_I_USUARI)
    {
        // The group's and user's files are looked for beside the table, not beside the common
        // file.
        const std::string g = FitxerDeNom(grup, fitxer_comu, carpeta_taula);
        Copia(fitxer_grup, g.c_str(), MIDA_CAMI);
        grup_llegible = EsLlegible(g);
    }
    const std::string u = FitxerDeNom(usuari, fitxer_comu, carpeta_taula);
    Copia(fitxer_usuari, u.c_str(), MIDA_CAMI);
    // The state reflects which files can be read, not just what the table says. A user with a
    // group but only the group's file gets CORPORATIU_GRUP; with neither file, CORPORATIU_CAP,
    // though the table lists them.
    if (EsLlegible(u)) return grup_llegible ? CORPORATIU_GRUP_I_USUARI : CORPORATIU_USUARI;
    return grup_llegible ? CORPORATIU_GRUP : CORPORATIU_CAP;
}

int DonaEstatCorporatiu(const char *fitxer_comu, bool mostra, char *fitxer_grup, char *fitxer_usuari)
{
    Buida(fitxer_grup);
    Buida(fitxer_usuari);
    if (!fitxer_comu) return CORPORATIU_NO;
    // `mostra` is not part of the match: messages appear only in the call that does the reading,
    // and a later call for the same file answers from memory. Failed results are kept too.
    if (!g_desada.valida || !KxIgualsSenseCas1252(g_desada.fitxer_comu, fitxer_comu))
    {
        // Put together apart and stored once complete, name and mark included.
        CONFIGURACIO_DESADA nova;
        nova.estat =
            LlegeixConfiguracioCorporativa(fitxer_comu, nova.fitxer_grup, nova.fitxer_usuari, nullptr,
                                           nullptr, nova.text_queixa, nullptr, nullptr, mostra);
        nova.fitxer_comu = fitxer_comu;
        nova.valida = true;
        g_desada = nova;
    }
    Copia(fitxer_grup, g_desada.fitxer_grup, MIDA_CAMI);
    Copia(fitxer_usuari, g_desada.fitxer_usuari, MIDA_CAMI);
    return g_desada.estat;
}

size_t LlegeixCadenaCorporativaINI(const char *seccio, const char *clau, const char *defecte, char *buffer,
                                   size_t mida, const char *fitxer_comu, bool mostra)
{
    // The common value is read first and stands unless a file above it has the key. With "A" in
    // the common file, nothing in the group's and "B" in the user's, the result is "B" and its
    // length.
    size_t n = LlegeixCadenaINI(seccio, clau, defecte, buffer, mida, fitxer_comu);
    char grup[MIDA_CAMI], usuari[MIDA_CAMI];
    const int estat = DonaEstatCorporatiu(fitxer_comu, mostra, grup, usuari);
    for (const char *f : {FitxerGrup(estat, grup), FitxerUsuari(estat, usuari)})
        if (f && ExisteixClauINI(seccio, clau, f))
            n = LlegeixCadenaINI(seccio, clau, defecte, buffer, mida, f);
    return n;
}

// A number read from the common file, then from the group's and the user's files, each over the
// value before; `llegeix(fitxer, defecte)` reads one file.
template <class T, class F>
static T LlegeixNombreCorporatiu(const char *fitxer_comu, bool mostra, T defecte, F llegeix)
{
    char grup[MIDA_CAMI], usuari[MIDA_CAMI];
    // Asked before the silence starts, since it already obeys `mostra` by itself.
    const int estat = DonaEstatCorporatiu(fitxer_comu, mostra, grup, usuari);
    SILENCI silenci(mostra);
    // Each reading is the default of the next, so a file without the key passes the value on:
    // default 5, common 10, no key in the group's and 20 in the user's go 10, 10, 20.
    T valor = llegeix(fitxer_comu, defecte);
    for (const char *f : {FitxerGrup(estat, grup), FitxerUsuari(estat, usuari)})
        if (f) valor = llegeix(f, valor);
    return valor;
}

int32_t LlegeixLongCorporatiuINI(const char *fitxer_comu, const char *seccio, const char *clau, int32_t minim,
                                 int32_t maxim, int32_t defecte, bool mostra)
{
    return LlegeixNombreCorporatiu(fitxer_comu, mostra, defecte,
                                   [&](const char *f, int32_t d)
                                   { return LlegeixLongRangINI(f, seccio, clau, minim, maxim, d); });
}

double LlegeixDoubleCorporatiuINI(const char *fitxer_comu, const char *seccio, const char *clau, double minim,
                                  double maxim, double defecte, bool mostra)
{
    return LlegeixNombreCorporatiu(fitxer_comu, mostra, defecte,
                                   [&](const char *f, double d)
                                   { return LlegeixDoubleRangINI(f, seccio, clau, minim, maxim, d, 15); });
}

int EscriuCadenaCorporativaINI(const char *seccio, const char *clau, const char *valor,
                               const char *fitxer_comu, bool mostra)
{
    char grup[MIDA_CAMI], usuari[MIDA_CAMI];
    const int estat = DonaEstatCorporatiu(fitxer_comu, mostra, grup, usuari);
    // With a user file in play the change goes there and the common file stays as it is for
    // everybody else. The group's file is never written from here: with that one alone the write
    // is refused with 0.
    switch (estat)
    {
    case CORPORATIU_NO:
        return EscriuCadenaINI(seccio, clau, valor, fitxer_comu);
    case CORPORATIU_GRUP_I_USUARI:
    case CORPORATIU_USUARI:
        return EscriuCadenaINI(seccio, clau, valor, usuari);
    case CORPORATIU_GRUP:
        // g_desada belongs to this common file, as the call above has just filled or matched it.
        if (mostra && g_desada.text_queixa[0]) MostraError(g_desada.text_queixa);
        return 0;
    default:
        // Without a user file of its own nobody writes the common file.
        return 0;
    }
}

char *DonaCamiParametresEscrivible(char *desti, const char *nom, const char *carpeta, bool mostra)
{
    // Forms "<nom>.par" in the folder and falls back to the temporary folder when that file cannot
    // be written. `desti` needs MIDA_CAMI bytes and is returned, null included.
    if (!desti) return desti;
    std::string fitxer = std::string(nom ? nom : "") + ".par";
    std::string cami = AlDirectori(carpeta ? carpeta : "", fitxer);
    CopiaCadenaLimitada(desti, cami.c_str(), MIDA_CAMI);
    // Cache drops: the name is chosen by what the disk holds, and nothing here depends on what
    // was pending.
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti);
    // The fallback keeps the file's name and changes only the folder; the new place is not tested
    // in its turn.
    if (ComprovaFitxerEscrivible(desti, mostra) != 0)
    {
        char temporal[MIDA_CAMI];
        DonaDirectoriTemporalConfigurat(temporal);
        cami = AlDirectori(temporal, fitxer);
        CopiaCadenaLimitada(desti, cami.c_str(), MIDA_CAMI);
    }
    // Repeated because `desti` may now name another file than the one dropped before the test.
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti);
    return desti;
}

void OblidaConfiguracioCorporativa()
{
    // A default entry has `valida` false, so the next question reads the files again, with its
    // messages if asked for.
    g_desada = CONFIGURACIO_DESADA();
}

void FixaRellotgeConfiguracioCorporativa(time_t (*rellotge)())
{
    // Only the refusal line takes its time from here; null goes back to the system clock.
    g_rellotge = rellotge;
}

void ReiniciaConfiguracioCorporativa()
{
    OblidaConfiguracioCorporativa();
    g_rellotge = nullptr;
}
