#include "inst_kxr/installation.h"

#include "inst_kxr/associations.h"
#include "inst_kxr/uninstall_entry.h"
#include "inst_kxr/install_dialogs.h"
#include "inst_kxr/leftovers.h"
#include "inst_kxr/main_window.h"
#include "inst_kxr/parameter_file.h"
#include "inst_kxr/removal.h"
#include "inst_kxr/shortcuts.h"
#include "inst_kxr/startup.h"

#include "general/associations.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/folders.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "kxz/unpack.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/codepages.h"
#include "win32/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char TaulesObsoletes[N_TAULES_OBSOLETES][15] = {
    "language.dbk", "lang_sin.dbk", "m_datum.dbk",  "m_ellip.dbk",  "m_geodes.dbk",
    "m_idofic.dbk", "m_pardtm.dbk", "m_parprj.dbk", "m_prj.dbk",    "m_kw.dbk",
    "m_kw2rel.dbk", "m_kw2usp.dbk", "m_kw4usp.dbk", "m_kwttip.dbk", "m_kwtusp.dbk",
    "m_kw_ca.dbk",  "m_kw_fil.dbk", "m_kw_par.dbk", "m_kw_tip.dbk"};

uint32_t SiATotSobreescriure = 0;
uint32_t NoATotSobreescriure = 0;

namespace
{
const DWORD kPlataformaDesconeguda = 10000;
const char kProgramaPrincipal[] = "DO32.exe";
const char kCarpetaUsuari[] = "USER";
const char kProgramaClientLAN[] = "KX_WNT.exe";
const char kNomPrograma[] = "inst_kxr";
const char kPortada[] = "portada.bmp";
const char kCodiEdicio[] = "KXR";
const char kVersio[] = "Reader";
// The program files compared by date before they are replaced.
const char *const kProgramesComparats[] = {"DO32.exe", "KERAV.exe", "DOZIREZU.exe"};

// The earlier installation the user accepted to go on over; it counts only for the run that
// asked (a return to the folder choice does not carry it).
bool g_instalacio_anterior = false;

// The unpacked members that are their own target (installed into the temporary folder itself):
// the end of the program leaves them.
std::vector<std::string> g_membres_al_lloc;

std::string LiniaDataIMida(long mida, unsigned dia, unsigned mes, unsigned any, unsigned hora, unsigned minut,
                           unsigned segon)
{
    return FormataMissatge(msg_general::ld_bytes_modificat_el, mida, dia, mes, any, hora, minut, segon);
}

std::string LiniaDataIMida(const DATA_MIDA_FITXER &d)
{
    return LiniaDataIMida(d.mida, d.dia, d.mes, d.any, d.hora, d.minut, d.segon);
}

// An entry's date: yyyymmdd, hour, minute and two-second units.
std::string LiniaEntrada(long mida, const ENTRADA_DIRECTORI_KXZ &e)
{
    return LiniaDataIMida(mida, static_cast<unsigned>(e.Data % 100),
                          static_cast<unsigned>(e.Data / 100 % 100), static_cast<unsigned>(e.Data / 10000),
                          e.Hora, e.Minut, e.SegonsMeitat * 2u);
}

// The size of a file, -1 when it cannot be opened (without a message: the question says it).
int32_t MidaFitxerOMenysU(const char *cami)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return -1;
    const int32_t mida = DonaMidaFitxerObert(f);
    fclose(f);
    return mida;
}

bool Existeix(const char *cami)
{
    return cami && *cami && ComprovaAccesFitxer(cami, 0) == 0;
}

// `nom` resolved against `carpeta`; a name too long for a path gives the empty text rather than
// a shortened name, which could be another file's.
std::string Uneix(const char *carpeta, const char *nom)
{
    char cami[MIDA_CAMI];
    if (strlen(nom) >= sizeof cami) return std::string();
    memcpy(cami, nom, strlen(nom) + 1);
    ResolCamiRelatiu(carpeta, cami, true);
    return cami;
}

void CopiaCami(char *desti, const std::string &origen)
{
    snprintf(desti, MIDA_CAMI, "%s", origen.c_str());
}

bool NomIgual(const char *cami, const char *nom)
{
    return KxIgualsSenseCas1252(DonaNomFitxerDeCami(cami), nom);
}

// ---- Before the folders ----

// The folder of the program that opens the suite's maps, when it is the suite's, else the
// installation folder.
std::string CarpetaInstalacioRegistrada()
{
    char ordre[MIDA_CAMI] = "";
    char *arguments = nullptr;
    std::string carpeta = DirInstalacio ? DirInstalacio : "";
    if (DonaProgramaAssociat(ordre, "KXM", &arguments) && *ordre && NomIgual(ordre, kProgramaPrincipal))
    {
        char dir[MIDA_CAMI];
        CopiaDirectoriDeCami(dir, sizeof dir, ordre);
        TreuSeparadorFinal(dir);
        carpeta = dir;
    }
    free(arguments);
    return carpeta;
}

