// Bitmaps without ".rel" read into raster records: the kinds of Windows and OS/2 headers made by
// ImageMagick (and a 4-bit run-length header, which ImageMagick does not write, patched by
// Python), their scanning resolutions, a world file cross-checked by gdalinfo, and headers that
// are cut short, not bitmaps, or of impossible sizes.
#include "rel/md_keys_fixture.h"

#include "img/bmp_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace kxrel;

namespace
{
// md belongs to the fixture: each import hands over a new record, so tests free and null it before
// importing again, and TearDown frees the last one. The tests also call AlliberaMetaDades while md
// is still null.
class BMPTest : public MDClausTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void TearDown() override
    {
        AlliberaMetaDades(md);
        MDClausTest::TearDown();
    }

    // A bitmap made by ImageMagick from the arguments given before the output name.
    void Converteix(const std::vector<std::string> &args, const std::string &sortida) const
    {
        std::vector<std::string> ordre = {"convert"};
        ordre.insert(ordre.end(), args.begin(), args.end());
        // ImageMagick takes the output format from a prefix, which must stay in front of the whole
        // path: "BMP3:g.bmp" becomes "BMP3:" followed by the path of g.bmp in the test directory.
        // A name without a colon just gets the directory.
        ordre.push_back(sortida.find(':') == std::string::npos ? (dir / sortida).string()
                                                                : sortida.substr(0, sortida.find(':') + 1) +
                                                                      (dir / sortida.substr(sortida.find(':') + 1)).string());
        int codi = -1;
        std::string text = KxExecutaOrdreProva(ordre, &codi);
        ASSERT_EQ(0, codi) << text;
    }

    // Bits per pixel and compression of each file's header, read by Python's struct in one run.
    std::vector<std::pair<int, int>> Capcaleres(const std::vector<std::string> &fitxers) const
    {
        std::string py = "import struct\nfor p in [";
        for (const std::string &f : fitxers)
            py += Literal((dir / f).string()) + ", ";
        // The header size at offset 14 tells the kinds apart. A 12-byte OS/2 header has 16-bit
        // dimensions, so its bit count sits at 24 rather than 28, and it has no compression field,
        // for which 0 is printed.
        py += "]:\n"
              "    b = open(p, 'rb').read()\n"
              "    h = struct.unpack_from('<I', b, 14)[0]\n"
              "    print(struct.unpack_from('<H', b, 24 if h == 12 else 28)[0],"
              " 0 if h == 12 else struct.unpack_from('<I', b, 30)[0])\n";
        int codi = -1;
        std::istringstream sortida(Python(py, &codi));
        // The script prints unsigned numbers, so -1 can only be a pair that was never read.
        std::vector<std::pair<int, int>> r(fitxers.size(), {-1, -1});
        for (auto &[bits, compressio] : r)
            sortida >> bits >> compressio;
        return r;
    }
    std::pair<int, int> Capcalera(const std::string &fitxer) const { return Capcaleres({fitxer})[0]; }

    // Patches a little-endian field of the file (Python's struct format and value).
    void Posa(const std::string &fitxer, int posicio, const char *format, long valor) const
    {
        // The field is overwritten in place and the file keeps its length. A negative value needs
        // a signed format such as "<i": with "<I" Python raises an error and the exit code fails
        // the assertion.
        const std::string py = "import struct\np = " + Literal((dir / fitxer).string()) +
                               "\nb = bytearray(open(p, 'rb').read())\nstruct.pack_into('" + format + "', b, " +
                               std::to_string(posicio) + ", " + std::to_string(valor) +
                               ")\nopen(p, 'wb').write(b)\n";
        int codi = -1;
        Python(py, &codi);
        ASSERT_EQ(0, codi);
    }

    // Needs a successful import, since it dereferences md. Pointers taken from the result must be
    // fetched again after each new import.
    CONJUNT_BANDES *Bandes() const { return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula); }
};

