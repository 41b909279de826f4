// The TIFF reader on files written by GDAL, tifffile and exiftool, checked field by field against
// tiffdump and exiftool; its result codes and messages on files patched to break one rule each;
// positions past 4 GiB in a sparse BigTIFF; and the release of a description after any read.
#include "formats_fixture.h"

#include "messages/general.h"

#include <chrono>
#include <cstring>

using namespace kxformats;

namespace
{
// The values as tiffdump prints them: at most 24, then "...".
std::vector<std::string> Textos(const uint64_t *v, uint32_t n)
{
    // A list of 30 values gives 25 texts, the last being the dots, so the values from the 25th on
    // are not compared. A list of exactly 24 gets no dots. With n = 0 the pointer is not touched
    // and may be null.
    std::vector<std::string> r;
    for (uint32_t i = 0; i < n && i < 24; i++)
        r.push_back(std::to_string(v[i]));
    if (n > 24) r.push_back("...");
    return r;
}
// The 16-bit variant does not shorten its result, so it suits lists of up to 24 values, such as
// one value per sample; a longer one would not match tiffdump's text.
std::vector<std::string> Textos(const uint16_t *v, uint32_t n)
{
    std::vector<std::string> r;
    for (uint32_t i = 0; i < n; i++)
        r.push_back(std::to_string(v[i]));
    return r;
}

// Adds two tools to the common fixture: a patch for one Exif entry and a comparison of the
// description d with tiffdump. The layout tests share one body and differ in the rows they take.
class TIFFReaderTest : public FormatsTest
{
  protected:
    void Disposicions(bool rajoles);

    // The type of one entry of the Exif sub-directory of a little-endian classic file.
    void PosaTipusExif(const std::string &fitxer, uint16_t tag, uint16_t tipus) const
    {
        // Opened for reading and writing without truncation, so that the rest of the file stays as
        // it was.
        std::fstream f(dir / fitxer, std::ios::in | std::ios::out | std::ios::binary);
        // Builds the number from single bytes, low byte first, so the result does not depend on
        // the byte order of the machine that runs the test.
        auto u16 = [&](uint64_t p) { uint8_t b[2]; f.seekg(p); f.read(reinterpret_cast<char *>(b), 2); return uint16_t(b[0] | b[1] << 8); };
        auto u32 = [&](uint64_t p) { return uint32_t(u16(p) | uint32_t(u16(p + 2)) << 16); };
        // A classic TIFF keeps the position of its first directory at byte 4. The directory is a
        // 2-byte count followed by entries of 12 bytes: tag, type, count and value.
        const uint32_t ifd = u32(4);
        for (uint32_t i = 0, n = u16(ifd); i < n; i++)
        {
            // Tag 34665 is the pointer to the Exif directory. Its value, 8 bytes into the entry,
            // is a position in the file, where a directory of the same shape begins.
            if (u16(ifd + 2 + 12 * i) != 34665) continue;
            const uint32_t exif = u32(ifd + 2 + 12 * i + 8);
            for (uint32_t j = 0, m = u16(exif); j < m; j++)
                if (u16(exif + 2 + 12 * j) == tag)
                {
                    // The type is the second field, 2 bytes into the entry. The high byte is
                    // written as 0, so the type given must be below 256.
                    const char b[2] = {static_cast<char>(tipus), 0};
                    // A file stream needs a seek between reading and writing; this one also sets
                    // the position of the type field.
                    f.seekp(exif + 2 + 12 * j + 2);
                    f.write(b, 2);
                    return;
                }
        }
        // Reached when either directory lacks the tag. The test is marked as failed, since it
        // would otherwise go on with an unpatched file.
        ADD_FAILURE() << "no Exif tag " << tag;
    }

