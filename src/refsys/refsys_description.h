// What a reference system is, for its user: a two-column table (label, value) of the system,
// its projection, datum and ellipsoid, shown in a resizable dialog that copies it to the
// clipboard, or a plain text; and three classifiers of well-known system identifiers.
#pragma once

#include "refsys/refsys_types.h"
#include "win32/dialogs.h"

#include <string>
#include <utility>
#include <vector>

// Controls of the description dialog.
#define ID_LLISTA_DESCRIPCIO_SR 101
#define ID_COPIA_DESCRIPCIO_SR 102
#define ID_CANTO_DESCRIPCIO_SR 103
#define NOM_DLG_DESCRIPCIO_SR "DlgDescripcioSistRef"

// Flags of DescripcioTextSistRef.
#define DESCRIPCIO_SR_IDENTIFICADORS 1u
#define DESCRIPCIO_SR_DESCRIPCIONS 2u
#define DESCRIPCIO_SR_PARAMETRES 4u

// Longest text of DescripcioTextSistRef.
#define MIDA_MAX_DESCRIPCIO_TEXT_SR 32767

// Results of DonaFamiliaDatumSistRef.
#define FAMILIA_DATUM_WGS84 0
#define FAMILIA_DATUM_ETRS89 1
#define FAMILIA_DATUM_ED50 2
#define FAMILIA_DATUM_AND01 3

// The rows of the table, label then value, in their order.
std::vector<std::pair<std::string, std::string>> FilesDescripcioSistRef(const SISTEMA_REFERENCIA *sr);

// Fills the list view with the table. 0, or 1 when a column cannot be added.
int OmpleDescripcioSistRef(HWND llista, const SISTEMA_REFERENCIA *sr);
// Inserts row `fila` with the label and sets the value in the second column.
void AfegeixFilaDescripcioSistRef(HWND llista, LVITEM *item, int fila, const char *etiqueta,
                                  const char *valor);
// Keeps the widths of both columns for the next opening.
void DesaAmpladesColumnesDescripcio(HWND llista);
// The dialog's procedure; its creation parameter is the SISTEMA_REFERENCIA.
INT_PTR CALLBACK DlgDescripcioSistRef(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Opens the dialog (its template registered on first use). The dialog's result.
INT_PTR MostraDescripcioSistRef(HWND pare, const SISTEMA_REFERENCIA *sr);

// A new text (the caller frees it) of at most 32767 characters, or null without memory.
char *DescripcioTextSistRef(const SISTEMA_REFERENCIA *sr, uint32_t flags);

// 28 to 31 for the UTM systems of those zones that the suite knows by name, else -1.
int DonaFusUTMSistRef(const char *id);
bool EsSistRefDeLlistaFixa(const char *id);
// FAMILIA_DATUM_..., or -1.
int DonaFamiliaDatumSistRef(const char *id);

// Forgets the kept rectangle and column widths (tests).
void ReiniciaDescripcioSistRef();