// Step 1: 0 go on (the flag set when the user accepted an earlier installation), 1 abandoned.
int ComprovaInstalacioAnterior(HWND finestra, bool &anterior)
{
    anterior = false;
    const std::string carpeta = CarpetaInstalacioRegistrada();
    if (ComprovaInstalacioExistent(carpeta.c_str(), 0) != 2) return 0;
    const std::string text = FormataMissatge(msg_inst_kxr::Detectada_versio_registrada_a_s, carpeta.c_str()) +
                             "\n" + DonaTextMissatge(msg_inst_kxr::Actualitzacions_servei) + "\n" +
                             DonaTextMissatge(msg_inst_kxr::Consell_colleccions_preferides) + "\n\n" +
                             DonaTextMissatge(msg_inst_kxr::Continuar_no_recomanat);
    if (CaixaMissatge(finestra, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                      IDNO) != IDYES)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return 1;
    }
    anterior = true;
    return 0;
}

// Step 5: the folders proposed.
void PosaDirectorisPerDefecte()
{
    if (ModeInstalacio == 1)
    {
        CopiaCami(DirDesti, DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "");
        CopiaCami(DirPaletesServidor, Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Paletes).c_str()));
        CopiaCami(DirSimbolsServidor, Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Simbols).c_str()));
        CopiaCami(DirPlantillesServidor,
                  Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Plantilla).c_str()));
    }
    else
        CopiaCami(DirDesti, DirInstalacio ? DirInstalacio : "");
    CopiaCami(DirDades, DirInstalacio ? DirInstalacio : "");
    CopiaCami(ImgDir, "c:\\" + DonaTextMissatge(msg_general::Dir_Mapes));
    CopiaCami(CollecDir, "c:\\" + DonaTextMissatge(msg_general::nom_per_defecte_dir_coll_preferides));
    CopiaCami(PalDir, Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Paletes).c_str()));
    CopiaCami(SimbolDir, Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Simbols).c_str()));
    CopiaCami(PlantillaDir, Uneix(DirDesti, DonaTextMissatge(msg_general::Dir_Plantilla).c_str()));
}

// Step 6: systems that cannot run the suite are told so; the installation goes on.
void AvisaSistemaAntic()
{
    if (!VersioSistema) return;
    if (VersioSistema->dwPlatformId == kPlataformaDesconeguda)
    {
        MostraInformacioMissatge(msg_inst_kxr::Sense_sistema_32_bits);
        MostraInformacioFormat("%s\n\n%s", DonaTextMissatge(msg_inst_kxr::Sense_sistema_32_bits).c_str(),
                               DonaTextMissatge(msg_inst_kxr::On_descarregar_win32s).c_str());
    }
    else if (VersioSistema->dwPlatformId == VER_PLATFORM_WIN32s &&
             (VersioSistema->dwMajorVersion == 0 || VersioSistema->dwMinorVersion < 3))
        MostraInformacioFormat("%s\n\n%s",
                               FormataMissatge(msg_inst_kxr::Versio_win32s_d_d_antiga,
                                               static_cast<int>(VersioSistema->dwMajorVersion),
                                               static_cast<int>(VersioSistema->dwMinorVersion))
                                   .c_str(),
                               DonaTextMissatge(msg_inst_kxr::On_descarregar_win32s).c_str());
}

// Steps 1 to 7; false when the flow stopped.
bool PreparaInstalacio(HWND finestra)
{
    bool anterior = false;
    if (ComprovaInstalacioAnterior(finestra, anterior) != 0) return false;
    g_instalacio_anterior = anterior;
    ModeInstalacio =
        Existeix(Uneix(DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "", kProgramaClientLAN).c_str()) ? 1 : 2;
    if (EsDesinstalacio)
        TipusInstalacio = TIPUS_DESINSTALACIO_COMPLETA;
    else if (MostraDialegTipusInstalacio(finestra) != IDOK)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return false;
    }
    if (EsTipusDesinstalacio())
    {
        PosaTitolsInstalador(1);
        ExecutaDesinstalacio(finestra, TipusInstalacio);
        return false;
    }
    bool algun = false;
    for (uint8_t component : OpcionsComponents)
        algun = algun || component != 0;
    if (!algun)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::No_has_triat_cap_opcio);
        return false;
    }
    PosaDirectorisPerDefecte();
    AvisaSistemaAntic();
    if (ModeInstalacio == 1 && !Existeix(Uneix(DirDesti, kProgramaPrincipal).c_str()))
    {
        MostraErrorFormat(
            "%s\n%s",
            FormataMissatge(msg_inst_kxr::No_trobat_fitxer_s_a_directori_s, "do32.exe", DirDesti).c_str(),
            DonaTextMissatge(msg_inst_kxr::Client_des_de_servidor).c_str());
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return false;
    }
    return true;
}

// ---- The members of the package ----

// The report of the members that were not installed, one line each, shown before the run ends
// as unfinished.
typedef std::vector<std::string> NO_INSTALATS;

