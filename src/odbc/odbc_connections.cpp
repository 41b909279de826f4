/*
 * Builds, uses and tears down a BD_ODBC, which owns an environment handle, an array of connections
 * and, within each connection, an array of statement handles. Opening follows a fixed order:
 * object and environment, connection record and handle, cursor setting, driver connection, source
 * information, driver version check, first statement. Calls that act on a connection take its
 * index, which DonaConnexio or a similar check validates. Release runs the opposite way:
 * statements, then connections, then the environment. Result conventions differ: creating,
 * connecting and statement calls give 1 when done, while the transaction calls and two of the
 * openers give 0.
 */
#include "odbc/odbc_connections.h"

#include "general/growable_array.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_cursors.h"
#include "odbc/odbc_data_types.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_driver_versions.h"
#include "odbc/odbc_file_sources.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Size of the first buffer of a completed connection text.
#define MIDA_CONNEXIO_COMPLETA 513
// Line reported with the internal error of a completed text asked for twice.
#define LINIA_ERROR_CONNEXIO_COMPLETA 2669L

// The result points into the Connexio array, so it must not be kept across a call that appends a
// connection, since growing the array can move it. A valid index may still name a disconnected
// record, whose hdbc is null.
CONNEXIO_ODBC *DonaConnexio(BD_ODBC *bd, uint16_t i_con)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return nullptr;
    }
    if (i_con >= bd->Num_Connec || !bd->Connexio)
    {
        MostraErrorMissatge(msg_general::Index_connexio_ODBC_fora_rang);
        return nullptr;
    }
    return &bd->Connexio[i_con];
}

namespace
{
// A heap copy of a text read from ODBC when it is not empty; false when memory ran out.
bool GuardaTextInfo(char **desti, char *text)
{
    // An empty text leaves the field as it was, null in a fresh record, so null stands for a value
    // the source did not give. A field that is already set would be overwritten without being
    // freed.
    if (!text[0]) return true;
    TextDesDeODBC(text);
    *desti = strdup(text);
    if (!*desti)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

void AlliberaDriverODBCArray(BD_ODBC *bd)
{
    // The driver count is signed and the array may be missing; both are tested on each turn, so an
    // object that never listed its drivers passes through without work.
    for (int16_t i = bd->NDrivers; bd->Driver && i > 0; i--)
        AlliberaDriverODBC(&bd->Driver[i - 1]);
    free(bd->Driver);
    bd->Driver = nullptr;
    bd->NDrivers = 0;
}
} // namespace

// On every failure path the handle is null again, so the caller can test it or release the object
// without freeing a dead handle.
int CreaEntornODBC(SQLHENV *entorn)
{
    *entorn = SQL_NULL_HENV;
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, entorn);
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(*entorn, nullptr, nullptr);
        *entorn = SQL_NULL_HENV;
        return 0;
    }
    // ODBC refuses to allocate a connection handle on an environment whose version has not been
    // declared, so this comes before anything else is done with it.
    r = SQLSetEnvAttr(*entorn, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(r))
    {
        // Diagnostics are kept in the handle itself, so they have to be read before it is freed.
        InformaErrorODBC(*entorn, nullptr, nullptr);
        SQLFreeHandle(SQL_HANDLE_ENV, *entorn);
        *entorn = SQL_NULL_HENV;
        return 0;
    }
    return 1;
}

int CreaBDODBC(BD_ODBC **bd)
{
    if (*bd)
    {
        MostraErrorMissatge(msg_general::BD_ODBC_ja_existent);
        return 0;
    }
    *bd = static_cast<BD_ODBC *>(calloc(1, sizeof **bd));
    if (!*bd)
    {
        MostraSenseMemoria();
        return 0;
    }
    if (!CreaEntornODBC(&(*bd)->henv))
    {
        // The object came zeroed from calloc and its henv is null again, so the general release
        // works on it half built: no connections to close, no environment to free.
        AlliberaBDODBC(*bd);
        *bd = nullptr;
        return 0;
    }
    return 1;
}

