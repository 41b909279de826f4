/*
 * Settles how a new statement will scroll and lock rows, from what the driver says it supports.
 * TriaTipusCursorODBC leads: it gets the driver's ODBC version, turns the scroll options into a
 * cursor type, asks for the concurrency mask of that type and sets both attributes on the
 * statement. The version decides which question yields the mask, so it has to be known first. An
 * unrecognised set of scroll options brings up a dialog whose check box clears a switch shared by
 * the whole process.
 */
#include "odbc/odbc_cursors.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "odbc/odbc_diagnostics.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstring>

#define ID_TEXT_AVIS_CURSOR 101
#define ID_CASELLA_AVIS_CURSOR 102

uint8_t AVIS_CURSOR_ODBC_DESCONEGUT = 1;

namespace
{
const KX_CONTROL_DIALEG kControlsAvisCursor[] = {
    {ID_TEXT_AVIS_CURSOR, "STATIC", "", WS_VISIBLE | SS_LEFT, 7, 7, 230, 40},
    {ID_CASELLA_AVIS_CURSOR, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 52, 230, 12},
    {IDOK, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 95, 70, 50, 14},
};
const KX_PLANTILLA_DIALEG kPlantillaAvisCursor = {"AvisaErrorODBCCursorDesconegutDlgBox",
                                                  0,
                                                  "ODBC",
                                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                                  0,
                                                  0,
                                                  244,
                                                  91,
                                                  kControlsAvisCursor,
                                                  sizeof kControlsAvisCursor / sizeof kControlsAvisCursor[0]};

void AvisaCursorDesconegut()
{
    // SENSE_MISSATGES silences the dialog without touching the switch, so the warning can still
    // appear once messages are allowed again.
    if (SENSE_MISSATGES || !AVIS_CURSOR_ODBC_DESCONEGUT) return;
    // The template is registered under the same nom that opens the dialog on the next lines, so it
    // has to come first.
    KxRegistraPlantillaDialeg(&kPlantillaAvisCursor);
    HWND propietari = FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow();
    DialogBoxParam(nullptr, kPlantillaAvisCursor.nom, propietari, AvisaErrorODBCCursorDesconegutDlgProc, 0);
}

// SQLSetStmtAttr of an integer attribute; a refusal is reported and the choice goes on.
void FixaAtributSentencia(SQLHSTMT sentencia, SQLINTEGER atribut, SQLULEN valor)
{
    // ODBC takes an integer attribute in the pointer argument itself, so valor is cast and not
    // passed by address. SQL_SUCCESS_WITH_INFO counts as accepted here, so a driver that puts
    // another value in place of the one asked gives no message.
    SQLRETURN r = SQLSetStmtAttr(sentencia, atribut, reinterpret_cast<SQLPOINTER>(valor), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(r)) InformaErrorODBC(nullptr, nullptr, sentencia);
}
} // namespace

void ReiniciaAvisCursorODBC()
{
    AVIS_CURSOR_ODBC_DESCONEGUT = 1;
}