// The name by which a member is known: its stored name.
std::string NomMembre(const ENTRADA_DIRECTORI_KXZ &e)
{
    if (e.NomDesat && *e.NomDesat) return e.NomDesat;
    return e.CamiExtret ? DonaNomFitxerDeCami(e.CamiExtret) : "";
}

// Its path below the temporary folder, which it keeps below the program folder. False when the
// member has no file of its own.
bool CamiRelatiuMembre(const ENTRADA_DIRECTORI_KXZ &e, char *relatiu)
{
    if (!e.CamiExtret || !DirTemporal) return false;
    snprintf(relatiu, MIDA_CAMI, "%s", e.CamiExtret);
    return FesCamiRelatiu(DirTemporal, relatiu) && !EsCamiAbsolut(relatiu);
}

// A member that was unpacked whole: one that failed its checks has no trustworthy file.
bool MembreExtret(const ENTRADA_DIRECTORI_KXZ &e)
{
    return e.Extret && e.CamiExtret;
}

bool EsProgramaComparat(const char *cami)
{
    for (const char *nom : kProgramesComparats)
        if (NomIgual(cami, nom)) return true;
    return false;
}

// The shared message tables: their delete-at-exit flag, or -1.
int TaulaTemporal(const char *nom)
{
    static const char *const kTaules[N_TAULES_TEMPORALS] = {"general.stb", "general.dst", "metadata.stb",
                                                            "metadata.dst"};
    for (int i = 0; i < N_TAULES_TEMPORALS; ++i)
        if (KxIgualsSenseCas1252(nom, kTaules[i])) return i;
    return -1;
}

// The program's own tables, which stay in the temporary folder.
bool EsTaulaPropia(const char *nom)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base,
                           DonaNomFitxerDeCami(CamiPrograma ? CamiPrograma : kNomPrograma));
    for (const char *extensio : {".DST", ".STB"})
        if (KxIgualsSenseCas1252(nom, std::string(base) + extensio)) return true;
    return false;
}

// Where a member goes.
enum DESTI_MEMBRE
{
    DESTI_COPIA,         // copied to the target
    DESTI_NO_ES_COPIA,   // stays in the temporary folder (the splash, the program's own tables)
    DESTI_TAULA_AL_LLOC, // a shared table that is already its own target, in the temporary folder
    DESTI_MASSA_LLARG,   // the target's path would be too long
};

// The target of a member: below the program folder where it is stored, or in the data folder
// that its stored name names. The folder that was too small for it goes to `carpeta`.
DESTI_MEMBRE DestiMembre(const ENTRADA_DIRECTORI_KXZ &e, char *desti, std::string &carpeta)
{
    struct REDIRECCIO
    {
        const char *dir;
        uint16_t subdirectori;
    };
    const REDIRECCIO redireccions[] = {
        {PalDir, msg_general::Dir_Paletes},
        {SimbolDir, msg_general::Dir_Simbols},
        {PlantillaDir, msg_general::Dir_Plantilla},
        {ImgDir, msg_general::Dir_Mapes},
        {CollecDir, msg_general::nom_per_defecte_dir_coll_preferides},
    };
    carpeta = DirDesti;
    char relatiu[MIDA_CAMI];
    if (!CamiRelatiuMembre(e, relatiu)) return DESTI_MASSA_LLARG;
    snprintf(desti, MIDA_CAMI, "%s", relatiu);
    // Too long below the program folder matters only for a member that stays there.
    const bool llarg = !ResolCamiRelatiu(DirDesti, desti, true);
    if (llarg) desti[0] = '\0';
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, relatiu);
    const int taula = TaulaTemporal(nom);
    if (taula >= 0 && !llarg)
        return EsMateixFitxer(desti, Uneix(DirTemporal, nom).c_str(), false, nullptr) == 1
                   ? DESTI_TAULA_AL_LLOC
                   : DESTI_COPIA;
    if (taula < 0 && (KxIgualsSenseCas1252(nom, kPortada) || EsTaulaPropia(nom))) return DESTI_NO_ES_COPIA;
    bool redirigit = false;
    if (taula < 0)
        for (const REDIRECCIO &r : redireccions)
            switch (CopiaFitxerADirectoriDades(desti, &e, r.dir, DonaTextMissatge(r.subdirectori).c_str()))
            {
            case 1:
                redirigit = true;
                break;
            case -1:
                carpeta = r.dir;
                return DESTI_MASSA_LLARG;
            }
    return llarg && !redirigit ? DESTI_MASSA_LLARG : DESTI_COPIA;
}

// The parameter file of the package and the two files it replaces: the one where the copy puts
// it (in the program folder: a LAN server's, for a client) and the configuration folder's, which
// step 14 writes. Each keeps its own settings and gets its own backup.
struct FITXERS_PAR
{
    bool hi_es = false;
    std::string nom;       // stored name
    std::string nou;       // the member, unpacked
    std::string desti;     // replaced by the copy
    std::string config;    // the configuration folder's
    bool mateix = false;   // desti and config are one file
    std::string nou_desti; // the new file merged with desti's own settings, when not config
    bool salta_desti = false, salta_config = false; // kept as they are (read-only, no backup)
};

