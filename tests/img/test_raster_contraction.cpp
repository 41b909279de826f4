// Contraction and expansion of IMG bands against references outside the library: numpy's block
// reductions and repeat, gdalwarp on an ENVI-described copy of the same rows, the Python decoder
// of run-length rows, and configparser on the output ".rel". Sources are written by numpy.
#include "rle_decoder_python.h"

#include "rel/md_keys_fixture.h"

#include "general/file_system.h"
#include "general/value_measures.h"
#include "img/block_reduction.h"
#include "img/img_cell_values.h"
#include "img/img_row_index.h"
#include "img/raster_data_types.h"
#include "img/raster_window.h"
#include "img/raster_contraction.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace
{
using namespace kximg;
using namespace kxrel;

// A one-band source of 11 rows by 13 columns, so that the last rows and columns fall outside
// every whole block: its stem, its type in the ".rel" and in numpy, its values drawn from
// [minim, maxim] (whole numbers unless real) and its NODATA ("" for none), which a quarter of
// the cells and the whole north-west corner of 4 x 4 take.
struct FONT
{
    const char *nom;
    const char *tipus;
    const char *dtype;
    const char *nodata;
    double minim;
    double maxim;
};

// Block reductions computed by numpy: reshape to (rows, columns, k*k) blocks, NODATA masked by the
// float tolerance, ties of the mode left unchecked.
const char *const COMPROVA_REDUCCIONS = R"(
import numpy as np
def arrodoneix(x):
    return np.where(x >= 0, np.floor(x + 0.5), np.ceil(x - 0.5))
def comprova(font, dt, nodata, sortida, k, criteri, files, columnes):
    a = np.fromfile(DIR + font + '.img', dt).astype(np.float64).reshape(files, columnes)
    R, C = files // k, columnes // k
    b = a[:R * k, :C * k].reshape(R, k, C, k).transpose(0, 2, 1, 3).reshape(R, C, k * k)
    o = np.fromfile(DIR + sortida + '.img', dt).astype(np.float64)
    if o.size != R * C:
        return 'size %d' % o.size
    o = o.reshape(R, C)
    nd = nodata if nodata is not None else -2.9e301
    mask = np.abs(b - nd) <= 25 * 2.0**-23 * np.maximum(abs(nd), np.abs(b)) if nodata is not None else np.zeros(b.shape, bool)
    ma = np.ma.array(b, mask=mask)
    real = dt == '<f4'
    if criteri == 'C':
        e = b[:, :, (k // 2) * k + (k // 2 if k % 2 else k // 2 - 1)]
    elif criteri == 'M':
        e = np.full((R, C), np.nan)
        for r in range(R):
            for c in range(C):
                v = b[r, c][~mask[r, c]]
                if v.size == 0:
                    e[r, c] = nd
                    continue
                vals, n = np.unique(v, return_counts=True)
                if (n == n.max()).sum() == 1:
                    e[r, c] = vals[n.argmax()]
        ok = ~np.isnan(e)
        return 'ok' if np.array_equal(o[ok], e[ok]) else 'mode\n%s\n%s' % (o, e)
    else:
        f = {'m': np.ma.mean, 'X': np.ma.max, 'i': np.ma.min, 'd': np.ma.median}[criteri]
        e = f(ma, axis=2).filled(nd)
        if not real:
            e = np.where(e == nd, nd, arrodoneix(e))
    if real:
        return 'ok' if np.allclose(o, e.astype(np.float32), rtol=1e-6, atol=0) else '%s\n%s' % (o, e)
    return 'ok' if np.array_equal(o, e) else '%s\n%s' % (o, e)
)";

const char *const CRITERIS = "CMmdXi";

std::string NomCriteri(char c)
{
    switch (c)
    {
    case 'C':
        return "central";
    case 'M':
        return "mode";
    case 'm':
        return "mean";
    case 'd':
        return "median";
    case 'X':
        return "max";
    default:
        return "min";
    }
}

class ContraccioTest : public MDClausTest
{
  protected:
    std::string Dir() const { return (dir / "").string(); }

    // The ".rel" of a one-band layer on a grid of 10-unit cells whose north-west corner is
    // (1000, 2000), with the band's own keys.
    void EscriuRel(const std::string &nom, const char *tipus, int32_t columnes, int32_t files,
                   const std::string &claus_banda = "", double cella = 10)
    {
        std::ostringstream rel;
        rel << "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
            << "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" << columnes << "\nrows=" << files << "\n"
            << "[EXTENT]\nMinX=1000\nMaxX=" << 1000 + columnes * cella << "\nMinY=" << 2000 - files * cella
            << "\nMaxY=2000\n"
            << "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b1\n"
            << "[ATTRIBUTE_DATA:b1]\nNomFitxer=" << nom << ".img\nTipusCompressio=" << tipus << "\n"
            << claus_banda;
        Escriu(nom + "I.rel", rel.str());
    }
    // The rows of a source, little-endian as numpy reads them back.
    void EscriuFont(const FONT &f, int32_t columnes = 13, int32_t files = 11)
    {
        std::mt19937 atzar(7);
        std::uniform_real_distribution<double> valor(f.minim, f.maxim), u(0, 1);
        std::string bytes;
        for (int32_t r = 0; r < files; r++)
            for (int32_t c = 0; c < columnes; c++)
            {
                double v = valor(atzar);
                if (strcmp(f.tipus, "real") != 0) v = std::floor(v);
                const bool nodata = u(atzar) < 0.25 || (r < 4 && c < 4);
                if (f.nodata[0] && nodata) v = atof(f.nodata);
                uint8_t cella[8];
                ASSERT_EQ(0, ConverteixDoubleATipus(CodiTipus(f.tipus), cella, v));
                bytes.append(reinterpret_cast<char *>(cella),
                             static_cast<size_t>(MidaValorCodiIMG(CodiTipus(f.tipus))));
            }
        std::ofstream(dir / (std::string(f.nom) + ".img"), std::ios::binary) << bytes;
        EscriuRel(f, columnes, files);
    }
    static int8_t CodiTipus(const char *tipus)
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        EXPECT_EQ(1, DonaTipusDadaDeNom(&t, tipus)) << tipus;
        return t ? t->codi : 0;
    }

    void EscriuRel(const FONT &f, int32_t columnes, int32_t files)
    {
        EscriuRel(f.nom, f.tipus, columnes, files,
                  f.nodata[0] ? std::string("NODATA=") + f.nodata + "\n" : "");
    }

    int32_t Executa(const std::string &entrada, const std::string &sortida, int32_t factor, char criteri,
                    uint32_t flags = 0, const char *guia = nullptr)
    {
        const std::string g = guia ? Nom(guia) : "";
        return ContreuOExpandeixRaster(Nom(entrada).c_str(), Nom(sortida).c_str(), factor, criteri, 75,
                                       guia ? g.c_str() : nullptr, 0, MESURA_PROMITJA, flags);
    }

    std::string PythonAmbDir(const std::string &programa)
    {
        int codi = -1;
        std::string sortida = Python("DIR = r'" + Dir() + "'\n" + programa, &codi);
        EXPECT_EQ(0, codi) << sortida;
        return sortida;
    }

    // The source contracted by k with each criterion, checked by numpy block by block.
    void ComprovaReduccions(const FONT &f, int k)
    {
        EscriuFont(f);
        std::string programa = COMPROVA_REDUCCIONS;
        std::string esperat;
        for (const char *c = CRITERIS; *c; c++)
        {
            const std::string sortida = std::string(f.nom) + "_" + std::to_string(k) + NomCriteri(*c);
            ASSERT_EQ(0, Executa(std::string(f.nom) + ".img", sortida + ".img", -k, *c))
                << sortida << ::testing::PrintToString(Caixes());
            programa += "print('" + sortida + "', comprova('" + f.nom + "', '" + f.dtype + "', " +
                        (f.nodata[0] ? f.nodata : "None") + ", '" + sortida + "', " + std::to_string(k) +
                        ", '" + *c + "', 11, 13))\n";
            esperat += sortida + " ok\n";
        }
        EXPECT_EQ(esperat, PythonAmbDir(programa));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    }
};

// Contraction sizes of 2, 3 and 4: even sizes take the south-west of the four central cells and
// average the two middle values of the median.
class ReduccioTest : public ContraccioTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ReduccioTest, IntegerBlocksReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"i2", "integer", "<i2", "", -4, 5}, GetParam());
}

