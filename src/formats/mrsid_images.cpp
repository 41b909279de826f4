/*
 * Each reader here works on one open record. ObreImatgeMrSID fills it from the library, and
 * TancaImatgeMrSID releases it. Every pixel passes through Descodifica, either straight into the
 * caller's buffers or, for row reading, through a block of rows held in the record.
 * PreparaBlocsMrSID sets that block up, and LlegeixFilaMrSID copies rows out of it and decodes the
 * next block when it runs out. LlegeixFilaMrSID and LlegeixFilesMrSID share `fila_seguent`, while
 * whole-image and window reads leave it alone. Failures show a message and come back as null or 1.
 */
#include "formats/mrsid_images.h"

#include "formats/mrsid_library.h"
#include "general/folders.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

const uint8_t MidaMostraMrSID[9] = {0, 1, 1, 2, 2, 4, 4, 4, 8};

namespace
{
// An unknown sample type gives 0 bytes, as type 0 does, and CreaBuffers refuses a size of 0. No
// buffer is therefore made for samples of unknown width.
size_t MidaMostra(const IMATGE_MRSID *im)
{
    return im->tipus_mostra < 9 ? MidaMostraMrSID[im->tipus_mostra] : 0;
}

// One block holding `bytes_banda` bytes for every band, behind an array of one pointer per band.
// `global`: locked global blocks (the callers' buffers), else heap (the record's own).
void **CreaBuffers(const IMATGE_MRSID *im, size_t bytes_banda, bool global)
{
    // An image reporting no bands still gets one buffer, so that entry 0 exists and can own the
    // block.
    const uint16_t n = im->bandes ? im->bandes : 1;
    const size_t total = bytes_banda * n;
    // The division finds a product that wrapped around: only an exact total gives back
    // `bytes_banda`.
    if (bytes_banda == 0 || total / n != bytes_banda)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    void **buffers = global ? static_cast<void **>(GlobalLock(GlobalAlloc(GPTR, sizeof(void *) * n)))
                            : static_cast<void **>(calloc(n, sizeof(void *)));
    if (!buffers)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // The global block comes zeroed and the heap one does not. The record's block is read only for
    // rows inside its decoded range, so its first contents never matter.
    char *bloc = global ? static_cast<char *>(GlobalLock(GlobalAlloc(GPTR, total)))
                        : static_cast<char *>(malloc(total));
    if (!bloc)
    {
        if (global)
            AlliberaGlobal(buffers);
        else
            free(buffers);
        MostraSenseMemoria();
        return nullptr;
    }
    // With 3 bands of 100 bytes the pointers stand at offsets 0, 100 and 200 of the one block.
    for (uint16_t i = 0; i < n; i++)
        buffers[i] = bloc + i * bytes_banda;
    return buffers;
}

// Entry 0 owns the block of all bands, so it goes before the array that holds it. The null left
// behind makes a second call harmless and sends LlegeixFilaMrSID to single-row decoding.
void AlliberaBlocs(IMATGE_MRSID *im)
{
    if (im->buffers_bloc)
    {
        free(im->buffers_bloc[0]);
        free(im->buffers_bloc);
    }
    im->buffers_bloc = nullptr;
}

int Descodifica(const IMATGE_MRSID *im, double x, double y, double amplada, double alcada, double magnificacio,
                void **buffers)
{
    if (FuncionsMrSID.ltic_decode(im->handle, x, y, amplada, alcada, magnificacio, buffers) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    return 0;
}

// Decodes the block of rows from the next row on into the block buffers. 0 done; 1 failed, with
// nothing held: the row reader decodes the block again when it is asked.
int DescodificaBloc(IMATGE_MRSID *im)
{
    // The last block may be short: 300 rows in blocks of 128 decode as rows 0-127, 128-255 and
    // 256-299, the last with h = 44. The subtraction is unsigned, so the next row must lie inside
    // the image; both callers test that first.
    const uint32_t h = std::min(im->files - im->fila_seguent, im->files_bloc);
    if (Descodifica(im, 0, im->fila_seguent, im->columnes, h, 1.0, im->buffers_bloc) != 0)
    {
        // The range 1 to 0 is empty for every row: row 0 is below its first and any other row is
        // above its last.
        im->primera_fila_bloc = 1;
        im->darrera_fila_bloc = 0;
        return 1;
    }
    im->primera_fila_bloc = im->fila_seguent;
    im->darrera_fila_bloc = im->fila_seguent + h - 1;
    return 0;
}
} // namespace

IMATGE_MRSID *ObreImatgeMrSID(const char *cami, uint8_t tipus)
{
    if (ComprovaFitxerLlegible(cami, true) != 0) return nullptr;
    if (tipus == MRSID_PER_EXTENSIO)
    {
        char ext[6];
        DonaExtensio(ext, sizeof ext, cami);
        if (strcasecmp(ext, "sid") == 0)
            tipus = MRSID_TIPUS_MRSID;
        else if (strcasecmp(ext, "jp2") == 0 || strcasecmp(ext, "j2c") == 0 || strcasecmp(ext, "jpc") == 0)
            tipus = MRSID_TIPUS_JPEG2000;
        else
        {
            MostraErrorFormat("%s -> %s", DonaTextMissatge(msg_general::Extensio_incorrecta_no_obrir).c_str(), ext);
            return nullptr;
        }
    }
    // Loading waits until the file is known to be readable and its extension accepted, so that a
    // wrong extension does not bring the library in.
    if (CarregaDLLMrSID() != 0) return nullptr;
    if (tipus != MRSID_TIPUS_MRSID && tipus != MRSID_TIPUS_JPEG2000)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        return nullptr;
    }
    // The library is handed the layer's own path of the file, in a buffer of its own.
    std::string natiu;
    if (!KxRutaAPosix(cami, natiu))
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        return nullptr;
    }
    // The zeroed record starts at row 0 without block buffers, so rows can be read one by one even
    // if PreparaBlocsMrSID is never called.
    IMATGE_MRSID *im = static_cast<IMATGE_MRSID *>(calloc(1, sizeof(IMATGE_MRSID)));
    if (!im)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    const FUNCIONS_MRSID &f = FuncionsMrSID;
    const LTIC_STATUS s = tipus == MRSID_TIPUS_MRSID ? f.ltic_openMrSIDImageFile(&im->handle, natiu.c_str())
                                                     : f.ltic_openJP2ImageFile(&im->handle, natiu.c_str());
    if (s != 0)
    {
        free(im);
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        return nullptr;
    }
    im->columnes = f.ltic_getWidth(im->handle);
    im->files = f.ltic_getHeight(im->handle);
    im->bandes = f.ltic_getNumBands(im->handle);
    im->espai_color = f.ltic_getColorSpace(im->handle);
    im->tipus_mostra = f.ltic_getDataType(im->handle);
    im->resolucio_x = f.ltic_getGeoXResolution(im->handle);
    im->resolucio_y = f.ltic_getGeoYResolution(im->handle);
    im->origen_x = f.ltic_getGeoXOrigin(im->handle);
    im->origen_y = f.ltic_getGeoYOrigin(im->handle);
    im->tipus = tipus;
    const double rx = im->resolucio_x, ry = im->resolucio_y, x0 = im->origen_x, y0 = im->origen_y;
    const double c = im->columnes, r = im->files;
    // These four values together are taken as the mark of an image without georeference. With 200
    // columns and 100 rows, y0 is 99 and the extent becomes x 0 to 200, y 0 to 100.
    if (x0 == 0 && rx == 1 && ry == -1 && y0 == r - 1)
    {
        // No georeference: the extent is 0 to columns by 0 to rows.
        im->min_x = x0;
        im->max_x = c * rx + x0;
        im->min_y = y0 - (r - 1) * (-ry);
        im->max_y = (-ry) + y0;
    }
    else
    {
        // The origin is the centre of the upper-left cell, so the extent reaches half a cell
        // beyond the outer centres. With x0 = 1000, rx = 10 and 200 columns it runs from 995 to
        // 2995, which is 200 whole cells.
        im->min_x = x0 - rx * 0.5;
        im->max_x = (c - 0.5) * rx + x0;
        im->min_y = y0 - (r - 0.5) * (-ry);
        im->max_y = (-ry) * 0.5 + y0;
    }
    return im;
}

