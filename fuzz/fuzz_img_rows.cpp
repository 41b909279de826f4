// IMG raster files as the band readers take them: the input is the type code (first byte, one of
// the thirteen codes of the format, plain or run-length), the columns (second byte, 1 to 256),
// the rows (third byte, 1 to 64) and the file. Read: the row index at the end of a run-length
// file, the table of row starts, every row reached both through the table and by positioning
// alone, in its own type (as one block and group by group) and as doubles, and the same bytes
// decoded from memory with and without padding. Besides the sanitizers: a row read through the
// table and one reached by positioning are the same.
#include "fuzz_support.h"

#include "general/memory_blocks.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/rle_rows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int8_t kCodis[] = {0, 1, 2, 3, 4, 5, 8, -1, -2, -3, -4, -5, -8};

uint8_t BytesValor(int8_t codi)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 0:
    case 1:
        return 1;
    case 2:
    case 5:
        return 2;
    case 3:
    case 4:
        return 4;
    default:
        return 8;
    }
}

// A sink that keeps the decoded cells, to compare with the file readers.
struct DESTI_MEMORIA
{
    std::vector<uint8_t> *cellules;
    int s;
    void Repeteix(const uint8_t *v, int32_t n, int32_t primera)
    {
        for (int32_t i = 0; i < n; i++)
            memcpy(cellules->data() + static_cast<size_t>(primera + i) * s, v, static_cast<size_t>(s));
    }
    void Copia(const uint8_t *v, int32_t m, int32_t primera)
    {
        memcpy(cellules->data() + static_cast<size_t>(primera) * s, v, static_cast<size_t>(m) * s);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    if (mida < 3) return 0;
    const int8_t codi = kCodis[dades[0] % (sizeof kCodis / sizeof kCodis[0])];
    const int32_t columnes = dades[1] + 1;
    const int32_t files = dades[2] % 64 + 1;
    const uint8_t s = BytesValor(codi);
    const int32_t bytes_fila_bit = (columnes + 7) / 8;
    const std::string carpeta = kxfuzz::CarpetaNeta("img_rows");
    const std::string cami = carpeta + "/banda.img";
    if (!kxfuzz::EscriuFitxer(cami, dades + 3, mida - 3)) return 0;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return 0;

    TeIndexFilesIMG(f, files, codi);
    rewind(f);
    uint32_t n_files = 0, per_grup = 0;
    TrobaIndexFilesIMG(f, 0, &n_files, &per_grup);
    rewind(f);
    uint32_t *offsets = CreaTaulaOffsetsFilesIMG(f, columnes, files, codi, bytes_fila_bit, s);

    const size_t bytes_fila = codi == 0 ? static_cast<size_t>(bytes_fila_bit) : static_cast<size_t>(columnes) * s;
    std::vector<uint8_t> a(bytes_fila), b(bytes_fila);
    std::vector<double> d(static_cast<size_t>(columnes));
    for (int32_t fila = 0; fila < files; fila++)
    {
        const int32_t n_bytes = codi == 0 ? bytes_fila_bit : 0;
        bool llegida_a = false, llegida_b = false;
        if (offsets && SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, s, fila, offsets) == 0)
            llegida_a = LlegeixFilaIMG(f, a.data(), columnes, codi, n_bytes, s, 0) == 0;
        if (SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, s, fila, nullptr) == 0)
            llegida_b = LlegeixFilaIMG(f, b.data(), columnes, codi, n_bytes, s, 0) == 0;
        if (llegida_a && llegida_b) KX_FUZZ_COMPROVA(a == b);
        if (SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, s, fila, offsets) == 0)
            LlegeixFilaIMGDouble(f, d.data(), columnes, codi, bytes_fila_bit);
        // A run-length row read as one block of the bytes up to the next row start, and with
        // padding.
        if (codi < 0 && offsets && offsets[fila + 1] > offsets[fila] &&
            SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, s, fila, offsets) == 0)
        {
            LlegeixFilaIMG(f, a.data(), columnes, codi, static_cast<int32_t>(offsets[fila + 1] - offsets[fila]), s, 0);
            if (SituaFilaIMG(f, columnes, files, codi, bytes_fila_bit, s, fila, offsets) == 0)
                LlegeixFilaIMG(f, a.data(), columnes, codi, 0, s, 1);
        }
    }
    if (offsets) AlliberaGlobal(offsets);
    fclose(f);

    // The whole input after the shape, decoded in memory as rows follow one another.
    if (codi < 0)
    {
        std::vector<uint8_t> cellules(static_cast<size_t>(columnes) * s);
        DESTI_MEMORIA desti{&cellules, s};
        for (bool farciment : {false, true})
        {
            FONT_RLE_MEMORIA font{dades + 3, dades + mida};
            for (int32_t fila = 0; fila < files; fila++)
                if (DescodificaFilaRLE(font, desti, columnes, s, farciment) != FILA_RLE_CORRECTA) break;
        }
    }
    return 0;
}
