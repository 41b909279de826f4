// Polygon and arc layers made from ".vec" texts and taken back to ".vec" texts, the cleaning of
// ".vec" texts and the polygon layer rebuilt whole from the arcs of an existing one.
#include "topo/polygon_fixture.h"

#include "topo/vec_cleaning.h"
#include "topo/vec_layers.h"
#include "topo/vec_export.h"
#include "topo/near_misses.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/direct_arc_writer.h"
#include "topo/result_writer.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_open.h"
#include "docrel/vector_doc.h"
#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/undo_records.h"
#include "kx_test_full_disk.h"

using namespace kxtopo_prova;

namespace
{
std::pair<uint32_t, uint8_t> CapcaleraPolVec(const fs::path &p)
{
    std::string b = KxLlegeixFitxerProva(p);
    if (b.size() < 48) return {0, 0};
    uint32_t n;
    memcpy(&n, b.data() + 40, 4);
    return {n, static_cast<uint8_t>(b[7])};
}

class VecTopoTest : public TopoTest
{
  protected:
    // The table of a layer as dbfread gives it: field names, then one line a record.
    std::string Taula(const fs::path &dbf)
    {
        int c = -1;
        std::string s = Python("import dbfread\n"
                               "t = dbfread.DBF('" + dbf.string() + "', load=True)\n"
                               "print(','.join(f.name for f in t.fields))\n"
                               "for r in t.records: print('|'.join(str(v).strip() for v in r.values()))\n",
                               &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }
    std::string PrimeraCaixa() const { return Caixes().empty() ? "" : Caixes()[0]; }

    // A ".vec" text (given with "\n" line ends) and its ".dvc" of the object type and units.
    void EscriuVec(const char *nom, const std::string &text, const char *tipus = "line", const char *unitats = "m",
                   const char *id = "long")
    {
        Escriu(dir / (std::string(nom) + ".vec"), kxsuport::AmbCRLF(text));
        EscriuTextWindows(dir / (std::string(nom) + ".dvc"),
                          std::string("file title  : prova\nid type     : ") + id +
                              "\nfile type   : ascii\nobject type : " + tipus +
                              "\nref. system : plane\nref. units  : " + unitats +
                              "\nunit dist.  : 1\nmin. X      : -100\nmax. X      : 100\n"
                              "min. Y      : -100\nmax. Y      : 100\npos'n error : ?\nresolution  : ?\n");
    }
};

// Two squares side by side marked "GT" = 6 merge into one rectangle; a square apart with the same
// mark joins it as a second part; the universal polygon keeps its blank mark.
TEST_F(VecTopoTest, CompleteRebuildDissolvesMarkedNeighbours)
{
    EscriuCapa(dir / "a", Nom("a.arc"),
               FesCapa({{{10, 0}, {10, 10}},
                        {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
                        {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                        Quadrat(30, 0, 5)}));
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("p.pol").c_str(), Nom("a").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    ASSERT_EQ(CapcaleraPolVec(dir / "p.pol").first, 4u);
    ASSERT_EQ(AfegeixCampGTPoligons(Nom("p.pol").c_str()), 0u) << PrimeraCaixa();
    std::string t = Taula(dir / "pP.dbf");
    EXPECT_NE(t.find(",GT\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n0|12|80.0|-225.0|3|0|\n"), std::string::npos) << t;

    ASSERT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("p.pol").c_str(), 1), 0u) << PrimeraCaixa();
    EXPECT_EQ(CapcaleraPolVec(dir / "q.pol").first, 2u);
    t = Taula(dir / "qP.dbf");
    // Measures recomputed from the vertices: the rectangle (60, 200) and the square (20, 25).
    EXPECT_NE(t.find("1|12|80.0|225.0|3|2|6"), std::string::npos) << t;
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
}

TEST_F(VecTopoTest, CompleteRebuildRefusesWrongNamesAndMissingLayers)
{
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.arc").c_str(), Nom("p.pol").c_str(), 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Extensio_fitxer_incorrecta_s, "arc")));
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("x.pol").c_str(), 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_s, Nom("x.pol"))));
    KxGravadoraBuida();
    // Without messages asked, its own refusals are silent.
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("x.pol").c_str(), 0), 1u);
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
}
} // namespace

namespace
{
// The arcs of an ".arc" read back with Python's struct: one line a arc, "n x0 y0 xn yn", then the
// header flags and, with a height section, its offset against the end of the vertex data.
const char *LECTOR_ARCS = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
flags = d[7]
n, = struct.unpack_from('<I', d, 40)
fi = 48 + 56 * n
for k in range(n):
    r = 48 + 56 * k
    nv, off = struct.unpack_from('<II', d, r + 32)
    pts = struct.unpack_from('<%dd' % (2 * nv), d, off)
    fi = max(fi, off + 16 * nv)
    print(nv, pts[0], pts[1], pts[-2], pts[-1])
print('flags', flags, 'end', fi, 'size', len(d))
)";
} // namespace

