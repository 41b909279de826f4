// The work files of the raster-to-vector conversion: written in sequence and read back in order
// or at any place, and the sort that merges runs written to a work file.
#include "helpers/message_fixture.h"

#include "rasterproc/raster_work_files.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
using kxsuport::ENTORN_PROVA;
using kxsuport::ProvaAmbMissatges;

class FitxerTreballRVTest : public ProvaAmbMissatges
{
  protected:
    FitxerTreballRVTest() : ProvaAmbMissatges(ENTORN_PROVA{"kx_rv_treball_"}) {}
    static bool Existeix(const std::string &nom)
    {
        std::string posix;
        return KxRutaAPosix(nom.c_str(), posix) && std::filesystem::exists(posix);
    }
};

// Records written, then read from the start, at places through the second stream (which sees
// what the buffer held) and through blocks; a write over a place keeps the file's length; the file
// goes with its object.
TEST_F(FitxerTreballRVTest, WrittenInOrderReadAnywhere)
{
    std::string nom;
    {
        FITXER_TREBALL_RV f;
        ASSERT_EQ(0, f.Crea(Nom("sortida.pol").c_str(), ".tst", 4096));
        nom = f.Nom();
        EXPECT_TRUE(Existeix(nom)) << nom;
        for (uint32_t i = 0; i < 10000; i++)
            ASSERT_TRUE(f.Escriu(i));
        uint32_t x = 0;
        ASSERT_TRUE(f.LlegeixA(4 * 9999, &x, sizeof x));
        EXPECT_EQ(9999u, x);
        const uint32_t set = 7;
        ASSERT_TRUE(f.EscriuA(4 * 5000, &set, sizeof set));
        EXPECT_EQ(40000u, f.Mida());
        ASSERT_TRUE(f.Situa(0));
        for (uint32_t i = 0; i < 10000; i++)
        {
            ASSERT_TRUE(f.Llegeix(&x));
            ASSERT_EQ(i == 5000 ? 7u : i, x);
        }
        LECTOR_BLOCS_TREBALL_RV blocs(&f, 256, 2);
        for (uint32_t i : {9000u, 3u, 9001u, 5000u, 64u, 9999u})
        {
            ASSERT_TRUE(blocs.Llegeix(4ull * i, &x, sizeof x));
            EXPECT_EQ(i == 5000 ? 7u : i, x);
        }
        EXPECT_TRUE(Caixes().empty());
        // Past the end: a read error naming the file.
        EXPECT_FALSE(f.LlegeixA(40000, &x, sizeof x));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_NE(std::string::npos, Caixes()[0].find(".tst")) << Caixes()[0];
    }
    EXPECT_FALSE(Existeix(nom)) << nom;
}

struct MENOR_PARELLA
{
    bool operator()(const std::pair<uint32_t, uint32_t> &a, const std::pair<uint32_t, uint32_t> &b) const
    {
        return a.first < b.first;
    }
};

// Records sorted whether they fit one block (sorted where they are) or make many runs merged from
// the work file, and none when there are none.
TEST_F(FitxerTreballRVTest, SortOfOneBlockOrOfManyRuns)
{
    for (const size_t bloc : {size_t{1} << 20, size_t{64}})
        for (const uint32_t n : {0u, 1u, 1000u})
        {
            SCOPED_TRACE(std::to_string(bloc) + " " + std::to_string(n));
            ORDENACIO_EXTERNA_RV<std::pair<uint32_t, uint32_t>, MENOR_PARELLA> o(bloc);
            ASSERT_EQ(0, o.Crea(Nom("sortida.pol").c_str(), ".ord"));
            std::mt19937 rng(n);
            std::vector<std::pair<uint32_t, uint32_t>> esperats;
            for (uint32_t i = 0; i < n; i++)
            {
                esperats.emplace_back(static_cast<uint32_t>(rng()), i);
                ASSERT_TRUE(o.Afegeix(esperats.back()));
            }
            ASSERT_TRUE(o.Acaba());
            std::sort(esperats.begin(), esperats.end());
            std::vector<std::pair<uint32_t, uint32_t>> obtinguts;
            std::pair<uint32_t, uint32_t> v;
            bool error = false;
            while (o.Seguent(&v, &error))
                obtinguts.push_back(v);
            EXPECT_FALSE(error);
            EXPECT_EQ(esperats, obtinguts);
        }
}
} // namespace
