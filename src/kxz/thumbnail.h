// The thumbnail of a map asked of the suite's main program: a new instance of "do32.exe" is
// started with the map, driven through four registered window messages and one command file, and
// left to write its 512 by 512 screen capture as a JPEG file.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Window class of the main program's main window.
#define CLASSE_FINESTRA_DO32 "KeraXon"
#define PROGRAMA_DO32 "do32.exe"

// The registered window messages of the exchange.
struct MISSATGES_DO32
{
    UINT Plega;       // posted (1, 0): close
    UINT Comanda;     // sent (0, number of the command file): run it
    UINT EstasLliure; // sent (0, 0): non-zero when idle
    UINT CanviaMida;  // sent (512, 512): resize the map view
};
void RegistraMissatgesDO32(MISSATGES_DO32 *missatges);

// Starts the main program with the map and asks it for the capture. 0 when the JPEG file exists
// at the end and is not empty, 1 otherwise (message 519 when the program is not installed).
int DemanaMiniaturaDO32(const char *jpeg, const char *mapa);

// The exchange with the main program's window, once found (null: every question is answered
// 0 and the waits run to their limits): two resizes, the command file, the close. The command
// file is left to the main program. 0 when the JPEG file exists at the end and is not empty (the
// caller may have reserved its name as an empty file), else 1.
int ConversaMiniaturaDO32(HWND finestra, const char *jpeg);

// Asks whether the window is idle, at most n + 1 times, sleeping `ms` between questions. 1 when
// it answered idle, 0 when the waits gave up.
int EsperaLliureDO32(HWND finestra, UINT estas_lliure, uint32_t n, uint32_t ms);

// The number that announces a command file: the digits after "EXKX" in its name.
uint32_t NumeroFitxerComandaDO32(const char *fitxer);

// Scales every wait of the exchange to `percentatge` of its length (100 at start; tests).
void FixaEscalaEsperesDO32(uint32_t percentatge);
void ReiniciaMiniaturaDO32();