TEST_P(ReduccioTest, IntegerBlocksWithNodataReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"i2n", "integer", "<i2", "-9999", -4, 5}, GetParam());
}

TEST_P(ReduccioTest, LongBlocksWithNodataReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"i4n", "long", "<i4", "-7", -100000, 100000}, GetParam());
}

TEST_P(ReduccioTest, RealBlocksReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"f4", "real", "<f4", "", -300, 300}, GetParam());
}

TEST_P(ReduccioTest, RealBlocksWithNodataReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"f4n", "real", "<f4", "-1", -300, 300}, GetParam());
}

TEST_P(ReduccioTest, ByteBlocksReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"u1", "byte", "u1", "", 0, 7}, GetParam());
}

TEST_P(ReduccioTest, ByteBlocksWithNodataReduceAsNumpyReducesThem)
{
    ComprovaReduccions({"u1n", "byte", "u1", "255", 0, 7}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Mides, ReduccioTest, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<int> &i)
                         { return "k" + std::to_string(i.param); });

// gdalwarp reads the same rows through an ENVI header with the grid of the ".rel", and reduces
// them onto cells three times larger; blocks away from the edges must agree, and the ".rel" of
// the output must put its cells where gdalwarp puts its own.
const char *const COMPROVA_GDALWARP = R"(
import numpy as np, subprocess, configparser
def envi(font, tipus, R, C):
    open(DIR + font + '.hdr', 'w').write('ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n'
        'file type = ENVI Standard\ndata type = %d\ninterleave = bsq\nbyte order = 0\n'
        'map info = {Arbitrary, 1, 1, 1000, 2000, 10, 10}\n' % (C, R, tipus))
