// The libjpeg error manager of every libjpeg handle of the image adapters (banded JPEG, the GIF
// and BMP modules, the conversions): libjpeg's texts and the add-on table of codes 1000 to 1031,
// each shown with the file's name; only the first warning of a handle is shown, traces never.
//
// Nothing ends the process. libjpeg's error exit shows the message and long-jumps to the recovery
// point that the public operation working on the handle armed (GESTOR_ERRORS_JPEG::salt); that
// operation destroys the libjpeg structure, releases what it opened and returns its failure. The
// functions that arm a recovery point are small and own no C++ object with a destructor, and
// nothing between them and libjpeg does either. Memory exhausted inside libjpeg shows 264.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#define PRIMER_CODI_AFEGIT_JPEG 1000
#define DARRER_CODI_AFEGIT_JPEG 1031

struct GESTOR_ERRORS_JPEG
{
    jpeg_error_mgr pub;
    const char *nom;     // borrowed file name, for messages; may be null
    jmp_buf *salt;       // the recovery point armed by the operation at work; null outside one
    long avisos;         // warnings of the handle, kept across the streams it opens
    bool final_es_error; // a premature end of the data fails instead of yielding grey rows
};

// Prepares the manager for a new libjpeg structure (call before jpeg_create_*): libjpeg's
// standard handling with this manager's output, error exit and warning count; trace level 0.
jpeg_error_mgr *IniciaGestorErrorsJPEG(GESTOR_ERRORS_JPEG *gestor, const char *nom);

// The most memory a decompressor may take for its whole-image stores (the coefficients of a
// progressive or multi-scan image): the header's frame is not trusted, and a larger image is
// refused with message 264 when decoding starts instead of being asked for.
inline constexpr long MAX_MEMORIA_DESCOMPRESSIO_JPEG = 512L << 20;
void LimitaMemoriaJPEG(j_common_ptr info);

// Before jpeg_start_decompress, with the FILE its source reads: a frame that holds more blocks in
// one component than there are bits left in the file is refused as a premature end of the data
// (every block takes at least one bit of its component's first Huffman-coded scan), so the
// decoder never holds or gives rows of an image the file cannot contain. Arithmetic-coded data can
// take less: its decompressor's memory is bounded instead.
void ComprovaFotogramaJPEG(j_decompress_ptr info, FILE *fitxer);

// The add-on message table (index 0 is code 1000).
extern const char *const TaulaMissatgesAfegitsJPEG[DARRER_CODI_AFEGIT_JPEG - PRIMER_CODI_AFEGIT_JPEG + 1];

// For a module that has shown its own message: straight to the recovery point armed on the
// handle, as an error exit would go.
[[noreturn]] void AbandonaJPEG(j_common_ptr info);

// An add-on message without arguments shown as the error manager shows it, for a refusal found
// before any libjpeg structure exists.
void MostraMissatgeAfegitJPEG(int codi, const char *nom);
