// Raster values written to a vector layer: heights of a copied point or arc file (read back by the
// library's readers and by a Python struct reader of the 3-D section), a third column of a text
// layer, and the field "ATR_RAS" read by dbfdump and dbfread.
#include "row_scan_fixture.h"

#include "general/charsets.h"
#include "helpers/layer_tables.h"
#include "rasterproc/row_scan_samples.h"
#include "rasterproc/row_scan_writers.h"
#include "vector/height_section.h"
#include "vector/vector_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace kxtira;

namespace kxtira_writers
{
const MALLA GRAELLA = {6, 6, 0, 0, 1};

// The value tells where it was read: 52.25 is row 5, column 2, and 11.25 is row 1, column 1. The
// fraction 0.25 is exact in binary, so tests may compare doubles with EXPECT_EQ. Cell (4, 4) alone
// has no data.
double Raster(int32_t c, int32_t r)
{
    return c == 4 && r == 4 ? ValorNoDadaRaster : 10.0 * r + c + 0.25;
}

class EscriuTiraFila : public TiraFilaTest
{
  protected:
    // Base path of the output, without extension. The context points into this string during a
    // scan, so it must not be changed before Escaneja returns.
    std::string sortida;

    // A reading scan of the layer, then `escriu` before the scan is released.
    int Escaneja(const std::string &capa, int32_t op, uint32_t flags, const char *tipus,
                 const std::function<int(CONTEXT_TIRAFILA &)> &escriu, const char *ext_sortida)
    {
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        MALLA m = GRAELLA;
        m.tipus = tipus;
        DOC_RASTER d = DocMalla(m);
        std::vector<double> fila(GRAELLA.columnes);
        sortida = Nom("o");
        int r = ObreVectorTiraFilaAmbDocRaster(&ctx, Nom(capa).c_str(), &d);
        if (r == 0)
        {
            ctx.operacio = op;
            ctx.flags = flags;
            ctx.fila = fila.data();
            ctx.nom_sortida = sortida.data();
            ctx.extensio_sortida = ext_sortida;
            ctx.opcio_usuari = static_cast<uint32_t>(-1);
            r = ExecutaTiraFila(&ctx);
            // Rows go in from top to bottom through the same buffer, so whatever is needed later
            // from an earlier row must be kept by the scan itself. The first error ends the loop
            // and skips the writer.
            for (int32_t f = 0; r == 0 && f < GRAELLA.files; f++)
            {
                for (int32_t c = 0; c < GRAELLA.columnes; c++)
                    fila[c] = Raster(c, f);
                r = PreparaFilaTiraFila(&ctx, f);
            }
            if (r == 0) r = escriu(ctx);
        }
        AlliberaTiraFila(&ctx);
        // The row and the output name belong to the vector and the string used here, so the
        // context drops its pointers before it is closed.
        ctx.fila = nullptr;
        ctx.nom_sortida = nullptr;
        if (ctx.f_capa) fclose(ctx.f_capa);
        ctx.f_capa = nullptr;
        TancaVectorTiraFila(&ctx);
        return r;
    }
    // A file of the test's folder, read whole (empty when missing: the tests look at its size).
    std::string Llegeix(const std::string &nom) const
    {
        std::ifstream f(dir / nom, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// Point (column, row) of the grid: the centre of that cell.
PUNT_2D C(int32_t c, int32_t r)
{
    // y grows upwards while rows count down from the top edge at 6: C(1, 1) is (1.5, 4.5) and C(2,
    // 5) is (2.5, 0.5), the coordinates that the text layer test writes out. A column of 9 gives a
    // point outside the grid.
    return {c + 0.5, 6 - r - 0.5};
}

TEST_F(EscriuTiraFila, PointHeightsReadBackByTheLibraryAndByPython)
{
    EscriuPunts(Nom("p.pnt"), {C(1, 1), C(4, 4), C(2, 5)});
    ASSERT_EQ(0, Escaneja("p.pnt", TIRAFILA_MOSTRES_PUNTS, TF_10000, "real",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuValorsComAlcades(&ctx, 1); }, ".pnt"));
    FILE *f = ObreFitxer((sortida + ".pnt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    CAPCALERA_VECTOR c;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, ".pnt", &c));
    EXPECT_TRUE(c.indicadors & INDICADOR_SECCIO_3D);
    double minim, maxim;
    REGISTRE_3D *r = LlegeixRegistres3DPunts(f, 3, &minim, &maxim);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(11.25, LlegeixZPunt(f, &r[0], 0));
    // The point on a cell without data has no height.
    EXPECT_EQ(0, r[1].codi_nz);
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, r[1].offset_z);
    EXPECT_EQ(52.25, LlegeixZPunt(f, &r[2], 0));
    // The range covers the two heights present; the missing one does not pull the minimum down to
    // 0.
    EXPECT_EQ(11.25, minim);
    EXPECT_EQ(52.25, maxim);
    free(r);
    fclose(f);

    // This reader shares no code with the library, so an error made alike in writing and reading
    // still shows. The number of points is at byte 40, the section starts after the 48-byte header
    // and 16 bytes per point, and records of 24 bytes follow the 32 bytes that open the section.
    const std::string script = (dir / "section.py").string();
    EscriuText(script, "import struct, sys\n"
                       "d = open(sys.argv[1], 'rb').read()\n"
                       "n = struct.unpack_from('<I', d, 40)[0]\n"
                       "s = 48 + 16 * n\n"
                       "print(d[s:s + 16] == bytes(16), '%g %g' % struct.unpack_from('<dd', d, s + 16))\n"
                       "for i in range(n):\n"
                       "    lo, hi, k, off = struct.unpack_from('<ddiI', d, s + 32 + 24 * i)\n"
                       "    z = struct.unpack_from('<d', d, off)[0] if k else None\n"
                       "    print(lo, hi, k, off, z)\n");
    int codi = -1;
    const std::string text = Executa({"/usr/bin/python3", script, (dir / "o.pnt").string()}, &codi);
    ASSERT_EQ(0, codi) << text;
    // Place of the first height, after header, points, section start and records: 48 + 48 + 32 +
    // 72 = 200. The point without data takes up no height, so that of the third point is at 208.
    const uint64_t base = 48 + 16 * 3 + 32 + 24 * 3;
    EXPECT_EQ("True 11.25 52.25\n11.25 11.25 1 " + std::to_string(base) + " 11.25\n0.0 0.0 0 4294967295 None\n52.25 52.25 1 " +
                  std::to_string(base + 8) + " 52.25\n",
              text);
}

TEST_F(EscriuTiraFila, WithoutHeightsTheLayerIsOnlyCopied)
{
    EscriuPunts(Nom("p.pnt"), {C(1, 1), C(4, 4)});
    ASSERT_EQ(0, Escaneja("p.pnt", TIRAFILA_MOSTRES_PUNTS, TF_10000, "real",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuPuntsTiraFila(&ctx); }, ".pnt"));
    const std::string copia = Llegeix("o.pnt");
    // A missing file reads as an empty string; the size check makes sure that a real copy, larger
    // than the 48-byte header, is compared.
    EXPECT_GT(copia.size(), 48u);
    EXPECT_EQ(Llegeix("p.pnt"), copia);
}

TEST_F(EscriuTiraFila, ArcVertexHeights)
{
    EscriuArcs(Nom("a.arc"), {{{C(0, 0), C(4, 4), C(5, 5)}, {}}, {{C(9, 0), C(9, 1)}, {}}});
    EscriuDoc(Nom("a.arc"));
    ASSERT_EQ(0, Escaneja("a.arc", TIRAFILA_MOSTRES_VERTEXS, TF_10000, "real",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuValorsComAlcades(&ctx, 1); }, ".arc"));
    FILE *f = ObreFitxer((sortida + ".arc").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    CAPCALERA_VECTOR c;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, ".arc", &c));
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, 2, nullptr, true);
    REGISTRE_3D *r = LlegeixRegistres3DArcs(f, arcs, 2, nullptr, nullptr);
    ASSERT_TRUE(arcs && r);
    EXPECT_EQ(0.25, LlegeixZVertex(f, 0, 3, &r[0], 0));
    // An arc with some heights stores the marker -1e300 for a vertex without data, unlike a point,
    // which then has no height at all. The range 0.25 to 55.25 leaves the marker out.
    EXPECT_EQ(-1e300, LlegeixZVertex(f, 1, 3, &r[0], 0));
    EXPECT_EQ(55.25, LlegeixZVertex(f, 2, 3, &r[0], 0));
    EXPECT_EQ(0.25, r[0].z_min);
    EXPECT_EQ(55.25, r[0].z_max);
    // The arc outside the grid has no heights.
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, r[1].offset_z);
    free(arcs);
    free(r);
    fclose(f);
}

