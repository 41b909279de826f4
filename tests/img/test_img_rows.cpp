#include "img_rows_fixture.h"
#include "rle_decoder_python.h"

#include "general/memory_blocks.h"
#include "img/img_cell_values.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>

namespace
{
using namespace kximg;

class ImgRows : public FilesIMGTest
{
  protected:
    // Expected values of every cell, row after row, written as little-endian doubles for the
    // Python checks.
    void EscriuEsperats(const std::string &nom, const std::vector<double> &v)
    {
        std::vector<uint8_t> b(v.size() * 8);
        for (size_t i = 0; i < v.size(); i++)
            PosaU64IMG(&b[i * 8], std::bit_cast<uint64_t>(v[i]));
        EscriuBytes(nom, b);
    }
};

const int8_t CODIS_PLANS[] = {0, 1, 2, 3, 4, 5, 8};
const int8_t CODIS_RLE[] = {-1, -2, -3, -4, -5, -8};

// Values that every type holds exactly, with runs, lone values and literal stretches.
std::vector<double> Valors(int8_t codi, int32_t columnes, int32_t files)
{
    std::vector<double> v;
    const int c0 = codi < 0 ? -codi : codi;
    for (int32_t r = 0; r < files; r++)
        for (int32_t c = 0; c < columnes; c++)
        {
            double x = ((c / 3) * 7 + r * 5) % 23;
            if (c % 11 == 5 || (c > 40 && c < 50)) x = (c * 13 + r) % 23;
            if (c0 == 0) x = (c + r) % 3 == 0 ? 1 : 0;
            if (c0 == 2 || c0 == 3 || c0 == 4 || c0 == 8) x -= 10;
            if (c0 == 3) x *= 100000;
            if (c0 == 5) x *= 2000;
            if (c0 == 4 || c0 == 8) x += 0.5;
            v.push_back(x);
        }
    return v;
}

const char *TipusNumpy(int8_t codi)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        return "u1";
    case 2:
        return "<i2";
    case 3:
        return "<i4";
    case 4:
        return "<f4";
    case 5:
        return "<u2";
    default:
        return "<f8";
    }
}

