#include "inst_kxr/startup.h"

#include "inst_kxr/installation.h"
#include "inst_kxr/leftovers.h"
#include "inst_kxr/main_window.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/internet.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/random.h"
#include "general/strings.h"
#include "general/switches.h"
#include "kxz/embedded.h"
#include "kxz/unpack.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/module.h"
#include "win32/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const int32_t IdiomaCompilacio = IDIOMA_ANGLES;
char *DirTemporal = nullptr;
DIRECTORI_KXZ *DirectoriDescomprimit = nullptr;
char *CamiPrograma = nullptr;
char *ValorDT = nullptr;
uint8_t EsDesinstalacio = 0;
int32_t IdiomaInstalacio = IDIOMA_CAP;
char *DirInstalacio = nullptr;
char CamiPortada[MIDA_CAMI] = "portada.bmp";
uint8_t EsborraTaulaTemporal[N_TAULES_TEMPORALS] = {0, 0, 0, 0};

namespace
{
#include "inst_kxr/startup_texts.inc"

// Shown where no message table can be relied on.
const char kErrorGeneral[] = "General Error!";
const char kIdiomaMalDefinit[] =
    "Idioma mal definit entre el projecte i l'stb. Cal modificar #define IDIOMA_DESCONEGUT";
const char kDirInstalacioPerDefecte[] = "c:\\KeraXon";
const char kNomPrograma[] = "inst_kxr";

// ---- The preparing dialog: a captionless box with two static texts, one per language ----

const DWORD kEstilPreparant = WS_POPUP | WS_BORDER | DS_MODALFRAME | DS_CENTER;

const KX_CONTROL_DIALEG kControlsPreparantCA[] = {
    {-1, "STATIC", "S'estan preparant els fitxers per a la instal\xB7laci\xF3.", WS_VISIBLE | SS_CENTER, 6, 8,
     141, 10},
    {-1, "STATIC", "Espereu, si us plau...", WS_VISIBLE | SS_CENTER, 6, 22, 141, 10},
};
const KX_CONTROL_DIALEG kControlsPreparantES[] = {
    {-1, "STATIC", "Preparando los ficheros para la instalaci\xF3n.", WS_VISIBLE | SS_CENTER, 6, 8, 141, 10},
    {-1, "STATIC", "Espere, por favor...", WS_VISIBLE | SS_CENTER, 6, 22, 141, 10},
};
const KX_CONTROL_DIALEG kControlsPreparantUS[] = {
    {-1, "STATIC", "Preparing files for the instalation.", WS_VISIBLE | SS_CENTER, 6, 8, 141, 10},
    {-1, "STATIC", "Please, wait...", WS_VISIBLE | SS_CENTER, 6, 22, 141, 10},
};

const KX_PLANTILLA_DIALEG kPlantillesPreparant[] = {
    {"DialegPreparantInstalacioCA", 0, "", kEstilPreparant, 0, 0, 153, 41, kControlsPreparantCA, 2},
    {"DialegPreparantInstalacioES", 0, "", kEstilPreparant, 0, 0, 153, 41, kControlsPreparantES, 2},
    {"DialegPreparantInstalacioUS", 0, "", kEstilPreparant, 0, 0, 153, 41, kControlsPreparantUS, 2},
};

const char *PlantillaPreparant()
{
    switch (IdiomaCompilacio)
    {
    case IDIOMA_CATALA:
        return "DialegPreparantInstalacioCA";
    case IDIOMA_CASTELLA:
        return "DialegPreparantInstalacioES";
    default:
        return "DialegPreparantInstalacioUS";
    }
}

// Frees a heap text and forgets it.
void Allibera(char *&text)
{
    free(text);
    text = nullptr;
}

// The program's own path and folder (with its trailing "\").
void DesaCamiPrograma()
{
    char cami[MIDA_CAMI];
    DWORD n = GetModuleFileName(nullptr, cami, sizeof cami);
    if (n == 0 || n >= sizeof cami) cami[0] = '\0';
    Allibera(CamiPrograma);
    CamiPrograma = strdup(cami);
    char *carpeta = CamiPrograma ? strdup(DonaDirectoriDeCami(CamiPrograma)) : nullptr;
    if (!CamiPrograma || !carpeta)
    {
        MostraSenseMemoria();
        AturaInstalador();
    }
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = carpeta;
}

ATOM RegistraClasseInstalador(HINSTANCE instancia)
{
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ProcFinestraInstalador;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instancia;
    wc.hIcon = LoadIcon(instancia, "ICON00INST_KXR");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kNomPrograma;
    return RegisterClass(&wc);
}

// The unpacked members that are still in the temporary folder (skipped, or whose copy failed),
// but for those installed there: nothing of the run stays behind it.
void EsborraMembresRestants()
{
    if (!DirectoriDescomprimit) return;
    for (uint32_t i = 0; i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (e.Extret && e.CamiExtret && !MembreInstalatAlLloc(e.CamiExtret) &&
            ComprovaAccesFitxer(e.CamiExtret, 0) == 0)
            EsborraFitxerIDirectorisBuits(e.CamiExtret, DirTemporal);
    }
}

// Frees what the program holds and deletes its temporary files.
void AcabaInstalador()
{
    AlliberaBibliotequesInternet();
    EsborraMembresRestants();
    AlliberaDirectoriKXZ(DirectoriDescomprimit);
    DirectoriDescomprimit = nullptr;
    FinalitzaStb();
    EsborraFitxersTemporals();
    Allibera(DirTemporal);
    Allibera(DIRECTORI_PROGRAMA);
    Allibera(CamiPrograma);
    Allibera(ValorDT);
    Allibera(DirInstalacio);
}
} // namespace