TEST_F(EscriuTiraFila, TextLayerThirdColumn)
{
    // A vertex line longer than any fixed buffer (blanks after its coordinates) keeps them all.
    const std::string llarga = "2.5 0.5" + std::string(300, ' ');
    EscriuText(Nom("t.vec"), "a 2\n1.5 4.5\n4.5 1.5\nb 1\n9.5 9.5\nc 1\n" + llarga + "\n0 0\n");
    EscriuDoc(Nom("t.vec"), "point");
    ASSERT_EQ(0, Escaneja("t.vec", TIRAFILA_MOSTRES_VERTEXS, TF_10000, "real",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuValorsComAlcades(&ctx, 1); }, ".vec"));
    // Heights have one decimal here, and 11.25 and 52.25 are exact halves that come out with the
    // even digit: 11.2 and 52.2. A cell without data and a point outside the grid both give
    // NODATA. Lines end in CRLF although they were written with LF.
    EXPECT_EQ("a 2\r\n1.5 4.5 11.2\r\n4.5 1.5 NODATA\r\nb 1\r\n9.5 9.5 NODATA\r\nc 1\r\n" + llarga + " 52.2\r\n0 0\r\n",
              Llegeix("o.vec"));
}

TEST_F(EscriuTiraFila, AtrRasFieldByDbfdumpAndDbfread)
{
    EscriuPunts(Nom("p.pnt"), {C(1, 1), C(4, 4), C(2, 5)});
    // The table already has a text field ATR_RAS, and object 2 has two records, which must both
    // receive its value.
    kxsuport::CreaTaulaShapelib(dir / "pT.dbf", {"-n", "ID_GRAFIC", "6", "0", "-s", "ATR_RAS", "4"},
                                {{"0", "x"}, {"1", "y"}, {"2", "z"}, {"2", "w"}});
    EscriuText(Nom("pT.rel"), "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    // f + 1 skips the p, so pT.dbf becomes oT.dbf: the new field goes into the table of the output
    // layer, put in place here beforehand.
    for (const char *f : {"pT.dbf", "pT.rel", "p.pnt"})
        std::filesystem::copy_file(dir / f, dir / (std::string("o") + (f + 1)));
    // At the centre of a cell, bilinear interpolation gives that cell's own value, so 11.25 and
    // 52.25 come out unchanged although the kernel blends neighbours.
    ASSERT_EQ(0, Escaneja("p.pnt", TIRAFILA_MOSTRES_PUNTS, TF_20000, "byte",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuValorsRasterPunts(&ctx); }, ".pnt"));
    int codi = -1;
    const std::string dump = Executa({"/usr/bin/dbfdump", (dir / "oT.dbf").string()}, &codi);
    ASSERT_EQ(0, codi);
    // The field already there keeps its name; the new one takes a unique name.
    const std::string script = (dir / "read.py").string();
    EscriuText(script, "import dbfread, sys\n"
                       "t = dbfread.DBF(sys.argv[1])\n"
                       "print(t.field_names)\n"
                       "for r in t: print(list(r.values()))\n");
    const std::string text = Executa({"/usr/bin/python3", script, (dir / "oT.dbf").string()}, &codi);
    ASSERT_EQ(0, codi) << text;
    std::istringstream s(text);
    std::string nom;
    std::getline(s, nom);
    // Two checks, because the ending of the new name is left open: it must not repeat ATR_RAS, and
    // it must start with ATR_RA right after the old field.
    EXPECT_EQ(std::string::npos, nom.find("'ATR_RAS', 'ATR_RAS'")) << nom;
    EXPECT_NE(std::string::npos, nom.find("'ATR_RAS', 'ATR_RA")) << nom;
    std::vector<std::string> files;
    for (std::string l; std::getline(s, l);)
        files.push_back(l);
    ASSERT_EQ(4u, files.size());
    // Bilinear: 7 decimals; the point without data is blank (None).
    EXPECT_NE(std::string::npos, files[0].find("11.25")) << files[0];
    EXPECT_NE(std::string::npos, files[1].find("None")) << files[1];
    EXPECT_NE(std::string::npos, files[2].find("52.25")) << files[2];
    EXPECT_NE(std::string::npos, files[3].find("52.25")) << files[3];
    EXPECT_NE(std::string::npos, dump.find("11.2500000")) << dump;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EscriuTiraFila, AtrRasOnlyForPointFiles)
{
    EscriuArcs(Nom("a.arc"), {{{C(0, 0), C(4, 4)}, {}}});
    EscriuDoc(Nom("a.arc"));
    KxGravadoraBuida();
    EXPECT_EQ(1, Escaneja("a.arc", TIRAFILA_MOSTRES_VERTEXS, TF_10000, "real",
                          [](CONTEXT_TIRAFILA &ctx) { return EscriuCampValorsRaster(&ctx); }, ".pnt"));
    EXPECT_EQ(std::vector<std::string>({Msg(msg_general::Encara_no_implementat)}), Caixes());
}
} // namespace

