// The library's own reader of TIFF and BigTIFF files: the header and the first image directory
// of a file, with its GeoTIFF georeference (pixel scale, tie point, model transformation and
// five geokeys), the GDAL_NODATA text and the Exif and GPS items that the metadata import uses.
// No pixel data is read: compression, photometric interpretation, planar configuration and
// predictor are kept as read and nothing is decoded.
//
// The reader is strict: an entry whose type or count its tag does not accept fails the whole
// read. Later directories, the next-directory offset and tags it does not know are ignored.
// Behaviours kept on purpose, each as the suite's files expect them:
// - tags 318 and 319 follow an older definition, so a TIFF 6.0 WhitePoint (318, RATIONAL) or
//   PrimaryChromaticities (319, RATIONAL) fails the read with -5, as ImageMagick writes them;
// - several tie points fail unless their count is 6 x samples per pixel;
// - the Exif and GPS sub-directories of a BigTIFF file are read in the classic layout.
// Positions in the file are 64-bit: offsets and counts of a BigTIFF are never cut, a position
// beyond the end of the file is unreachable (-1), and counts are checked against the bytes left
// in the file before anything is allocated.
#pragma once

#include <cstdint>

// Results of ReadImageFileHeader.
#define TIFF_LLEGIT 0
#define TIFF_INABASTABLE (-1)      // a value, list or text beyond the file or cut short
#define TIFF_ORDRE_BYTES (-2)      // neither "II" nor "MM"
#define TIFF_ENTRADA_REFUSADA (-5) // an entry, header or value the reader does not accept
#define TIFF_NO_OBERT (-13)        // the file cannot be opened
#define TIFF_ERROR_LECTURA (-20)   // the stream failed or could not be closed

// Bits of GeoFlags.
#define TIFF_GEO_ESCALA 1     // ModelPixelScale or a geokey kept
#define TIFF_GEO_PUNT_LLIGAM 2 // ModelTiepoint

#define TIFF_ORDRE_II 0x4949
#define TIFF_ORDRE_MM 0x4D4D