// ODBC does not free an environment that still has connection handles, so the connections go
// first, from last to first. The object itself is freed too, which leaves the caller's pointer
// dangling until it is cleared.
void AlliberaBDODBC(BD_ODBC *bd)
{
    if (!bd) return;
    while (bd->Num_Connec > 0)
    {
        // The count drops after the call because DesconnectaODBC looks the record up by index:
        // with 3 connections it gets index 2, which is in range only while Num_Connec is still 3.
        DesconnectaODBC(bd, static_cast<uint16_t>(bd->Num_Connec - 1));
        bd->Num_Connec--;
    }
    free(bd->Connexio);
    bd->Connexio = nullptr;
    if (bd->henv && !SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_ENV, bd->henv)))
        InformaErrorODBC(bd->henv, nullptr, nullptr);
    bd->henv = SQL_NULL_HENV;
    AlliberaConsultesODBC(bd);
    AlliberaDriverODBCArray(bd);
    free(bd);
}

// Has to run between allocating the connection handle and connecting, because the driver manager
// accepts the cursor library choice only before the connection is made. The record must already
// hold the DSN path, which is read here to find the driver.
void FixaCursorsODBC(BD_ODBC *bd, uint16_t i_con)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return;
    SQLULEN valor = SQL_CUR_USE_IF_NEEDED;
    uint32_t plataforma = 0, versio = 0;
    DonaVersioWindows(&plataforma, &versio);
    bool nt_6_0_o_6_1 =
        plataforma == VER_PLATFORM_WIN32_NT && (versio == VERSIO_WINVISTA || versio == VERSIO_WIN2008 ||
                                                versio == VERSIO_WIN7 || versio == VERSIO_WIN2008R2);
    // Without a DSN file there is no driver name to look up, so such a connection keeps
    // SQL_CUR_USE_IF_NEEDED on these systems too.
    if (nt_6_0_o_6_1 && con->szNomFitxerDSN[0])
    {
        // The Access driver of these systems needs the driver manager's own cursors.
        char driver[MIDA_TEXT_TREBALL_ODBC];
        LlegeixCadenaINI("ODBC", "DRIVER", "", driver, sizeof driver, con->szNomFitxerDSN);
        if (driver[0] && CercaSubcadenaInsensible(driver, "Access")) valor = SQL_CUR_USE_ODBC;
    }
    SQLRETURN r = SQLSetConnectAttr(con->hdbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(valor),
                                    SQL_IS_UINTEGER);
    // A refused setting is reported and nothing more; the function returns no result, so the
    // caller goes on to connect with the driver manager's default.
    if (!SQL_SUCCEEDED(r)) InformaErrorODBC(nullptr, con->hdbc, nullptr);
}

int DonaInfoConnexioODBC(BD_ODBC *bd, uint16_t i_con, int16_t tipus_info, void *buffer, int16_t mida,
                         int16_t *longitud)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    if (tipus_info == SQL_IDENTIFIER_QUOTE_CHAR)
    {
        // The quote character is read into a local buffer because the driver returns a terminated
        // string, while the caller may offer a single byte. Just the first character is handed
        // over, without a terminator, and a failure here shows no message.
        char cometa[70] = {0};
        SQLRETURN r = SQLGetInfo(con->hdbc, SQL_IDENTIFIER_QUOTE_CHAR, cometa, sizeof cometa, nullptr);
        if (!SQL_SUCCEEDED(r)) return 0;
        if (buffer && mida > 0) *static_cast<char *>(buffer) = cometa[0];
        return 1;
    }
    SQLSMALLINT l = 0;
    SQLRETURN r = SQLGetInfo(con->hdbc, static_cast<SQLUSMALLINT>(tipus_info), buffer, mida, &l);
    // The length is the one the driver reports, which for a text can exceed mida when the value
    // was truncated.
    if (longitud) *longitud = l;
    if (r == SQL_SUCCESS) return 1;
    // SQL_SUCCESS_WITH_INFO also comes through here: its diagnostics are shown, yet the call
    // counts as done.
    InformaRetornODBC(r);
    InformaErrorODBC(nullptr, con->hdbc, nullptr);
    return r == SQL_SUCCESS_WITH_INFO ? 1 : 0;
}

