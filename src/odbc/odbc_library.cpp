/*
 * Stands in for the ODBC entry points so that the program needs neither shared object at start. A
 * call to a forwarder asks ODBC() or Instal_ladorODBC() for its library, then goes through a table
 * of function pointers that the library's resolver filled. The two tables are shared by the whole
 * process and are read only after the matching load has reported success. Driver manager calls
 * also bring in the installer library first, while installer calls load their own library alone.
 * When a load fails, the forwarder returns an error code and leaves the caller's output arguments
 * as they were.
 */
#include "odbc/odbc_library.h"

#include "general/deferred_library.h"
#include "odbc/odbc_api.h"

namespace
{
// The functions the library calls, typed by the driver manager's own headers.
struct FUNCIONS_ODBC
{
    // decltype copies each signature from the ODBC headers, so a forwarder that passes arguments
    // of the wrong type or number does not compile. The operand is not evaluated, so naming the
    // function here calls nothing. A new ODBC function needs a field here, a line in ResolODBC and
    // a forwarder below.
    decltype(&::SQLAllocHandle) AllocHandle;
    decltype(&::SQLBindCol) BindCol;
    decltype(&::SQLBindParameter) BindParameter;
    decltype(&::SQLColAttribute) ColAttribute;
    decltype(&::SQLColumns) Columns;
    decltype(&::SQLDataSources) DataSources;
    decltype(&::SQLDescribeCol) DescribeCol;
    decltype(&::SQLDisconnect) Disconnect;
    decltype(&::SQLDriverConnect) DriverConnect;
    decltype(&::SQLDrivers) Drivers;
    decltype(&::SQLEndTran) EndTran;
    decltype(&::SQLExecDirect) ExecDirect;
    decltype(&::SQLExecute) Execute;
    decltype(&::SQLFetch) Fetch;
    decltype(&::SQLFetchScroll) FetchScroll;
    decltype(&::SQLFreeHandle) FreeHandle;
    decltype(&::SQLFreeStmt) FreeStmt;
    decltype(&::SQLGetConnectAttr) GetConnectAttr;
    decltype(&::SQLGetData) GetData;
    decltype(&::SQLGetDiagRec) GetDiagRec;
    decltype(&::SQLGetFunctions) GetFunctions;
    decltype(&::SQLGetInfo) GetInfo;
    decltype(&::SQLGetStmtAttr) GetStmtAttr;
    decltype(&::SQLGetTypeInfo) GetTypeInfo;
    decltype(&::SQLNumResultCols) NumResultCols;
    decltype(&::SQLPrepare) Prepare;
    decltype(&::SQLRowCount) RowCount;
    decltype(&::SQLSetConnectAttr) SetConnectAttr;
    decltype(&::SQLSetEnvAttr) SetEnvAttr;
    decltype(&::SQLSetStmtAttr) SetStmtAttr;
    decltype(&::SQLTables) Tables;
};

// Kept apart from the first table because these functions come from another shared object, which
// can be present or missing on its own.
struct FUNCIONS_INSTAL_LADOR_ODBC
{
    decltype(&::SQLGetConfigMode) GetConfigMode;
    decltype(&::SQLGetInstalledDrivers) GetInstalledDrivers;
    decltype(&::SQLInstallerError) InstallerError;
    decltype(&::SQLReadFileDSN) ReadFileDSN;
    decltype(&::SQLWriteFileDSN) WriteFileDSN;
};

// Static storage starts both tables with null pointers. The forwarders don't test the pointers
// themselves; they rely on the result of the load, so code that reads a table without calling
// ODBC() or Instal_ladorODBC() first may jump through null.
FUNCIONS_ODBC g_odbc;
FUNCIONS_INSTAL_LADOR_ODBC g_odbcinst;

// Fills g_odbc from the loaded module and tells whether every name was found. The chain of &&
// stops at the first name that is missing, so the fields after it are not filled and the result is
// false.
bool ResolODBC(HMODULE m)
{
    // The lookup is given the module because functions with these same names are defined in this
    // file. A search through the whole program could find the forwarders, which would then call
    // themselves.
    FUNCIONS_ODBC &t = g_odbc;
    // The string and the field on each line must name the same function. Several functions share a
    // signature, such as SQLExecute and SQLFetch, so the compiler would not notice if two of them
    // were swapped.
    return ResolFuncioDiferida(m, "SQLAllocHandle", t.AllocHandle) &&
           ResolFuncioDiferida(m, "SQLBindCol", t.BindCol) &&
           ResolFuncioDiferida(m, "SQLBindParameter", t.BindParameter) &&
           ResolFuncioDiferida(m, "SQLColAttribute", t.ColAttribute) &&
           ResolFuncioDiferida(m, "SQLColumns", t.Columns) &&
           ResolFuncioDiferida(m, "SQLDataSources", t.DataSources) &&
           ResolFuncioDiferida(m, "SQLDescribeCol", t.DescribeCol) &&
           ResolFuncioDiferida(m, "SQLDisconnect", t.Disconnect) &&
           ResolFuncioDiferida(m, "SQLDriverConnect", t.DriverConnect) &&
           ResolFuncioDiferida(m, "SQLDrivers", t.Drivers) &&
           ResolFuncioDiferida(m, "SQLEndTran", t.EndTran) &&
           ResolFuncioDiferida(m, "SQLExecDirect", t.ExecDirect) &&
           ResolFuncioDiferida(m, "SQLExecute", t.Execute) && ResolFuncioDiferida(m, "SQLFetch", t.Fetch) &&
           ResolFuncioDiferida(m, "SQLFetchScroll", t.FetchScroll) &&
           ResolFuncioDiferida(m, "SQLFreeHandle", t.FreeHandle) &&
           ResolFuncioDiferida(m, "SQLFreeStmt", t.FreeStmt) &&
           ResolFuncioDiferida(m, "SQLGetConnectAttr", t.GetConnectAttr) &&
           ResolFuncioDiferida(m, "SQLGetData", t.GetData) &&
           ResolFuncioDiferida(m, "SQLGetDiagRec", t.GetDiagRec) &&
           ResolFuncioDiferida(m, "SQLGetFunctions", t.GetFunctions) &&
           ResolFuncioDiferida(m, "SQLGetInfo", t.GetInfo) &&
           ResolFuncioDiferida(m, "SQLGetStmtAttr", t.GetStmtAttr) &&
           ResolFuncioDiferida(m, "SQLGetTypeInfo", t.GetTypeInfo) &&
           ResolFuncioDiferida(m, "SQLNumResultCols", t.NumResultCols) &&
           ResolFuncioDiferida(m, "SQLPrepare", t.Prepare) &&
           ResolFuncioDiferida(m, "SQLRowCount", t.RowCount) &&
           ResolFuncioDiferida(m, "SQLSetConnectAttr", t.SetConnectAttr) &&
           ResolFuncioDiferida(m, "SQLSetEnvAttr", t.SetEnvAttr) &&
           ResolFuncioDiferida(m, "SQLSetStmtAttr", t.SetStmtAttr) &&
           ResolFuncioDiferida(m, "SQLTables", t.Tables);
}

// The counterpart for g_odbcinst, with the same rule: one missing name makes the whole result
// false, even for callers that need only the other functions.
bool ResolInstal_ladorODBC(HMODULE m)
{
    FUNCIONS_INSTAL_LADOR_ODBC &t = g_odbcinst;
    return ResolFuncioDiferida(m, "SQLGetConfigMode", t.GetConfigMode) &&
           ResolFuncioDiferida(m, "SQLGetInstalledDrivers", t.GetInstalledDrivers) &&
           ResolFuncioDiferida(m, "SQLInstallerError", t.InstallerError) &&
           ResolFuncioDiferida(m, "SQLReadFileDSN", t.ReadFileDSN) &&
           ResolFuncioDiferida(m, "SQLWriteFileDSN", t.WriteFileDSN);
}

// Each object ties a shared object's name to the resolver of its table. The names carry the major
// version, so the loader looks for that binary interface and not for the unversioned development
// link.
BIBLIOTECA_DIFERIDA g_biblioteca_odbc("libodbc.so.2", ResolODBC);
BIBLIOTECA_DIFERIDA g_biblioteca_odbcinst("libodbcinst.so.2", ResolInstal_ladorODBC);

// Used by the installer forwarders and by ODBC(). It does not touch the driver manager, so a
// ".dsn" file can be read or written without loading libodbc.
bool Instal_ladorODBC()
{
    return CarregaBibliotecaDiferida(&g_biblioteca_odbcinst);
}

// Succeeds or fails with the driver manager alone. The installer library's result is dropped on
// purpose: without it connections are still attempted, and only the installer functions report
// failure.
bool ODBC()
{
    // Drivers open the installer library themselves and close it when the driver manager unloads
    // them; held here for the life of the process, as when it was linked, it keeps what it read
    // of the configuration from one connection to the next.
    Instal_ladorODBC();
    // Comes second so that the installer library is already held when the driver manager starts to
    // open drivers.
    return CarregaBibliotecaDiferida(&g_biblioteca_odbc);
}
} // namespace

