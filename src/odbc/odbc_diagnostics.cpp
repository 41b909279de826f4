/*
 * Turns failed ODBC calls into message boxes. InformaErrorODBC walks the records of one handle and
 * InformaErrorInstalladorODBC walks the installer library's error list; both pass a code and a
 * text to MostraRegistre, which converts, masks and shows them. A return code that brings no
 * record goes to InformaRetornODBC, which needs no handle. Nothing is returned, so the caller
 * keeps its own failure result.
 */
#include "odbc/odbc_diagnostics.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/odbc_texts.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Five characters of SQLSTATE and the closing zero.
#define MIDA_ESTAT_DIAGNOSTIC 6
#define MIDA_MISSATGE_DIAGNOSTIC 512

namespace
{
// Shows "\n<a> -> <b>" converted to the internal set; a password a driver may echo is masked.
void MostraRegistre(const char *a, char *missatge)
{
    // The conversion works in place in the caller's buffer and comes first, so the masking reads
    // text already in the internal set.
    TextDesDeODBC(missatge);
    std::string text = std::string("\n") + a + " -> " + EmmascaraContrasenyesODBC(missatge);
    MostraError(text.c_str());
}
} // namespace

void InformaRetornODBC(int16_t codi)
{
    switch (codi)
    {
    case SQL_SUCCESS:
        MostraInformacio("SQL_SUCCESS\n");
        break;
    case SQL_SUCCESS_WITH_INFO:
        MostraInformacio("SQL_SUCCESS_WITH_INFO\n");
        break;
    case SQL_NO_DATA:
        MostraInformacio("SQL_NO_DATA\n");
        break;
    case SQL_ERROR:
        MostraInformacio("SQL_ERROR\n");
        break;
    case SQL_INVALID_HANDLE:
        MostraInformacio("SQL_INVALID_HANDLE\n");
        break;
    default:
        MostraInformacioMissatge(msg_general::Handle_o_retorn_ODBC_desconegut);
        break;
    }
}

void InformaErrorODBC(SQLHENV entorn, SQLHDBC connexio, SQLHSTMT sentencia)
{
    SQLSMALLINT tipus;
    SQLHANDLE handle;
    if (entorn)
    {
        tipus = SQL_HANDLE_ENV;
        handle = entorn;
    }
    else if (connexio)
    {
        tipus = SQL_HANDLE_DBC;
        handle = connexio;
    }
    else if (sentencia)
    {
        tipus = SQL_HANDLE_STMT;
        handle = sentencia;
    }
    else
    {
        MostraErrorMissatge(msg_general::Handle_o_retorn_ODBC_desconegut);
        return;
    }
    SQLCHAR *estat = static_cast<SQLCHAR *>(calloc(MIDA_ESTAT_DIAGNOSTIC, 1));
    SQLCHAR *missatge = static_cast<SQLCHAR *>(calloc(MIDA_MISSATGE_DIAGNOSTIC, 1));
    if (estat && missatge)
    {
        // Records are numbered from 1 and stay on the handle until its next call, so raising the
        // number visits each in turn until SQL_NO_DATA.
        for (SQLSMALLINT registre = 1;; registre++)
        {
            SQLINTEGER natiu = 0;
            SQLSMALLINT longitud = 0;
            SQLRETURN r = SQLGetDiagRec(tipus, handle, registre, estat, &natiu, missatge,
                                        MIDA_MISSATGE_DIAGNOSTIC - 1, &longitud);
            if (r == SQL_NO_DATA) break;
            if (r != SQL_SUCCESS)
            {
                InformaRetornODBC(r);
                break;
            }
            // Ignored attributes of a connection text and the driver's own rowset notes.
            const char *e = reinterpret_cast<const char *>(estat);
            // The `continue` still raises the number, so a skipped state does not hide later
            // records.
            if (strcmp(e, "01S00") == 0 || strcmp(e, "SL012") == 0) continue;
            MostraRegistre(e, reinterpret_cast<char *>(missatge));
        }
    }
    free(estat);
    free(missatge);
}

void InformaErrorInstalladorODBC()
{
    char missatge[MIDA_MISSATGE_DIAGNOSTIC];
    for (WORD registre = 1;; registre++)
    {
        DWORD codi = 0;
        memset(missatge, 0, sizeof missatge);
        SQLRETURN r = SQLInstallerError(registre, &codi, missatge, sizeof missatge, nullptr);
        if (r == SQL_NO_DATA) break;
        if (r != SQL_SUCCESS) InformaRetornODBC(r);
        // SQL_SUCCESS_WITH_INFO, a text cut to the buffer, has its code name shown and then the
        // record itself; other codes have no record to show and end the loop.
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
        char numero[32];
        snprintf(numero, sizeof numero, "%" PRId32, static_cast<int32_t>(codi));
        MostraRegistre(numero, missatge);
    }
}
