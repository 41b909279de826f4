/*
 * Merges small ".kxz" packages into one with FusionaPaquetsKXZ and looks at the result from
 * several sides: the directory read back, a separate Python check of the package, and an unpacking
 * to a folder. Inputs are either built on the spot from little text files or taken from the test
 * data. The recorded message boxes are part of the expected result, since an input that cannot be
 * read is reported while the merge goes on, whereas a member that cannot be copied stops it.
 */
#include "kxz_packages.h"

#include "kxz/merge.h"
#include "kxz/unpack.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
fs::path Fixture(const char *nom) { return fs::path(KX_TEST_DATA) / "kxz" / nom; }

// Little-endian: the bytes 28 00 00 00 give 40. The top byte is widened to uint32_t before the
// shift, because a byte of 0x80 or more shifted by 24 does not fit an int. The caller must make
// sure that p + 3 lies inside b.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

class FusioKXZ : public KxzTest
{
  protected:
    int Fusiona(const fs::path &sortida, const std::vector<fs::path> &entrades)
    {
        std::vector<std::string> noms;
        for (const fs::path &p : entrades) noms.push_back(Windows(p));
        // Pointers are taken only once noms is complete: a later push_back could move the strings
        // and leave the earlier c_str() pointers dangling.
        std::vector<const char *> punters;
        for (const std::string &n : noms) punters.push_back(n.c_str());
        return FusionaPaquetsKXZ(Windows(sortida).c_str(), punters.data(), static_cast<uint32_t>(punters.size()));
    }

    // Null when the file cannot be opened. The directory stays usable after the file is closed,
    // and the caller releases it with AlliberaDirectoriKXZ.
    DIRECTORI_KXZ *Directori(const fs::path &p)
    {
        FILE *f = Obre(p, "rb");
        if (!f) return nullptr;
        DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
        fclose(f);
        return d;
    }

    std::string VerificaPython(const fs::path &paquet)
    {
        std::string s;
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns a string.
        EXPECT_EQ(0, Executa(EinaZlib() + " kxz " + Cometes(paquet), &s)) << s;
        return s;
    }
};

