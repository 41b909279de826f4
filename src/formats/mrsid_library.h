// The decoding library of MrSID and JPEG 2000 images, loaded on first use from the library folder
// (fetched, when allowed, by the verified download of outside libraries) and kept until
// AlliberaDLLMrSID.
#pragma once

#include "formats/mrsid_api.h"
#include "win32/library_loading.h"

struct FUNCIONS_MRSID
{
    HMODULE hLib; // "lti_dsdk_cdll.dll"
    PFN_ltic_openMrSIDImageFile ltic_openMrSIDImageFile;
    PFN_ltic_openJP2ImageFile ltic_openJP2ImageFile;
    PFN_ltic_closeImage ltic_closeImage;
    PFN_ltic_getWidth ltic_getWidth;
    PFN_ltic_getHeight ltic_getHeight;
    PFN_ltic_getColorSpace ltic_getColorSpace;
    PFN_ltic_getNumBands ltic_getNumBands;
    PFN_ltic_getDataType ltic_getDataType;
    PFN_ltic_getMinMagnification ltic_getMinMagnification;
    PFN_ltic_getMaxMagnification ltic_getMaxMagnification;
    PFN_ltic_getGeoXOrigin ltic_getGeoXOrigin;
    PFN_ltic_getGeoYOrigin ltic_getGeoYOrigin;
    PFN_ltic_getGeoXResolution ltic_getGeoXResolution;
    PFN_ltic_getGeoYResolution ltic_getGeoYResolution;
    PFN_ltic_decode ltic_decode;
    PFN_ltic_getNumMetadataRecords ltic_getNumMetadataRecords;
    PFN_ltic_getMetadataRecord ltic_getMetadataRecord;
};

// Every entry null until CarregaDLLMrSID succeeds; all seventeen set while hLib is.
extern FUNCIONS_MRSID FuncionsMrSID;

// Path of the files on the download server, and of the page the download's messages name.
#define CAMI_SERVIDOR_DLLS_MRSID "/kxupdate/v8/win32/dlls/"

// 0 when the library is loaded (at once when it already was), 1 after a failure shown. When the
// library does not load, both its files are fetched again and the load is tried once more.
int CarregaDLLMrSID();
// Unloads the library and empties the table; open images must be closed first.
void AlliberaDLLMrSID();