    // The description's layout fields against tiffdump's report of the same file.
    void ComparaAmbTiffDump(const std::string &fitxer)
    {
        auto t = TiffDump(fitxer);
        EXPECT_EQ(t[256][0], std::to_string(d.ImageWidth));
        EXPECT_EQ(t[257][0], std::to_string(d.ImageLength));
        EXPECT_EQ(t[258], Textos(d.BitsPerSample, d.BitsPerSampleCount));
        EXPECT_EQ(t[277][0], std::to_string(d.SamplesPerPixel));
        // Compared as whole lists: if the tag is absent, the map yields an empty list, which
        // matches a count of 0 in the description.
        EXPECT_EQ(t[339], Textos(d.SampleFormat, d.SampleFormatCount));
        // The branch follows the tags that tiffdump lists and not d.Tiled, so the reader's own
        // decision is checked against an outside one.
        if (t.count(273))
        {
            EXPECT_EQ(t[273], Textos(d.StripOffsets, d.StripOffsetsCount));
            EXPECT_EQ(t[279], Textos(d.StripByteCounts, d.StripByteCountsCount));
            EXPECT_EQ(t[278][0], std::to_string(d.RowsPerStrip));
            // The lists compared above stop at 24 values. The number of strips is checked
            // separately so that longer lists are covered too.
            EXPECT_EQ(recomptes[273], d.StripCount);
            EXPECT_EQ(0, d.Tiled);
        }
        else
        {
            EXPECT_EQ(t[324], Textos(d.TileOffsets, d.TileOffsetsCount));
            EXPECT_EQ(t[325], Textos(d.TileByteCounts, d.TileByteCountsCount));
            EXPECT_EQ(t[322][0], std::to_string(d.TileWidth));
            EXPECT_EQ(t[323][0], std::to_string(d.TileLength));
            EXPECT_EQ(1, d.Tiled);
            EXPECT_EQ(recomptes[324], d.TileCount);
            // Partial tiles count as whole ones. For 100 by 200 pixels in tiles of 32 by 64,
            // rounding up gives 4 across and 4 down, 16 in total.
            EXPECT_EQ(d.TilesAcross * d.TilesDown, d.TileCount);
        }
    }
};

TEST_F(TIFFReaderTest, GdalAndTiffcpStripsMatchTiffdump)
{
    Disposicions(false);
}

TEST_F(TIFFReaderTest, GdalAndTiffcpTilesMatchTiffdump)
{
    Disposicions(true);
}

// Runs the rows of the table whose flag equals the argument. Each of the two tests creates its own
// gdal.tif, which is also the source that tiffcp copies.
void TIFFReaderTest::Disposicions(bool rajoles)
{
    // One GeoTIFF from GDAL, rewritten by tiffcp big-endian, as BigTIFF and in tiles (tiffcp
    // leaves the GeoTIFF tags behind).
    GdalCrea("gdal.tif", {"-outsize", "100", "200", "-bands", "3", "-ot", "UInt16", "-a_srs", "EPSG:25831", "-a_ullr",
                          "500000", "4600000", "503000", "4594000", "-a_nodata", "-9999"});
    struct CAS
    {
        const char *nom;
        // Empty for gdal.tif itself, which is read as GDAL wrote it. The other rows give the
        // options of the copy: -B for big-endian, -8 for BigTIFF, -t with -w and -l for tiles.
        std::vector<std::string> tiffcp;
        uint16_t ordre;
        // Says which of the two tests takes the row. The comparison finds out for itself whether
        // the file holds strips or tiles.
        bool rajoles;
    };
    const CAS casos[] = {
        {"gdal.tif", {}, TIFF_ORDRE_II, false},
        {"mm.tif", {"-B"}, TIFF_ORDRE_MM, false},
        {"big.tif", {"-8"}, TIFF_ORDRE_II, false},
        {"bigmm.tif", {"-8", "-B"}, TIFF_ORDRE_MM, true},
        {"tiles.tif", {"-t", "-w", "32", "-l", "64"}, TIFF_ORDRE_II, true},
        {"bigtiles.tif", {"-8", "-B", "-t", "-w", "48", "-l", "16"}, TIFF_ORDRE_MM, true},
    };
    for (const CAS &c : casos)
    {
        if (c.rajoles != rajoles) continue;
        SCOPED_TRACE(c.nom);
        if (!c.tiffcp.empty())
        {
            std::vector<std::string> args = {"tiffcp"};
            args.insert(args.end(), c.tiffcp.begin(), c.tiffcp.end());
            args.push_back(P("gdal.tif"));
            args.push_back(P(c.nom));
            Eina(args);
        }
        ASSERT_EQ(0, Llegeix(c.nom));
        EXPECT_TRUE(Caixes().empty());
        EXPECT_EQ(c.ordre, d.ByteOrder);
        ComparaAmbTiffDump(c.nom);
        // BytesPerRow counts a single sample: 100 columns of 16 bits are 200 bytes, and three such
        // rows make the 600 on the left.
        EXPECT_EQ(100u * 3 * 16 / 8, d.BytesPerRow * 3u);
    }
    ASSERT_EQ(0, Llegeix("gdal.tif"));
    // Pixel scale, tie point and geokeys together give 3 here, whereas other tests expect 1 for a
    // file with the scale alone or the geokeys alone.
    EXPECT_EQ(3u, d.GeoFlags);
    EXPECT_DOUBLE_EQ(30, d.PixelScaleX);
    EXPECT_DOUBLE_EQ(30, d.PixelScaleY);
    EXPECT_DOUBLE_EQ(500000, d.TiePointX);
    EXPECT_DOUBLE_EQ(4600000, d.TiePointY);
    EXPECT_EQ(25831, d.ProjectedCSTypeGeoKey);
    EXPECT_EQ(1, d.GTRasterTypeGeoKey);
    EXPECT_EQ(1, d.GTModelTypeGeoKey);
    EXPECT_STREQ("-9999", d.NoData);
}

TEST_F(TIFFReaderTest, TheSameImageLittleAndBigEndianGivesTheSameDescription)
{
    // The two files take the same options apart from the byte order, so a difference between the
    // descriptions comes from swapping bytes.
    Escriu("ii.tif", {"shape=40,30,3", "dtype=uint16", "rps=16", "tag=270:2:6:hello", "tag=280:3:3:1,2,3",
                      "tag=340:12:3:-1.5,0,2.25", "tag=33550:12:3:2,3,0"});
    Escriu("mm.tif", {"be", "shape=40,30,3", "dtype=uint16", "rps=16", "tag=270:2:6:hello", "tag=280:3:3:1,2,3",
                      "tag=340:12:3:-1.5,0,2.25", "tag=33550:12:3:2,3,0"});
    ASSERT_EQ(0, Llegeix("ii.tif"));
    // A plain copy takes over the pointers of d. Clearing d afterwards is essential: the next read
    // frees what a filled description holds, and would otherwise release the lists that ii still
    // uses. From here on ii owns them, and it is released at the end of the test.
    DESCRIPCIO_TIFF ii = d;
    memset(&d, 0, sizeof d);
    ASSERT_EQ(0, Llegeix("mm.tif"));
    EXPECT_EQ(TIFF_ORDRE_MM, d.ByteOrder);
    EXPECT_EQ(ii.ImageWidth, d.ImageWidth);
    EXPECT_EQ(ii.RowsPerStrip, d.RowsPerStrip);
    // Forty rows in strips of 16 need two full strips and one of 8 rows.
    EXPECT_EQ(3u, d.StripCount);
    EXPECT_EQ(Textos(ii.BitsPerSample, 3), Textos(d.BitsPerSample, d.BitsPerSampleCount));
    EXPECT_EQ(Textos(ii.StripByteCounts, ii.StripByteCountsCount), Textos(d.StripByteCounts, d.StripByteCountsCount));
    EXPECT_STREQ("hello", d.ImageDescription);
    EXPECT_STREQ(ii.ImageDescription, d.ImageDescription);
    EXPECT_EQ(Textos(ii.MinSampleValue, 3), Textos(d.MinSampleValue, 3));
    EXPECT_EQ(2, d.MinSampleValue[1]);
    EXPECT_DOUBLE_EQ(-1.5, d.SMinSampleValue[0]);
    EXPECT_DOUBLE_EQ(2.25, d.SMinSampleValue[2]);
    EXPECT_DOUBLE_EQ(3, d.PixelScaleY);
    EXPECT_EQ(1u, d.GeoFlags);
    // Thirty columns of 16 bits are 60 bytes; the three samples of a pixel do not enter into it.
    EXPECT_EQ(60, d.BytesPerRow);
    FreeImageFileHeader(&ii);
}

TEST_F(TIFFReaderTest, BigTIFFTextsInsideTheEntryAndTheNoDataText)
{
    // Six characters and the terminator fit in the entry's own eight bytes.
    Escriu("big.tif", {"big", "shape=3,4", "tag=270:2:7:abcdef", "tag=42113:2:6:-9999"});
    ASSERT_EQ(0, Llegeix("big.tif"));
    EXPECT_STREQ("abcdef", d.ImageDescription);
    EXPECT_STREQ("-9999", d.NoData);
    // tiffdump shows the terminator as the two characters \0, which confirms that the entry holds
    // seven bytes and not six.
    EXPECT_EQ(TiffDump("big.tif")[270][0], "abcdef\\0");
}

TEST_F(TIFFReaderTest, ResultCodesAndTheirMessages)
{
    // The number and the module name are part of the expected text. The reader has to keep
    // reporting 1847, wherever the statement stands in its source.
    const std::string m486 = FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 1847L, "libtif");
    struct CAS
    {
        const char *nom;
        std::vector<std::string> escriu;
        // Patches the file once it has been written, for states that the writer's options do not
        // produce.
        std::function<void(const std::string &)> trenca;
        // Has the 16-bit width of the reader's result. In ifd_negative.tif an entry count of 40000
        // comes back as the result itself, 40000 - 65536 = -25536.
        int16_t resultat;
        // The complete list of messages for one read. An empty list means that the file has to be
        // accepted or refused in silence.
        std::vector<std::string> caixes;
    };
    // Stands in for the patch in cases where the options already write the file as needed.
    auto cap = [](const std::string &) {};
    // The first rows change the header: 22616 is 0x5858, two letters X in place of the byte-order
    // mark, and a BigTIFF must state an offset size of 8 and a zero after it. A magic number of 0
    // is still accepted. The later rows change one or more directory entries, and the result
    // depends on the tag: a far position for the pixel scale refuses the entry, one for a plain
    // list counts as out of reach.
    const CAS casos[] = {
        {"order.tif", {}, [&](const std::string &f) { Craft({"poke", P(f), "0", "<H", "22616"}); }, TIFF_ORDRE_BYTES, {}},
        {"magic0.tif", {}, [&](const std::string &f) { Craft({"poke", P(f), "2", "<H", "0"}); }, 0, {}},
        {"offset4.tif", {"big"}, [&](const std::string &f) { Craft({"poke", P(f), "4", "<H", "4"}); },
         TIFF_ENTRADA_REFUSADA, {Msg(msg_general::Error_lectura_Corromput)}},
        {"reserved.tif", {"big"}, [&](const std::string &f) { Craft({"poke", P(f), "6", "<H", "1"}); },
         TIFF_ENTRADA_REFUSADA, {Msg(msg_general::Error_lectura_Corromput)}},
        {"count0.tif", {"tag=65000:3:1:7"}, [&](const std::string &f) { Pedac(f, 65000, "count", 0); },
         TIFF_ENTRADA_REFUSADA, {m486}},
        {"tag200.tif", {}, [&](const std::string &f) { Pedac(f, 256, "tag", 200); }, TIFF_ENTRADA_REFUSADA, {m486}},
        {"type13.tif", {"tag=65000:3:1:7"}, [&](const std::string &f) { Pedac(f, 65000, "type", 13); },
         TIFF_ENTRADA_REFUSADA, {m486}},
        // Tags from 254 up that the reader does not name are skipped, whatever they hold.
        {"unknown.tif", {"tag=34736:12:2:1.5,2.5", "tag=34737:2:4:abc", "tag=34675:7:3:1,2,3"}, cap, 0, {}},
        // WhitePoint as TIFF 6.0 and ImageMagick write it.
        {"whitepoint.tif", {"tag=318:5:2:3127,10000,3290,10000"}, cap, TIFF_ENTRADA_REFUSADA, {}},
        {"cit1.tif", {"tag=318:3:1:1"}, cap, 0, {}},
        {"cit2.tif", {"tag=318:3:1:2"}, cap, 0, {}},
        {"cit3.tif", {"tag=318:3:1:3"}, cap, TIFF_ENTRADA_REFUSADA,
         {FormataMissatge(msg_general::ColorImageType_TIFF_valor_u, 3)}},
        {"citn.tif", {"tag=318:3:2:1,1"}, cap, TIFF_ENTRADA_REFUSADA,
         {FormataMissatge(msg_general::ColorImageType_TIFF_n_valors_u, 2)}},
        {"colorlist.tif", {"tag=319:1:3:1,2,3"}, cap, 0, {}},
        {"width_ascii.tif", {}, [&](const std::string &f) { Pedac(f, 256, "type", 2); }, TIFF_ENTRADA_REFUSADA, {}},
        {"width2.tif", {}, [&](const std::string &f) { Pedac(f, 256, "count", 2); }, TIFF_ENTRADA_REFUSADA, {}},
        {"long8_classic.tif", {}, [&](const std::string &f) { Pedac(f, 273, "type", 16); }, TIFF_ENTRADA_REFUSADA, {}},
        {"cmap65537.tif", {"palette=8"}, [&](const std::string &f) { Pedac(f, 320, "count", 3 * 65537); },
         TIFF_ENTRADA_REFUSADA, {FormataMissatge(msg_general::Massa_colors_paleta_u, 65537)}},
        {"cmap4.tif", {"palette=8"}, [&](const std::string &f) { Pedac(f, 320, "count", 4); }, TIFF_ENTRADA_REFUSADA,
         {FormataMissatge(msg_general::ColorMap_TIFF_no_multiple_3_u, 4)}},
        {"desc_far.tif", {"tag=270:2:12:description"}, [&](const std::string &f) { Pedac(f, 270, "value", 1u << 30); },
         TIFF_INABASTABLE, {Msg(msg_general::Error_llegint_ImageDescription_TIFF)}},
        {"date_far.tif", {"tag=306:2:20:2008:05:17 10:31:02"},
         [&](const std::string &f) { Pedac(f, 306, "value", 1u << 30); }, TIFF_INABASTABLE,
         {Msg(msg_general::No_llegits_atributs_ni_data_fitxer)}},
        {"nodata_far.tif", {"tag=42113:2:6:-9999"}, [&](const std::string &f) { Pedac(f, 42113, "value", 1u << 30); },
         TIFF_INABASTABLE, {}},
        {"list_far.tif", {"tag=280:3:5:1,2,3,4,5"}, [&](const std::string &f) { Pedac(f, 280, "value", 1u << 30); },
         TIFF_INABASTABLE, {}},
        // A count whose values cannot all be in the file is refused before anything is allocated.
        {"list_huge.tif", {"tag=280:3:5:1,2,3,4,5"}, [&](const std::string &f) { Pedac(f, 280, "count", 0x7FFFFFFF); },
         TIFF_INABASTABLE, {}},
        // Tags are unique: a directory that repeats one is refused, so that no list is read twice.
        {"repeat.tif", {}, [&](const std::string &f) { Pedac(f, 256, "tag", 257); }, TIFF_ENTRADA_REFUSADA,
         {Msg(msg_general::Error_lectura_Corromput)}},
        {"repeat_big.tif", {"big"}, [&](const std::string &f) { Pedac(f, 256, "tag", 257); }, TIFF_ENTRADA_REFUSADA,
         {Msg(msg_general::Error_lectura_Corromput)}},
        // Uncompressed, one pixel's samples must fit in the file: each one is a band of the record.
        {"samples_beyond_file.tif", {}, [&](const std::string &f) { Pedac(f, 277, "value", 60000); },
         TIFF_ENTRADA_REFUSADA, {}},
        {"samples_in_file.tif", {}, [&](const std::string &f) { Pedac(f, 277, "value", 3); }, 0, {}},
        // The fax codings carry one sample of one bit: a count or depth beyond that is no image
        // they can hold. Codings without such a bound keep any count.
        {"fax_samples.tif", {},
         [&](const std::string &f)
         {
             // Compression 3 is the fax coding, which holds a single sample, so the count patched
             // next cannot be true.
             Pedac(f, 259, "value", 3);
             Pedac(f, 277, "value", 58432);
         },
         TIFF_ENTRADA_REFUSADA, {}},
        {"fax_depth.tif", {}, [&](const std::string &f) { Pedac(f, 259, "value", 4); }, TIFF_ENTRADA_REFUSADA, {}},
        {"fax_rle_samples.tif", {},
         [&](const std::string &f)
         {
             // The depth is also set to 1 here, so that the second sample is the only thing wrong
             // with the image.
             Pedac(f, 259, "value", 2);
             Pedac(f, 258, "value", 1);
             Pedac(f, 277, "value", 2);
         },
         TIFF_ENTRADA_REFUSADA, {}},
        {"fax_rlew_depth.tif", {}, [&](const std::string &f) { Pedac(f, 259, "value", 32771); },
         TIFF_ENTRADA_REFUSADA, {}},
        {"fax_bilevel.tif", {},
         [&](const std::string &f)
         {
             // A depth of 1 with the single sample the image already has meets the rule for fax
             // codings, which shows that the coding itself is not refused.
             Pedac(f, 259, "value", 3);
             Pedac(f, 258, "value", 1);
         },
         0, {}},
        {"lzw_samples.tif", {},
         [&](const std::string &f)
         {
             // LZW has no such bound in the reader, so the same count that is refused with other
             // codings passes.
             Pedac(f, 259, "value", 5);
             Pedac(f, 277, "value", 58432);
         },
         0, {}},
        // PackBits gives at most 128 bytes for 2 of the file, and JPEG spends at least one bit on
        // every sample of a pixel: tens of thousands of samples are more than a few hundred bytes
        // can carry, a thousand are not.
        {"packbits_samples.tif", {},
         [&](const std::string &f)
         {
             // At 128 bytes out of 2, one byte of file yields at most 64. A pixel of 58432 samples
             // would need at least 913 bytes, more than this small file has.
             Pedac(f, 259, "value", 32773);
             Pedac(f, 277, "value", 58432);
         },
         TIFF_ENTRADA_REFUSADA, {}},
        {"jpeg_samples.tif", {},
         [&](const std::string &f)
         {
             // With at least one bit for each sample, 58432 samples need 7304 bytes of file.
             Pedac(f, 259, "value", 7);
             Pedac(f, 277, "value", 58432);
         },
         TIFF_ENTRADA_REFUSADA, {}},
        {"old_jpeg_samples.tif", {},
         [&](const std::string &f)
         {
             // Compression 6, the older JPEG form, is held to the same bound as 7.
             Pedac(f, 259, "value", 6);
             Pedac(f, 277, "value", 58432);
         },
         TIFF_ENTRADA_REFUSADA, {}},
        {"packbits_1000_samples.tif", {},
         [&](const std::string &f)
         {
             // A thousand samples need at least 16 bytes when each byte can yield 64, which the
             // file can provide.
             Pedac(f, 259, "value", 32773);
             Pedac(f, 277, "value", 1000);
         },
         0, {}},
        {"jpeg_1000_samples.tif", {},
         [&](const std::string &f)
         {
             // A thousand samples at one bit are 125 bytes, so the file is large enough and the
             // count stands.
             Pedac(f, 259, "value", 7);
             Pedac(f, 277, "value", 1000);
         },
         0, {}},
        {"ifd_far.tif", {}, [&](const std::string &f) { Craft({"poke", P(f), "4", "<I", "100000"}); },
         TIFF_INABASTABLE, {}},
        {"ifd_negative.tif", {}, [&](const std::string &f) { Craft({"poke", P(f), "8", "<H", "40000"}); },
         static_cast<int16_t>(40000 - 65536), {}},
        {"scale_far.tif", {"tag=33550:12:3:1,1,0"}, [&](const std::string &f) { Pedac(f, 33550, "value", 1u << 30); },
         TIFF_ENTRADA_REFUSADA, {}},
        {"tie12.tif", {"tag=33922:12:12:0,0,0,1,2,0,0,0,0,1,2,0"}, cap, TIFF_ENTRADA_REFUSADA, {}},
        {"tie_far.tif", {"tag=33922:12:6:0,0,0,1,2,0"}, [&](const std::string &f) { Pedac(f, 33922, "value", 1u << 30); },
         TIFF_ENTRADA_REFUSADA, {}},
        {"transf12.tif", {"tag=34264:12:12:1,0,0,5,0,-1,0,9,0,0,0,0"}, cap, 0, {}},
        {"geokeys_v2.tif", {"tag=34735:3:8:2,1,0,1,1024,0,1,1"}, cap, TIFF_ENTRADA_REFUSADA, {}},
        {"raster3.tif", {"tag=34735:3:8:1,1,0,1,1025,0,1,3"}, cap, TIFF_ENTRADA_REFUSADA, {}},
        {"model4.tif", {"tag=34735:3:8:1,1,0,1,1024,0,1,4"}, cap, TIFF_ENTRADA_REFUSADA, {}},
        {"model32767.tif", {"tag=34735:3:8:1,1,0,1,1024,0,1,32767"}, cap, 0, {}},
        {"geokeys_long.tif", {"tag=34735:4:8:1,1,0,1,3072,0,1,91303"}, cap, 0, {}},
    };
    for (const CAS &c : casos)
    {
        std::vector<std::string> opcions = {"shape=4,5"};
        opcions.insert(opcions.end(), c.escriu.begin(), c.escriu.end());
        Escriu(c.nom, opcions);
        c.trenca(c.nom);
    }
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(c.resultat, Llegeix(c.nom));
        EXPECT_EQ(c.caixes, Caixes());
        // Released after failed reads as well, since a read may have filled some lists before it
        // met the entry it refuses.
        FreeImageFileHeader(&d);
    }
}

