// Import of point shapefiles written by pyshp: the ".pnt" read back field by field, its table
// read by shapelib's dbfdump, heights and their absence, the selection's shapes only, and the
// refusals that leave no layer (and an earlier layer as it was).
#include "helpers/topo_fixture.h"

#include "general/file_system.h"
#include "rel/polygon_arc_source.h"
#include "shp/shapefile_import.h"
#include "shp/selection_records.h"
#include "topo/polygon_emancipation.h"
#include "vector/node_file_check.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Each test works in one temporary folder. Python or the shapelib tools write a source there,
// Importa converts it, and the reading helpers or outside programs inspect the files that the
// import left.
class ShapefileImportTest : public TopoTest
{
  protected:
    // Runs a pyshp script in which d is the test folder with its closing slash, so a script can
    // write d + 'name'. The function returns void because ASSERT_EQ needs that.
    void Escriptor(const std::string &cos)
    {
        // Starts at -1 so that a script that never ran does not pass for one that ended with 0.
        int codi = -1;
        Python("import shapefile\nd = r'" + dir.string() + "/'\n" + cos, {}, &codi);
        ASSERT_EQ(0, codi);
    }

    // Imports shapefile `nom` of the folder into `resultat`; the result code.
    int Importa(const char *nom, const char *resultat, const char *extensio = nullptr,
                const SELECCIO_OBJECTES *s = nullptr, uint8_t extra = 0, uint8_t pol = 0)
    {
        // CAPA_SHAPEFILE holds plain pointers, so these strings must live until the conversion has
        // returned. The result name is put on the heap because it is released with free, as it
        // also is when the import supplies the name itself. A null extension lets the import
        // choose one from the type of the shapes.
        std::string shp = Nom(nom), res = Nom(resultat);
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = shp.data();
        capa.nom_resultat = strdup(res.c_str());
        capa.extensio_resultat = extensio;
        capa.escala = 1.0;
        int r = ConverteixShapefileATopologia(&capa, extra, pol, s);
        free(capa.nom_resultat);
        return r;
    }

    // The coordinates are interleaved: point i has its x at 2 * i and its y at 2 * i + 1.
    struct PUNTS
    {
        CAPCALERA_VECTOR cap{};
        std::vector<double> xy;
    };
    // The points follow the header directly, so they are read from where the header's reader
    // leaves the stream. A missing file is recorded as a failure and gives an empty result, which
    // lets the calling test go on without a null stream.
    PUNTS LlegeixPnt(const char *nom)
    {
        PUNTS p;
        FILE *f = fopen((dir / nom).c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return p;
        EXPECT_EQ(0, LlegeixCapcaleraVector(f, "pnt", &p.cap));
        p.xy.resize(2 * p.cap.n_elements);
        EXPECT_EQ(p.xy.size(), fread(p.xy.data(), sizeof(double), p.xy.size(), f));
        fclose(f);
        return p;
    }

    // With -m dbfdump prints one field to a line, the form that Registres below takes apart.
    std::string DbfDump(const char *nom) { return Executa({"dbfdump", "-m", (dir / nom).string()}); }

    // Tells whether nothing in the folder starts with base. Being a prefix test, it covers tables
    // and relation files such as "resT.dbf" too, but it would also count a source file, so sources
    // and results need names that begin differently.
    bool CapFitxerDe(const char *base)
    {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(base, 0) == 0) return false;
        return true;
    }
};
} // namespace

TEST_F(ShapefileImportTest, PointsAndMultipointsTakeTheirShapesRecords)
{
    // Three shapes and three records: a multipoint of three points, a null shape between the two
    // others and a multipoint of one point. A record matched by counting points instead of shapes
    // would give the wrong texts.
    Escriptor("w = shapefile.Writer(d + 'p', shapeType=shapefile.MULTIPOINT)\n"
              "w.field('NOM', 'C', 10)\n"
              "w.field('ID_GRAFIC', 'N', 5)\n"
              "w.field('V', 'F', 12, 3)\n"
              "w.multipoint([[1, 2], [3, 4], [5, 6]]); w.record('tres', 7, 1.5e3)\n"
              "w.null(); w.record('nul', 8, None)\n"
              "w.multipoint([[10, 20]]); w.record('un', 9, -2.25)\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("p", "res"));
    EXPECT_TRUE(Caixes().empty());
    PUNTS p = LlegeixPnt("res.pnt");
    // 3 points, none from the null shape and 1 more make 4 elements.
    EXPECT_EQ(4u, p.cap.n_elements);
    EXPECT_EQ(0, p.cap.indicadors);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6, 10, 20}), p.xy);
    EXPECT_DOUBLE_EQ(1, p.cap.envolupant.MinX);
    EXPECT_DOUBLE_EQ(10, p.cap.envolupant.MaxX);
    EXPECT_DOUBLE_EQ(20, p.cap.envolupant.MaxY);

    // Read by shapelib: ID_GRAFIC from 0, the shapefile's own ID_GRAFIC renamed, 'F' in fixed
    // notation with its decimals, the null shape's record skipped.
    std::string t = DbfDump("resT.dbf");
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC: 0")) << t;
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC: 3")) << t;
    EXPECT_EQ(std::string::npos, t.find("nul")) << t;
    // The record is repeated for each point of its shape, so "tres" must turn up three times.
    size_t tres = 0;
    for (size_t i = t.find("tres"); i != std::string::npos; i = t.find("tres", i + 1))
        tres++;
    EXPECT_EQ(3u, tres) << t;
    EXPECT_NE(std::string::npos, t.find("1500.000")) << t;
    EXPECT_NE(std::string::npos, t.find("-2.250")) << t;
    // The header listing shows the field definitions: the source's ID_GRAFIC has become ID_GRAFIC2
    // and no field is left with type F.
    std::string h = Executa({"dbfdump", "-h", (dir / "resT.dbf").string()});
    EXPECT_NE(std::string::npos, h.find("ID_GRAFIC2")) << h;
    EXPECT_EQ(std::string::npos, h.find("Type=F")) << h;

    // The layer's ".rel" reads with configparser and carries the title.
    std::string rel = Python("import configparser\nc = configparser.ConfigParser(strict=False)\n"
                             "c.read(r'" +
                             (dir / "resT.rel").string() +
                             "', encoding='cp1252')\n"
                             "print([k for s in c.sections() for k, v in c[s].items() if 'p.shp' in v])\n");
    EXPECT_NE(std::string::npos, rel.find("title")) << rel;
}

