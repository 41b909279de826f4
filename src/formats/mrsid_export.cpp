// MrSID and JPEG 2000 images written as rows of IMG files, read top to bottom in blocks.
#include "formats/mrsid_images.h"

#include "general/file_replacement.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/vector_sizing.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The RLE type code of a grey image's samples, and the size of the values written; 0 for none.
int8_t CodiTipus(uint32_t tipus, uint8_t *bytes)
{
    // The size is that of the values written, not of those read: signed bytes grow from 1 to 2 and
    // unsigned 32-bit values from 4 to 8, which a double holds exactly. The caller must widen the
    // row to match.
    switch (tipus)
    {
    case LTIC_DATATYPE_UINT8:
        *bytes = 1;
        return -1;
    case LTIC_DATATYPE_SINT8:
        *bytes = 2;
        return -2; // widened: signed bytes would wrap in byte RLE
    case LTIC_DATATYPE_UINT16:
        *bytes = 2;
        return -5;
    case LTIC_DATATYPE_SINT16:
        *bytes = 2;
        return -2;
    case LTIC_DATATYPE_UINT32:
        *bytes = 8;
        return -8; // widened: values above 2^31 would wrap in long RLE
    case LTIC_DATATYPE_SINT32:
        *bytes = 4;
        return -3;
    case LTIC_DATATYPE_FLOAT32:
        *bytes = 4;
        return -4;
    case LTIC_DATATYPE_FLOAT64:
        *bytes = 8;
        return -8;
    default:
        *bytes = 0;
        return 0;
    }
}

bool ObreSortida(SUBSTITUCIO_FITXER &s, const char *cami)
{
    // A null path is reported like a file that cannot be created, with an empty name in the
    // message.
    if (cami && ObreSubstitucioFitxer(&s, cami, "wb")) return true;
    char text[512];
    CopiaCadenaLimitada(text, FormataMissatge(msg_general::No_puc_crear_s, cami ? cami : "").c_str(),
                        sizeof text);
    AfegeixAvisCamiLlarg(cami ? cami : "", text, sizeof text);
    MostraError(text);
    return false;
}

// Releases the decoding buffers on every return path, including the early ones inside the row
// loops.
struct Buffers
{
    void **b = nullptr;
    ~Buffers() { AlliberaBuffersMrSID(b); }
};
} // namespace