// A value that the driver does not give is left null and does not count as failure; the result is
// 0 for a bad index or when memory runs out. Name, catalog and user are stored one after another,
// so an early return keeps those already read.
int LlegeixInfoSGBDODBC(BD_ODBC *bd, uint16_t i_con)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    char nom[MIDA_CAMI] = {0};
    if (DonaInfoConnexioODBC(bd, i_con, SQL_DBMS_NAME, nom, sizeof nom, nullptr) &&
        !GuardaTextInfo(&con->DBMS_Nom, nom))
        return 0;

    uint16_t maxim = 0;
    if (!DonaInfoConnexioODBC(bd, i_con, SQL_MAX_CATALOG_NAME_LEN, &maxim, sizeof maxim, nullptr)) maxim = 0;
    // ODBC answers 0 when the length has no limit or is unknown, and a failed query is also turned
    // into 0; both cases fall back to a buffer of MIDA_CAMI bytes.
    size_t mida = maxim == 0 ? MIDA_CAMI : maxim;
    char *text = static_cast<char *>(calloc(mida, 1));
    if (!text)
    {
        MostraSenseMemoria();
        return 0;
    }
    SQLINTEGER longitud = 0;
    SQLRETURN r = SQLGetConnectAttr(con->hdbc, SQL_ATTR_CURRENT_CATALOG, text, static_cast<SQLINTEGER>(mida),
                                    &longitud);
    // A catalog that cannot be read leaves ok true and DB_Nom null, since some sources have no
    // catalogs; running out of memory for the copy is what makes it false.
    bool ok = !SQL_SUCCEEDED(r) || GuardaTextInfo(&con->DB_Nom, text);
    free(text);
    if (!ok) return 0;

    maxim = 0;
    if (!DonaInfoConnexioODBC(bd, i_con, SQL_MAX_USER_NAME_LEN, &maxim, sizeof maxim, nullptr)) maxim = 0;
    // The driver's limit excludes the terminator, so a maximum of 30 characters gives a buffer of
    // 31 bytes.
    mida = maxim == 0 ? MIDA_CAMI : static_cast<size_t>(maxim) + 1;
    text = static_cast<char *>(calloc(mida, 1));
    if (!text)
    {
        MostraSenseMemoria();
        return 0;
    }
    ok = !DonaInfoConnexioODBC(bd, i_con, SQL_USER_NAME, text, static_cast<int16_t>(mida), nullptr) ||
         GuardaTextInfo(&con->Usuari, text);
    free(text);
    return ok ? 1 : 0;
}

// An object with its environment, else false after message 8040 or the one for no environment.
static bool TeEntorn(const BD_ODBC *bd)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return false;
    }
    if (!bd->henv)
    {
        MostraErrorMissatge(msg_general::BD_ODBC_sense_entorn);
        return false;
    }
    return true;
}