void AturaInstalador()
{
    fflush(nullptr);
    std::_Exit(CODI_SORTIDA_SENSE_PAQUET);
}

void EsborraMembresDescomprimits()
{
    if (!DirectoriDescomprimit) return;
    for (uint32_t i = 0; i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (e.Extret && e.CamiExtret) EsborraFitxerIDirectorisBuits(e.CamiExtret, DirTemporal);
    }
}

void RegistraPlantillesPreparant()
{
    for (const KX_PLANTILLA_DIALEG &p : kPlantillesPreparant)
        KxRegistraPlantillaDialeg(&p);
}

char *DonaDirectoriTemporal()
{
    char cami[MIDA_CAMI];
    DWORD n = DonaDirectoriTemporalSistema(sizeof cami, cami);
    if (n == 0 || n >= sizeof cami)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst_s, "TempPath error");
        return nullptr;
    }
    size_t llarg = strlen(cami);
    if (llarg > 3 && (cami[llarg - 1] == '\\' || cami[llarg - 1] == '/')) cami[llarg - 1] = '\0';
    char *r = strdup(cami);
    if (!r) MostraSenseMemoria();
    return r;
}

namespace
{
// The temporary folder that cannot be used, named; false when there is none.
bool ComprovaDirectoriTemporal()
{
    char sistema[MIDA_CAMI];
    const DWORD n = DonaDirectoriTemporalSistema(sizeof sistema, sistema);
    if (n > 0 && n < sizeof sistema) return true;
    const DWORD error = GetLastError();
    const std::string carpeta = KxCarpetaTemporalPrevista();
    if (error == ERROR_ACCESS_DENIED)
        MostraErrorMissatge(msg_general::Directori_temporal_s_no_utilitzable, carpeta);
    else if (error == ERROR_INVALID_NAME)
        MostraErrorMissatge(msg_general::Directori_temporal_s_sense_nom_Windows, carpeta);
    else
        MostraErrorMissatge(msg_general::Directori_temporal_s_no_existeix, carpeta);
    return false;
}

// A package that failed in its own members (not for the disk) means a damaged program: each such
// member is named. True when one was.
bool AvisaMembresMalmesos(const DIRECTORI_KXZ *directori)
{
    bool algun = false;
    for (uint32_t i = 0; directori && i < directori->nEntrades; ++i)
        if (directori->Entrada[i].Malmes)
        {
            MostraErrorMissatge(msg_general::Programa_instalacio_malmes_membre_s,
                                directori->Entrada[i].NomDesat ? directori->Entrada[i].NomDesat : "");
            algun = true;
        }
    return algun;
}
} // namespace

