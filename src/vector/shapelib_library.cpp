/*
 * Stands in for shapelib at link time: the six functions defined here carry shapelib's own names
 * and signatures, and each asks for the deferred library before passing its arguments through a
 * table of function pointers. The table is filled by the resolver handed to the deferred library
 * object, so a pointer in it may be used only after Shapelib() has returned true. When it returns
 * false the calls do nothing or give null.
 */
#include "vector/shapelib_library.h"

#include "general/deferred_library.h"

#include <shapefil.h>

namespace
{
// The functions the library calls, typed by shapelib's own header.
struct FUNCIONS_SHAPELIB
{
    decltype(&::SHPClose) Close;
    decltype(&::SHPDestroyObject) DestroyObject;
    decltype(&::SHPGetInfo) GetInfo;
    decltype(&::SHPOpenLL) OpenLL;
    decltype(&::SHPReadObject) ReadObject;
    decltype(&::SASetupDefaultHooks) SetupDefaultHooks;
};

FUNCIONS_SHAPELIB g_shapelib;

// The chain stops at the first name that does not resolve, so true means that all six pointers are
// set; after false the table may be partly filled.
bool ResolShapelib(HMODULE m)
{
    FUNCIONS_SHAPELIB &t = g_shapelib;
    return ResolFuncioDiferida(m, "SHPClose", t.Close) &&
           ResolFuncioDiferida(m, "SHPDestroyObject", t.DestroyObject) &&
           ResolFuncioDiferida(m, "SHPGetInfo", t.GetInfo) && ResolFuncioDiferida(m, "SHPOpenLL", t.OpenLL) &&
           ResolFuncioDiferida(m, "SHPReadObject", t.ReadObject) &&
           ResolFuncioDiferida(m, "SASetupDefaultHooks", t.SetupDefaultHooks);
}

BIBLIOTECA_DIFERIDA g_biblioteca_shapelib("libshp.so.2", ResolShapelib);

bool Shapelib()
{
    return CarregaBibliotecaDiferida(&g_biblioteca_shapelib);
}
} // namespace

void FixaBibliotecaShapelib(const char *nom)
{
    ReiniciaBibliotecaDiferida(&g_biblioteca_shapelib, nom);
}

// Without shapelib the hooks stay as they were and the open that follows fails.
void SHPAPI_CALL SASetupDefaultHooks(SAHooks *psHooks)
{
    if (Shapelib()) g_shapelib.SetupDefaultHooks(psHooks);
}

SHPHandle SHPAPI_CALL SHPOpenLL(const char *pszShapeFile, const char *pszAccess, SAHooks *psHooks)
{
    return Shapelib() ? g_shapelib.OpenLL(pszShapeFile, pszAccess, psHooks) : nullptr;
}

// The handles and objects below come from an open, so shapelib is loaded by then.

void SHPAPI_CALL SHPClose(SHPHandle hSHP)
{
    if (Shapelib()) g_shapelib.Close(hSHP);
}

void SHPAPI_CALL SHPGetInfo(SHPHandle hSHP, int *pnEntities, int *pnShapeType, double *padfMinBound,
                            double *padfMaxBound)
{
    // Without the library the four outputs are left unwritten.
    if (Shapelib()) g_shapelib.GetInfo(hSHP, pnEntities, pnShapeType, padfMinBound, padfMaxBound);
}

SHPObject SHPAPI_CALL1(*) SHPReadObject(SHPHandle hSHP, int iShape)
{
    return Shapelib() ? g_shapelib.ReadObject(hSHP, iShape) : nullptr;
}

void SHPAPI_CALL SHPDestroyObject(SHPObject *psObject)
{
    if (Shapelib()) g_shapelib.DestroyObject(psObject);
}
