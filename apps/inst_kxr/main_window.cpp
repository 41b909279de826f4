/*
 * Runs the main window of the setup program, from its creation to the exit code. Creating the
 * window allocates the shared buffers and queues two commands, which first load the splash picture
 * and then start the installation. Further commands resume the installation or close the window,
 * and closing leads through WM_DESTROY to the release of that state and the end of the message
 * loop. The titles, the Windows version check and the colour-depth warning are separate functions
 * that share the same globals.
 */
#include "inst_kxr/main_window.h"

#include "general/strings.h"
#include "inst_kxr/installation.h"
#include "inst_kxr/splash.h"
#include "inst_kxr/startup.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"

#include "general/folders.h"
#include "general/message_boxes.h"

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
int CodiSortidaInstalador = CODI_SORTIDA_CORRECTE;

namespace
{
// Lies outside the platform numbers Windows reports (0 to 2), so it marks a failed version query
// without clashing with a real answer.
const DWORD kPlataformaDesconeguda = 10000;
// 2 to the power 16: a 16-bit screen just passes, while a 15-bit one (32768 colours) gets the
// warning.
const uint32_t kColorsSuficients = 65536;

// The library's banner holds at most 49 characters of the caption.
char g_titol_programa[50] = "";
// The caption in force before this program set its own, kept so that ReiniciaFinestraInstalador
// can put it back.
const char *g_titol_anterior = nullptr;

// The folder buffers, in the order they are allocated.
char **const kDirectoris[] = {&DirDesti,           &DirPaletesServidor,
                              &DirSimbolsServidor, &DirPlantillesServidor,
                              &DirDades,           &ImgDir,
                              &CollecDir,          &PalDir,
                              &SimbolDir,          &PlantillaDir};

LRESULT CreaFinestra(HWND finestra)
{
    ClauDesinstalacio = strdup(DonaTextMissatge(msg_inst_kxr::Clau_desinstalacio).c_str());
    if (!ClauDesinstalacio)
    {
        MostraSenseMemoria();
        exit(CODI_SORTIDA_SENSE_TAULES);
    }
    PaletaPortada = static_cast<LOGPALETTE *>(malloc(MIDA_PALETA_PORTADA));
    if (!PaletaPortada)
    {
        MostraSenseMemoria();
        PostQuitMessage(CODI_SORTIDA_SENSE_TAULES);
        return 0;
    }
    // 0x300 is the version number GDI requires in a LOGPALETTE; zero entries make it an empty
    // palette until a picture supplies colours.
    PaletaPortada->palVersion = 0x300;
    PaletaPortada->palNumEntries = 0;
    VersioSistema = DonaVersioSistema();
    if (!VersioSistema) exit(CODI_SORTIDA_SENSE_TAULES);
    // An unknown platform counts as not Win32, just as Win32s does.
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
    // Posted rather than sent, so both run after WM_CREATE has returned, and in this order: the
    // picture is loaded before the installation starts. They are reached only once every buffer
    // exists.
    PostMessage(finestra, WM_COMMAND, ORDRE_CARREGA_PORTADA, 0);
    PostMessage(finestra, WM_COMMAND, ORDRE_INSTALACIO, 0);
    return 0;
}

void CarregaPortada(HWND finestra)
{
    AlliberaDIB(DIBPortada);
    DIBPortada = CarregaDIB(CamiPortada);
    // A 24-bit bitmap holds its colours in the pixels and needs no palette.
    if (DIBPortada && BitsPerPixelDIB(DIBPortada) != 24) CreaPaletaDIB(DIBPortada);
    InvalidateRect(finestra, nullptr, TRUE);
}

// Each pointer is cleared after its release, so a second call, such as a reset after the window
// was destroyed, frees nothing twice.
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
    // When the environment variable names a destination, the window's picture is saved while the
    // splash bitmap still exists.
    const char *desti = getenv(ENTORN_DESA_FINESTRA);
    if (desti && *desti) KxDesaBitmapFinestra(finestra, desti);
    AlliberaEstatFinestra();
    PostQuitMessage(CodiSortidaInstalador);
}
} // namespace

