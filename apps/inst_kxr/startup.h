// Start-up and shutdown of the setup program: the entry point, the preparing dialog that unpacks
// the package carried in the program's image, the switches of the command line and the deletion
// of the temporary files at the end.
#pragma once

#include "general/paths.h"
#include "kxz/directory.h"
#include "win32/dialogs.h"
#include "win32/windows.h"

#include <cstdint>
#include <string>

// Language of this build: 0 Catalan, 1 English, 2 Spanish.
extern const int32_t IdiomaCompilacio;
// Temporary folder (no trailing "\" unless it is a bare root) where the package is unpacked.
extern char *DirTemporal;
// Directory of the unpacked package; it lives until the end of the program.
extern DIRECTORI_KXZ *DirectoriDescomprimit;
// Full path of the running setup program.
extern char *CamiPrograma;
// Value of "/DT=" without its double quotes, or null.
extern char *ValorDT;
// Set by "/UNINSTALL".
extern uint8_t EsDesinstalacio;
// Language given by "/IDIOMA=" (3 none or unknown).
extern int32_t IdiomaInstalacio;
// Installation folder: the "/DT=" value, else "c:\KeraXon".
extern char *DirInstalacio;
// Full path of the splash bitmap in the temporary folder.
extern char CamiPortada[MIDA_CAMI];

// Which temporary copies of the shared tables the end of the program deletes (the installation
// decides it).
enum
{
    TAULA_TEMPORAL_GENERAL_STB,
    TAULA_TEMPORAL_GENERAL_DST,
    TAULA_TEMPORAL_METADATA_STB,
    TAULA_TEMPORAL_METADATA_DST,
    N_TAULES_TEMPORALS
};
extern uint8_t EsborraTaulaTemporal[N_TAULES_TEMPORALS];

// Exit codes of the program: what a script that runs it learns from it.
#define CODI_SORTIDA_CORRECTE 0     // the installation or removal was done
#define CODI_SORTIDA_SENSE_TAULES 1 // start-up failed: no message tables, or no memory
#define CODI_SORTIDA_NO_ACABADA 2   // the run stopped before its end: cancelled, refused, unfinished
#define CODI_SORTIDA_SENSE_PAQUET 3 // start-up failed: the package could not be unpacked

// Command that the preparing dialog posts to itself so that it paints before unpacking.
#define ORDRE_DESCOMPRIMEIX_PAQUET 500

int WinMain(HINSTANCE instancia, HINSTANCE instancia_previa, LPSTR linia_ordres, int mostra);
INT_PTR CALLBACK ProcDialegPreparant(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Writes the embedded package to a temporary ".KXZ" file, unpacks it into the temporary folder
// and deletes the file. The folder goes to *carpeta (freed when carpeta is null). Null on
// failure, after its message.
DIRECTORI_KXZ *DescomprimeixArxiuIncrustat(char **carpeta);
// The temporary folder as a heap text, or null after message 481 or 264.
char *DonaDirectoriTemporal();
// Deletes every unpacked member and the temporary sub-folders left empty. A member that was not
// written leaves in place whatever had that name before.
void EsborraMembresDescomprimits();
// Deletes the splash, the program's own tables and the shared tables whose flag is set from the
// temporary folder, ignoring failures.
void EsborraFitxersTemporals();

// Takes "/DT=" (or "/DT"), "/UNINSTALL" and "/IDIOMA=" out of the command line (changed in place)
// into ValorDT, EsDesinstalacio and IdiomaInstalacio.
void LlegeixOpcionsInstalador(char *linia);
// Sets DirInstalacio from ValorDT, completed as CompletaDirectori does. 0, or 1 after message 264.
int TriaDirInstalacio();
// A folder given without the root of its drive ("c:Suite", "\Suite", "Suite") completed as Windows
// completes it, with the current folder of its drive, so that what is written into the registry
// and the shortcuts names it wherever they are started from. A full path (a POSIX one too), an
// empty text and one that cannot be completed (a drive without a folder) come back as they are.
std::string CompletaDirectori(const char *carpeta);
// The command line that WinMain receives, from the whole command line of the process: what
// follows the program's name, with the value of a "/SWITCH=" argument that holds blanks written
// in double quotes after the "=", as the switches are typed on Windows.
std::string DonaLiniaOrdresWinMain(const char *linia_completa);
// Registers the window class "inst_kxr" (without a previous instance), makes the splash path,
// sets the captions and creates and shows the main window; null when it cannot be created.
HWND CreaFinestraInstalador(HINSTANCE instancia, HINSTANCE instancia_previa, int mostra);
// Loads the general texts that the program carries as the general message table, for the boxes
// shown before its own tables are unpacked (IniciaStb replaces them). 0, or 1 out of memory.
int CarregaTextosInicials();
// The messages gathered during the unpacking, one a line, without blank lines and without a line
// that repeats the one before it.
std::string UneixMissatgesSenseRepetir(const char *missatges);
// Registers the templates of the preparing dialog.
void RegistraPlantillesPreparant();
// The runtime's abnormal termination (exit code 3, CODI_SORTIDA_SENSE_PAQUET).
[[noreturn]] void AturaInstalador();
// Frees every global of start-up and puts it back as at start (tests).
void ReiniciaEstatInstalador();
