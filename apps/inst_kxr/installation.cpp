#include "inst_kxr/installation.h"

#include "inst_kxr/associations.h"
#include "inst_kxr/uninstall_entry.h"
#include "inst_kxr/install_dialogs.h"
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

// `nom` resolved against `carpeta`.
std::string Uneix(const char *carpeta, const char *nom)
{
    char cami[MIDA_CAMI];
    snprintf(cami, sizeof cami, "%s", nom);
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

// The target of a member below the program folder: its path below the temporary folder,
// resolved against DirDesti. False when the member has no file of its own.
bool DestiMembre(const ENTRADA_DIRECTORI_KXZ &e, char *desti)
{
    if (!e.CamiExtret || !DirTemporal) return false;
    char relatiu[MIDA_CAMI];
    snprintf(relatiu, sizeof relatiu, "%s", e.CamiExtret);
    if (!FesCamiRelatiu(DirTemporal, relatiu) || EsCamiAbsolut(relatiu)) return false;
    snprintf(desti, MIDA_CAMI, "%s", relatiu);
    return ResolCamiRelatiu(DirDesti, desti, true) != nullptr;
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

// The old parameter file, when it is to be merged into the new one.
struct FUSIO_PAR
{
    bool cal = false;
    std::string vell;  // the earlier installation's file
    std::string copia; // its backup, ending in "PAK"
    std::string nou;   // the new file, unpacked
};

// Step 11: every program file that the user does not want replaced sends the user back to the
// folder choice (false). Nothing is changed on disk here.
bool ComprovaMembres(HWND finestra, FUSIO_PAR &fusio)
{
    fusio = FUSIO_PAR();
    for (uint32_t i = 0; DirectoriDescomprimit && i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (!MembreExtret(e)) continue;
        char desti[MIDA_CAMI];
        if (EsProgramaComparat(e.CamiExtret))
        {
            if (DestiMembre(e, desti) && ComprovaSobreescriuFitxer(finestra, &e, desti) == 0) return false;
        }
        else if (NomIgual(e.CamiExtret, NOM_FITXER_PAR) && OpcionsComponents[COMPONENT_CONFIGURACIO])
        {
            const std::string vell = Uneix(DirDades, NOM_FITXER_PAR);
            if (EsMateixFitxer(vell.c_str(), e.CamiExtret, false, nullptr) == 0 &&
                ComprovaAccesFitxer(vell.c_str(), 2) == 0)
            {
                fusio.cal = true;
                fusio.vell = vell;
                fusio.copia = vell.substr(0, vell.size() - 3) + "PAK";
                fusio.nou = e.CamiExtret;
            }
        }
    }
    return true;
}

// The copy is going ahead: the settings of the earlier installation are merged into the new file
// from the old file where it lies, and the old file is kept as the backup. The old file itself
// stays until the merged one is copied over it.
void FusionaParAnterior(const FUSIO_PAR &fusio)
{
    if (!fusio.cal) return;
    FusionaFitxersPar(fusio.vell.c_str(), fusio.nou.c_str());
    TreuAtributsFitxer(fusio.copia.c_str());
    CopiaFitxerAmbDates(fusio.copia.c_str(), fusio.vell.c_str(), true);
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

// Step 13: copies every member; the number of members that were not installed for a failure
// (a member that failed its checks when unpacked, a copy that failed).
uint32_t CopiaMembres(HWND finestra)
{
    uint32_t fallits = 0;
    struct REDIRECCIO
    {
        char *dir;
        uint16_t subdirectori;
    };
    const REDIRECCIO redireccions[] = {
        {PalDir, msg_general::Dir_Paletes},
        {SimbolDir, msg_general::Dir_Simbols},
        {PlantillaDir, msg_general::Dir_Plantilla},
        {ImgDir, msg_general::Dir_Mapes},
        {CollecDir, msg_general::nom_per_defecte_dir_coll_preferides},
    };
    for (uint32_t i = 0; DirectoriDescomprimit && i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (!MembreExtret(e))
        {
            ++fallits;
            continue;
        }
        if (!Existeix(e.CamiExtret)) continue;
        char desti[MIDA_CAMI];
        if (!DestiMembre(e, desti))
        {
            ++fallits;
            continue;
        }
        char nom[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, desti);
        const int taula = TaulaTemporal(nom);
        if (taula >= 0)
        {
            const std::string temporal = Uneix(DirTemporal, nom);
            if (EsMateixFitxer(desti, temporal.c_str(), false, nullptr) == 1)
            {
                EsborraTaulaTemporal[taula] = 0;
                continue;
            }
        }
        else if (KxIgualsSenseCas1252(nom, kPortada) || EsTaulaPropia(nom))
            continue;
        else
            for (const REDIRECCIO &r : redireccions)
                CopiaFitxerADirectoriDades(desti, &e, r.dir, DonaTextMissatge(r.subdirectori).c_str());
        // The question is about the file that this member would replace.
        if (Existeix(desti) && ConfirmaSobreescriuLectura(finestra, desti) != 0) continue;
        const int copia = CopiaFitxerAmbDates(desti, e.CamiExtret, true);
        // 2: the target is the unpacked file itself, already in its place.
        if (copia == 2) continue;
        if (copia != 0)
        {
            ++fallits;
            continue;
        }
        EsborraFitxerIDirectorisBuits(e.CamiExtret, DirTemporal);
    }
    return fallits;
}

// Steps 14 and 15.
void CompletaProgramaInstalat()
{
    const std::string par_programa = Uneix(DirDesti, NOM_FITXER_PAR),
                      par_dades = Uneix(DirDades, NOM_FITXER_PAR);
    if (EsMateixFitxer(par_programa.c_str(), par_dades.c_str(), false, nullptr) == 0)
        CopiaFitxerAmbDates(par_dades.c_str(), par_programa.c_str(), true);
    char cami[MIDA_CAMI] = "";
    DWORD n = GetModuleFileName(nullptr, cami, sizeof cami);
    if (n > 0 && n < sizeof cami)
    {
        const std::string copia = Uneix(DirDesti, (std::string(kNomPrograma) + ".exe").c_str());
        if (EsMateixFitxer(copia.c_str(), cami, false, nullptr) == 0)
            CopiaFitxerAmbDates(copia.c_str(), cami, false);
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

// Steps 16 to 22.
void RegistraInstalacio(HWND finestra, bool anterior, uint32_t fallits)
{
    CreaEntradaDesinstalacio(NomVisible, ClauDesinstalacio, DirDesti, kNomPrograma, kVersio);
    // The folder dialog may have read the parameter file that the copy has just replaced: the
    // keys go into the file as it is now.
    OblidaFitxerINI(Uneix(DirDades, NOM_FITXER_PAR).c_str());
    DesaDirectoriPar(DirDades, ImgDir, "ImgDir");
    DesaDirectoriPar(DirDades, CollecDir, "CollecDir");
    DesaDirectoriPar(DirDades, PalDir, "PalDir");
    DesaDirectoriPar(DirDades, SimbolDir, "SimbolDir");
    DesaDirectoriPar(DirDades, PlantillaDir, "PlantillaDir");
    if (VersioSistema && VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_NT)
    {
        if (ModeInstalacio == 2) CreaEnllacConsola(DirDesti, DirDades);
        CreaEnllacConsola(DirDades, DirDades);
    }
    if (OpcionsComponents[COMPONENT_EXTENSIONS])
    {
        uint32_t flags = 0;
        if (EsWin32) flags |= ENLLACA_ES_WIN32;
        if (OpcionsComponents[COMPONENT_EXTENSIONS] == 2) flags |= ENLLACA_MOSTRA_DIALEG;
        if (anterior) flags |= ENLLACA_INSTALACIO_ANTERIOR;
        if (EnllacaExtensions(ClauDesinstalacio, DirDesti, DirDades, flags) != 1)
        {
            AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
            return;
        }
    }
    if (OpcionsComponents[COMPONENT_ACCESSOS] && TeMenuInici())
        CreaAccessosDirectes(finestra, NomVisible, kCodiEdicio, DirDesti, DirDades, kNomPrograma,
                             OpcionsComponents[COMPONENT_ACCESSOS] == 2);
    AvisaColorsPantalla(finestra);
    // Members left out by a failure make no successful installation.
    if (fallits)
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
    uint32_t fallits = 0;
    if (OpcionsComponents[COMPONENT_FITXERS])
    {
        for (uint8_t &esborra : EsborraTaulaTemporal)
            esborra = 1;
        if (ComprovaInstalacioExistent(DirDesti, 2) == 2)
        {
            PostMessage(finestra, WM_COMMAND, ORDRE_TORNA_A_DIRECTORIS, 0);
            return;
        }
        FUSIO_PAR fusio;
        if (!ComprovaMembres(finestra, fusio))
        {
            PostMessage(finestra, WM_COMMAND, ORDRE_TORNA_A_DIRECTORIS, 0);
            return;
        }
        FusionaParAnterior(fusio);
        fallits = CopiaMembres(finestra);
        CompletaProgramaInstalat();
    }
    RegistraInstalacio(finestra, anterior, fallits);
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
    if (!ResolCamiRelatiu(dir_dades, cami, true)) return 0;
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

void ReiniciaInstalacio()
{
    SiATotSobreescriure = 0;
    NoATotSobreescriure = 0;
    g_instalacio_anterior = false;
    ReiniciaDialegsInstalacio();
}