int TancaImatgeMrSID(IMATGE_MRSID *im)
{
    if (!im) return 0;
    // The entry is null once AlliberaDLLMrSID has emptied the table; the record and its blocks are
    // freed all the same.
    const LTIC_STATUS s = FuncionsMrSID.ltic_closeImage ? FuncionsMrSID.ltic_closeImage(im->handle) : 0;
    AlliberaBlocs(im);
    free(im);
    return s != 0 ? 1 : 0;
}

int DonaMidaImatgeMrSID(const char *cami, uint8_t tipus, uint32_t *columnes, uint32_t *files, uint16_t *bandes,
                        double *ambit)
{
    // The outputs are written only after a successful open, so a failure leaves the caller's
    // values as they were.
    IMATGE_MRSID *im = ObreImatgeMrSID(cami, tipus);
    if (!im) return 1;
    if (columnes) *columnes = im->columnes;
    if (files) *files = im->files;
    if (bandes) *bandes = im->bandes;
    if (ambit)
    {
        ambit[0] = im->min_x;
        ambit[1] = im->max_x;
        ambit[2] = im->min_y;
        ambit[3] = im->max_y;
    }
    TancaImatgeMrSID(im);
    return 0;
}

int DonaDimensionsImatgeMrSID(const char *cami, uint8_t tipus, uint32_t *columnes, uint32_t *files,
                              uint16_t *bandes)
{
    return DonaMidaImatgeMrSID(cami, tipus, columnes, files, bandes, nullptr);
}

