// One-line wrappers of the text-carrying Windows calls, so that a conversion between the
// program's texts and the API can sit in one spot (here every wrapper passes its arguments
// unchanged), and the identification of the running Windows.
#pragma once

#include "win32/common_dialogs.h"
#include "win32/dialogs.h"
#include "win32/files.h"
#include "win32/gdi_text.h"
#include "win32/menu_insert.h"
#include "win32/shell_browse.h"
#include "win32/system_info.h"
#include "win32/types.h"
#include "win32/version.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Version codes of DonaVersioWindows.
#define VERSIO_WINDOWS_DESCONEGUDA 1010
#define VERSIO_WIN95 323295
#define VERSIO_WIN98 323298
#define VERSIO_WINME 32321000
#define VERSIO_WINNT4 2
#define VERSIO_WIN2000 32322000
#define VERSIO_WINXP 32322001
#define VERSIO_WIN2003 32322003
#define VERSIO_WINVISTA 32322007
#define VERSIO_WIN2008 32322008
#define VERSIO_WIN7 32327
#define VERSIO_WIN2008R2 323220082
#define VERSIO_WIN8 32328
#define VERSIO_WIN2012 32322012
#define VERSIO_WIN81 323281
#define VERSIO_WIN2012R2 323220122
// Platform given by DonaInfoVersioWindows when GetVersionEx fails.
#define PLATAFORMA_WINDOWS_SENSE_VERSIO 1616

// Hooks: each returns its argument.
intptr_t ValorAPISenseConversio(intptr_t valor);
void *PunterAPISenseConversio(void *punter);
intptr_t ValorSenseConversio(intptr_t valor);
const char *TextAPISenseConversio(const char *text);
// At most mida - 1 characters and a NUL (nothing for mida 0); return the destination.
char *CopiaCadenaCapAAPI(char *desti, const char *font, size_t mida);
char *CopiaCadenaDesDeAPI(char *desti, const char *font, size_t mida);

LRESULT EnviaMissatgeFinestra(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);
int LlegeixTextFinestra(HWND finestra, char *buffer, int mida);
BOOL EscriuTextFinestra(HWND finestra, const char *text);
UINT LlegeixTextDlgItem(HWND dialeg, int id, char *buffer, int mida);
BOOL EscriuTextDlgItem(HWND dialeg, int id, const char *text);
// LB_GETSELITEMS: up to `maxim` selected items of list box `id` into `items`; their count.
LRESULT DonaSeleccioLlistaDlgItem(HWND dialeg, int id, int maxim, int *items);
// The text of column `subitem` of item `item` of a list view.
LRESULT EscriuTextItemLlista(HWND llista, int item, int subitem, const char *text);
LRESULT LlegeixTextItemLlista(HWND llista, int item, int subitem, char *buffer, int mida);
// SendMessage of WM_USER + 1.
LRESULT EnviaMissatgeUsuari1(HWND finestra, WPARAM wparam, LPARAM lparam);
INT_PTR MostraDialegModal(HINSTANCE instancia, LPCSTR plantilla, HWND propietari, DLGPROC procediment,
                          LPARAM parametre);
HWND NovaFinestra(DWORD estil_ex, LPCSTR classe, LPCSTR titol, DWORD estil, int x, int y, int amplada,
                  int alcada, HWND pare, HMENU menu, HINSTANCE instancia, void *parametre);
// DrawText; the second takes the text's length itself.
int DibuixaText(HDC dc, const char *text, int longitud, RECT *rect, UINT format);
int DibuixaTextComplet(HDC dc, const char *text, RECT *rect, UINT format);
// TextOut; the second takes the text's length itself.
BOOL EscriuTextDC(HDC dc, int x, int y, const char *text, int longitud);
BOOL EscriuTextCompletDC(HDC dc, int x, int y, const char *text);
// GetTextExtentPoint32.
BOOL MidaTextDC(HDC dc, const char *text, int longitud, SIZE *mida);
BOOL AfegeixMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsereixMenu(HMENU menu, UINT posicio, UINT flags, UINT_PTR id, LPCSTR text);
DWORD DonaNomModul(HMODULE modul, char *buffer, DWORD mida);
HANDLE ObreFitxerWin32(LPCSTR nom, DWORD acces, DWORD compartir, const struct _SECURITY_ATTRIBUTES *seguretat,
                       DWORD creacio, DWORD atributs, HANDLE plantilla);
// GetOpenFileName, GetSaveFileName: non-zero when the user chose a file.
BOOL MostraDialegObrirFitxer(OPENFILENAME *ofn);
BOOL MostraDialegDesarFitxer(OPENFILENAME *ofn);
// SHGetPathFromIDList: the path of an item list into `cami` (MAX_PATH characters).
BOOL DonaCamiDeLlistaID(LPCITEMIDLIST llista, char *cami);

// The system's text for GetLastError, converted to the internal character set: 0 done, 1 failure.
int DonaTextDarrerErrorSistema(char *buffer, size_t mida);
// Message 8135: a file length that does not fit a signed 32-bit value.
void MostraErrorFitxerMassaGran();

// The OS's platform identifier and the version code (table above); both 1010 when GetVersionEx
// fails. `codi` may be null.
void DonaVersioWindows(uint32_t *plataforma, uint32_t *codi);
bool EsWindowsXPOPosterior();
bool EsWindowsPosteriorAVista();
// 1 for a 32-bit process on 64-bit Windows, else 0.
int EsProcesWow64();
// 0 filled, 1 failure.
int DonaInfoSistemaNativa(SYSTEM_INFO *info);
// 32, 64, or 0 for another processor architecture or a failure.
int DonaBitsSistema();
// 0, 1 or 2 by the system files found in the Windows folder.
int DonaTipusSistemaWindows();
// A new record (freed by the caller with free) filled by GetVersionEx; null after message 264.
OSVERSIONINFO *DonaInfoVersioWindows();

// The value of a variable of the process's environment (GetEnvironmentVariable), whole; empty
// when it is not set.
std::string DonaVariableEntorn(const char *nom);
