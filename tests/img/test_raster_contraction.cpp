// Contraction and expansion of IMG bands against references outside the library: numpy's block
// reductions and repeat, gdalwarp on an ENVI-described copy of the same rows, the Python decoder
// of run-length rows, and configparser on the output ".rel". Sources are written by numpy.
#include "rle_decoder_python.h"

#include "rel/md_keys_fixture.h"

#include "general/value_measures.h"
#include "img/block_reduction.h"
#include "img/img_cell_values.h"
#include "img/raster_data_types.h"
#include "img/raster_window.h"
#include "img/raster_contraction.h"
#include "messages/general.h"

#include <cmath>
#include <cstring>
#include <fstream>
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

INSTANTIATE_TEST_SUITE_P(Mides, ReduccioTest, ::testing::Values(2, 3, 4));

// gdalwarp reads the same rows through an ENVI header with the grid of the ".rel", and reduces
// them onto cells three times larger; blocks away from the edges must agree, and the ".rel" of
// the output must put its cells where gdalwarp puts its own.
const char *const COMPROVA_GDALWARP = R"(
import numpy as np, subprocess, json, configparser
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
    info = json.loads(subprocess.run(['gdalinfo', '-json', g], capture_output=True, check=True).stdout)
    gt, (GC, GR) = info['geoTransform'], info['size']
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
                                           CAS_GDALWARP{"g2", "integer", "<i2", 2, 'M', "mode"}));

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
} // namespace
