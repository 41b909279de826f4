// The operations of the outside decoding library of MrSID and JPEG 2000 images
// ("lti_dsdk_cdll.dll", which needs "lti_dsdk_dll.dll" beside it), as the adapter calls them
// through handles of open images. Statuses are 0 for success.
#pragma once

#include <cstdint>

extern "C" {

typedef void *LTIC_IMAGE;
typedef int32_t LTIC_STATUS;

// Colour spaces the adapter handles.
#define LTIC_COLOR_RGB 1
#define LTIC_COLOR_RGBK 2
#define LTIC_COLOR_GRAY 4
#define LTIC_COLOR_MULTISPECTRAL 8

// Sample types 0 to 8 (0 is none): u8, i8, u16, i16, u32, i32, f32, f64.
#define LTIC_DATATYPE_INVALID 0
#define LTIC_DATATYPE_UINT8 1
#define LTIC_DATATYPE_SINT8 2
#define LTIC_DATATYPE_UINT16 3
#define LTIC_DATATYPE_SINT16 4
#define LTIC_DATATYPE_UINT32 5
#define LTIC_DATATYPE_SINT32 6
#define LTIC_DATATYPE_FLOAT32 7
#define LTIC_DATATYPE_FLOAT64 8

// Value types of metadata records (11: an array of text pointers).
#define LTIC_METADATA_INVALID 0
#define LTIC_METADATA_UINT8 1
#define LTIC_METADATA_SINT8 2
#define LTIC_METADATA_UINT16 3
#define LTIC_METADATA_SINT16 4
#define LTIC_METADATA_UINT32 5
#define LTIC_METADATA_SINT32 6
#define LTIC_METADATA_UINT64 7
#define LTIC_METADATA_SINT64 8
#define LTIC_METADATA_FLOAT32 9
#define LTIC_METADATA_FLOAT64 10
#define LTIC_METADATA_ASCII 11

typedef LTIC_STATUS (*PFN_ltic_openMrSIDImageFile)(LTIC_IMAGE *imatge, const char *cami);
typedef LTIC_STATUS (*PFN_ltic_openJP2ImageFile)(LTIC_IMAGE *imatge, const char *cami);
typedef LTIC_STATUS (*PFN_ltic_closeImage)(LTIC_IMAGE imatge);
typedef uint32_t (*PFN_ltic_getWidth)(LTIC_IMAGE imatge);
typedef uint32_t (*PFN_ltic_getHeight)(LTIC_IMAGE imatge);
typedef uint32_t (*PFN_ltic_getColorSpace)(LTIC_IMAGE imatge);
typedef uint16_t (*PFN_ltic_getNumBands)(LTIC_IMAGE imatge);
typedef uint32_t (*PFN_ltic_getDataType)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getMinMagnification)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getMaxMagnification)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getGeoXOrigin)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getGeoYOrigin)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getGeoXResolution)(LTIC_IMAGE imatge);
typedef double (*PFN_ltic_getGeoYResolution)(LTIC_IMAGE imatge);
// The window's first cell, width and height in cells of the grid at `magnificacio`; one buffer
// per band, each filled with width x height samples row after row from the top.
typedef LTIC_STATUS (*PFN_ltic_decode)(LTIC_IMAGE imatge, double x, double y, double amplada, double alcada,
                                       double magnificacio, void **buffers);
typedef uint32_t (*PFN_ltic_getNumMetadataRecords)(LTIC_IMAGE imatge);
// The outputs stay valid at least until the next call for that image.
typedef LTIC_STATUS (*PFN_ltic_getMetadataRecord)(LTIC_IMAGE imatge, uint32_t index, const char **nom,
                                                  uint32_t *tipus, uint32_t *n_dimensions,
                                                  const uint32_t **dimensions, const void **valors);
}