// Both libraries are reset at each call. A test that replaces only the driver manager passes null
// for the installer library and gets the real one there, even if an earlier call had replaced it.
void FixaBibliotequesODBC(const char *driver_manager, const char *instal_lador)
{
    ReiniciaBibliotecaDiferida(&g_biblioteca_odbc, driver_manager);
    ReiniciaBibliotecaDiferida(&g_biblioteca_odbcinst, instal_lador);
}

// ---- The driver manager's functions ----

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE *OutputHandle)
{
    // A program needs an environment handle before other ODBC work, so this is normally the call
    // that triggers the load. On SQL_ERROR from a failed load *OutputHandle is not written, so the
    // caller must test the result before using the handle.
    return ODBC() ? g_odbc.AllocHandle(HandleType, InputHandle, OutputHandle) : SQL_ERROR;
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN *StrLen_or_Ind)
{
    // The buffer addresses go through unchanged. The driver writes to them at each later fetch, so
    // they must stay valid beyond this call.
    return ODBC() ? g_odbc.BindCol(StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength,
                                   StrLen_or_Ind)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
                                   SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN cbColDef,
                                   SQLSMALLINT ibScale, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                   SQLLEN *pcbValue)
{
    // Value and length addresses are kept by the driver and read at execution, not here; the
    // forwarder makes no copy that could outlive the caller's storage.
    return ODBC() ? g_odbc.BindParameter(hstmt, ipar, fParamType, fCType, fSqlType, cbColDef, ibScale,
                                         rgbValue, cbValueMax, pcbValue)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT *StringLength,
                                  SQLLEN *NumericAttribute)
{
    return ODBC() ? g_odbc.ColAttribute(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute,
                                        BufferLength, StringLength, NumericAttribute)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                             SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                             SQLSMALLINT NameLength3, SQLCHAR *ColumnName, SQLSMALLINT NameLength4)
{
    return ODBC() ? g_odbc.Columns(StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2,
                                   TableName, NameLength3, ColumnName, NameLength4)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLDataSources(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction, SQLCHAR *ServerName,
                                 SQLSMALLINT BufferLength1, SQLSMALLINT *NameLength1, SQLCHAR *Description,
                                 SQLSMALLINT BufferLength2, SQLSMALLINT *NameLength2)
{
    return ODBC() ? g_odbc.DataSources(EnvironmentHandle, Direction, ServerName, BufferLength1, NameLength1,
                                       Description, BufferLength2, NameLength2)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR *ColumnName,
                                 SQLSMALLINT BufferLength, SQLSMALLINT *NameLength, SQLSMALLINT *DataType,
                                 SQLULEN *ColumnSize, SQLSMALLINT *DecimalDigits, SQLSMALLINT *Nullable)
{
    return ODBC() ? g_odbc.DescribeCol(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength,
                                       DataType, ColumnSize, DecimalDigits, Nullable)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle)
{
    // Handles are passed as they are, since they were made by the same driver manager through
    // SQLAllocHandle. Changing the library with FixaBibliotequesODBC while handles are open would
    // give them to a library that did not create them.
    return ODBC() ? g_odbc.Disconnect(ConnectionHandle) : SQL_ERROR;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR *szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR *szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                   SQLSMALLINT *pcbConnStrOut, SQLUSMALLINT fDriverCompletion)
{
    // A failed load gives the same SQL_ERROR as a refused connection, but no diagnostic record
    // exists to explain it.
    return ODBC() ? g_odbc.DriverConnect(hdbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax,
                                         pcbConnStrOut, fDriverCompletion)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLDrivers(SQLHENV henv, SQLUSMALLINT fDirection, SQLCHAR *szDriverDesc,
                             SQLSMALLINT cbDriverDescMax, SQLSMALLINT *pcbDriverDesc,
                             SQLCHAR *szDriverAttributes, SQLSMALLINT cbDrvrAttrMax, SQLSMALLINT *pcbDrvrAttr)
{
    return ODBC() ? g_odbc.Drivers(henv, fDirection, szDriverDesc, cbDriverDescMax, pcbDriverDesc,
                                   szDriverAttributes, cbDrvrAttrMax, pcbDrvrAttr)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType)
{
    return ODBC() ? g_odbc.EndTran(HandleType, Handle, CompletionType) : SQL_ERROR;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength)
{
    return ODBC() ? g_odbc.ExecDirect(StatementHandle, StatementText, TextLength) : SQL_ERROR;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    return ODBC() ? g_odbc.Execute(StatementHandle) : SQL_ERROR;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    // SQL_ERROR and not SQL_NO_DATA, so that a missing library is not taken for the end of the
    // rows.
    return ODBC() ? g_odbc.Fetch(StatementHandle) : SQL_ERROR;
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset)
{
    return ODBC() ? g_odbc.FetchScroll(StatementHandle, FetchOrientation, FetchOffset) : SQL_ERROR;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return ODBC() ? g_odbc.FreeHandle(HandleType, Handle) : SQL_ERROR;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    return ODBC() ? g_odbc.FreeStmt(StatementHandle, Option) : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER BufferLength, SQLINTEGER *StringLength)
{
    return ODBC() ? g_odbc.GetConnectAttr(ConnectionHandle, Attribute, Value, BufferLength, StringLength)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN *StrLen_or_Ind)
{
    return ODBC() ? g_odbc.GetData(StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength,
                                   StrLen_or_Ind)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                SQLCHAR *Sqlstate, SQLINTEGER *NativeError, SQLCHAR *MessageText,
                                SQLSMALLINT BufferLength, SQLSMALLINT *TextLength)
{
    // Without the library this returns SQL_ERROR, leaving the state and the message buffer
    // unwritten. A loop over the records must therefore stop on any failure and not wait for
    // SQL_NO_DATA alone.
    return ODBC() ? g_odbc.GetDiagRec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText,
                                      BufferLength, TextLength)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT *Supported)
{
    // *Supported keeps its old value when the load fails; only the return code tells that the
    // question was not answered.
    return ODBC() ? g_odbc.GetFunctions(ConnectionHandle, FunctionId, Supported) : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                             SQLSMALLINT BufferLength, SQLSMALLINT *StringLength)
{
    return ODBC() ? g_odbc.GetInfo(ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER BufferLength, SQLINTEGER *StringLength)
{
    return ODBC() ? g_odbc.GetStmtAttr(StatementHandle, Attribute, Value, BufferLength, StringLength)
                  : SQL_ERROR;
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return ODBC() ? g_odbc.GetTypeInfo(StatementHandle, DataType) : SQL_ERROR;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT *ColumnCount)
{
    return ODBC() ? g_odbc.NumResultCols(StatementHandle, ColumnCount) : SQL_ERROR;
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength)
{
    return ODBC() ? g_odbc.Prepare(StatementHandle, StatementText, TextLength) : SQL_ERROR;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN *RowCount)
{
    // *RowCount is likewise untouched on a failed load, so a count is meaningful only after a
    // successful return.
    return ODBC() ? g_odbc.RowCount(StatementHandle, RowCount) : SQL_ERROR;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER StringLength)
{
    return ODBC() ? g_odbc.SetConnectAttr(ConnectionHandle, Attribute, Value, StringLength) : SQL_ERROR;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER StringLength)
{
    return ODBC() ? g_odbc.SetEnvAttr(EnvironmentHandle, Attribute, Value, StringLength) : SQL_ERROR;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER StringLength)
{
    return ODBC() ? g_odbc.SetStmtAttr(StatementHandle, Attribute, Value, StringLength) : SQL_ERROR;
}

SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                            SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                            SQLSMALLINT NameLength3, SQLCHAR *TableType, SQLSMALLINT NameLength4)
{
    return ODBC() ? g_odbc.Tables(StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2,
                                  TableName, NameLength3, TableType, NameLength4)
                  : SQL_ERROR;
}

// ---- The installer's functions ----

BOOL INSTAPI SQLGetConfigMode(UWORD *pwConfigMode)
{
    // From here on the failure value is FALSE, because these functions return BOOL;
    // SQLInstallerError is the exception.
    return Instal_ladorODBC() ? g_odbcinst.GetConfigMode(pwConfigMode) : FALSE;
}

BOOL INSTAPI SQLGetInstalledDrivers(LPSTR lpszBuf, WORD cbBufMax, WORD *pcbBufOut)
{
    return Instal_ladorODBC() ? g_odbcinst.GetInstalledDrivers(lpszBuf, cbBufMax, pcbBufOut) : FALSE;
}

SQLRETURN INSTAPI SQLInstallerError(WORD iError, DWORD *pfErrorCode, LPSTR lpszErrorMsg, WORD cbErrorMsgMax,
                                    WORD *pcbErrorMsg)
{
    // SQL_NO_DATA says that there is no error record, so a caller that asks for record 1, 2 and so
    // on ends at once when the installer library is absent.
    return Instal_ladorODBC()
               ? g_odbcinst.InstallerError(iError, pfErrorCode, lpszErrorMsg, cbErrorMsgMax, pcbErrorMsg)
               : SQL_NO_DATA;
}

BOOL INSTAPI SQLReadFileDSN(LPCSTR lpszFileName, LPCSTR lpszAppName, LPCSTR lpszKeyName, LPSTR lpszString,
                            WORD cbString, WORD *pcbString)
{
    return Instal_ladorODBC() ? g_odbcinst.ReadFileDSN(lpszFileName, lpszAppName, lpszKeyName, lpszString,
                                                       cbString, pcbString)
                              : FALSE;
}

BOOL INSTAPI SQLWriteFileDSN(LPCSTR lpszFileName, LPCSTR lpszAppName, LPCSTR lpszKeyName, LPCSTR lpszString)
{
    // FALSE covers both a refused write and a missing library. In the second case
    // SQLInstallerError then has no text to offer.
    return Instal_ladorODBC() ? g_odbcinst.WriteFileDSN(lpszFileName, lpszAppName, lpszKeyName, lpszString)
                              : FALSE;
}