INT_PTR CALLBACK AvisaErrorODBCCursorDesconegutDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        SetDlgItemText(dialeg, ID_TEXT_AVIS_CURSOR,
                       DonaTextMissatge(msg_general::Driver_ODBC_sense_cursor_conegut).c_str());
        SetDlgItemText(dialeg, ID_CASELLA_AVIS_CURSOR,
                       DonaTextMissatge(msg_general::No_tornar_a_mostrar_missatge).c_str());
        SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
        return TRUE;
    case WM_COMMAND:
        // The template has no cancel button; IDCANCEL comes from Esc or the close box. Both ways
        // out store the check box, so closing with Esc while it is checked also turns the warning
        // off.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)
        {
            AVIS_CURSOR_ODBC_DESCONEGUT =
                IsDlgButtonChecked(dialeg, ID_CASELLA_AVIS_CURSOR) == BST_CHECKED ? 0 : 1;
            EndDialog(dialeg, LOWORD(wparam) == IDOK ? 1 : 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Only the two leading digits count: "03.51" gives 3, "02.50" gives 2, and "3.51" without its zero
// gives 0, as does a null text.
int InterpretaVersioODBCDriver(const char *text)
{
    if (!text) return 0;
    if (strncmp(text, "03", 2) == 0) return 3;
    if (strncmp(text, "02", 2) == 0) return 2;
    return 0;
}

uint32_t DonaVersioODBCDriver(CONNEXIO_ODBC *con)
{
    if (!con) return 3;
    // Zero means not asked yet. The fallback 3 is stored too, so a driver with an unreadable
    // version is asked, and reported, just once per connection.
    if (con->Versio_ODBC_suportada != 0) return con->Versio_ODBC_suportada;
    char text[MIDA_TEXT_TREBALL_ODBC] = {0};
    SQLSMALLINT longitud = 0;
    SQLRETURN r = SQLGetInfo(con->hdbc, SQL_DRIVER_ODBC_VER, text, sizeof text, &longitud);
    if (r != SQL_SUCCESS) InformaErrorODBC(nullptr, con->hdbc, nullptr);
    // SQL_SUCCESS_WITH_INFO has been reported above, but its text is still read; only a real
    // failure skips the parsing.
    int versio = SQL_SUCCEEDED(r) ? InterpretaVersioODBCDriver(text) : 0;
    if (versio == 0)
    {
        MostraInformacio("No_determinat_versio_odbc_driver");
        versio = 3;
    }
    con->Versio_ODBC_suportada = static_cast<uint32_t>(versio);
    return con->Versio_ODBC_suportada;
}

// The order of the tests is the order of preference, since a driver usually sets several bits. A
// mask of 17 (static 16 plus forward-only 1) gives the static cursor. Mixed comes last because it
// is served as keyset-driven, and only when no plainer option is there.
int TriaTipusCursorSegonsOpcionsODBC(uint32_t opcions)
{
    if (opcions & SQL_SO_DYNAMIC) return SQL_CURSOR_DYNAMIC;
    if (opcions & SQL_SO_KEYSET_DRIVEN) return SQL_CURSOR_KEYSET_DRIVEN;
    if (opcions & SQL_SO_STATIC) return SQL_CURSOR_STATIC;
    if (opcions & SQL_SO_FORWARD_ONLY) return SQL_CURSOR_FORWARD_ONLY;
    if (opcions & SQL_SO_MIXED) return SQL_CURSOR_KEYSET_DRIVEN;
    AvisaCursorDesconegut();
    return SQL_CURSOR_FORWARD_ONLY;
}

// Tested from optimistic by values down to read-only: a mask of 3 (lock 2 plus read-only 1) gives
// SQL_CONCUR_LOCK. Zero is free to mean none because no SQL_CONCUR_ value is 0.
uint32_t TriaConcurrenciaSegonsMascaraODBC(uint32_t mascara)
{
    // The SQL_CA2_..._CONCURRENCY bits of ODBC 3 and the SQL_SCCO_... bits of ODBC 2 agree.
    if (mascara & SQL_CA2_OPT_VALUES_CONCURRENCY) return SQL_CONCUR_VALUES;
    if (mascara & SQL_CA2_OPT_ROWVER_CONCURRENCY) return SQL_CONCUR_ROWVER;
    if (mascara & SQL_CA2_LOCK_CONCURRENCY) return SQL_CONCUR_LOCK;
    if (mascara & SQL_CA2_READ_ONLY_CONCURRENCY) return SQL_CONCUR_READ_ONLY;
    return 0;
}

int DonaConcurrenciesCursorODBC(SQLHDBC connexio, uint32_t *mascara, uint32_t versio, int tipus_cursor)
{
    SQLUSMALLINT tipus_info;
    // ODBC 2 has one concurrency mask for the whole driver, so tipus_cursor plays no part here;
    // ODBC 3 keeps one for each cursor type.
    if (versio == 2)
        tipus_info = SQL_SCROLL_CONCURRENCY;
    else if (versio == 3)
    {
        switch (tipus_cursor)
        {
        case SQL_CURSOR_DYNAMIC:
            tipus_info = SQL_DYNAMIC_CURSOR_ATTRIBUTES2;
            break;
        case SQL_CURSOR_KEYSET_DRIVEN:
            tipus_info = SQL_KEYSET_CURSOR_ATTRIBUTES2;
            break;
        case SQL_CURSOR_FORWARD_ONLY:
            tipus_info = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2;
            break;
        case SQL_CURSOR_STATIC:
            tipus_info = SQL_STATIC_CURSOR_ATTRIBUTES2;
            break;
        default:
            MostraError("KX ODBC error 2720: Cursor type module");
            return 0;
        }
    }
    else
    {
        MostraError("KX ODBC error 2752: Cursor type module");
        return 0;
    }
    SQLUINTEGER valor = 0;
    SQLRETURN r = SQLGetInfo(connexio, tipus_info, &valor, sizeof valor, nullptr);
    // Stricter than SQL_SUCCEEDED: SQL_SUCCESS_WITH_INFO also ends in failure. The caller's mask
    // is written only on success, so it keeps its earlier value otherwise.
    if (r != SQL_SUCCESS)
    {
        InformaErrorODBC(nullptr, connexio, nullptr);
        return 0;
    }
    if (mascara) *mascara = valor;
    return 1;
}

int FixaConcurrenciaODBC(SQLHSTMT sentencia, uint32_t mascara, uint32_t versio)
{
    if (versio != 2 && versio != 3)
    {
        MostraError("KX ODBC error 2684: Cursor type module");
        return 0;
    }
    uint32_t concurrencia = TriaConcurrenciaSegonsMascaraODBC(mascara);
    if (concurrencia == 0)
    {
        if (versio == 2)
        {
            MostraError("KX ODBC error 2678: Cursor type module");
            return 0;
        }
        // An ODBC 3 driver that answers an empty mask is accepted, and the statement keeps its
        // default concurrency. A mask with only other bits, such as 16, is an error that shows the
        // number.
        if (mascara == 0) return 1;
        char text[MIDA_TEXT_TREBALL_ODBC];
        snprintf(text, sizeof text, "KX ODBC error 2620: Cursor type module (%lu)",
                 static_cast<unsigned long>(mascara));
        MostraError(text);
        return 0;
    }
    FixaAtributSentencia(sentencia, SQL_ATTR_CONCURRENCY, concurrencia);
    return 1;
}

bool EsSGBDCursorEstaticODBC(const char *nom_sgbd)
{
    // These two serve scrolling and updates poorly through their drivers.
    return nom_sgbd &&
           (ComparaInsensible(nom_sgbd, "ORACLE") == 0 || ComparaInsensible(nom_sgbd, "INFORMIX") == 0);
}

int TriaTipusCursorODBC(SQLHDBC connexio, SQLHSTMT sentencia, CONNEXIO_ODBC *con)
{
    if (!con) return 0;
    uint32_t versio = DonaVersioODBCDriver(con);
    SQLUINTEGER opcions = 0;
    if (SQLGetInfo(connexio, SQL_SCROLL_OPTIONS, &opcions, sizeof opcions, nullptr) != SQL_SUCCESS)
    {
        InformaErrorODBC(nullptr, connexio, nullptr);
        // With the options at 0 the choice below falls to the warning and a forward-only cursor,
        // so a failed question does not stop the statement.
        opcions = 0;
    }
    int tipus = TriaTipusCursorSegonsOpcionsODBC(opcions);
    FixaAtributSentencia(sentencia, SQL_ATTR_CURSOR_TYPE, static_cast<SQLULEN>(tipus));
    uint32_t mascara = 0;
    if (!DonaConcurrenciesCursorODBC(connexio, &mascara, versio, tipus)) return 0;
    if (!FixaConcurrenciaODBC(sentencia, mascara, versio)) return 0;
    // This has to follow the general choice, because it overwrites both attributes just set. It is
    // reached only if the concurrency steps worked.
    if (EsSGBDCursorEstaticODBC(con->DBMS_Nom))
    {
        FixaAtributSentencia(sentencia, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
        FixaAtributSentencia(sentencia, SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    }
    return 1;
}