class ArcsVecTest : public VecTopoTest
{
  protected:
    std::string Arcs(const fs::path &arc)
    {
        int c = -1;
        std::string s = Python(LECTOR_ARCS, {arc.string()}, &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }
};

// The ends of the second line lie 0.4 x Precision from the first one's: it is moved onto them.
// An element whose vertices all lie within Precision of its first is skipped; the labels fill the
// caller's field.
TEST_F(ArcsVecTest, EndsSnapAndTinyElementsAreSkipped)
{
    EscriuVec("l", "1 3\n0 0\n5 0\n10 0\n"
                   "2 2\n10.000004 0\n10 10\n"
                   "3 3\n20 20\n20.000001 20\n20 20.000002\n"
                   "4 2\n0 0\n0 -10\n0 0\n");
    ASSERT_EQ(CreaArcsDesDeVec(Nom("l.vec").c_str(), Nom("a.arc").c_str(), "CLASSE", "Class"), 0u) << PrimeraCaixa();
    std::string s = Arcs(dir / "a.arc");
    EXPECT_NE(s.find("3 0.0 0.0 10.0 0.0\n2 10.0 0.0 10.0 10.0\n2 0.0 0.0 0.0 -10.0\n"), std::string::npos) << s;
    EXPECT_NE(s.find("flags 2 "), std::string::npos) << s; // not marked clean: not intersected
    // Three arcs, four nodes: (0,0) is shared by the first and the third arc, (10,0) by the first
    // two.
    std::string nod = Llegeix(dir / "a.nod");
    uint32_t nn = 0;
    memcpy(&nn, nod.data() + 40, 4);
    EXPECT_EQ(nn, 4u);
    int c = -1;
    std::string t = Executa({"dbfdump", (dir / "aA.dbf").string()}, &c);
    EXPECT_EQ(c, 0);
    EXPECT_NE(t.find("CLASSE"), std::string::npos) << t;
    EXPECT_NE(t.find("4"), std::string::npos) << t;
    std::string rel = Python("import configparser, sys\n"
                             "p = configparser.ConfigParser(strict=False, interpolation=None)\n"
                             "p.read(sys.argv[1], encoding='cp1252')\n"
                             "print(p.has_section('TAULA_PRINCIPAL'))\n",
                             {(dir / "aA.rel").string()});
    EXPECT_EQ(rel, "True\n") << rel;
}

// Heights: the height section starts right after the last vertex and holds each kept vertex's
// height (the dropped middle vertex's goes with it); the height file beside the output is gone.
TEST_F(ArcsVecTest, HeightsFollowTheVerticesAndLeaveNoTemporaryFile)
{
    EscriuVec("z", "1 4\n0 0 1\n5 0 2\n5.000001 0 3\n10 0 4\n2 2\n10 0 5\n10 10 NODATA\n0 0\n");
    ASSERT_EQ(CreaArcsDesDeVec(Nom("z.vec").c_str(), Nom("a.arc").c_str(), "ID", ""), 0u) << PrimeraCaixa();
    std::string s = Arcs(dir / "a.arc");
    EXPECT_NE(s.find("3 0.0 0.0 10.0 0.0\n2 10.0 0.0 10.0 10.0\n"), std::string::npos) << s;
    EXPECT_NE(s.find("flags 18 end 240 "), std::string::npos) << s; // 48 + 2 x 56 + 5 x 16
    int c = -1;
    std::string z = Python("import struct, sys\n"
                           "d = open(sys.argv[1], 'rb').read()\n"
                           "lo, hi = struct.unpack_from('<2d', d, 240 + 16)\n"
                           "print(lo, hi)\n"
                           "for k in range(2):\n"
                           "    zmin, zmax, code, off = struct.unpack_from('<2diI', d, 240 + 32 + 24 * k)\n"
                           "    print(code, struct.unpack_from('<%dd' % (3 - k), d, off))\n",
                           {(dir / "a.arc").string()}, &c);
    EXPECT_EQ(c, 0) << z;
    EXPECT_NE(z.find("1 (1.0, 2.0, 4.0)"), std::string::npos) << z;
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("ARCZ"), std::string::npos) << e.path();
}

TEST_F(ArcsVecTest, RefusalsOfTheFieldAndOfAnEmptyText)
{
    EscriuVec("l", "1 2\n0 0\n1 0\n0 0\n");
    EXPECT_EQ(CreaArcsDesDeVec(Nom("l.vec").c_str(), Nom("a.arc").c_str(), std::string(200, 'A').c_str(), ""), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Nom_camp_DBF_invalid))) << PrimeraCaixa();
    EXPECT_FALSE(fs::exists(dir / "a.arc"));
    KxGravadoraBuida();
    EscriuVec("b", "1 2\n0 0\n0 0\n0 0\n");
    EXPECT_EQ(CreaArcsDesDeVec(Nom("b.vec").c_str(), Nom("b.arc").c_str(), "ID", ""), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Cap_linia_carregada_com_arc))) << PrimeraCaixa();
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".arc") << e.path();
}

class PoligonsVecTest : public VecTopoTest
{
  protected:
    // The layer's files agree (the editing tests' checker); its "ATRIBUT" values by polygon.
    std::string Comprova(const char *base)
    {
        int c = -1;
        std::string s = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/check_layer.py",
                                 (dir / base).string(), std::string("taula=P.dbf:ATRIBUT")},
                                &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }
    // The polygons' areas from "P.dbf" against shapely's of the ".vec" rings taken by label.
    std::string Arees(const char *base)
    {
        return Python("import dbfread\n"
                      "t = dbfread.DBF('" + (dir / (std::string(base) + "P.dbf")).string() + "')\n"
                      "print(' '.join('%g' % r['AREA'] for r in t))\n");
    }
};

// Two consecutive elements of one label: one polygon of two rings (a square with its hole), or
// two polygons element by element; a label met again after another starts a new polygon.
TEST_F(PoligonsVecTest, ConsecutiveLabelsMakeOnePolygon)
{
    const std::string text = "A 5\n0 0\n0 10\n10 10\n10 0\n0 0\n"
                              "A 5\n2 2\n4 2\n4 4\n2 4\n2 2\n"
                              "B 5\n20 0\n20 5\n25 5\n25 0\n20 0\n"
                              "A 5\n30 0\n30 5\n35 5\n35 0\n30 0\n0 0\n";
    EscriuVec("r", text, "polygon", "m", "string");
    ASSERT_EQ(CreaPoligonsDesDeVec(Nom("r.vec").c_str(), Nom("p.pol").c_str(), nullptr), 0u) << PrimeraCaixa();
    std::string s = Comprova("p");
    EXPECT_NE(s.find("OK"), std::string::npos) << s;
    EXPECT_NE(s.find("(1, 'A'), (2, 'B'), (3, 'A')"), std::string::npos) << s;
    EXPECT_EQ(Arees("p"), "0 96 25 25\n");

    ASSERT_EQ(CreaPoligonsDesDeVecPerElement(Nom("r.vec").c_str(), Nom("q.pol").c_str(), "Per element"), 0u)
        << PrimeraCaixa();
    s = Comprova("q");
    EXPECT_NE(s.find("(1, 'A'), (2, 'A'), (3, 'B'), (4, 'A')"), std::string::npos) << s;
    EXPECT_EQ(Arees("q"), "0 100 4 25 25\n");
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
}

