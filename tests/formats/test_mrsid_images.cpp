// The MrSID adapter against its stand-in decoding library: the record and its extent, metadata
// records and the block size, row reading in blocks, band buffers, and the metadata listing.
#include "mrsid_fixture.h"

#include "general/message_format.h"
#include "messages/general.h"

#include <cstdlib>

namespace kxformats
{
namespace
{
// Checks the adapter that opens MrSID and JPEG 2000 images, using small text descriptions written
// by Descrita that set size, formula, metadata and forced failures. Opening gives a record that
// the later calls share; its fila_seguent says which row comes next, and PreparaBlocsMrSID makes
// the row reads draw on a decoded block instead of decoding one row at a time. The derived fixture
// further down compares rows with the formula and counts decodes. Buffers and images are released
// by separate calls, and metadata listings are freed by the caller.
class ImatgeMrSIDTest : public MrSIDTest
{
  protected:
    void SetUp() override
    {
        MrSIDTest::SetUp();
        UsaStandin();
    }
};

// With MRSID_PER_EXTENSIO the kind is taken from the file name alone, since all the files hold the
// same kind of description. An extension that merely starts with sid, as in g.sidxxx, is refused
// too.
TEST_F(ImatgeMrSIDTest, KindComesFromTheExtensionInAnyCase)
{
    struct Cas
    {
        const char *fitxer;
        int tipus; // 0: refused
        // Text expected after the arrow in the message. It is empty for a name without extension
        // and also for the six-letter one.
        const char *extensio;
    } casos[] = {{"a.sid", 1, ""}, {"b.SID", 1, ""}, {"c.jp2", 2, ""}, {"d.J2C", 2, ""}, {"e.jpc", 2, ""},
                 {"f.jpx", 0, "jpx"}, {"senseext", 0, ""}, {"g.sidxxx", 0, ""}};
    for (const Cas &c : casos)
    {
        // Clears the messages of the previous case, because a refusal must show exactly one box.
        KxGravadoraBuida();
        ReiniciaCaixesMissatge();
        const std::string cami = Descrita(c.fitxer, "size 4 3\n");
        IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), MRSID_PER_EXTENSIO);
        if (c.tipus)
        {
            ASSERT_NE(nullptr, im) << c.fitxer << ::testing::PrintToString(Caixes());
            EXPECT_EQ(c.tipus, im->tipus) << c.fitxer;
            EXPECT_EQ(0, TancaImatgeMrSID(im));
        }
        else
        {
            EXPECT_EQ(nullptr, im) << c.fitxer;
            ASSERT_EQ(1u, Caixes().size()) << c.fitxer;
            EXPECT_EQ(DonaTextMissatge(msg_general::Extensio_incorrecta_no_obrir) + " -> " + c.extensio, Caixes()[0]);
        }
    }
}

// A file the library refuses gives a null image and one message with its path. For an absent file
// the size query returns 1, even when no output is asked for.
TEST_F(ImatgeMrSIDTest, RefusedOpenAndUnreadableFileLeaveNothing)
{
    const std::string cami = Descrita("x.sid", "size 4 3\nfail open 7\n");
    EXPECT_EQ(nullptr, ObreImatgeMrSID(cami.c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, cami.c_str()), Caixes()[0]);
    EXPECT_EQ(1, DonaMidaImatgeMrSID(Nom("absent.sid").c_str(), 0, nullptr, nullptr, nullptr, nullptr));
}