// A floating field wider than a number's text: the value keeps its width, right-aligned.
TEST_F(ShapefileImportTest, FloatingFieldsWiderThanANumbersText)
{
    Escriptor("w = shapefile.Writer(d + 'p', shapeType=shapefile.POINT)\n"
              "w.field('W', 'F', 114, 3)\n"
              "w.point(1, 2); w.record(2.5)\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("p", "res"));
    EXPECT_TRUE(Caixes().empty());
    std::string t = DbfDump("resT.dbf");
    EXPECT_NE(std::string::npos, t.find("2.500")) << t;
}

TEST_F(ShapefileImportTest, HeightsAndTheNoDataHeight)
{
    // Two files, one with a real height and one no-data height, the other with nothing but a
    // height of 0. By the shapefile convention a value below -1e38 means no data, which is why
    // -1e39 is used.
    Escriptor("w = shapefile.Writer(d + 'z', shapeType=shapefile.POINTZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.pointz(1, 2, 5.5); w.record(1)\n"
              "w.pointz(3, 4, -1e39); w.record(2)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'z0', shapeType=shapefile.POINTZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.pointz(1, 2, 0); w.record(1)\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("z", "rz"));
    ASSERT_EQ(0, Importa("z0", "rz0"));
    // A height of 0 on its own does not give the layer a 3D section: the header's flags stay 0.
    EXPECT_EQ(0, LlegeixPnt("rz0.pnt").cap.indicadors);
    PUNTS p = LlegeixPnt("rz.pnt");
    ASSERT_EQ(INDICADOR_SECCIO_3D, p.cap.indicadors);
    FILE *f = fopen((dir / "rz.pnt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The reader needs the number of points to find the section, which lies after the points
    // themselves.
    ASSERT_EQ(0, PosicionaSeccio3DPunts(f, 2));
    double minim = 0, maxim = 0;
    REGISTRE_3D *r = LlegeixRegistres3DPunts(f, 2, &minim, &maxim);
    ASSERT_NE(nullptr, r);
    // A point with a height has codi_nz 1 and the value in z_min. The no-data point has codi_nz 0
    // and an offset with all its bits set.
    EXPECT_EQ(1, r[0].codi_nz);
    EXPECT_DOUBLE_EQ(5.5, r[0].z_min);
    EXPECT_EQ(0, r[1].codi_nz);
    EXPECT_EQ(0xFFFFFFFFu, r[1].offset_z);
    free(r);
    fclose(f);
}

// The measure 7 is not carried into the layer. The import succeeds all the same, with one message
// and the point in place.
TEST_F(ShapefileImportTest, MeasuresAreOnlyReported)
{
    Escriptor("w = shapefile.Writer(d + 'm', shapeType=shapefile.POINTM)\n"
              "w.field('A', 'N', 3)\n"
              "w.pointm(1, 2, 7); w.record(1)\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("m", "rm"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(7895), Caixes()[0]);
    EXPECT_EQ(1u, LlegeixPnt("rm.pnt").cap.n_elements);
}

TEST_F(ShapefileImportTest, TheSelectionsShapesOnly)
{
    Escriptor("w = shapefile.Writer(d + 's', shapeType=shapefile.POINT)\n"
              "w.field('K', 'C', 4)\n"
              "for i in range(5):\n"
              "    w.point(i, i); w.record('k%d' % i)\n"
              "w.close()\n");
    // Two entries, for shapes 1 and 3 counted from 0. They must be in rising order, as the last
    // part of this test shows.
    OBJECTE_SELECCIONAT llista[2] = {{0, 0, 0, 1, 1, 0}, {0, 0, 0, 3, 3, 0}};
    SELECCIO_OBJECTES s{};
    s.llista = llista;
    s.n_objectes = 2;
    ASSERT_EQ(0, Importa("s", "rs", nullptr, &s));
    // Point i was written at (i, i), so the coordinates tell directly which shapes came through.
    PUNTS p = LlegeixPnt("rs.pnt");
    EXPECT_EQ((std::vector<double>{1, 1, 3, 3}), p.xy);
    std::string t = DbfDump("rsT.dbf");
    EXPECT_NE(std::string::npos, t.find("k1")) << t;
    EXPECT_NE(std::string::npos, t.find("k3")) << t;
    EXPECT_EQ(std::string::npos, t.find("k2")) << t;

    // The extract context of the imported layer.
    CONTEXT_SELECCIO ctx{};
    // The context takes the layer's base name without extension and the extension separately. Its
    // calls go in the order prepare, open, close, free.
    std::string base = Nom("rs");
    ctx.base_entrada = base.data();
    ctx.tipus_entrada = ".pnt";
    ASSERT_EQ(0, PreparaContextSeleccio(&ctx));
    EXPECT_EQ(2u, ctx.n_elements);
    EXPECT_STREQ(".pnt", ctx.tipus_sortida);
    EXPECT_NE(nullptr, ctx.taula);
    EXPECT_EQ(1u, ctx.capacitat_vertexs);
    ASSERT_EQ(0, ObreFitxersContextSeleccio(&ctx, "rb"));
    // The stream is kept in f_arcs for a point layer too, and closing sets it back to null.
    EXPECT_NE(nullptr, ctx.f_arcs);
    TancaFitxersContextSeleccio(&ctx);
    EXPECT_EQ(nullptr, ctx.f_arcs);
    AlliberaContextSeleccio(&ctx);

    // Entries that go down are refused before anything is written.
    std::swap(llista[0], llista[1]);
    // The boxes recorded so far are cleared so that the list below holds just those of the refused
    // import.
    KxGravadoraBuida();
    EXPECT_EQ(1, Importa("s", "rs2", nullptr, &s));
    EXPECT_EQ(std::vector<std::string>{Msg(7473)}, Caixes());
    EXPECT_TRUE(CapFitxerDe("rs2"));
}

TEST_F(ShapefileImportTest, RefusalsLeaveNoLayerAndKeepAnEarlierOne)
{
    // "p" is sound, "buit" has a table but no shapes and "mp" is of a type that is refused. "curt"
    // is "p" with its table cut to 20 bytes, less than the 32 bytes of a .dbf header.
    Escriptor("w = shapefile.Writer(d + 'p', shapeType=shapefile.POINT)\n"
              "w.field('A', 'N', 3)\n"
              "w.point(1, 2); w.record(1)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'buit', shapeType=shapefile.POINT)\n"
              "w.field('A', 'N', 3)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'mp', shapeType=shapefile.MULTIPATCH)\n"
              "w.field('A', 'N', 3)\n"
              "w.multipatch([[[0, 0, 1], [1, 0, 1], [0, 1, 2]]], partTypes=[shapefile.TRIANGLE_STRIP])\n"
              "w.record(1)\n"
              "w.close()\n"
              "import shutil\n"
              "shutil.copy(d + 'p.shp', d + 'curt.shp'); shutil.copy(d + 'p.shx', d + 'curt.shx')\n"
              "open(d + 'curt.dbf', 'wb').write(open(d + 'p.dbf', 'rb').read()[:20])\n");
    // 150 bytes are more than the 100 of a shapefile header, so these files are refused for what
    // they contain and not for being too short.
    Escriu(dir / "brossa.shp", std::string(150, 'x'));
    Escriu(dir / "brossa.shx", std::string(150, 'x'));
    struct
    {
        const char *shp;
        const char *ext;
        uint16_t missatge;
    } casos[] = {{"p", ".arc", 49}, {"buit", nullptr, 7881}, {"mp", nullptr, 508}, {"brossa", nullptr, 128}};
    // "p" is a good source here and fails because ".arc" is asked of points. The other three fail
    // with the extension left open.
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.shp);
        KxGravadoraBuida();
        EXPECT_EQ(1, Importa(c.shp, "r", c.ext));
        ASSERT_FALSE(Caixes().empty());
        // The first 12 characters identify the message, and the check leaves open what the box
        // says after them.
        EXPECT_EQ(Msg(c.missatge).substr(0, 12), Caixes()[0].substr(0, 12));
        EXPECT_TRUE(CapFitxerDe("r"));
    }
    // A table that cannot be read: an earlier layer of the name stays as it was.
    ASSERT_EQ(0, Importa("p", "vell"));
    std::string abans = Llegeix(dir / "vell.pnt");
    KxGravadoraBuida();
    EXPECT_EQ(1, Importa("curt", "vell"));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(abans, Llegeix(dir / "vell.pnt"));
    // Counting the names that start with "vell" shows that the failed import neither removed a
    // file of the layer nor left another one beside it.
    size_t fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        fitxers += e.path().filename().string().rfind("vell", 0) == 0;
    EXPECT_EQ(3u, fitxers); // vell.pnt, vellT.dbf, vellT.rel
}

namespace
{
// The records of a ".dbf" as dbfdump -m prints them: one map of field to value per record.
std::vector<std::map<std::string, std::string>> Registres(const std::string &dump)
{
    std::vector<std::map<std::string, std::string>> r;
    size_t i = 0;
    while (i < dump.size())
    {
        // The last line may come without a line feed. It is then taken to the end of the text, and
        // i is set to the size so that the loop ends.
        size_t fi = dump.find('\n', i);
        std::string linia = dump.substr(i, fi == std::string::npos ? std::string::npos : fi - i);
        i = fi == std::string::npos ? dump.size() : fi + 1;
        if (linia.rfind("Record:", 0) == 0)
            r.emplace_back();
        else if (!r.empty())
        {
            // The line is split at its first colon, so a value that holds colons itself stays
            // whole. Lines without a colon are passed over.
            size_t dos = linia.find(':');
            if (dos == std::string::npos) continue;
            std::string valor = linia.substr(dos + 1);
            // Blanks are trimmed from both ends. For a blank value find_first_not_of gives npos,
            // which erases the whole text, and the second erase then starts at 0 on an empty
            // string.
            valor.erase(0, valor.find_first_not_of(' '));
            valor.erase(valor.find_last_not_of(' ') + 1);
            r.back()[linia.substr(0, dos)] = valor;
        }
    }
    return r;
}
} // namespace

TEST_F(ShapefileImportTest, PolygonsOverTheirOwnArcs)
{
    // shapelib's tools: a clockwise square with a counter-clockwise hole, a null shape, a second
    // square.
    std::string shp = (dir / "pol").string(), dbf = (dir / "pol.dbf").string();
    ASSERT_EQ("", Executa({"shpcreate", shp, "polygon"}));
    // The ring goes up the left side first, which is clockwise, and "+" starts the next part, the
    // hole from 4 to 6 in the other direction. The direction is what tells an outer ring from a
    // hole in a shapefile.
    Executa({"shpadd", shp, "0", "0", "0", "10", "10", "10", "10", "0", "0", "0",
             "+",      "4", "4", "6", "4", "6",  "6",  "4",  "6",  "4", "4"});
    // Without vertices shpadd adds a null shape. It still has a record, "nul", which must not
    // shift the record of the square after it.
    Executa({"shpadd", shp});
    Executa({"shpadd", shp, "20", "0", "20", "1", "21", "1", "21", "0", "20", "0"});
    Executa({"dbfcreate", dbf, "-s", "NOM", "8", "-n", "AREA", "6", "0"});
    for (const char *nom : {"forat", "nul", "quadrat"})
        Executa({"dbfadd", dbf, nom, "7"});
    ASSERT_EQ(0, Importa("pol", "rp"));
    EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);

    FILE *f = fopen((dir / "rp.pol").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "pol", &cap));
    fclose(f);
    // Polygon 0 comes first in the layer, so the two shapes that are not null give 3 elements.
    EXPECT_EQ(3u, cap.n_elements);
    EXPECT_EQ(0x20, cap.indicadors);

    auto p = Registres(DbfDump("rpP.dbf"));
    ASSERT_EQ(3u, p.size());
    // Polygon 0 has no shape behind it, so the fields from the source are null in its record.
    EXPECT_EQ("0", p[0]["ID_GRAFIC"]);
    EXPECT_EQ("(NULL)", p[0]["NOM"]);
    EXPECT_EQ("1", p[1]["ID_GRAFIC"]);
    EXPECT_EQ("forat", p[1]["NOM"]);
    // The area is 10 * 10 minus the hole's 2 * 2, giving 96, but the perimeter adds both rings, 40
    // + 8 = 48. The vertex count adds them too, 5 + 5 with the closing vertices.
    EXPECT_DOUBLE_EQ(96.0, std::stod(p[1]["AREA"]));
    EXPECT_DOUBLE_EQ(48.0, std::stod(p[1]["PERIMETRE"]));
    EXPECT_EQ("2", p[1]["N_ARCS"]);
    // One outer ring: the hole is no polygon of its own.
    EXPECT_EQ("1", p[1]["N_POLIG"]);
    EXPECT_EQ("10", p[1]["N_VERTEXS"]);
    EXPECT_EQ("quadrat", p[2]["NOM"]);
    EXPECT_DOUBLE_EQ(1.0, std::stod(p[2]["AREA"]));
    // The shapefile's own AREA takes a unique name.
    EXPECT_EQ("7", p[1]["AREA2"]);

    auto a = Registres(DbfDump("rpA.dbf"));
    // One arc for each ring: the outer ring and the hole of the first shape, and the ring of the
    // last.
    EXPECT_EQ(3u, a.size());
    auto n = Registres(DbfDump("rpN.dbf"));
    EXPECT_EQ(3u, n.size()); // each ring closes on one node

    // With the extra identifier and the polygon flag: the polygon number in a field of its own,
    // header bit 0x08.
    ASSERT_EQ(0, Importa("pol", "rx", nullptr, nullptr, 1, 1));
    auto x = Registres(DbfDump("rxP.dbf"));
    ASSERT_EQ(3u, x.size());
    EXPECT_EQ("2", x[2]["ID_GRAFIC2"]) << DbfDump("rxP.dbf");
    f = fopen((dir / "rx.pol").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "pol", &cap));
    fclose(f);
    // The polygon flag adds 0x08 to the 0x20 that the first import had, giving 0x28.
    EXPECT_EQ(0x28, cap.indicadors);

    // The arc lists: the outer ring flagged 3, the hole 2.
    std::string pol = Llegeix(dir / "rp.pol");
    uint32_t offset = 0;
    // The file starts with a 48-byte header, followed by 8 bytes for each of the 3 arcs and then
    // 64-byte polygon records. Skipping the record of polygon 0 and going 44 bytes into the next,
    // at 48 + 24 + 64 + 44 = 180, gives the offset of polygon 1's arc list.
    memcpy(&offset, pol.data() + 48 + 8 * 3 + 64 + 44, 4);
    ASSERT_LT(offset + 10u, pol.size());
    // An entry of the list takes 5 bytes, the flag first, so the second arc's flag is at offset +
    // 5. The assertion above makes sure that both entries lie inside the file.
    EXPECT_EQ(3, pol[offset]);
    EXPECT_EQ(2, pol[offset + 5]);
    // The record's word at +40 counts the outer rings too.
    uint32_t exteriors = 0;
    memcpy(&exteriors, pol.data() + 48 + 8 * 3 + 64 + 40, 4);
    EXPECT_EQ(1u, exteriors);
}