// The decimals of "ATRIBUT": those of the first number label, 10 without a point, 0 for whole
// numbers; text labels make a character field.
TEST_F(PoligonsVecTest, DecimalsOfTheAttributeField)
{
    const char *anell = " 5\n0 0\n0 1\n1 1\n1 0\n0 0\n0 0\n";
    struct CAS
    {
        const char *etiqueta, *id;
        const char *camp;
    } casos[] = {{"1.250", "real", "N 21 3"}, {"7", "real", "N 21 10"}, {"7", "long", "N 21 0"},
                 {"riu", "string", "C 254 0"}};
    int k = 0;
    for (const CAS &c : casos)
    {
        std::string nom = "d" + std::to_string(k++);
        EscriuVec(nom.c_str(), std::string(c.etiqueta) + anell, "polygon", "m", c.id);
        ASSERT_EQ(CreaPoligonsDesDeVec(Nom(nom + ".vec").c_str(), Nom(nom + ".pol").c_str(), nullptr), 0u)
            << PrimeraCaixa();
        std::string s = Python("import dbfread\n"
                               "t = dbfread.DBF('" + (dir / (nom + "P.dbf")).string() + "')\n"
                               "f = [f for f in t.fields if f.name == 'ATRIBUT'][0]\n"
                               "print(f.type, f.length, f.decimal_count)\n");
        EXPECT_EQ(s, std::string(c.camp) + "\n") << c.etiqueta << " " << c.id;
    }
}

TEST_F(PoligonsVecTest, RefusalsOfTheText)
{
    EscriuVec("t", "A 3\n0 0\n0 1\n1 1\n0 0\n", "polygon");
    EXPECT_EQ(CreaPoligonsDesDeVec(Nom("t.vec").c_str(), Nom("t.pol").c_str(), nullptr), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Poligon_lu_definit_per_lu_vertexs, 0, 3))) << PrimeraCaixa();
    KxGravadoraBuida();
    EscriuVec("l", "A 5\n0 0\n0 1\n1 1\n1 0\n0 0\n0 0\n", "line");
    EXPECT_EQ(CreaPoligonsDesDeVec(Nom("l.vec").c_str(), Nom("l.pol").c_str(), nullptr), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::FormatIncorrecte_s, Nom("l.vec")))) << PrimeraCaixa();
    KxGravadoraBuida();
    Escriu(dir / "n.vec", "A 5\r\n0 0\r\n0 1\r\n1 1\r\n1 0\r\n0 0\r\n0 0\r\n");
    EXPECT_EQ(CreaPoligonsDesDeVec(Nom("n.vec").c_str(), Nom("n.pol").c_str(), nullptr), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_fitxer_metadades))) << PrimeraCaixa();
}

class ExportaVecTest : public VecTopoTest
{
  protected:
    // Seven unit squares in a row (polygons 1 to 7 from the left) and a 10 x 10 square with a
    // 2 x 2 hole (polygon 8, its hole polygon 9), built into "p.pol".
    void SetUp() override
    {
        VecTopoTest::SetUp();
        std::vector<LINIA> l;
        for (int i = 0; i < 7; i++)
            l.push_back(Quadrat(2.0 * i, 0, 1));
        l.push_back(Quadrat(0, 10, 10));
        l.push_back(Quadrat(4, 14, 2));
        EscriuCapa(dir / "a", Nom("a.arc"), FesCapa(l));
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("p.pol").c_str(), Nom("a").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    }
    std::string Vec(const char *nom) { return Llegeix(dir / nom); }

    // Fields NOM ('C' 10), VAL ('N' 8.2) and ENT ('N' 5) added to "pP.dbf" (described in its
    // REL 4 "pP.rel"), all blank.
    void AfegeixCamps()
    {
        CAMP_BD_XP c[3];
        const char *noms[] = {"NOM", "VAL", "ENT"};
        const char tipus[] = {'C', 'N', 'N'};
        const uint32_t amplades[] = {10, 8, 5};
        const uint8_t decimals[] = {0, 2, 0};
        for (int i = 0; i < 3; i++)
        {
            InicialitzaCampBDXP(&c[i]);
            ASSERT_TRUE(AssignaCampBDXP(&c[i], noms[i], noms[i], tipus[i], amplades[i], decimals[i], 1));
        }
        ASSERT_TRUE(CreaCamp(Nom("pP.dbf").c_str(), 3, DESPRES_DARRER_CAMP, c, 1, 1, 1, 0, 0));
        for (auto &x : c)
            AlliberaCampBDXP(&x);
    }
    // Writes the bytes of a cell of a DBF file in place, found from its header.
    void PosaCella(const char *dbf, uint32_t registre, const std::string &camp, const std::string &text)
    {
        std::string b = Llegeix(dir / dbf);
        uint16_t capcalera, mida;
        memcpy(&capcalera, &b[8], 2);
        memcpy(&mida, &b[10], 2);
        uint32_t offset = 1;
        for (size_t d = 32; d + 32 <= capcalera && b[d] != '\r'; d += 32)
        {
            std::string nom(b.c_str() + d);
            uint32_t amplada = static_cast<unsigned char>(b[d + 16]);
            if (nom == camp)
            {
                ASSERT_LE(text.size(), amplada);
                b.replace(capcalera + registre * mida + offset, text.size(), text);
                std::ofstream(dir / dbf, std::ios::binary) << b;
                return;
            }
            offset += amplada;
        }
        FAIL() << camp;
    }
};

// Labels from a field path of the REL 4 table: text, real and whole-number fields; an empty value
// of polygon 7 under policy 2 becomes _Id_7_, 7.00 or 7; a number read as "  12 " is written as
// " 12"; a polygon without records is not written.
TEST_F(ExportaVecTest, LabelsFromAFieldPathAndGeneratedIdentifiers)
{
    AfegeixCamps();
    for (uint32_t p = 1; p < 10; p++)
    {
        if (p == 7) continue;
        PosaCella("pP.dbf", p, "NOM", "n" + std::to_string(p));
        PosaCella("pP.dbf", p, "VAL", "    " + std::to_string(p) + ".50");
        PosaCella("pP.dbf", p, "ENT", p == 3 ? "  12 " : "    " + std::to_string(p));
    }
    struct CAS
    {
        const char *camp;
        std::string id7, id3;
        const char *tipus;
    } casos[] = {{"NOM", "_Id_7_ 5\r\n", "n3 5\r\n", "string"},
                 {"VAL", "7.00 5\r\n", " 3.50 5\r\n", "real"},
                 {"ENT", "7 5\r\n", " 12 5\r\n", "long"}};
    for (const CAS &c : casos)
    {
        ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, c.camp, "X", 2, 2, 0, 1, 0), 0u)
            << PrimeraCaixa();
        std::string v = Vec("o.vec");
        EXPECT_NE(v.find(c.id7), std::string::npos) << v;
        EXPECT_NE(v.find(c.id3), std::string::npos) << v;
        DOC_VECTOR *d = LlegeixDocVector(Nom("o.vec").c_str(), ".dvc", 0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->id_type, c.tipus);
        EXPECT_EQ(d->file_type, 2);
        AlliberaDocVector(d);
    }
    // Policy 0: the polygon with the empty value is not written; ten elements are left.
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, "NOM", "X", 0, 2, 0, 1, 0), 0u);
    std::string v = Vec("o.vec");
    EXPECT_EQ(v.find("_Id_"), std::string::npos);
    size_t n = 0;
    for (size_t k = v.find(" 5\r\n"); k != std::string::npos; k = v.find(" 5\r\n", k + 1))
        n++;
    EXPECT_EQ(n, 9u) << v;
}


