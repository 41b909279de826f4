/*
 * Shows the setup program's dialogs and keeps their answers in globals: the kind of installation
 * or removal, the components, the folders, and the reply about overwriting a file. The Mostra
 * functions register the templates, run one modal dialog and return the id that closed it, while
 * the dialog procedures fill in the texts and store the choices. In the folder dialog the edits
 * and the shared folder buffers move together: a change in one edit updates its buffer at once and
 * may pull other folders along. ModeInstalacio and TipusInstalacio must therefore be settled
 * before the folder dialog opens, since they decide which rows it shows and checks.
 */
#include "inst_kxr/install_dialogs.h"

#include "inst_kxr/dialog_controls.h"
#include "inst_kxr/main_window.h"
#include "inst_kxr/shortcuts.h"
#include "inst_kxr/startup.h"

#include "general/file_system.h"
#include "general/library_state.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/codepages.h"
#include "win32/common_dialogs.h"
#include "win32/shell_browse.h"

#include <cstdio>
#include <cstring>
#include <string>

// Only the value 1, a LAN client, is told apart in the code below; other values take the ordinary
// path.
uint8_t ModeInstalacio = 2;
// 0 until a choice is made, then the id of the button pressed in the type dialog, so the TIPUS_
// constants serve both as control ids and as stored values.
uint32_t TipusInstalacio = 0;
// Indexed by the COMPONENT_ constants. The typical installation sets 2, 1, 1, 1 again, the
// complete one sets 2 throughout, the update sets 2, 0, 0, 0, and the custom one gives 2 or 0 for
// each box.
uint8_t OpcionsComponents[N_COMPONENTS] = {2, 1, 1, 1};