// Areas in map coordinates are taken from each ring's least x and y: a square of 1 cm keeps its
// 1e-4 square metres and a triangle its area to the last digits.
TEST_F(ShapefileImportTest, AreasInMapCoordinatesKeepTheirPrecision)
{
    std::string shp = (dir / "m").string(), dbf = (dir / "m.dbf").string();
    ASSERT_EQ("", Executa({"shpcreate", shp, "polygon"}));
    // Products of these coordinates are about 1.8e12, where neighbouring doubles are some 2.4e-4
    // apart. That is more than the 1e-4 of the whole square, so an area summed from the full
    // coordinates would be lost in rounding.
    Executa({"shpadd", shp, "400010.37", "4600000.71", "400010.37", "4600000.72", "400010.38", "4600000.72",
             "400010.38", "4600000.71", "400010.37", "4600000.71"});
    Executa({"shpadd", shp, "400000.123", "4600000.456", "400000.7", "4600001.8", "400001.5", "4600000.9",
             "400000.123", "4600000.456"});
    Executa({"dbfcreate", dbf, "-n", "K", "4", "0"});
    for (const char *k : {"1", "2"})
        Executa({"dbfadd", dbf, k});
    ASSERT_EQ(0, Importa("m", "rm"));
    std::string pol = Llegeix(dir / "rm.pol");
    // Reads the area straight from the file, as the double at byte 56 of polygon p's 64-byte
    // record. The layer has 2 arcs, hence 8 * 2. Polygon 0 is the first record, so the shapes are
    // 1 and 2.
    auto area = [&](uint32_t p)
    {
        double a = 0;
        memcpy(&a, pol.data() + 48 + 8 * 2 + 64 * p + 56, 8);
        return a;
    };
    // The exact areas of the same coordinates, each taken from its first vertex.
    const double x0 = 400010.37, y0 = 4600000.71, x1 = 400010.38, y1 = 4600000.72;
    EXPECT_NEAR((x1 - x0) * (y1 - y0), area(1), 1e-12);
    const double ax = 400000.123, ay = 4600000.456, bx = 400000.7 - ax, by = 4600001.8 - ay,
                 cx = 400001.5 - ax, cy = 4600000.9 - ay;
    // The formula gives about -0.797 for this clockwise triangle, while the file holds the area as
    // positive, hence the minus sign.
    EXPECT_NEAR(0.5 * (bx * cy - cx * by), -area(2), 1e-9);
}