// Appends a connection record, connects it and fills in its source information. When the completed
// text is wanted and does not fit, the whole connection is made again with a larger buffer. A
// failure after the record was added leaves it counted in Num_Connec, and AlliberaBDODBC disposes
// of it later.
int ConnectaTextODBC(BD_ODBC *bd, const std::string &text_connexio, const char *cami_registre,
                     char **connexio_completa, uint8_t vol_completa, HWND)
{
    if (!TeEntorn(bd)) return 0;
    SQLSMALLINT mida_completa = 0;
    if (vol_completa == 1)
    {
        // The buffer is allocated here, so the caller has to supply a place for the pointer and
        // that pointer must be null; otherwise an earlier text would be lost.
        if (!connexio_completa || *connexio_completa)
        {
            ErrorIntern(LINIA_ERROR_CONNEXIO_COMPLETA, "odbc_c");
            return 0;
        }
        *connexio_completa = static_cast<char *>(calloc(MIDA_CONNEXIO_COMPLETA, 1));
        if (!*connexio_completa)
        {
            MostraSenseMemoria();
            return 0;
        }
        mida_completa = MIDA_CONNEXIO_COMPLETA;
    }
    // Undoes the allocation above on the error paths that call it, and does nothing when no
    // completed text was asked for, as connexio_completa may then be null.
    auto deixa_completa = [&]()
    {
        if (vol_completa != 1) return;
        free(*connexio_completa);
        *connexio_completa = nullptr;
    };

    uint16_t capacitat = bd->Num_Connec;
    if (!AmpliaVector(bd->Connexio, capacitat, static_cast<size_t>(bd->Num_Connec) + 1, 1))
    {
        deixa_completa();
        return 0;
    }
    uint16_t i_con = bd->Num_Connec++;
    // The new element has undefined contents until cleared. DesconnectaODBC decides what to free
    // by testing these pointers and counts, so they have to be zero before the first step that can
    // fail.
    memset(&bd->Connexio[i_con], 0, sizeof bd->Connexio[i_con]);

    for (;;)
    {
        // Fetched again on each turn along with a new handle, because a retry comes after
        // DesconnectaODBC has zeroed the record.
        CONNEXIO_ODBC *con = &bd->Connexio[i_con];
        SQLRETURN r = SQLAllocHandle(SQL_HANDLE_DBC, bd->henv, &con->hdbc);
        if (!SQL_SUCCEEDED(r))
        {
            InformaRetornODBC(r);
            // When the allocation yields no handle, ODBC leaves the diagnostics on the parent, so
            // the environment is queried instead of the connection.
            InformaErrorODBC(con->hdbc ? SQL_NULL_HENV : bd->henv, con->hdbc, nullptr);
            con->hdbc = SQL_NULL_HDBC;
            deixa_completa();
            return 0;
        }
        if (r == SQL_SUCCESS_WITH_INFO) InformaErrorODBC(nullptr, con->hdbc, nullptr);
        CopiaCadenaLimitada(con->szNomFitxerDSN, cami_registre ? cami_registre : "",
                            sizeof con->szNomFitxerDSN);
        // Comes after the DSN path is stored, which it reads, and before SQLDriverConnect, after
        // which the setting would come too late.
        FixaCursorsODBC(bd, i_con);
        // The window is not handed over: this driver manager reads that argument as its own
        // prompt record, and a file data source here never needs a prompt.
        SQLSMALLINT longitud = 0;
        r = SQLDriverConnect(con->hdbc, nullptr,
                             reinterpret_cast<SQLCHAR *>(const_cast<char *>(text_connexio.c_str())), SQL_NTS,
                             reinterpret_cast<SQLCHAR *>(vol_completa == 1 ? *connexio_completa : nullptr),
                             mida_completa, &longitud, SQL_DRIVER_COMPLETE);
        // The driver reports the full length even when it truncates. A text of 600 characters
        // against 513 bytes leads to a buffer of 601 and another attempt, where 600 is below 601
        // and the test ends the retries. The INT16_MAX bound keeps longitud + 1 within
        // SQLSMALLINT.
        if (vol_completa == 1 && SQL_SUCCEEDED(r) && longitud >= mida_completa && longitud < INT16_MAX)
        {
            char *mes = static_cast<char *>(realloc(*connexio_completa, static_cast<size_t>(longitud) + 1));
            if (!mes)
            {
                MostraSenseMemoria();
                deixa_completa();
                return 0;
            }
            *connexio_completa = mes;
            mida_completa = static_cast<SQLSMALLINT>(longitud + 1);
            // The connection that was just made is dropped, since the completed text is returned
            // only by connecting. The record stays in place, so the retry uses the same i_con.
            if (!DesconnectaODBC(bd, i_con))
            {
                deixa_completa();
                return 0;
            }
            continue;
        }
        if (!SQL_SUCCEEDED(r))
        {
            InformaErrorODBC(nullptr, con->hdbc, nullptr);
            return 0;
        }
        break;
    }
    // Converted once the text is final; a text discarded for a retry is never converted.
    if (vol_completa == 1) TextDesDeODBC(*connexio_completa);
    // The result is not used: missing names do not undo a connection that already works.
    LlegeixInfoSGBDODBC(bd, i_con);
    char delimitador = '"';
    // The call may have failed before writing anything, so the ODBC default of a double quote is
    // set again. This character is what the connection keeps for delimiting identifiers.
    if (!DonaInfoConnexioODBC(bd, i_con, SQL_IDENTIFIER_QUOTE_CHAR, &delimitador, 1, nullptr))
        delimitador = '"';
    bd->Connexio[i_con].DelimitadorCampSQL = delimitador;
    return 1;
}