TEST_F(BMPTest, HeaderKindsGiveTheirTypesAndBands)
{
    // A 24-bit image is read as three bands of type 1, the type of a single stored 8-bit band.
    // One-bit cells have type 0, and run-length rows have negative types: -1 for RLE8 and, at the
    // end of the test, -20 for RLE4.
    struct CAS
    {
        const char *nom;
        std::vector<std::string> args;
        int bits, compressio; // as the header holds them
        uint32_t bandes;
        int8_t tipus;
    } casos[] = {
        {"rgb.bmp", {"-size", "40x20", "gradient:red-blue", "-type", "TrueColor"}, 24, 0, 3, 1},
        {"pal.bmp", {"-size", "40x20", "gradient:red-blue", "-colors", "200", "-type", "Palette", "-compress", "None"}, 8, 0, 1, 1},
        {"rle8.bmp", {"-size", "40x20", "gradient:red-blue", "-colors", "200", "-type", "Palette", "-compress", "RLE"}, 8, 1, 1, -1},
        {"bw.bmp", {"-size", "40x20", "pattern:checkerboard", "-monochrome", "-compress", "None"}, 1, 0, 1, 0},
        {"os2.bmp", {"-size", "40x20", "gradient:red-blue", "-colors", "200", "-type", "Palette", "-compress", "None"}, 8, 0, 1, 1},
    };
    // Every file is made first, so that one Python run reads all their headers.
    std::vector<std::string> noms;
    for (const CAS &c : casos)
    {
        const std::string sortida = std::string(strcmp(c.nom, "os2.bmp") == 0 ? "BMP2:" : "BMP3:") + c.nom;
        Converteix(c.args, sortida);
        noms.push_back(c.nom);
    }
    // A 4-bit run-length bitmap: the header of a 4-bit one with its compression set to RLE4.
    Converteix({"-size", "7x5", "gradient:", "-colors", "12", "-type", "Palette", "-compress", "None"}, "BMP3:rle4.bmp");
    // Added after the table's files, so that casos and capcaleres share their indexes and back()
    // is this header.
    noms.push_back("rle4.bmp");
    const std::vector<std::pair<int, int>> capcaleres = Capcaleres(noms);
    for (size_t k = 0; k < std::size(casos); k++)
    {
        const CAS &c = casos[k];
        // First makes sure that ImageMagick wrote the kind of header the case is about, so that a
        // failure further down speaks of the importer.
        ASSERT_EQ(std::make_pair(c.bits, c.compressio), capcaleres[k]) << c.nom;
        AlliberaMetaDades(md);
        md = nullptr;
        KxGravadoraBuida();
        ASSERT_EQ(0, ImportaMetaDadesBMP(Nom(c.nom).c_str(), &md)) << c.nom << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        ASSERT_NE(nullptr, md);
        EXPECT_EQ('I', md->DescripcioGeneral.objects);
        ASSERT_EQ(c.bandes, Bandes()->n_bandes) << c.nom;
        for (uint32_t i = 0; i < c.bandes; i++)
        {
            const BANDA_RASTER &b = Bandes()->bandes[i];
            EXPECT_EQ(40, b.columns);
            EXPECT_EQ(20, b.rows);
            ASSERT_NE(nullptr, b.TipusCompressio);
            EXPECT_EQ(c.tipus, b.TipusCompressio->codi) << c.nom;
            EXPECT_STREQ(Nom(c.nom).c_str(), b.NomFitxer);
        }
        // One band is numbered; the three of an RGB image are named by colour.
        EXPECT_STREQ(c.bandes == 1 ? "1" : "R", Bandes()->bandes[0].index) << c.nom;
    }

    ASSERT_EQ(4, capcaleres.back().first);
    // Offset 30 is the compression field and 2 is BI_RLE4. The pixels stay uncompressed: the type
    // expected below follows from the header alone.
    Posa("rle4.bmp", 30, "<I", 2);
    AlliberaMetaDades(md);
    md = nullptr;
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("rle4.bmp").c_str(), &md));
    EXPECT_EQ(-20, Bandes()->bandes[0].TipusCompressio->codi);
}