TEST_F(ImgRows, WorkedExampleByteForByte)
{
    std::vector<double> v = {1, 2, 3, 4, 4, 5, 5, 5, 7, 7};
    EscriuRaster("w.img", -1, 5, 2, v, 1);
    const std::vector<uint8_t> esperat = {
        0,   3,   1,   2,   3,   2,   4, // row 0: a literal group of three and a run of two
        3,   5,   2,   7,                // row 1: two runs
        'I', 'M', 'G', ' ', '1', '.', '0', 0,  2, 0, 0, 0, 1, 0, 0, 0, 0,
        0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 7, // entries
        0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 'I',
        'M', 'G', ' ', '1', '.', '0', 0,   11, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(77u, esperat.size());
    EXPECT_EQ(esperat, Bytes("w.img"));

    FILE *f = Obre("w.img", "rb");
    EXPECT_EQ(0, TeIndexFilesIMG(f, 2, -1));
    ASSERT_EQ(0, SituaFilaIMG(f, 5, 2, -1, 0, 1, 1, nullptr));
    EXPECT_EQ(7, ftell(f));
    uint8_t fila[5];
    ASSERT_EQ(0, LlegeixFilaIMG(f, fila, 5, -1, 0, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{5, 5, 5, 7, 7}), std::vector<uint8_t>(fila, fila + 5));
    EXPECT_TRUE(Caixes().empty());
}

// Every code written from doubles and read back sequentially and at random, as doubles and in
// its own type; the own-type writer gives the same file.
TEST_F(ImgRows, EveryCodeWrittenAndReadBack)
{
    const int32_t columnes = 61, files = 7;
    std::vector<int8_t> codis(std::begin(CODIS_PLANS), std::end(CODIS_PLANS));
    codis.insert(codis.end(), std::begin(CODIS_RLE), std::end(CODIS_RLE));
    for (int8_t codi : codis)
        for (bool index : {true, false})
        {
            if (codi >= 0 && !index) continue;
            SCOPED_TRACE(std::to_string(codi) + (index ? " index" : " no index"));
            const uint8_t bv = BytesValor(codi);
            const int32_t bfb = BytesFilaBit(columnes);
            const std::vector<double> v = Valors(codi, columnes, files);
            std::vector<uint32_t> inicis = EscriuRaster("a.img", codi, columnes, files, v, 1, index);
            FILE *f = Obre("a.img", "rb");
            EXPECT_EQ(codi >= 0 || index ? 0 : 1, TeIndexFilesIMG(f, files, codi));
            std::vector<double> fila(columnes);
            ASSERT_EQ(0, fseek(f, 0, SEEK_SET));
            for (int32_t r = 0; r < files; r++)
            {
                ASSERT_EQ(0, LlegeixFilaIMGDouble(f, fila.data(), columnes, codi, bfb));
                ASSERT_EQ(std::vector<double>(v.begin() + r * columnes, v.begin() + (r + 1) * columnes),
                          fila);
            }
            uint32_t *taula = CreaTaulaOffsetsFilesIMG(f, columnes, files, codi, bfb, bv);
            ASSERT_NE(nullptr, taula);
            for (int32_t r = 0; r < files; r++)
                EXPECT_EQ(inicis[r], taula[r]) << r;
            // The end of the last row, unless the index gave the table.
            EXPECT_EQ(codi < 0 && index ? 0u : inicis[files], taula[files]);
            for (int32_t r : {5, 0, 6, 3})
                for (const uint32_t *t :
                     {static_cast<const uint32_t *>(nullptr), static_cast<const uint32_t *>(taula)})
                {
                    ASSERT_EQ(0, SituaFilaIMG(f, columnes, files, codi, bfb, bv, r, t));
                    ASSERT_EQ(static_cast<long>(inicis[r]), ftell(f));
                    ASSERT_EQ(0, LlegeixFilaIMGDouble(f, fila.data(), columnes, codi, bfb));
                    ASSERT_EQ(v[static_cast<size_t>(r) * columnes + 7], fila[7]);
                }
            AlliberaGlobal(taula);

            // Own type: read every row and write it again.
            const size_t mida = codi == 0 ? bfb : static_cast<size_t>(columnes) * bv;
            std::vector<uint8_t> propi(mida);
            ASSERT_EQ(0, fseek(f, 0, SEEK_SET));
            FILE *g = Obre("b.img", "wb");
            std::vector<uint32_t> inicis_b;
            for (int32_t r = 0; r < files; r++)
            {
                inicis_b.push_back(static_cast<uint32_t>(ftell(g)));
                ASSERT_EQ(0, LlegeixFilaIMG(f, propi.data(), columnes, codi, codi == 0 ? bfb : 0, bv, 0));
                ASSERT_EQ(0, EscriuFilaIMG(g, propi.data(), 1, columnes, codi, bfb, bv));
            }
            if (codi < 0 && index)
            {
                ASSERT_EQ(0, EscriuIndexFilesIMG(g, files, 0, inicis_b.data()));
            }
            Tanca(g);
            Tanca(f);
            EXPECT_EQ(Bytes("a.img"), Bytes("b.img"));
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ImgRows, PlainRowsAsNumpyReadsThem)
{
    const int32_t columnes = 29, files = 5;
    std::string programa = "import numpy as np\n";
    for (int8_t codi : CODIS_PLANS)
    {
        std::string nom = "p" + std::to_string(codi);
        EscriuRaster(nom + ".img", codi, columnes, files, Valors(codi, columnes, files));
        EscriuEsperats(nom + ".exp", Valors(codi, columnes, files));
        std::string img = (dir / (nom + ".img")).string(), exp = (dir / (nom + ".exp")).string();
        if (codi == 0)
            programa += "b = np.fromfile(r'" + img + "', dtype='u1').reshape(" + std::to_string(files) +
                        ", -1)\n"
                        "v = np.unpackbits(b, axis=1, bitorder='little')[:, :" +
                        std::to_string(columnes) + "]\n";
        else
            programa += std::string("v = np.fromfile(r'") + img + "', dtype='" + TipusNumpy(codi) + "')\n";
        programa += "e = np.fromfile(r'" + exp +
                    "', dtype='<f8')\n"
                    "print(" +
                    std::to_string(codi) +
                    ", v.size == e.size and bool(np.array_equal(v.ravel().astype('<f8'), e)))\n";
    }
    EXPECT_EQ("0 True\n1 True\n2 True\n3 True\n4 True\n5 True\n8 True\n", Python(programa));
}

TEST_F(ImgRows, PlainRowsAsGdalReadsThemThroughAnEnviHeader)
{
    const int32_t columnes = 13, files = 4;
    const int tipus_envi[] = {0, 1, 2, 3, 4, 12, 0, 0, 5};
    for (int8_t codi : {1, 2, 3, 4, 5, 8})
    {
        SCOPED_TRACE(codi);
        const std::vector<double> v = Valors(codi, columnes, files);
        std::string nom = "g" + std::to_string(codi);
        EscriuRaster(nom + ".img", codi, columnes, files, v);
        Escriu(nom + ".hdr", "ENVI\nsamples = " + std::to_string(columnes) +
                                 "\nlines = " + std::to_string(files) +
                                 "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = " +
                                 std::to_string(tipus_envi[codi]) + "\ninterleave = bsq\nbyte order = 0\n");
        int codi_sortida = -1;
        KxExecutaOrdreProva({"gdal_translate", "-q", "-of", "XYZ", (dir / (nom + ".img")).string(),
                             (dir / (nom + ".xyz")).string()},
                            &codi_sortida);
        ASSERT_EQ(0, codi_sortida);
        std::istringstream xyz(Llegeix(nom + ".xyz"));
        std::vector<double> llegits;
        double x, y, z;
        while (xyz >> x >> y >> z)
            llegits.push_back(z);
        EXPECT_EQ(v, llegits);
        if (codi == 2 || codi == 4)
        {
            std::string info = KxExecutaOrdreProva({"gdalinfo", "-stats", (dir / (nom + ".img")).string()});
            std::ostringstream esperat;
            esperat << "Minimum=" << std::fixed;
            esperat.precision(3);
            esperat << *std::min_element(v.begin(), v.end())
                    << ", Maximum=" << *std::max_element(v.begin(), v.end());
            EXPECT_NE(std::string::npos, info.find(esperat.str())) << info;
        }
    }
}

// Run-length files decoded by a decoder written from the grammar, and their trailers parsed
// with struct.
TEST_F(ImgRows, RunLengthFilesAsAnIndependentDecoderReadsThem)
{
    const int32_t columnes = 300, files = 6;
    std::string programa =
        std::string(DESCODIFICADOR_RLE_PYTHON) +
        "def comprova(img, exp, columnes, files, fmt, s):\n"
        "    b = open(img, 'rb').read()\n"
        "    valors, inicis, fi = descodifica(b, columnes, files, fmt, s)\n"
        "    e = list(struct.unpack('<%dd' % (columnes * files), open(exp, 'rb').read()))\n"
        "    z, mag, primer, zero = struct.unpack('<16s8sII', b[-32:])\n"
        "    h = struct.unpack('<8s6I', b[primer:primer + 32])\n"
        "    w = h[2]\n"
        "    entrades = struct.unpack('<%d%s' % (files, {1: 'B', 2: 'H', 4: 'I'}[w]), "
        "b[primer + 32:primer + 32 + w * files])\n"
        "    return (valors == e and list(entrades) == inicis and primer == fi and zero == 0 and "
        "h[1] == 2 and h[3:] == (0, 0, 0, 0) and len(b) == fi + 64 + w * files)\n";
    const char *fmt[] = {"", "B", "h", "i", "f", "H", "", "", "d"};
    for (int8_t codi : CODIS_RLE)
    {
        std::string nom = "r" + std::to_string(-codi);
        EscriuRaster(nom + ".img", codi, columnes, files, Valors(codi, columnes, files));
        EscriuEsperats(nom + ".exp", Valors(codi, columnes, files));
        programa += "print(comprova(r'" + (dir / (nom + ".img")).string() + "', r'" +
                    (dir / (nom + ".exp")).string() + "', " + std::to_string(columnes) + ", " +
                    std::to_string(files) + ", '" + fmt[-codi] + "', " + std::to_string(BytesValor(codi)) +
                    "))\n";
    }
    EXPECT_EQ("True\nTrue\nTrue\nTrue\nTrue\nTrue\n", Python(programa));
}

TEST_F(ImgRows, BitRowsPackLeastSignificantBitFirst)
{
    std::vector<double> v = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    EscriuRaster("b.img", 0, 9, 1, v);
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x01}), Bytes("b.img"));
    EscriuBytes("c.img", {0x01});
    FILE *f = Obre("c.img", "rb");
    std::vector<double> fila(8, 5.0);
    ASSERT_EQ(0, LlegeixFilaIMGDouble(f, fila.data(), 8, 0, 1));
    EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}), fila);
    // Any value other than 0.0 sets its bit; a longer bit row gets zero bytes after the cells.
    v = {0.5, -1, 0, NAN};
    FILE *g = Obre("d.img", "wb");
    ASSERT_EQ(0, EscriuFilaIMGDouble(g, v.data(), 0, 4, 0, 3));
    Tanca(g);
    EXPECT_EQ((std::vector<uint8_t>{0x0B, 0, 0}), Bytes("d.img"));
}

