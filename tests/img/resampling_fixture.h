// Common ground of the band resampling tests: IMG bands written and read back as doubles, the
// resampling's argument list kept as one record with a small default grid, and the reference
// system tables of the data folder for the runs through a transformation.
#pragma once

#include "img_rows_fixture.h"

#include "general/library_state.h"
#include "general/message_format.h"
#include "img/band_resampling.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "refsys/refsys_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kximg
{
// One side of a run: the file's grid and, for the source, its type and NODATA.
struct COSTAT_REMOSTREIG
{
    std::string nom;
    double min_x = 0, max_x = 4, min_y = 0, max_y = 4, costat_x = 1, costat_y = 1;
    int32_t columnes = 4, files = 4, bytes_fila = 4;
    int8_t codi = 1;
    uint8_t te_nodata = 0;
    double nodata = 0;
};

class RemostreigTest : public FilesIMGTest
{
  public: // the cases of a table change the run through these
    COSTAT_REMOSTREIG font, desti;
    const TRANSFORMACIO_SR *transformacio = nullptr;
    uint32_t pas = 1;
    int32_t metode = 0;
    uint32_t indicadors = REMOSTREJA_MOSTRA_MISSATGES;
    char *programa_abans = nullptr;

    void SetUp() override
    {
        FilesIMGTest::SetUp();
        font.nom = "font.img";
        desti.nom = "desti.img";
        // The installed reference-system tables are those of the data folder.
        TancaTaulesSistRef();
        programa_abans = DIRECTORI_PROGRAMA;
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }

    void TearDown() override
    {
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = programa_abans;
        FilesIMGTest::TearDown();
    }

    static int32_t BytesFila(int8_t codi, int32_t columnes)
    {
        return codi == 0 ? BytesFilaBit(columnes) : codi < 0 ? 0 : columnes * BytesValor(codi);
    }

    // Writes the source band with its values, row after row, and sets its size and type.
    void EscriuFont(int8_t codi, int32_t columnes, int32_t files, const std::vector<double> &valors)
    {
        font.codi = codi;
        font.columnes = columnes;
        font.files = files;
        font.bytes_fila = BytesFila(codi, columnes);
        EscriuRaster(font.nom, codi, columnes, files, valors);
    }

    // The source file's bytes as given (a damaged file).
    void EscriuBytesFont(const std::vector<uint8_t> &b) { EscriuBytes(font.nom, b); }

    // The output's type; its row bytes follow from the columns that the fitting will give.
    void TipusDesti(int8_t codi, int32_t columnes)
    {
        desti.codi = codi;
        desti.bytes_fila = BytesFila(codi, columnes);
    }

    int Remostreja()
    {
        return RemostrejaBanda(Nom(font.nom).c_str(), font.min_x, font.max_x, font.min_y, font.max_y,
                               font.costat_x, font.costat_y, font.columnes, font.files, font.bytes_fila,
                               font.codi, static_cast<uint8_t>(BytesValor(font.codi)), font.te_nodata,
                               font.nodata, Nom(desti.nom).c_str(), desti.min_x, desti.max_x, desti.min_y,
                               desti.max_y, desti.costat_x, desti.costat_y, 0, 0, desti.bytes_fila, desti.codi,
                               &desti.te_nodata, &desti.nodata, transformacio, pas, 75, metode, indicadors);
    }

    // The output read back: `files` rows of `columnes` doubles; it must hold exactly those rows.
    std::vector<double> LlegeixDesti(int32_t columnes, int32_t files)
    {
        std::vector<double> v(static_cast<size_t>(columnes) * files);
        FILE *f = Obre(desti.nom, "rb");
        if (!f) return {};
        for (int32_t r = 0; r < files; r++)
            EXPECT_EQ(0, LlegeixFilaIMGDouble(f, v.data() + static_cast<size_t>(r) * columnes, columnes, desti.codi,
                                              BytesFilaBit(columnes)));
        EXPECT_EQ(EOF, getc(f)) << "the output holds more than its rows";
        Tanca(f);
        return v;
    }
};
} // namespace kximg
