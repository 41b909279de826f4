// What a camera or a scanner wrote into a TIFF, carried over to the raster record made from it:
// the description, make, model and software as lines of the technical comment; the DateTime as
// a content date; the Exif items as further lines and the instrument's focal length; the GPS
// position as the instrument's position.
#pragma once

struct DESCRIPCIO_TIFF;
struct METADADES_CAPA;

// Appends "label = text" lines for the image description, make, model and software present.
void AfegeixTextsTIFFAMD(const DESCRIPCIO_TIFF *descripcio, METADADES_CAPA *md);
// The DateTime as a content date in UTC; Exif version, exposure time (a zero numerator writes no
// line), F-number and metering mode lines; focal length; GPS version line; the GPS position in
// "lat/long-WGS84" when both latitude and longitude are complete (W and S negate, altitude
// reference 1 negates the altitude). 1 done; 0 when the platform record cannot be made
// (message 264).
int AfegeixInfoEXIFGPSAMD(const DESCRIPCIO_TIFF *descripcio, METADADES_CAPA *md);
