// The libjpeg error manager of every libjpeg handle of the image adapters (banded JPEG, the GIF
// and BMP modules, the conversions): libjpeg's texts and the add-on table of codes 1000 to 1032,
// each shown with the file's name; only the first warning of a handle is shown, traces never.
//
// Nothing ends the process. libjpeg's error exit shows the message and long-jumps to the recovery
// point that the public operation working on the handle armed (GESTOR_ERRORS_JPEG::salt); that
// operation destroys the libjpeg structure, releases what it opened and returns its failure. The
// functions that arm a recovery point are small and own no C++ object with a destructor, and
// nothing between them and libjpeg does either. Memory exhausted inside libjpeg shows 264.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#define PRIMER_CODI_AFEGIT_JPEG 1000
#define DARRER_CODI_AFEGIT_JPEG 1032

// A stream in which a component takes part in more scans than this is refused (add-on code 1032,
// with the bound) before the scan beyond is decoded: each scan passes over every block of its
// components, so without a bound the time grows with the file's size squared (a scan takes a few
// bytes, and the blocks grow with the bytes). Counted for each component, not for the stream: the
// scans of one large component (luminance sampled 4 x 4) would otherwise pass over most of the
// frame as many times as all components together may have scans. 64, the coefficients of a
// block: a stream sending each coefficient of each component in a scan of its own stays within
// it, where encoders write 6 scans for a grey image and 10 for colour.
inline constexpr int MAX_ESCOMBRATS_COMPONENT_JPEG = 64;
inline constexpr int JERR_MASSA_ESCOMBRATS_JPEG = 1032;

struct GESTOR_ERRORS_JPEG
{
    jpeg_error_mgr pub;
    const char *nom;           // borrowed file name, for messages; may be null
    jmp_buf *salt;             // the recovery point armed by the operation at work; null outside one
    long avisos;               // warnings of the handle, kept across the streams it opens
    bool final_es_error;       // a premature end of the data fails instead of yielding grey rows
    // A scan whose data end before its last block, or before a restart marker that was due, fails
    // too (the conversions ask for it); kept, as the warnings, across the streams the handle opens.
    bool segment_curt_es_error;
    jpeg_progress_mgr progres; // counts the scans of the decompressor it is lent to
    int escombrat_comptat;     // the last scan counted
    int escombrats_component[MAX_COMPONENTS];
};

// Prepares the manager for a new libjpeg structure (call before jpeg_create_*): libjpeg's
// standard handling with this manager's output, error exit and warning count; trace level 0.
jpeg_error_mgr *IniciaGestorErrorsJPEG(GESTOR_ERRORS_JPEG *gestor, const char *nom);

// The most memory a decompressor may take for its whole-image stores (the coefficients of a
// progressive or multi-scan image): the header's frame is not trusted, and a larger image is
// refused with message 264 when decoding starts instead of being asked for. A compressor takes
// the same cap for its own (coefficients of optimised or progressive output, a source's image).
inline constexpr long MAX_MEMORIA_DESCOMPRESSIO_JPEG = 512L << 20;
void LimitaMemoriaJPEG(j_common_ptr info);

// Blocks of a frame that one byte of its scan data may carry: a Huffman-coded block takes at least
// one bit (the code of its DC difference); an arithmetic-coded one may take less, since the coder
// spends almost nothing on a flat area and fills the end of its data with zeros, so its bound is
// a choice: a bit for every 8 blocks, which a real image passes with room while an image of a
// few bytes cannot declare gigapixels (a wholly flat image so coded is refused beyond it).
inline constexpr uint64_t BLOCS_BYTE_HUFFMAN_JPEG = 8;
inline constexpr uint64_t BLOCS_BYTE_ARITMETIC_JPEG = 64;

// The least bytes of scan data that can carry `blocs` blocks in the coding given.
uint64_t BytesMinimsBlocsJPEG(uint64_t blocs, bool aritmetic);

// Bytes of scan data of the stream in `fitxer` from `inici` up to its EOI marker, or up to `fi`
// (the file's end when negative) when it has none before: the bytes between each scan's header
// and the marker that ends its data. Marker segments, restart markers and whatever follows the
// EOI carry no block, so they do not count; nor, `aritmetic`, do the zeros that end a scan's data
// before a marker (that decoder reads zeros past the end of its data: they are the same as no
// bytes). `en_escombrat`: `inici` lies in a scan's data (the decoder's position once the header
// is read); otherwise at a marker (a stream's SOI). Counting stops once `prou` bytes are found.
// The FILE's position is kept; UINT64_MAX when unknown.
uint64_t BytesEscombratsJPEG(FILE *fitxer, int64_t inici, bool en_escombrat, bool aritmetic, int64_t fi,
                             uint64_t prou);

// The check of a frame before decoding starts, on the decompressor that will hold its stores: it
// gets the memory cap (LimitaMemoriaJPEG), whatever its coding, and a frame of more `blocs`
// (counted over all its components) than `bytes` of scan data can carry is refused as a premature
// end of the data (libjpeg's error exit), so the decoder never holds or gives rows of an image
// the file cannot contain. UINT64_MAX bytes (unknown) passes.
void ComprovaBlocsJPEG(j_decompress_ptr info, uint64_t blocs, uint64_t bytes);

// Before jpeg_start_decompress, with the FILE its source reads: ComprovaBlocsJPEG on the frame's
// blocks and the stream's scan data from the decoder's position (up to `fi_dades`, the end of the
// stream's room, when it is not negative). Then the scans of the stream are counted as it is
// decoded (see MAX_ESCOMBRATS_COMPONENT_JPEG); the decompressor must have been made with this
// handle's manager.
void ComprovaFotogramaJPEG(j_decompress_ptr info, FILE *fitxer, int64_t fi_dades = -1);

// The add-on message table (index 0 is code 1000).
extern const char *const TaulaMissatgesAfegitsJPEG[DARRER_CODI_AFEGIT_JPEG - PRIMER_CODI_AFEGIT_JPEG + 1];

// For a module that has shown its own message: straight to the recovery point armed on the
// handle, as an error exit would go.
[[noreturn]] void AbandonaJPEG(j_common_ptr info);

// An add-on message without arguments shown as the error manager shows it, for a refusal found
// before any libjpeg structure exists.
void MostraMissatgeAfegitJPEG(int codi, const char *nom);
