// The dialog in which the user chooses, page by page, what the installation does with each
// document type, how Explorer shows extensions and whether the associations are for all users.
#pragma once

#include "inst_kxr/doc_types.h"
#include "win32/dialogs.h"

#define NOM_DIALEG_ENLLAC_EXTENSIONS "DialegEnllacExtensions"

// Registers the dialog's template.
void RegistraPlantillaDialegEnllacExtensions();
// The dialog's procedure; the creation parameter is the TAULA_TIPUS_DOCUMENT. Ends with 1 (OK)
// or 2 (Cancel).
INT_PTR CALLBACK ProcDialegEnllacExtensions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Shows the dialog on the table, owned by `propietari`: 1 OK, 2 cancelled.
INT_PTR MostraDialegEnllacExtensions(HWND propietari, TAULA_TIPUS_DOCUMENT *taula);
