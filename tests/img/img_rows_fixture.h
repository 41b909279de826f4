// Common ground of the IMG row tests: the metadata test ground (message tables in English, box
// recorder, private folder), files opened through the library, rasters written row by row from
// doubles, and the message numbers of the boxes shown.
#pragma once

#include "helpers/rel_fixture.h"

#include "general/file_system.h"
#include "general/message_format.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "messages/general.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kximg
{
using namespace kxrel;

// Size of one value and bytes of a bit row for a code, as the band model gives them.
inline uint8_t BytesValor(int8_t codi)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        return 1;
    case 2:
    case 5:
        return 2;
    case 3:
    case 4:
        return 4;
    case 8:
        return 8;
    default:
        return 0;
    }
}

inline int32_t BytesFilaBit(int32_t columnes)
{
    return (columnes + 7) / 8;
}

class FilesIMGTest : public RelTest
{
  protected:
    std::vector<FILE *> oberts;

    void TearDown() override
    {
        for (FILE *f : oberts)
            fclose(f);
        RelTest::TearDown();
    }

    FILE *Obre(const std::string &nom, const char *mode)
    {
        FILE *f = ObreFitxer(Nom(nom).c_str(), mode);
        EXPECT_NE(nullptr, f) << nom;
        if (f) oberts.push_back(f);
        return f;
    }

    void Tanca(FILE *f)
    {
        for (auto it = oberts.begin(); it != oberts.end(); ++it)
            if (*it == f)
            {
                oberts.erase(it);
                break;
            }
        fclose(f);
    }

    // Writes `files` rows of `columnes` doubles (row after row) with the row writer; a run-length
    // file gets its row index when `index` is set. The row starts written, plus the end.
    std::vector<uint32_t> EscriuRaster(const std::string &nom, int8_t codi, int32_t columnes, int32_t files,
                                       const std::vector<double> &valors, int32_t opcio = 1,
                                       bool index = true)
    {
        std::vector<uint32_t> offsets;
        FILE *f = Obre(nom, "wb");
        if (!f) return offsets;
        for (int32_t r = 0; r < files; r++)
        {
            offsets.push_back(static_cast<uint32_t>(ftell(f)));
            EXPECT_EQ(0, EscriuFilaIMGDouble(f, valors.data() + static_cast<size_t>(r) * columnes, opcio,
                                             columnes, codi, BytesFilaBit(columnes)));
        }
        offsets.push_back(static_cast<uint32_t>(ftell(f)));
        if (codi < 0 && index)
        {
            EXPECT_EQ(0, EscriuIndexFilesIMG(f, files, 0, offsets.data()));
        }
        Tanca(f);
        return offsets;
    }

    std::vector<uint8_t> Bytes(const std::string &nom) const
    {
        std::string s = Llegeix(nom);
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    void EscriuBytes(const std::string &nom, const std::vector<uint8_t> &b) const
    {
        std::ofstream(dir / nom, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    // The texts of the messages expected, in order, against the boxes shown; the recorder then
    // starts again.
    static void EsperaMissatges(const std::vector<uint16_t> &numeros)
    {
        std::vector<std::string> esperats;
        for (uint16_t n : numeros)
            esperats.push_back(DonaTextMissatge(n));
        EXPECT_EQ(esperats, Caixes());
        KxGravadoraBuida();
    }
};
} // namespace kximg