TEST_F(ShapefileImportTest, PolylinePartsBecomeArcs)
{
    // The first shape has two parts, one with a repeated vertex and one with a no-data height. The
    // second shape is a single part whose two vertices are equal, so it has no length.
    Escriptor("w = shapefile.Writer(d + 'l', shapeType=shapefile.POLYLINEZ)\n"
              "w.field('NOM', 'C', 6)\n"
              "w.linez([[[0, 0, 1], [1, 0, 2], [1, 0, 2], [2, 0, 3]], [[5, 5, 1], [6, 6, -1e39]]])\n"
              "w.record('dues')\n"
              "w.linez([[[9, 9, 4], [9, 9, 4]]])\n"
              "w.record('curta')\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("l", "rl"));
    // pyshp writes measures beside the heights: only reported.
    EXPECT_EQ(std::vector<std::string>{Msg(7895)}, Caixes());
    auto a = Registres(DbfDump("rlA.dbf"));
    // Two parts and one part make three arcs.
    ASSERT_EQ(3u, a.size());
    EXPECT_EQ("0", a[0]["ID_GRAFIC"]);
    EXPECT_EQ("3", a[0]["N_VERTEXS"]); // the repeated vertex dropped
    // Both parts of the first shape carry its record, so the second arc is still "dues".
    EXPECT_EQ("dues", a[1]["NOM"]);
    EXPECT_EQ("2", a[2]["N_VERTEXS"]);
    EXPECT_DOUBLE_EQ(2.0, std::stod(a[0]["LONG_ARC"]));
    // No two arc ends coincide, so three arcs give six nodes. That includes the last arc, whose
    // ends are told apart by the tiny shift checked below.
    EXPECT_EQ(6u, Registres(DbfDump("rlN.dbf")).size());

    // The arc of two equal vertices keeps both, the second moved by 5e-06 in x.
    std::string arc = Llegeix(dir / "rl.arc");
    CAPCALERA_VECTOR cap;
    FILE *f = fopen((dir / "rl.arc").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "arc", &cap));
    fclose(f);
    EXPECT_EQ(3u, cap.n_elements);
    EXPECT_EQ(INDICADOR_SECCIO_3D, cap.indicadors);
    uint32_t off = 0;
    // Arc records take 56 bytes after the 48 of the header, and the offset of the vertices lies 36
    // bytes into a record. For arc 2 it is read at 48 + 112 + 36 = 196.
    memcpy(&off, arc.data() + 48 + 2 * 56 + 36, 4);
    double v[4];
    memcpy(v, arc.data() + off, sizeof v);
    // The vertices are stored as x, y pairs, so v[0] and v[2] are the two x values.
    EXPECT_DOUBLE_EQ(9.0, v[0]);
    EXPECT_DOUBLE_EQ(9.0 + 5e-06, v[2]);
}

// The arcs and the polygons of a polygon layer take their places together: when the polygons
// cannot take theirs, the earlier arcs stay as they were too.
TEST_F(ShapefileImportTest, ArcsAndPolygonsReplaceAnEarlierLayerTogether)
{
    // "u" has one polygon and "d" has two, so the files of the two layers cannot be mistaken for
    // each other.
    std::string u = (dir / "u").string(), d = (dir / "d").string();
    Executa({"shpcreate", u, "polygon"});
    Executa({"shpadd", u, "0", "0", "0", "1", "1", "1", "0", "0"});
    Executa({"dbfcreate", u + ".dbf", "-n", "K", "3", "0"});
    Executa({"dbfadd", u + ".dbf", "1"});
    Executa({"shpcreate", d, "polygon"});
    Executa({"shpadd", d, "0", "0", "0", "2", "2", "2", "0", "0"});
    Executa({"shpadd", d, "5", "0", "5", "1", "6", "1", "5", "0"});
    Executa({"dbfcreate", d + ".dbf", "-n", "K", "3", "0"});
    Executa({"dbfadd", d + ".dbf", "1"});
    Executa({"dbfadd", d + ".dbf", "2"});
    ASSERT_EQ(0, Importa("u", "vell"));
    // The earlier files are kept as whole contents, so the check after the failed import is byte
    // for byte and not just that the files exist.
    const std::string arc = Llegeix(dir / "vell.arc"), nod = Llegeix(dir / "vell.nod"),
                      pol = Llegeix(dir / "vell.pol");
    // A name the polygons' table cannot take.
    fs::remove(dir / "vellP.dbf");
    // A folder under the table's name cannot be replaced by a file. The arcs could still be
    // written, and that is what makes this the case where half a layer might be left.
    fs::create_directory(dir / "vellP.dbf");
    ReiniciaCaixesMissatge();
    EXPECT_EQ(1, Importa("d", "vell"));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(arc, Llegeix(dir / "vell.arc"));
    EXPECT_EQ(nod, Llegeix(dir / "vell.nod"));
    EXPECT_EQ(pol, Llegeix(dir / "vell.pol"));
    // Nothing whose name starts with "~" may stay in the folder, neither after this failure nor
    // after the success below.
    EXPECT_TRUE(CapFitxerDe("~"));
    // With the name free again the new layer takes its place whole.
    fs::remove(dir / "vellP.dbf");
    ASSERT_EQ(0, Importa("d", "vell"));
    // Polygon 0 and the two polygons of "d".
    EXPECT_EQ(3u, Registres(DbfDump("vellP.dbf")).size());
    EXPECT_NE(arc, Llegeix(dir / "vell.arc"));
    EXPECT_TRUE(CapFitxerDe("~"));
}