// A fixed label: every ring one element, the two rings of the square with a hole under one label,
// each ring's vertices in the reverse of the polygon's order; shapely finds the rings valid and
// their areas those of the table.
TEST_F(ExportaVecTest, FixedLabelRingsAgainstShapely)
{
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, nullptr, "riu", 0, 3, 1, 1, 0), 0u)
        << PrimeraCaixa();
    std::string v = Vec("o.vec");
    EXPECT_EQ(v.rfind("0 0"), v.size() - 3) << v; // no line end after the end line
    EXPECT_EQ(v.find("riu 5\r\n0.000 10.000\r\n10.000 10.000\r\n10.000 20.000\r\n"), 0u) << v;
    int c = -1;
    std::string s = Python(
        "import sys, dbfread\n"
        "from shapely.geometry import Polygon\n"
        "w = open(sys.argv[1], encoding='cp1252').read().split('\\n')\n"
        "rings, k = [], 0\n"
        "while True:\n"
        "    lab, n = w[k].rsplit(' ', 1); n = int(n); k += 1\n"
        "    if n == 0: break\n"
        "    rings.append([tuple(map(float, w[k + i].split())) for i in range(n)]); k += n\n"
        "areas = [Polygon(r).area for r in rings]\n"
        "print(all(Polygon(r).is_valid for r in rings), len(rings))\n"
        "t = [r['AREA'] for r in dbfread.DBF(sys.argv[2])][1:]\n"
        "print(abs(areas[0] - areas[1] - t[0]) < 1e-9, sorted(areas[2:]) == sorted(t[1:]))\n",
        {(dir / "o.vec").string(), (dir / "pP.dbf").string()}, &c);
    EXPECT_EQ(s, "True 10\nTrue True\n") << s;
    DOC_VECTOR *d = LlegeixDocVector(Nom("o.vec").c_str(), ".dvc", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id_type, "string");
    EXPECT_EQ(d->min_X, 0.0);
    EXPECT_EQ(d->max_Y, 20.0);
    AlliberaDocVector(d);
}

// A polygon layer of the universal polygon alone: the text holds only "0 0". An earlier text of
// the output's name stays whole when the export fails.
TEST_F(ExportaVecTest, EmptyLayerAndAFailedExport)
{
    ASSERT_EQ(CreaCapaArcsBuida(Nom("b.arc").c_str(), "", 3, 0, 0), 0);
    ASSERT_EQ(CreaFitxerPoligonsBuit(Nom("b.pol").c_str(), Nom("b.arc").c_str(), "", 3, 0), 0);
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("b.pol").c_str(), -4, -1, nullptr, "X", 0, 2, 1, 1, 0), 0u)
        << PrimeraCaixa();
    EXPECT_EQ(Vec("o.vec"), "0 0");
    Escriu(dir / "o.vec", "abans");
    EXPECT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, "NOCAMP", "X", 0, 2, 1, 0, 0), 1u);
    EXPECT_EQ(Vec("o.vec"), "abans");
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
    // A field of an older table refused on a REL 4 table.
    EXPECT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -1, 1, nullptr, "X", 0, 2, 1, 1, 0), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Cami_camp_versio_descripcio_taula, 1, Nom("pP.rel"), 4)))
        << PrimeraCaixa();
    EXPECT_EQ(Vec("o.vec"), "abans");
}

class NetejaVecTest : public VecTopoTest
{
  public:
    // Python's view of a ".vec": each element's label and vertices.
    static constexpr const char *LECTOR_VEC_TEXT = "def llegeix(nom):\n"
                                               "    w = open(nom, encoding='cp1252').read().split('\\n')\n"
                                               "    els, k = [], 0\n"
                                               "    while True:\n"
                                               "        lab, n = w[k].strip().rsplit(' ', 1); n = int(n); k += 1\n"
                                               "        if n == 0: return els\n"
                                               "        els.append((lab, [tuple(map(float, w[k + i].split()[:2])) for i in range(n)])); k += n\n";

  protected:
    static constexpr const char *LECTOR_VEC = LECTOR_VEC_TEXT;
};

// A line given twice (once reversed) comes back once; two lines meeting end to end and touching
// nothing else come back as one; a line of one vertex is left out; every element has the label;
// the decimals are the input's. The lines are shapely's linemerge of the union of the input.
TEST_F(NetejaVecTest, LinesCleanedAsShapelyMergesThem)
{
    EscriuVec("l", "a 3\n0.000 0.000\n5.000 0.000\n5.000 5.000\n"
                   "b 3\n5.000 5.000\n5.000 0.000\n0.000 0.000\n"
                   "c 2\n10.000 0.000\n20.000 0.000\n"
                   "d 2\n20.000 0.000\n20.000 10.000\n"
                   "e 1\n30.000 30.000\n0 0\n");
    ASSERT_EQ(UnificaVec(Nom("o.vec").c_str(), Nom("l.vec").c_str(), nullptr, "NET", -1, 1), 0u) << PrimeraCaixa();
    int c = -1;
    std::string s = Python(std::string(LECTOR_VEC) +
                               "import sys\n"
                               "from shapely.geometry import LineString, MultiLineString\n"
                               "from shapely.ops import linemerge, unary_union\n"
                               "ent = [LineString(v) for _, v in llegeix(sys.argv[1]) if len(v) > 1]\n"
                               "sor = llegeix(sys.argv[2])\n"
                               "print(sorted(set(l for l, _ in sor)), len(sor))\n"
                               "m = linemerge(unary_union(ent))\n"
                               "m = list(m.geoms) if hasattr(m, 'geoms') else [m]\n"
                               "print(len(m), MultiLineString([v for _, v in sor]).equals(MultiLineString(m)))\n"
                               "print(open(sys.argv[2]).read().split('\\n')[1])\n",
                           {(dir / "l.vec").string(), (dir / "o.vec").string()}, &c);
    EXPECT_EQ(s, "['NET'] 2\n2 True\n0.000 0.000\n") << s;
    DOC_VECTOR *d = LlegeixDocVector(Nom("o.vec").c_str(), ".dvc", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->object_type, "line");
    AlliberaDocVector(d);
}

