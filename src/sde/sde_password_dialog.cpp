/*
 * Shows one of two modal dialogs, built from the control tables below, that ask for a password or
 * for a user name and password. The caller's parameter record travels as the LPARAM of the
 * dialog's opening and is kept in the window's DWLP_USER slot. On OK the edits are copied from
 * there into the caller's buffers, and on Cancel those buffers are left untouched. The record and
 * its buffers must therefore live until the dialog closes.
 */
#include "sde/sde_password_dialog.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sde/sde_connection_file.h"

#include <cstring>
#include <string>

namespace
{
// The labels start empty because their texts are set when the dialog opens; the OK and Cancel
// captions are replaced then too, by the messages in the program's language.
const KX_CONTROL_DIALEG kControlsContrasenya[] = {
    {ID_ETIQUETA_CONTRASENYA_SDE, "STATIC", "", WS_VISIBLE | SS_LEFT, 7, 7, 220, 20},
    {ID_CONTRASENYA_SDE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 7,
     30, 220, 14},
    {IDOK, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 62, 52, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 122, 52, 50, 14},
};
// The extra pair of controls moves the buttons 20 units down, from 52 to 72, and the template's
// height grows by the same 20, from 73 to 93. A new row has to change both.
const KX_CONTROL_DIALEG kControlsUsuariContrasenya[] = {
    {ID_ETIQUETA_USUARI_SDE, "STATIC", "", WS_VISIBLE | SS_LEFT, 7, 7, 220, 10},
    {ID_USUARI_SDE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 19, 220, 14},
    {ID_ETIQUETA_CONTRASENYA_SDE, "STATIC", "", WS_VISIBLE | SS_LEFT, 7, 38, 220, 10},
    {ID_CONTRASENYA_SDE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 7, 50,
     220, 14},
    {IDOK, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 62, 72, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 122, 72, 50, 14},
};
// The two dialogs differ in their name, height and controls.
template <size_t N>
constexpr KX_PLANTILLA_DIALEG PlantillaSDE(const char *nom, short alcada,
                                           const KX_CONTROL_DIALEG (&controls)[N])
{
    const DWORD estil = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // N comes from the array's type, so the number of controls follows the table when a row is
    // added or removed.
    return {nom, 0, "SDE", estil, 0, 0, 234, alcada, controls, N};
}
const KX_PLANTILLA_DIALEG kPlantillaContrasenya =
    PlantillaSDE("CaixaRebrePasswordDlgBox", 73, kControlsContrasenya);
const KX_PLANTILLA_DIALEG kPlantillaUsuariContrasenya =
    PlantillaSDE("CaixaRebreUsuariPasswordDlgBox", 93, kControlsUsuariContrasenya);

// Null when the dialog was opened without a record, so callers test it before use.
PARAMETRES_CONTRASENYA_SDE *Parametres(HWND dialeg)
{
    return reinterpret_cast<PARAMETRES_CONTRASENYA_SDE *>(GetWindowLongPtr(dialeg, DWLP_USER));
}

void IniciaComuns(HWND dialeg, LPARAM lparam)
{
    // Stored before anything else, since the later IDOK command has no other way to reach the
    // record.
    SetWindowLongPtr(dialeg, DWLP_USER, lparam);
    auto *p = reinterpret_cast<PARAMETRES_CONTRASENYA_SDE *>(lparam);
    if (p && p->Titol) SetWindowText(dialeg, p->Titol);
    // The limit leaves room for the terminator: a buffer of 32 takes 31 characters. The test for a
    // size above 0 also keeps the unsigned subtraction from wrapping round.
    if (p && p->MidaContrasenya > 0)
        SendDlgItemMessage(dialeg, ID_CONTRASENYA_SDE, EM_LIMITTEXT, p->MidaContrasenya - 1, 0);
    SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
    SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T__Cancel).c_str());
}

// The edit's text into the buffer; the working copy is wiped.
void LlegeixSecret(HWND dialeg, int id, char *desti, uint32_t mida)
{
    // Without a buffer or a size the edit is not read; a size of 0 would also make the index below
    // wrap.
    if (!desti || !mida) return;
    GetDlgItemText(dialeg, id, desti, static_cast<int>(mida));
    // Ends the text even when the read filled the whole buffer.
    desti[mida - 1] = 0;
}