// Turns the file path and credentials into a connection text and leaves the connecting to
// ConnectaTextODBC. The path is converted for the FILEDSN attribute, while the record receives
// cami_dsn unchanged.
int ConnectaODBC(BD_ODBC *bd, const char *cami_dsn, const char *usuari, const char *contrasenya,
                 char **connexio_completa, uint8_t vol_completa, HWND finestra)
{
    if (!TeEntorn(bd)) return 0;
    std::string posix;
    if (!CamiAODBC(cami_dsn, posix))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_dsn ? cami_dsn : "");
        return 0;
    }
    // The file is checked before any text is built from it, and a nonzero result ends the attempt
    // with no connection record added.
    if (ComprovaFitxerDSNSegurODBC(cami_dsn) != 0) return 0;
    // Keys and values, never a text split again: a value that could add an attribute is refused.
    std::string text;
    if (AfegeixAtributConnexioODBC(text, "FILEDSN", posix, false)) return 0;
    // A null user or password leaves its attribute out, whereas an empty string is still passed on
    // to be added. A nonzero result means the attribute was not accepted, and nothing is
    // connected.
    if (usuari && AfegeixAtributConnexioODBC(text, "UID", TextAODBC(usuari), true)) return 0;
    if (contrasenya && AfegeixAtributConnexioODBC(text, "PWD", TextAODBC(contrasenya), true)) return 0;
    return ConnectaTextODBC(bd, text, cami_dsn, connexio_completa, vol_completa, finestra);
}

int DonaFuncionsODBC(BD_ODBC *bd, uint16_t i_con, uint16_t funcio, uint16_t **funcions)
{
    if (!funcions || *funcions)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    // The ODBC 3 bitmap takes 250 entries; the ODBC 2 list 100; one function one.
    size_t n = funcio == SQL_API_ODBC3_ALL_FUNCTIONS ? SQL_API_ODBC3_ALL_FUNCTIONS_SIZE
                                                     : (funcio == SQL_API_ALL_FUNCTIONS ? 100 : 1);
    *funcions = static_cast<uint16_t *>(calloc(n, sizeof **funcions));
    if (!*funcions)
    {
        MostraSenseMemoria();
        return 0;
    }
    // SQLGetFunctions takes no buffer length and fills as many entries as funcio implies, so the
    // array must already have the matching size. On success the caller owns it and frees it.
    SQLRETURN r = SQLGetFunctions(con->hdbc, funcio, *funcions);
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(nullptr, con->hdbc, nullptr);
        free(*funcions);
        *funcions = nullptr;
        return 0;
    }
    return 1;
}

// ODBC has no call to begin a transaction: with auto-commit off, the next statement on the
// connection opens one. It lasts until AcabaTransaccioODBC, and covers all the statements of this
// connection.
int IniciaTransaccioODBC(BD_ODBC *bd, uint16_t i_con)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 1;
    SQLRETURN r = SQLSetConnectAttr(con->hdbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(nullptr, con->hdbc, nullptr);
        return 1;
    }
    return 0;
}