def rel(sortida):
    c = configparser.RawConfigParser(strict=False, interpolation=None)
    c.optionxform = str
    c.read(DIR + sortida + 'I.rel', encoding='cp1252')
    e, a = c['EXTENT'], c['OVERVIEW:ASPECTES_TECNICS']
    return [float(e[x]) for x in ('MinX', 'MaxX', 'MinY', 'MaxY')], int(a['columns']), int(a['rows'])
def comprova(font, dt, metode, sortida, k):
    g = DIR + 'gdal_' + sortida + '.raw'
    subprocess.run(['gdalwarp', '-q', '-overwrite', '-r', metode, '-tr', str(10 * k), str(10 * k),
                    '-of', 'ENVI', DIR + font + '.img', g], check=True)
    # The grid of gdalwarp's output from the ENVI header it writes beside it.
    h = dict(l.split('=', 1) for l in open(g[:-4] + '.hdr').read().splitlines() if '=' in l)
    h = {k.strip(): v.strip() for k, v in h.items()}
    GC, GR = int(h['samples']), int(h['lines'])
    m = [x.strip() for x in h['map info'].strip('{}').split(',')]
    gt = [float(m[3]) - (float(m[1]) - 1) * float(m[5]), float(m[5]), 0, float(m[4]) + (float(m[2]) - 1) * float(m[6]), 0, -float(m[6])]
    (minx, maxx, miny, maxy), C, R = rel(sortida)
    if (GC, GR) != (C, R):
        return 'size %s %s' % ((GC, GR), (C, R))
    if not np.allclose([gt[0], gt[3], gt[1], -gt[5]], [minx, maxy, (maxx - minx) / C, (maxy - miny) / R]):
        return 'placement %s %s' % (gt, (minx, maxx, miny, maxy))
    o = np.fromfile(DIR + sortida + '.img', dt).astype(np.float64).reshape(R, C)[1:-1, 1:-1]
    e = np.fromfile(g, dt).astype(np.float64).reshape(R, C)[1:-1, 1:-1]
    if metode == 'mode':
        a = np.fromfile(DIR + font + '.img', dt).reshape(R * k, C * k)
        b = a.reshape(R, k, C, k).transpose(0, 2, 1, 3).reshape(R, C, k * k)[1:-1, 1:-1]
        sense_empat = np.array([[(lambda n: (n == n.max()).sum() == 1)(np.unique(v, return_counts=True)[1])
                                 for v in fila] for fila in b])
        o, e = o[sense_empat], e[sense_empat]
    return 'ok' if np.allclose(o, e, rtol=1e-6, atol=0) else '%s\n%s' % (o, e)
)";

struct CAS_GDALWARP
{
    const char *font;
    const char *tipus;
    const char *dtype;
    int tipus_envi;
    char criteri;
    const char *metode;
};