// The description of the first image of a TIFF file. The caller clears it before
// ReadImageFileHeader and calls FreeImageFileHeader afterwards. Lists and texts are owned (null
// when the tag was absent). Strip and tile positions, offsets and byte counts are 64-bit, as a
// BigTIFF holds them.
struct DESCRIPCIO_TIFF
{
    uint16_t ByteOrder; // the first two bytes as a little-endian word
    uint32_t NewSubfileType;
    uint16_t SubfileType;
    uint32_t ImageWidth;
    uint32_t ImageLength;
    uint32_t BitsPerSampleCount;
    uint16_t *BitsPerSample;
    uint16_t Compression;
    uint8_t Tiled;
    uint32_t StripCount;
    uint64_t StripOffsetsPosition;
    uint32_t StripOffsetsCount;
    uint64_t *StripOffsets;
    uint32_t RowsPerStrip;
    uint64_t StripByteCountsPosition;
    uint32_t StripByteCountsCount;
    uint64_t *StripByteCounts;
    uint32_t TileWidth;
    uint32_t TileLength;
    uint32_t TileOffsetsCount;
    uint64_t *TileOffsets;
    uint32_t TileByteCountsCount;
    uint64_t *TileByteCounts;
    uint32_t TilesAcross;
    uint32_t TilesDown;
    uint32_t TileCount;
    uint16_t PhotometricInterpretation;
    uint16_t *MinSampleValue;
    uint16_t *MaxSampleValue;
    double *SMinSampleValue;
    double *SMaxSampleValue;
    uint16_t Threshholding;
    uint16_t CellWidth;
    uint16_t CellLength;
    uint16_t FillOrder;
    uint16_t XResolution; // integer quotient of the rational, kept in 16 bits
    uint16_t YResolution;
    uint16_t XPosition;
    uint16_t YPosition;
    uint16_t *TransferFunction;
    uint16_t *ColorMapRed;
    uint16_t *ColorMapGreen;
    uint16_t *ColorMapBlue;
    uint32_t ColorCount;
    uint16_t ColorResponseUnit;
    uint32_t FreeOffsetsCount;
    uint32_t *FreeOffsets;
    uint32_t FreeByteCountsCount;
    uint32_t *FreeByteCounts;
    uint16_t Orientation;
    uint16_t SamplesPerPixel;
    uint16_t PlanarConfiguration;
    uint16_t *GrayResponseCurve;
    uint16_t GrayResponseUnit;
    uint16_t BytesPerRow;
    uint16_t ResolutionUnit; // 1 none, 2 inch, 3 centimetre
    uint16_t PageNumber;
    uint16_t PageCount;
    uint16_t Predictor;
    char *DocumentName;
    char *ImageDescription;
    char *Make;
    char *Model;
    char *Software;
    char *DateTime;
    char *PageName;
    uint32_t T4Options;
    uint32_t T6Options;
    // 0 with the read failing (-5) when the pixel scale or tie point cannot be read, is not a
    // finite number or gives the image an extent beyond the doubles.
    uint32_t GeoFlags;
    double PixelScaleX;
    double PixelScaleY;
    double TiePointI;
    double TiePointJ;
    double TiePointX;
    double TiePointY;
    uint16_t GTModelTypeGeoKey;
    uint16_t GTRasterTypeGeoKey; // 1 PixelIsArea, 2 PixelIsPoint
    uint16_t ProjectedCSTypeGeoKey;
    uint16_t GeographicTypeGeoKey;
    uint16_t ProjLinearUnitsGeoKey;
    uint32_t SampleFormatCount;
    uint16_t *SampleFormat;
    char *NoData; // GDAL_NODATA
    // Row by row; all 0 when absent, unreadable, not finite or giving an extent beyond the doubles.
    double ModelTransformation[16];
    uint32_t ExposureTimeNumerator;
    uint32_t ExposureTimeDenominator; // 0 absent
    uint32_t FNumberNumerator;
    uint32_t FNumberDenominator;
    char ExifVersion[5];
    char DateTimeOriginal[21]; // the 20 bytes of the tag, terminator included, and one more
    uint16_t MeteringMode;
    uint32_t FocalLengthNumerator;
    uint32_t FocalLengthDenominator;
    char GPSVersionID[5];
    char GPSLatitudeRef[3]; // "X" when absent
    uint32_t GPSLatitude[6]; // degrees, minutes, seconds: numerator and denominator each
    char GPSLongitudeRef[3];
    uint32_t GPSLongitude[6];
    uint8_t GPSAltitudeRef; // 1 below sea level
    uint32_t GPSAltitudeNumerator;
    uint32_t GPSAltitudeDenominator;
};

// Frees what the description holds, then gives every field its default (lists and texts null).
void InitImageFileHeader(DESCRIPCIO_TIFF *descripcio);
// Opens, reads and closes the file. 0, or a negative result after its message:
// -1 unreachable value (the text tags' messages 7650-7655, 92), -2 byte order, -5 an entry,
// header or value refused (486 for count 0, a tag below 254 or an unknown type; 7656, 7657, 1007,
// 7659 for tags 318 and 320; 101 for a BigTIFF header; 264, or 256 for the colour map, when memory
// runs out), -13 the file cannot be opened (3 with the long-path note), -20 the stream failed (20)
// or could not be closed (26); a classic entry count of 32768 or more is returned as that count
// taken as a signed 16-bit number. The description holds what was read, also on failure.
int16_t ReadImageFileHeader(const char *cami, DESCRIPCIO_TIFF *descripcio);
// The upper-left corner that the pixel scale and tie point give: the tie point's raster position
// (I, J) lies that many cells right of and below it, counted to a cell's centre under
// PixelIsPoint.
void CantoEscalaIPuntLligamTIFF(const DESCRIPCIO_TIFF *descripcio, double *min_x, double *max_y);
// Frees every list and text of the description and nulls its pointers; safe on a cleared
// description and after any failure, and more than once.
void FreeImageFileHeader(DESCRIPCIO_TIFF *descripcio);