TEST_F(ImgRows, DoublesAreTruncatedKeepingTheLowBits)
{
    const std::vector<double> v = {-1.7, 2.9, 256.0, NAN, INFINITY, 1e20};
    struct
    {
        int8_t codi;
        std::vector<uint8_t> esperat;
    } casos[] = {
        {1, {255, 2, 0, 0, 0, 0}},
        {2, {0xFF, 0xFF, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {5, {0xFF, 0xFF, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {3, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x63}},
    };
    for (const auto &c : casos)
    {
        FILE *f = Obre("t.img", "wb");
        ASSERT_EQ(0, EscriuFilaIMGDouble(f, v.data(), 0, 6, c.codi, 0));
        Tanca(f);
        EXPECT_EQ(c.esperat, Bytes("t.img")) << int(c.codi);
    }
    // Real: the nearest float, beyond the largest float an infinity.
    const std::vector<double> r = {0.1, 1e39, -1e300};
    FILE *f = Obre("r.img", "wb");
    ASSERT_EQ(0, EscriuFilaIMGDouble(f, r.data(), 0, 3, 4, 0));
    Tanca(f);
    std::vector<uint8_t> b = Bytes("r.img");
    ASSERT_EQ(12u, b.size());
    EXPECT_EQ(0.1f, std::bit_cast<float>(TreuU32IMG(&b[0])));
    EXPECT_EQ(INFINITY, std::bit_cast<float>(TreuU32IMG(&b[4])));
    EXPECT_EQ(-INFINITY, std::bit_cast<float>(TreuU32IMG(&b[8])));
}

// Byte rows whose cells are all finite values of the byte range take a quicker conversion: rows
// of every length around the four-cell blocks, all in range or with one cell out of it at any
// place (negative, 256, NaN, an infinity, a huge value), give the truncation keeping the low bits
// of each cell.
TEST_F(ImgRows, ByteRowsInAndOutOfTheRangeGiveTheCellRule)
{
    std::mt19937 gen(1284);
    const double fora[] = {-0.5, -1.7, 256.0, 255.99999, NAN, INFINITY, -INFINITY, 1e20, -0.0};
    for (int32_t n : {1, 3, 4, 5, 8, 9, 31})
        for (int cas = -1; cas < static_cast<int>(std::size(fora)); cas++)
        {
            std::vector<double> v(static_cast<size_t>(n));
            for (double &x : v)
                x = static_cast<double>(gen() % 25600) / 100.0; // [0, 256)
            if (cas >= 0) v[gen() % static_cast<uint32_t>(n)] = fora[cas];
            std::vector<uint8_t> esperat(v.size());
            for (size_t i = 0; i < v.size(); i++)
                PosaValorCellaIMG(1, &esperat[i], v[i]);
            FILE *f = Obre("b.img", "wb");
            ASSERT_EQ(0, EscriuFilaIMGDouble(f, v.data(), 0, n, 1, 0));
            Tanca(f);
            EXPECT_EQ(esperat, Bytes("b.img")) << n << " cells, case " << cas;
        }
}

TEST_F(ImgRows, CodesWithoutARowFormatAreRefusedEverywhere)
{
    EscriuBytes("x.img", std::vector<uint8_t>(64, 1));
    FILE *f = Obre("x.img", "r+b");
    uint8_t fila[64] = {};
    double d[8] = {};
    for (int8_t codi : {10, 7, -20, 127})
    {
        const uint16_t n =
            codi == 10 ? msg_general::Funcio_no_implementada_bit_format_antic : msg_general::Cas_no_previst;
        EXPECT_EQ(1, TeIndexFilesIMG(f, 8, codi));
        EXPECT_EQ(1, SituaFilaIMG(f, 8, 8, codi, 1, 1, 1, nullptr));
        EXPECT_EQ(1, LlegeixFilaIMG(f, fila, 8, codi, 1, 1, 0));
        EXPECT_EQ(1, LlegeixFilaIMGDouble(f, d, 8, codi, 1));
        EXPECT_EQ(1, EscriuFilaIMG(f, fila, 0, 8, codi, 1, 1));
        EXPECT_EQ(1, EscriuFilaIMGDouble(f, d, 0, 8, codi, 1));
        EXPECT_EQ(nullptr, CreaTaulaOffsetsFilesIMG(f, 8, 8, codi, 1, 1));
        EsperaMissatges({n, n, n, n, n, n, n});
    }
    // Sizes that would make the buffers and the file disagree.
    EXPECT_EQ(1, LlegeixFilaIMGDouble(f, d, 17, 0, 2));
    EXPECT_EQ(1, EscriuFilaIMG(f, fila, 0, 8, 2, 0, 1));
    EXPECT_EQ(1, LlegeixFilaIMG(f, fila, 8, -2, 0, 4, 0));
    EXPECT_EQ(1, EscriuFilaIMGDouble(f, d, 0, 0, 1, 0));
    EsperaMissatges({msg_general::Cas_no_previst, msg_general::Cas_no_previst, msg_general::Cas_no_previst,
                     msg_general::Cas_no_previst});
    Tanca(f);
    EXPECT_EQ(std::vector<uint8_t>(64, 1), Bytes("x.img"));
}

TEST_F(ImgRows, RowZeroOfARunLengthFileNeedsNoScan)
{
    EscriuBytes("z.img", {0, 200, 1, 2});
    FILE *f = Obre("z.img", "rb");
    ASSERT_EQ(0, fseek(f, 3, SEEK_SET));
    EXPECT_EQ(0, SituaFilaIMG(f, 4, 3, -1, 0, 1, 0, nullptr));
    EXPECT_EQ(0, ftell(f));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ImgRows, IndexEntryOfTheRowIsRead)
{
    // 300 rows of 2 bytes: the last start is 598, so the entries take two bytes.
    std::vector<double> v(300, 9.0);
    std::vector<uint32_t> inicis = EscriuRaster("i.img", -1, 1, 300, v);
    FILE *f = Obre("i.img", "rb");
    ASSERT_EQ(2, TrobaIndexFilesIMG(f, 300, nullptr, nullptr));
    ASSERT_EQ(0, SituaFilaIMG(f, 1, 300, -1, 0, 1, 257, nullptr));
    EXPECT_EQ(514, ftell(f));
    Tanca(f);

    // A damaged entry that points past the rows is a read error, not a seek into the index.
    std::vector<uint8_t> b = Bytes("i.img");
    PosaU16IMG(&b[600 + 32 + 2 * 257], 0xFFFF);
    EscriuBytes("j.img", b);
    f = Obre("j.img", "rb");
    EXPECT_EQ(1, SituaFilaIMG(f, 1, 300, -1, 0, 1, 257, nullptr));
    EsperaMissatges({msg_general::Error_lectura_fitxer});
    EXPECT_EQ(nullptr, CreaTaulaOffsetsFilesIMG(f, 1, 300, -1, 0, 1));
    EsperaMissatges({msg_general::Error_lectura_fitxer});
}

// The first row of a run-length file begins the file: an index that says otherwise is damaged
// and not used, so that every row is found at one place, through the table of row starts or by
// positioning alone (they once disagreed on row 0, found by fuzzing).
TEST_F(ImgRows, AnIndexWhoseFirstRowDoesNotBeginTheFileIsNotUsed)
{
    std::vector<double> v = {1, 1, 1, 2, 3, 4, 5, 5, 6};
    std::vector<uint32_t> inicis = EscriuRaster("r.img", -1, 3, 3, v, 1, false);
    inicis[0] = 1;
    FILE *f = Obre("r.img", "r+b");
    ASSERT_EQ(0, fseek(f, 0, SEEK_END));
    ASSERT_EQ(0, EscriuIndexFilesIMG(f, 3, 0, inicis.data()));
    Tanca(f);
    f = Obre("r.img", "rb");
    EXPECT_EQ(1, TeIndexFilesIMG(f, 3, -1));
    uint32_t *taula = CreaTaulaOffsetsFilesIMG(f, 3, 3, -1, 0, 1);
    ASSERT_NE(nullptr, taula);
    EXPECT_EQ(0u, taula[0]);
    for (int32_t fila = 0; fila < 3; fila++)
    {
        uint8_t a[3] = {}, b[3] = {};
        ASSERT_EQ(0, SituaFilaIMG(f, 3, 3, -1, 0, 1, fila, taula));
        ASSERT_EQ(0, LlegeixFilaIMG(f, a, 3, -1, 0, 1, 0));
        ASSERT_EQ(0, SituaFilaIMG(f, 3, 3, -1, 0, 1, fila, nullptr));
        ASSERT_EQ(0, LlegeixFilaIMG(f, b, 3, -1, 0, 1, 0));
        EXPECT_EQ(0, memcmp(a, b, 3)) << fila;
        EXPECT_EQ(v[static_cast<size_t>(fila) * 3 + 2], b[2]) << fila;
    }
    AlliberaGlobal(taula);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ImgRows, BlockReadsOfRunLengthRows)
{
    std::vector<double> v = {1, 2, 3, 4, 4, 5, 5, 5, 7, 7};
    EscriuRaster("w.img", -1, 5, 2, v, 1, false); // rows of 7 and 4 bytes, no index
    FILE *f = Obre("w.img", "rb");
    uint8_t fila[5];
    // A block larger than the row: the row is right and the file stands after the block.
    ASSERT_EQ(0, LlegeixFilaIMG(f, fila, 5, -1, 9, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 4}), std::vector<uint8_t>(fila, fila + 5));
    EXPECT_EQ(9, ftell(f));
    // A block smaller than the row, or one that meets the end of the file: the row is read again
    // from its start, group by group, and the file stands after it.
    ASSERT_EQ(0, fseek(f, 0, SEEK_SET));
    ASSERT_EQ(0, LlegeixFilaIMG(f, fila, 5, -1, 3, 1, 0));
    EXPECT_EQ(7, ftell(f));
    ASSERT_EQ(0, LlegeixFilaIMG(f, fila, 5, -1, 50, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{5, 5, 5, 7, 7}), std::vector<uint8_t>(fila, fila + 5));
    EXPECT_EQ(11, ftell(f));
    EXPECT_TRUE(Caixes().empty());

    // Padding after odd literal groups: group by group only for byte rows, in blocks for all.
    EscriuBytes("p.img", {0, 3, 1, 2, 3, 0xAA, 2, 4});
    Tanca(f);
    f = Obre("p.img", "rb");
    ASSERT_EQ(0, LlegeixFilaIMG(f, fila, 5, -1, 0, 1, 1));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 4}), std::vector<uint8_t>(fila, fila + 5));
    EscriuBytes("q.img", {0, 3, 1, 0, 2, 0, 3, 0, 0xAA, 2, 4, 0});
    FILE *g = Obre("q.img", "rb");
    uint16_t f16[5];
    ASSERT_EQ(0, LlegeixFilaIMG(g, f16, 5, -2, 12, 2, 1));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4, 4}), std::vector<uint16_t>(f16, f16 + 5));
}