class GdalwarpTest : public ContraccioTest, public ::testing::WithParamInterface<CAS_GDALWARP>
{
};

TEST_P(GdalwarpTest, InteriorBlocksAndPlacementAgree)
{
    const CAS_GDALWARP &c = GetParam();
    const int k = 3, columnes = 21, files = 18;
    // gdalwarp's mode takes no negative values: whole numbers from 0 to 8.
    EscriuFont({c.font, c.tipus, c.dtype, "", strcmp(c.tipus, "real") ? 0.0 : -300.0,
                strcmp(c.tipus, "real") ? 9.0 : 300.0},
               columnes, files);
    const std::string sortida = std::string(c.font) + "_" + c.metode;
    ASSERT_EQ(0, Executa(std::string(c.font) + ".img", sortida + ".img", -k, c.criteri))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ok\n",
              PythonAmbDir(std::string(COMPROVA_GDALWARP) + "envi('" + c.font + "', " +
                           std::to_string(c.tipus_envi) + ", " + std::to_string(files) + ", " +
                           std::to_string(columnes) + ")\nprint(comprova('" + c.font + "', '" + c.dtype +
                           "', '" + c.metode + "', '" + sortida + "', " + std::to_string(k) + "))\n"));
}

INSTANTIATE_TEST_SUITE_P(Criteris, GdalwarpTest,
                         ::testing::Values(CAS_GDALWARP{"g4", "real", "<f4", 4, 'm', "average"},
                                           CAS_GDALWARP{"g2", "integer", "<i2", 2, 'X', "max"},
                                           CAS_GDALWARP{"g2", "integer", "<i2", 2, 'i', "min"},
                                           CAS_GDALWARP{"g4", "real", "<f4", 4, 'd', "med"},
                                           CAS_GDALWARP{"g2", "integer", "<i2", 2, 'M', "mode"}),
                         [](const ::testing::TestParamInfo<CAS_GDALWARP> &i)
                         { return std::string(i.param.metode); });

// Expansion repeats each cell f times across and down, as numpy.repeat does; a run-length output
// is read back by the independent decoder, with one index entry per output row pointing at each
// copy of the encoded row.
const char *const COMPROVA_EXPANSIO = R"(
import numpy as np, configparser
def esperat(font, dt, f):
    a = np.fromfile(DIR + font + '.img', dt).reshape(11, 13)
    return np.repeat(np.repeat(a, f, axis=0), f, axis=1)
def claus(sortida):
    c = configparser.RawConfigParser(strict=False, interpolation=None)
    c.optionxform = str
    c.read(DIR + sortida + 'I.rel', encoding='cp1252')
    a, e = c['OVERVIEW:ASPECTES_TECNICS'], c['EXTENT']
    return (int(a['columns']), int(a['rows']), e['MinX'], e['MaxX'], e['MinY'], e['MaxY'],
            c['ATTRIBUTE_DATA']['TipusCompressio'])
def pla(font, dt, sortida, f, tipus):
    e = esperat(font, dt, f)
    o = np.fromfile(DIR + sortida + '.img', dt)
    return o.size == e.size and np.array_equal(o.reshape(e.shape), e) and \
        claus(sortida) == (13 * f, 11 * f, '1000', '1130', '1890', '2000', tipus)
def rle(font, dt, fmt, s, sortida, f, tipus):
    e = esperat(font, dt, f)
    b = open(DIR + sortida + '.img', 'rb').read()
    valors, inicis, fi = descodifica(b, e.shape[1], e.shape[0], fmt, s)
    z, mag, primer, zero = struct.unpack('<16s8sII', b[-32:])
    h = struct.unpack('<8s6I', b[primer:primer + 32])
    w = h[2]
    entrades = list(struct.unpack('<%d%s' % (e.shape[0], {1: 'B', 2: 'H', 4: 'I'}[w]),
                                  b[primer + 32:primer + 32 + w * e.shape[0]]))
    copies = all(b[inicis[i]:inicis[i + 1]] == b[inicis[i - i % f]:inicis[i - i % f + 1]]
                 for i in range(len(inicis) - 1))
    return (valors == list(e.flatten()) and entrades == inicis and primer == fi and copies and
            len(set(inicis)) == len(inicis) and claus(sortida) == (13 * f, 11 * f, '1000', '1130', '1890', '2000', tipus))
)";