void PosaTitolsInstalador(uint8_t desinstalacio)
{
    snprintf(
        TitolInstalador, sizeof TitolInstalador, "%s",
        DonaTextMissatge(desinstalacio ? msg_inst_kxr::Titol_desinstalador : msg_inst_kxr::Titol_instalador)
            .c_str());
    snprintf(g_titol_programa, sizeof g_titol_programa, "%.49s", TitolInstalador);
    // On a second call TITOL_PROGRAMA already points to this buffer; without the test the caller's
    // original caption would be lost.
    if (TITOL_PROGRAMA != g_titol_programa) g_titol_anterior = TITOL_PROGRAMA;
    TITOL_PROGRAMA = g_titol_programa;
    snprintf(NomVisible, sizeof NomVisible, "%s",
             DonaTextMissatge(msg_inst_kxr::Nom_visible_programa).c_str());
}

// The caller owns the result and releases it with free(); null means out of memory, already
// reported to the user.
OSVERSIONINFO *DonaVersioSistema()
{
    OSVERSIONINFO *versio = static_cast<OSVERSIONINFO *>(calloc(1, sizeof(OSVERSIONINFO)));
    if (!versio)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // GetVersionEx fails unless the structure's size is filled in first.
    versio->dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    if (!GetVersionEx(versio))
    {
        // A failed query still gives a usable structure: version 3.1 with the unknown platform
        // mark.
        versio->dwPlatformId = kPlataformaDesconeguda;
        versio->dwMajorVersion = 3;
        versio->dwMinorVersion = 1;
        versio->dwBuildNumber = 0;
        snprintf(versio->szCSDVersion, sizeof versio->szCSDVersion, "%s",
                 DonaTextMissatge(msg_general::Sense_win32s).c_str());
    }
    return versio;
}

// Colours as 2 to the power of bits per pixel times planes: 8 bits and 1 plane give 256, 1 bit and
// 4 planes give 16. Returns 0 when the display cannot be queried.
uint32_t NColorsPantalla()
{
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL);
    // At 32 bits per pixel the top 8 carry no colour, so such a screen counts as 16777216 colours.
    if (bits > 24) bits = 24;
    bits *= GetDeviceCaps(dc, PLANES);
    DeleteDC(dc);
    if (bits < 0) bits = 0;
    // Shifting a 32-bit value by 32 or more is undefined, so the count stops at the largest value.
    return bits >= 32 ? 0xFFFFFFFFu : 1u << bits;
}

void AvisaColorsPantalla(HWND propietari)
{
    const uint32_t colors = NColorsPantalla();
    // Zero means the depth is unknown, which is no ground for a warning.
    if (colors == 0 || colors >= kColorsSuficients) return;
    const std::string text =
        FormataMissatge(msg_inst_kxr::Pantalla_amb_pocs_colors_lu, static_cast<unsigned long>(colors)) +
        "\n\n" + DonaTextMissatge(msg_inst_kxr::Vols_saber_canviar_colors);
    if (CaixaMissatge(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES)
        return;
    MostraInformacioFormat("%s %s", DonaTextMissatge(msg_inst_kxr::Com_canviar_colors_pantalla).c_str(),
                           DonaTextMissatge(msg_inst_kxr::Passos_canviar_colors_pantalla).c_str());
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
            // The unpacked files go before the window closes; ORDRE_ACABA closes it without
            // deleting them here.
            EsborraMembresDescomprimits();
            // WM_CLOSE falls to DefWindowProc, which destroys the window, so WM_DESTROY and its
            // clean-up have run when this returns.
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
    CodiSortidaInstalador = CODI_SORTIDA_CORRECTE;
    snprintf(TitolInstalador, sizeof TitolInstalador, "%s", "inst_kxr");
    NomVisible[0] = '\0';
    // Restored only while the caption is still this file's buffer, so one set elsewhere in the
    // meantime is kept.
    if (TITOL_PROGRAMA == g_titol_programa) TITOL_PROGRAMA = g_titol_anterior;
    g_titol_programa[0] = '\0';
}
