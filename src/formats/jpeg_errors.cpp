#include "formats/jpeg_errors.h"

#include "general/message_boxes.h"

#include <jerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const char *const TaulaMissatgesAfegitsJPEG[DARRER_CODI_AFEGIT_JPEG - PRIMER_CODI_AFEGIT_JPEG + 1] = {
    nullptr,
    "Unsupported BMP colormap format",
    "Only 8- and 24-bit BMP files are supported",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "BMP output must be grayscale or RGB",
    "Sorry, compressed BMPs not yet supported",
    "Not a BMP file - does not start with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colormapped BMP image",
    "%ux%u 24-bit OS2 BMP image",
    "%ux%u 8-bit colormapped OS2 BMP image",
    "GIF output got confused",
    "Bogus GIF codesize %d",
    "GIF output must be grayscale or RGB",
    "Too few images in GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Warning: unexpected GIF version number '%c%c%c'",
    "Ignoring GIF extension block of type 0x%02x",
    "Caution: nonsquare pixels in input",
    "Corrupt data in GIF file",
    "Bogus char 0x%02x in GIF file, ignoring",
    "Premature end of GIF image",
    "Ran out of GIF bits",
    "Targa support was not compiled",
    "Color map file is invalid or of unsupported format",
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format",
    "Unsupported output file format",
    "Unsupported GIF image size %ux%u",
    "Progressive JPEG of more than %d scans",
};

namespace
{
GESTOR_ERRORS_JPEG *Gestor(j_common_ptr info)
{
    return reinterpret_cast<GESTOR_ERRORS_JPEG *>(info->err);
}

// libjpeg's text of the last message, then " (name)\n" when the handle has a name.
void MostraMissatgeJPEG(j_common_ptr info)
{
    GESTOR_ERRORS_JPEG *g = Gestor(info);
    // Beyond the memory a handle may take there is no backing store: the memory is missing.
    if (g->pub.msg_code == JERR_OUT_OF_MEMORY || g->pub.msg_code == JERR_NO_BACKING_STORE)
    {
        MostraSenseMemoria();
        return;
    }
    char text[JMSG_LENGTH_MAX];
    (*g->pub.format_message)(info, text);
    if (g->nom)
        MostraErrorFormat("%s (%s)\n", text, g->nom);
    else
        MostraError(text);
}

[[noreturn]] void SortidaErrorJPEG(j_common_ptr info)
{
    GESTOR_ERRORS_JPEG *g = Gestor(info);
    (*g->pub.output_message)(info);
    // Every operation that calls libjpeg arms a recovery point; reaching here without one is a
    // fault of this library, not of the file.
    if (!g->salt) abort();
    longjmp(*g->salt, 1);
}

// Warnings are shown once per handle; traces are not shown. A premature end of the data becomes
// an error where the handle asks for it, so that missing rows are not delivered as grey rows.
void EmetMissatgeJPEG(j_common_ptr info, int nivell)
{
    GESTOR_ERRORS_JPEG *g = Gestor(info);
    if (nivell >= 0)
    {
        if (g->pub.trace_level >= nivell) (*g->pub.output_message)(info);
        return;
    }
    if (g->final_es_error && g->pub.msg_code == JWRN_JPEG_EOF) (*g->pub.error_exit)(info);
    if (g->avisos == 0) (*g->pub.output_message)(info);
    g->avisos++;
    g->pub.num_warnings = g->avisos;
}
} // namespace

jpeg_error_mgr *IniciaGestorErrorsJPEG(GESTOR_ERRORS_JPEG *gestor, const char *nom)
{
    jpeg_std_error(&gestor->pub);
    gestor->pub.error_exit = SortidaErrorJPEG;
    gestor->pub.output_message = MostraMissatgeJPEG;
    gestor->pub.emit_message = EmetMissatgeJPEG;
    gestor->pub.trace_level = 0;
    gestor->pub.addon_message_table = TaulaMissatgesAfegitsJPEG;
    gestor->pub.first_addon_message = PRIMER_CODI_AFEGIT_JPEG;
    gestor->pub.last_addon_message = DARRER_CODI_AFEGIT_JPEG;
    gestor->pub.num_warnings = gestor->avisos;
    gestor->nom = nom;
    return &gestor->pub;
}

void LimitaMemoriaJPEG(j_common_ptr info)
{
    info->mem->max_memory_to_use = MAX_MEMORIA_DESCOMPRESSIO_JPEG;
}

namespace
{
// Bytes of the stream's data from the decompressor's read position to `fi_dades` (the file's end
// when negative); UINT64_MAX when unknown.
uint64_t BytesRestantsJPEG(j_decompress_ptr info, FILE *fitxer, int64_t fi_dades)
{
    const off_t on = ftello(fitxer);
    if (on < 0 || fseeko(fitxer, 0, SEEK_END) != 0) return UINT64_MAX;
    off_t fi = ftello(fitxer);
    if (fseeko(fitxer, on, SEEK_SET) != 0 || fi < on) return UINT64_MAX;
    if (fi_dades >= 0 && fi_dades < fi) fi = static_cast<off_t>(fi_dades);
    // The source has read ahead of the decoder by what is still in its buffer.
    const int64_t lectura = static_cast<int64_t>(on) - static_cast<int64_t>(info->src->bytes_in_buffer);
    return fi > lectura ? uint64_t(fi - lectura) : 0;
}

// Called by libjpeg as it absorbs the stream, once a scan's header has been read and before its
// data is decoded.
void CompteEscombratsJPEG(j_common_ptr info)
{
    if (!info->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    const int maxim = MAX_ESCOMBRATS_COMPONENT_JPEG * d->num_components;
    if (d->input_scan_number > maxim) ERREXIT1(info, JERR_MASSA_ESCOMBRATS_JPEG, maxim);
}
} // namespace

void ComprovaFotogramaJPEG(j_decompress_ptr info, FILE *fitxer, int64_t fi_dades)
{
    if (info->arith_code) LimitaMemoriaJPEG(reinterpret_cast<j_common_ptr>(info));
    // The coefficient store and the rows hold every component's blocks.
    uint64_t blocs = 0;
    for (int c = 0; c < info->num_components; c++)
        blocs += uint64_t(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks;
    const uint64_t per_byte = info->arith_code ? BLOCS_BYTE_ARITMETIC_JPEG : BLOCS_BYTE_HUFFMAN_JPEG;
    const uint64_t bytes = BytesRestantsJPEG(info, fitxer, fi_dades);
    if (bytes < UINT64_MAX / per_byte && blocs > per_byte * bytes) ERREXIT(info, JERR_INPUT_EOF);
    GESTOR_ERRORS_JPEG *g = reinterpret_cast<GESTOR_ERRORS_JPEG *>(info->err);
    g->progres = {};
    g->progres.progress_monitor = CompteEscombratsJPEG;
    info->progress = &g->progres;
}

void AbandonaJPEG(j_common_ptr info)
{
    GESTOR_ERRORS_JPEG *g = reinterpret_cast<GESTOR_ERRORS_JPEG *>(info->err);
    if (!g->salt) abort();
    longjmp(*g->salt, 1);
}

void MostraMissatgeAfegitJPEG(int codi, const char *nom)
{
    if (codi < PRIMER_CODI_AFEGIT_JPEG || codi > DARRER_CODI_AFEGIT_JPEG) return;
    const char *text = TaulaMissatgesAfegitsJPEG[codi - PRIMER_CODI_AFEGIT_JPEG];
    if (nom)
        MostraErrorFormat("%s (%s)\n", text, nom);
    else
        MostraError(text);
}
