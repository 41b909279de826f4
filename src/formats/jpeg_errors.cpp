#include "formats/jpeg_errors.h"

#include "general/message_boxes.h"

#include <jerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// Warnings are shown once per handle; traces are not shown. A premature end of the data (of the
// file, or of a scan's data) becomes an error where the handle asks for it, so that missing rows
// are not delivered as grey rows. A marker met where a restart marker was due ends the data of an
// interval too: an arithmetic-coded stream says nothing else when its data stop short.
void EmetMissatgeJPEG(j_common_ptr info, int nivell)
{
    GESTOR_ERRORS_JPEG *g = Gestor(info);
    if (nivell >= 0)
    {
        if (g->pub.trace_level >= nivell) (*g->pub.output_message)(info);
        return;
    }
    if ((g->final_es_error && g->pub.msg_code == JWRN_JPEG_EOF) ||
        (g->segment_curt_es_error &&
         (g->pub.msg_code == JWRN_HIT_MARKER || g->pub.msg_code == JWRN_MUST_RESYNC)))
        (*g->pub.error_exit)(info);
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
// The stream read forward through a buffer, up to a number of bytes.
struct LECTURA_FLUX_JPEG
{
    FILE *fitxer = nullptr;
    int64_t resta = 0; // bytes not yet read into the buffer
    size_t n = 0, i = 0;
    uint8_t buffer[16384];

    int Seguent()
    {
        if (i == n)
        {
            if (resta <= 0) return -1;
            n = fread(buffer, 1, static_cast<size_t>(std::min<int64_t>(resta, sizeof buffer)), fitxer);
            i = 0;
            if (n == 0) return -1;
            resta -= static_cast<int64_t>(n);
        }
        return buffer[i++];
    }
    bool Salta(size_t bytes)
    {
        for (; bytes > 0; bytes--)
            if (Seguent() < 0) return false;
        return true;
    }
};

// The scan data met up to the EOI marker, up to `prou`. Zeros that end an arithmetic-coded scan's
// data, before any marker, are left out: that decoder reads zeros once its data end, so they tell
// it nothing that their absence would not.
uint64_t CompteBytesEscombrats(LECTURA_FLUX_JPEG *l, bool dades, bool aritmetic, uint64_t prou)
{
    uint64_t bytes = 0, zeros = 0;
    while (bytes < prou)
    {
        const int b = l->Seguent();
        if (b < 0) break;
        if (b != 0xFF)
        {
            if (!dades) continue;
            if (aritmetic && b == 0)
                zeros++;
            else
                bytes += zeros + 1, zeros = 0;
            continue;
        }
        int m;
        do
            m = l->Seguent();
        while (m == 0xFF);
        if (m < 0 || m == 0xD9) break;
        // A stuffed byte of the data, or a restart marker inside it.
        if (m == 0x00)
        {
            if (dades) bytes += zeros + 2, zeros = 0;
            continue;
        }
        zeros = 0;
        if (m >= 0xD0 && m <= 0xD7) continue;
        dades = false;
        if (m == 0xD8 || m == 0x01) continue;
        const int alt = l->Seguent(), baix = l->Seguent();
        if (baix < 0) break;
        const int longitud = alt << 8 | baix;
        if (longitud < 2 || !l->Salta(static_cast<size_t>(longitud - 2))) break;
        // A scan's header: its data follow.
        dades = m == 0xDA;
    }
    return bytes;
}

// Called by libjpeg as it absorbs the stream, once a scan's header has been read and before its
// data is decoded, and again as the data go on: each scan is counted once, for its components.
void CompteEscombratsJPEG(j_common_ptr info)
{
    if (!info->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    GESTOR_ERRORS_JPEG *g = Gestor(info);
    if (d->input_scan_number == g->escombrat_comptat) return;
    g->escombrat_comptat = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; i++)
    {
        const int c = d->cur_comp_info[i] ? d->cur_comp_info[i]->component_index : -1;
        if (c >= 0 && c < MAX_COMPONENTS && ++g->escombrats_component[c] > MAX_ESCOMBRATS_COMPONENT_JPEG)
            ERREXIT1(info, JERR_MASSA_ESCOMBRATS_JPEG, MAX_ESCOMBRATS_COMPONENT_JPEG);
    }
}
} // namespace

uint64_t BytesMinimsBlocsJPEG(uint64_t blocs, bool aritmetic)
{
    const uint64_t per_byte = aritmetic ? BLOCS_BYTE_ARITMETIC_JPEG : BLOCS_BYTE_HUFFMAN_JPEG;
    return blocs / per_byte + (blocs % per_byte != 0 ? 1 : 0);
}

uint64_t BytesEscombratsJPEG(FILE *fitxer, int64_t inici, bool en_escombrat, bool aritmetic, int64_t fi,
                             uint64_t prou)
{
    const off_t on = ftello(fitxer);
    if (on < 0 || fseeko(fitxer, 0, SEEK_END) != 0) return UINT64_MAX;
    const off_t fi_fitxer = ftello(fitxer);
    if (fi_fitxer < 0) return UINT64_MAX;
    if (fi < 0 || fi > fi_fitxer) fi = fi_fitxer;
    uint64_t bytes = 0;
    if (inici >= 0 && inici < fi)
    {
        if (fseeko(fitxer, static_cast<off_t>(inici), SEEK_SET) != 0) return UINT64_MAX;
        LECTURA_FLUX_JPEG lectura;
        lectura.fitxer = fitxer;
        lectura.resta = fi - inici;
        bytes = CompteBytesEscombrats(&lectura, en_escombrat, aritmetic, prou);
    }
    if (fseeko(fitxer, on, SEEK_SET) != 0) return UINT64_MAX;
    return bytes;
}

void ComprovaBlocsJPEG(j_decompress_ptr info, uint64_t blocs, uint64_t bytes)
{
    LimitaMemoriaJPEG(reinterpret_cast<j_common_ptr>(info));
    if (bytes != UINT64_MAX && bytes < BytesMinimsBlocsJPEG(blocs, info->arith_code != 0))
        ERREXIT(info, JERR_INPUT_EOF);
}

void ComprovaFotogramaJPEG(j_decompress_ptr info, FILE *fitxer, int64_t fi_dades)
{
    // The coefficient store and the rows hold every component's blocks.
    uint64_t blocs = 0;
    for (int c = 0; c < info->num_components; c++)
        blocs += uint64_t(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks;
    // The source has read ahead of the decoder by what is still in its buffer.
    const off_t on = ftello(fitxer);
    const int64_t lectura = static_cast<int64_t>(on) - static_cast<int64_t>(info->src->bytes_in_buffer);
    const uint64_t bytes = on < 0 || lectura < 0
                               ? UINT64_MAX
                               : BytesEscombratsJPEG(fitxer, lectura, true, info->arith_code != 0, fi_dades,
                                                     BytesMinimsBlocsJPEG(blocs, info->arith_code != 0));
    ComprovaBlocsJPEG(info, blocs, bytes);
    GESTOR_ERRORS_JPEG *g = reinterpret_cast<GESTOR_ERRORS_JPEG *>(info->err);
    g->progres = {};
    g->progres.progress_monitor = CompteEscombratsJPEG;
    g->escombrat_comptat = 0;
    std::fill(std::begin(g->escombrats_component), std::end(g->escombrats_component), 0);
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