// Damaged rows never write past the row: a group covering more cells than remain, or a row
// running past the end of the file, is message 19.
TEST_F(ImgRows, DamagedRunLengthRowsAreReadErrors)
{
    struct
    {
        std::vector<uint8_t> bytes;
    } casos[] = {
        {{6, 9}},                   // a run of 6 in a row of 5
        {{2, 9, 0, 4, 1, 2, 3, 4}}, // a literal group past the row
        {{2, 9}},                   // the file ends inside the row
        {{0, 3, 1}},                // and inside a literal group
    };
    for (const auto &c : casos)
    {
        EscriuBytes("d.img", c.bytes);
        FILE *f = Obre("d.img", "rb");
        uint8_t fila[5 + 8];
        memset(fila, 0xEE, sizeof fila);
        double d[5];
        EXPECT_EQ(1, LlegeixFilaIMG(f, fila, 5, -1, 0, 1, 0));
        ASSERT_EQ(0, fseek(f, 0, SEEK_SET));
        EXPECT_EQ(1, LlegeixFilaIMG(f, fila, 5, -1, 8, 1, 0));
        for (size_t i = 5; i < sizeof fila; i++)
            EXPECT_EQ(0xEE, fila[i]);
        ASSERT_EQ(0, fseek(f, 0, SEEK_SET));
        EXPECT_EQ(1, LlegeixFilaIMGDouble(f, d, 5, -1, 0));
        EXPECT_EQ(1, SituaFilaIMG(f, 5, 2, -1, 0, 1, 1, nullptr));
        EXPECT_EQ(nullptr, CreaTaulaOffsetsFilesIMG(f, 5, 2, -1, 0, 1));
        std::vector<std::string> caixes = Caixes();
        EXPECT_EQ(std::vector<std::string>(caixes.size(), Msg(msg_general::Error_lectura_fitxer)), caixes);
        EXPECT_GE(caixes.size(), 5u);
        KxGravadoraBuida();
        Tanca(f);
    }
}

