// The operations of the outside decoding library of ECW and JPEG 2000 images ("NCSEcw4_RO.dll",
// its error texts in "NCSUtil4.dll"), as the adapter calls them: open a view of a file or an
// "ecwp://" address, read its file information, set the view to a window at an output size, read
// the output rows top to bottom, close. Every call answers 0 or an error code; 75 is the code of a
// view the library refuses to set.
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t ECW_ERROR;
typedef void ECW_VIEW;

// Cell types of the file information.
#define ECW_CELLA_UINT8 0
#define ECW_CELLA_UINT16 1
#define ECW_CELLA_UINT32 2
#define ECW_CELLA_UINT64 3
#define ECW_CELLA_INT8 4
#define ECW_CELLA_INT16 5
#define ECW_CELLA_INT32 6
#define ECW_CELLA_INT64 7
#define ECW_CELLA_IEEE4 8
#define ECW_CELLA_IEEE8 9

// Cell-size units.
#define ECW_UNITATS_METRES 1
#define ECW_UNITATS_GRAUS 2
#define ECW_UNITATS_PEUS 3

#define ECW_ERROR_VISTA_REFUSADA 75

// The file information of an open view; it belongs to the view.
struct INFO_FITXER_ECW
{
    uint32_t columnes;
    uint32_t files;
    uint16_t bandes;
    int32_t unitats;       // ECW_UNITATS_*, other values name no unit
    double increment_x;    // cell size along x
    double increment_y;    // along y, negative when rows run southwards
    double origen_x;       // centre of the first cell
    double origen_y;
    const char *datum;     // null when none; "RAW" when not georeferenced
    const char *projeccio; // the same
    int32_t tipus_cella;   // ECW_CELLA_*
};

typedef void (*ECW_CALLBACK_REFRESC)(ECW_VIEW *vista);

typedef ECW_ERROR (*PFN_NCScbmOpenFileView)(const char *cami, ECW_VIEW **vista, ECW_CALLBACK_REFRESC refresc);
typedef ECW_ERROR (*PFN_NCScbmCloseFileView)(ECW_VIEW *vista);
typedef ECW_ERROR (*PFN_NCScbmGetViewFileInfoEx)(ECW_VIEW *vista, INFO_FITXER_ECW **info);
typedef ECW_ERROR (*PFN_NCScbmSetFileView)(ECW_VIEW *vista, uint32_t n_bandes, uint32_t *bandes,
                                           uint32_t columna_inicial, uint32_t fila_inicial,
                                           uint32_t columna_final, uint32_t fila_final, uint32_t amplada,
                                           uint32_t alcada);
typedef ECW_ERROR (*PFN_NCScbmGetViewInfo)(ECW_VIEW *vista, void **info);
typedef ECW_ERROR (*PFN_NCSGetEPSGCode)(const char *projeccio, const char *datum, uint32_t *epsg);
typedef ECW_ERROR (*PFN_NCSGetProjectionAndDatum)(uint32_t epsg, char **projeccio, char **datum);
// 0 when the next output row of every band of the view is in its buffer.
typedef int32_t (*PFN_NCScbmReadViewLineBILEx)(ECW_VIEW *vista, int32_t tipus_cella, void **files);
typedef void (*PFN_NCSFreeFileInfoEx)(INFO_FITXER_ECW *info);
typedef ECW_ERROR (*PFN_NCScbmCloseFileViewEx)(ECW_VIEW *vista, int32_t descarta_cau);
typedef const char *(*PFN_NCSGetErrorText)(ECW_ERROR codi);
}