// The value of tipus_final goes straight to SQLEndTran, so it is SQL_COMMIT or SQL_ROLLBACK. The
// transaction is ended before auto-commit returns, because switching it on with work pending would
// commit that work, even when a rollback was asked for.
int AcabaTransaccioODBC(BD_ODBC *bd, uint16_t i_con, uint16_t tipus_final)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 1;
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, con->hdbc, static_cast<SQLSMALLINT>(tipus_final));
    if (!SQL_SUCCEEDED(r))
    {
        // Auto-commit stays off: switching it on now would commit what just failed to end.
        InformaErrorODBC(nullptr, con->hdbc, nullptr);
        return 1;
    }
    r = SQLSetConnectAttr(con->hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          SQL_IS_UINTEGER);
    // The transaction has already ended at this point, so a 1 from here means that the connection
    // is still in manual commit mode, not that the work is undecided.
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(nullptr, con->hdbc, nullptr);
        return 1;
    }
    return 0;
}

// Statements are freed first, as they depend on the connection handle. If one cannot be freed, the
// function stops with the connection open; those already freed have left the count, so a later
// call resumes at the one that failed.
int DesconnectaODBC(BD_ODBC *bd, uint16_t i_con)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    while (con->NSentencies > 0)
    {
        SQLHSTMT &sentencia = con->hstmt[con->NSentencies - 1];
        if (sentencia)
        {
            if (!SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, sentencia)))
            {
                InformaErrorODBC(nullptr, nullptr, sentencia);
                return 0;
            }
            sentencia = SQL_NULL_HSTMT;
        }
        con->NSentencies--;
    }
    free(con->hstmt);
    con->hstmt = nullptr;
    if (con->hdbc)
    {
        // From here on failures are reported but do not stop the release, so the memory of the
        // record is freed even if the driver complains.
        if (!SQL_SUCCEEDED(SQLDisconnect(con->hdbc))) InformaErrorODBC(nullptr, con->hdbc, nullptr);
        if (!SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_DBC, con->hdbc)))
            InformaErrorODBC(nullptr, con->hdbc, nullptr);
        con->hdbc = SQL_NULL_HDBC;
    }
    if (con->TaulaCataleg)
    {
        for (uint16_t i = con->NTaulesCataleg; i > 0; i--)
            AlliberaTaulaODBC(&con->TaulaCataleg[i - 1]);
        free(con->TaulaCataleg);
        con->TaulaCataleg = nullptr;
    }
    con->NTaulesCataleg = 0;
    // Needs the record's index and its current contents, so it runs before the record is cleared.
    AlliberaTipusConnexioODBC(bd, i_con);
    free(con->DB_Nom);
    free(con->DBMS_Nom);
    free(con->Usuari);
    free(con->SeparadorDecimal);
    free(con->SeparadorMilers);
    // The zeroed record keeps its place, which preserves the indexes of the other connections. A
    // second call on it finds nothing to free and returns 1.
    memset(con, 0, sizeof *con);
    return 1;
}

// The returned pointer belongs to the connection record: the caller must not free it, and it stops
// being valid when that connection is released or the array moves.
const char *DonaNomBDODBC(BD_ODBC *bd)
{
    if (bd && bd->Connexio && bd->Num_Connec > 0)
    {
        CONNEXIO_ODBC *con = &bd->Connexio[0];
        if (con->szNomFitxerDSN[0]) return con->szNomFitxerDSN;
        if (con->DB_Nom && con->DB_Nom[0]) return con->DB_Nom;
    }
    MostraError("DataBase name not found");
    return "";
}