// The origin is a cell centre, so the edges lie half a cell outside it. With origin 400005 4600095
// and cells of 10, the left edge is 400005 - 5 = 400000 and the top 4600095 + 5 = 4600100; 10
// columns and 6 rows then give 400100 and 4600040.
TEST_F(ImatgeMrSIDTest, ExtentWithAndWithoutGeoreference)
{
    struct Cas
    {
        const char *claus;
        // Left, right, bottom and top, in that order.
        double ambit[4];
    } casos[] = {
        // Origin 0 and rows - 1 with cells 1 and -1: no georeference.
        {"size 10 6\n", {0, 10, 0, 6}},
        {"size 10 6\norigin 0 5\nincrement 1 -1\n", {0, 10, 0, 6}},
        // Any other georeference: the origin is the centre of the upper-left cell.
        {"size 10 6\norigin 0 6\n", {-0.5, 9.5, 0.5, 6.5}},
        {"size 10 6\norigin 400005 4600095\nincrement 10 -10\n", {400000, 400100, 4600040, 4600100}},
    };
    for (const Cas &c : casos)
    {
        const std::string cami = Descrita("g.sid", c.claus);
        uint32_t columnes = 0, files = 0;
        uint16_t bandes = 0;
        double ambit[4] = {};
        ASSERT_EQ(0, DonaMidaImatgeMrSID(cami.c_str(), 0, &columnes, &files, &bandes, ambit)) << c.claus;
        EXPECT_EQ(10u, columnes);
        EXPECT_EQ(6u, files);
        EXPECT_EQ(1u, bandes);
        for (int i = 0; i < 4; i++)
            EXPECT_DOUBLE_EQ(c.ambit[i], ambit[i]) << c.claus << " " << i;
        // Each output is optional, so callers may ask only for what they need.
        EXPECT_EQ(0, DonaMidaImatgeMrSID(cami.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        bandes = 0;
        EXPECT_EQ(0, DonaMidaImatgeMrSIDSenseAmbit(cami.c_str(), 0, nullptr, nullptr, &bandes));
        EXPECT_EQ(1u, bandes);
    }
}

// Cells of 2.5 by 1 show a mix-up of the two half-cell shifts: left is 1001.25 - 1.25 = 1000 and
// top is 2003.5 + 0.5 = 2004. GDAL gets those corners and must arrive at the same lower right one,
// 1017.5 and 1999.
TEST_F(ImatgeMrSIDTest, ExtentEqualsGdalinfoCornersForTheSameGeotransform)
{
    const std::string cami = Descrita("g.sid", "size 7 5\norigin 1001.25 2003.5\nincrement 2.5 -1\n");
    double ambit[4];
    ASSERT_EQ(0, DonaMidaImatgeMrSID(cami.c_str(), 0, nullptr, nullptr, nullptr, ambit));
    // The same grid as a GeoTIFF: the corner of the upper-left cell is half a cell off the origin.
    Eina({"/usr/bin/gdal_create", "-outsize", "7", "5", "-a_ullr", "1000", "2004", "1017.5", "1999",
          P("g.tif")});
    const std::string info = Eina({"/usr/bin/gdalinfo", "-json", P("g.tif")});
    auto esquerra = info.find("\"upperLeft\"");
    ASSERT_NE(std::string::npos, esquerra) << info;
    // The search starts at the corner's own key, so that equal numbers printed earlier in the JSON
    // do not count.
    EXPECT_NE(std::string::npos, info.find("1000.0", esquerra));
    EXPECT_NE(std::string::npos, info.find("2004.0", esquerra));
    auto dreta = info.find("\"lowerRight\"");
    EXPECT_NE(std::string::npos, info.find("1017.5", dreta));
    EXPECT_NE(std::string::npos, info.find("1999.0", dreta));
    EXPECT_DOUBLE_EQ(1000, ambit[0]);
    EXPECT_DOUBLE_EQ(1017.5, ambit[1]);
    EXPECT_DOUBLE_EQ(1999, ambit[2]);
    EXPECT_DOUBLE_EQ(2004, ambit[3]);
}

// The record is looked for among all the records, not just the first, and its value is read by its
// declared type: 4 bytes for type 5, 2 for type 3 and 1 for type 1. Reading more bytes than the
// type has would mix in whatever follows the value.
TEST_F(ImatgeMrSIDTest, BlockSizeRecordIsMatchedWithItsCaseAndReadNoWiderThanItsType)
{
    struct Cas
    {
        const char *registres;
        // 0 stands for no usable size: the record is absent, spelled in another case, empty or
        // unreadable.
        uint32_t mida;
    } casos[] = {
        {"", 0},
        {"metadata IMAGE::COMPRESSION_BLOCK_SIZE 5 64\n", 64},
        {"metadata image::compression_block_size 5 64\n", 0},
        {"metadata OTHER 11 x\nmetadata IMAGE::COMPRESSION_BLOCK_SIZE 3 32\n", 32},
        {"metadata IMAGE::COMPRESSION_BLOCK_SIZE 1 200\n", 200},
        {"metadata IMAGE::COMPRESSION_BLOCK_SIZE 5\n", 0}, // a record without values
        {"metadata IMAGE::COMPRESSION_BLOCK_SIZE 5 16\nfail record 0 9\n", 0},
    };
    for (const Cas &c : casos)
    {
        const std::string cami = Descrita("b.sid", std::string("size 4 4\n") + c.registres);
        IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), 0);
        ASSERT_NE(nullptr, im);
        EXPECT_EQ(c.mida, DonaMidaBlocMrSID(im)) << c.registres;
        TancaImatgeMrSID(im);
    }
}

