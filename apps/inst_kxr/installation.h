// The installation (or removal) that command 102 runs inside the main window, and the way it
// gives up.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Command 102 (or, resuming at the folder choice, 103).
void ExecutaInstalacio(HWND finestra, bool torna_a_directoris);
// Shows the message as information and posts the command that deletes the unpacked files and
// closes the window.
void AbandonaInstalacio(HWND finestra, uint16_t missatge);