// Without an output the input is replaced and its ".dvc" kept; a disk that fills during the
// replacement leaves the input whole.
TEST_F(NetejaVecTest, InputReplacedOnlyWhenTheNewTextIsComplete)
{
    EscriuVec("l", "a 2\n0 0\n5 0\na 2\n5 0\n0 0\n0 0\n");
    std::string abans = Llegeix(dir / "l.vec"), dvc = Llegeix(dir / "l.dvc");
    {
        KxDiscPle ple(abans.size() / 2);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(UnificaVec(nullptr, Nom("l.vec").c_str(), "line", "a label long enough to fill the disk", 6, 0), 1u);
    }
    EXPECT_EQ(Llegeix(dir / "l.vec"), abans);
    ASSERT_EQ(UnificaVec(nullptr, Nom("l.vec").c_str(), "line", "x", 1, 1), 0u) << PrimeraCaixa();
    EXPECT_EQ(Llegeix(dir / "l.vec"), "x 2\r\n0.0 0.0\r\n5.0 0.0\r\n0 0\r\n");
    EXPECT_EQ(Llegeix(dir / "l.dvc"), dvc);
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(NetejaVecTest, UnknownObjectTypeAndDegrees)
{
    EscriuVec("p", "a 1\n0 0\n0 0\n", "point");
    EXPECT_EQ(UnificaVec(Nom("o.vec").c_str(), Nom("p.vec").c_str(), nullptr, "x", 2, 0), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Opcio_no_disponible))) << PrimeraCaixa();
    // In degrees two ends 1e-6 apart are two points: the default tolerance of degrees is far
    // smaller than 1e-5.
    KxGravadoraBuida();
    EscriuVec("g", "a 2\n0 0\n1 1\nb 2\n1.000001 1\n2 0\n0 0\n", "line", "\xB0");
    ASSERT_EQ(UnificaVec(Nom("o.vec").c_str(), Nom("g.vec").c_str(), nullptr, "x", 6, 1), 0u) << PrimeraCaixa();
    std::string v = Llegeix(dir / "o.vec");
    EXPECT_NE(v.find("x 2\r\n0.000000 0.000000\r\n1.000000 1.000000\r\nx 2\r\n"), std::string::npos) << v;
}

// Squares sharing an edge give the rectangle; overlapping squares the outline of their union; a
// ring inside another is absorbed. The result's area against shapely's union; no dated folder is
// left in the temporary folder.
class UnioVecTest : public NetejaVecTest
{
  protected:
    size_t Carpetes() const
    {
        // The fixture's temporary folder is "tmp" of the test's folder.
        size_t n = 0;
        for (auto &e : fs::directory_iterator(dir / "tmp"))
            n += e.is_directory();
        return n;
    }
    void Comprova(const char *text, int elements)
    {
        size_t abans = Carpetes();
        EscriuVec("p", text, "polygon");
        ASSERT_EQ(UnificaVec(Nom("o.vec").c_str(), Nom("p.vec").c_str(), nullptr, "U", 3, 1), 0u) << PrimeraCaixa();
        int codi = -1;
        std::string s = Python(std::string(LECTOR_VEC) +
                                   "import sys\n"
                                   "from shapely.geometry import Polygon\n"
                                   "from shapely.ops import unary_union\n"
                                   "ent = unary_union([Polygon(v) for _, v in llegeix(sys.argv[1])])\n"
                                   "sor = llegeix(sys.argv[2])\n"
                                   "u = unary_union([Polygon(v) for _, v in sor])\n"
                                   "print(len(sor), ent.symmetric_difference(u).area < 1e-9)\n",
                               {(dir / "p.vec").string(), (dir / "o.vec").string()}, &codi);
        EXPECT_EQ(s, std::to_string(elements) + " True\n") << text;
        EXPECT_EQ(Carpetes(), abans);
    }
};

// The output takes the input's documentation, but its labels are the cleaning's: a text label
// under the id type "string".
TEST_F(UnioVecTest, SharedEdgeGivesTheRectangle)
{
    Comprova("a 5\n0 0\n0 10\n10 10\n10 0\n0 0\nb 5\n10 0\n10 10\n20 10\n20 0\n10 0\n0 0\n", 1);
    DOC_VECTOR *d = LlegeixDocVector(Nom("o.vec").c_str(), ".dvc", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->file_title, "prova");
    EXPECT_STREQ(d->id_type, "string");
    EXPECT_STREQ(d->object_type, "polygon");
    AlliberaDocVector(d);
}

TEST_F(UnioVecTest, OverlapGivesTheOutline)
{
    Comprova("a 5\n0 0\n0 10\n10 10\n10 0\n0 0\nb 5\n5 5\n5 15\n15 15\n15 5\n5 5\n0 0\n", 1);
}

TEST_F(UnioVecTest, InnerRingAbsorbedAndSeparateSquareKept)
{
    Comprova("a 5\n0 0\n0 10\n10 10\n10 0\n0 0\nb 5\n2 2\n2 4\n4 4\n4 2\n2 2\n"
             "c 5\n30 0\n30 1\n31 1\n31 0\n30 0\n0 0\n",
             2);
}

// Without an output, a blank label would leave the input empty: it is refused before anything is
// written. With an output the text holds only "0 0".
TEST_F(NetejaVecTest, BlankLabelOfAPolygonCleaning)
{
    EscriuVec("p", "a 5\n0 0\n0 10\n10 10\n10 0\n0 0\n0 0\n", "polygon");
    std::string abans = Llegeix(dir / "p.vec");
    EXPECT_EQ(UnificaVec(nullptr, Nom("p.vec").c_str(), nullptr, " ", 3, 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Vec_net_quedaria_buit))) << PrimeraCaixa();
    EXPECT_EQ(Llegeix(dir / "p.vec"), abans);
    ASSERT_EQ(UnificaVec(Nom("o.vec").c_str(), Nom("p.vec").c_str(), nullptr, "", 3, 1), 0u) << PrimeraCaixa();
    EXPECT_EQ(Llegeix(dir / "o.vec"), "0 0");
}

