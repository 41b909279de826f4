/*
 * Describes a grid of cells, loads a whole IMG band into one heap block, stores a double as a
 * typed cell and looks up the value under a single point. The lookup builds a window without cells
 * only to turn map coordinates into column and row; it then seeks to that row and decodes it
 * alone, without loading the band. Both reading functions move the position of the caller's FILE
 * and leave it open. The loader reports its failures with messages, while the lookup just returns
 * the caller's default.
 */
#include "img/raster_window.h"

#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "general/vector_sizing.h"
#include "general/windows_wrappers.h"
#include "img/img_cell_values.h"
#include "img/img_rows.h"
#include "img/map_to_pixel.h"
#include "messages/general.h"
#include "win32/memory_advice.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <sys/types.h>
#include <vector>

void OmpleFinestraRaster(FINESTRA_RASTER *finestra, void *valors, int32_t columnes, int32_t files,
                         uint8_t te_nodata, const void *nodata, double costat_x, double costat_y,
                         double min_x, double min_y)
{
    // Only the pointers are kept, so the cells and the NODATA value must outlive the window.
    finestra->valors = valors;
    finestra->columnes = columnes;
    finestra->files = files;
    finestra->TeNoData = te_nodata;
    finestra->NoData = nodata;
    finestra->CostatX = costat_x;
    finestra->CostatY = costat_y;
    finestra->MinX = min_x;
    finestra->MinY = min_y;
}

void *LlegeixImatgeIMGSencera(int32_t files, int32_t columnes, int32_t bytes_fila_bit, int8_t codi,
                              uint8_t bytes_valor, FILE *f)
{
    const int s = MidaValorCodiIMG(codi);
    const bool rle = EsCodiRLEFila(codi);
    // Code 0 is let through without a value size because its rows are measured by bytes_fila_bit.
    if (codi != 0 && s == 0)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return nullptr;
    }
    if (!f || files < 1 || columnes < 1 || (codi == 0 && bytes_fila_bit < 1) ||
        (codi != 0 && bytes_valor != s && !(rle && bytes_valor == 0)))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    // Widened to 64 bits before multiplying: 70000 x 70000 one-byte cells give 4900000000, which
    // the limit below rejects, while a 32-bit product would wrap to 605032704 and pass.
    const uint64_t bytes = codi == 0 ? static_cast<uint64_t>(bytes_fila_bit) * static_cast<uint64_t>(files)
                                     : static_cast<uint64_t>(columnes) * static_cast<uint64_t>(files) * s;
    // Checked before anything is allocated: a band must fit a 32-bit address space.
    if (bytes >= 0x100000000ull)
    {
        MostraErrorFitxerMassaGran();
        return nullptr;
    }
    if (fseeko(f, 0, SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return nullptr;
    }
    uint8_t *bloc = static_cast<uint8_t *>(malloc(static_cast<size_t>(bytes)));
    if (!bloc)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return nullptr;
    }
    // Filled whole and then read all over: large pages spare a fault per 4 KiB.
    KxAconsellaBlocGran(bloc, static_cast<size_t>(bytes));
    // Rows are read in order with no seek between them, each starting where the last one ended, so
    // the first failure stops the loop. Plain codes have no row structure to decode and take a
    // single read.
    bool ok = true;
    if (codi == 0)
        for (int32_t r = 0; ok && r < files; r++)
            ok = LlegeixFilaIMG(f, bloc + static_cast<size_t>(r) * bytes_fila_bit, columnes, 0,
                                bytes_fila_bit, 0, 0) == 0;
    else if (!rle)
        ok = fread(bloc, 1, static_cast<size_t>(bytes), f) == bytes;
    else
        for (int32_t r = 0; ok && r < files; r++)
            ok = LlegeixFilaIMG(f, bloc + static_cast<size_t>(r) * columnes * s, columnes, codi, 0,
                                bytes_valor, 0) == 0;
    if (!ok)
    {
        // A partly filled block is never handed out: the caller gets every row or null.
        free(bloc);
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return nullptr;
    }
    return bloc;
}

int32_t ConverteixDoubleATipus(int8_t codi, void *cella, double valor)
{
    if (MidaValorCodiIMG(codi) == 0 || (codi < 0 && !EsCodiRLEFila(codi))) return 1;
    PosaValorCellaIMG(codi, static_cast<uint8_t *>(cella), valor);
    return 0;
}

double DonaValorPuntIMG(const double punt[2], uint8_t mapa, int32_t columnes, int32_t files,
                        uint8_t te_nodata, double nodata, double costat_x, double costat_y, double min_x,
                        double min_y, int8_t codi, int32_t bytes_fila_bit, uint8_t bytes_valor, FILE *f,
                        double per_defecte)
{
    double pixel[2] = {punt[0], punt[1]};
    // The range test on column and row is written negated so that a NaN coordinate fails it too
    // and yields the default.
    if (mapa == 1)
    {
        FINESTRA_RASTER finestra{};
        // The window points at the local parameter nodata, which is enough because it is not used
        // after this call returns.
        OmpleFinestraRaster(&finestra, nullptr, columnes, files, te_nodata, &nodata, costat_x, costat_y,
                            min_x, min_y);
        if (CoordMapaAPixel(pixel, punt, &finestra) != 0) return per_defecte;
    }
    else if (!(pixel[0] >= 0 && pixel[0] < columnes && pixel[1] >= 0 && pixel[1] < files))
        return per_defecte;
    // Truncation picks the containing cell: column 2.7 lies in cell 2.
    const int32_t fila = static_cast<int32_t>(pixel[1]), columna = static_cast<int32_t>(pixel[0]);
    // Must come before the row read, which takes the row at the current file position.
    if (SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, bytes_valor, fila, nullptr) != 0)
        return per_defecte;
    std::vector<double> valors;
    if (!DimensionaVector(valors, static_cast<size_t>(columnes))) return per_defecte;
    if (LlegeixFilaIMGDouble(f, valors.data(), columnes, codi, bytes_fila_bit) != 0) return per_defecte;
    const double v = valors[static_cast<size_t>(columna)];
    // Without the NODATA flag the value is returned as read, even if it equals nodata.
    if (!te_nodata || SonDoublesDiferents(v, nodata)) return v;
    return per_defecte;
}
