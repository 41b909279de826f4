#include "inst_kxr/main_window.h"

#include "inst_kxr/installation.h"
#include "inst_kxr/splash.h"
#include "inst_kxr/startup.h"

#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

char TitolInstalador[80] = "inst_kxr";
char NomVisible[256] = "";
char *ClauDesinstalacio = nullptr;
OSVERSIONINFO *VersioSistema = nullptr;
uint32_t EsWin32 = 0;
char *DirDesti = nullptr;
char *DirPaletesServidor = nullptr;
char *DirSimbolsServidor = nullptr;
char *DirPlantillesServidor = nullptr;
char *DirDades = nullptr;
char *ImgDir = nullptr;
char *CollecDir = nullptr;
char *PalDir = nullptr;
char *SimbolDir = nullptr;
char *PlantillaDir = nullptr;

namespace
{
const uint16_t kSenseMemoria = 264;
const uint16_t kSenseWin32s = 8044;
const uint16_t kTitolInstalacio = 10031;
const uint16_t kTitolDesinstalacio = 10033;
const uint16_t kPreguntaColors = 10500;
const uint16_t kVolsSaberColors = 10501;
const uint16_t kComCanviarColors = 10508;
const uint16_t kPassosCanviarColors = 10509;
const uint16_t kNomVisible = 10701;
const uint16_t kClauDesinstalacio = 11812;
const DWORD kPlataformaDesconeguda = 10000;
const uint32_t kColorsSuficients = 65536;

// The library's banner holds at most 49 characters of the caption.
char g_titol_programa[50] = "";
const char *g_titol_anterior = nullptr;

// The folder buffers, in the order they are allocated.
char **const kDirectoris[] = {&DirDesti,           &DirPaletesServidor,
                              &DirSimbolsServidor, &DirPlantillesServidor,
                              &DirDades,           &ImgDir,
                              &CollecDir,          &PalDir,
                              &SimbolDir,          &PlantillaDir};

void MostraSenseMemoria()
{
    MostraError(stb(0, kSenseMemoria, 3));
}

LRESULT CreaFinestra(HWND finestra)
{
    ClauDesinstalacio = strdup(stb(0, kClauDesinstalacio, 3));
    if (!ClauDesinstalacio)
    {
        MostraSenseMemoria();
        exit(1);
    }
    PaletaPortada = static_cast<LOGPALETTE *>(malloc(MIDA_PALETA_PORTADA));
    if (!PaletaPortada)
    {
        MostraSenseMemoria();
        PostQuitMessage(1);
        return 0;
    }
    PaletaPortada->palVersion = 0x300;
    PaletaPortada->palNumEntries = 0;
    VersioSistema = DonaVersioSistema();
    if (!VersioSistema) exit(1);
    EsWin32 = VersioSistema->dwPlatformId != VER_PLATFORM_WIN32s &&
              VersioSistema->dwPlatformId != kPlataformaDesconeguda;
    for (char **directori : kDirectoris)
    {
        *directori = static_cast<char *>(calloc(MIDA_CAMI, 1));
        if (!*directori)
        {
            MostraSenseMemoria();
            return 0;
        }
    }
    PostMessage(finestra, WM_COMMAND, ORDRE_CARREGA_PORTADA, 0);
    PostMessage(finestra, WM_COMMAND, ORDRE_INSTALACIO, 0);
    return 0;
}

void CarregaPortada(HWND finestra)
{
    AlliberaDIB(DIBPortada);
    DIBPortada = CarregaDIB(CamiPortada);
    if (DIBPortada && BitsPerPixelDIB(DIBPortada) != 24) CreaPaletaDIB(DIBPortada);
    InvalidateRect(finestra, nullptr, TRUE);
}

// Deletes every unpacked member and the temporary sub-folders left empty. A member that was not
// written leaves in place whatever had that name before.
void EsborraMembresDescomprimits()
{
    if (!DirectoriDescomprimit) return;
    for (uint32_t i = 0; i < DirectoriDescomprimit->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (e.Extret && e.CamiExtret) EsborraFitxerIDirectorisBuits(e.CamiExtret, DirTemporal);
    }
}

void AlliberaEstatFinestra()
{
    for (char **directori : kDirectoris)
    {
        free(*directori);
        *directori = nullptr;
    }
    free(ClauDesinstalacio);
    ClauDesinstalacio = nullptr;
    AlliberaDIB(DIBPortada);
    DIBPortada = nullptr;
    free(VersioSistema);
    VersioSistema = nullptr;
    free(PaletaPortada);
    PaletaPortada = nullptr;
}

void DestrueixFinestra(HWND finestra)
{
    const char *desti = getenv(ENTORN_DESA_FINESTRA);
    if (desti && *desti) KxDesaBitmapFinestra(finestra, desti);
    AlliberaEstatFinestra();
    PostQuitMessage(0);
}
} // namespace