namespace kxtira_writers
{
// In AtrRasFieldByDbfdumpAndDbfread the point without data stays blank; with classes and a flag
// value defined, it takes that value, -99.
TEST_F(EscriuTiraFila, AtrRasTakesTheFlagValueOfACategoricalRaster)
{
    EscriuPunts(Nom("p.pnt"), {C(1, 1), C(4, 4)});
    kxsuport::CreaTaulaShapelib(dir / "oT.dbf", {"-n", "ID_GRAFIC", "6", "0"}, {{"0"}, {"1"}});
    // The bilinear kernel writes no table of classes, so this old-style description is enough;
    // with TF_10000 it makes the writer return 1.
    EscriuText(Nom("oT.rel"), "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    std::filesystem::copy_file(dir / "p.pnt", dir / "o.pnt");
    ASSERT_EQ(0, Escaneja("p.pnt", TIRAFILA_MOSTRES_PUNTS, TF_20000, "real",
                          [](CONTEXT_TIRAFILA &ctx)
                          {
                              strcpy(ctx.doc_raster->flag_value, "-99");
                              ctx.doc_raster->flag_defined = 1;
                              ctx.doc_raster->legend_cats = 2;
                              return EscriuCampValorsRaster(&ctx);
                          },
                          ".pnt"));
    int codi = -1;
    const std::string text = Executa({"/usr/bin/dbfdump", (dir / "oT.dbf").string()}, &codi);
    ASSERT_EQ(0, codi);
    EXPECT_NE(std::string::npos, text.find("11.2500000")) << text;
    EXPECT_NE(std::string::npos, text.find("-99.0000000")) << text;
}
} // namespace

namespace kxtira_writers
{
// A raster with legend classes: the field "ATR_RAS" of a scan that keeps cell values is documented
// with a table of the raster's classes hung from it in the output table's metadata.
class AtrRasCategories : public EscriuTiraFila
{
  protected:
    // Names of the raster's classes (the description holds at least 256 slots).
    std::vector<char *> noms = std::vector<char *>(256, nullptr);
    std::string bosc = "Bosc", aigua = "Aigua";