TEST_F(ContraccioTest, ExpansionRepeatsCellsAsNumpyRepeatDoes)
{
    EscriuFont({"i2n", "integer", "<i2", "-9999", -4, 5});
    EscriuFont({"u1", "byte", "u1", "", 0, 7});
    std::string programa = std::string(DESCODIFICADOR_RLE_PYTHON) + COMPROVA_EXPANSIO;
    for (int f : {2, 3})
    {
        const std::string fs = std::to_string(f);
        ASSERT_EQ(0, Executa("i2n.img", "i2n_x" + fs + ".img", f, 0)) << ::testing::PrintToString(Caixes());
        ASSERT_EQ(0, Executa("u1.img", "u1_x" + fs + ".img", f, 'Q', CONTRACCIO_SORTIDA_RLE));
        programa += "print(pla('i2n', '<i2', 'i2n_x" + fs + "', " + fs + ", 'integer'))\n";
        programa += "print(rle('u1', 'u1', 'B', 1, 'u1_x" + fs + "', " + fs + ", 'byte-RLE'))\n";
    }
    EXPECT_EQ("True\nTrue\nTrue\nTrue\n", PythonAmbDir(programa));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

// The files of the folder and their contents.
std::map<std::string, std::string> Contingut(const fs::path &dir)
{
    std::map<std::string, std::string> r;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) r[e.path().filename().string()] = KxLlegeixFitxerProva(e.path());
    return r;
}

// Every refusal leaves the folder as it was: an earlier output stays whole and nothing new
// appears, not even an empty output or a temporary file.
TEST_F(ContraccioTest, RefusalsTouchNoFile)
{
    EscriuFont({"u1", "byte", "u1", "", 0, 7});
    EscriuRel("ple", "byte", 13, 11, "min=0\nmax=255\n");
    fs::copy_file(dir / "u1.img", dir / "ple.img");
    EscriuRel("bit", "bit", 8, 2);
    Escriu("bit.img", "ab");
    EscriuRel("curt", "byte", 13, 12);
    fs::copy_file(dir / "u1.img", dir / "curt.img");
    // Five run-length rows and their index, where the record declares eleven.
    {
        FILE *f = ObreFitxer(Nom("idx.img").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<uint32_t> offsets;
        for (uint32_t r = 0; r < 5; r++)
        {
            offsets.push_back(2 * r);
            fwrite("\x0d\x03", 1, 2, f);
        }
        EXPECT_EQ(0, EscriuIndexFilesIMG(f, 5, 0, offsets.data()));
        fclose(f);
    }
    EscriuRel("idx", "byte-RLE", 13, 11);
    Escriu("o.img", "old");
    fs::create_directories(dir / "tmp");
    const std::string u1 = Nom("u1.img");
    struct
    {
        const char *entrada, *sortida;
        int32_t factor;
        char criteri;
        std::string caixa;
    } casos[] = {
        {"u1.img", "u1.img", -2, 'm',
         FormataMissatge(msg_general::Fitxers_s_i_s_iguals, u1.c_str(), u1.c_str())},
        {"u1.gif", "o.img", -2, 'm', Msg(msg_general::Encara_no_implementat)},
        {"u1.png", "o.img", -2, 'm', Msg(msg_general::Encara_no_implementat)},
        // The output is of the input's kind: a name of another kind is refused.
        {"u1.JPG", "o.img", -2, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.jpeg", -2, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", 0, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", 1, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", -32768, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", INT32_MIN, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", 1 << 28, 'm', Msg(msg_general::Opcio_no_valida)},
        {"u1.img", "o.img", -2, 'Q', Msg(msg_general::Criteri_contraccio_no_valid)},
        {"u1.img", "o.img", -2, '\0', Msg(msg_general::Criteri_contraccio_no_valid)},
        {"u1.img", "o.img", -14, 'm', Msg(msg_general::Factor_contraccio_massa_gran)},
        {"u1.img", "o.img", -12, 'm', Msg(msg_general::Factor_contraccio_massa_gran)},
        {"ple.img", "o.img", -2, 'M',
         FormataMissatge(msg_general::Moda_sense_NODATA_f_f_f, 0.0, 255.0, 32767.0)},
        {"bit.img", "o.img", -2, 'm',
         Msg(msg_general::Tipus_raster_no_suportat) + " (bit) -> " + Nom("bit.img")},
        {"curt.img", "o.img", -2, 'm',
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("curt.img").c_str())},
        {"idx.img", "o.img", -2, 'm',
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("idx.img").c_str())},
        {"cap.img", "o.img", -2, 'm', FormataMissatge(msg_general::No_puc_obrir_s, Nom("cap.img").c_str())},
    };
    const auto abans = Contingut(dir);
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, Executa(c.entrada, c.sortida, c.factor, c.criteri)) << c.entrada << " " << c.factor;
        // The refusal's own message is the last (the metadata reader may speak first).
        const auto caixes = Caixes();
        EXPECT_EQ(c.caixa, caixes.empty() ? "" : caixes.back()) << c.entrada << " " << c.factor;
        EXPECT_EQ(abans, Contingut(dir)) << c.entrada << " " << c.factor;
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
}