TEST_F(TIFFReaderTest, TagsThatSetOrDoNotSetTheirFields)
{
    // Type 4 makes the geokeys 32-bit numbers, which lets the directory hold a code above 65535.
    // Narrowed to 16 bits, 91303 becomes 91303 - 65536 = 25767.
    Escriu("g.tif", {"shape=4,5", "tag=34735:4:8:1,1,0,1,3072,0,1,91303"});
    Escriu("m.tif", {"shape=4,5", "tag=34735:3:12:1,1,0,2,1024,0,1,32767,2048,0,1,4326"});
    Escriu("t.tif", {"shape=4,5", "tag=34264:12:16:2,0,0,100,0,-3,0,900,0,0,0,0,0,0,0,1"});
    Escriu("t12.tif", {"shape=4,5", "tag=34264:12:12:1,0,0,5,0,-1,0,9,0,0,0,0"});
    Escriu("r.tif", {"shape=4,5"});
    // Moves the position of the horizontal resolution beyond the end of the file, so the read
    // below has to report it as out of reach.
    Pedac("r.tif", 282, "value", 1u << 30);
    // Two fractions of whole numbers: 7/0, which has no value, and 9/2.
    Escriu("rs.tif", {"shape=4,5", "tag=286:5:1:7,0", "tag=287:5:1:9,2"});
    Escriu("p16.tif", {"shape=4,5", "dtype=uint16", "palette=16"});
    ASSERT_EQ(0, Llegeix("g.tif"));
    // LONG geokeys are narrowed to 16 bits.
    EXPECT_EQ(static_cast<uint16_t>(91303), d.ProjectedCSTypeGeoKey);
    EXPECT_EQ(1u, d.GeoFlags);

    ASSERT_EQ(0, Llegeix("m.tif"));
    EXPECT_EQ(32767, d.GTModelTypeGeoKey);
    EXPECT_EQ(4326, d.GeographicTypeGeoKey);

    ASSERT_EQ(0, Llegeix("t.tif"));
    // The matrix is stored row by row: index 3 is the X origin and index 5 the cell height,
    // negative because rows run downwards.
    EXPECT_DOUBLE_EQ(100, d.ModelTransformation[3]);
    EXPECT_DOUBLE_EQ(-3, d.ModelTransformation[5]);
    EXPECT_EQ(0u, d.GeoFlags);

    ASSERT_EQ(0, Llegeix("t12.tif"));
    // A transformation with 12 numbers instead of 16 is passed over without an error, so the
    // matrix keeps its zeros.
    for (double v : d.ModelTransformation)
        EXPECT_EQ(0, v);

    // A zero denominator leaves the resolution as it was (the default 300).
    EXPECT_EQ(TIFF_INABASTABLE, Llegeix("r.tif"));
    ASSERT_EQ(0, Llegeix("rs.tif"));
    // The denominator 0 leaves the field at 0 instead of dividing. In the other one 9/2 is cut to
    // 4, since the result is a whole number.
    EXPECT_EQ(0, d.XPosition);
    EXPECT_EQ(4, d.YPosition);

    // Colour maps up to 65536 colours.
    ASSERT_EQ(0, Llegeix("p16.tif"));
    EXPECT_EQ(65536u, d.ColorCount);
    ASSERT_NE(nullptr, d.ColorMapBlue);
    // Reads the last colour of the last list, which has to exist if the map was split into three
    // lists of 65536.
    EXPECT_EQ(0, d.ColorMapBlue[65535]);
}