DIRECTORI_KXZ *DescomprimeixArxiuIncrustat(char **carpeta)
{
    // An image whose piece table does not hold together was refused at start: the program is
    // damaged, as when the package it carries cannot be read.
    if (!DonaNomArxiuIncrustat())
    {
        MostraErrorMissatge(msg_general::Programa_instalacio_malmes);
        return nullptr;
    }
    // Without a temporary folder the library would fall back on the root of drive C: for the
    // package; nothing is written anywhere else.
    if (!ComprovaDirectoriTemporal()) return nullptr;
    char *temporal = CreaNomFitxerTemporal("TMP", ".KXZ");
    if (!temporal)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s,
                            KxCarpetaTemporalPrevista() + "\\TMP????.KXZ");
        return nullptr;
    }
    if (EscriuArxiuIncrustat(temporal) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, temporal);
        // A package written in part is of no use to anyone.
        EsborraFitxer(temporal);
        free(temporal);
        return nullptr;
    }
    char *directori_temporal = DonaDirectoriTemporal();
    if (!directori_temporal)
    {
        EsborraFitxer(temporal);
        free(temporal);
        return nullptr;
    }
    // The suite is of use only whole: a member that would land outside the temporary folder
    // stops the unpacking before anything is written.
    DIRECTORI_KXZ *directori = DescomprimeixPaquet(directori_temporal, temporal, 0, DESCOMPRIMEIX_KXZ_SENCER,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The package was written from the program's own image: one that cannot be read is damaged.
    if (!directori) MostraErrorMissatge(msg_general::Programa_instalacio_malmes);
    // A member that could not be written whole is missing from the suite: the unpacking failed,
    // and what was unpacked goes.
    if (directori && directori->nEntradesFallides != 0)
    {
        AvisaMembresMalmesos(directori);
        for (uint32_t i = 0; i < directori->nEntrades; ++i)
        {
            const ENTRADA_DIRECTORI_KXZ &e = directori->Entrada[i];
            if (e.Extret && e.CamiExtret) EsborraFitxerIDirectorisBuits(e.CamiExtret, directori_temporal);
        }
        AlliberaDirectoriKXZ(directori);
        directori = nullptr;
    }
    if (carpeta)
        *carpeta = directori_temporal;
    else
        free(directori_temporal);
    EsborraFitxer(temporal);
    free(temporal);
    return directori;
}

INT_PTR CALLBACK ProcDialegPreparant(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        PostMessage(dialeg, WM_COMMAND, ORDRE_DESCOMPRIMEIX_PAQUET, 0);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wparam) != ORDRE_DESCOMPRIMEIX_PAQUET) return 0;
        DirectoriDescomprimit = DescomprimeixArxiuIncrustat(&DirTemporal);
        EndDialog(dialeg, 0);
        return 1;
    default:
        return 0;
    }
}

void EsborraFitxersTemporals()
{
    char *nom = static_cast<char *>(malloc(MIDA_CAMI));
    if (!nom)
    {
        MostraError(kErrorGeneral);
        AturaInstalador();
    }
    auto Esborra = [nom](const char *fitxer)
    {
        snprintf(nom, MIDA_CAMI, "%s", fitxer);
        if (DirTemporal) ResolCamiRelatiu(DirTemporal, nom, true);
        EsborraFitxer(nom);
    };
    // A table and its language variants: the same name with its last three characters changed.
    auto EsborraTaula = [&Esborra](const char *stb, bool variants)
    {
        Esborra(stb);
        if (!variants) return;
        for (const char *final : {"sca", "ses", "sus"})
        {
            char variant[MIDA_CAMI];
            snprintf(variant, sizeof variant, "%.*s%s", static_cast<int>(strlen(stb) - 3), stb, final);
            Esborra(variant);
        }
    };
    Esborra("portada.bmp");
    EsborraTaula("inst_kxr.stb", true);
    Esborra("inst_kxr.dst");
    if (EsborraTaulaTemporal[TAULA_TEMPORAL_GENERAL_STB]) EsborraTaula("general.stb", true);
    if (EsborraTaulaTemporal[TAULA_TEMPORAL_GENERAL_DST]) Esborra("general.dst");
    if (EsborraTaulaTemporal[TAULA_TEMPORAL_METADATA_STB]) EsborraTaula("metadata.stb", true);
    if (EsborraTaulaTemporal[TAULA_TEMPORAL_METADATA_DST]) Esborra("metadata.dst");
    // The packages that an interrupted run wrote and never deleted.
    if (DirTemporal) EsborraPaquetsTemporals(DirTemporal);
    free(nom);
}