// Two shapes but one record. The missing record is found during the import, which must end with a
// single box and without a file of the new layer.
TEST_F(ShapefileImportTest, PolygonTableShorterThanItsShapes)
{
    std::string shp = (dir / "c").string(), dbf = (dir / "c.dbf").string();
    Executa({"shpcreate", shp, "polygon"});
    Executa({"shpadd", shp, "0", "0", "0", "1", "1", "1", "0", "0"});
    Executa({"shpadd", shp, "5", "0", "5", "1", "6", "1", "5", "0"});
    Executa({"dbfcreate", dbf, "-n", "K", "3", "0"});
    Executa({"dbfadd", dbf, "1"});
    EXPECT_EQ(1, Importa("c", "rc"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("(1)")) << Caixes()[0];
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(480))) << Caixes()[0];
    EXPECT_TRUE(CapFitxerDe("rc"));
}

TEST_F(ShapefileImportTest, AStyleBesideTheShapefileBecomesTheLayersSymbolisation)
{
    Escriptor("w = shapefile.Writer(d + 'vies', shapeType=shapefile.POLYLINE)\n"
              "w.field('TIPUS', 'C', 6)\n"
              "w.line([[[0, 0], [1, 1]]]); w.record('a')\n"
              "w.close()\n");
    Escriu(
        dir / "vies.sld",
        "<?xml version=\"1.0\"?>\n<StyledLayerDescriptor xmlns=\"http://www.opengis.net/sld\" "
        "xmlns:ogc=\"http://www.opengis.net/ogc\"><NamedLayer><Name>vies</Name><UserStyle><FeatureTypeStyle>"
        "<Rule><LineSymbolizer><Stroke><CssParameter name=\"stroke-width\">2</CssParameter></Stroke>"
        "</LineSymbolizer></Rule></FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>");
    // The structure is filled by hand here because Importa has no argument for the style's path.
    std::string shp = Nom("vies"), res = Nom("rv"), sld = Nom("vies.sld");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.nom_resultat = strdup(res.c_str());
    capa.cami_estil = sld.data();
    capa.escala = 1.0;
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
    free(capa.nom_resultat);
    EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    // optionxform is replaced because configparser would otherwise turn the keys into lower case,
    // and "GruixLinia" is searched for as written. Interpolation is off so that a percent sign in
    // a value is taken literally.
    std::string claus =
        Python("import configparser\nc = configparser.ConfigParser(strict=False, interpolation=None)\n"
               "c.optionxform = str\n"
               "c.read(r'" +
               (dir / "rvA.rel").string() +
               "', encoding='cp1252')\n"
               "print(dict(c['COLOR_TEXT']))\n");
    // The stroke-width of 2 in the style has become the line width in the relation file of the
    // arcs' table.
    EXPECT_NE(std::string::npos, claus.find("'GruixLinia': '2'")) << claus;
}

// With a projected system in the ".prj" the arcs get their ellipsoidal length, checked with PROJ:
// cs2cs to geographic coordinates, then geod -I on the GRS80 ellipsoid.
TEST_F(ShapefileImportTest, EllipsoidalLengthsAgreeWithProj)
{
    Escriptor("w = shapefile.Writer(d + 'e', shapeType=shapefile.POLYLINE)\n"
              "w.field('A', 'N', 3)\n"
              "w.line([[[430000, 4580000], [431000, 4581000]]]); w.record(1)\n"
              "w.close()\n");
    // PROJ itself writes the definition, in the ESRI form of WKT that ".prj" files use.
    Escriu(dir / "e.prj", Executa({"projinfo", "-q", "--single-line", "-o", "WKT1_ESRI", "EPSG:25831"}));
    ASSERT_EQ(0, Importa("e", "re"));
    auto a = Registres(DbfDump("reA.dbf"));
    ASSERT_EQ(1u, a.size());
    // This has to hold before the field is read, because a[0]["LONG_ARCE"] would create an empty
    // text and std::stod would throw on it.
    ASSERT_TRUE(a[0].count("LONG_ARCE")) << DbfDump("reA.dbf");
    // cs2cs prints each point on its own line with a height after it. awk keeps latitude and
    // longitude and joins both points on one line, which is the input that geod -I takes for the
    // distance between two points.
    std::string geo =
        Executa({"sh", "-c",
                 "printf '430000 4580000\\n431000 4581000\\n' | cs2cs EPSG:25831 EPSG:4258 -f %.12f "
                 "| awk '{printf \"%s %s \", $1, $2}' | geod -I +ellps=GRS80 -f %.6f"});
    geo.erase(geo.find_last_not_of(" \t\r\n") + 1);
    ASSERT_FALSE(geo.empty());
    // geod prints two azimuths and then the distance, so the last word of the line is the length
    // to compare with. Trailing blanks were removed just before, or the search would end on one of
    // them.
    double esperat = std::stod(geo.substr(geo.find_last_of(" \t") + 1));
    EXPECT_NEAR(esperat, std::stod(a[0]["LONG_ARCE"]), 1e-3) << geo;
    // The plane length is kept beside the ellipsoidal one: 1000 in x and 1000 in y give about
    // 1414.214.
    EXPECT_NEAR(std::sqrt(2.0) * 1000, std::stod(a[0]["LONG_ARC"]), 1e-3);
}

// A ".dbf" in code page 850 (language driver 2): its texts arrive in the tables' character set.
TEST_F(ShapefileImportTest, CodePage850TextsAreConverted)
{
    // Byte 29 of a .dbf header is the language driver. The script sets it after pyshp has written
    // the table, so that the file declares the page its text is in.
    Escriptor("w = shapefile.Writer(d + 'oem', shapeType=shapefile.POINT, encoding='cp850')\n"
              "w.field('NOM', 'C', 10)\n"
              "w.point(1, 1); w.record('Catal\\u00e0')\n"
              "w.close()\n"
              "b = bytearray(open(d + 'oem.dbf', 'rb').read())\n"
              "b[29] = 2\n"
              "open(d + 'oem.dbf', 'wb').write(b)\n");
    // Makes sure of the premise: in code page 850 the accented letter is byte 0x85, which stands
    // for another character in 1252.
    ASSERT_NE(std::string::npos, Llegeix(dir / "oem.dbf").find("Catal\x85"));
    ASSERT_EQ(0, Importa("oem", "ro"));
    // Decoded by the language driver the new table declares, the text is the same.
    std::string text =
        Python("import codecs\nb = open(r'" + (dir / "roT.dbf").string() +
               "', 'rb').read()\n"
               "pagina = 'cp850' if b[29] in (2, 10, 14, 16, 18, 20, 22, 26, 29, 37, 55) else 'cp1252'\n"
               "print(codecs.decode(b, pagina).count('Catal\\u00e0'))\n");
    // The page is chosen from the driver that the new table declares, so the test accepts either
    // page as long as text and declaration agree. One match means the word was found once.
    EXPECT_EQ("1\n", text);
}