TEST_F(FusioKXZ, TheFirstOfTwoEqualNamesWins)
{
    EscriuFitxer(dir / "f/a1", std::string("primer mapa"));
    EscriuFitxer(dir / "f/a2", std::string("segon mapa"));
    EscriuFitxer(dir / "f/b", std::string("capa"));
    // The two map names differ only in case. The differing contents and path modes (2 and 3 here,
    // 1 and 5 in p2) tell which input a merged entry came from.
    ASSERT_EQ(0, EscriuPaquet(dir / "p1.kxz", {{"maps\\a.kxm", dir / "f/a1", 2, 1}, {"b.img", dir / "f/b", 3}}));
    ASSERT_EQ(0, EscriuPaquet(dir / "p2.kxz", {{"MAPS\\A.KXM", dir / "f/a2", 1, 1}, {"c.img", dir / "f/b", 5}}));
    ASSERT_EQ(0, Fusiona(dir / "f.kxz", {dir / "p1.kxz", dir / "p2.kxz", Fixture("v10.kxz")}));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    DIRECTORI_KXZ *d = Directori(dir / "f.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(4, d->VersioMajor);
    EXPECT_EQ(0, d->VersioMinor);
    // Two members of p1, one of p2 because its map is a repeated name, and the four of the
    // fixture: 2 + 1 + 4.
    ASSERT_EQ(7u, d->nEntrades);
    const char *noms[] = {"maps\\a.kxm", "b.img", "c.img", "Symbols\\topo\\simbols.dbf", "llegeix.txt", "buit.dat",
                          "Mapes\\Lleid\xE0.txt"};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(noms[i], d->Entrada[i].NomDesat);
    // Flags and modes are copied unchanged: one main document per input.
    EXPECT_EQ(1, d->Entrada[0].DocumentPrincipal);
    EXPECT_EQ(3, d->Entrada[1].ModeCami);
    EXPECT_EQ(5, d->Entrada[2].ModeCami);
    EXPECT_EQ(1, d->Entrada[6].DocumentPrincipal);
    // Member data begins right behind the header of 40 bytes, which is also the full size of the
    // empty package tested below.
    EXPECT_EQ(40u, d->Entrada[0].OffsetDades);
    AlliberaDirectoriKXZ(d);
    std::string s = VerificaPython(dir / "f.kxz");
    EXPECT_NE(std::string::npos, s.find("llegeix.txt|0|40|20200102 030406|33"));

    d = DescomprimeixPaquet(Windows(dir / "out").c_str(), Windows(dir / "f.kxz").c_str(), 1, 0, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    // The name alone could hide a mix-up, so the unpacked text proves that the first input's data
    // was kept too.
    EXPECT_EQ("primer mapa", Text(LlegeixFitxer(dir / "out/maps/a.kxm")));
    AlliberaDirectoriKXZ(d);
}

TEST_F(FusioKXZ, InputsThatCannotBeReadAreLeftOut)
{
    EscriuFitxer(dir / "no_paquet.kxz", Dades(DADES_TEXT, 300));
    ASSERT_EQ(0, Fusiona(dir / "f.kxz", {dir / "no_hi_es.kxz", dir / "no_paquet.kxz", Fixture("v40.kxz")}));
    std::vector<std::string> caixes = TextsCaixes();
    // One box for each unreadable input, in input order; the merge itself still returns 0.
    ASSERT_EQ(2u, caixes.size());
    EXPECT_NE(std::string::npos, caixes[0].find("no_hi_es.kxz"));
    EXPECT_EQ(TextMissatge(msg_general::Error_lectura_fitxer_comprimit), caixes[1]);
    DIRECTORI_KXZ *d = Directori(dir / "f.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(4u, d->nEntrades);
    EXPECT_EQ(5, d->Reservat); // the inputs' reserved bytes, or-ed
    EXPECT_STREQ("segon text", d->Entrada[1].Text2);
    EXPECT_EQ(7u, d->Entrada[1].MidaBloc);
    AlliberaDirectoriKXZ(d);
    VerificaPython(dir / "f.kxz");
}

TEST_F(FusioKXZ, NoReadableInputGivesAnEmptyVersion4Package)
{
    ASSERT_EQ(0, Fusiona(dir / "f.kxz", {dir / "no_hi_es.kxz"}));
    Bytes b = LlegeixFitxer(dir / "f.kxz");
    ASSERT_EQ(40u, b.size());
    EXPECT_EQ("KXz 4.0", std::string(b.begin(), b.begin() + 7));
    // Offset 8 of the header holds the position of the directory, and OFFSET_NUL_KXZ marks that
    // there is none.
    EXPECT_EQ(OFFSET_NUL_KXZ, U32(b, 8));
}

TEST_F(FusioKXZ, AMemberThatCannotBeCopiedStopsTheMergeAndLeavesNothing)
{
    Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    const uint32_t entrada = U32(b, 8);
    b[entrada + 36] = b[entrada + 37] = b[entrada + 38] = b[entrada + 39] = 0; // packed size 0
    EscriuFitxer(dir / "zero.kxz", b);
    // An earlier file under the output's name, to see that a failed merge does not touch it.
    EscriuFitxer(dir / "f.kxz", std::string("antic"));
    EXPECT_EQ(1, Fusiona(dir / "f.kxz", {dir / "zero.kxz", Fixture("v40.kxz")}));
    std::string missatge = TextMissatge(msg_general::Error_lectura_s_Corromput);
    missatge.replace(missatge.find("%s"), 2, "Symbols\\topo\\simbols.dbf");
    EXPECT_EQ(std::vector<std::string>{missatge}, TextsCaixes());
    EXPECT_EQ("antic", Text(LlegeixFitxer(dir / "f.kxz")));
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir)) n += e.is_regular_file();
    // Just zero.kxz and the old f.kxz; a half-written package left in the folder would make it
    // three.
    EXPECT_EQ(2u, n);
}

TEST_F(FusioKXZ, AnEmptyStoredMemberIsMergedAndUnpacksToAnEmptyFile)
{
    // Written field by field from the layout: an empty file stored with packed and unpacked size
    // 0, as writers that store empty files give it, then a stored file with data.
    ASSERT_EQ(0, Fusiona(dir / "f.kxz", {Fixture("membre_buit.kxz"), Fixture("v10.kxz")}));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    DIRECTORI_KXZ *d = Directori(dir / "f.kxz");
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(6u, d->nEntrades);
    EXPECT_STREQ("buit.txt", d->Entrada[0].NomDesat);
    // Both sizes are 0 and the member is stored, so this is a valid empty file, not the damaged
    // entry of the test above.
    EXPECT_EQ(0u, d->Entrada[0].MidaComprimida);
    EXPECT_EQ(0u, d->Entrada[0].MidaDescomprimida);
    EXPECT_EQ(METODE_KXZ_EMMAGATZEMAT, d->Entrada[0].Metode);
    // The empty member takes no room, so the next one's data starts at the same place, right
    // behind the header.
    EXPECT_EQ(40u, d->Entrada[1].OffsetDades);
    AlliberaDirectoriKXZ(d);
    std::string s = VerificaPython(dir / "f.kxz");
    EXPECT_NE(std::string::npos, s.find("buit.txt|0|0|20230405 060708|32"));
    EXPECT_NE(std::string::npos, s.find("ple.txt|0|9|20230405 060708|32"));

    d = DescomprimeixPaquet(Windows(dir / "out").c_str(), Windows(dir / "f.kxz").c_str(), 1, 0, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    AlliberaDirectoriKXZ(d);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // Must stop the test when the file is missing, because fs::file_size throws then.
    ASSERT_TRUE(fs::exists(dir / "out/buit.txt"));
    EXPECT_EQ(0u, fs::file_size(dir / "out/buit.txt"));
    EXPECT_EQ("KeraXon\r\n", Text(LlegeixFitxer(dir / "out/ple.txt")));
}

TEST_F(FusioKXZ, ManyInputsGrowTheEntrySlots)
{
    std::vector<fs::path> paquets;
    for (int p = 0; p < 4; ++p)
    {
        std::vector<MEMBRE_PROVA> membres;
        for (int i = 0; i < 12; ++i)
        {
            fs::path font = dir / "f" / (std::to_string(p) + "_" + std::to_string(i));
            EscriuFitxer(font, "membre " + std::to_string(p) + " " + std::to_string(i));
            // Names run from m0 to m47 without a repeat (p = 3, i = 11 gives 36 + 11), so none is
            // dropped as a duplicate and all 4 * 12 = 48 must arrive.
            membres.push_back({"m" + std::to_string(p * 12 + i), font});
        }
        paquets.push_back(dir / ("p" + std::to_string(p) + ".kxz"));
        ASSERT_EQ(0, EscriuPaquet(paquets.back(), membres));
    }
    ASSERT_EQ(0, Fusiona(dir / "f.kxz", paquets));
    DIRECTORI_KXZ *d = Directori(dir / "f.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(48u, d->nEntrades);
    EXPECT_STREQ("m47", d->Entrada[47].NomDesat);
    AlliberaDirectoriKXZ(d);
}
} // namespace