void LlegeixOpcionsInstalador(char *linia)
{
    char valor[MIDA_CAMI];
    if (ExtreuOpcioLiniaOrdres(linia, "/DT=", 0, 0, valor, sizeof valor, 0) ||
        ExtreuOpcioLiniaOrdres(linia, "/DT", 0, 0, valor, sizeof valor, 0))
    {
        TreuCometes(valor);
        free(ValorDT);
        ValorDT = strdup(valor);
        if (!ValorDT) MostraSenseMemoria();
    }
    char buit[MIDA_CAMI];
    if (ExtreuOpcioLiniaOrdres(linia, "/UNINSTALL", 0, 0, buit, sizeof buit, 0)) EsDesinstalacio = 1;
    char idioma[MIDA_CAMI];
    if (ExtreuOpcioLiniaOrdres(linia, "/IDIOMA=", 0, 0, idioma, sizeof idioma, 0))
        IdiomaInstalacio = DonaIdiomaDeCodi(idioma);
}

std::string CompletaDirectori(const char *carpeta)
{
    if (!carpeta || !*carpeta) return carpeta ? carpeta : "";
    const auto sep = [](char c) { return c == '\\' || c == '/'; };
    const bool unitat = ((carpeta[0] | 0x20) >= 'a' && (carpeta[0] | 0x20) <= 'z' && carpeta[1] == ':');
    if ((unitat && sep(carpeta[2])) || (sep(carpeta[0]) && sep(carpeta[1])) || carpeta[0] == '/')
        return carpeta;
    char complet[MIDA_CAMI];
    const DWORD n = GetFullPathName(carpeta, sizeof complet, complet, nullptr);
    return n > 0 && n < sizeof complet ? complet : carpeta;
}

int TriaDirInstalacio()
{
    free(DirInstalacio);
    DirInstalacio = strdup(CompletaDirectori(ValorDT ? ValorDT : kDirInstalacioPerDefecte).c_str());
    if (!DirInstalacio)
    {
        MostraSenseMemoria();
        return 1;
    }
    // "c:\" stays as it is: a drive's root keeps its separator.
    size_t n = strlen(DirInstalacio);
    if (n > 0 && DirInstalacio[n - 1] == '\\' && !(n >= 2 && DirInstalacio[n - 2] == ':'))
        DirInstalacio[n - 1] = '\0';
    return 0;
}

std::string DonaLiniaOrdresWinMain(const char *linia_completa)
{
    std::vector<std::string> arguments = KxSeparaLiniaOrdresWindows(linia_completa ? linia_completa : "");
    std::string linia;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string &a = arguments[i];
        if (i > 1) linia += ' ';
        size_t igual = a.find('=');
        if (a.size() > 1 && a[0] == '/' && igual != std::string::npos &&
            a.find_first_of(" \t", igual) != std::string::npos && a.find('"') == std::string::npos)
            linia += a.substr(0, igual + 1) + '"' + a.substr(igual + 1) + '"';
        else
            linia += KxCometesArgumentWindows(a);
    }
    return linia;
}

HWND CreaFinestraInstalador(HINSTANCE instancia, HINSTANCE instancia_previa, int mostra)
{
    if (!instancia_previa) RegistraClasseInstalador(instancia);
    snprintf(CamiPortada, sizeof CamiPortada, "%s", "portada.bmp");
    if (DirTemporal) ResolCamiRelatiu(DirTemporal, CamiPortada, true);
    PosaTitolsInstalador(EsDesinstalacio);
    HWND finestra = CreateWindow(kNomPrograma, TitolInstalador, WS_CAPTION, 50, 50, 535, 321, nullptr,
                                 nullptr, instancia, nullptr);
    if (!finestra) return nullptr;
    ShowWindow(finestra, mostra);
    UpdateWindow(finestra);
    return finestra;
}