bool EsMateix(const std::string &a, const std::string &b)
{
    return EsMateixFitxer(a.c_str(), b.c_str(), false, nullptr) == 1;
}

bool NomesLectura(const std::string &cami)
{
    const DWORD atributs = DonaAtributsFitxer(cami.c_str());
    return atributs != static_cast<DWORD>(-1) && (atributs & FA_RDONLY);
}

// Step 11: every program file that the user does not want replaced sends the user back to the
// folder choice (false). Nothing is changed on disk here.
bool ComprovaMembres(HWND finestra, FITXERS_PAR &par)
{
    par = FITXERS_PAR();
    for (uint32_t i = 0; DirectoriDescomprimit && i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (!MembreExtret(e)) continue;
        char desti[MIDA_CAMI];
        std::string carpeta;
        if (DestiMembre(e, desti, carpeta) != DESTI_COPIA) continue;
        if (EsProgramaComparat(e.CamiExtret))
        {
            if (ComprovaSobreescriuFitxer(finestra, &e, desti) == 0) return false;
        }
        else if (NomIgual(e.CamiExtret, NOM_FITXER_PAR) && !par.hi_es)
        {
            par.hi_es = true;
            par.nom = NomMembre(e);
            par.nou = e.CamiExtret;
            par.desti = desti;
            par.config = Uneix(DirDades, NOM_FITXER_PAR);
        }
    }
    return true;
}

// The old file is copied to its name ending in "PAK" before anything replaces it. False, with
// the line of the report, when the copy cannot be made.
bool FesCopiaSeguretat(const std::string &vell, NO_INSTALATS &no_instalats)
{
    const std::string copia = vell.substr(0, vell.size() - 3) + "PAK";
    TreuAtributsFitxer(copia.c_str());
    if (CopiaFitxerAmbDates(copia.c_str(), vell.c_str(), true) == 0) return true;
    no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_sense_copia_seguretat_s, vell, copia));
    return false;
}

// The copy is going ahead: the questions about read-only parameter files, then, keeping the
// configuration, each old file is backed up and its settings merged into the file that replaces
// it. A read-only file can be read: it is merged like any other.
void PreparaFitxersPar(HWND finestra, FITXERS_PAR &par, NO_INSTALATS &no_instalats)
{
    if (!par.hi_es) return;
    par.mateix = EsMateix(par.desti, par.config);
    auto cal_substituir = [&par](const std::string &f)
    { return Existeix(f.c_str()) && !EsMateix(f, par.nou); };
    if (cal_substituir(par.desti))
        par.salta_desti = ConfirmaSobreescriuLectura(finestra, par.desti.c_str()) != 0;
    if (par.mateix)
        par.salta_config = par.salta_desti;
    else if (cal_substituir(par.config))
        par.salta_config = ConfirmaSobreescriuLectura(finestra, par.config.c_str()) != 0;
    if (!OpcionsComponents[COMPONENT_CONFIGURACIO]) return;

    if (!par.mateix && !par.salta_desti && cal_substituir(par.desti))
    {
        // The program folder's file (a LAN server's) keeps its own settings, not the
        // configuration folder's.
        char *fusio = CreaNomFitxerTemporal("PAR", ".par");
        if (!fusio || CopiaFitxerAmbDates(fusio, par.nou.c_str(), true) != 0)
        {
            no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_no_copiat, par.desti));
            par.salta_desti = true;
        }
        else if (!FesCopiaSeguretat(par.desti, no_instalats))
        {
            EsborraFitxer(fusio);
            par.salta_desti = true;
        }
        else
        {
            FusionaFitxersPar(par.desti.c_str(), fusio);
            par.nou_desti = fusio;
        }
        free(fusio);
    }
    if (!par.salta_config && cal_substituir(par.config))
    {
        if (FesCopiaSeguretat(par.config, no_instalats))
            FusionaFitxersPar(par.config.c_str(), par.nou.c_str());
        else
        {
            par.salta_config = true;
            if (par.mateix) par.salta_desti = true;
        }
    }
}

// The temporary files that an interrupted copy left beside the files this run installs.
void EsborraRestesCopiesAnteriors()
{
    std::vector<std::string> carpetes = {DirDesti, DirDades};
    for (uint32_t i = 0; DirectoriDescomprimit && i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        char desti[MIDA_CAMI];
        std::string carpeta;
        if (!MembreExtret(e) || DestiMembre(e, desti, carpeta) != DESTI_COPIA) continue;
        char dir[MIDA_CAMI];
        CopiaDirectoriDeCami(dir, sizeof dir, desti);
        carpetes.push_back(dir);
    }
    std::vector<std::string> fetes;
    for (std::string &c : carpetes)
    {
        TreuSeparadorFinal(c.data());
        c.resize(strlen(c.c_str()));
        bool feta = false;
        for (const std::string &f : fetes)
            feta = feta || KxIgualsSenseCas1252(f, c);
        if (feta) continue;
        fetes.push_back(c);
        EsborraRestesCopies(c.c_str());
    }
}

