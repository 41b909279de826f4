/*
 * Sends each SQL text through one optional process-wide hook and then TextAODBC before
 * SQLExecDirect or SQLPrepare gets it. Both wrappers share PreparaTextSQLODBC, so a refusal ends
 * either with SQL_ERROR before the driver is called.
 */
#include "odbc/sql_text_hook.h"

#include "odbc/odbc_texts.h"

#include <utility>

namespace
{
GANXO_TEXT_SQL_ODBC g_ganxo;
}

void FixaGanxoTextSQLODBC(GANXO_TEXT_SQL_ODBC ganxo)
{
    g_ganxo = std::move(ganxo);
}

bool HiHaGanxoTextSQLODBC()
{
    return static_cast<bool>(g_ganxo);
}

void ReiniciaGanxoTextSQLODBC()
{
    g_ganxo = nullptr;
}

bool PreparaTextSQLODBC(const char *text, std::string &driver)
{
    // The hook edits this copy, so the caller's text stays as it was; a null text reaches the hook
    // as an empty one.
    std::string t = text ? text : "";
    if (g_ganxo && !g_ganxo(t))
    {
        driver.clear();
        return false;
    }
    driver = TextAODBC(t.c_str());
    return true;
}

SQLRETURN ExecutaTextSQLODBC(SQLHSTMT sentencia, const char *text)
{
    std::string driver;
    if (!PreparaTextSQLODBC(text, driver)) return SQL_ERROR;
    return SQLExecDirect(sentencia, reinterpret_cast<SQLCHAR *>(driver.data()),
                         static_cast<SQLINTEGER>(driver.size()));
}

SQLRETURN PreparaSentenciaSQLODBC(SQLHSTMT sentencia, const char *text)
{
    std::string driver;
    if (!PreparaTextSQLODBC(text, driver)) return SQL_ERROR;
    return SQLPrepare(sentencia, reinterpret_cast<SQLCHAR *>(driver.data()),
                      static_cast<SQLINTEGER>(driver.size()));
}