// A row that cannot be read halfway leaves the earlier output as it was and no partial file.
TEST_F(ContraccioTest, AFailedReadHalfwayKeepsTheEarlierOutput)
{
    // Run-length byte rows of 13 cells without a row index; the sixth row claims 200 cells.
    std::string bytes;
    for (int r = 0; r < 5; r++)
        bytes += std::string("\x0d\x03", 2);
    bytes += std::string("\xc8\x03\x00\x00\x00\x00", 6);
    Escriu("r.img", bytes);
    EscriuRel("r", "byte-RLE", 13, 6, "NODATA=255\n");
    Escriu("o.img", "old");
    const auto abans = Contingut(dir);
    EXPECT_EQ(1, Executa("r.img", "o.img", -2, 'm'));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(abans, Contingut(dir));
}

// The mode leaving nothing but NODATA deletes its output and says so; an earlier file of that
// name stays as it was. With CONTRACCIO_MANTE_NOMES_NODATA the output and its ".rel" stay. Both
// are successes.
TEST_F(ContraccioTest, AModeOfNothingButNodataDeletesItsOutput)
{
    Escriu("n.img", std::string(13 * 11, '\xff'));
    EscriuRel("n", "byte", 13, 11, "NODATA=255\n");
    Escriu("o.img", "old");
    EXPECT_EQ(0, Executa("n.img", "o.img", -2, 'M'));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Resultat_sense_dades) + " (NODATA). " +
                                       Msg(msg_general::Fitxer_sera_esborrat)},
              Caixes());
    EXPECT_EQ("old", Llegeix("o.img"));
    EXPECT_FALSE(fs::exists(dir / "oI.rel"));
    fs::remove(dir / "o.img");
    EXPECT_EQ(0, Executa("n.img", "o.img", -2, 'M'));
    EXPECT_FALSE(fs::exists(dir / "o.img"));
    EXPECT_FALSE(fs::exists(dir / "oI.rel"));
    KxGravadoraBuida();
    EXPECT_EQ(0, Executa("n.img", "o.img", -2, 'M', CONTRACCIO_MANTE_NOMES_NODATA));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::string(6 * 5, '\xff'), Llegeix("o.img"));
    EXPECT_EQ("255", DeSeccio(Claus("oI.rel"), "ATTRIBUTE_DATA")["NODATA"]);
}

// An output whose ".rel" cannot be written is a failure.
TEST_F(ContraccioTest, AnUnwrittenRelIsAFailure)
{
    EscriuFont({"u1", "byte", "u1", "", 0, 7});
    fs::create_directories(dir / "oI.rel");
    EXPECT_EQ(1, Executa("u1.img", "o.img", -2, 'm'));
    // The writer says why.
    const auto caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, Nom("oI.rel").c_str()),
              caixes.back());
}

// The NODATA line of the layer's band keys in the text of a ".rel", or "".
std::string ClauNoData(const std::string &rel)
{
    std::istringstream text(rel);
    std::string linia, seccio;
    while (std::getline(text, linia))
    {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        if (!linia.empty() && linia[0] == '[')
            seccio = linia;
        else if (seccio == "[ATTRIBUTE_DATA]" && linia.rfind("NODATA=", 0) == 0)
            return linia;
    }
    return "";
}