// Step 13: copies every member; the lines of the report for those that were not installed for a
// failure (a member that failed its checks when unpacked, a path too long, a copy that failed).
void CopiaMembres(HWND finestra, const FITXERS_PAR &par, NO_INSTALATS &no_instalats)
{
    for (uint32_t i = 0; DirectoriDescomprimit && i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        const std::string nom = NomMembre(e);
        if (!MembreExtret(e))
        {
            no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_malmes_paquet, nom));
            continue;
        }
        if (!Existeix(e.CamiExtret)) continue;
        char desti[MIDA_CAMI];
        std::string carpeta;
        switch (DestiMembre(e, desti, carpeta))
        {
        case DESTI_MASSA_LLARG:
            no_instalats.push_back(
                FormataMissatge(msg_inst_kxr::Membre_s_cami_massa_llarg_a_s, nom, carpeta));
            continue;
        case DESTI_NO_ES_COPIA:
            continue;
        case DESTI_TAULA_AL_LLOC:
        {
            char fitxer[MIDA_CAMI];
            CopiaNomFitxerDeCami(fitxer, sizeof fitxer, desti);
            EsborraTaulaTemporal[TaulaTemporal(fitxer)] = 0;
            g_membres_al_lloc.push_back(e.CamiExtret);
            continue;
        }
        case DESTI_COPIA:
            break;
        }
        const bool es_par = par.hi_es && par.nou == e.CamiExtret;
        std::string origen = e.CamiExtret;
        if (es_par)
        {
            // Its questions were asked before the merge.
            if (par.salta_desti) continue;
            if (!par.nou_desti.empty()) origen = par.nou_desti;
        }
        // The question is about the file that this member would replace.
        else if (Existeix(desti) && ConfirmaSobreescriuLectura(finestra, desti) != 0)
            continue;
        const int copia = CopiaFitxerAmbDates(desti, origen.c_str(), true);
        // 2: the target is the unpacked file itself, already in its place.
        if (copia == 2)
        {
            g_membres_al_lloc.push_back(origen);
            continue;
        }
        if (copia != 0)
        {
            no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_no_copiat, nom));
            continue;
        }
        // The configuration folder's file is made from the unpacked one when the program folder
        // got its own merge.
        if (origen != e.CamiExtret)
            EsborraFitxer(origen.c_str());
        else
            EsborraFitxerIDirectorisBuits(e.CamiExtret, DirTemporal);
    }
}

// Step 14: the configuration folder's parameter file, from the unpacked file when it is still
// there (merged with the configuration folder's own settings), else from the program folder's.
void CopiaParConfiguracio(const FITXERS_PAR &par, NO_INSTALATS &no_instalats)
{
    const std::string par_programa = Uneix(DirDesti, NOM_FITXER_PAR),
                      par_dades = Uneix(DirDades, NOM_FITXER_PAR);
    if (!par.hi_es)
    {
        if (!EsMateix(par_programa, par_dades))
            CopiaFitxerAmbDates(par_dades.c_str(), par_programa.c_str(), true);
        return;
    }
    if (!par.mateix && !par.salta_config)
    {
        const std::string &origen = Existeix(par.nou.c_str()) ? par.nou : par.desti;
        if (!EsMateix(origen, par.config) &&
            CopiaFitxerAmbDates(par.config.c_str(), origen.c_str(), true) != 0)
            no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_no_copiat, par.config));
    }
    // Used up.
    if (Existeix(par.nou.c_str())) EsborraFitxerIDirectorisBuits(par.nou.c_str(), DirTemporal);
    if (!par.nou_desti.empty()) EsborraFitxer(par.nou_desti.c_str());
}

// Steps 14 and 15.
void CompletaProgramaInstalat(const FITXERS_PAR &par, NO_INSTALATS &no_instalats)
{
    CopiaParConfiguracio(par, no_instalats);
    // The copy that the uninstall entry and shortcut start; a failure is reported like any
    // member's.
    char cami[MIDA_CAMI] = "";
    DWORD n = GetModuleFileName(nullptr, cami, sizeof cami);
    if (n > 0 && n < sizeof cami)
    {
        const std::string nom = std::string(kNomPrograma) + ".exe";
        const std::string copia = Uneix(DirDesti, nom.c_str());
        if (EsMateixFitxer(copia.c_str(), cami, false, nullptr) == 0 &&
            CopiaFitxerAmbDates(copia.c_str(), cami, true) != 0)
            no_instalats.push_back(FormataMissatge(msg_inst_kxr::Membre_s_no_copiat, nom));
    }
    for (const char *taula : TaulesObsoletes)
        EsborraFitxer(Uneix(DirDesti, taula).c_str());
}

bool TeMenuInici()
{
    return VersioSistema &&
           (VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
            (VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_NT && VersioSistema->dwMajorVersion >= 4));
}