    // The classes are attached just before the writer and detached right after it, because noms
    // and its strings belong to the fixture and must not be released with the raster's
    // description.
    int EscriuCategoric(uint32_t kernel)
    {
        noms[0] = bosc.data();
        noms[1] = aigua.data();
        return Escaneja("p.pnt", TIRAFILA_MOSTRES_PUNTS, kernel, "byte",
                        [this](CONTEXT_TIRAFILA &ctx)
                        {
                            strcpy(ctx.doc_raster->value_units, "cobertes");
                            ctx.doc_raster->legend_cats = 2;
                            ctx.doc_raster->categories = noms.data();
                            const int r = EscriuCampValorsRaster(&ctx);
                            ctx.doc_raster->categories = nullptr;
                            ctx.doc_raster->legend_cats = 0;
                            return r;
                        },
                        ".pnt");
    }
    // Writes the layer to scan and, as an output already in place, its copy o.pnt with table and
    // description. copy_file throws when o.pnt exists, so a second call in one test needs the
    // files removed first.
    void CapaPunts(const std::string &rel)
    {
        EscriuPunts(Nom("p.pnt"), {C(1, 1), C(4, 4)});
        kxsuport::CreaTaulaShapelib(dir / "oT.dbf", {"-n", "ID_GRAFIC", "6", "0"}, {{"0"}, {"1"}});
        EscriuText(Nom("oT.rel"), rel);
        std::filesystem::copy_file(dir / "p.pnt", dir / "o.pnt");
    }
    // Field names and records of a DBF as dbfread gives them, one line each.
    std::string PerDbfread(const std::string &dbf)
    {
        const std::string script = (dir / "read.py").string();
        EscriuText(script, "import dbfread, sys\n"
                           "t = dbfread.DBF(sys.argv[1])\n"
                           "print(t.field_names)\n"
                           "for r in t: print(list(r.values()))\n");
        int codi = -1;
        const std::string text = Executa({"/usr/bin/python3", script, (dir / dbf).string()}, &codi);
        EXPECT_EQ(0, codi) << text;
        return text;
    }
};

// A version 4 description with layer metadata, which the writer can extend with a section for the
// new field.
const char *REL_TAULA = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                        "[OVERVIEW]\r\nobjects=T\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=oT.dbf\r\nIdGrafic=ID_GRAFIC\r\n";

// Class numbers cannot be averaged: halfway between classes 0 and 1 a blend gives 0.5, which names
// no class. The table of classes is therefore expected just for the kernels that copy a cell's
// value, and its absence is checked for the other two.
TEST_F(AtrRasCategories, KernelsThatKeepCellValuesDocumentTheClasses)
{
    struct Cas
    {
        const char *nom;
        uint32_t kernel;
        bool documentat;
    } casos[] = {
        {"nearest cell", TF_10000, true},
        {"method -1", TF_80000, true},
        {"bilinear blends classes", TF_20000, false},
        {"4 x 4 blends classes", TF_40000, false},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // Each round starts from nothing: CapaPunts cannot copy over an o.pnt left by the previous
        // one, and an old o.dbf would spoil the check of its existence. Removing a file that is
        // missing is no error.
        for (const char *f : {"p.pnt", "o.pnt", "oT.dbf", "oT.rel", "o.dbf", "o.rel"})
            std::filesystem::remove(dir / f);
        KxGravadoraBuida();
        CapaPunts(REL_TAULA);
        ASSERT_EQ(0, EscriuCategoric(c.kernel)) << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty());
        const std::string rel = Llegeix("oT.rel");
        EXPECT_EQ(c.documentat, std::filesystem::exists(dir / "o.dbf"));
        if (!c.documentat)
            EXPECT_EQ(std::string::npos, rel.find("JoinTaula")) << rel;
        else
        {
            const size_t seccio = rel.find("[TAULA_PRINCIPAL:ATR_RAS]");
            ASSERT_NE(std::string::npos, seccio) << rel;
            // Cuts from the section's header up to the next one. In a last section find gives
            // npos, and the huge length that results makes substr run to the end.
            const std::string camp = rel.substr(seccio, rel.find("\n[", seccio + 1) - seccio);
            EXPECT_NE(std::string::npos, camp.find("JoinTaula_o_dbf=o_dbf")) << camp;
            EXPECT_EQ("['VALUE', 'CATEGORY']\n[0, 'Bosc']\n[1, 'Aigua']\n", PerDbfread("o.dbf"));
            EXPECT_NE(std::string::npos, rel.find("[TAULA_o_dbf]\r\nNomFitxer=o.rel")) << rel;
        }
        // The values are written either way: the byte raster's cells, 0 decimals with the nearest cell.
        const std::string valors = PerDbfread("oT.dbf");
        EXPECT_NE(std::string::npos, valors.find("[0, 11")) << valors;
    }
}

TEST_F(AtrRasCategories, AnExistingTableBesideTheLayerIsNeverOverwritten)
{
    CapaPunts(REL_TAULA);
    kxsuport::CreaTaulaShapelib(dir / "o.dbf", {"-s", "ALTRA", "5"}, {{"keep"}});
    // Read before the scan and compared byte by byte after it. The name o.dbf is taken, so the
    // classes must hang from another table: a JoinTaula_ entry exists, but nothing leads to o.rel.
    const std::string abans = Llegeix("o.dbf");
    ASSERT_EQ(0, EscriuCategoric(TF_10000)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(abans, Llegeix("o.dbf"));
    const std::string rel = Llegeix("oT.rel");
    EXPECT_NE(std::string::npos, rel.find("[TAULA_PRINCIPAL:ATR_RAS]")) << rel;
    EXPECT_NE(std::string::npos, rel.find("JoinTaula_")) << rel;
    EXPECT_EQ(std::string::npos, rel.find("NomFitxer=o.rel")) << rel;
}

TEST_F(AtrRasCategories, WithoutATableDescriptionTheWrittenFieldStays)
{
    // An old-style description the table opens with, but no layer metadata to document it in.
    CapaPunts("[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    // The failure comes after the values are in the table: the writer returns 1 and no table of
    // classes appears, yet the field and its 11 remain.
    EXPECT_EQ(1, EscriuCategoric(TF_10000));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Taula_principal_ha_de_ser_DBF), Caixes().back());
    EXPECT_FALSE(std::filesystem::exists(dir / "o.dbf"));
    const std::string valors = PerDbfread("oT.dbf");
    EXPECT_NE(std::string::npos, valors.find("'ATR_RAS'")) << valors;
    EXPECT_NE(std::string::npos, valors.find("[0, 11")) << valors;
}
} // namespace