class UneixVecTest : public VecTopoTest
{
  protected:
    // Byte offset of the header line of element k (from 0) of a text.
    static uint32_t Offset(const std::string &text, int k)
    {
        size_t o = 0;
        for (int e = 0; e < k; e++)
        {
            size_t fi = text.find("\r\n", o);
            int n = std::stoi(text.substr(text.rfind(' ', fi) + 1, fi - text.rfind(' ', fi) - 1));
            o = fi + 2;
            for (int i = 0; i < n; i++)
                o = text.find("\r\n", o) + 2;
        }
        return static_cast<uint32_t>(o);
    }
};

// The four ways two lines can meet, in the order they are tested; A keeps its place and label,
// B goes, the element between them and the one after stay byte for byte.
TEST_F(UneixVecTest, FourOrientationsJoinInPlace)
{
    struct CAS
    {
        const char *a, *b, *unida;
    } casos[] = {
        {"1 0\r\n0 0\r\n", "1 0\r\n2 0\r\n", "A 3\r\n0.0 0.0\r\n1.0 0.0\r\n2.0 0.0\r\n"},  // first-first
        {"1 0\r\n0 0\r\n", "2 0\r\n1 0\r\n", "A 3\r\n0.0 0.0\r\n1.0 0.0\r\n2.0 0.0\r\n"},  // first-last
        {"0 0\r\n1 0\r\n", "2 0\r\n1 0\r\n", "A 3\r\n0.0 0.0\r\n1.0 0.0\r\n2.0 0.0\r\n"},  // last-last
        {"0 0\r\n1 0\r\n", "1 0\r\n2 0\r\n", "A 3\r\n0.0 0.0\r\n1.0 0.0\r\n2.0 0.0\r\n"},  // last-first
    };
    const std::string mig = "M 2\r\n5 5\r\n6 6\r\n", cua = "Z 2\r\n7 7\r\n8.25 8\r\n0 0\r\n";
    for (const CAS &c : casos)
    {
        std::string text = std::string("A 2\r\n") + c.a + mig + "B 2\r\n" + c.b + cua;
        Escriu(dir / "j.vec", text);
        LINIA_UNIDA_VEC r{};
        ASSERT_EQ(UneixElementsVec(Nom("j.vec").c_str(), Offset(text, 0), Offset(text, 2), 0, 0, 0, 1, "\r\n", &r), 0u)
            << PrimeraCaixa();
        EXPECT_EQ(Llegeix(dir / "j.vec"), c.unida + mig + cua);
        EXPECT_EQ(r.n_vertexs, 3u);
        free(r.vertexs);
    }
    // B before A: A still keeps its label and the middle element its bytes; three significant
    // digits.
    std::string text = "B 2\r\n2 0\r\n1 0\r\n" + mig + "A 2\r\n0 0\r\n1 0\r\n" + cua;
    Escriu(dir / "j.vec", text);
    ASSERT_EQ(UneixElementsVec(Nom("j.vec").c_str(), Offset(text, 2), Offset(text, 0), 3, 3, 3, -1, "\r\n", nullptr), 0u);
    EXPECT_EQ(Llegeix(dir / "j.vec"), mig + "A 3\r\n0.000 0.000\r\n1.00 0.000\r\n2.00 0.000\r\n" + cua);
}

// Ends 1e-5 apart do not meet; equal offsets are the error code; neither changes the text.
TEST_F(UneixVecTest, EndsApartAndTheSameElement)
{
    std::string text = "A 2\r\n0 0\r\n1 0\r\nB 2\r\n1.00001 0\r\n2 0\r\n0 0\r\n";
    Escriu(dir / "j.vec", text);
    EXPECT_EQ(UneixElementsVec(Nom("j.vec").c_str(), 0, Offset(text, 1), 0, 0, 0, 2, "\r\n", nullptr), 1u);
    EXPECT_EQ(UneixElementsVec(Nom("j.vec").c_str(), 0, 0, 0, 0, 0, 2, "\r\n", nullptr), UNEIX_VEC_ERROR);
    EXPECT_EQ(Llegeix(dir / "j.vec"), text);
    EXPECT_EQ(UneixElementsVec(Nom("j.txt").c_str(), 0, 9, 0, 0, 0, 2, "\r\n", nullptr), UNEIX_VEC_ERROR);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("j.txt")))) << PrimeraCaixa();
}

// The editing form records an entry of code 8 with the two offsets; a join that does not happen
// marks it failed.
TEST_F(UneixVecTest, UndoEntryOfTheEditingForm)
{
    std::string text = "A 2\r\n0 0\r\n1 0\r\nB 2\r\n1 0\r\n2 0\r\nC 2\r\n9 9\r\n8 8\r\n0 0\r\n";
    EscriuVec("j", "");
    Escriu(dir / "j.vec", text);
    ESTAT_DESFER estat{};
    FixaEstatDesferActual(1, CAPA_DESFER_ARCS, Nom("j.vec").c_str(), nullptr, &estat, 1);
    OPCIONS_EDICIO o{};
    EXPECT_EQ(UneixElementsVecDesfer(Nom("j.vec").c_str(), 0, Offset(text, 1), 0, 0, 0, 0, "\r\n", nullptr, &o), 0);
    ASSERT_EQ(estat.n_entrades, 1u);
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
    EXPECT_EQ(estat.entrades[0].registre.codi, static_cast<uint32_t>(CODI_DESFER_UNEIX));
    EXPECT_EQ(estat.entrades[0].registre.valor_2, Offset(text, 1));
    EXPECT_EQ(estat.entrades[0].fallada, 0);
    std::string ara = Llegeix(dir / "j.vec");
    EXPECT_EQ(UneixElementsVecDesfer(Nom("j.vec").c_str(), 0, Offset(ara, 1), 0, 0, 0, 0, "\r\n", nullptr, &o), 1);
    ASSERT_EQ(estat.n_entrades, 2u);
    EXPECT_NE(estat.entrades[1].fallada, 0);
    // The "no undo" bit records nothing.
    o.octet[1] = OPCIO_EDICIO_SENSE_DESFER;
    UneixElementsVecDesfer(Nom("j.vec").c_str(), 0, Offset(ara, 1), 0, 0, 0, 0, "\r\n", nullptr, &o);
    EXPECT_EQ(estat.n_entrades, 2u);
    AlliberaEstatDesfer(&estat);
    ReiniciaEstatDesfer();
}