// The count does not depend on the records being readable: it is still 1, and the failure comes
// only when the record itself is asked for.
TEST_F(ImatgeMrSIDTest, MetadataRecordNotReadShowsMessage19)
{
    const std::string cami = Descrita("m.sid", "size 4 4\nmetadata A 5 1 2 3\nfail record 0 9\n");
    IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), 0);
    ASSERT_NE(nullptr, im);
    EXPECT_EQ(1u, DonaNombreMetadadesMrSID(im));
    const char *nom;
    uint32_t tipus, n;
    const uint32_t *dim;
    const void *valors;
    EXPECT_EQ(1, LlegeixMetadadaMrSID(im, 0, &nom, &tipus, &n, &dim, &valors));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(DonaTextMissatge(msg_general::Error_lectura_fitxer), Caixes()[0]);
    TancaImatgeMrSID(im);
}

// Rows read one by one against what the stand-in's formula gives.
class FilesMrSIDTest : public ImatgeMrSIDTest
{
  protected:
    IMATGE_MRSID *Obre(uint32_t files, const std::string &mes = "")
    {
        // Cell value is (band + 3 * row + column) % 256. Rows fewer than 256 apart never start
        // with the same value, so a row served from the wrong place in a block is noticed.
        const std::string cami =
            Descrita("r.sid", "size 5 " + std::to_string(files) + "\nbands 2\nformula 1 3 1 0 256\n" + mes);
        IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), 0);
        // An ASSERT cannot be used in a function that returns a value, hence the EXPECT.
        EXPECT_NE(nullptr, im);
        // Sets the decode count back, so that the tests count only what happens after the opening.
        Funcio<PFN_mrsidstub_reset>("mrsidstub_reset")();
        return im;
    }

    // Reads rows [0, n) checking every value; false at the first wrong one.
    static bool LlegeixIComprova(IMATGE_MRSID *im, void **b, uint32_t des_de, uint32_t fins)
    {
        // The read call takes no row number and serves im->fila_seguent, so des_de must be the row
        // that comes next or the comparison is with the wrong one.
        for (uint32_t r = des_de; r < fins; r++)
        {
            if (LlegeixFilaMrSID(im, b) != 0) return false;
            for (int banda = 0; banda < 2; banda++)
                for (int c = 0; c < 5; c++)
                    if (static_cast<uint8_t *>(b[banda])[c] != (banda + 3 * r + c) % 256) return false;
        }
        return true;
    }
};

// The number of decodes shows the block size in use: 300 rows take 3 decodes of up to 128, or 5 of
// up to 64, and the last one is cut to the 44 rows that remain from row 256. Asking for 1 or 2
// rows sets up no block, so each row costs a decode.
TEST_F(FilesMrSIDTest, BlocksOfTheCompressionSizeElse128Rows)
{
    struct Cas
    {
        // Rows of the image and rows asked for in a block; 0 leaves the choice to the block size
        // record or to 128.
        uint32_t files, demanat;
        const char *mes;
        int64_t decodes; // after set-up and every row
        std::vector<double> darrer; // y and height of the last decode
    } casos[] = {
        {300, 0, "", 3, {256, 44}},
        {300, 0, "metadata IMAGE::COMPRESSION_BLOCK_SIZE 5 64\n", 5, {256, 44}},
        {300, 100, "", 3, {200, 100}},
        {300, 1, "", 300, {299, 1}},
        {300, 2, "", 300, {299, 1}},
        {3, 0, "", 1, {0, 3}},
    };
    for (const Cas &c : casos)
    {
        IMATGE_MRSID *im = Obre(c.files, c.mes);
        void **b = CreaBuffersFilaMrSID(im);
        ASSERT_NE(nullptr, b);
        // Set-up already decodes the first block, and that decode is part of the expected count.
        ASSERT_EQ(0, PreparaBlocsMrSID(im, c.demanat));
        EXPECT_EQ(c.demanat == 1 || c.demanat == 2, im->buffers_bloc == nullptr);
        EXPECT_TRUE(LlegeixIComprova(im, b, 0, c.files)) << c.files << " " << c.demanat;
        EXPECT_EQ(c.decodes, Decodes()) << c.files << " " << c.demanat << c.mes;
        // The decode is recorded as x, y, width, height and magnification, so 1 and 3 are the
        // first row and the number of rows.
        const std::vector<double> d = DarrerDecode();
        EXPECT_EQ(c.darrer[0], d[1]);
        EXPECT_EQ(c.darrer[1], d[3]);
        EXPECT_EQ(c.files, im->fila_seguent);
        AlliberaBuffersMrSID(b);
        EXPECT_EQ(0, TancaImatgeMrSID(im));
    }
}

