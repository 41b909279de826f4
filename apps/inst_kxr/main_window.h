// The setup program's one window: a fixed captioned window that shows the splash bitmap while
// the installation runs, driven by the commands it posts to itself; its captions, the system
// version and the check of the display's colours.
#pragma once

#include "general/paths.h"
#include "win32/version.h"
#include "win32/windows.h"

#include <cstdint>

// Commands of the main window.
#define ORDRE_CARREGA_PORTADA 100
#define ORDRE_INSTALACIO 102
#define ORDRE_TORNA_A_DIRECTORIS 103
#define ORDRE_ABANDONA 104
#define ORDRE_ACABA 105

// Environment variable naming a file (POSIX path) where the window's painted client area is saved
// as a BMP when the window closes: how an unattended run shows what the user saw.
#define ENTORN_DESA_FINESTRA "KX_INST_KXR_FINESTRA_BMP"

// Caption of the window and of the setup program's own message boxes.
extern char TitolInstalador[80];
// The suite's display name (message 10701).
extern char NomVisible[256];
// Name of the uninstall registry key (a copy of message 11812).
extern char *ClauDesinstalacio;
extern OSVERSIONINFO *VersioSistema;
// 1 unless the platform is Win32s (0) or unknown (10000).
extern uint32_t EsWin32;
// Folders of the installation (MIDA_CAMI bytes each).
extern char *DirDesti;
extern char *DirPaletesServidor;
extern char *DirSimbolsServidor;
extern char *DirPlantillesServidor;
extern char *DirDades;
extern char *ImgDir;
extern char *CollecDir;
extern char *PalDir;
extern char *SimbolDir;
extern char *PlantillaDir;

// The exit code that the quit message carries when the window goes: CODI_SORTIDA_CORRECTE until
// the run is abandoned (CODI_SORTIDA_NO_ACABADA, set by AbandonaInstalacio).
extern int CodiSortidaInstalador;

LRESULT CALLBACK ProcFinestraInstalador(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);
// Captions for an installation or, with the flag, a removal; also the library's banner and the
// display name.
void PosaTitolsInstalador(uint8_t desinstalacio);
// A new record with the system's version (freed by the caller), or null after message 264.
OSVERSIONINFO *DonaVersioSistema();
// Colours of the display: 2 to its bits per pixel (at most 24) times its planes; 0 without one.
uint32_t NColorsPantalla();
// Asks, below 65536 colours, whether the user wants to know how to show more.
void AvisaColorsPantalla(HWND propietari);
// Frees what the window holds (tests).
void ReiniciaFinestraInstalador();
