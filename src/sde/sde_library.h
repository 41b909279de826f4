// Loading of the SDE client library: the process-wide table of its functions, filled by name on
// first use. The library is loaded only by its absolute path in the library folder, never by a
// bare name, and not from a folder or file that other users can change.
#pragma once

#include "sde/sde_api.h"

struct TAULA_FUNCIONS_SDE
{
#define SDE_MEMBRE_TAULA(nom, parametres) PFN_##nom p##nom;
    SDE_FUNCIONS(SDE_MEMBRE_TAULA)
#undef SDE_MEMBRE_TAULA
};

// Every pointer null until CarregaDLLSDE succeeds.
extern TAULA_FUNCIONS_SDE TaulaFuncionsSDE;

// Number of functions looked up.
#define NOMBRE_FUNCIONS_SDE 145

// 0 loaded with every function found (at once when it already was), 1 failure already shown.
int CarregaDLLSDE();
// Unloads the library (when loaded) and empties the table.
void AlliberaDLLSDE();
// True while the library is loaded.
bool DLLSDECarregada();

// The folder of the client ("libsde.so" and its companions); empty, the default, for the folder
// of every outside library (general/library_loader.h). A missing client is fetched there, when a
// download server is set, by the verified download of outside libraries.
void EstableixCarpetaBibliotequesSDE(const char *carpeta);
const char *DonaCarpetaBibliotequesSDE();
// Unloads the library and forgets the folder (tests).
void ReiniciaDLLSDE();
