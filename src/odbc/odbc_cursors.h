// The cursor type and concurrency that every new statement of a connection gets: the most
// capable scrollable cursor the driver offers and the most permissive concurrency of that
// cursor, asked in the terms of the driver's ODBC version.
#pragma once

#include "odbc/odbc_types.h"
#include "win32/dialogs.h"

#include <cstdint>

// The warning about a driver without a known cursor type: on at start; its dialog switches it.
extern uint8_t AVIS_CURSOR_ODBC_DESCONEGUT;

// 1 done, 0 failure.
int TriaTipusCursorODBC(SQLHDBC connexio, SQLHSTMT sentencia, CONNEXIO_ODBC *con);
// 2 or 3, asked once per connection and kept in it.
uint32_t DonaVersioODBCDriver(CONNEXIO_ODBC *con);
// The concurrency mask of a cursor type in the terms of the ODBC version. 1 done, 0 failure.
int DonaConcurrenciesCursorODBC(SQLHDBC connexio, uint32_t *mascara, uint32_t versio, int tipus_cursor);
// Sets the most permissive concurrency of the mask. 1 done, 0 failure.
int FixaConcurrenciaODBC(SQLHSTMT sentencia, uint32_t mascara, uint32_t versio);
INT_PTR CALLBACK AvisaErrorODBCCursorDesconegutDlgProc(HWND dialeg, UINT missatge, WPARAM wparam,
                                                       LPARAM lparam);

// The steps of the choice that depend only on what the driver answered:
// the version of a SQL_DRIVER_ODBC_VER text: 3, 2, or 0 when it is neither;
int InterpretaVersioODBCDriver(const char *text);
// the cursor type for a SQL_SCROLL_OPTIONS mask; a mask without a known option gives
// SQL_CURSOR_FORWARD_ONLY after the warning dialog (unless silenced or switched off);
int TriaTipusCursorSegonsOpcionsODBC(uint32_t opcions);
// the concurrency for a mask (its first known bit), or 0 when the mask holds none;
uint32_t TriaConcurrenciaSegonsMascaraODBC(uint32_t mascara);
// true for the DBMSs whose statements always end static and read-only (Oracle, Informix).
bool EsSGBDCursorEstaticODBC(const char *nom_sgbd);

// Puts the warning switch back on (tests).
void ReiniciaAvisCursorODBC();
