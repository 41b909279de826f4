// The table-or-SQL dialog: when a query is opened with neither a statement nor a table name, the
// user picks a table of the connection's catalog or types a SELECT statement. The last choice
// is remembered for the rest of the process, so that the next opening starts from it; the same
// dialog, given the texts "reserva <text>" or "allibera", presets or forgets that choice without
// showing anything.
#pragma once

#include "odbc/odbc_types.h"
#include "win32/dialogs.h"

// Name of the template and its controls.
#define PLANTILLA_TRIA_TAULA_O_SQL "TriaTaula_o_SQL_DlgBox"
#define ID_MODE_TAULA_ODBC 101
#define ID_MODE_SQL_ODBC 102
#define ID_LLISTA_TAULES_ODBC 121
#define ID_TEXT_SQL_ODBC 131

// Runs the dialog on its text parameter: "%p %p" with the address of the connection whose
// catalog is listed and of the caller's text pointer that receives a typed statement (a new
// copy; its previous text freed); "reserva " and a text; or "allibera". With "%p %p": the
// position + 1 of the chosen table, -1 for a typed statement, 0 when cancelled. Otherwise 1
// done, 0 on failure.
INT_PTR DialegTriaTaula_o_SQL(const char *parametre);
INT_PTR CALLBACK TriaTaula_o_SQL_DlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// The choice preset: a SELECT statement (SQL mode) or a table name (table mode).
INT_PTR ReservaTriaTaula_o_SQL(const char *text);
// The remembered statement and table name forgotten, table mode.
INT_PTR AlliberaTriaTaula_o_SQL();
// 'T' "TABLE", 'V' "VIEW", 'S' "SELECT", 'U' "UPDATE" (without case), else a blank.
char DonaLletraTipusTaulaODBC(const TAULA_ODBC *taula);

// Forgets the remembered choice and its position (tests).
void ReiniciaTriaTaula_o_SQL();