namespace
{
const DWORD kEstilDialeg = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
const DWORD kBoto = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD kBotoDefecte = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
const DWORD kMarc = WS_VISIBLE | BS_GROUPBOX;
const DWORD kText = WS_VISIBLE | SS_LEFT;
const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kCasella = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;

// ---- Templates: the texts are put by the procedures ----

const KX_CONTROL_DIALEG kControlsTipus[] = {
    {719, "BUTTON", "", kMarc, 6, 4, 248, 66},
    {700, "BUTTON", "", kBoto, 14, 16, 70, 14},
    {701, "BUTTON", "", kBoto, 94, 16, 70, 14},
    {702, "BUTTON", "", kBotoDefecte, 174, 16, 70, 14},
    {703, "BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, 14, 34, 70, 14},
    {720, "STATIC", "", kText, 14, 36, 232, 28},
    {721, "BUTTON", "", kMarc, 6, 74, 248, 52},
    {722, "BUTTON", "", kBoto, 14, 86, 70, 14},
    {723, "BUTTON", "", kBoto, 94, 86, 70, 14},
    {726, "STATIC", "", kText, 14, 104, 232, 18},
    {725, "STATIC", "", kText, 6, 130, 248, 18},
    {704, "BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, 174, 86, 70, 14},
    {715, "BUTTON", "", BS_GROUPBOX, 6, 150, 248, 20},
    {716, "BUTTON", "", WS_TABSTOP | BS_AUTORADIOBUTTON, 12, 156, 70, 10},
    {717, "BUTTON", "", WS_TABSTOP | BS_AUTORADIOBUTTON, 88, 156, 70, 10},
    {718, "BUTTON", "", WS_TABSTOP | BS_AUTORADIOBUTTON, 164, 156, 70, 10},
    {IDCANCEL, "BUTTON", "", kBoto, 184, 152, 70, 14},
};

// The ids of the four check boxes must stay consecutive and in the order of the component indexes,
// because OK reads them as ID_OPCIO_FITXERS + i.
const KX_CONTROL_DIALEG kControlsOpcions[] = {
    {ID_OPCIO_FITXERS, "BUTTON", "", kCasella, 10, 8, 200, 10},
    {ID_OPCIO_CONFIGURACIO, "BUTTON", "", kCasella, 20, 22, 190, 10},
    {ID_OPCIO_EXTENSIONS, "BUTTON", "", kCasella, 10, 36, 200, 10},
    {ID_OPCIO_ACCESSOS, "BUTTON", "", kCasella, 10, 50, 200, 10},
    {IDOK, "BUTTON", "", kBotoDefecte, 60, 68, 60, 14},
    {IDCANCEL, "BUTTON", "", kBoto, 130, 68, 60, 14},
};

// One folder row: label, edit and browse button.
#define FILA_DIRECTORI(etiqueta, y, estil_boto)                                                              \
    {etiqueta, "STATIC", "", kText, 10, y, 280, 9}, {etiqueta + 1, "EDIT", "", kEdit, 10, y + 10, 240, 12},  \
    {                                                                                                        \
        etiqueta + 2, "BUTTON", "...", estil_boto, 254, y + 10, 36, 12                                       \
    }

// Each row takes three consecutive ids: label, edit, browse button. The row at 603 thus has its
// edit at 604 and its button at 605. The procedures hide and disable whole rows by id range, so a
// new control must not take an id inside 606 to 614 or 635 to 643 unless it is to share that fate.
const KX_CONTROL_DIALEG kControlsDirectoris[] = {
    FILA_DIRECTORI(603, 6, kBoto),
    FILA_DIRECTORI(606, 30, kBoto),
    FILA_DIRECTORI(609, 54, kBoto),
    FILA_DIRECTORI(612, 78, kBoto),
    FILA_DIRECTORI(615, 110, kBoto),
    {620, "BUTTON", "", kMarc, 4, 102, 292, 216},
    FILA_DIRECTORI(621, 134, kBoto),
    FILA_DIRECTORI(624, 158, kBoto),
    {630, "BUTTON", "", kMarc, 8, 184, 284, 128},
    {ID_RADIO_SERVIDOR, "BUTTON", "", kRadio | WS_GROUP, 14, 196, 120, 10},
    {ID_RADIO_LOCAL, "BUTTON", "", kRadio, 140, 196, 140, 10},
    FILA_DIRECTORI(635, 212, kBoto),
    FILA_DIRECTORI(638, 238, kBoto),
    FILA_DIRECTORI(641, 264, kBoto),
    {IDOK, "BUTTON", "", kBotoDefecte, 80, 324, 60, 14},
    {IDCANCEL, "BUTTON", "", kBoto, 160, 324, 60, 14},
};

// Having no data folder edit is what marks this layout as a removal for EsDialegDesinstalacio,
// even when TipusInstalacio says nothing of the kind.
const KX_CONTROL_DIALEG kControlsNomesPrograma[] = {
    FILA_DIRECTORI(603, 6, kBoto),
    {IDOK, "BUTTON", "", kBotoDefecte, 80, 36, 60, 14},
    {IDCANCEL, "BUTTON", "", kBoto, 160, 36, 60, 14},
};
#undef FILA_DIRECTORI

// There is no cancel button, yet Escape and the close box still send IDCANCEL, which the procedure
// turns into No.
const KX_CONTROL_DIALEG kControlsSobreescriure[] = {
    {ID_TEXT_SOBREESCRIURE, "STATIC", "", kText, 8, 6, 264, 96},
    {IDYES, "BUTTON", "", kBoto, 8, 108, 60, 14},
    {IDNO, "BUTTON", "", kBoto, 74, 108, 60, 14},
    {ID_SI_A_TOT, "BUTTON", "", kBoto, 140, 108, 62, 14},
    {ID_NO_A_TOT, "BUTTON", "", kBoto, 208, 108, 62, 14},
};

// Works on true arrays only; given a pointer it would divide the pointer's size and yield a wrong
// count.
#define N_CONTROLS(taula) (sizeof(taula) / sizeof((taula)[0]))

// The installation and LAN client templates share one set of controls. What sets them apart on
// screen is decided by IniciaDialegDirectori from ModeInstalacio, not by the template.
const KX_PLANTILLA_DIALEG kPlantilles[] = {
    {PLANTILLA_TIPUS_INSTALACIO, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 260, 172, kControlsTipus,
     N_CONTROLS(kControlsTipus)},
    {PLANTILLA_OPCIONS_INSTALACIO, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 220, 88, kControlsOpcions,
     N_CONTROLS(kControlsOpcions)},
    {PLANTILLA_DIRECTORI_INSTALACIO, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 300, 344, kControlsDirectoris,
     N_CONTROLS(kControlsDirectoris)},
    {PLANTILLA_DIRECTORI_CLIENT_LAN, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 300, 344, kControlsDirectoris,
     N_CONTROLS(kControlsDirectoris)},
    {PLANTILLA_DIRECTORI_NOMES_PROGRAMA, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 300, 56,
     kControlsNomesPrograma, N_CONTROLS(kControlsNomesPrograma)},
    {PLANTILLA_SOBREESCRIURE, 0, "", kEstilDialeg | DS_CENTER, 0, 0, 278, 128, kControlsSobreescriure,
     N_CONTROLS(kControlsSobreescriure)},
};

// Makes the button the one Enter presses and also moves the focus to it. A procedure that calls
// this during WM_INITDIALOG has to return FALSE, or the dialog manager would move the focus to the
// control it chose itself.
void FocusDefecte(HWND dialeg, int id)
{
    SendMessage(dialeg, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    if (HWND c = GetDlgItem(dialeg, id)) SetFocus(c);
}

void EtiquetaOkCancel(HWND dialeg)
{
    SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
    SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T__Cancel).c_str());
}

// The text of an edit into a MIDA_CAMI folder buffer.
void LlegeixEdit(HWND dialeg, int id, char *desti)
{
    if (!desti) return;
    GetDlgItemText(dialeg, id, desti, MIDA_CAMI);
}

void PosaComponents(uint8_t fitxers, uint8_t configuracio, uint8_t extensions, uint8_t accessos)
{
    OpcionsComponents[COMPONENT_FITXERS] = fitxers;
    OpcionsComponents[COMPONENT_CONFIGURACIO] = configuracio;
    OpcionsComponents[COMPONENT_EXTENSIONS] = extensions;
    OpcionsComponents[COMPONENT_ACCESSOS] = accessos;
}

// The destination must hold MIDA_CAMI characters; longer text is cut. Copying a buffer onto itself
// returns early because snprintf has undefined behaviour when source and destination overlap.
void CopiaCami(char *desti, const char *origen)
{
    if (!desti || !origen || desti == origen) return;
    snprintf(desti, MIDA_CAMI, "%s", origen);
}

// ---- Folder dialog ----

// Edits of the folder dialog are heeded only once its controls are filled.
bool g_directoris_preparat = false;

// A removal asks only for the program folder (its template has no other folder).
bool EsDialegDesinstalacio(HWND dialeg)
{
    return EsTipusDesinstalacio() || !GetDlgItem(dialeg, ID_EDIT_DADES);
}

// Browse button, its edit and its title (0: no browser).
struct NAVEGACIO
{
    int boto;
    int edit;
    uint16_t titol;
};
// In each row the button's id is its edit's id plus one. The two rows with title 0 are listed, but
// a click on their button does nothing.
const NAVEGACIO kNavegacions[] = {
    {605, 604, msg_inst_kxr::Selecciona_directori_instalacio_s},
    {608, 607, msg_inst_kxr::Selecciona_directori_paletes_s},
    {611, 610, msg_inst_kxr::Selecciona_directori_simbols_s},
    {614, 613, 0},
    {617, 616, msg_inst_kxr::Selecciona_directori_configuracio_s},
    {623, 622, msg_inst_kxr::Selecciona_directori_imatges_s},
    {626, 625, msg_inst_kxr::Selecciona_directori_colleccions_s},
    {637, 636, msg_inst_kxr::Selecciona_directori_paletes_s},
    {640, 639, msg_inst_kxr::Selecciona_directori_simbols_s},
    {643, 642, 0},
};

// Fills the folder dialog in one of three layouts. A removal shows the program folder alone; an
// ordinary installation hides the server rows and the server or client choice; a LAN client shows
// everything with the program folder locked. The edits are filled from the shared buffers first
// and then refined by OmpleDirectorisDadesDialeg.
void IniciaDialegDirectori(HWND dialeg)
{
    // Writing text into an edit sends EN_CHANGE straight away. Were these handled while filling,
    // writing the program folder would copy it over DirDades before that folder had been shown.
    g_directoris_preparat = false;
    SetWindowText(dialeg, TITOL_PROGRAMA);
    const bool desinstalacio = EsDialegDesinstalacio(dialeg);
    // A removal wins over the client mode, so removing from a LAN client still gets the single
    // folder layout.
    const bool client = ModeInstalacio == 1 && !desinstalacio;
    if (!client)
    {
        SetDlgItemText(dialeg, ID_ETIQUETA_DESTI,
                       FormataMissatge(desinstalacio ? msg_inst_kxr::Directori_on_s_instalat
                                                     : msg_inst_kxr::Directori_instalacio_s,
                                       NomVisible)
                           .c_str());
        SetDlgItemText(dialeg, ID_EDIT_DESTI, DirDesti);
        // The server's folders and the choice between server and client belong to a LAN client.
        for (int id = 606; id <= 614; ++id)
            Mostra(dialeg, id, false);
        for (int id : {630, ID_RADIO_SERVIDOR, ID_RADIO_LOCAL})
            Mostra(dialeg, id, false);
    }
    else
    {
        SetDlgItemText(dialeg, ID_ETIQUETA_DESTI,
                       FormataMissatge(msg_inst_kxr::Directori_servidor_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_DESTI, DirDesti);
        // The server's folder is where this program runs from.
        Habilita(dialeg, ID_EDIT_DESTI, false);
        Habilita(dialeg, ID_NAVEGA_DESTI, false);
        SetDlgItemText(dialeg, 630, DonaTextMissatge(msg_inst_kxr::Lloc_paletes_simbols_plantilles).c_str());
        SetDlgItemText(dialeg, ID_RADIO_SERVIDOR, DonaTextMissatge(msg_inst_kxr::T_Al_servidor).c_str());
        SetDlgItemText(dialeg, ID_RADIO_LOCAL, DonaTextMissatge(msg_inst_kxr::T_Localment_client).c_str());
        // The server choice is the starting state and must be checked before the calls at the end,
        // which read this button to decide where palettes, symbols and templates come from.
        CheckRadioButton(dialeg, ID_RADIO_SERVIDOR, ID_RADIO_LOCAL, ID_RADIO_SERVIDOR);
        SetDlgItemText(dialeg, 606, DonaTextMissatge(msg_inst_kxr::Directori_paletes_servidor).c_str());
        SetDlgItemText(dialeg, 609, DonaTextMissatge(msg_inst_kxr::Directori_simbols_servidor).c_str());
        SetDlgItemText(dialeg, 612, DonaTextMissatge(msg_inst_kxr::Directori_plantilles_servidor).c_str());
        // These three edits must hold their text before ActivaDirectorisDadesDialeg runs, since it
        // copies from the edits and not from the buffers.
        SetDlgItemText(dialeg, ID_EDIT_PALETES_SERVIDOR, DirPaletesServidor);
        SetDlgItemText(dialeg, ID_EDIT_SIMBOLS_SERVIDOR, DirSimbolsServidor);
        SetDlgItemText(dialeg, ID_EDIT_PLANTILLES_SERVIDOR, DirPlantillesServidor);
    }
    if (!desinstalacio)
    {
        SetDlgItemText(dialeg, 615,
                       FormataMissatge(msg_inst_kxr::Directori_configuracio_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_DADES, DirDades);
        SetDlgItemText(dialeg, 620, DonaTextMissatge(msg_general::T_Configuracio).c_str());
        SetDlgItemText(dialeg, 621, FormataMissatge(msg_inst_kxr::Directori_mapes_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_IMG, ImgDir);
        SetDlgItemText(dialeg, 624,
                       FormataMissatge(msg_inst_kxr::Directori_colleccions_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_COLLEC, CollecDir);
        SetDlgItemText(dialeg, 635, FormataMissatge(msg_inst_kxr::Directori_paletes_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_PAL, PalDir);
        SetDlgItemText(dialeg, 638, FormataMissatge(msg_inst_kxr::Directori_simbols_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_SIMBOL, SimbolDir);
        SetDlgItemText(dialeg, 641,
                       FormataMissatge(msg_inst_kxr::Directori_plantilles_s, NomVisible).c_str());
        SetDlgItemText(dialeg, ID_EDIT_PLANTILLA, PlantillaDir);
        // The edits above have to be filled by now: this call begins by reading them back into the
        // buffers, so an edit still empty would blank its folder.
        OmpleDirectorisDadesDialeg(dialeg);
        if (client) ActivaDirectorisDadesDialeg(dialeg);
    }
    EtiquetaOkCancel(dialeg);
    FocusDefecte(dialeg, IDOK);
    g_directoris_preparat = true;
}

// The maps folder changed: the favourite collections follow it, unless an existing parameter
// file names this very folder (its collections are then its own).
void CanviaImgDir(HWND dialeg)
{
    LlegeixEdit(dialeg, ID_EDIT_IMG, ImgDir);
    // The structure points at the live buffers, so the comparison sees the maps folder just read
    // from the edit.
    KX_DIRECTORIS_INSTALACIO d = DonaDirectorisInstalacio();
    if (ComparaImgDirPar(&d)) return;
    const std::string colleccions = DonaTextMissatge(msg_general::nom_per_defecte_dir_coll_preferides);
    // The message names the sub-folder below the maps folder: keep only what follows it.
    const std::string mapes = DonaTextMissatge(msg_general::Dir_Mapes);
    const size_t n = mapes.size();
    const char *sub = colleccions.c_str();
    // With "Maps" and "Maps\Favourites", n is 4, the character at index 4 is the separator, and
    // sub moves on 5 characters to "Favourites". The separator test keeps a name such as
    // "Maps2\Favourites" whole, and the length test makes sure that index n exists. When the
    // prefix does not match, the full name is placed below the maps folder.
    if (n && colleccions.size() > n && KxIgualsSenseCas1252(colleccions.substr(0, n), mapes) &&
        (colleccions[n] == '\\' || colleccions[n] == '/'))
        sub += n + 1;
    char resolt[MIDA_CAMI];
    snprintf(resolt, sizeof resolt, "%s", sub);
    ResolCamiRelatiu(ImgDir, resolt, true);
    CopiaCami(CollecDir, resolt);
    // The change notice this raises has no case in OrdreDialegDirectori, so the chain of updates
    // ends here.
    SetDlgItemText(dialeg, ID_EDIT_COLLEC, CollecDir);
}

// A server folder changed while the resources stay on the server: its local folder follows.
void CanviaDirectoriServidor(HWND dialeg, int edit)
{
    // With the server choice the local edits are disabled and must mirror the server's. The id
    // picks the buffer, its local counterpart and the local edit in three parallel selections;
    // whatever is neither palettes nor symbols counts as templates, so a further server folder
    // needs a branch in all three.
    if (IsDlgButtonChecked(dialeg, ID_RADIO_SERVIDOR) != BST_CHECKED) return;
    char *servidor = edit == ID_EDIT_PALETES_SERVIDOR   ? DirPaletesServidor
                     : edit == ID_EDIT_SIMBOLS_SERVIDOR ? DirSimbolsServidor
                                                        : DirPlantillesServidor;
    char *local = edit == ID_EDIT_PALETES_SERVIDOR   ? PalDir
                  : edit == ID_EDIT_SIMBOLS_SERVIDOR ? SimbolDir
                                                     : PlantillaDir;
    const int edit_local = edit == ID_EDIT_PALETES_SERVIDOR   ? ID_EDIT_PAL
                           : edit == ID_EDIT_SIMBOLS_SERVIDOR ? ID_EDIT_SIMBOL
                                                              : ID_EDIT_PLANTILLA;
    LlegeixEdit(dialeg, edit, servidor);
    CopiaCami(local, servidor);
    SetDlgItemText(dialeg, edit_local, local);
}

// The text of a folder edit as the folder it names: completed when typed without its drive's root.
void LlegeixDirectori(HWND dialeg, int id, char *desti)
{
    LlegeixEdit(dialeg, id, desti);
    // The completed text goes back into the same buffer. The temporary string lives until the end
    // of the statement, long enough for the copy.
    if (desti) CopiaCami(desti, CompletaDirectori(desti).c_str());
}

// OK of the folder dialog: every folder checked (and created when the user wants).
bool AcceptaDirectoris(HWND dialeg)
{
    // The buffers are read again although typing already updated them, because the completed form
    // of each folder is wanted only now; completing while the user types would alter half-written
    // paths. A false result leaves the dialog open for another try.
    LlegeixDirectori(dialeg, ID_EDIT_DESTI, DirDesti);
    if (EsDialegDesinstalacio(dialeg)) return ComprovaDirectoriDesti(dialeg, DirDesti, true) == 1;
    LlegeixDirectori(dialeg, ID_EDIT_DADES, DirDades);
    LlegeixDirectori(dialeg, ID_EDIT_IMG, ImgDir);
    LlegeixDirectori(dialeg, ID_EDIT_COLLEC, CollecDir);
    LlegeixDirectori(dialeg, ID_EDIT_PAL, PalDir);
    LlegeixDirectori(dialeg, ID_EDIT_SIMBOL, SimbolDir);
    LlegeixDirectori(dialeg, ID_EDIT_PLANTILLA, PlantillaDir);
    // The chain stops at the first folder refused, so the user meets one question or error at a
    // time. Folders created by earlier checks stay. For the maps and collections folders it is
    // enough that they exist; the others must also accept a test file.
    if (ModeInstalacio != 1)
        return ComprovaDirectoriDesti(dialeg, DirDesti, true) &&
               ComprovaDirectoriDesti(dialeg, DirDades, true) &&
               ComprovaDirectoriDesti(dialeg, ImgDir, false) &&
               ComprovaDirectoriDesti(dialeg, CollecDir, false) &&
               ComprovaDirectoriDesti(dialeg, PalDir, true) &&
               ComprovaDirectoriDesti(dialeg, SimbolDir, true) &&
               ComprovaDirectoriDesti(dialeg, PlantillaDir, true);
    if (!ComprovaDirectoriDesti(dialeg, DirDades, true) || !ComprovaDirectoriDesti(dialeg, ImgDir, false))
        return false;
    // Resources kept on the server are not written by the client.
    bool acceptat = true;
    // With the server choice the local folders are copies of the server's, so each pair compares
    // equal, ignoring case, and nothing is tested. With the local choice each folder that differs
    // is checked, and a refusal does not stop the loop, so the remaining ones are still asked
    // about.
    const std::pair<const char *, const char *> recursos[] = {
        {PalDir, DirPaletesServidor}, {SimbolDir, DirSimbolsServidor}, {PlantillaDir, DirPlantillesServidor}};
    for (const auto &[local, servidor] : recursos)
        if (!KxIgualsSenseCas1252(local, servidor) && !ComprovaDirectoriDesti(dialeg, local, true))
            acceptat = false;
    return acceptat;
}

// Takes every command of the folder dialog. EN_CHANGE spreads an edited folder to those that
// depend on it, BN_CLICKED runs the buttons, and other notifications are dropped. Enter and Escape
// arrive as clicks too, since their notification code is 0, the same as BN_CLICKED.
void OrdreDialegDirectori(HWND dialeg, int id, int notificacio)
{
    if (notificacio == EN_CHANGE)
    {
        if (!g_directoris_preparat) return;
        switch (id)
        {
        case ID_EDIT_DESTI:
            LlegeixEdit(dialeg, ID_EDIT_DESTI, DirDesti);
            if (EsDialegDesinstalacio(dialeg)) return;
            // The data folder follows the program folder, replacing whatever stood there. Writing
            // its edit sends a nested EN_CHANGE that runs the ID_EDIT_DADES case before this call
            // returns.
            CopiaCami(DirDades, DirDesti);
            SetDlgItemText(dialeg, ID_EDIT_DADES, DirDades);
            OmpleDirectorisDadesDialeg(dialeg);
            return;
        case ID_EDIT_DADES:
            // This runs on each change of the text, so the data folders are looked up again for
            // every partial path while the user types.
            LlegeixEdit(dialeg, ID_EDIT_DADES, DirDades);
            OmpleDirectorisDadesDialeg(dialeg);
            return;
        case ID_EDIT_IMG:
            CanviaImgDir(dialeg);
            return;
        case ID_EDIT_PALETES_SERVIDOR:
        case ID_EDIT_SIMBOLS_SERVIDOR:
        case ID_EDIT_PLANTILLES_SERVIDOR:
            CanviaDirectoriServidor(dialeg, id);
            return;
        default:
            return;
        }
    }
    if (notificacio != BN_CLICKED) return;
    switch (id)
    {
    case ID_RADIO_SERVIDOR:
    case ID_RADIO_LOCAL:
        // The choice must be in place before the next call, which reads the server button to
        // enable or disable the local rows.
        CheckRadioButton(dialeg, ID_RADIO_SERVIDOR, ID_RADIO_LOCAL, id);
        ActivaDirectorisDadesDialeg(dialeg);
        return;
    case IDOK:
        if (AcceptaDirectoris(dialeg)) EndDialog(dialeg, IDOK);
        return;
    case IDCANCEL:
        EndDialog(dialeg, IDCANCEL);
        return;
    default:
        // Any other click is looked up among the browse buttons. The null file name asks
        // NavegaDirectori for the shell's folder browser where the system has one.
        for (const NAVEGACIO &n : kNavegacions)
            if (n.boto == id && n.titol)
                NavegaDirectori(dialeg, n.edit, FormataMissatge(n.titol, NomVisible).c_str(), nullptr);
        return;
    }
}

// ---- Overwrite question ----

void IniciaDialegSobreEscriure(HWND dialeg, const PREGUNTA_SOBREESCRIURE *pregunta)
{
    SetWindowText(dialeg, TITOL_PROGRAMA);
    SetDlgItemText(dialeg, ID_TEXT_SOBREESCRIURE, pregunta && pregunta->text ? pregunta->text : "");
    SetDlgItemText(dialeg, IDYES, DonaTextMissatge(msg_general::T__Si).c_str());
    SetDlgItemText(dialeg, IDNO, DonaTextMissatge(msg_general::T__No).c_str());
    SetDlgItemText(dialeg, ID_SI_A_TOT, DonaTextMissatge(msg_general::T_Si_a_tot).c_str());
    SetDlgItemText(dialeg, ID_NO_A_TOT, DonaTextMissatge(msg_general::T_No_a_tot).c_str());
    // Without a question the text is empty and No becomes the default. The button should be one of
    // the four ids below: with any other value all four are drawn as plain buttons.
    const int boto = pregunta ? pregunta->boto : IDNO;
    // Only the given button is the default one.
    for (int id : {IDYES, IDNO, ID_SI_A_TOT, ID_NO_A_TOT})
        if (HWND c = GetDlgItem(dialeg, id))
            SendMessage(c, BM_SETSTYLE, id == boto ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    FocusDefecte(dialeg, boto);
}

// ---- Folder browser ----

bool TePlataformaNavegador()
{
    // While the version is unknown the older file dialog is used. The shell browser is taken on
    // the Windows 95 family and on NT from major version 4, so NT 3.51 gets the file dialog.
    if (!VersioSistema) return false;
    return VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
           (VersioSistema->dwPlatformId == VER_PLATFORM_WIN32_NT && VersioSistema->dwMajorVersion >= 4);
}

// Older systems: an open-file dialog whose chosen file names the folder.
void NavegaAmbFitxer(HWND dialeg, int edit, const char *titol, const char *nom_fitxer)
{
    char actual[MIDA_CAMI] = "";
    GetDlgItemText(dialeg, edit, actual, sizeof actual);
    char inicial[MIDA_CAMI];
    // The dialog opens in the folder already typed if it exists, otherwise at the root of drive C.
    snprintf(inicial, sizeof inicial, "%s", *actual && ComprovaAccesFitxer(actual, 0) == 0 ? actual : "c:\\");
    char fitxer[MIDA_CAMI];
    // The buffer is both input and output. A name is put there beforehand so that the user can
    // move to a folder and press OK without picking a file.
    snprintf(fitxer, sizeof fitxer, "%s", nom_fitxer ? nom_fitxer : "-.");
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialeg;
    ofn.lpstrFile = fitxer;
    ofn.nMaxFile = sizeof fitxer;
    ofn.lpstrInitialDir = inicial;
    ofn.lpstrTitle = titol;
    // Without validation a name that matches no file is accepted, which is enough here because
    // just its folder is used.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOVALIDATE;
    if (!GetOpenFileName(&ofn)) return;
    char carpeta[MIDA_CAMI];
    // If the dialog returns "C:\Data\-." the edit receives "C:\Data".
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer);
    TreuSeparadorFinal(carpeta);
    SetDlgItemText(dialeg, edit, carpeta);
}
} // namespace

// Must run before a dialog is created from these templates. Each Mostra function calls it, so it
// runs again for every dialog; the options dialog, opened from inside the type dialog, relies on
// the registration made for its parent.
void RegistraPlantillesInstalacio()
{
    for (const KX_PLANTILLA_DIALEG &p : kPlantilles)
        KxRegistraPlantillaDialeg(&p);
}

bool EsTipusDesinstalacio()
{
    return TipusInstalacio == TIPUS_DESINSTALACIO_COMPLETA || TipusInstalacio == TIPUS_DESINSTALACIO_FITXERS;
}

// The folder members refer to the global buffers, so a function that fills the structure changes
// those globals directly, as OmpleDirectorisDadesDialeg expects. The mode is a copied value: build
// a new structure after changing ModeInstalacio.
KX_DIRECTORIS_INSTALACIO DonaDirectorisInstalacio()
{
    KX_DIRECTORIS_INSTALACIO d;
    d.mode = ModeInstalacio;
    d.dir_desti = DirDesti;
    d.dir_paletes_servidor = DirPaletesServidor;
    d.dir_simbols_servidor = DirSimbolsServidor;
    d.dir_plantilles_servidor = DirPlantillesServidor;
    d.dir_dades = DirDades;
    d.img_dir = ImgDir;
    d.collec_dir = CollecDir;
    d.pal_dir = PalDir;
    d.simbol_dir = SimbolDir;
    d.plantilla_dir = PlantillaDir;
    return d;
}

// Each choice stores its type, and its components where it sets them, then posts IDOK to the
// dialog itself, so closing happens in one place. The template has no OK button. Cancel closes
// without touching TipusInstalacio.
INT_PTR CALLBACK ProcDialegTipusInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        SetWindowText(dialeg, TITOL_PROGRAMA);
        SetDlgItemText(dialeg, 719, DonaTextMissatge(msg_inst_kxr::T_Instalacio_actualitzacio).c_str());
        SetDlgItemText(dialeg, TIPUS_INSTALACIO_TIPICA, DonaTextMissatge(msg_inst_kxr::T_Tipica).c_str());
        SetDlgItemText(dialeg, TIPUS_INSTALACIO_PERSONALITZADA,
                       DonaTextMissatge(msg_inst_kxr::T_Personalitzada).c_str());
        SetDlgItemText(dialeg, TIPUS_INSTALACIO_COMPLETA, DonaTextMissatge(msg_inst_kxr::T_Completa).c_str());
        SetDlgItemText(dialeg, TIPUS_INSTALACIO_ACTUALITZA,
                       DonaTextMissatge(msg_inst_kxr::T_Actualitza_fitxers).c_str());
        // Hidden for good: the commands of radios 716 and 717 only enable or disable this button
        // and never show it again.
        Mostra(dialeg, TIPUS_INSTALACIO_ACTUALITZA, false);
        SetDlgItemText(dialeg, 720,
                       FormataMissatge(msg_inst_kxr::Tria_un_dels_3_botons_instalar_s, NomVisible).c_str());
        SetDlgItemText(dialeg, 721, DonaTextMissatge(msg_inst_kxr::T_Desinstalar).c_str());
        SetDlgItemText(dialeg, TIPUS_DESINSTALACIO_COMPLETA,
                       DonaTextMissatge(msg_inst_kxr::T_Completa).c_str());
        SetDlgItemText(dialeg, TIPUS_DESINSTALACIO_FITXERS,
                       DonaTextMissatge(msg_inst_kxr::T_Esborra_fitxers).c_str());
        SetDlgItemText(
            dialeg, 726,
            FormataMissatge(msg_inst_kxr::Tria_un_dels_2_botons_desinstalar_s, NomVisible).c_str());
        SetDlgItemText(dialeg, 725, DonaTextMissatge(msg_inst_kxr::Tanca_aplicacions_KeraXon).c_str());
        SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T__Cancel).c_str());
        for (int id : {704, 715, 716, 717, 718})
            Mostra(dialeg, id, false);
        // The radios are hidden but still carry the mode: 717 stands for a LAN client, 716 for the
        // rest. Posting the click, instead of handling it here, lets the matching case enable the
        // buttons after the initialisation is over.
        const int radio = ModeInstalacio == 1 ? 717 : 716;
        CheckRadioButton(dialeg, 716, 718, radio);
        PostMessage(dialeg, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
        FocusDefecte(dialeg, TIPUS_INSTALACIO_COMPLETA);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case TIPUS_INSTALACIO_TIPICA:
            PosaComponents(2, 1, 1, 1);
            TipusInstalacio = TIPUS_INSTALACIO_TIPICA;
            PostMessage(dialeg, WM_COMMAND, IDOK, 0);
            return TRUE;
        case TIPUS_INSTALACIO_PERSONALITZADA:
            // The options dialog writes OpcionsComponents itself on OK. Cancelling it returns to
            // this dialog with neither type nor components changed.
            if (DialogBoxParam(INSTANCIA_PROGRAMA, PLANTILLA_OPCIONS_INSTALACIO, dialeg,
                               ProcDialegOpcionsInstalacio, 0) == IDOK)
            {
                TipusInstalacio = TIPUS_INSTALACIO_PERSONALITZADA;
                PostMessage(dialeg, WM_COMMAND, IDOK, 0);
            }
            return TRUE;
        case TIPUS_INSTALACIO_COMPLETA:
            PosaComponents(2, 2, 2, 2);
            TipusInstalacio = TIPUS_INSTALACIO_COMPLETA;
            PostMessage(dialeg, WM_COMMAND, IDOK, 0);
            return TRUE;
        case TIPUS_INSTALACIO_ACTUALITZA:
            PosaComponents(2, 0, 0, 0);
            TipusInstalacio = TIPUS_INSTALACIO_ACTUALITZA;
            PostMessage(dialeg, WM_COMMAND, IDOK, 0);
            return TRUE;
        case TIPUS_DESINSTALACIO_COMPLETA:
        case TIPUS_DESINSTALACIO_FITXERS:
            // The button's id is stored as the type. OpcionsComponents keeps its former values, as
            // a removal sets none.
            TipusInstalacio = LOWORD(wparam);
            PostMessage(dialeg, WM_COMMAND, IDOK, 0);
            return TRUE;
        case 716:
            // Both loops count on the ids of the installation buttons being consecutive from
            // typical to update, with complete before update.
            for (int id = TIPUS_INSTALACIO_TIPICA; id <= TIPUS_INSTALACIO_ACTUALITZA; ++id)
                Habilita(dialeg, id, true);
            return TRUE;
        case 717:
            for (int id = TIPUS_INSTALACIO_TIPICA; id <= TIPUS_INSTALACIO_COMPLETA; ++id)
                Habilita(dialeg, id, true);
            Habilita(dialeg, TIPUS_INSTALACIO_ACTUALITZA, false);
            return TRUE;
        case IDOK:
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// Lets the user pick components one by one. WM_INITDIALOG returns TRUE, unlike the other
// procedures here, because this one sets no focus and leaves that to the dialog manager.
INT_PTR CALLBACK ProcDialegOpcionsInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        SetWindowText(dialeg, TITOL_PROGRAMA);
        SetDlgItemText(dialeg, ID_OPCIO_FITXERS,
                       DonaTextMissatge(msg_inst_kxr::T_Desa_actualitza_fitxers).c_str());
        SetDlgItemText(dialeg, ID_OPCIO_CONFIGURACIO,
                       DonaTextMissatge(msg_inst_kxr::T_Mantenir_configuracio).c_str());
        SetDlgItemText(dialeg, ID_OPCIO_EXTENSIONS,
                       DonaTextMissatge(msg_inst_kxr::T_Registra_extensions).c_str());
        SetDlgItemText(dialeg, ID_OPCIO_ACCESSOS,
                       DonaTextMissatge(msg_inst_kxr::T_Crea_acces_menu_inici).c_str());
        EtiquetaOkCancel(dialeg);
        // For a LAN client the files box is hidden and stays unchecked, so OK records 0 for the
        // program files.
        if (ModeInstalacio == 1)
            Mostra(dialeg, ID_OPCIO_FITXERS, false);
        else
            CheckDlgButton(dialeg, ID_OPCIO_FITXERS, BST_CHECKED);
        for (int id = ID_OPCIO_CONFIGURACIO; id <= ID_OPCIO_ACCESSOS; ++id)
            CheckDlgButton(dialeg, id, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case ID_OPCIO_FITXERS:
            // The configuration is kept by the program files: without them there is none to keep.
            if (IsDlgButtonChecked(dialeg, ID_OPCIO_FITXERS) == BST_CHECKED)
                Habilita(dialeg, ID_OPCIO_CONFIGURACIO, true);
            else
            {
                // Checking the files box again enables the configuration box but does not restore
                // its mark; the user has to set it anew.
                CheckDlgButton(dialeg, ID_OPCIO_CONFIGURACIO, BST_UNCHECKED);
                Habilita(dialeg, ID_OPCIO_CONFIGURACIO, false);
            }
            return TRUE;
        case IDOK:
            // Checked gives 2 and unchecked 0; the value 1 does not arise here. With the first and
            // third boxes checked the array becomes 2, 0, 2, 0.
            for (int i = 0; i < N_COMPONENTS; ++i)
                OpcionsComponents[i] =
                    IsDlgButtonChecked(dialeg, ID_OPCIO_FITXERS + i) == BST_CHECKED ? 2 : 0;
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegDirectori(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        IniciaDialegDirectori(dialeg);
        return FALSE;
    case WM_COMMAND:
        OrdreDialegDirectori(dialeg, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The question comes through the creation parameter and is read during initialisation alone.
// Closing by Escape or the close box counts as No for this one file, so the caller does not have
// to handle IDCANCEL.
INT_PTR CALLBACK ProcDialegSobreEscriure(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        IniciaDialegSobreEscriure(dialeg, reinterpret_cast<const PREGUNTA_SOBREESCRIURE *>(lparam));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case IDYES:
        case IDNO:
        case ID_SI_A_TOT:
        case ID_NO_A_TOT:
            EndDialog(dialeg, LOWORD(wparam));
            return TRUE;
        case IDCANCEL:
            EndDialog(dialeg, IDNO);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// IDOK means that TipusInstalacio holds the choice; after IDCANCEL it must not be taken as a new
// one.
INT_PTR MostraDialegTipusInstalacio(HWND propietari)
{
    RegistraPlantillesInstalacio();
    return DialogBoxParam(INSTANCIA_PROGRAMA, PLANTILLA_TIPUS_INSTALACIO, propietari,
                          ProcDialegTipusInstalacio, 0);
}

// The template must be one of the folder layouts, and the folders chosen are left in the global
// buffers, not in the result.
INT_PTR MostraDialegDirectori(HWND propietari, const char *plantilla)
{
    RegistraPlantillesInstalacio();
    return DialogBoxParam(INSTANCIA_PROGRAMA, plantilla, propietari, ProcDialegDirectori, 0);
}

INT_PTR MostraDialegSobreEscriure(HWND propietari, const char *text, int boto)
{
    RegistraPlantillesInstalacio();
    // The question can live on the stack because DialogBoxParam returns only once the dialog has
    // closed. The text is borrowed and must last as long.
    PREGUNTA_SOBREESCRIURE pregunta{text, boto};
    return DialogBoxParam(INSTANCIA_PROGRAMA, PLANTILLA_SOBREESCRIURE, propietari, ProcDialegSobreEscriure,
                          reinterpret_cast<LPARAM>(&pregunta));
}

// Returns 1 when the folder can be used and 0 when not. An existing folder that needs no write
// test is accepted untouched. A missing one is offered for creation, and a refusal gives 0 with no
// further message. After a yes the test file is written even if no write test was asked for, since
// opening it is what creates the folder.
int ComprovaDirectoriDesti(HWND propietari, const char *directori, bool comprova_escriptura)
{
    const bool existeix = ComprovaAccesFitxer(directori, 0) == 0;
    if (!existeix)
    {
        const std::string text = FormataMissatge(msg_inst_kxr::Directori_s_no_existeix_Crear, directori);
        if (CaixaMissatge(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION, IDNO) !=
            IDYES)
            return 0;
    }
    else if (!comprova_escriptura)
        return 1;
    // A test file written and deleted tells that the folder exists (now) and takes files.
    char prova[MIDA_CAMI];
    snprintf(prova, sizeof prova, "%s", "-.");
    ResolCamiRelatiu(directori, prova, false);
    FILE *f = ObreFitxerCreantDirectoris(prova, "w");
    if (!f)
    {
        MostraErrorFormat("%s %s",
                          FormataMissatge(msg_inst_kxr::Nom_directori_s_incorrecte, directori).c_str(),
                          DonaTextMissatge(msg_inst_kxr::Protegit_escriptura).c_str());
        return 0;
    }
    // The file has to be closed first, as Windows does not delete a file that the C library still
    // holds open. The folder itself remains.
    fclose(f);
    EsborraFitxer(prova);
    return 1;
}

int CALLBACK ProcRetornNavegaDirectori(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades)
{
    switch (missatge)
    {
    case BFFM_INITIALIZED:
        // The data is the item list passed in lParam by NavegaDirectori. FALSE tells the browser
        // that it gets an item list and not a path string.
        if (dades) SendMessage(finestra, BFFM_SETSELECTION, FALSE, dades);
        break;
    case BFFM_SELCHANGED:
    {
        char cami[MIDA_CAMI];
        // Virtual items have no path, so the conversion fails for them: the status line then says
        // so and OK is disabled. OK has to be enabled explicitly for a real folder, because the
        // item selected before may have disabled it.
        if (SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lparam), cami))
        {
            EscurcaCami(cami, 38);
            SendMessage(finestra, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(cami));
            SendMessage(finestra, BFFM_ENABLEOK, 0, 1);
        }
        else
        {
            // SendMessage returns after the browser has handled the text, so the temporary string
            // is still alive; a posted message would find it gone.
            SendMessage(
                finestra, BFFM_SETSTATUSTEXT, 0,
                reinterpret_cast<LPARAM>(DonaTextMissatge(msg_general::Objecte_no_es_directori).c_str()));
            SendMessage(finestra, BFFM_ENABLEOK, 0, 0);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// Puts the chosen folder into the edit; when the user cancels, the edit keeps its text. A file
// name forces the file dialog even where the shell browser exists.
void NavegaDirectori(HWND dialeg, int edit, const char *titol, const char *nom_fitxer)
{
    if (!TePlataformaNavegador() || nom_fitxer)
    {
        NavegaAmbFitxer(dialeg, edit, titol, nom_fitxer);
        return;
    }
    char actual[MIDA_CAMI] = "";
    GetDlgItemText(dialeg, edit, actual, sizeof actual);
    LPITEMIDLIST inicial = nullptr;
    // An empty edit or a path that cannot be converted leaves no initial selection, and the
    // callback then skips preselecting.
    if (*actual && !DonaPIDLDeCami(&inicial, actual)) inicial = nullptr;
    char nom[MIDA_CAMI] = "";
    BROWSEINFO bi{};
    bi.hwndOwner = dialeg;
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = nom;
    bi.lpszTitle = titol;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = ProcRetornNavegaDirectori;
    bi.lParam = reinterpret_cast<LPARAM>(inicial);
    LPITEMIDLIST triat = SHBrowseForFolder(&bi);
    // Freed only after the browser has closed, because the callback uses it when the window opens.
    if (inicial) ILFree(inicial);
    if (!triat) return;
    char cami[MIDA_CAMI];
    // In the folder dialog this raises EN_CHANGE, so a browsed folder pulls its dependents along
    // just as a typed one does.
    if (SHGetPathFromIDList(triat, cami)) SetDlgItemText(dialeg, edit, cami);
    ILFree(triat);
}

// Refreshes the five data folders for the current data folder. The edits are first read into the
// buffers, then LlegeixDirectorisDadesPar may replace them, and the result is written back to the
// edits. DirDades must already be up to date.
void OmpleDirectorisDadesDialeg(HWND dialeg)
{
    LlegeixEdit(dialeg, ID_EDIT_IMG, ImgDir);
    LlegeixEdit(dialeg, ID_EDIT_COLLEC, CollecDir);
    LlegeixEdit(dialeg, ID_EDIT_PAL, PalDir);
    LlegeixEdit(dialeg, ID_EDIT_SIMBOL, SimbolDir);
    LlegeixEdit(dialeg, ID_EDIT_PLANTILLA, PlantillaDir);
    KX_DIRECTORIS_INSTALACIO d = DonaDirectorisInstalacio();
    // False just for a LAN client with the server choice, whose palettes, symbols and templates
    // follow the server's folders.
    const bool recursos = ModeInstalacio != 1 || IsDlgButtonChecked(dialeg, ID_RADIO_SERVIDOR) != BST_CHECKED;
    LlegeixDirectorisDadesPar(&d, recursos);
    // Writing the edits notifies their changes, which may move other folders: what was read
    // stands in the end.
    const std::string llegits[] = {ImgDir, CollecDir, PalDir, SimbolDir, PlantillaDir};
    char *const directoris[] = {ImgDir, CollecDir, PalDir, SimbolDir, PlantillaDir};
    const int edits[] = {ID_EDIT_IMG, ID_EDIT_COLLEC, ID_EDIT_PAL, ID_EDIT_SIMBOL, ID_EDIT_PLANTILLA};
    // Example: writing the maps edit makes CanviaImgDir move CollecDir and its edit to the default
    // sub-folder. The next turn puts the collections text back in the edit, but CollecDir is still
    // the moved one. The second loop restores each buffer from the saved strings and rewrites just
    // the edits that differ, which avoids needless notifications.
    for (int i = 0; i < 5; ++i)
        SetDlgItemText(dialeg, edits[i], llegits[i].c_str());
    for (int i = 0; i < 5; ++i)
    {
        CopiaCami(directoris[i], llegits[i].c_str());
        char actual[MIDA_CAMI] = "";
        GetDlgItemText(dialeg, edits[i], actual, sizeof actual);
        if (llegits[i] != actual) SetDlgItemText(dialeg, edits[i], llegits[i].c_str());
    }
}

// Applies the choice between server and client. For the server its three folders are copied into
// the local edits, which are then disabled; otherwise the local rows are enabled with their
// present texts. The copy must come before the final call, which reads the edits into PalDir,
// SimbolDir and PlantillaDir.
void ActivaDirectorisDadesDialeg(HWND dialeg)
{
    const bool servidor = IsDlgButtonChecked(dialeg, ID_RADIO_SERVIDOR) == BST_CHECKED;
    if (servidor)
    {
        const std::pair<int, int> parelles[] = {{ID_EDIT_PALETES_SERVIDOR, ID_EDIT_PAL},
                                                {ID_EDIT_SIMBOLS_SERVIDOR, ID_EDIT_SIMBOL},
                                                {ID_EDIT_PLANTILLES_SERVIDOR, ID_EDIT_PLANTILLA}};
        for (const auto &[de, a] : parelles)
        {
            char text[MIDA_CAMI] = "";
            GetDlgItemText(dialeg, de, text, sizeof text);
            SetDlgItemText(dialeg, a, text);
        }
    }
    // The range covers three whole rows, with labels and browse buttons as well as edits.
    for (int id = 635; id <= 643; ++id)
        Habilita(dialeg, id, !servidor);
    OmpleDirectorisDadesDialeg(dialeg);
}

// Restores the starting values given at the top of the file, so a change to those defaults must be
// made here too. The folder buffers are left as they are.
void ReiniciaDialegsInstalacio()
{
    ModeInstalacio = 2;
    TipusInstalacio = 0;
    PosaComponents(2, 1, 1, 1);
    g_directoris_preparat = false;
}
