// The decoding library of ECW and JPEG 2000 images, loaded on first use from the library folder
// (fetched, when allowed, by the verified download of outside libraries) and kept until
// AlliberaDLLsECW.
#pragma once

#include "formats/ecw_api.h"
#include "win32/library_loading.h"

struct FUNCIONS_ECW
{
    HMODULE hEcw;  // "NCSEcw4_RO.dll"
    HMODULE hUtil; // "NCSUtil4.dll"
    PFN_NCScbmOpenFileView pNCScbmOpenFileView;
    PFN_NCScbmCloseFileView pNCScbmCloseFileView;
    PFN_NCScbmGetViewFileInfoEx pNCScbmGetViewFileInfoEx;
    PFN_NCScbmSetFileView pNCScbmSetFileView;
    PFN_NCScbmGetViewInfo pNCScbmGetViewInfo;
    PFN_NCSGetEPSGCode pNCSGetEPSGCode;
    PFN_NCSGetProjectionAndDatum pNCSGetProjectionAndDatum;
    PFN_NCScbmReadViewLineBILEx pNCScbmReadViewLineBILEx;
    PFN_NCSFreeFileInfoEx pNCSFreeFileInfoEx;
    PFN_NCScbmCloseFileViewEx pNCScbmCloseFileViewEx;
    PFN_NCSGetErrorText pNCSGetErrorText;
};

// Every entry null until CarregaDLLsECW succeeds.
extern FUNCIONS_ECW FuncionsECW;

// Path of the files on the download server, and of the page the download's messages name.
#define CAMI_SERVIDOR_DLLS_ECW "/kxupdate/v8/win32/dlls/"

// 0 when the library is loaded (at once when it already was), 1 after a failure shown.
int CarregaDLLsECW();
// Unloads both modules and empties the table; open images must be closed first. 0.
int AlliberaDLLsECW();
