// Shortcuts of the installation: the Start-menu group with its four items, the desktop shortcut,
// the console shortcut, the dialog that chooses the group, and the shell-link and internet
// shortcut files themselves.
#pragma once

#include "win32/dialogs.h"
#include "win32/shell_browse.h"
#include "win32/windows.h"

#include <string>
#include <vector>

// Scope of the shortcuts, as the group dialog returns it.
#define AMBIT_ACCESSOS_CAP 0              // skipped
#define AMBIT_ACCESSOS_SENSE_ESCRIPTORI 1 // the group only, no desktop shortcut
#define AMBIT_ACCESSOS_TOTS_USUARIS 2     // common Programs folder and common desktop
#define AMBIT_ACCESSOS_USUARI 3           // the user's Programs folder and desktop

// Show commands of the shortcuts.
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_SHOWMAXIMIZED
#define SW_SHOWMAXIMIZED 3
#endif

// Template and controls of the group dialog.
#define DIALEG_ACCESSOS_DIRECTES "DialegDirectoriAccessosDirectes"
#define ID_ACCESSOS_ETIQUETA 650
#define ID_ACCESSOS_NOM_GRUP 651
#define ID_ACCESSOS_EXPLORA 652
#define ID_ACCESSOS_TOTS_USUARIS 653
#define ID_ACCESSOS_USUARI 654
#define ID_ACCESSOS_ESCRIPTORI 656

// Name of the console shortcut.
#define NOM_ENLLAC_CONSOLA "kx_app.lnk"

// Creation parameter of the group dialog.
struct PARAMETRES_DIALEG_ACCESSOS
{
    const char *NomGrup;    // the group name proposed
    char *DirGrup;          // out: the group folder (MIDA_CAMI bytes)
    char *NomEditat;        // out: the name typed (MIDA_CAMI bytes)
    const char *CodiEdicio; // edition code, for the browser's title
    bool Desinstalacio;     // the dialog of a removal
    char *DirProgrames;     // out: the Programs folder of the scope chosen (MIDA_CAMI bytes), or null
    const char *NomProposat = nullptr; // the name in the edit when not NomGrup (the group recorded)
    int AmbitProposat = 0;             // the scope checked first when it can be chosen (0: the widest)
};

// The group with its four items and, for scopes 2 and 3, the desktop shortcut. 0 done, 1 stopped
// (dialog skipped, a folder unavailable, an item not created). Without `amb_desinstalacio` (the
// setup program is not in the program folder) the uninstall item is left out and the result is 1.
// The group folder chosen goes to `dir_grup_fet` (when given) once the items are being made in it,
// so that the removal can find it; it stays empty when no group was made. The shortcut files that
// were to be made and were not (the item that failed and those after it, the desktop shortcut) go
// to `no_fets`, when given: none when the user skipped the group or for the uninstall item left out.
int CreaAccessosDirectes(HWND propietari, const char *nom_grup, const char *codi_edicio,
                         const char *dir_programa, const char *dir_treball, const char *programa_instalacio,
                         bool mostra_dialeg, bool amb_desinstalacio = true,
                         std::string *dir_grup_fet = nullptr, std::vector<std::string> *no_fets = nullptr);
// Deletes the four items, the group folder once empty, and the desktop shortcut. 0 done, 1
// stopped. The group proposed (and, without the dialog, taken) is `dir_grup_registrat`, the
// folder the installation recorded, when given; else `nom_grup` below the Programs folder. A
// removal never creates a folder.
int EsborraAccessosDirectes(HWND propietari, const char *nom_grup, const char *codi_edicio,
                            bool mostra_dialeg, const char *dir_grup_registrat = nullptr);

// "kx_app.lnk" in `carpeta`, to cmd.exe of the system folder. 0 done, 1 not made (after message
// 10510).
int CreaEnllacConsola(const char *carpeta, const char *dir_treball);
// The desktop shortcut "NAME.lnk" to the main program. 0 done, 1 failure.
int CreaEnllacEscriptori(int ambit, const char *nom, const char *dir_programa, const char *dir_treball);
int EsborraEnllacEscriptori(int ambit, const char *nom);
// The desktop folder of the scope: the common one for scope 2 when available, else the user's.
// 1 found, 0 not.
int DonaDirectoriEscriptori(int ambit, char *carpeta);
// The Programs folder of the scope (2 common, otherwise the user's). 1 available, 0 not.
int DonaDirectoriProgrames(int ambit, char *carpeta);

// A ".lnk" file. 1 saved, 0 not.
int CreaEnllacLnk(const char *desti, const char *arguments, const char *fitxer_enllac,
                  const char *dir_treball, int mostra);
// Sets the icon of an existing ".lnk" file. 1 done, 0 failure.
int PosaIconaEnllac(const char *fitxer_enllac, const char *fitxer_icona, int index);
// An internet shortcut (".url", INI form). 1 saved, 0 not.
int CreaEnllacUrl(const char *fitxer_enllac, const char *adreca, const char *dir_treball, int mostra);
// Sets the icon of an existing internet shortcut. 1 done, 0 failure.
int CreaEnllacUrlAmbIcona(const char *fitxer_enllac, const char *fitxer_icona, int index);

// The item list of an existing path (freed with ILFree). 1 parsed, 0 not.
int DonaPIDLDeCami(LPITEMIDLIST *llista, const char *cami);

// Folder browser for the group name of edit `id_edit`, rooted at the Programs folder of the
// scope; the choice goes back into the edit relative to that folder.
void NavegaDirectoriAccessos(HWND dialeg, int id_edit, const char *titol, bool tots_usuaris);
int CALLBACK ProcRetornNavegaAccessos(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades);
// 1 when the group folder exists (or was created, asking first when `pregunta`) and a file can be
// written in it; 0 otherwise, after its message.
int ComprovaDirectoriAccessos(HWND propietari, const char *carpeta, const char *nom_grup, bool pregunta);

INT_PTR CALLBACK ProcDialegAccessosDirectes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Registers the template of the group dialog.
void RegistraPlantillaAccessosDirectes();
