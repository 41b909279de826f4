/*
 * Checks the package that travels embedded in the program as an image: a fixed size name followed
 * by ten pieces, each with its length in front. EscriuImgatgeArxiuIncrustat builds the image from
 * a package, EstableixArxiuIncrustat checks it and makes it current, and EscriuArxiuIncrustat
 * joins the pieces again into a file. The current image is shared state, so it must be set before
 * anything is written from it.
 */
#include "kxz_support.h"

#include "kxz/embedded.h"
#include "kxz/unpack.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
fs::path Fixture(const char *nom) { return fs::path(KX_TEST_DATA) / "kxz" / nom; }

// The image set by one test would stay current for the next, so it is reset on both sides of each
// test.
class IncrustatKXZ : public KxzTest
{
  protected:
    void SetUp() override
    {
        KxzTest::SetUp();
        ReiniciaArxiuIncrustat();
    }
    void TearDown() override
    {
        ReiniciaArxiuIncrustat();
        KxzTest::TearDown();
    }
};

// Reads a little endian length byte by byte, which works at any alignment. The highest byte is
// made unsigned before the shift, as 24 places could reach the sign bit of an int.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

TEST_F(IncrustatKXZ, ThePiecesAreWrittenBackByteForByte)
{
    const Bytes paquet = LlegeixFitxer(Fixture("v10.kxz"));
    ASSERT_EQ(0, EscriuImatgeArxiuIncrustat(Windows(Fixture("v10.kxz")).c_str(), "inst_kxr.kxz",
                                            Windows(dir / "imatge.bin").c_str()));
    const Bytes imatge = LlegeixFitxer(dir / "imatge.bin");
    EXPECT_EQ("inst_kxr.kxz", std::string(reinterpret_cast<const char *>(imatge.data())));
    // Nine pieces of a tenth and the rest in the last one.
    size_t p = MIDA_NOM_ARXIU_INCRUSTAT;
    for (int i = 0; i < N_TROSSOS_ARXIU_INCRUSTAT; ++i)
    {
        // A package of 1234 bytes, for instance, would give nine pieces of 123 and a last one of
        // 127.
        const uint32_t n = U32(imatge, p);
        EXPECT_EQ(i < 9 ? paquet.size() / 10 : paquet.size() - 9 * (paquet.size() / 10), n) << i;
        p += 4 + n;
    }
    // Nothing may follow the last piece.
    EXPECT_EQ(imatge.size(), p);

    ASSERT_EQ(0, EstableixArxiuIncrustat(imatge.data(), imatge.size()));
    EXPECT_STREQ("inst_kxr.kxz", DonaNomArxiuIncrustat());
    ASSERT_EQ(0, EscriuArxiuIncrustat(Windows(dir / "TMP0001.KXZ").c_str()));
    EXPECT_TRUE(LlegeixFitxer(dir / "TMP0001.KXZ") == paquet);

    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(dir / "tmp").c_str(), Windows(dir / "TMP0001.KXZ").c_str(), 0, 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_TRUE(fs::exists(dir / "tmp/Symbols/topo/simbols.dbf"));
    AlliberaDirectoriKXZ(d);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(IncrustatKXZ, ImagesThatBreakTheLayoutAreRefused)
{
    // A blank name of 16 bytes and ten pieces of 4 + 3 bytes make a valid image of 86 bytes, from
    // which the broken ones are derived.
    Bytes imatge(16, 0);
    for (int i = 0; i < 10; ++i)
    {
        imatge.insert(imatge.end(), {3, 0, 0, 0});
        imatge.insert(imatge.end(), {'a', 'b', 'c'});
    }
    EXPECT_EQ(0, EstableixArxiuIncrustat(imatge.data(), imatge.size()));
    // One byte less cuts the last piece.
    EXPECT_EQ(1, EstableixArxiuIncrustat(imatge.data(), imatge.size() - 1));
    Bytes llarg = imatge;
    // Byte 16 is the low byte of the first length: the piece now claims 200 bytes, more than the
    // whole image has.
    llarg[16] = 200;
    EXPECT_EQ(1, EstableixArxiuIncrustat(llarg.data(), llarg.size()));
    // Ten bytes do not even hold the name.
    EXPECT_EQ(1, EstableixArxiuIncrustat(imatge.data(), 10));
}

TEST_F(IncrustatKXZ, Failures)
{
    // The folder does not exist, so the file cannot be created.
    std::string cami = Windows(dir / "no_hi_es/TMP0001.KXZ");
    EXPECT_EQ(1, EscriuArxiuIncrustat(cami.c_str()));
    std::string esperat = TextMissatge(msg_general::No_puc_crear_s);
    esperat.replace(esperat.find("%s"), 2, cami);
    EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());

    // Without an image no piece can be written whole.
    KxGravadoraBuida();
    cami = Windows(dir / "TMP0002.KXZ");
    EXPECT_EQ(1, EscriuArxiuIncrustat(cami.c_str()));
    esperat = TextMissatge(msg_general::Error_escriptura_s_Disc_ple);
    esperat.replace(esperat.find("%s"), 2, cami);
    EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
}
} // namespace
