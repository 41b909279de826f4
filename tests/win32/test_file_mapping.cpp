#include "win32/file_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr size_t MIDA = size_t{16} << 20;
constexpr size_t FINESTRA = size_t{1} << 21;
constexpr size_t LLINDAR = size_t{8} << 20;

// A file of MIDA bytes whose every 4-byte word holds its own index, mapped.
struct FitxerMapat
{
    FILE *f = nullptr;
    void *mapa = nullptr;
    FitxerMapat()
    {
        f = tmpfile();
        std::vector<uint32_t> b(MIDA / 4);
        for (size_t i = 0; i < b.size(); i++)
            b[i] = static_cast<uint32_t>(i);
        if (f && fwrite(b.data(), 4, b.size(), f) == b.size() && fflush(f) == 0) mapa = KxMapaFitxerLectura(f, MIDA);
    }
    ~FitxerMapat()
    {
        KxDesfesMapaFitxer(mapa, MIDA);
        if (f) fclose(f);
    }
    const uint32_t *Paraula(size_t byte) const { return static_cast<const uint32_t *>(mapa) + byte / 4; }
};

// The reads that a ring of the polygon building makes, and how many give-backs of the mapping
// they should cost at the store's threshold.
struct Cas
{
    const char *nom;
    std::vector<size_t> lectures; // byte offsets read, in order
    uint32_t alliberaments;
};

std::vector<Cas> Casos()
{
    std::vector<Cas> c;
    // Rings that come back to the same few pages (arc records beside their vertices): no matter
    // how many reads, they hold two windows.
    Cas a{"two windows read in turn", {}, 0};
    for (int i = 0; i < 20000; i++)
        a.lectures.push_back(i % 2 ? 1 * FINESTRA + 8 : 5 * FINESTRA + 16 * (i % 100));
    c.push_back(a);
    // A long ring whose vertices follow each other: 4 MiB read, under the threshold.
    Cas b{"4 MiB read in order", {}, 0};
    for (size_t o = 0; o < (size_t{4} << 20); o += 64)
        b.lectures.push_back(o);
    c.push_back(b);
    // A long ring whose arcs lie all over the file, a read every MiB: each read may fault in a
    // folio of 2 MiB of the cached file, so four windows are over the threshold.
    Cas d{"a read every MiB", {}, 1};
    for (size_t o = 40; o < (size_t{7} << 20); o += size_t{1} << 20)
        d.lectures.push_back(o);
    c.push_back(d);
    // Every window of the file in turn: given back at each fourth.
    Cas e{"every window in turn", {}, 2};
    for (size_t i = 0; i < MIDA / FINESTRA; i++)
        e.lectures.push_back(i * FINESTRA + 40);
    c.push_back(e);
    return c;
}
} // namespace

TEST(LecturaMapaTest, PagesGivenBackOnlyOnceTheWindowsReadAreMany)
{
    FitxerMapat fm;
    ASSERT_NE(fm.mapa, nullptr);
    for (const Cas &cas : Casos())
    {
        SCOPED_TRACE(cas.nom);
        auto l = std::make_unique<KX_LECTURA_MAPA>();
        bool alliberat = false;
        for (size_t o : cas.lectures)
        {
            ASSERT_EQ(*fm.Paraula(o), o / 4);
            KxNotaLecturaMapa(l.get(), fm.Paraula(o));
            alliberat |= KxAlliberaLecturaMapa(fm.mapa, MIDA, l.get(), LLINDAR);
        }
        EXPECT_EQ(alliberat, cas.alliberaments > 0);
        EXPECT_EQ(l->alliberaments, cas.alliberaments);
        // The pages given back read the file again.
        for (size_t o : cas.lectures)
            ASSERT_EQ(*fm.Paraula(o), o / 4);
    }
}

TEST(LecturaMapaTest, WithoutThresholdWhatWasReadIsGivenBackAndTheSpanStartsAgain)
{
    FitxerMapat fm;
    ASSERT_NE(fm.mapa, nullptr);
    auto l = std::make_unique<KX_LECTURA_MAPA>();
    EXPECT_FALSE(KxAlliberaLecturaMapa(fm.mapa, MIDA, l.get(), 0)); // nothing read
    KxNotaLecturaMapa(l.get(), fm.Paraula(MIDA - 4));
    KxNotaLecturaMapa(l.get(), fm.Paraula(5 * FINESTRA));
    EXPECT_EQ(l->finestres, 2u);
    EXPECT_TRUE(KxAlliberaLecturaMapa(fm.mapa, MIDA, l.get(), 0));
    EXPECT_EQ(l->finestres, 0u);
    EXPECT_FALSE(KxAlliberaLecturaMapa(fm.mapa, MIDA, l.get(), 0));
    // The window read last before the give-back counts again once read after it.
    KxNotaLecturaMapa(l.get(), fm.Paraula(5 * FINESTRA));
    EXPECT_EQ(l->finestres, 1u);
    EXPECT_EQ(*fm.Paraula(MIDA - 4), (MIDA - 4) / 4);
}