// Set-up may come after rows have been read: the first block starts at the next row, not at row 0.
// The last row of the block is inclusive, 7 + 20 - 1 = 26.
TEST_F(FilesMrSIDTest, SetUpAfterSomeRowsServesTheRowsFromTheNextOn)
{
    IMATGE_MRSID *im = Obre(50);
    void **b = CreaBuffers8FilesMrSID(im);
    ASSERT_TRUE(LlegeixIComprova(im, b, 0, 7)); // one row a call without set-up
    EXPECT_EQ(7, Decodes());
    ASSERT_EQ(0, PreparaBlocsMrSID(im, 20));
    EXPECT_EQ(7u, im->primera_fila_bloc);
    EXPECT_EQ(26u, im->darrera_fila_bloc);
    EXPECT_TRUE(LlegeixIComprova(im, b, 7, 50));
    EXPECT_EQ(10, Decodes()); // rows 7-26, 27-46, 47-49
    AlliberaBuffersMrSID(b);
    TancaImatgeMrSID(im);
}

// Both the set-up and the row read try to decode, so both return 1 and each shows its own message.
// The next row stays at 0, so a failed row is not skipped.
TEST_F(FilesMrSIDTest, RefusedDecodeLeavesTheNextRowAndIsShown)
{
    IMATGE_MRSID *im = Obre(10, "fail decode 5\n");
    void **b = CreaBuffersFilaMrSID(im);
    EXPECT_EQ(1, PreparaBlocsMrSID(im, 0));
    EXPECT_EQ(1, LlegeixFilaMrSID(im, b));
    EXPECT_EQ(0u, im->fila_seguent);
    // One message from the set-up and one from the row read.
    EXPECT_EQ(2u, Caixes().size());
    for (const std::string &c : Caixes())
        EXPECT_EQ(DonaTextMissatge(msg_general::Error_lectura_fitxer), c);
    AlliberaBuffersMrSID(b);
    TancaImatgeMrSID(im);
}

// Covers the reads that decode straight into the caller's buffers, which must hold the largest of
// them, here the whole 5 by 8 image. Index 39 is row 7, column 4, the last cell.
TEST_F(FilesMrSIDTest, DirectDecodesOfRowsImageAndWindow)
{
    IMATGE_MRSID *im = Obre(8);
    void **b = CreaBuffersFinestraMrSID(im, 5, 8);
    ASSERT_EQ(0, LlegeixImatgeMrSID(im, b));
    EXPECT_EQ(3 * 7 + 4, static_cast<uint8_t *>(b[0])[39]);
    EXPECT_EQ(1 + 3 * 7 + 4, static_cast<uint8_t *>(b[1])[39]);
    ASSERT_EQ(0, LlegeixFilesMrSID(im, b, 3));
    // The count is 3 and not 11, so reading the whole image did not move the next row; reading
    // rows does.
    EXPECT_EQ(3u, im->fila_seguent);
    ASSERT_EQ(0, LlegeixFilesMrSID(im, b, 2));
    EXPECT_EQ(3 * 3, static_cast<uint8_t *>(b[0])[0]);
    EXPECT_EQ(5u, im->fila_seguent);
    ASSERT_EQ(0, LlegeixFinestraMrSID(im, 1, 1, 2, 2, 0.5, b)); // magnification 0.5: cells of 2
    EXPECT_EQ((std::vector<double>{1, 1, 2, 2, 0.5}), DarrerDecode());
    // The window position counts cells at the requested magnification: 1 / 0.5 = 2, so its first
    // cell is row 2, column 2 of the full image, 3 * 2 + 2 = 8.
    EXPECT_EQ(3 * 2 + 2, static_cast<uint8_t *>(b[0])[0]);
    AlliberaBuffersMrSID(b);
    TancaImatgeMrSID(im);
}