// Truncated and bit-flipped run-length files: every reader ends, with a result, and never
// touches memory outside its buffers (the sanitizer build checks that).
TEST_F(ImgRows, TruncatedAndFlippedFilesEndWithoutACrash)
{
    const int32_t columnes = 40, files = 5;
    EscriuRaster("s.img", -2, columnes, files, Valors(-2, columnes, files));
    const std::vector<uint8_t> sa = Bytes("s.img");
    std::mt19937 atzar(7);
    SENSE_MISSATGES = 1;
    for (int prova = 0; prova < 120; prova++)
    {
        std::vector<uint8_t> b = sa;
        if (prova < 40)
            b.resize(static_cast<size_t>(atzar() % sa.size()));
        else
            for (int k = 0; k < 1 + prova % 4; k++)
                b[atzar() % b.size()] ^= static_cast<uint8_t>(1u << (atzar() % 8));
        EscriuBytes("m.img", b);
        FILE *f = Obre("m.img", "rb");
        std::vector<uint8_t> propi(columnes * 2 + 16, 0xEE);
        std::vector<double> d(columnes);
        for (int32_t r = 0; r < files; r++)
        {
            if (SituaFilaIMG(f, columnes, files, -2, 0, 2, r, nullptr) != 0) continue;
            LlegeixFilaIMG(f, propi.data(), columnes, -2, 0, 2, 0);
            SituaFilaIMG(f, columnes, files, -2, 0, 2, r, nullptr);
            LlegeixFilaIMG(f, propi.data(), columnes, -2, 100, 2, 1);
            SituaFilaIMG(f, columnes, files, -2, 0, 2, r, nullptr);
            LlegeixFilaIMGDouble(f, d.data(), columnes, -2, 0);
        }
        for (size_t i = columnes * 2; i < propi.size(); i++)
            ASSERT_EQ(0xEE, propi[i]);
        AlliberaGlobal(CreaTaulaOffsetsFilesIMG(f, columnes, files, -2, 0, 2));
        TeIndexFilesIMG(f, files, -2);
        Tanca(f);
    }
    SENSE_MISSATGES = 0;
}

TEST_F(ImgRows, WritesPast2GiBAreRefusedBeforeTheyStart)
{
    FILE *f = Obre("big.img", "wb");
    ASSERT_EQ(0, fseeko(f, static_cast<off_t>(INT32_MAX) - 10, SEEK_SET));
    std::vector<double> v(20, 3.0);
    EXPECT_EQ(1, EscriuFilaIMGDouble(f, v.data(), 0, 20, 1, 0));
    EXPECT_EQ(1, EscriuFilaIMGDouble(f, v.data(), 1, 20, 2, 0));
    EXPECT_EQ(0, EscriuFilaIMGDouble(f, v.data(), 1, 5, -1, 0)); // 2 bytes still fit
    EsperaMissatges({msg_general::Prog_compilat_sense_suport_fitx_grans,
                     msg_general::Prog_compilat_sense_suport_fitx_grans});
    fflush(f);
    EXPECT_EQ(static_cast<uintmax_t>(INT32_MAX) - 8, fs::file_size(dir / "big.img"));
}
} // namespace
