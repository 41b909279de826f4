// Download of a file the library needs into a local file, with the user's consent, and the
// dialog that asks for a longer waiting time when a transfer has waited as long as allowed.
#pragma once

#include "win32/dialogs.h"
#include "win32/types.h"

#include <cstdint>

// The wait context of one transfer.
struct ESPERA_DESCARREGA
{
    uint32_t espera;             // allowed waiting time, milliseconds
    HINSTANCE instancia;         // module that holds the dialog template
    const char *plantilla;       // "DLG_DEFINIR_TEMPS_ESPERA"
    HWND propietari;             // owner of the dialog (null: the active window)
    DLGPROC procediment;         // DlgProcTempsEspera
    uint32_t longitud_contingut; // length the server announced, 0 when none
    uint32_t bytes_descarregats; // bytes so far
    uint32_t flags;              // ESPERA_DESCARREGA_*
    uint32_t reservat;           // 0
};

// Flags of ESPERA_DESCARREGA.
#define ESPERA_DESCARREGA_CANCELA 0x01u
#define ESPERA_DESCARREGA_POT_DESAR 0x100u // the caller can keep a new waiting time
#define ESPERA_DESCARREGA_DESA 0x200u      // the user asked to keep it (set by the dialog)

// Name of the dialog template and identifiers of its controls.
#define DLG_DEFINIR_TEMPS_ESPERA "DLG_DEFINIR_TEMPS_ESPERA"
#define ID_TEMPS_ESPERA_EXPLICACIO 101
#define ID_TEMPS_ESPERA_ETIQUETA 102
#define ID_TEMPS_ESPERA_SEGONS 103
#define ID_TEMPS_ESPERA_DESA 105

// Flags of DescarregaURLAFitxer.
#define DESCARREGA_PREGUNTA 1u                 // ask the user before downloading
#define DESCARREGA_COMPROVA_DE_TANT_EN_TANT 2u // an existing copy is checked for updates now and then
#define DESCARREGA_ACTUALITZA 4u               // an existing copy is replaced by a newer server copy
#define DESCARREGA_AVIS_ADMINISTRADOR 8u       // advise to contact the administrator when unwritable

// Waiting time when the caller gives none, and the transfer time-out of these downloads.
#define ESPERA_DESCARREGA_DEFECTE 60000u

// Fetches `url` into the file `fitxer` that the library needs: 0 when the file is there
// (downloaded, kept, or an update check declined), 1 when it is not (the user has been told how
// to fetch it by hand). `adreca_mostrada` is the address shown to the user (null: the URL);
// `espera_ms` the caller's waiting time, written back when the user asks to keep a new one (null:
// the default, without that offer); `propietari` the owner of the wait dialog (null: no wait
// context); `flags`: DESCARREGA_*. A copy that was there before is never deleted.
int DescarregaURLAFitxer(HWND propietari, const char *fitxer, const char *url, const char *adreca_mostrada,
                         uint32_t *espera_ms, unsigned flags);

// Procedure of the dialog DLG_DEFINIR_TEMPS_ESPERA; the initialising message carries the
// ESPERA_DESCARREGA. Ends with IDRETRY after a larger time was entered (written into the context)
// or with IDCANCEL.
INT_PTR CALLBACK DlgProcTempsEspera(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
