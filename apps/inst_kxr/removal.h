// Removal of an installation: the program folder tree, the associations, the Start-menu items and
// the uninstall entry.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Deletes the program folder with everything below it, after the user confirms. The folder must
// hold the suite's main program and be no drive root nor system folder. 0 removed, 1 not.
int DesinstalaPrograma(HWND propietari, const char *dir_programa);

// The removal that command 102 runs for type 722 (TIPUS_DESINSTALACIO_COMPLETA, full) or 723
// (TIPUS_DESINSTALACIO_FITXERS, program files only) of inst_kxr/install_dialogs.h, from the
// folder dialog on; it ends by posting command 104.
void ExecutaDesinstalacio(HWND finestra, uint32_t tipus);