// The sample shapefiles of r-cran-sf (fetched by tools/install-deps.sh) import without a failure,
// with the element counts pyshp gives: points = vertices of point shapes, arcs = parts, polygons =
// polygon shapes that are not null + 1.
TEST_F(ShapefileImportTest, SampleShapefilesOfRCranSf)
{
    // The folder comes from KX_SAMPLES_DIR, then from XDG_CACHE_HOME, then from HOME. The first
    // two count as unset when they are empty.
    const char *m = getenv("KX_SAMPLES_DIR");
    const char *cache = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    fs::path mostres = (m && *m           ? fs::path(m)
                        : cache && *cache ? fs::path(cache) / "keraxon" / "samples"
                                          : fs::path(home ? home : "/") / ".cache" / "keraxon" / "samples") /
                       "r-cran-sf" / "usr" / "lib" / "R" / "site-library" / "sf" / "shape";
    // The samples are an optional download, so a machine without them skips the test instead of
    // failing it.
    if (!fs::exists(mostres)) GTEST_SKIP() << "the sample shapefiles of r-cran-sf are not in " << mostres;
    // One line per shapefile: name, kind, count.
    std::string comptes =
        Python("import shapefile, glob, os\n"
               "for f in sorted(glob.glob(r'" +
               mostres.string() +
               "/*.shp')):\n"
               "    r = shapefile.Reader(f); t = r.shapeType\n"
               "    s = [x for x in r.shapes() if x.shapeType != 0]\n"
               "    n = os.path.basename(f)[:-4]\n"
               "    if t in (1, 8, 11, 18, 21, 28): print(n, 'pnt', sum(len(x.points) for x in s))\n"
               "    elif t in (3, 13, 23): print(n, 'arc', sum(len(x.parts) for x in s))\n"
               "    elif t in (5, 15, 25): print(n, 'pol', len([x for x in s if x.parts]) + 1)\n");
    // Each line of the list gives a name, the extension of the expected file and the count. The
    // script drops null shapes, and it prints no line for a type outside its three groups.
    std::istringstream linies(comptes);
    std::string nom, tipus;
    unsigned long n = 0;
    int fets = 0;
    while (linies >> nom >> tipus >> n)
    {
        SCOPED_TRACE(nom);
        fets++;
        // The source lies outside the test folder and is passed by its full path. The results go
        // into the test folder with the prefix "s_".
        std::string base = (mostres / nom).string(), res = Nom("s_" + nom);
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = base.data();
        capa.nom_resultat = strdup(res.c_str());
        capa.escala = 1.0;
        int r = ConverteixShapefileATopologia(&capa, 0, 0, nullptr);
        free(capa.nom_resultat);
        ASSERT_EQ(0, r) << (Caixes().empty() ? "" : Caixes().back());
        FILE *f = fopen((dir / ("s_" + nom + "." + tipus)).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(0, LlegeixCapcaleraVector(f, tipus.c_str(), &cap));
        fclose(f);
        // The expected count comes from pyshp, so it does not depend on the reading code that is
        // being tested.
        EXPECT_EQ(n, cap.n_elements);
    }
    // A folder without shapefiles would run no round at all and seem to pass.
    EXPECT_GT(fets, 0) << comptes;
}

// Without a result name the layer is made under a "TMP" name of the temporary folder; heights of
// arcs keep the no-data marker for the shapefile's no-data value.
TEST_F(ShapefileImportTest, TemporaryResultNameAndArcHeights)
{
    Escriptor("w = shapefile.Writer(d + 'l', shapeType=shapefile.POLYLINEZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.linez([[[0, 0, 5], [1, 0, -1e39], [2, 0, 7]]]); w.record(1)\n"
              "w.close()\n");
    std::string shp = Nom("l");
    // The result name and the extension both stay null, and the import fills in the two. The
    // caller then owns the name, so it is copied into a string before being freed.
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.escala = 1.0;
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
    ASSERT_NE(nullptr, capa.nom_resultat);
    std::string res = capa.nom_resultat;
    free(capa.nom_resultat);
    // The name may hold either kind of separator, so it is cut after the last one of both.
    std::string fitxer = res.substr(res.find_last_of("\\/") + 1);
    EXPECT_EQ("TMP", fitxer.substr(0, 3)) << res;
    EXPECT_STREQ(".arc", capa.extensio_resultat);

    FILE *f = ObreFitxer((res + ".arc").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "arc", &cap));
    ASSERT_EQ(1u, cap.n_elements);
    // The heights are reached through the arc records, so these are read first and passed on to
    // the next reader.
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, 1, nullptr, true);
    ASSERT_NE(nullptr, arcs);
    double minim = 0, maxim = 0;
    REGISTRE_3D *r = LlegeixRegistres3DArcs(f, arcs, 1, &minim, &maxim);
    ASSERT_NE(nullptr, r);
    // The least and greatest heights leave the no-data vertex out: 5 and 7, not -1e300.
    EXPECT_DOUBLE_EQ(5, r[0].z_min);
    EXPECT_DOUBLE_EQ(7, r[0].z_max);
    double z[3] = {0, 0, 0};
    // The heights of an arc are stored as one double for each vertex, starting at offset_z. The
    // middle one was -1e39 in the shapefile and is -1e300 here.
    ASSERT_EQ(0, fseek(f, static_cast<long>(r[0].offset_z), SEEK_SET));
    ASSERT_EQ(3u, fread(z, sizeof(double), 3, f));
    EXPECT_DOUBLE_EQ(5, z[0]);
    EXPECT_DOUBLE_EQ(-1e300, z[1]);
    EXPECT_DOUBLE_EQ(7, z[2]);
    free(r);
    free(arcs);
    fclose(f);
    // A layer made under a temporary name is left for the caller, so the test deletes its six
    // files itself.
    for (const char *sufix : {".arc", ".nod", "A.dbf", "A.rel", "N.dbf", "N.rel"})
        EsborraFitxer((res + sufix).c_str());
}

