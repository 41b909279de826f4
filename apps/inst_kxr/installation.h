// The installation (or removal) that command 102 runs inside the main window: the search for an
// earlier installation, the dialogs, the copy of the unpacked members to their folders, the
// parameter file, the uninstall entry, shortcuts and associations; and the way it gives up.
#pragma once

#include "kxz/directory.h"
#include "win32/windows.h"

#include <cstdint>

// Number of the obsolete tables that an installation deletes from the program folder.
#define N_TAULES_OBSOLETES 19
extern const char TaulesObsoletes[N_TAULES_OBSOLETES][15];

// The answers "Yes to all" and "No to all" of the overwrite question; they last until the end.
extern uint32_t SiATotSobreescriure;
extern uint32_t NoATotSobreescriure;

// Command 102 (or, resuming at the folder choice, 103).
void ExecutaInstalacio(HWND finestra, bool torna_a_directoris);
// Shows the message as information and posts the command that deletes the unpacked files and
// closes the window.
void AbandonaInstalacio(HWND finestra, uint16_t missatge);

// Whether a program file of the package may replace the target: 1 replace, 0 do not (the user
// said No, or No to all earlier, about a newer target).
int ComprovaSobreescriuFitxer(HWND propietari, const ENTRADA_DIRECTORI_KXZ *entrada, const char *desti);
// The question before a read-only target is replaced: 0 go on (its attributes cleared), 1 skip.
int ConfirmaSobreescriuLectura(HWND propietari, const char *desti);
// When the member's stored name lies below the sub-folder (followed by "\" and more), the target
// becomes the rest of the name resolved against the data folder: 1; otherwise 0, target kept;
// -1 (target kept) when it lies below the sub-folder but that path would be too long.
int CopiaFitxerADirectoriDades(char *desti, const ENTRADA_DIRECTORI_KXZ *entrada, const char *dir_dades,
                               const char *subdirectori);
// Looks for a registered installation (its "DO32.exe" and "USER" folder) in the folder; report
// mode 0 silent, 1 says when there is none, 2 reports what was found. 0 nothing, 1 only the
// program, 2 an installation ("USER" found), 3 out of memory.
int ComprovaInstalacioExistent(const char *directori, int mode_informe);

struct DATA_MIDA_FITXER
{
    int32_t mida; // -1 when the file cannot be opened
    uint16_t dia, mes, any, hora, minut, segon;
};
// Size, date and time (DOS resolution: even seconds) of a file. 0, or 1 when it has none (absent,
// a folder).
int DonaDataIMidaFitxer(const char *cami, DATA_MIDA_FITXER *dades);

// Whether the unpacked member is its own target (the installation went into the temporary
// folder): the end of the program leaves it.
bool MembreInstalatAlLloc(const char *cami_extret);

// Puts the flow's state back as at start (tests).
void ReiniciaInstalacio();