TEST_F(TIFFReaderTest, StripCounts)
{
    struct CAS
    {
        const char *nom;
        std::vector<std::string> escriu;
        std::function<void(const std::string &)> trenca;
        uint32_t tires;
        uint32_t files_tira;
    };
    auto cap = [](const std::string &) {};
    // The strip count is the rows divided by RowsPerStrip, rounded up: 100 rows by 64 give 2.
    // Without the tag the reader takes the largest 32-bit number, so the whole image is one strip.
    // A RowsPerStrip of 0 must give 0 strips and not a division by zero.
    const CAS casos[] = {
        {"rps64.tif", {"shape=100,3", "rps=64"}, cap, 2, 64},
        {"rps_absent.tif", {"shape=10,3"}, [&](const std::string &f) { Pedac(f, 278, "tag", 65001); }, 1, UINT32_MAX},
        {"both_absent.tif", {"shape=10,3"},
         [&](const std::string &f)
         {
             // Renaming a tag to a number the reader does not know hides it while the directory
             // keeps its size. With the byte counts hidden as well, the expected strip count falls
             // from 1 to 0.
             Pedac(f, 278, "tag", 65001);
             Pedac(f, 279, "tag", 65002);
         },
         0, UINT32_MAX},
        {"rps0.tif", {"shape=10,3"}, [&](const std::string &f) { Pedac(f, 278, "value", 0); }, 0, 0},
    };
    for (const CAS &c : casos)
    {
        Escriu(c.nom, c.escriu);
        c.trenca(c.nom);
    }
    Escriu("s.tif", {"shape=10,3", "tag=65003:3:1:1"});
    // Turns RowsPerStrip into a 16-bit value. Since 40000 is above 32767, a signed reading would
    // make it negative.
    Pedac("s.tif", 278, "type", 3);
    Pedac("s.tif", 278, "value", 40000);
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(0, Llegeix(c.nom));
        EXPECT_EQ(c.tires, d.StripCount);
        EXPECT_EQ(c.files_tira, d.RowsPerStrip);
    }
    // A SHORT RowsPerStrip of 40000 is 40000.
    ASSERT_EQ(0, Llegeix("s.tif"));
    EXPECT_EQ(40000u, d.RowsPerStrip);
    EXPECT_EQ(1u, d.StripCount);
}