uint32_t DonaNombreMetadadesMrSID(const IMATGE_MRSID *im)
{
    return FuncionsMrSID.ltic_getNumMetadataRecords(im->handle);
}

int LlegeixMetadadaMrSID(const IMATGE_MRSID *im, uint32_t index, const char **nom, uint32_t *tipus,
                         uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors)
{
    if (FuncionsMrSID.ltic_getMetadataRecord(im->handle, index, nom, tipus, n_dimensions, dimensions, valors) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    return 0;
}

// Searches the records in order, and the first one with this exact name decides the result, even
// when it is empty. A record that cannot be read is passed over, after its message.
uint32_t DonaMidaBlocMrSID(const IMATGE_MRSID *im)
{
    const uint32_t n = DonaNombreMetadadesMrSID(im);
    for (uint32_t i = 0; i < n; i++)
    {
        const char *nom = nullptr;
        uint32_t tipus = 0, n_dim = 0;
        const uint32_t *dim = nullptr;
        const void *valors = nullptr;
        if (LlegeixMetadadaMrSID(im, i, &nom, &tipus, &n_dim, &dim, &valors) != 0) continue;
        if (!nom || strcmp(nom, "IMAGE::COMPRESSION_BLOCK_SIZE") != 0) continue;
        // The count is the product of the dimensions: 2 and 3 give 6. It starts at 0 when there
        // are none, and one dimension of 0 also makes the record empty.
        uint64_t n_valors = n_dim && dim ? 1 : 0;
        for (uint32_t k = 0; k < n_dim && dim; k++)
            n_valors *= dim[k];
        if (n_valors == 0 || !valors) return 0;
        // The first value, read no wider than its own type.
        switch (tipus)
        {
        case LTIC_METADATA_UINT8: return *static_cast<const uint8_t *>(valors);
        case LTIC_METADATA_SINT8: return static_cast<uint32_t>(*static_cast<const int8_t *>(valors));
        case LTIC_METADATA_UINT16: return *static_cast<const uint16_t *>(valors);
        case LTIC_METADATA_SINT16: return static_cast<uint32_t>(*static_cast<const int16_t *>(valors));
        case LTIC_METADATA_UINT32:
        case LTIC_METADATA_SINT32:
        case LTIC_METADATA_UINT64: // little-endian: the low 32 bits
        case LTIC_METADATA_SINT64:
        case LTIC_METADATA_FLOAT32: // the bits, as the record's first 32-bit unsigned value
        {
            uint32_t v;
            // The copy reads four bytes without asking for any alignment of the library's pointer.
            memcpy(&v, valors, sizeof v);
            return v;
        }
        case LTIC_METADATA_FLOAT64:
        {
            uint32_t v;
            memcpy(&v, valors, sizeof v);
            return v;
        }
        default: return 0;
        }
    }
    return 0;
}

int PreparaBlocsMrSID(IMATGE_MRSID *im, uint32_t files_bloc)
{
    if (files_bloc == 0) files_bloc = DonaMidaBlocMrSID(im);
    if (files_bloc == 0) files_bloc = 128;
    im->files_bloc = files_bloc;
    // Buffers of an earlier call go first, since their size may not fit the new row count.
    AlliberaBlocs(im);
    if (files_bloc < 3 || im->fila_seguent >= im->files) return 0;
    // Each band gets room for a full block, even if fewer rows are left: 1000 columns of 2-byte
    // samples in 128 rows take 256000 bytes.
    const size_t bytes = static_cast<size_t>(im->columnes) * MidaMostra(im) * files_bloc;
    im->buffers_bloc = CreaBuffers(im, bytes, false);
    if (!im->buffers_bloc) return 1;
    // If this decode fails the buffers stay, with an empty range, and LlegeixFilaMrSID tries the
    // same block again.
    return DescodificaBloc(im);
}

int LlegeixFilaMrSID(IMATGE_MRSID *im, void **buffers)
{
    if (im->fila_seguent >= im->files)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    if (im->files_bloc <= 1 || !im->buffers_bloc)
    {
        if (Descodifica(im, 0, im->fila_seguent, im->columnes, 1, 1.0, buffers) != 0) return 1;
    }
    else
    {
        // Catches the normal step to the next block, as from row 127 to 128, and also a next row
        // moved out of the block by LlegeixFilesMrSID.
        if (im->fila_seguent < im->primera_fila_bloc || im->fila_seguent > im->darrera_fila_bloc)
            if (DescodificaBloc(im) != 0) return 1;
        const size_t bytes = static_cast<size_t>(im->columnes) * MidaMostra(im);
        // Row 130 in a block that starts at 128 lies two rows into each band's buffer.
        const size_t desp = static_cast<size_t>(im->fila_seguent - im->primera_fila_bloc) * bytes;
        for (uint16_t i = 0; i < im->bandes; i++)
            memcpy(buffers[i], static_cast<const char *>(im->buffers_bloc[i]) + desp, bytes);
    }
    // Moves on only after success, so a failed row can be asked for again.
    im->fila_seguent++;
    return 0;
}

// Decodes straight into `buffers`, past the record's block, so each band needs room for n rows.
// The block range stays as it was; LlegeixFilaMrSID compares it with the new next row.
int LlegeixFilesMrSID(IMATGE_MRSID *im, void **buffers, uint32_t n)
{
    if (Descodifica(im, 0, im->fila_seguent, im->columnes, n, 1.0, buffers) != 0) return 1;
    im->fila_seguent += n;
    return 0;
}

// Neither uses nor moves the next row, so it can be mixed with row reading. Each band buffer must
// hold columns x rows samples.
int LlegeixImatgeMrSID(IMATGE_MRSID *im, void **buffers)
{
    return Descodifica(im, 0, 0, im->columnes, im->files, 1.0, buffers);
}

int LlegeixFinestraMrSID(IMATGE_MRSID *im, int32_t x, int32_t y, int32_t amplada, int32_t alcada, double escala,
                         void **buffers)
{
    // A scale equal to the x resolution gives 1.0, full resolution; 5 on cells of 10 gives 0.5.
    return Descodifica(im, x, y, amplada, alcada, escala / im->resolucio_x, buffers);
}

void **CreaBuffersFilaMrSID(const IMATGE_MRSID *im)
{
    return CreaBuffers(im, static_cast<size_t>(im->columnes) * MidaMostra(im), true);
}

void **CreaBuffers8FilesMrSID(const IMATGE_MRSID *im)
{
    // Sized for one LlegeixFilesMrSID call of 8 rows.
    return CreaBuffers(im, static_cast<size_t>(im->columnes) * MidaMostra(im) * 8, true);
}

void **CreaBuffersFinestraMrSID(const IMATGE_MRSID *im, uint32_t columnes, uint32_t files)
{
    return CreaBuffers(im, static_cast<size_t>(columnes) * files * MidaMostra(im), true);
}

// Only for buffers made by the three functions above, which use global blocks; the record's own
// block is heap memory and goes through AlliberaBlocs. The band block is released first because
// its address is in the array.
void AlliberaBuffersMrSID(void **buffers)
{
    if (!buffers) return;
    AlliberaGlobal(buffers[0]);
    AlliberaGlobal(buffers);
}