TEST_F(BMPTest, ResolutionsComeFromPixelsPerMetre)
{
    // The file stores whole pixels per metre: 100 dots an inch become 3937, and 3937 x 0.0254 is
    // 99.9998. The exact comparison holds only if the reader rounds to a whole number.
    for (int dpi : {72, 100, 200})
    {
        Converteix({"-size", "4x4", "xc:gray", "-type", "Palette", "-units", "PixelsPerInch", "-density",
                    std::to_string(dpi)},
                   "BMP3:r.bmp");
        AlliberaMetaDades(md);
        md = nullptr;
        ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("r.bmp").c_str(), &md)) << dpi;
        EXPECT_EQ(dpi, Bandes()->bandes[0].ResolucioEscanneig_DPI) << dpi;
        EXPECT_EQ(dpi, Bandes()->bandes[0].ResolucioEscanneig_Y_DPI) << dpi;
    }
}

TEST_F(BMPTest, AWorldFileGeoreferencesTheBand)
{
    Converteix({"-size", "10x4", "xc:gray", "-type", "Palette"}, "BMP3:g.bmp");
    AlliberaMetaDades(md);
    md = nullptr;
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("g.bmp").c_str(), &md));
    // No world file: the pixel frame, and no reference system given.
    const BANDA_RASTER *b = &Bandes()->bandes[0];
    EXPECT_EQ(0, b->ambit.EXTENT.MinX);
    EXPECT_EQ(10, b->ambit.EXTENT.MaxX);
    EXPECT_EQ(4, b->ambit.EXTENT.MaxY);
    EXPECT_EQ(1, b->CellX);
    EXPECT_STREQ("", md->SistRefHoritzontal.HorizontalSystemIdentifier);

    // The lines are the cell width, two rotation terms, the negative cell height and the centre of
    // the upper left cell. Half a cell leads to the corner: 401.25 - 1.25 = 400 and 4601.25 + 1.25
    // = 4602.5. Ten columns reach 400 + 25 = 425, and four rows go down to 4602.5 - 10 = 4592.5.
    Escriu("g.bpw", "2.5\n0\n0\n-2.5\n401.25\n4601.25\n");
    int codi = -1;
    // gdalinfo reads the same two files on its own, so the expected position does not rest on the
    // importer's arithmetic.
    const std::string info = KxExecutaOrdreProva({"gdalinfo", (dir / "g.bmp").string()}, &codi);
    ASSERT_EQ(0, codi);
    EXPECT_NE(std::string::npos, info.find("Origin = (400.000000000000000,4602.500000000000000)")) << info;
    EXPECT_NE(std::string::npos, info.find("Pixel Size = (2.500000000000000,-2.500000000000000)")) << info;
    AlliberaMetaDades(md);
    md = nullptr;
    KxGravadoraBuida();
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("g.bmp").c_str(), &md));
    // b pointed into the record just freed and must be taken from the new one.
    b = &Bandes()->bandes[0];
    EXPECT_EQ(400, b->ambit.EXTENT.MinX);
    EXPECT_EQ(425, b->ambit.EXTENT.MaxX);
    EXPECT_EQ(4592.5, b->ambit.EXTENT.MinY);
    EXPECT_EQ(4602.5, b->ambit.EXTENT.MaxY);
    EXPECT_EQ(2.5, b->CellX);
    EXPECT_EQ(2.5, b->CellY);
    EXPECT_EQ(400, md->Ambit.EXTENT.MinX);
    EXPECT_STRNE("", md->SistRefHoritzontal.HorizontalSystemIdentifier);
}