// On a null argument nothing is written to desti. In the other failures desti receives a
// diagnostic instead of a name, so the result has to be checked before using it.
int DonaNomFontUnicaODBC(char *desti, BD_ODBC *bd)
{
    if (!desti || !bd) return 1;
    if (bd->Num_Connec != 1 || bd->NConsultesSQL != 1 || !bd->Connexio)
    {
        snprintf(desti, MIDA_CAMI, "%s --> [Num_Connec!=1 || NConsultesSQL!=1]",
                 DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    if (!EsCadenaEnBlanc(con->szNomFitxerDSN))
    {
        CopiaCadenaLimitada(desti, con->szNomFitxerDSN, MIDA_CAMI);
        return 0;
    }
    if (!con->DB_Nom)
    {
        snprintf(desti, MIDA_CAMI, "%s --> !DSN && [DB_Nom==NULL && szNomFitxerDSN==\"\"]",
                 DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    CopiaCadenaLimitada(desti, con->DB_Nom, MIDA_CAMI);
    return 0;
}

int CreaSentenciaODBC(BD_ODBC *bd, uint16_t i_con, int16_t i_sent, uint16_t *i_nova)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    // Stricter than DonaConnexio: a record that was disconnected is still in range but has a null
    // hdbc, and no statement can be allocated on it.
    if (i_con >= bd->Num_Connec || !bd->Connexio || !bd->Connexio[i_con].hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return 0;
    }
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    uint16_t index;
    // With 3 slots, both -1 and 3 append a statement at index 3, while 1 takes the other branch
    // and refills slot 1 if it is empty.
    if (i_sent == -1 || i_sent == con->NSentencies)
    {
        uint16_t capacitat = con->NSentencies;
        if (!AmpliaVector(con->hstmt, capacitat, static_cast<size_t>(con->NSentencies) + 1, 1)) return 0;
        index = con->NSentencies++;
        con->hstmt[index] = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con->hdbc, &con->hstmt[index])))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_sentencia_ODBC);
            // The diagnostics are read while the slot still exists, before the array shrinks; with
            // no statement handle they belong to the connection.
            InformaErrorODBC(nullptr, con->hstmt[index] ? SQL_NULL_HDBC : con->hdbc, con->hstmt[index]);
            con->NSentencies--;
            // The last slot is freed explicitly because realloc to size 0 has no portable meaning.
            // When shrinking fails, the old, larger block remains valid and stays in use.
            if (con->NSentencies == 0)
            {
                free(con->hstmt);
                con->hstmt = nullptr;
            }
            else if (SQLHSTMT *menys =
                         static_cast<SQLHSTMT *>(realloc(con->hstmt, con->NSentencies * sizeof *menys)))
                con->hstmt = menys;
            return 0;
        }
    }
    else
    {
        if (i_sent < 0 || i_sent > con->NSentencies)
        {
            MostraErrorMissatge(msg_general::Index_sentencia_ODBC_fora_rang);
            return 0;
        }
        index = static_cast<uint16_t>(i_sent);
        // A live handle in the slot is never replaced, since overwriting it would lose the
        // statement without freeing it.
        if (con->hstmt[index])
        {
            MostraErrorMissatge(msg_general::Sentencia_ODBC_incorrecta);
            return 0;
        }
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con->hdbc, &con->hstmt[index])))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_sentencia_ODBC);
            InformaErrorODBC(nullptr, con->hstmt[index] ? SQL_NULL_HDBC : con->hdbc, con->hstmt[index]);
            con->hstmt[index] = SQL_NULL_HSTMT;
            return 0;
        }
    }
    // The cursor type is chosen while the statement is new, because ODBC does not let it change
    // once a cursor is open.
    TriaTipusCursorODBC(con->hdbc, con->hstmt[index], con);
    if (i_nova) *i_nova = index;
    return 1;
}

int AlliberaSentenciaODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint8_t mode)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    if (i_sent >= con->NSentencies)
    {
        MostraErrorMissatge(msg_general::Index_sentencia_ODBC_fora_rang);
        return 0;
    }
    SQLHSTMT &sentencia = con->hstmt[i_sent];
    // A slot already dropped counts as done, so releasing it twice does no harm.
    if (!sentencia) return 1;
    // Mode 1 equals SQL_DROP, which ODBC 3 replaces with SQLFreeHandle. The slot becomes null but
    // the count stays, so other statement indexes hold and CreaSentenciaODBC can refill it. Modes
    // such as SQL_CLOSE keep the handle alive.
    if (mode == 1)
    {
        if (!SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, sentencia)))
        {
            InformaErrorODBC(nullptr, nullptr, sentencia);
            return 0;
        }
        sentencia = SQL_NULL_HSTMT;
        return 1;
    }
    if (!SQL_SUCCEEDED(SQLFreeStmt(sentencia, mode)))
    {
        InformaErrorODBC(nullptr, nullptr, sentencia);
        return 0;
    }
    return 1;
}

int AlliberaSentenciaODBCPerHandle(BD_ODBC *bd, uint16_t i_con, SQLHSTMT sentencia, uint8_t mode)
{
    CONNEXIO_ODBC *con = DonaConnexio(bd, i_con);
    if (!con) return 0;
    // A null handle skips the loop and ends in the error; otherwise it would match the first
    // dropped slot.
    for (uint16_t i = 0; sentencia && i < con->NSentencies; i++)
        if (con->hstmt[i] == sentencia) return AlliberaSentenciaODBC(bd, i_con, i, mode);
    MostraErrorMissatge(msg_general::Index_sentencia_ODBC_fora_rang);
    return 0;
}

int ObreFontDadesODBC(BD_ODBC **bd, const char *cami_dsn, const char *usuari, const char *contrasenya,
                      char **connexio_completa, uint8_t vol_completa, HWND finestra)
{
    // If the caller's pointer was not null, this fails and the existing object is left untouched;
    // the release at the end applies to an object created here.
    if (!CreaBDODBC(bd)) return 1;
    char *absolut = static_cast<char *>(malloc(MIDA_CAMI));
    if (!absolut) MostraSenseMemoria();
    const char *cami = cami_dsn;
    // Without memory, or if the path cannot be made absolute, the path is used as the caller gave
    // it.
    if (absolut && cami_dsn && DonaCamiAbsolut(absolut, cami_dsn)) cami = absolut;
    int connectat;
    {
        // Relative paths inside the data source resolve against its own folder.
        DIRECTORI_ACTUAL_ODBC carpeta(cami ? DonaDirectoriDeCami(cami) : nullptr);
        connectat = ConnectaODBC(*bd, cami, usuari, contrasenya, connexio_completa, vol_completa, finestra);
    }
    free(absolut);
    // Index 0 is this connection because the object was created just above. The version check
    // needs a live connection, and the first statement is made only if it passes.
    if (connectat && ComprovaVersioDriverODBC((*bd)->Connexio[0].hdbc) &&
        CreaSentenciaODBC(*bd, 0, -1, nullptr))
        return 0;
    AlliberaBDODBC(*bd);
    *bd = nullptr;
    return 1;
}

int ObreFitxerBDODBC(BD_ODBC **bd, const char *cami)
{
    if (!CreaBDODBC(bd)) return 1;
    if (ConnectaFitxerBDODBC(*bd, cami) && ComprovaVersioDriverODBC((*bd)->Connexio[0].hdbc) &&
        CreaSentenciaODBC(*bd, 0, -1, nullptr))
        return 0;
    AlliberaBDODBC(*bd);
    *bd = nullptr;
    return 1;
}

int ObreFontDadesODBCSenseFitxer(BD_ODBC **bd)
{
    if (!*bd && !CreaBDODBC(bd)) return 0;
    // Taken before connecting, because the new connection is appended at the current count: with 2
    // connections already open, the new one gets index 2.
    uint16_t i_con = (*bd)->Num_Connec;
    if (!ConnectaFitxerBDODBC(*bd, nullptr)) return 0;
    if (!ComprovaVersioDriverODBC((*bd)->Connexio[i_con].hdbc)) return 0;
    return CreaSentenciaODBC(*bd, i_con, -1, nullptr);
}