TEST_F(TIFFReaderTest, PositionsPast4GiBAreReachedExactly)
{
    // Writes a file whose data lie beyond what 32 bits can address. A position cut to 32 bits
    // would land elsewhere in the file, and the fields checked below would not match.
    Craft({"sparse", P("far.tif")});
    ASSERT_EQ(0, Llegeix("far.tif"));
    EXPECT_EQ(7u, d.ImageWidth);
    EXPECT_EQ(5u, d.ImageLength);
    EXPECT_EQ(16, d.BitsPerSample[0]);
    EXPECT_STREQ("far away!", d.ImageDescription);
    auto t = TiffDump("far.tif");
    // The dump is compared by its first word only, because the text contains a blank.
    EXPECT_EQ("<far", std::string("<") + t[270][0]);
    // Although sparse, the file has a nominal length above 4 GiB, so it is deleted as soon as the
    // checks are done.
    fs::remove(dir / "far.tif");
}

TEST_F(TIFFReaderTest, AMissingFileFailsAtOnce)
{
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(TIFF_NO_OBERT, Llegeix("absent.tif"));
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::milliseconds(500));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("absent.tif"))}, Caixes());
    // A failed open still leaves a description with its starting values, here a width of 100
    // rather than 0.
    EXPECT_EQ(100u, d.ImageWidth);
}