TEST_F(BMPTest, UntrustedHeadersAreRefused)
{
    Converteix({"-size", "6x3", "xc:gray", "-type", "Palette", "-compress", "None"}, "BMP3:base.bmp");
    ASSERT_EQ(0, Capcalera("base.bmp").second);
    // The bytes travel as hexadecimal text, two digits a byte, so that binary data can pass
    // through Python's output and source text; bytes(n) therefore cuts at 2 x n digits.
    const std::string base = Python("import sys\nsys.stdout.write(open(" + Literal((dir / "base.bmp").string()) +
                                    ", 'rb').read().hex())\n");
    auto bytes = [&](size_t n) { return base.substr(0, 2 * n); };
    auto escriu_hex = [&](const std::string &nom, const std::string &hex)
    {
        int codi = -1;
        Python("open(" + Literal((dir / nom).string()) + ", 'wb').write(bytes.fromhex('" + hex + "'))\n", &codi);
        ASSERT_EQ(0, codi);
    };
    // The cuts fall inside the 14-byte file header, 2 bytes after the header's size field, and
    // inside the 40-byte information header, which would end at 14 + 40 = 54.
    escriu_hex("curt10.bmp", bytes(10));
    escriu_hex("curt20.bmp", bytes(20));
    escriu_hex("curt40.bmp", bytes(40));
    // "4d5a" is "MZ" in place of the "BM" signature; substr(4) drops the 2 original bytes.
    escriu_hex("mz.bmp", "4d5a" + base.substr(4));
    Converteix({"-size", "6x3", "xc:gray", "-type", "TrueColor"}, "BMP2:os2rgb.bmp");
    escriu_hex("ample0.bmp", base);
    // In this header the width is at 18, the height at 22, the bits per pixel at 28 and the
    // compression at 30; each file from here to comp9.bmp spoils one of them.
    Posa("ample0.bmp", 18, "<i", 0);
    escriu_hex("ample_neg.bmp", base);
    Posa("ample_neg.bmp", 18, "<i", -6);
    escriu_hex("alt0.bmp", base);
    Posa("alt0.bmp", 22, "<i", 0);
    escriu_hex("bits16.bmp", base);
    Posa("bits16.bmp", 28, "<H", 16);
    escriu_hex("comp9.bmp", base);
    Posa("comp9.bmp", 30, "<I", 9);

    struct CAS
    {
        const char *nom;
        std::string caixa;
    } casos[] = {
        {"no.bmp", FormataMissatge(msg_general::No_puc_obrir_s, Nom("no.bmp"))},
        {"curt10.bmp", FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("curt10.bmp"))},
        {"curt20.bmp", FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("curt20.bmp"))},
        {"curt40.bmp", FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("curt40.bmp"))},
        {"mz.bmp", Msg(msg_general::No_es_imatge_BMP)},
        {"os2rgb.bmp", Msg(msg_general::BMP_OS2_24_bits_no_suportat)},
        {"ample0.bmp", Msg(msg_general::Tipus_raster_no_suportat)},
        {"ample_neg.bmp", Msg(msg_general::Tipus_raster_no_suportat)},
        {"alt0.bmp", Msg(msg_general::Tipus_raster_no_suportat)},
        {"bits16.bmp", Msg(msg_general::Tipus_raster_no_suportat)},
        {"comp9.bmp", FormataMissatge(msg_general::BMP_biCompression_desconegut_ld, 9L)},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        // Starts null and must stay so: a refused file hands over nothing to free.
        METADADES_CAPA *res = nullptr;
        EXPECT_EQ(1, ImportaMetaDadesBMP(Nom(c.nom).c_str(), &res)) << c.nom;
        EXPECT_EQ(nullptr, res) << c.nom;
        EXPECT_EQ(std::vector<std::string>{c.caixa}, Caixes()) << c.nom;
    }
    // A null name is refused too. md must still be null afterwards, because the import below fills
    // it without freeing it first.
    EXPECT_EQ(1, ImportaMetaDadesBMP(nullptr, &md));

    // Rows stored top-down: a negative height is the same size.
    escriu_hex("avall.bmp", base);
    Posa("avall.bmp", 22, "<i", -3);
    KxGravadoraBuida();
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("avall.bmp").c_str(), &md));
    EXPECT_EQ(3, Bandes()->bandes[0].rows);
    EXPECT_EQ(6, Bandes()->bandes[0].columns);

    // A header shorter than 20 bytes has no compression field: the 1 at offset 16 is the colour
    // table's first entry, and the rows are stored ones, of the base's type.
    AlliberaMetaDades(md);
    md = nullptr;
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("base.bmp").c_str(), &md));
    const int8_t tipus = Bandes()->bandes[0].TipusCompressio->codi;
    // Run-length types are negative, so this confirms that the base has stored rows before its
    // type serves as the reference.
    EXPECT_LE(0, tipus);
    escriu_hex("h16.bmp", base);
    // The header now claims 16 bytes and ends at 14 + 16 = 30, right after the bit count, so
    // width, height and bits keep their usual places.
    Posa("h16.bmp", 14, "<I", 16);
    Posa("h16.bmp", 30, "<I", 1); // BI_RLE8, were a field read there
    AlliberaMetaDades(md);
    md = nullptr;
    KxGravadoraBuida();
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("h16.bmp").c_str(), &md));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(tipus, Bandes()->bandes[0].TipusCompressio->codi);
}