void PosaTitolsInstalador(uint8_t desinstalacio)
{
    snprintf(TitolInstalador, sizeof TitolInstalador, "%s",
             stb(0, desinstalacio ? kTitolDesinstalacio : kTitolInstalacio, 3));
    snprintf(g_titol_programa, sizeof g_titol_programa, "%.49s", TitolInstalador);
    if (TITOL_PROGRAMA != g_titol_programa) g_titol_anterior = TITOL_PROGRAMA;
    TITOL_PROGRAMA = g_titol_programa;
    snprintf(NomVisible, sizeof NomVisible, "%s", stb(0, kNomVisible, 3));
}

OSVERSIONINFO *DonaVersioSistema()
{
    OSVERSIONINFO *versio = static_cast<OSVERSIONINFO *>(calloc(1, sizeof(OSVERSIONINFO)));
    if (!versio)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    versio->dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    if (!GetVersionEx(versio))
    {
        versio->dwPlatformId = kPlataformaDesconeguda;
        versio->dwMajorVersion = 3;
        versio->dwMinorVersion = 1;
        versio->dwBuildNumber = 0;
        snprintf(versio->szCSDVersion, sizeof versio->szCSDVersion, "%s", stb(0, kSenseWin32s, 3));
    }
    return versio;
}

uint32_t NColorsPantalla()
{
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL);
    if (bits > 24) bits = 24;
    bits *= GetDeviceCaps(dc, PLANES);
    DeleteDC(dc);
    if (bits < 0) bits = 0;
    return bits >= 32 ? 0xFFFFFFFFu : 1u << bits;
}

void AvisaColorsPantalla(HWND propietari)
{
    const uint32_t colors = NColorsPantalla();
    if (colors == 0 || colors >= kColorsSuficients) return;
    char pregunta[256];
    snprintf(pregunta, sizeof pregunta, stb(0, kPreguntaColors, 3), static_cast<unsigned long>(colors));
    std::string text = std::string(pregunta) + "\n\n" + stb(1, kVolsSaberColors, 3);
    if (CaixaMissatge(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES)
        return;
    std::string com = std::string(stb(0, kComCanviarColors, 3)) + " " + stb(1, kPassosCanviarColors, 3);
    MostraInformacio(com.c_str());
}

LRESULT CALLBACK ProcFinestraInstalador(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_CREATE:
        return CreaFinestra(finestra);
    case WM_PAINT:
        return PintaPortada(finestra);
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case ORDRE_CARREGA_PORTADA:
            CarregaPortada(finestra);
            return 0;
        case ORDRE_INSTALACIO:
            // The splash is on the screen before the installation begins.
            UpdateWindow(finestra);
            ExecutaInstalacio(finestra, false);
            return 0;
        case ORDRE_TORNA_A_DIRECTORIS:
            ExecutaInstalacio(finestra, true);
            return 0;
        case ORDRE_ABANDONA:
            EsborraMembresDescomprimits();
            SendMessage(finestra, WM_CLOSE, 0, 0);
            return 0;
        case ORDRE_ACABA:
            SendMessage(finestra, WM_CLOSE, 0, 0);
            return 0;
        default:
            return DefWindowProc(finestra, missatge, wparam, lparam);
        }
    case WM_DESTROY:
        DestrueixFinestra(finestra);
        return 0;
    default:
        return DefWindowProc(finestra, missatge, wparam, lparam);
    }
}

void ReiniciaFinestraInstalador()
{
    AlliberaEstatFinestra();
    EsWin32 = 0;
    snprintf(TitolInstalador, sizeof TitolInstalador, "%s", "inst_kxr");
    NomVisible[0] = '\0';
    if (TITOL_PROGRAMA == g_titol_programa) TITOL_PROGRAMA = g_titol_anterior;
    g_titol_programa[0] = '\0';
}
