// Conversions between JPEG and the other images of the suite: a BMP, a GIF, one IMG band or three
// IMG files compressed into a plain, progressive or banded JPEG with its ".rel" (an output named
// ".gif" is written as a GIF instead, see gif_conversion.h), and a plain or banded JPEG
// decompressed into IMG bands, a BMP or a GIF.
//
// Every argument is checked before the first file is created; an existing output is replaced
// only by a complete file. An IMG or JPEG output goes in with its ".rel" (and world file), or
// none of them does: one rollback journal (general/file_protection.h) keeps the earlier files
// until the last is in place. Nothing ends the process: 0 done, 1 after a message.
#pragma once

#include <cstdint>

#define CONVERSIO_JPEG_OPTIMITZA 0x1u         // optimised Huffman tables
#define CONVERSIO_JPEG_PROGRESSIU 0x2u        // progressive JPEG
#define CONVERSIO_JPEG_GRIS 0x4u              // grey JPEG, or grey output of a decompression
#define CONVERSIO_JPEG_SENSE_REL 0x8u         // no ".rel" for the JPEG
#define CONVERSIO_JPEG_FITXER_MON 0x10u       // the world file beside the output
#define CONVERSIO_JPEG_SENSE_AVIS_BANDA 0x40u // no box when a band is added to the record
#define CONVERSIO_JPEG_QUANTITZA 0x100u       // quantise; with a palette path, to that palette
#define CONVERSIO_JPEG_SENSE_SUAVITZAT 0x200u // no fancy upsampling
#define CONVERSIO_JPEG_UNA_PASSADA 0x400u     // one-pass quantisation
#define CONVERSIO_JPEG_SENSE_LLINATGE 0x1000u // the run is not registered in the lineage

// The input by its extension: "bmp", "gif", or "img" (one band, through the palette named by
// `segon` when that is not an IMG file, with the range rule of gif_conversion.h; or three byte
// bands when `segon` and `tercer` name the green and blue files). `files_franja` of 2 or more
// writes a banded JPEG of that many rows a strip, after the leading file when one is named.
// The ".rel" of the JPEG holds three bands R, G, B (one grey band with CONVERSIO_JPEG_GRIS) of
// type byte-JPEG in the output and the quality. The whole-image stores (coefficients of optimised
// or progressive output, a BMP's or an interlaced GIF's image) take at most the decompressors'
// cap (MAX_MEMORIA_DESCOMPRESSIO_JPEG), beyond which the input is refused with message 264 before
// they are reserved. What the source refuses or warns of names the input.
int ConverteixImatgeAJPEG(const char *nom_sortida, const char *nom_entrada, const char *segon,
                          const char *tercer, double minim, double maxim, int32_t qualitat,
                          double escala_impressio, const char *extensio_mon, int32_t files_franja,
                          const char *nom_previ, uint32_t opcions);

// The output by its extension: "img", "bmp" or "gif". An IMG output is one grey band (no
// `segon`), one band of palette indices (`segon` a ".p25" or ".dbf" palette, written from the
// quantiser, or read with CONVERSIO_JPEG_QUANTITZA) or three bands (`segon` and `tercer` the green
// and blue files), with the row index of each file of a plain JPEG and a ".rel" made new or taken
// over from the JPEG's. `n_colors` above 0 quantises to that many colours; the scale is libjpeg's
// (1/1, 1/2, 1/4, 1/8).
int ConverteixJPEGAImatge(const char *nom_jpeg, const char *nom_sortida, const char *segon,
                          const char *tercer, int32_t n_colors, uint32_t escala_num, uint32_t escala_den,
                          uint32_t opcions);