// Only the fields a header holds whole are read: after a shorter header the bytes at the
// resolutions' offsets are its colour table (here 3937 and 7874 pixels a metre, 100 and 200 dots
// an inch, were they fields), and a field cut by the header's end is none either. A file that ends
// with a 16-byte header is read.
TEST_F(BMPTest, ResolutionsComeOnlyFromFieldsTheHeaderHoldsWhole)
{
    Converteix({"-size", "6x3", "xc:gray", "-type", "Palette", "-compress", "None"}, "BMP3:base.bmp");
    const std::string base = Llegeix("base.bmp");
    // The horizontal resolution takes header bytes 24 to 27 and the vertical one 28 to 31. So size
    // 26 cuts the first field and gives 0, 28 is the least that holds it, 30 cuts the second, and
    // 32 holds both.
    const struct
    {
        uint32_t mida;
        double x, y;
    } casos[] = {{16, 0, 0},   {20, 0, 0},   {24, 0, 0},     {26, 0, 0},
                 {28, 100, 0}, {30, 100, 0}, {32, 100, 200}, {40, 100, 200}};
    for (const auto &c : casos)
    {
        const std::string nom = "h" + std::to_string(c.mida) + ".bmp";
        std::string bytes = base;
        // Writes valor lowest byte first, as the format wants: 3937 is 0x0F61 and becomes 61 0F 00
        // 00.
        const auto posa = [&bytes](size_t on, uint32_t valor)
        {
            for (int i = 0; i < 4; i++)
                bytes[on + i] = static_cast<char>(valor >> 8 * i);
        };
        posa(14, c.mida);
        // 14 is the length of the file header, so this is offset 38 in the file. Both resolutions
        // are written for every size; only the size field differs between the files.
        posa(14 + 24, 3937);
        posa(14 + 28, 7874);
        std::ofstream(dir / nom, std::ios::binary) << bytes;
        AlliberaMetaDades(md);
        md = nullptr;
        KxGravadoraBuida();
        ASSERT_EQ(0, ImportaMetaDadesBMP(Nom(nom).c_str(), &md)) << nom << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << nom;
        EXPECT_EQ(c.x, Bandes()->bandes[0].ResolucioEscanneig_DPI) << nom;
        EXPECT_EQ(c.y, Bandes()->bandes[0].ResolucioEscanneig_Y_DPI) << nom;
        EXPECT_EQ(6, Bandes()->bandes[0].columns) << nom;
    }
    // Reuses h16.bmp, so the loop must have run first. Cut at byte 30, the file has neither colour
    // table nor pixels, yet its dimensions can be read.
    std::ofstream(dir / "nomes16.bmp", std::ios::binary) << Llegeix("h16.bmp").substr(0, 14 + 16);
    AlliberaMetaDades(md);
    md = nullptr;
    KxGravadoraBuida();
    ASSERT_EQ(0, ImportaMetaDadesBMP(Nom("nomes16.bmp").c_str(), &md)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(3, Bandes()->bandes[0].rows);
    EXPECT_EQ(0, Bandes()->bandes[0].ResolucioEscanneig_DPI);
}

TEST_F(BMPTest, TheMetadataReaderReadsABitmapWithoutRel)
{
    Converteix({"-size", "5x2", "xc:gray", "-type", "Palette"}, "BMP3:sol.bmp");
    // Enters through the general reader, with no ".rel" written beside the bitmap; it must yield
    // the same kind of record as the direct import.
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("sol.bmp").c_str(), &md, nullptr, 0)) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(5, Bandes()->bandes[0].columns);
    EXPECT_EQ('I', md->DescripcioGeneral.objects);
}
} // namespace