// Step 17: the five folder keys into the configuration folder's parameter file. A read-only file
// is not written: when it does not name the chosen folders already the user is told, and the run
// is not a success (false).
bool DesaDirectorisPar()
{
    struct CLAU
    {
        const char *dir;
        const char *nom;
    };
    const CLAU claus[] = {{ImgDir, "ImgDir"},
                          {CollecDir, "CollecDir"},
                          {PalDir, "PalDir"},
                          {SimbolDir, "SimbolDir"},
                          {PlantillaDir, "PlantillaDir"}};
    const std::string fitxer = Uneix(DirDades, NOM_FITXER_PAR);
    // The folder dialog may have read the parameter file that the copy has just replaced: the
    // keys go into the file as it is now.
    OblidaFitxerINI(fitxer.c_str());
    if (NomesLectura(fitxer))
    {
        for (const CLAU &c : claus)
            if (!DirectoriParIgual(DirDades, c.dir, c.nom))
            {
                MostraErrorMissatge(msg_inst_kxr::Fitxer_parametres_s_nomes_lectura, fitxer);
                return false;
            }
        return true;
    }
    for (const CLAU &c : claus)
        DesaDirectoriPar(DirDades, c.dir, c.nom);
    return true;
}

// One box: the message's text, then each of the lines below it.
void MostraLlista(uint16_t missatge, const std::vector<std::string> &linies)
{
    std::string text = DonaTextMissatge(missatge);
    for (const std::string &linia : linies)
        text += "\n" + linia;
    MostraError(text.c_str());
}

// Steps 16 to 22.
void RegistraInstalacio(HWND finestra, bool anterior, const NO_INSTALATS &no_instalats)
{
    // A LAN client's installation uses the server's program folder: its entry says so.
    const bool client_lan = ModeInstalacio == 1 && DIRECTORI_PROGRAMA &&
                            EsMateixFitxer(DirDesti, DIRECTORI_PROGRAMA, false, nullptr) == 1;
    // Neither the entry nor the shortcut may start a program that is not there.
    const std::string desinstalador = DonaCamiProgramaDesinstalacio(DirDesti, kNomPrograma);
    const bool te_desinstalador = Existeix(desinstalador.c_str());
    bool acabada = te_desinstalador;
    // What the registry refused is told and makes no successful installation.
    bool te_entrada = false;
    if (te_desinstalador)
    {
        te_entrada = CreaEntradaDesinstalacio(NomVisible, ClauDesinstalacio, DirDesti, kNomPrograma, kVersio,
                                              client_lan ? DirDades : nullptr) == 0;
        if (!te_entrada)
        {
            MostraErrorMissatge(msg_inst_kxr::Registre_entrada_desinstalacio_no_escrita);
            acabada = false;
        }
    }
    else
        MostraErrorMissatge(msg_inst_kxr::Entrada_desinstalacio_sense_programa_s, desinstalador);
    acabada = DesaDirectorisPar() && acabada;
    // A console shortcut not made has been told (10510) and makes no successful installation.
    if (VersioSistema && VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_NT)
    {
        if (ModeInstalacio == 2 && CreaEnllacConsola(DirDesti, DirDades) != 0) acabada = false;
        if (CreaEnllacConsola(DirDades, DirDades) != 0) acabada = false;
    }
    const bool versio_desconeguda = !VersioSistema || VersioSistema->dwPlatformId == kPlataformaDesconeguda;
    if (OpcionsComponents[COMPONENT_EXTENSIONS])
    {
        uint32_t flags = 0;
        if (EsWin32) flags |= ENLLACA_ES_WIN32;
        if (OpcionsComponents[COMPONENT_EXTENSIONS] == 2) flags |= ENLLACA_MOSTRA_DIALEG;
        if (anterior) flags |= ENLLACA_INSTALACIO_ANTERIOR;
        std::vector<std::string> no_escrites;
        if (EnllacaExtensions(ClauDesinstalacio, DirDesti, DirDades, flags, &no_escrites) != 1)
        {
            AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
            return;
        }
        if (!no_escrites.empty())
        {
            std::string llista;
            for (const std::string &e : no_escrites)
                llista += (llista.empty() ? "" : ", ") + e;
            MostraErrorMissatge(msg_inst_kxr::Registre_associacions_no_escrites_s, llista);
            acabada = false;
        }
        // Without the system's version the types go without the values a Win32 system reads.
        if (versio_desconeguda)
        {
            MostraErrorMissatge(msg_inst_kxr::Tipus_document_sense_mime);
            acabada = false;
        }
    }
    // Shortcuts the user asked for and did not get are named, and make no successful installation.
    std::vector<std::string> accessos_no_fets;
    if (OpcionsComponents[COMPONENT_ACCESSOS] && TeMenuInici())
    {
        std::string grup;
        CreaAccessosDirectes(finestra, NomVisible, kCodiEdicio, DirDesti, DirDades, kNomPrograma,
                             OpcionsComponents[COMPONENT_ACCESSOS] == 2, te_desinstalador, &grup,
                             &accessos_no_fets);
        // The removal proposes the group made, wherever the user put it.
        if (te_entrada && !grup.empty() && DesaGrupEntradaDesinstalacio(ClauDesinstalacio, grup.c_str()) != 0)
        {
            MostraErrorMissatge(msg_inst_kxr::Registre_grup_s_no_escrit, grup);
            acabada = false;
        }
    }
    else if (OpcionsComponents[COMPONENT_ACCESSOS])
        accessos_no_fets.push_back(FormataMissatge(versio_desconeguda
                                                       ? msg_inst_kxr::Grup_s_versio_desconeguda
                                                       : msg_inst_kxr::Grup_s_sense_menu_inici,
                                                   NomVisible));
    if (!accessos_no_fets.empty())
    {
        MostraLlista(msg_inst_kxr::Accessos_no_creats, accessos_no_fets);
        acabada = false;
    }
    AvisaColorsPantalla(finestra);
    // Members left out by a failure make no successful installation; the user learns which.
    if (!no_instalats.empty())
    {
        MostraLlista(msg_inst_kxr::Fitxers_no_instalats, no_instalats);
        acabada = false;
    }
    if (!acabada)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return;
    }
    MostraInformacioMissatge(msg_inst_kxr::Instalacio_correcta);
    PostMessage(finestra, WM_COMMAND, ORDRE_ACABA, 0);
}

