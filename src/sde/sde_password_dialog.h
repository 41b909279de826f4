// The dialogs that ask for an SDE password ("CaixaRebrePasswordDlgBox") and for a user name and
// its password ("CaixaRebreUsuariPasswordDlgBox"). The program's resources have no templates for
// them, so they are tables of this unit, registered when first opened.
#pragma once

#include "win32/dialogs.h"

#include <cstdint>

#define ID_ETIQUETA_CONTRASENYA_SDE 100
#define ID_CONTRASENYA_SDE 101
#define ID_ETIQUETA_USUARI_SDE 102
#define ID_USUARI_SDE 103

// The parameter record of both dialogs.
struct PARAMETRES_CONTRASENYA_SDE
{
    const char *Titol; // null keeps the template's caption
    uint32_t MidaUsuari;
    char *Usuari;
    uint32_t MidaContrasenya;
    char *Contrasenya;
    uint32_t Reservat; // read by neither procedure
    const char *Servidor;
};

INT_PTR CALLBACK CaixaRebrePasswordDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK CaixaRebreUsuariPasswordDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);

// Opens one of the two dialogs (registering its template) owned by `propietari`: its result, 1
// for OK.
INT_PTR ObreDialegContrasenyaSDE(bool amb_usuari, HWND propietari, PARAMETRES_CONTRASENYA_SDE *parametres);