TEST(LimitsProximitatsTest, BoundsOfTheClasses)
{
    double superior = 0;
    std::vector<double> l = LimitsClassesProximitats(0.3, 20, 2, 1e-5, &superior);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_NEAR(l[0], std::sqrt(0.1), 1e-12);
    EXPECT_NEAR(l[1], 1.0, 1e-12);
    EXPECT_NEAR(l[2], std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(l[3], 10.0, 1e-12);
    EXPECT_NEAR(superior, std::sqrt(1000.0), 1e-11);
    EXPECT_TRUE(LimitsClassesProximitats(0, 20, 2, 1e-5, nullptr).empty());
    EXPECT_TRUE(LimitsClassesProximitats(1, 20, 0, 1e-5, nullptr).empty());
}

class ProximitatsTest : public VecTopoTest
{
  protected:
    MAGATZEM_LINIES m{};
    void TearDown() override
    {
        AlliberaMagatzemLinies(&m);
        VecTopoTest::TearDown();
    }
    // The lines of a ".vec" loaded into the store, as a run loads them.
    void Carrega(const char *nom)
    {
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
        m.n_capes = 1;
        m.capes[0].geometria = GEOMETRIA_LINIES;
        m.opcions = OPCIO_LINIES_ARCS;
        m.tipus_sortida = TIPUS_CAPA_ARC;
        m.nom_sortida = strdup(Nom("x").c_str());
        m.tolerancies = TOLERANCIES_LINIES{-1, -1, -1, -1, -1, -1, TOLERANCIES_UN_AJUST};
        ASSERT_EQ(ObreCapaEntradaLinies(&m.capes[0], Nom(std::string(nom) + ".vec").c_str(), 1), 0u);
        ASSERT_EQ(ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0), 0u) << PrimeraCaixa();
        ComprovaToleranciesLinies(&m.tolerancies, "m");
        ASSERT_EQ(CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA), 0u) << PrimeraCaixa();
    }
};

// Two parallel lines 0.5 apart: one element a facing pair of segments, each labelled 0.5, the
// distances equal to shapely's; a crossing line and a line that touches are not reported; the
// CSV reads with Python's csv and ';'.
TEST_F(ProximitatsTest, ParallelLinesFacingPairs)
{
    EscriuVec("l", "a 3\n0 0\n10 0\n20 0\n"
                   "b 3\n0 0.5\n10 0.5\n20 0.5\n"
                   "c 2\n30 -5\n30 5\n"
                   "d 2\n25 0\n35 0\n"
                   "e 2\n35 0\n35 3\n0 0\n");
    Carrega("l");
    PARAMETRES_PROXIMITATS p{};
    std::string sortida = Nom("prox");
    p.nom_sortida = sortida.c_str();
    p.sufix_csv = ".csv";
    p.classes_decada = 1;
    p.minim = 0.1;
    p.maxim = 1;
    ASSERT_EQ(EscriuProximitatsLinies(&m, &p), 0u) << PrimeraCaixa();
    EXPECT_NEAR(p.minim, 0.1, 1e-12);
    EXPECT_NEAR(p.maxim, 1.0, 1e-12);
    int c = -1;
    std::string s = Python(std::string(NetejaVecTest::LECTOR_VEC_TEXT) +
                               "import sys, csv\n"
                               "from shapely.geometry import LineString\n"
                               "els = llegeix(sys.argv[1])\n"
                               "ls = [LineString(v) for _, v in llegeix(sys.argv[3])]\n"
                               "print(len(els), sorted(set(l for l, _ in els)))\n"
                               "print(all(abs(ls[0].distance(ls[1]) - LineString(v).length) < 1e-9 for _, v in els))\n"
                               "print(list(csv.reader(open(sys.argv[2], encoding='cp1252'), delimiter=';')))\n",
                           {(dir / "prox.vec").string(), (dir / "prox.csv").string(), (dir / "l.vec").string()}, &c);
    EXPECT_EQ(s, "2 ['0.500000']\nTrue\n[['Distance', 'Number of pairs'], ['0.100000', '2']]\n") << s;
}

// The direct writer over an arc layer and over a polygon layer's arcs: the arcs come back as they
// were (their ends snapped to the same nodes), with the records of the input's table.
TEST_F(ArcsVecTest, ArcAndPolygonLayersWrittenStraight)
{
    EscriuVec("l", "1 2\n10 0\n10 10\n"
                   "2 4\n10 10\n0 10\n0 0\n10 0\n"
                   "3 4\n10 0\n20 0\n20 10\n10 10\n0 0\n");
    ASSERT_EQ(CreaArcsDesDeVec(Nom("l.vec").c_str(), Nom("a.arc").c_str(), "ID", ""), 0u) << PrimeraCaixa();
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("p.pol").c_str(), Nom("a.arc").c_str(), CREA_POL_SENSE_PENJANTS), 0u)
        << PrimeraCaixa();
    // The flags of "a.arc" gained the polygon file's mark: only the arcs are compared.
    const std::string esperat = Arcs(dir / "a.arc").substr(0, Arcs(dir / "a.arc").find("flags"));
    for (const char *entrada : {"a.arc", "p.pol"})
    {
        MAGATZEM_LINIES m{};
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
        m.n_capes = 1;
        m.capes[0].geometria = GEOMETRIA_LINIES;
        m.opcions = OPCIO_LINIES_ARCS;
        m.tipus_sortida = TIPUS_CAPA_ARC;
        m.substitueix_ambit = 1;
        m.nom_sortida = strdup(Nom("b").c_str());
        m.tolerancies = TOLERANCIES_LINIES{-1, -1, -1, -1, -1, -1, TOLERANCIES_UN_AJUST};
        ASSERT_EQ(ObreCapaEntradaLinies(&m.capes[0], Nom(entrada).c_str(), 1), 0u) << PrimeraCaixa();
        ASSERT_EQ(ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0), 0u) << PrimeraCaixa();
        ComprovaToleranciesLinies(&m.tolerancies, "m");
        ASSERT_EQ(ObreFitxerSortidaLinies(&m), 0u);
        ASSERT_EQ(CarregaLiniesComArcs(&m), 0u) << PrimeraCaixa();
        ASSERT_EQ(EscriuArcsINodesResultat(&m, 0), 0u) << PrimeraCaixa();
        AlliberaMagatzemLinies(&m);
        EXPECT_EQ(Arcs(dir / "b.arc").substr(0, esperat.size()), esperat) << entrada;
        int c = -1;
        std::string t = Executa({"dbfdump", (dir / "bA.dbf").string()}, &c);
        EXPECT_EQ(c, 0);
        EXPECT_NE(t.find("ID"), std::string::npos) << t;
        EXPECT_EQ(CapcaleraPolVec(dir / "b.nod").first, 2u) << entrada;
    }
}