// Steps 8 to 22 (command 103 starts here).
void InstalaDesDeDirectoris(HWND finestra, bool anterior)
{
    const char *plantilla = OpcionsComponents[COMPONENT_FITXERS] ? PLANTILLA_DIRECTORI_INSTALACIO
                            : ModeInstalacio == 1                ? PLANTILLA_DIRECTORI_CLIENT_LAN
                                                                 : PLANTILLA_DIRECTORI_INSTALACIO;
    if (MostraDialegDirectori(finestra, plantilla) != IDOK)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return;
    }
    for (uint8_t &esborra : EsborraTaulaTemporal)
        esborra = 0;
    NO_INSTALATS no_instalats;
    if (OpcionsComponents[COMPONENT_FITXERS])
    {
        for (uint8_t &esborra : EsborraTaulaTemporal)
            esborra = 1;
        if (ComprovaInstalacioExistent(DirDesti, 2) == 2)
        {
            PostMessage(finestra, WM_COMMAND, ORDRE_TORNA_A_DIRECTORIS, 0);
            return;
        }
        FITXERS_PAR par;
        if (!ComprovaMembres(finestra, par))
        {
            PostMessage(finestra, WM_COMMAND, ORDRE_TORNA_A_DIRECTORIS, 0);
            return;
        }
        PreparaFitxersPar(finestra, par, no_instalats);
        EsborraRestesCopiesAnteriors();
        CopiaMembres(finestra, par, no_instalats);
        CompletaProgramaInstalat(par, no_instalats);
    }
    RegistraInstalacio(finestra, anterior, no_instalats);
}
} // namespace

void AbandonaInstalacio(HWND finestra, uint16_t missatge)
{
    CodiSortidaInstalador = CODI_SORTIDA_NO_ACABADA;
    MostraInformacioMissatge(missatge);
    PostMessage(finestra, WM_COMMAND, ORDRE_ABANDONA, 0);
}

void ExecutaInstalacio(HWND finestra, bool torna_a_directoris)
{
    if (!torna_a_directoris)
    {
        if (!PreparaInstalacio(finestra)) return;
        InstalaDesDeDirectoris(finestra, g_instalacio_anterior);
        return;
    }
    InstalaDesDeDirectoris(finestra, false);
}

int ComprovaSobreescriuFitxer(HWND propietari, const ENTRADA_DIRECTORI_KXZ *entrada, const char *desti)
{
    if (!entrada || !desti) return 0;
    char cami[MIDA_CAMI];
    snprintf(cami, sizeof cami, "%s", desti);
    ENTRADA_DIRECTORI_KXZ existent{};
    existent.CamiExtret = cami;
    if (OmpleDataEntradaKXZ(&existent) != 0) return 1;
    if (ComparaDatesEntradesKXZ(&existent, entrada) <= 0) return 1;
    // The answers for all the files hold where the question would be asked: about a newer file.
    if (SiATotSobreescriure) return 1;
    if (NoATotSobreescriure) return 0;
    const int32_t mida = MidaFitxerOMenysU(desti);
    const std::string text = DonaTextMissatge(msg_inst_kxr::Detectada_versio_mes_nova) + "\n\n" +
                             DonaTextMissatge(msg_inst_kxr::T_Fitxer_existent) + ":\n" +
                             LiniaEntrada(mida, existent) + "\n" +
                             DonaTextMissatge(msg_inst_kxr::T_Fitxer_a_instalar) + ":\n" +
                             LiniaEntrada(static_cast<long>(entrada->MidaDescomprimida), *entrada) + "\n\n" +
                             FormataMissatge(msg_general::Sobreescriure_s, desti);
    switch (MostraDialegSobreEscriure(propietari, text.c_str(), IDNO))
    {
    case ID_SI_A_TOT:
        SiATotSobreescriure = 1;
        return 1;
    case ID_NO_A_TOT:
        NoATotSobreescriure = 1;
        return 0;
    case IDYES:
        return 1;
    default:
        return 0;
    }
}