TEST_F(TIFFReaderTest, ExifAndGpsAsExiftoolReportsThem)
{
    GdalCrea("e.tif", {"-outsize", "10", "20", "-bands", "1"});
    Eina({"exiftool", "-q", "-overwrite_original", "-ExposureTime=1/250", "-FNumber=2.8", "-ExifVersion=0230",
          "-DateTimeOriginal=2008:05:17 10:31:02", "-MeteringMode#=3", "-FocalLength=35", "-GPSVersionID=2.2.0.0",
          "-GPSLatitude=41.5", "-GPSLatitudeRef=N", "-GPSLongitude=2.175", "-GPSLongitudeRef=W", "-GPSAltitude=150",
          "-GPSAltitudeRef#=1", P("e.tif")});
    ASSERT_EQ(0, Llegeix("e.tif"));
    std::map<std::string, std::string> x;
    // With -n the values come as plain numbers, and -s twice gives one "Tag: value" line for each,
    // which the loop below can split.
    std::istringstream in(Eina({"exiftool", "-n", "-s", "-s", "-ExposureTime", "-FNumber", "-ExifVersion",
                                "-DateTimeOriginal", "-MeteringMode", "-FocalLength", "-GPSVersionID", "-GPSLatitude",
                                "-GPSLongitude", "-GPSAltitude", "-GPSAltitudeRef", "-GPSLatitudeRef", P("e.tif")}));
    // The key ends at the first colon and the value starts after the first colon and blank. The
    // colons inside the date come later on the line, so they stay in the value.
    for (std::string l; std::getline(in, l);)
        x[l.substr(0, l.find(':'))] = l.substr(l.find(": ") + 2);
    // The quotients are compared and not the two numbers, since one fraction can be stored in
    // several ways.
    EXPECT_DOUBLE_EQ(std::stod(x["ExposureTime"]),
                     static_cast<double>(d.ExposureTimeNumerator) / d.ExposureTimeDenominator);
    EXPECT_DOUBLE_EQ(std::stod(x["FNumber"]), static_cast<double>(d.FNumberNumerator) / d.FNumberDenominator);
    EXPECT_EQ(x["ExifVersion"], d.ExifVersion);
    EXPECT_EQ(x["DateTimeOriginal"], d.DateTimeOriginal);
    EXPECT_EQ(x["MeteringMode"], std::to_string(d.MeteringMode));
    EXPECT_DOUBLE_EQ(std::stod(x["FocalLength"]),
                     static_cast<double>(d.FocalLengthNumerator) / d.FocalLengthDenominator);
    EXPECT_EQ(x["GPSVersionID"], std::to_string(d.GPSVersionID[0]) + " " + std::to_string(d.GPSVersionID[1]) + " " +
                                     std::to_string(d.GPSVersionID[2]) + " " + std::to_string(d.GPSVersionID[3]));
    // Three fractions, numerator first: degrees, minutes and seconds. For 2.175 that amounts to 2
    // + 10/60 + 30/3600. The sign is not in the numbers but in the reference W, hence the minus
    // below.
    const uint32_t *lon = d.GPSLongitude;
    EXPECT_NEAR(std::stod(x["GPSLongitude"]),
                -(static_cast<double>(lon[0]) / lon[1] + lon[2] / 60.0 / lon[3] + lon[4] / 3600.0 / lon[5]), 1e-9);
    EXPECT_STREQ("W", d.GPSLongitudeRef);
    EXPECT_STREQ("N", d.GPSLatitudeRef);
    EXPECT_EQ(x["GPSAltitudeRef"], std::to_string(d.GPSAltitudeRef));
    // exiftool's composite altitude carries the reference's sign.
    EXPECT_DOUBLE_EQ(-std::stod(x["GPSAltitude"]),
                     static_cast<double>(d.GPSAltitudeNumerator) / d.GPSAltitudeDenominator);

    // An Exif entry of an unexpected type ends the sub-directory; what came before stays and the
    // read succeeds.
    PosaTipusExif("e.tif", 37383, 4);
    // Type 4 in place of a short stops the Exif directory at the metering mode. The exposure time
    // comes before it and stays, the focal length comes after it and is missing. The GPS values
    // are in a directory of their own and are still read.
    ASSERT_EQ(0, Llegeix("e.tif"));
    EXPECT_EQ(0, d.MeteringMode);
    EXPECT_NE(0u, d.ExposureTimeDenominator);
    EXPECT_EQ(0u, d.FocalLengthDenominator);
    EXPECT_STREQ("W", d.GPSLongitudeRef);
}