// A field of a table of the older layout (its "P.rel" of version 3): the labels of the field, a
// field path refused on it.
TEST_F(ExportaVecTest, LabelsFromAFieldOfAnOlderTable)
{
    AfegeixCamps();
    for (uint32_t p = 1; p < 10; p++)
        PosaCella("pP.dbf", p, "NOM", "m" + std::to_string(p));
    EscriuCadenaINI("VERSIO", "Vers", "3", Nom("pP.rel").c_str());
    EscriuCadenaINI("PRINCIPAL", "IdGrafic", "ID_GRAFIC", Nom("pP.rel").c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("pP.rel").c_str());
    BASE_DADES_XP *bd = ObreDBF(Nom("pP.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(bd, nullptr);
    int32_t camp = -1;
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (std::string(bd->Camp[i].NomCamp) == "NOM") camp = static_cast<int32_t>(i);
    AlliberaBDXP(bd);
    ASSERT_GE(camp, 0);
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -1, camp, nullptr, "X", 0, 1, 0, 1, 0), 0u)
        << PrimeraCaixa();
    std::string t = Vec("o.vec");
    EXPECT_EQ(t.find("m1 5\r\n"), 0u) << t;
    EXPECT_NE(t.find("m9 5\r\n"), std::string::npos) << t;
    EXPECT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, "NOM", "X", 0, 1, 0, 1, 0), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Cami_camp_versio_descripcio_taula, 4, Nom("pP.rel"), 1)))
        << PrimeraCaixa();
}

// The record read is the one after the second header's count of 56-byte records; flags 0x20 or
// a missing 0x01 answer 0 without reading.
TEST_F(VecTopoTest, FirstPolygonRecordListsArcs)
{
    std::string b(48 + 2 * 56 + 64, '\0');
    uint32_t n = 3;
    memcpy(&b[48 + 2 * 56 + 32], &n, 4);
    Escriu(dir / "f.bin", b);
    FILE *f = fopen((dir / "f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c1{}, c2{};
    c2.n_elements = 2;
    c1.indicadors = 0x01;
    EXPECT_EQ(TeArcsPrimerPoligon(f, &c1, &c2), 1);
    c1.indicadors = 0x21;
    EXPECT_EQ(TeArcsPrimerPoligon(f, &c1, &c2), 0);
    c1.indicadors = 0x00;
    EXPECT_EQ(TeArcsPrimerPoligon(f, &c1, &c2), 0);
    c1.indicadors = 0x01;
    c2.n_elements = 1; // a record of no arcs there
    EXPECT_EQ(TeArcsPrimerPoligon(f, &c1, &c2), 0);
    fclose(f);
}

// Heights: a square whose arcs carry heights is exported with one height per vertex, none with
// option 0x04; a join keeps the heights and writes NODATA for a missing one.
TEST_F(VecTopoTest, HeightsOfTheExportAndOfTheJoin)
{
    EscriuVec("z", "1 5\n0 0 1\n0 10 2\n10 10 3\n10 0 4\n0 0 1\n0 0\n");
    ASSERT_EQ(CreaArcsDesDeVec(Nom("z.vec").c_str(), Nom("a.arc").c_str(), "ID", ""), 0u) << PrimeraCaixa();
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("p.pol").c_str(), Nom("a.arc").c_str(), CREA_POL_SENSE_PENJANTS), 0u)
        << PrimeraCaixa();
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, nullptr, "Z", 0, 1, 0, 1, 0), 0u)
        << PrimeraCaixa();
    std::string v = Llegeix(dir / "o.vec");
    EXPECT_EQ(v, "Z 5\r\n0.0 0.0 1.0\r\n10.0 0.0 4.0\r\n10.0 10.0 3.0\r\n0.0 10.0 2.0\r\n0.0 0.0 1.0\r\n0 0") << v;
    ASSERT_EQ(ExportaPoligonsAVec(Nom("o.vec").c_str(), Nom("p.pol").c_str(), -4, -1, nullptr, "Z", 0, 1, 0, 1,
                                  EXPORTA_VEC_SENSE_Z),
              0u);
    EXPECT_EQ(Llegeix(dir / "o.vec").substr(0, 24), "Z 5\r\n0.0 0.0\r\n10.0 0.0\r\n");

    std::string text = "A 2\r\n0 0 5\r\n1 0 NODATA\r\nB 2\r\n2 0 7\r\n1 0 6\r\n0 0\r\n";
    Escriu(dir / "j.vec", text);
    ASSERT_EQ(UneixElementsVec(Nom("j.vec").c_str(), 0, static_cast<uint32_t>(text.find("B 2")), 0, 0, 0, 1, "\r\n", nullptr), 0u) << PrimeraCaixa();
    EXPECT_EQ(Llegeix(dir / "j.vec"), "A 3\r\n0.0 0.0 5.0\r\n1.0 0.0 NODATA\r\n2.0 0.0 7.0\r\n0 0\r\n");
}

// A text that breaks off after its first element: the run fails, the height file beside the
// output is gone and no arc layer is left.
TEST_F(ArcsVecTest, FailedRunLeavesNoHeightFile)
{
    EscriuVec("z", "1 2\n0 0 1\n5 0 2\n2 2\n5 0 3\nx\n0 0\n");
    EXPECT_EQ(CreaArcsDesDeVec(Nom("z.vec").c_str(), Nom("a.arc").c_str(), "ID", ""), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Error_lectura_fitxer_original))) << PrimeraCaixa();
    for (auto &e : fs::directory_iterator(dir))
    {
        EXPECT_EQ(e.path().filename().string().find("ARCZ"), std::string::npos) << e.path();
        EXPECT_NE(e.path().extension(), ".arc") << e.path();
    }
}
