// Libraries loaded at run time.
//
// A system library ("kernel32.dll" and any other that a unit registers functions for) is answered
// by the layer from its own table of functions. Any other "NAME.dll" (or "NAME") is the shared
// object "libNAME.so": in the folder the name gives, else beside the program, else along the
// system's library path. Other names are loaded as given, from the same places.
#pragma once

#include "win32/types.h"

#include <string>
#include <vector>

// A generic function pointer: cast it to the function's real type (this form draws no
// cast warnings).
typedef void (*FARPROC)(void);

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif

HMODULE LoadLibrary(LPCSTR name);
// The file name LoadLibrary opens for a library name (folder left out): "libNAME.so" for
// "NAME.dll" or "NAME", the name itself for any other extension.
std::string KxFitxerBiblioteca(LPCSTR name);
// The file names a shared object asks the system to load with it (its needed entries), in its
// order; empty when the file cannot be read as a shared object of this machine or names none.
std::vector<std::string> KxBibliotequesNecessaries(LPCSTR name);
// The path of the system's loader that runs this program (its interpreter); empty when it has none.
std::string KxCarregadorPrograma();
// Where the system's loader would take one library that a shared object needs from.
struct KX_BIBLIOTECA_NECESSARIA
{
    std::string nom;                // as the object names it
    std::string fitxer;             // the file found along the object's own search path (Windows
                                    // form); empty when the process has the library already or
                                    // when only the system's folders and cache are left to find it
    std::vector<std::string> llocs; // every path along that search path where a file of that name
                                    // would be taken up to `fitxer` (each folder's own first)
    std::string indeterminat;       // a folder of that path, as written, that cannot be known
                                    // beforehand (relative, or through $LIB or $PLATFORM; see
                                    // below for the others)
    std::string soname;             // the name `fitxer` gives itself (its soname), empty when none
    bool cercada = false;           // `nom` has no '/': the loader takes a library the process
                                    // has for it only when its soname is `nom`, else it searches
                                    // again (and passes over the folders it found missing at start)
};
// The libraries the shared object `name` needs when the program opens it by its path, each
// followed along the search of the system's loader as the loader holds it: the object's RPATH and
// the program's unless the object has a RUNPATH, LD_LIBRARY_PATH as the process started with it
// (a later change does not reach the loader), the object's RUNPATH; in each folder the capability
// subfolders the loader tries there, in its order, as it reports them ($ORIGIN is the object's
// folder). When the loader cannot be asked for its subfolders, a file in any subfolder it might
// try makes that subfolder the unknown folder; when its list does not show where LD_LIBRARY_PATH
// lies, the unknown folder is "LD_LIBRARY_PATH". A name the process already has under that
// soname is not looked for. False when the file claims to be an object of this machine but its
// dynamic section does not add up.
bool KxCercaBibliotequesNecessaries(LPCSTR name, std::vector<KX_BIBLIOTECA_NECESSARIA> *necessaries);
// The shared object at exactly this path, opened by the system's loader as it is named: no
// "lib<name>.so" for a ".dll" name, no search. Null with ERROR_MOD_NOT_FOUND when it does not load.
HMODULE KxCarregaObjecteCompartit(LPCSTR path);
// Null with ERROR_PROC_NOT_FOUND when the library has no such function (ordinals are not served).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Adds a function to the layer's table of a system library (a null address removes it).
void KxRegistraFuncioSistema(const char *biblioteca, const char *funcio, FARPROC adreca);
// Takes a system library out of the layer's table, so that loading it fails as on a system
// without it (tests).
void KxTreuBibliotecaSistema(const char *biblioteca);
// Puts the built-in tables back: "kernel32.dll" (IsWow64Process, GetNativeSystemInfo) and
// "user32.dll" (DisableProcessWindowsGhosting); the tables other units registered stay.
void KxReiniciaFuncionsSistema();
