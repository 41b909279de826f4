// The dialogs of the installation and of the removal: the installation type, the component
// options, the folders (three templates, one procedure) and the question before a newer program
// file is replaced; with the state they leave for the flow.
#pragma once

#include "inst_kxr/parameter_file.h"

#include "win32/dialogs.h"
#include "win32/windows.h"

#include <cstdint>

// Templates.
#define PLANTILLA_TIPUS_INSTALACIO "DialegTipusInstalacio"
#define PLANTILLA_OPCIONS_INSTALACIO "DialegOpcionsInstalacio"
#define PLANTILLA_DIRECTORI_INSTALACIO "DialegDirectoriInstalacio"
#define PLANTILLA_DIRECTORI_CLIENT_LAN "DialegDirectoriInstalacioClientLAN"
#define PLANTILLA_DIRECTORI_NOMES_PROGRAMA "DialegDirectoriNomesPrograma"
#define PLANTILLA_SOBREESCRIURE "DialegSobreEscriure"

// Buttons of the installation-type dialog; the one chosen is the installation type.
#define TIPUS_INSTALACIO_TIPICA 700
#define TIPUS_INSTALACIO_PERSONALITZADA 701
#define TIPUS_INSTALACIO_COMPLETA 702
#define TIPUS_INSTALACIO_ACTUALITZA 703
#define TIPUS_DESINSTALACIO_COMPLETA 722
#define TIPUS_DESINSTALACIO_FITXERS 723

// Check boxes of the options dialog.
#define ID_OPCIO_FITXERS 710
#define ID_OPCIO_CONFIGURACIO 711
#define ID_OPCIO_EXTENSIONS 712
#define ID_OPCIO_ACCESSOS 713

// Controls of the folder dialogs (label, edit, browse button).
#define ID_ETIQUETA_DESTI 603
#define ID_EDIT_DESTI 604
#define ID_NAVEGA_DESTI 605
#define ID_EDIT_PALETES_SERVIDOR 607
#define ID_EDIT_SIMBOLS_SERVIDOR 610
#define ID_EDIT_PLANTILLES_SERVIDOR 613
#define ID_EDIT_DADES 616
#define ID_EDIT_IMG 622
#define ID_EDIT_COLLEC 625
#define ID_EDIT_PAL 636
#define ID_EDIT_SIMBOL 639
#define ID_EDIT_PLANTILLA 642
#define ID_RADIO_SERVIDOR 631
#define ID_RADIO_LOCAL 632

// Buttons of the overwrite question.
#define ID_TEXT_SOBREESCRIURE 650
#define ID_SI_A_TOT 680
#define ID_NO_A_TOT 681

// Components, in this order: program files, keep and extend the configuration, register the
// document types, create the shortcuts.
enum
{
    COMPONENT_FITXERS,
    COMPONENT_CONFIGURACIO,
    COMPONENT_EXTENSIONS,
    COMPONENT_ACCESSOS,
    N_COMPONENTS
};

// 1 LAN client (the setup program runs from a server's installation), 2 normal installation.
extern uint8_t ModeInstalacio;
// The button chosen in the installation-type dialog (TIPUS_...).
extern uint32_t TipusInstalacio;
// Each component: 0 off, 1 on with defaults, 2 on and chosen by the user.
extern uint8_t OpcionsComponents[N_COMPONENTS];

// Creation parameter of the overwrite question.
struct PREGUNTA_SOBREESCRIURE
{
    const char *text;
    int boto; // the button focused and made the default
};

// Registers the templates of these dialogs (done by the functions below that show them).
void RegistraPlantillesInstalacio();

INT_PTR CALLBACK ProcDialegTipusInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegOpcionsInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegDirectori(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegSobreEscriure(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);

// Shows a dialog of these templates modally, owned by `propietari`, with its procedure; the
// dialog's result (1 OK, 2 cancelled; the overwrite question: the button's identifier).
INT_PTR MostraDialegTipusInstalacio(HWND propietari);
// One of the three folder templates.
INT_PTR MostraDialegDirectori(HWND propietari, const char *plantilla);
INT_PTR MostraDialegSobreEscriure(HWND propietari, const char *text, int boto);

// True when the installation type is a removal (722 or 723).
bool EsTipusDesinstalacio();

// Checks a chosen folder: offers to create it when it does not exist, and with the flag checks
// that a file can be written in it. 1 accepted, 0 refused (after its message).
int ComprovaDirectoriDesti(HWND propietari, const char *directori, bool comprova_escriptura);

// Lets the user pick a folder for an edit control of the dialog.
void NavegaDirectori(HWND dialeg, int edit, const char *titol, const char *nom_fitxer);
int CALLBACK ProcRetornNavegaDirectori(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades);

// The five data folders of the folder dialog re-read from an existing parameter file (or the
// defaults); and the server/local choice applied to the palette, symbol and template folders.
void OmpleDirectorisDadesDialeg(HWND dialeg);
void ActivaDirectorisDadesDialeg(HWND dialeg);

// The program's folder buffers and mode as the parameter-file functions take them.
KX_DIRECTORIS_INSTALACIO DonaDirectorisInstalacio();

// Puts the state of these dialogs back as at start (tests).
void ReiniciaDialegsInstalacio();