// The values sit at limits where a wrong sign or width would show: 65535 would print as -1 if read
// as signed, and 18446744073709551615 needs all 64 bits. A single value is printed bare, several
// go in braces with commas, and a record of type 0 gets no value.
TEST_F(ImatgeMrSIDTest, ListingOfEveryValueTypeInPlainTextAndHtml)
{
    const std::string cami = Descrita(
        "l.sid", "size 4 4\nmagnification 0.0625 1\n"
                 "metadata IMAGE::COMPRESSION_BLOCK_SIZE 5 128\nmetadata A 1 255\nmetadata B 2 -5\n"
                 "metadata C 3 65535\nmetadata D 4 -300\nmetadata E 6 -70000\n"
                 "metadata F 7 18446744073709551615\nmetadata G 8 -9000000000\nmetadata H 9 0.5\n"
                 "metadata I 10 1.5 2.25 -3\nmetadata J 11 hello world\nmetadata K 0\n");
    char *text = DonaMetadadesTextMrSID(cami.c_str(), 0);
    ASSERT_NE(nullptr, text) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ("IMAGE::COMPRESSION_BLOCK_SIZE (unsigned integer 4 bytes) = 128\n"
                 "A (unsigned integer 1 byte) = 255\n"
                 "B (signed integer 1 byte) = -5\n"
                 "C (unsigned integer 2 bytes) = 65535\n"
                 "D (signed integer 2 bytes) = -300\n"
                 "E (signed integer 4 bytes) = -70000\n"
                 "F (unsigned integer 8 bytes) = 18446744073709551615\n"
                 "G (signed integer 8 bytes) = -9000000000\n"
                 "H (decimal 4 bytes) = 0.500000\n"
                 "I (decimal 8 bytes) = {1.500000,2.250000,-3.000000}\n"
                 "J (ascii) = {hello,world}\n"
                 "K (Invalid type)\n"
                 "MinMagnification (decimal 8 bytes) = 0.062500\n"
                 "MaxMagnification (decimal 8 bytes) = 1.000000\n",
                 text);
    // The listing is allocated for the caller, who releases it with free.
    free(text);
    const std::string c2 = Descrita("h.sid", "size 4 4\nmetadata IMAGE::COMPRESSION_BLOCK_SIZE 5 128\n");
    // With 1 the listing is HTML: entries end in a br tag instead of a line break. The two
    // magnifications are added after the records here as well.
    text = DonaMetadadesTextMrSID(c2.c_str(), 1);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("<b>IMAGE::COMPRESSION_BLOCK_SIZE</b> <font color=#000088>(unsigned integer 4 bytes)</font>"
                 "<b> = </b>128<br>"
                 "<b>MinMagnification</b> <font color=#000088>(decimal 8 bytes)</font><b> = </b>0.015625<br>"
                 "<b>MaxMagnification</b> <font color=#000088>(decimal 8 bytes)</font><b> = </b>1.000000<br>",
                 text);
    free(text);
}

// Twelve records of some 23000 characters each make a listing of over 270000, so the buffer has to
// grow by the length of each record and not by a fixed step. Comparing the whole text shows any
// cut or overwritten part.
TEST_F(ImatgeMrSIDTest, ListingGrowsPastLongRecordsAndSkipsUnreadOnes)
{
    // Long names and texts on a buffer the growth rules alone would not leave room for.
    std::string claus = "size 4 4\n";
    const std::string nom(3000, 'N'), valor(20000, 'v');
    std::string esperat;
    for (int i = 0; i < 12; i++)
    {
        claus += "metadata " + nom + std::to_string(i) + " 11 " + valor + "\n";
        esperat += nom + std::to_string(i) + " (ascii) = " + valor + "\n";
    }
    // Records count from 0, so number 12 is this thirteenth one. It leaves no line in the listing,
    // and the magnifications still follow.
    claus += "metadata X 5 1\nfail record 12 4\n";
    const std::string cami = Descrita("n.sid", claus);
    char *text = DonaMetadadesTextMrSID(cami.c_str(), 0);
    ASSERT_NE(nullptr, text);
    esperat += "MinMagnification (decimal 8 bytes) = 0.015625\nMaxMagnification (decimal 8 bytes) = 1.000000\n";
    EXPECT_EQ(esperat, std::string(text));
    free(text);
    EXPECT_EQ(nullptr, DonaMetadadesTextMrSID(Nom("absent.sid").c_str(), 0));
}
} // namespace
} // namespace kxformats