// A grey image goes to `cami1` alone and sets the range and code; a colour image fills three files
// and leaves `minim`, `maxim` and `codi` untouched. Returns 0, or 1 on failure.
int ExportaMrSIDAIMG(IMATGE_MRSID *im, const char *cami1, const char *cami2, const char *cami3, double *minim,
                     double *maxim, double nodata, int8_t *codi)
{
    if (!im) return 1;
    const uint32_t espai = im->espai_color;
    const int32_t columnes = static_cast<int32_t>(im->columnes);
    if (espai == LTIC_COLOR_GRAY)
    {
        uint8_t bytes = 0;
        const int8_t tipus = CodiTipus(im->tipus_mostra, &bytes);
        if (tipus == 0)
        {
            MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
            return 1;
        }
        // Set before the file is opened, so the code may be filled in even when the export then
        // fails.
        if (codi) *codi = tipus;
        std::vector<uint32_t> offsets;
        // One entry more than there are rows, because each row stores the position where it ends.
        if (!DimensionaVector(offsets, static_cast<size_t>(im->files) + 1)) return 1;
        SUBSTITUCIO_FITXER s;
        if (!ObreSortida(s, cami1)) return 1;
        PreparaBlocsMrSID(im, 0);
        Buffers buf;
        buf.b = CreaBuffers8FilesMrSID(im);
        if (!buf.b) return 1;
        std::vector<unsigned char> ampla(static_cast<size_t>(columnes) * bytes);
        // Starting from reversed extremes lets the first row with values replace both. A row whose
        // own extremes stay at these values changes nothing.
        double mn = 2.9e+301, mx = -2.9e+301;
        for (uint32_t r = 0; r < im->files; r++)
        {
            if (LlegeixFilaMrSID(im, buf.b) != 0) return 1;
            const void *fila = buf.b[0];
            if (im->tipus_mostra == LTIC_DATATYPE_SINT8)
            {
                // `ampla` was sized with the widened size from CodiTipus, so it holds one int16_t
                // per column here and one double per column in the branch below.
                auto *d = reinterpret_cast<int16_t *>(ampla.data());
                for (int32_t c = 0; c < columnes; c++)
                    d[c] = static_cast<const int8_t *>(fila)[c];
                fila = ampla.data();
            }
            else if (im->tipus_mostra == LTIC_DATATYPE_UINT32)
            {
                auto *d = reinterpret_cast<double *>(ampla.data());
                for (int32_t c = 0; c < columnes; c++)
                    d[c] = static_cast<const uint32_t *>(fila)[c];
                fila = ampla.data();
            }
            double fmn = 2.9e+301, fmx = -2.9e+301;
            // The row is measured after widening, so its type is the written one; the sign of the
            // RLE code is dropped for this call.
            CalculaMinMaxFila(static_cast<int16_t>(-tipus), columnes, fila, &fmn, &fmx, &nodata);
            if (fmn < mn) mn = fmn;
            if (fmx > mx) mx = fmx;
            if (EscriuFilaIMG(s.f, fila, 1, columnes, tipus, columnes, bytes) != 0) return 1;
            const long posicio = ftell(s.f);
            // Row positions are stored in 32 bits, so a file growing past that limit ends the
            // export; a negative value means ftell failed.
            if (posicio < 0 || static_cast<unsigned long>(posicio) > UINT32_MAX)
            {
                MostraErrorMissatge(msg_general::No_puc_crear_s, cami1);
                return 1;
            }
            // The end of row r is also the start of row r + 1. The index can be written only after
            // the last row, when all positions are known.
            offsets[r + 1] = static_cast<uint32_t>(posicio);
        }
        if (EscriuIndexFilesIMG(s.f, static_cast<int32_t>(im->files), 0, offsets.data()) != 0) return 1;
        if (!ConfirmaSubstitucioFitxer(&s))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, cami1);
            return 1;
        }
        // The range is handed over only after the file is confirmed, so a failed export leaves the
        // caller's values alone.
        if (minim) *minim = mn;
        if (maxim) *maxim = mx;
        return 0;
    }
    if (espai != LTIC_COLOR_RGB && espai != LTIC_COLOR_RGBK)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    // Checked before any output is opened. At least three bands are needed because the loop below
    // reads buffers 0 to 2.
    if (im->tipus_mostra != LTIC_DATATYPE_UINT8 || im->bandes < 3)
    {
        // Wider samples would lose their high bytes in byte files.
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    SUBSTITUCIO_FITXER s[3];
    const char *camins[3] = {cami1, cami2, cami3};
    for (int k = 0; k < 3; k++)
        if (!ObreSortida(s[k], camins[k])) return 1;
    PreparaBlocsMrSID(im, 0);
    Buffers buf;
    buf.b = CreaBuffersFilaMrSID(im);
    if (!buf.b) return 1;
    for (uint32_t r = 0; r < im->files; r++)
    {
        if (LlegeixFilaMrSID(im, buf.b) != 0) return 1;
        // One file per colour, in band order; the fourth band of an RGBK image is decoded but not
        // written.
        for (int k = 0; k < 3; k++)
            if (EscriuFilaIMG(s[k].f, buf.b[k], 1, columnes, -1, columnes, 1) != 0) return 1;
    }
    // Confirmation waits until all rows of the three files are written, so an error while reading
    // or writing leaves none of them confirmed.
    for (int k = 0; k < 3; k++)
        if (!ConfirmaSubstitucioFitxer(&s[k]))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, camins[k]);
            return 1;
        }
    return 0;
}