bool EditBuit(HWND dialeg, int id)
{
    char text[256];
    GetDlgItemText(dialeg, id, text, sizeof text);
    const bool buit = EsCadenaEnBlanc(text);
    // The edit may hold a password, so the local copy is erased once the answer has been taken
    // from it.
    EsborraSecret(text, sizeof text);
    return buit;
}
// IDOK ends the dialog with 1 once `accepta` (the check and the reading of the edits) lets it;
// IDCANCEL ends it with 0. Other commands are not handled.
template <class Accepta> INT_PTR OrdreDialeg(HWND dialeg, WPARAM wparam, Accepta accepta)
{
    if (LOWORD(wparam) == IDOK)
    {
        // When the check refuses, the dialog stays open with what was typed. The command still
        // counts as handled, hence TRUE in both cases.
        if (accepta()) EndDialog(dialeg, 1);
        return TRUE;
    }
    // Cancel never runs the check, so it works with blank edits and writes to no buffer.
    if (LOWORD(wparam) == IDCANCEL)
    {
        EndDialog(dialeg, 0);
        return TRUE;
    }
    return FALSE;
}
} // namespace

INT_PTR CALLBACK CaixaRebrePasswordDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        IniciaComuns(dialeg, lparam);
        auto *p = reinterpret_cast<PARAMETRES_CONTRASENYA_SDE *>(lparam);
        // Without a record the label is still built, with an empty user and server.
        const std::string text =
            FormataMissatge(msg_general::Contrasenya_usuari_s_servidor_s, p ? p->Usuari : "", p ? p->Servidor : "") +
            ":";
        SetDlgItemText(dialeg, ID_ETIQUETA_CONTRASENYA_SDE, text.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        // An empty password is accepted here, since some accounts may have none to type; the
        // dialog with a user name refuses a blank one.
        return OrdreDialeg(dialeg, wparam,
                           [&]
                           {
                               if (PARAMETRES_CONTRASENYA_SDE *p = Parametres(dialeg))
                                   LlegeixSecret(dialeg, ID_CONTRASENYA_SDE, p->Contrasenya,
                                                 p->MidaContrasenya);
                               return true;
                           });
    }
    return FALSE;
}

INT_PTR CALLBACK CaixaRebreUsuariPasswordDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        IniciaComuns(dialeg, lparam);
        auto *p = reinterpret_cast<PARAMETRES_CONTRASENYA_SDE *>(lparam);
        SetDlgItemText(dialeg, ID_ETIQUETA_USUARI_SDE, (DonaTextMissatge(msg_general::Rol_user) + ":").c_str());
        SetDlgItemText(dialeg, ID_ETIQUETA_CONTRASENYA_SDE,
                       (DonaTextMissatge(msg_general::Contrasenya) + ":").c_str());
        // Set here and not in IniciaComuns because only this dialog has the user edit.
        if (p && p->MidaUsuari > 0) SendDlgItemMessage(dialeg, ID_USUARI_SDE, EM_LIMITTEXT, p->MidaUsuari - 1, 0);
        return TRUE;
    }
    case WM_COMMAND:
        return OrdreDialeg(
            dialeg, wparam,
            [&]
            {
                const bool usuari_buit = EditBuit(dialeg, ID_USUARI_SDE);
                // The user name is tested first, so with both edits blank only the user name is
                // reported.
                if (usuari_buit || EditBuit(dialeg, ID_CONTRASENYA_SDE))
                {
                    MostraErrorMissatge(
                        msg_general::Casella_s_buida,
                        DonaTextMissatge(usuari_buit ? msg_general::Rol_user : msg_general::Contrasenya)
                            .c_str());
                    return false;
                }
                // Read only after both checks pass, so a refused attempt leaves neither buffer
                // changed.
                if (PARAMETRES_CONTRASENYA_SDE *p = Parametres(dialeg))
                {
                    LlegeixSecret(dialeg, ID_USUARI_SDE, p->Usuari, p->MidaUsuari);
                    LlegeixSecret(dialeg, ID_CONTRASENYA_SDE, p->Contrasenya, p->MidaContrasenya);
                }
                return true;
            });
    }
    return FALSE;
}

INT_PTR ObreDialegContrasenyaSDE(bool amb_usuari, HWND propietari, PARAMETRES_CONTRASENYA_SDE *parametres)
{
    const KX_PLANTILLA_DIALEG &plantilla = amb_usuari ? kPlantillaUsuariContrasenya : kPlantillaContrasenya;
    // Has to come before the dialog is opened, which finds the template by its name.
    KxRegistraPlantillaDialeg(&plantilla);
    // Returns only after EndDialog, so a record on the caller's stack is fine. Compare the result
    // with 1: in Win32 a dialog that could not be created gives -1, which is not zero either.
    return DialogBoxParam(nullptr, plantilla.nom, propietari,
                          amb_usuari ? CaixaRebreUsuariPasswordDlgProc : CaixaRebrePasswordDlgProc,
                          reinterpret_cast<LPARAM>(parametres));
}