namespace kxtira_writers
{
// A table character set that differs from the internal one where a test can see it.
char *MajusculesPerTaula(char *text)
{
    // Changes the text in place, so its length stays the same. The cast keeps characters above 127
    // from reaching toupper as negative numbers, which is undefined behaviour.
    for (char *c = text; *c; c++)
        *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    return text;
}

TEST_F(AtrRasCategories, TheDescriptionGoesThroughTheTablesCharacterSet)
{
    CapaPunts(REL_TAULA);
    // This conversion table is global. It is changed after CapaPunts has written its files and
    // reset before the first assertion, because a failed ASSERT leaves the test at once and later
    // tests would inherit the capitals.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text = MajusculesPerTaula;
    const int r = EscriuCategoric(TF_10000);
    ReiniciaTaulesJocCaracters();
    ASSERT_EQ(0, r);
    const std::string rel = Llegeix("oT.rel");
    const size_t seccio = rel.find("[TAULA_PRINCIPAL:ATR_RAS]");
    ASSERT_NE(std::string::npos, seccio) << rel;
    const std::string camp = rel.substr(seccio, rel.find("\n[", seccio + 1) - seccio);
    EXPECT_NE(std::string::npos, camp.find("descriptor=VALUE\r\n")) << camp;
}
} // namespace