int CarregaTextosInicials()
{
    return CarregaTextosMissatges(kTextosInicials, sizeof kTextosInicials / sizeof kTextosInicials[0], 0);
}

std::string UneixMissatgesSenseRepetir(const char *missatges)
{
    std::string r, darrera;
    const std::string text = missatges ? missatges : "";
    for (size_t i = 0; i <= text.size();)
    {
        size_t fi = text.find('\n', i);
        if (fi == std::string::npos) fi = text.size();
        const std::string linia = text.substr(i, fi - i);
        i = fi + 1;
        if (linia.empty() || linia == darrera) continue;
        if (!r.empty()) r += '\n';
        r += linia;
        darrera = linia;
    }
    return r;
}

int WinMain(HINSTANCE instancia, HINSTANCE instancia_previa, LPSTR linia_ordres, int mostra)
{
    // 1. The package is unpacked while the preparing dialog is shown. Until its tables are
    // unpacked the program speaks with the general texts it carries, and what it has to say is
    // gathered into one box.
    CarregaTextosInicials();
    RegistraPlantillesPreparant();
    INSTANCIA_PROGRAMA = instancia;
    const uint8_t sense_missatges = SENSE_MISSATGES;
    SENSE_MISSATGES = 1;
    ActivaAcumulaMissatges(1);
    DialogBoxParam(instancia, PlantillaPreparant(), GetActiveWindow(), ProcDialegPreparant, 0);
    DesactivaAcumulaMissatges();
    SENSE_MISSATGES = sense_missatges;
    char *acumulats = DonaMissatgesAcumulats();
    const std::string avisos = UneixMissatgesSenseRepetir(acumulats);
    free(acumulats);
    if (!DirectoriDescomprimit || !DirTemporal)
    {
        MostraError(avisos.empty() ? kErrorGeneral : avisos.c_str());
        AturaInstalador();
    }
    if (!avisos.empty()) MostraError(avisos.c_str());

    // 2. The message tables are those unpacked beside "inst_kxr.exe" in the temporary folder.
    char cami_taules[MIDA_CAMI];
    snprintf(cami_taules, sizeof cami_taules, "%s", kNomPrograma);
    ResolCamiRelatiu(DirTemporal, cami_taules, true);
    strncat(cami_taules, ".exe", sizeof cami_taules - strlen(cami_taules) - 1);
    if (IniciaStb(cami_taules, MANTENIR_MISSATGES_EN_MEMORIA) != 0)
    {
        // The suite unpacked for nothing does not stay in the temporary folder.
        EsborraMembresDescomprimits();
        exit(CODI_SORTIDA_SENSE_TAULES);
    }

    // 3. The tables must be in the build's language, unless they do not say which.
    int idioma = DonaIdiomaStb();
    if (idioma != IdiomaCompilacio && idioma != IDIOMA_CAP) MostraError(kIdiomaMalDefinit);

    // 4. to 7.
    DesaCamiPrograma();
    LlegeixOpcionsInstalador(linia_ordres);
    if (TriaDirInstalacio() != 0) return CODI_SORTIDA_SENSE_TAULES;
    InicialitzaAtzarUnic(0);

    // 8. to 11.
    HWND finestra = CreaFinestraInstalador(instancia, instancia_previa, mostra);
    int codi = CODI_SORTIDA_SENSE_TAULES;
    if (finestra)
    {
        // 12. The whole installation runs inside this loop.
        MSG msg{};
        while (GetMessage(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        codi = static_cast<int>(msg.wParam);
    }
    AcabaInstalador();
    return codi;
}

void ReiniciaEstatInstalador()
{
    AlliberaDirectoriKXZ(DirectoriDescomprimit);
    DirectoriDescomprimit = nullptr;
    Allibera(DirTemporal);
    Allibera(CamiPrograma);
    Allibera(ValorDT);
    Allibera(DirInstalacio);
    EsDesinstalacio = 0;
    IdiomaInstalacio = IDIOMA_CAP;
    snprintf(CamiPortada, sizeof CamiPortada, "%s", "portada.bmp");
    memset(EsborraTaulaTemporal, 0, sizeof EsborraTaulaTemporal);
}