// A file that declares PointZ but holds Point records: message 7882 with 480, no layer.
TEST_F(ShapefileImportTest, ShapesOfAnotherTypeThanTheFile)
{
    // Byte 32 of the 100-byte header holds the shape type as a little-endian integer. It is
    // changed to 11, PointZ, in both .shp and .shx, while the record inside still says 1, Point.
    Escriptor("w = shapefile.Writer(d + 'mix', shapeType=shapefile.POINT)\n"
              "w.field('A', 'N', 3)\n"
              "w.point(1, 2); w.record(1)\n"
              "w.close()\n"
              "import struct\n"
              "for e in ('.shp', '.shx'):\n"
              "    f = open(d + 'mix' + e, 'r+b'); f.seek(32); f.write(struct.pack('<i', 11)); f.close()\n");
    EXPECT_EQ(1, Importa("mix", "rmix"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(7882) + ".\n" + Msg(480), Caixes()[0]);
    EXPECT_TRUE(CapFitxerDe("rmix"));
}

// A height that is not a number is refused as x and y are, with the shape named, and no layer is
// left; infinite heights are no heights.
TEST_F(ShapefileImportTest, HeightsThatAreNotANumberAreRefused)
{
    // In the first three files a good shape comes before the bad one, so the import has already
    // taken in data when it fails. The fourth has an infinite height of each sign and one real
    // height.
    Escriptor("nan, inf = float('nan'), float('inf')\n"
              "w = shapefile.Writer(d + 'zpnt', shapeType=shapefile.POINTZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.pointz(1, 2, 5); w.record(1)\n"
              "w.pointz(3, 4, nan); w.record(2)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'zarc', shapeType=shapefile.POLYLINEZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.linez([[[0, 0, 1], [1, 1, 2]]]); w.record(1)\n"
              "w.linez([[[2, 2, 1], [3, 3, nan]]]); w.record(2)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'zpol', shapeType=shapefile.POLYGONZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.polyz([[[0, 0, 1], [0, 1, 1], [1, 1, 1], [1, 0, 1], [0, 0, 1]]]); w.record(1)\n"
              "w.polyz([[[5, 5, 1], [5, 6, nan], [6, 6, 1], [6, 5, 1], [5, 5, 1]]]); w.record(2)\n"
              "w.close()\n"
              "w = shapefile.Writer(d + 'zinf', shapeType=shapefile.POINTZ)\n"
              "w.field('A', 'N', 3)\n"
              "w.pointz(1, 2, inf); w.record(1)\n"
              "w.pointz(3, 4, -inf); w.record(2)\n"
              "w.pointz(5, 6, 7); w.record(3)\n"
              "w.close()\n");
    for (const char *nom : {"zpnt", "zarc", "zpol"})
    {
        SCOPED_TRACE(nom);
        KxGravadoraBuida();
        EXPECT_EQ(1, Importa(nom, "res"));
        ASSERT_FALSE(Caixes().empty());
        // The message counts shapes from 1, so the bad one, the second in each file, is number 2.
        EXPECT_EQ(FormataMissatge(msg_general::Coordenada_no_finita_element_lu_s, 2ul, Nom(nom).c_str()),
                  Caixes().back());
        EXPECT_TRUE(CapFitxerDe("res"));
    }

    KxGravadoraBuida();
    ASSERT_EQ(0, Importa("zinf", "rinf"));
    // The heights went through a temporary file, which is gone.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    FILE *f = fopen((dir / "rinf.pnt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, PosicionaSeccio3DPunts(f, 3));
    double minim = 0, maxim = 0;
    REGISTRE_3D *r = LlegeixRegistres3DPunts(f, 3, &minim, &maxim);
    ASSERT_NE(nullptr, r);
    // The infinite heights are treated as absent, with codi_nz 0 like a no-data height. The real 7
    // of the third point is enough for the layer to have its 3D section.
    EXPECT_EQ(0, r[0].codi_nz);
    EXPECT_EQ(0, r[1].codi_nz);
    EXPECT_EQ(1, r[2].codi_nz);
    EXPECT_DOUBLE_EQ(7, r[2].z_min);
    free(r);
    fclose(f);
}

// A coordinate that is not a number is refused with the shape named, and no layer is left; so is
// a shape of finite coordinates whose length, perimeter or area overflows, with nothing left in
// the folder or among the temporary files.
TEST_F(ShapefileImportTest, CoordinatesThatAreNotFiniteAndMeasuresThatOverflow)
{
    // The same check for the three kinds of layer. The kind also serves as the file's name, since
    // shpcreate takes the same words.
    for (const char *tipus : {"polygon", "arc", "point"})
    {
        SCOPED_TRACE(tipus);
        const std::string shp = (dir / tipus).string(), dbf = shp + ".dbf";
        ASSERT_EQ("", Executa({"shpcreate", shp, tipus}));
        if (std::string(tipus) == "point")
        {
            // The tools take "nan" and "inf" as numbers, so these sources can be made without
            // patching bytes. The bad coordinate is again in the second shape.
            Executa({"shpadd", shp, "1", "2"});
            Executa({"shpadd", shp, "nan", "2"});
        }
        else
        {
            Executa({"shpadd", shp, "0", "0", "0", "1", "1", "1", "1", "0", "0", "0"});
            Executa({"shpadd", shp, "0", "0", "0", "inf", "1", "1", "1", "0", "0", "0"});
        }
        Executa({"dbfcreate", dbf, "-n", "A", "3", "0"});
        Executa({"dbfadd", dbf, "1"});
        Executa({"dbfadd", dbf, "2"});
        KxGravadoraBuida();
        EXPECT_EQ(1, Importa(tipus, "r"));
        // The list must hold this one box, so the refusal is reported once and not again by the
        // steps that are given up.
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                                           2ul, Nom(tipus).c_str())},
                  Caixes());
        EXPECT_TRUE(CapFitxerDe("r"));
    }

    // A small square, then one whose corners are finite but whose measures are not: the square's
    // area overflows, and so does the line's length.
    const struct
    {
        const char *nom, *tipus;
        std::vector<std::string> gran;
    } grans[] = {{"gpol", "polygon", {"-1e308", "-1e308", "-1e308", "1e308", "1e308", "1e308", "1e308", "-1e308",
                                      "-1e308", "-1e308"}},
                 {"garc", "arc", {"-1e308", "0", "1e308", "0"}}};
    // Each coordinate is finite, but the distance between two corners is 2e308, above the largest
    // double of about 1.8e308. The length is therefore infinite although a check of the single
    // coordinates finds nothing wrong.
    for (const auto &g : grans)
    {
        SCOPED_TRACE(g.nom);
        const std::string shp = (dir / g.nom).string(), dbf = shp + ".dbf";
        ASSERT_EQ("", Executa({"shpcreate", shp, g.tipus}));
        Executa({"shpadd", shp, "0", "0", "0", "1", "1", "1", "1", "0", "0", "0"});
        std::vector<std::string> afegeix = {"shpadd", shp};
        afegeix.insert(afegeix.end(), g.gran.begin(), g.gran.end());
        Executa(afegeix);
        Executa({"dbfcreate", dbf, "-n", "A", "3", "0"});
        Executa({"dbfadd", dbf, "1"});
        Executa({"dbfadd", dbf, "2"});
        KxGravadoraBuida();
        EXPECT_EQ(1, Importa(g.nom, "rg"));
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Coordenada_no_finita_element_lu_s, 2ul,
                                                           Nom(g.nom).c_str())},
                  Caixes());
        EXPECT_TRUE(CapFitxerDe("rg"));
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
    // The same without a result name: the layer the import would have named is not left either.
    KxGravadoraBuida();
    // Without a result name there is no prefix to look for, so the number of entries in the folder
    // is compared before and after.
    const auto abans = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    std::string shp = Nom("gpol");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.escala = 1.0;
    EXPECT_EQ(1, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
    // Whether the failed import left a name here or a null pointer, free accepts both.
    free(capa.nom_resultat);
    EXPECT_EQ(abans, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// An imported polygon layer is a layer like any other to the suite's tools: two adjacent squares
// (two arcs over one edge, polygon 0 kept as a zero record) made self-contained under new names
// and in place.
TEST_F(ShapefileImportTest, ImportedPolygonsAreEmancipated)
{
    // The squares share the edge at x = 10, from y = 0 to 10. The import keeps each ring as its
    // own closed arc, so that edge is stored twice.
    Escriptor("w = shapefile.Writer(d + 'q', shapeType=shapefile.POLYGON)\n"
              "w.field('NOM', 'C', 4)\n"
              "w.poly([[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]]]); w.record('a')\n"
              "w.poly([[[10, 0], [10, 10], [20, 10], [20, 0], [10, 0]]]); w.record('b')\n"
              "w.close()\n");
    ASSERT_EQ(0, Importa("q", "rq"));
    std::string capa = Nom("rq"), nova = Nom("n");
    // The first pointer is the layer and the third its new name. Further down the same call with a
    // null third pointer works in place.
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nova.data(), nullptr};
    EXPECT_EQ(0u, EmancipaCapaPoligons(&p));
    for (const std::string &c : Caixes())
        ADD_FAILURE() << c;
    // Dumps the listed files as text with the suite's reading tool, so that whole layers can be
    // compared as strings and a difference can be read in the failure message.
    auto llegeix = [&](const std::vector<std::string> &noms)
    {
        std::vector<std::string> args;
        for (const std::string &f : noms)
            args.push_back((dir / f).string() + (f.find(".pol") != std::string::npos ? ":2" : ""));
        std::string s;
        EXPECT_TRUE(Eina("read_topo.py", args, &s)) << s;
        // Without the folder, so that the files of two layers compare.
        for (size_t i; (i = s.find(dir.string() + "/")) != std::string::npos;)
            s.erase(i, dir.string().size() + 1);
        return s;
    };
    // Gives the headings of the source layer the name of the copy. The loop ends because the
    // replacement no longer contains the text searched for.
    auto com_n = [](std::string s)
    {
        for (size_t i; (i = s.find("== rq")) != std::string::npos;)
            s.replace(i, 5, "== n");
        return s;
    };
    // Already self-contained: the copy holds what the layer holds.
    const std::string tot = llegeix({"rq.pol", "rq.arc", "rq.nod", "rqA.dbf", "rqN.dbf", "rqP.dbf", "n.pol",
                                     "n.arc", "n.nod", "nA.dbf", "nN.dbf", "nP.dbf"});
    const size_t meitat = tot.find("== n.pol");
    ASSERT_NE(std::string::npos, meitat) << tot;
    const std::string font = com_n(tot.substr(0, meitat)), r = tot.substr(meitat);
    // The offsets follow from the layout. Polygon lists start at 48 + 2 * 8 + 3 * 64 = 256, and
    // the 5-byte list is padded to 8, so the next is at 264. Vertices start at 48 + 2 * 56 = 160,
    // and five of them at 16 bytes each put the second arc at 240. Both squares have a perimeter
    // of 40 and an area of 100.
    EXPECT_EQ(
        "== n.pol\n"
        "header POL 1.1 32 3\n"
        "env 0.0 20.0 0.0 10.0\n"
        "sides 0 0 1\n"
        "sides 1 0 2\n"
        "polygon 0 arcs 0 outer 0 offset 0 list \n"
        "polygon 1 arcs 1 outer 1 offset 256 list 3:0\n"
        "polygon 2 arcs 1 outer 1 offset 264 list 3:1\n"
        "== n.arc\n"
        "header ARC 1.1 0 2\n"
        "env 0.0 20.0 0.0 10.0\n"
        "arc 0 n 5 offset 160 nodes 0 0 length 40.0\n"
        "vertices 0 0.0,0.0 0.0,10.0 10.0,10.0 10.0,0.0 0.0,0.0\n"
        "arc 1 n 5 offset 240 nodes 1 1 length 40.0\n"
        "vertices 1 10.0,0.0 10.0,10.0 20.0,10.0 20.0,0.0 10.0,0.0\n"
        "== n.nod\n"
        "header NOD 1.1 1 2\n"
        "env 0.0 10.0 0.0 0.0\n"
        "node 0 arcs 1 type 2 offset 64 list 0\n"
        "node 1 arcs 1 type 2 offset 72 list 1\n"
        "== nA.dbf\n"
        "ID_GRAFIC:N:21:0 N_VERTEXS:N:21:0 LONG_ARC:N:21:6 NODE_INI:N:21:0 NODE_FI:N:21:0\n"
        "0|5|40.000000|0|0\n"
        "1|5|40.000000|1|1\n"
        "== nN.dbf\n"
        "ID_GRAFIC:N:1:0 ARCS_A_NOD:N:1:0 TIPUS_NODE:N:1:0\n"
        "0|1|2\n"
        "1|1|2\n"
        "== nP.dbf\n"
        "ID_GRAFIC:N:1:0 N_VERTEXS:N:1:0 PERIMETRE:N:9:6 AREA:N:10:6 N_ARCS:N:1:0 N_POLIG:N:1:0 NOM:C:4:0\n"
        "0||||||\n"
        "1|5|40.000000|100.000000|1|1|a\n"
        "2|5|40.000000|100.000000|1|1|b\n",
        r);
    EXPECT_EQ(font, r);
    std::string prel = Llegeix(dir / "nP.rel"), arel = Llegeix(dir / "nA.rel");
    // The relation files must point to the copy's own files. A reference still naming "rq" would
    // tie the new layer to the old one.
    EXPECT_NE(std::string::npos, prel.find("ArcSource=n.arc")) << prel;
    EXPECT_NE(std::string::npos, arel.find("Ciclat1=n.pol")) << arel;
    EXPECT_EQ(0, ComprovaFitxerNodes(nova.c_str(), false));

    // In place: the layer keeps its name and its own arcs, every file as the named copy's.
    PARAMETRES_EMANCIPACIO q{capa.data(), nullptr, nullptr, nullptr};
    EXPECT_EQ(0u, EmancipaCapaPoligons(&q));
    EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
    // The dump of the layer changed in place is compared with that of the named copy, so both ways
    // of working must give the same contents apart from the names.
    EXPECT_EQ(r, com_n(llegeix({"rq.pol", "rq.arc", "rq.nod", "rqA.dbf", "rqN.dbf", "rqP.dbf"})));
    char arcs[MIDA_CAMI];
    // Looks up the arc file starting from the polygon file, as a user of the layer would, and must
    // arrive at the layer's own ".arc".
    DonaFitxerArcsDePoligons(arcs, (capa + ".pol").c_str());
    EXPECT_EQ(capa + ".arc", std::string(arcs));
}
