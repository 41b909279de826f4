/*
 * Copies a raster row by row into a new file, passing each row through one buffer of doubles, so
 * that input and output types need not match. For byte input the row's margins are found or taken
 * from an earlier call and turned into NODATA before the range is updated and the row is written.
 * Row offsets are gathered on the way and appended as an index after the last row. The output goes
 * through a file substitution, confirmed as the last step.
 */
#include "img/raster_file_conversion.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double NODATA_BYTE = 255;
// Rows are held as doubles whatever the file's type, so the range is computed with this code and
// not with the input's.
constexpr int8_t CODI_FILA_DOUBLE = 8;

struct Tanca
{
    void operator()(FILE *f) const { fclose(f); }
};
struct AlliberaHeap
{
    void operator()(void *p) const { free(p); }
};
struct AlliberaBloc
{
    void operator()(uint32_t *p) const { AlliberaGlobal(p); }
};

// A skip of 0 or less does nothing. Seeking past the end of a file succeeds, so a file that is too
// short shows up at the next read, not here.
bool Salta(FILE *f, int32_t bytes)
{
    return bytes <= 0 || fseek(f, bytes, SEEK_CUR) == 0;
}

// The first and last columns whose value is not 0; a row of zeros gives columns and 0.
void TrobaMarges(const double *fila, int32_t columnes, int32_t *primera, int32_t *darrera)
{
    int32_t p = 0;
    while (p < columnes && fila[p] == 0)
        ++p;
    // With columns and 0, every column lies before the first valid one, so AplicaMarges turns the
    // whole row into NODATA.
    if (p == columnes)
    {
        *primera = columnes;
        *darrera = 0;
        return;
    }
    int32_t d = columnes - 1;
    while (d > p && fila[d] == 0)
        --d;
    *primera = p;
    *darrera = d;
}

// Zeros inside the span stay as data. With span 2 to 5, the row 0 0 7 255 0 9 0 becomes 255 255 7
// 254 0 9 255: the real 255 drops to 254 so that it cannot be read as NODATA.
void AplicaMarges(double *fila, int32_t columnes, int32_t primera, int32_t darrera)
{
    for (int32_t c = 0; c < columnes; ++c)
    {
        if (c < primera || c > darrera)
            fila[c] = NODATA_BYTE;
        else if (fila[c] == NODATA_BYTE)
            fila[c] = NODATA_BYTE - 1;
    }
}
} // namespace

int32_t ConverteixFitxerAIMG(const char *entrada, const char *sortida, double *minim, double *maxim,
                             int32_t columnes, int32_t files, int8_t codi_entrada, int8_t codi_sortida,
                             int32_t bytes_fila_bit, int32_t **primeres, int32_t **darreres,
                             int32_t reutilitza, int32_t index, uint32_t offset_inicial, int32_t salt_abans,
                             int32_t salt_despres)
{
    if (!entrada || !sortida || !minim || !maxim || !primeres || !darreres || columnes < 1 || files < 1)
        return 1;
    std::unique_ptr<FILE, Tanca> in(ObreFitxer(entrada, "rb"));
    if (!in)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, entrada);
        return 1;
    }
    if (fseek(in.get(), static_cast<long>(offset_inicial), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    std::unique_ptr<double, AlliberaHeap> fila(
        static_cast<double *>(calloc(static_cast<size_t>(columnes), sizeof(double))));
    if (!fila)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 2;
    }
    std::unique_ptr<uint32_t, AlliberaBloc> offsets;
    if (index)
    {
        // One entry more than there are rows: entry r is where row r starts, and the last one is
        // where the data ends.
        HGLOBAL h = GlobalAlloc(GHND, (static_cast<size_t>(files) + 1) * sizeof(uint32_t));
        offsets.reset(h ? static_cast<uint32_t *>(GlobalLock(h)) : nullptr);
        if (!offsets)
        {
            // When the block was allocated but could not be locked, the smart pointer holds
            // nothing, so the handle has to be released here.
            if (h) GlobalFree(h);
            MostraErrorMissatge(msg_general::No_mem);
            return 2;
        }
        offsets.get()[0] = 0;
    }
    if (!reutilitza)
    {
        *primeres = static_cast<int32_t *>(calloc(static_cast<size_t>(files), sizeof(int32_t)));
        if (!*primeres)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 2;
        }
        *darreres = static_cast<int32_t *>(calloc(static_cast<size_t>(files), sizeof(int32_t)));
        if (!*darreres)
        {
            // The caller gets both arrays or neither. Once both exist they belong to the caller,
            // also when a later step returns 1.
            free(*primeres);
            *primeres = nullptr;
            MostraErrorMissatge(msg_general::No_mem);
            return 2;
        }
    }
    SUBSTITUCIO_FITXER s;
    FILE *out = ObreSubstitucioFitxer(&s, sortida, "wb");
    if (!out)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, sortida);
        return 1;
    }
    *minim = -ValorNoDadaRaster;
    *maxim = ValorNoDadaRaster;
    const double nodata = NODATA_BYTE;
    double *v = fila.get();
    for (int32_t r = 0; r < files; ++r)
    {
        if (!Salta(in.get(), salt_abans))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return 1;
        }
        if (LlegeixFilaIMGDouble(in.get(), v, columnes, codi_entrada, bytes_fila_bit) != 0) return 1;
        if (codi_entrada == CODI_TIPUS_RASTER_BYTE)
        {
            if (!reutilitza) TrobaMarges(v, columnes, &(*primeres)[r], &(*darreres)[r]);
            // Must come before the range and the writing, which both need the masked values.
            // Reused spans that are null leave the row as it was read.
            if (*primeres && *darreres) AplicaMarges(v, columnes, (*primeres)[r], (*darreres)[r]);
            CalculaMinMaxFila(CODI_FILA_DOUBLE, columnes, v, minim, maxim, &nodata);
        }
        else
            CalculaMinMaxFila(CODI_FILA_DOUBLE, columnes, v, minim, maxim, nullptr);
        if (EscriuFilaIMGDouble(out, v, 1, columnes, codi_sortida, bytes_fila_bit) != 0) return 1;
        if (!Salta(in.get(), salt_despres))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return 1;
        }
        // The position after writing row r is the start of row r + 1: three rows of 100 bytes give
        // 0, 100, 200, 300.
        if (offsets) offsets.get()[r + 1] = static_cast<uint32_t>(ftell(out));
    }
    if (offsets && EscriuIndexFilesIMG(out, files, 1, offsets.get()) != 0) return 1;
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, sortida);
        return 1;
    }
    return 0;
}