int ConfirmaSobreescriuLectura(HWND propietari, const char *desti)
{
    const DWORD atributs = DonaAtributsFitxer(desti);
    if (atributs == static_cast<DWORD>(-1) || !(atributs & FA_RDONLY)) return 0;
    const std::string text = FormataMissatge(msg_general::Fitxer_s_nomes_lectura, desti) + "\n" +
                             FormataMissatge(msg_general::Sobreescriure_s, desti);
    if (CaixaMissatge(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                      IDNO) != IDYES)
        return 1;
    return TreuAtributsFitxer(desti) == 0 ? 0 : 1;
}

int CopiaFitxerADirectoriDades(char *desti, const ENTRADA_DIRECTORI_KXZ *entrada, const char *dir_dades,
                               const char *subdirectori)
{
    if (!desti || !entrada || !entrada->NomDesat || !dir_dades || !subdirectori) return 0;
    const size_t n = strlen(subdirectori);
    const char *nom = entrada->NomDesat;
    if (n == 0 || !KxIgualsSenseCas1252(std::string(nom).substr(0, n), subdirectori) ||
        (nom[n] != '\\' && nom[n] != '/') || !nom[n + 1])
        return 0;
    char cami[MIDA_CAMI];
    snprintf(cami, sizeof cami, "%s", nom + n + 1);
    if (!ResolCamiRelatiu(dir_dades, cami, true)) return -1;
    snprintf(desti, MIDA_CAMI, "%s", cami);
    return 1;
}

int DonaDataIMidaFitxer(const char *cami, DATA_MIDA_FITXER *dades)
{
    if (!cami || !dades) return 1;
    const DWORD atributs = DonaAtributsFitxer(cami);
    if (atributs == static_cast<DWORD>(-1) || (atributs & FA_DIREC)) return 1;
    DADES_CERCA_FITXER cerca{};
    cerca.handle_cerca = INVALID_HANDLE_VALUE;
    const bool trobat = TrobaPrimerFitxer(cami, &cerca) == 0;
    TancaCercaFitxers(&cerca);
    if (!trobat) return 1;
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    dades->mida = static_cast<int32_t>(ftell(f));
    fclose(f);
    const SYSTEMTIME &t = cerca.data_darrera_escriptura;
    dades->any = t.wYear;
    dades->mes = t.wMonth;
    dades->dia = t.wDay;
    dades->hora = t.wHour;
    dades->minut = t.wMinute;
    // DOS times count seconds in pairs.
    dades->segon = static_cast<uint16_t>(t.wSecond / 2 * 2);
    return 0;
}

int ComprovaInstalacioExistent(const char *directori, int mode_informe)
{
    const std::string programa = Uneix(directori ? directori : "", kProgramaPrincipal);
    const std::string usuari = Uneix(directori ? directori : "", kCarpetaUsuari);
    const bool te_programa = Existeix(programa.c_str());
    if (!Existeix(usuari.c_str()))
    {
        if (mode_informe == 1)
            MostraErrorFormat("%s\n\n%s",
                              DonaTextMissatge(msg_inst_kxr::No_detectada_versio_registrada).c_str(),
                              DonaTextMissatge(msg_inst_kxr::Instalacio_no_possible_directori).c_str());
        return te_programa ? 1 : 0;
    }
    if (mode_informe == 2)
    {
        // A path on its own line, and under it its size and date when it is a file.
        auto bloc = [](const std::string &cami)
        {
            std::string b = cami + "\n";
            DATA_MIDA_FITXER d{};
            if (DonaDataIMidaFitxer(cami.c_str(), &d) == 0) b += LiniaDataIMida(d);
            return b;
        };
        std::string text =
            DonaTextMissatge(msg_inst_kxr::Detectada_versio_registrada) + " " +
            DonaTextMissatge(te_programa ? msg_inst_kxr::T_Fitxers_trobats : msg_inst_kxr::T_Fitxer_trobat) +
            ":\n\n";
        if (te_programa) text += bloc(programa) + "\n\n";
        text += bloc(usuari) + "\n\n" + DonaTextMissatge(msg_inst_kxr::Instalacio_no_possible_directori);
        MostraError(text.c_str());
    }
    return 2;
}

bool MembreInstalatAlLloc(const char *cami_extret)
{
    for (const std::string &m : g_membres_al_lloc)
        if (cami_extret && m == cami_extret) return true;
    return false;
}

void ReiniciaInstalacio()
{
    g_membres_al_lloc.clear();
    SiATotSobreescriure = 0;
    NoATotSobreescriure = 0;
    g_instalacio_anterior = false;
    ReiniciaDialegsInstalacio();
}