TEST_F(TIFFReaderTest, ReleaseIsSafeAfterAnyRead)
{
    // Not even InitImageFileHeader has run on this one, so the release must cope with a
    // description that is all zeros, and on the next line with a null pointer.
    DESCRIPCIO_TIFF buit{};
    FreeImageFileHeader(&buit);
    FreeImageFileHeader(nullptr);
    Escriu("x.tif", {"shape=4,5"});
    // Makes the read fail at the image width, so the release has to handle a description that was
    // filled only in part.
    Pedac("x.tif", 256, "count", 0);
    Escriu("y.tif", {"shape=4,5", "tag=270:2:3:ab"});
    EXPECT_EQ(TIFF_ENTRADA_REFUSADA, Llegeix("x.tif"));
    FreeImageFileHeader(&d);
    // The second release works because the first sets the pointers it frees to null, which the two
    // checks below confirm.
    FreeImageFileHeader(&d);
    EXPECT_EQ(nullptr, d.BitsPerSample);
    EXPECT_EQ(nullptr, d.StripOffsets);
    // Reading again into a filled description frees what it held.
    ASSERT_EQ(0, Llegeix("y.tif"));
    // No release stands between the two reads: the second has to free the lists of the first
    // before it stores its own.
    ASSERT_EQ(0, Llegeix("y.tif"));
    EXPECT_STREQ("ab", d.ImageDescription);
}
} // namespace
