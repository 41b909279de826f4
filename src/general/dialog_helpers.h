// Services the suite's dialogs share: list views, radio buttons, a log-like edit box, typed
// reading of edit boxes with the suite's messages, moving controls, and display and clipboard
// services. Multilingual texts of a record in controls: rel/multilingual_controls.h.
#pragma once

#include "win32/dialogs.h"

#include <cstddef>
#include <cstdint>

// Display size in pixels; 800 x 600 when the display cannot be asked.
extern int32_t PIXELS_PANTALLA_X;
extern int32_t PIXELS_PANTALLA_Y;

// Flags of the edit readers.
#define LLEGEIX_EDIT_NO_BUIT 0x01    // the box must not be empty
#define LLEGEIX_EDIT_SELECCIONA 0x02 // on error select the box's text and give it the focus
#define LLEGEIX_EDIT_NETEJA 0x04     // LlegeixTextEdit: clean the text

// List views.
void SeleccionaElementLlista(HWND llista, int element);
int DonaPrimerElementSeleccionat(HWND llista, int nombre, int *index);
int DonaElementsSeleccionats(HWND llista, int nombre, int **elements, int *nombre_seleccionats);
int PreparaLlistaUnaColumna(HWND dialeg, int control, int columnes_velles, int amplada, int format);

// Buttons and edit boxes.
void MarcaBotoRadio(HWND dialeg, int control_focus, int boto_marca, int boto_desmarca);
LRESULT EnviaMissatgeControlIBuidaCua(HWND dialeg, int control, UINT missatge, WPARAM wparam, LPARAM lparam);
void AfegeixLiniaEdit(HWND dialeg, int control, const char *text);

// Typed reading of edit boxes: 0 success, 1 error after a message.
int LlegeixDoubleEdit(HWND dialeg, int control, double *valor, double defecte, const char *etiqueta,
                      int flags);
int LlegeixLongEdit(HWND dialeg, int control, int32_t *valor, int32_t defecte, const char *etiqueta,
                    int flags);
int LlegeixShortEdit(HWND dialeg, int control, int16_t *valor, int16_t defecte, const char *etiqueta,
                     int flags);
int LlegeixIntEdit(HWND dialeg, int control, int *valor, int defecte, const char *etiqueta, int flags);
int LlegeixDoubleOpcionalEdit(HWND dialeg, int control, double *valor, const char *etiqueta, int flags);
int LlegeixIntOpcionalEdit(HWND dialeg, int control, int *valor, const char *etiqueta, int flags);
// The whole text: `*text` (a heap text or null) is replaced; with no pointer and flag 4 the clean
// text goes back into the box.
int LlegeixTextEdit(HWND dialeg, int control, char **text, const char *etiqueta, int flags);

// Geometry and windows.
void DonaRectangleControl(HWND dialeg, int control, RECT *rectangle, int marge);
void MouControlCantoInferiorDret(HWND dialeg, int control);
void IniciaControlsComuns(DWORD classes);
void ActivaSeguimentSortidaRatoli(HWND finestra, bool *cal_activar);
LONG CanviaEstilFinestra(HWND finestra, LONG estil);
void DesactivaFantasmaFinestres();

// Display and clipboard.
void LlegeixResolucioPantalla(int mostra);
double DonaFactorEscalaPantalla(double *vertical);
int CopiaTextAPortaretalls(const char *text, size_t mida);
int LlegeixTextPortaretalls(void **bloc, size_t *mida);

// Puts the display size and the looked-up function back to their first state (tests).
void ReiniciaAjudesDialeg();
