/*
 * Gets a map's thumbnail by starting another program and steering its window. DemanaMiniaturaDO32
 * builds the command line and waits for the window, then ConversaMiniaturaDO32 resizes the view,
 * has a command file run and asks the program to close. EsperaLliureDO32 paces the steps, but its
 * verdict is not used: the exchange goes on after a wait gives up, and success is judged only by
 * the JPEG file.
 */
#include "kxz/thumbnail.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/processes.h"
#include "general/sorting.h"
#include "win32/process.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Percentage applied to each sleep; shared by the whole process.
uint32_t g_escala_esperes = 100;

const uint32_t kMidaCaptura = 512;

// One argument of the command line, always in double quotes (a quote inside is escaped as the
// C runtime of Windows reads it back).
std::string Argument(const char *text)
{
    std::string a = KxCometesArgumentWindows(text);
    // Quotes are added when the helper left the argument bare, so an empty path still counts as an
    // argument.
    if (a.empty() || a[0] != '"') a = "\"" + a + "\"";
    return a;
}

// False when the command did not reach the disk, where the other program reads it.
bool EscriuComanda(const char *fitxer, const char *jpeg)
{
    EscriuCadenaINI("COMANDA", "Comanda_Vers", "1", fitxer);
    EscriuCadenaINI("COMANDA", "Comanda_SubVers", "0", fitxer);
    EscriuCadenaINI("COMANDA", "Xerraire", "0", fitxer);
    EscriuCadenaINI("COMANDA", "Comanda", "CapturaPantallaFitxer", fitxer);
    EscriuCadenaINI("COMANDA", "Fitxer", jpeg, fitxer);
    // The INI writes are held in a cache until this call; 0 means they were saved. On failure the
    // cached copy is dropped.
    if (DesaEscripturesIOblidaFitxerINI(fitxer) == 0) return true;
    OblidaFitxerINI(fitxer);
    return false;
}
} // namespace

void RegistraMissatgesDO32(MISSATGES_DO32 *m)
{
    // Windows gives the same number to every program that registers the same text, so these
    // strings must match the other program's exactly.
    m->Plega = RegisterWindowMessage("EXE_A_KX_Plega");
    m->Comanda = RegisterWindowMessage("EXE_A_KX_Comanda");
    m->EstasLliure = RegisterWindowMessage("EXE_A_KX_EstasLliure");
    m->CanviaMida = RegisterWindowMessage("EXE_A_KX_CanviaMida");
}

int EsperaLliureDO32(HWND finestra, UINT estas_lliure, uint32_t n, uint32_t ms)
{
    for (uint32_t i = 0;; ++i)
    {
        if (SendMessage(finestra, estas_lliure, 0, 0) != 0) return 1;
        // Tested before sleeping, so no time is lost after the last question: n = 100 and ms = 100
        // make 101 questions and 100 sleeps, 10 seconds in all.
        if (i == n) return 0;
        Sleep(static_cast<DWORD>(static_cast<uint64_t>(ms) * g_escala_esperes / 100));
    }
}

uint32_t NumeroFitxerComandaDO32(const char *fitxer)
{
    const char *nom = DonaNomFitxerDeCami(fitxer);
    if (ComparaInsensibleN(nom, "EXKX", 4) == 0) nom += 4;
    // "EXKX12.mse" gives 12, as reading stops at the dot; a name without digits there gives 0.
    return static_cast<uint32_t>(strtoul(nom, nullptr, 10));
}

// At full scale the five waits sleep at most 10 + 5 + 5 + 15 + 15 = 50 seconds, which is also what
// a null window costs.
int ConversaMiniaturaDO32(HWND finestra, const char *jpeg)
{
    MISSATGES_DO32 m;
    RegistraMissatgesDO32(&m);
    EsperaLliureDO32(finestra, m.EstasLliure, 100, 100);
    SendMessage(finestra, m.CanviaMida, kMidaCaptura, kMidaCaptura);
    EsperaLliureDO32(finestra, m.EstasLliure, 100, 50);
    SendMessage(finestra, m.CanviaMida, kMidaCaptura, kMidaCaptura);
    EsperaLliureDO32(finestra, m.EstasLliure, 100, 50);
    char *comanda = CreaNomFitxerTemporal("EXKX", ".mse");
    if (!comanda) return 1;
    const uint32_t numero = NumeroFitxerComandaDO32(comanda);
    EsperaLliureDO32(finestra, m.EstasLliure, 150, 100);
    // The window receives only the number, from which the other program finds the file, so nothing
    // is sent unless the file was saved.
    if (EscriuComanda(comanda, jpeg)) SendMessage(finestra, m.Comanda, 0, static_cast<LPARAM>(numero));
    free(comanda);
    EsperaLliureDO32(finestra, m.EstasLliure, 150, 100);
    // Without a window the close would land in this program's own queue.
    if (finestra) PostMessage(finestra, m.Plega, 1, 0);
    // The name may have been reserved as an empty file: only a file with contents is a capture.
    return ComprovaAccesFitxer(jpeg, 0) == 0 && DonaMidaFitxer(jpeg) > 0 ? 0 : 1;
}

int DemanaMiniaturaDO32(const char *jpeg, const char *mapa)
{
    MISSATGES_DO32 m;
    RegistraMissatgesDO32(&m);
    char programa[MIDA_CAMI] = PROGRAMA_DO32;
    // The path is resolved in place, so the message below names whatever `programa` holds by then.
    if (!DIRECTORI_PROGRAMA || !ResolCamiRelatiu(DIRECTORI_PROGRAMA, programa, true) ||
        ComprovaAccesFitxer(programa, 0) != 0)
    {
        MostraErrorMissatge(msg_general::No_es_pot_executar_s_falten_fitxers, programa);
        return 1;
    }
    char absolut[MIDA_CAMI] = "";
    if (!DonaCamiAbsolut(absolut, mapa)) snprintf(absolut, sizeof absolut, "%s", mapa ? mapa : "");
    std::string linia = Argument(programa) + " " + Argument(absolut) + " /HWND_SKX /MUT /~";
    // Converted once the line is complete, since the paths are in the internal character set and
    // the new process expects the Windows one.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(linia.data());
    HWND finestra = ExecutaProgramaIEsperaFinestra(linia.c_str(), CLASSE_FINESTRA_DO32, 0, 0);
    return ConversaMiniaturaDO32(finestra, jpeg);
}

void FixaEscalaEsperesDO32(uint32_t percentatge)
{
    g_escala_esperes = percentatge;
}

void ReiniciaMiniaturaDO32()
{
    g_escala_esperes = 100;
}