// Two tied blocks {3, 7, 3, 7} and one of 5s, in byte rows (their own histogram) and in integer
// rows (sorted runs), under each tie rule, with and without a guide raster of the output's grid.
class EmpatTest : public ContraccioTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(EmpatTest, TiesOfTheModeFollowTheFlagsAndTheGuide)
{
    const std::string fila = std::string("\x03\x07\x03\x07\x05\x05", 6);
    Escriu("b.img", fila + fila);
    EscriuRel("b", "byte", 6, 2);
    std::string enters;
    for (char c : fila + fila)
        enters += std::string{c, '\0'};
    Escriu("e.img", enters);
    EscriuRel("e", "integer", 6, 2);
    Escriu("g735.img", std::string("\x07\x03\x05", 3));
    EscriuRel("g735", "byte", 3, 1, "", 20);
    Escriu("g555.img", std::string("\x05\x05\x05", 3));
    EscriuRel("g555", "byte", 3, 1, "", 20);
    struct
    {
        uint32_t flags;
        const char *guia;
        std::vector<double> esperat;
    } casos[] = {
        {0, nullptr, {3, 7, 5}},
        {REDUCCIO_EMPAT_MINIM, nullptr, {3, 3, 5}},
        {REDUCCIO_EMPAT_NODATA, nullptr, {-1, -1, 5}},
        {0, "g735.img", {7, 3, 5}},
        {0, "g555.img", {3, 7, 5}},
        {REDUCCIO_EMPAT_MINIM, "g555.img", {3, 3, 5}},
        {REDUCCIO_EMPAT_NODATA, "g555.img", {-1, -1, 5}},
    };
    const char *font = GetParam();
    const bool byte = font[0] == 'b';
    // The mode's NODATA beside an unknown range: the highest byte, the lowest integer.
    const double nodata = byte ? 255 : -32768;
    for (const auto &c : casos)
    {
        const std::string cas =
            std::string(font) + " " + std::to_string(c.flags) + " " + (c.guia ? c.guia : "");
        KxGravadoraBuida();
        ASSERT_EQ(0, Executa(std::string(font) + ".img", "o.img", -2, 'M', c.flags, c.guia))
            << cas << ::testing::PrintToString(Caixes());
        std::string esperat;
        for (double v : c.esperat)
        {
            const double x = v < 0 ? nodata : v;
            esperat += byte ? std::string(1, static_cast<char>(x))
                            : std::string{static_cast<char>(static_cast<int>(x) & 0xFF),
                                          static_cast<char>((static_cast<int>(x) >> 8) & 0xFF)};
        }
        EXPECT_EQ(esperat, Llegeix("o.img")) << cas;
        // A band without NODATA is given the mode's when some cell took it.
        EXPECT_EQ(c.esperat[0] < 0 ? "NODATA=" + std::to_string(static_cast<int>(nodata)) : "",
                  ClauNoData(Llegeix("oI.rel")))
            << cas;
        fs::remove(dir / "oI.rel");
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

INSTANTIATE_TEST_SUITE_P(Files, EmpatTest, ::testing::Values("b", "e"),
                         [](const ::testing::TestParamInfo<const char *> &i)
                         { return std::string(i.param[0] == 'b' ? "byte" : "integer"); });

// Run-length output asked for a plain source, and given for a run-length source (which is read
// without seeking), decoded independently; the index gives every row; the ".rel" declares the
// run-length type.
TEST_F(ContraccioTest, RunLengthOutputsDecodeToThePlainOnes)
{
    EscriuFont({"i2n", "integer", "<i2", "-9999", -4, 5});
    ASSERT_EQ(0, Executa("i2n.img", "a.img", -2, 'm', CONTRACCIO_SORTIDA_RLE));
    ASSERT_EQ(0, Executa("i2n.img", "b.img", -2, 'm'));
    ASSERT_EQ(0, Executa("a.img", "c.img", -2, 'X'));
    ASSERT_EQ(0, Executa("b.img", "d.img", -2, 'X'));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    const std::string programa = std::string(DESCODIFICADOR_RLE_PYTHON) + R"(
import numpy as np, configparser
def comprova(rle, pla, C, R):
    b = open(DIR + rle + '.img', 'rb').read()
    valors, inicis, fi = descodifica(b, C, R, 'h', 2)
    z, mag, primer, zero = struct.unpack('<16s8sII', b[-32:])
    w = struct.unpack('<8s6I', b[primer:primer + 32])[2]
    entrades = list(struct.unpack('<%d%s' % (R, {1: 'B', 2: 'H', 4: 'I'}[w]), b[primer + 32:primer + 32 + w * R]))
    c = configparser.RawConfigParser(strict=False, interpolation=None)
    c.optionxform = str
    c.read(DIR + rle + 'I.rel', encoding='cp1252')
    return (valors == list(np.fromfile(DIR + pla + '.img', '<i2')) and entrades == inicis and primer == fi and
            c['ATTRIBUTE_DATA']['TipusCompressio'] == 'integer-RLE')
print(comprova('a', 'b', 6, 5), comprova('c', 'd', 3, 2))
)";
    EXPECT_EQ("True True\n", PythonAmbDir(programa));
}

// The output's ".rel": the two comment lines, the same text as the purpose of a new lineage
// step, the range of the values written, and cells that put the output where the input was.
TEST_F(ContraccioTest, TheOutputRelSaysWhatWasDoneAndWhereTheCellsLie)
{
    EscriuFont({"i2", "integer", "<i2", "", -4, 5});
    ASSERT_EQ(0, Executa("i2.img", "c.img", -3, 'i'));
    ASSERT_EQ(0, Executa("i2.img", "e.img", 2, 0));
    struct
    {
        const char *sortida;
        std::string linia1, linia2, min_x, max_x, min_y, max_y;
        int32_t columnes, files;
        double cella;
    } casos[] = {
        {"c", FormataMissatge(msg_general::Contraccio_de_s, Nom("i2.img").c_str()),
         Msg(msg_general::Criteri_contraccio) + ": " + Msg(msg_general::T_Minim) + " (3x3)", "1000", "1120",
         "1910", "2000", 4, 3, 30},
        {"e", FormataMissatge(msg_general::Expansio_de_s, Nom("i2.img").c_str()),
         Msg(msg_general::Factor_expansio) + " (2x2)", "1000", "1130", "1890", "2000", 26, 22, 5},
    };
    for (const auto &c : casos)
    {
        const auto claus = Claus(std::string(c.sortida) + "I.rel");
        auto tecnics = DeSeccio(claus, "OVERVIEW:ASPECTES_TECNICS");
        EXPECT_EQ(c.linia1, tecnics["comment1"]) << c.sortida;
        EXPECT_EQ(c.linia2, tecnics["comment2"]) << c.sortida;
        EXPECT_EQ(std::to_string(c.columnes), tecnics["columns"]) << c.sortida;
        EXPECT_EQ(std::to_string(c.files), tecnics["rows"]) << c.sortida;
        EXPECT_EQ(c.linia1 + ". " + c.linia2, DeSeccio(claus, "QUALITY:LINEAGE:PROCESS1")["purpose"])
            << c.sortida;
        auto ambit = DeSeccio(claus, "EXTENT");
        EXPECT_EQ(c.min_x, ambit["MinX"]) << c.sortida;
        EXPECT_EQ(c.max_x, ambit["MaxX"]) << c.sortida;
        EXPECT_EQ(c.min_y, ambit["MinY"]) << c.sortida;
        EXPECT_EQ(c.max_y, ambit["MaxY"]) << c.sortida;
        METADADES_CAPA *llegit = nullptr;
        EXPECT_EQ(0u, LlegeixMetaDades(Nom(std::string(c.sortida) + ".img").c_str(), &llegit, nullptr, 0));
        ASSERT_NE(nullptr, llegit);
        EXPECT_DOUBLE_EQ(c.cella, llegit->DescripcioGeneral.AspectesTecnics.CellX) << c.sortida;
        EXPECT_DOUBLE_EQ(c.cella, llegit->DescripcioGeneral.AspectesTecnics.CellY) << c.sortida;
        AlliberaMetaDades(llegit);
    }
    // The range of the contraction: that of the cells written.
    const std::string bytes = Llegeix("c.img");
    ASSERT_EQ(4u * 3u * 2u, bytes.size());
    int minim = INT32_MAX, maxim = INT32_MIN;
    for (size_t i = 0; i < bytes.size(); i += 2)
    {
        const int v =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        minim = std::min(minim, v);
        maxim = std::max(maxim, v);
    }
    const auto banda = DeSeccio(Claus("cI.rel"), "ATTRIBUTE_DATA:b1");
    EXPECT_EQ(std::to_string(minim) + " " + std::to_string(maxim), banda.at("min") + " " + banda.at("max"));
}
} // namespace
