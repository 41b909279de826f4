// Attribute tables of vector layers: the topological fields of each kind of table, the arc and node
// table writers (files read back by dbfread, shapelib's dbfdump and configparser) and the copy of
// values between two tables' records.
#include "vector_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "general/message_format.h"
#include "vector/layer_tables.h"

#include "kx_test_full_disk.h"

#include <cstring>
#include <memory>

using namespace kxvect;

namespace
{
// Lets a unique_ptr release a table through AlliberaBDXP at the end of its scope, including when a
// failed ASSERT returns early from the test. unique_ptr does not call the deleter for a null
// pointer, so a failed opening needs no special case.
struct BD_DELETER
{
    void operator()(BASE_DADES_XP *bd) const { AlliberaBDXP(bd); }
};
using BD = std::unique_ptr<BASE_DADES_XP, BD_DELETER>;

REGISTRE_ARC Arc(uint32_t n_vertexs, double longitud, uint32_t ini, uint32_t fi)
{
    REGISTRE_ARC a;
    // The record is initialised before the four assignments, so fields not set here hold what
    // InicialitzaRegistreArc puts there and not stack garbage.
    InicialitzaRegistreArc(&a);
    a.n_vertexs = n_vertexs;
    a.longitud = longitud;
    a.node_ini = ini;
    a.node_fi = fi;
    return a;
}

REGISTRE_NODE Node(uint16_t n_arcs, uint8_t tipus)
{
    // The empty braces zero the fields that are not assigned below.
    REGISTRE_NODE n = {};
    n.n_arcs = n_arcs;
    n.tipus_node = tipus;
    return n;
}

// "NAME:Nw.d:visible" for every field of the table.
std::string Camps(const BASE_DADES_XP *bd, uint32_t n)
{
    std::string r;
    // The caller gives the count, normally the one a creator returned, so slots beyond the fields
    // just built are not listed. It must not exceed the number of fields the table was created
    // with.
    for (uint32_t i = 0; i < n; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (!r.empty()) r += ' ';
        r += std::string(c.NomCamp) + ":" + c.TipusCamp + std::to_string(c.BytesPerCamp) + "." +
             std::to_string(c.decimals) + ":" + std::to_string(c.visible);
    }
    return r;
}

// Adds two readers to the vector fixture, each running a short Python program on a file of the
// test folder. Their output is plain text, so one string comparison checks the names, widths and
// values of a table without going through the library's own reader.
class LayerTablesTest : public VectorTest
{
  protected:
    // dbfread's view: the fields with type, width and decimals, the record count, then one line per
    // record with the raw field texts between '|'.
    std::string DbfRead(const char *fitxer) const
    {
        // With raw=True dbfread returns the bytes of each field unparsed, padding included. The
        // expected texts can therefore check alignment and width: a 2 in a field of width 5 must
        // appear as four spaces and the digit.
        return Python("import sys\n"
                      "from dbfread import DBF\n"
                      "t = DBF(sys.argv[1], raw=True)\n"
                      "print(' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in "
                      "t.fields))\n"
                      "print(len(t))\n"
                      "for r in t:\n"
                      "    sys.stdout.buffer.write(b'|'.join(r.values()) + b'\\n')\n",
                      {(dir / fitxer).string()});
    }
    // The sections and keys of a ".rel" as configparser reads them: "[SECTION] key=value" lines
    // for the keys asked.
    std::string Rel(const char *fitxer, const std::string &claus) const
    {
        // Each item of claus is "SECTION/key", separated by spaces. The strict parser raises an
        // error on a repeated section or key, optionxform keeps the case of the keys, which
        // configparser would otherwise lower, and without interpolation a '%' is plain text. A
        // missing key or section prints <absent>; so does every key when the file cannot be
        // opened, because read() skips such files silently.
        return Python("import sys, configparser\n"
                      "c = configparser.ConfigParser(strict=True, interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(sys.argv[1], encoding='cp1252')\n"
                      "for item in sys.argv[2].split():\n"
                      "    s, k = item.split('/')\n"
                      "    print('[%s] %s=%s' % (s, k, c.get(s, k, fallback='<absent>')))\n",
                      {(dir / fitxer).string(), claus});
    }
};
} // namespace

TEST_F(LayerTablesTest, TableSuffixOfEachFileKind)
{
    // The dot is optional and case does not matter, but the whole extension has to match: ".arcs"
    // is too long, "ar" too short, and both give an empty suffix, like an unknown kind or a lone
    // dot.
    const struct
    {
        const char *extensio;
        const char *sufix;
    } casos[] = {{".ARC", "A.dbf"}, {"arc", "A.dbf"}, {".pnt", "T.dbf"}, {"NOD", "N.dbf"}, {".Pol", "P.dbf"},
                 {".vec", ""},      {"", ""},         {".", ""},          {".arcs", ""},   {"ar", ""}};
    for (const auto &c : casos)
        EXPECT_STREQ(c.sufix, DonaNomTaulaCapa(c.extensio)) << c.extensio;
    // A null extension also gives an empty string and not a null pointer, so the result can be
    // appended to a name without a check.
    EXPECT_STREQ("", DonaNomTaulaCapa(nullptr));
}

// Checks the same widths by three routes: the field creator alone, the writer that gets all the
// records at once, and the writer that asks for them in blocks.
TEST_F(LayerTablesTest, ArcFieldWidthsComeFromTheRecordsOnlyWithEllipsoidalLengths)
{
    // Both tables are dated as they are written: one day for both.
    const kxsuport::DataFixa data;
    std::vector<REGISTRE_ARC> arcs(1000, Arc(2, 1.5, 0, 1));
    std::vector<double> ellipsoidals(1000, 2.25);
    // The largest values sit at different places, none in the first record, so the widths are
    // right only if every record is looked at. 12345 needs 5 digits, 1234.5 with 4 decimals is
    // "1234.5000" (9 characters), and 98765.4321 with the 3 decimals of the ellipsoidal field is
    // "98765.432" (9 too).
    arcs[17].n_vertexs = 12345;
    arcs[5].longitud = 1234.5;
    ellipsoidals[9] = 98765.4321;
    const struct
    {
        const REGISTRE_ARC *arcs;
        const double *ellipsoidals;
        bool ellipsoidal, mostra;
        uint32_t n_camps;
        const char *camps;
    } casos[] = {
        // 1000 elements: 4 digits although the last identifier is 999; 250 nodes: 3.
        {arcs.data(), ellipsoidals.data(), true, false, 6,
         "ID_GRAFIC:N4.0:0 N_VERTEXS:N5.0:0 LONG_ARC:N9.4:1 LONG_ARCE:N9.3:0 NODE_INI:N3.0:0 NODE_FI:N3.0:0"},
        {arcs.data(), ellipsoidals.data(), true, true, 6,
         "ID_GRAFIC:N4.0:0 N_VERTEXS:N5.0:0 LONG_ARC:N9.4:0 LONG_ARCE:N9.3:1 NODE_INI:N3.0:0 NODE_FI:N3.0:0"},
        {arcs.data(), ellipsoidals.data(), false, false, 5,
         "ID_GRAFIC:N4.0:0 N_VERTEXS:N5.0:0 LONG_ARC:N9.4:1 NODE_INI:N3.0:0 NODE_FI:N3.0:0"},
        // Without the ellipsoidal lengths, or without records, every width is 21.
        {arcs.data(), nullptr, false, false, 5,
         "ID_GRAFIC:N21.0:0 N_VERTEXS:N21.0:0 LONG_ARC:N21.4:1 NODE_INI:N21.0:0 NODE_FI:N21.0:0"},
        {nullptr, nullptr, true, false, 6,
         "ID_GRAFIC:N21.0:0 N_VERTEXS:N21.0:0 LONG_ARC:N21.4:1 LONG_ARCE:N21.3:0 NODE_INI:N21.0:0 "
         "NODE_FI:N21.0:0"},
    };
    for (const auto &c : casos)
    {
        // Six is the most fields these cases need. When only five are made the sixth slot is left
        // out of the comparison, as Camps gets the returned count.
        BD bd(CreaBDXP(6));
        ASSERT_EQ(c.n_camps, CreaCampsTaulaArcs(bd.get(), c.arcs, c.ellipsoidals, 1000, 250, c.ellipsoidal,
                                                c.mostra, 4, "km"));
        EXPECT_EQ(c.camps, Camps(bd.get(), c.n_camps));
        EXPECT_EQ(0u, bd->IdGrafic);
    }
    // The written table has the same widths; the last identifier is 999.
    ASSERT_EQ(0, EscriuTaulaArcs(Nom("mil").c_str(), arcs.data(), 1000, 250, ellipsoidals.data(), true, "m", 0));
    std::string mil = DbfRead("milA.dbf");
    // Only the start of the text is compared, which covers the fields, the record count and the
    // first record; the last record is looked for separately below.
    EXPECT_EQ(0u, mil.find("ID_GRAFIC:N4.0 N_VERTEXS:N5.0 LONG_ARC:N11.6 LONG_ARCE:N9.3 NODE_INI:N3.0 NODE_FI:N3.0\n"
                           "1000\n   0|    2|   1.500000|    2.250|  0|  1\n"))
        << mil.substr(0, 200);
    EXPECT_NE(std::string::npos, mil.find("\n 999|    2|   1.500000|    2.250|  0|  1\n"));

    // Asked for a block at a time, with the largest values given, the table is the same; a block
    // that cannot be made fails the writing and leaves the table there as it was.
    std::vector<uint32_t> primers;
    // The widths must be known before the header is written, when no block has been asked for yet,
    // so the largest values are worked out beforehand and handed over.
    const MAXIMS_ARCS maxims = MaximsArcs(arcs.data(), ellipsoidals.data(), 1000);
    // Runs the block writer with a callback that notes the first index of each request and fills
    // the block from arcs. It reports failure for a block starting at falla or later: with 1000
    // the request at 0 succeeds, with 0 the very first one fails.
    auto per_blocs = [&](const char *base, uint32_t falla)
    {
        primers.clear();
        return EscriuTaulaArcsPerBlocs(Nom(base).c_str(), 1000, 250, ellipsoidals.data(), true, true, 6, "m",
                                       &maxims,
                                       [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
                                       {
                                           primers.push_back(primer);
                                           memcpy(bloc, arcs.data() + primer, m * sizeof *bloc);
                                           return primer < falla;
                                       });
    };
    ASSERT_EQ(0, per_blocs("blocs", 1000));
    // The 1000 records fit in one block, so there is a single request, starting at record 0.
    EXPECT_EQ(std::vector<uint32_t>{0}, primers);
    EXPECT_EQ(Llegeix(dir / "milA.dbf"), Llegeix(dir / "blocsA.dbf"));
    // The failing run uses the base name of the table written first, so there is a good file in
    // place that the failure could damage.
    EXPECT_EQ(1, per_blocs("mil", 0));
    EXPECT_EQ(mil, DbfRead("milA.dbf"));

    // A table with too few fields is left alone.
    BD petita(CreaBDXP(5));
    // Six fields are needed and there are five slots: the creator returns 0, and the first field
    // still has the default name CreaBDXP gave it.
    EXPECT_EQ(0u, CreaCampsTaulaArcs(petita.get(), nullptr, nullptr, 3, 2, true, false, 2, "m"));
    EXPECT_STREQ("CAMP00001", petita->Camp[0].NomCamp);
}

TEST_F(LayerTablesTest, ArcFieldsAreDescribedInTheCurrentLanguage)
{
    BD bd(CreaBDXP(7));
    ASSERT_EQ(6u, CreaCampsTaulaArcs(bd.get(), nullptr, nullptr, 3, 2, true, false, 2, "km"));
    // The unit given by the caller goes only to the planimetric length; the ellipsoidal one is in
    // metres even in a layer in km. Identifiers and node numbers share one treatment value, 2,
    // while the vertex count and the lengths have 3.
    const struct
    {
        uint32_t camp;
        const char *descripcio;
        uint8_t geotopo, tractament;
        const char *unitats;
        uint8_t mostra_unitats;
    } casos[] = {
        {0, "Internal Graphic identifier", 0, 2, "", 0},
        {1, "Number of vertices", GEOTOPO_N_VERTEXS, 3, "", 0},
        {2, "Lenght of arc (projection)", GEOTOPO_LONGITUD_ARC, 3, "km", 1},
        {3, "Lenght of arc (ellipsoid)", GEOTOPO_LONGITUD_ARC_EL, 3, "m", 1},
        {4, "Initial node", GEOTOPO_NODE_INI, 2, "", 0},
        {5, "Final node", GEOTOPO_NODE_FI, 2, "", 0},
    };
    for (const auto &c : casos)
    {
        const CAMP_BD_XP &camp = bd->Camp[c.camp];
        EXPECT_STREQ(c.descripcio, camp.descripcio[0]) << c.camp;
        EXPECT_EQ(c.geotopo, camp.TipusCampGeoTopo) << c.camp;
        EXPECT_EQ(c.tractament, camp.TractamentVariable) << c.camp;
        EXPECT_STREQ(c.unitats, camp.unitats) << c.camp;
        EXPECT_EQ(c.mostra_unitats, camp.MostrarUnitats) << c.camp;
    }
    // The seventh field is the caller's.
    EXPECT_STREQ("CAMP00007", bd->Camp[6].NomCamp);

    // Without ellipsoidal lengths the planimetric one needs no qualifier.
    BD plana(CreaBDXP(5));
    ASSERT_EQ(5u, CreaCampsTaulaArcs(plana.get(), nullptr, nullptr, 3, 2, false, false, 2, "km"));
    EXPECT_STREQ("Lenght of arc", plana->Camp[2].descripcio[0]);
}

TEST_F(LayerTablesTest, PolygonTablesByMode)
{
    // Polygon 0 keeps its initial values and zero measures. Polygon 1 has the largest values and
    // sets the widths: perimeter "40.00" is 5 characters, ellipsoidal perimeter "41.000" is 6, and
    // ellipsoidal area "10123.250" is 9.
    REGISTRE_POLIGON pol[3];
    MESURES_POLIGON mes[3] = {};
    for (REGISTRE_POLIGON &p : pol)
        InicialitzaRegistrePoligon(&p);
    pol[1].n_arcs = 12;
    pol[1].n_anells_exteriors = 3;
    pol[1].perimetre = 40.0;
    // A negative area makes the sign count towards the width: "-100.50" takes 7 characters, one
    // more than its absolute value.
    pol[1].area = -100.5;
    pol[2].n_arcs = 1;
    pol[2].n_anells_exteriors = 1;
    pol[2].perimetre = 4.0;
    pol[2].area = 1.0;
    mes[1] = {250, 41.0, 10123.25, 0};
    mes[2] = {5, 4.1, 1.2, 0};
    // The mode chooses which pair of measures is visible: the ellipsoidal one in 0 and 1, which
    // give the same fields, and the planimetric one in 2. Mode 3 leaves the ellipsoidal fields
    // out, so six remain and the description of the perimeter loses its "(projection)".
    const struct
    {
        int mode;
        const REGISTRE_POLIGON *pol;
        const MESURES_POLIGON *mes;
        uint32_t n_camps;
        const char *camps;
        const char *perimetre;
    } casos[] = {
        {0, pol, mes, 8,
         "ID_GRAFIC:N1.0:0 N_VERTEXS:N3.0:0 PERIMETRE:N5.2:0 PERIMETREE:N6.3:1 AREA:N7.2:0 AREAE:N9.3:1 "
         "N_ARCS:N2.0:0 N_POLIG:N1.0:0",
         "Perimeter of the polygon (projection)"},
        {1, pol, mes, 8,
         "ID_GRAFIC:N1.0:0 N_VERTEXS:N3.0:0 PERIMETRE:N5.2:0 PERIMETREE:N6.3:1 AREA:N7.2:0 AREAE:N9.3:1 "
         "N_ARCS:N2.0:0 N_POLIG:N1.0:0",
         "Perimeter of the polygon (projection)"},
        {2, pol, mes, 8,
         "ID_GRAFIC:N1.0:0 N_VERTEXS:N3.0:0 PERIMETRE:N5.2:1 PERIMETREE:N6.3:0 AREA:N7.2:1 AREAE:N9.3:0 "
         "N_ARCS:N2.0:0 N_POLIG:N1.0:0",
         "Perimeter of the polygon (projection)"},
        {3, pol, mes, 6,
         "ID_GRAFIC:N1.0:0 N_VERTEXS:N3.0:0 PERIMETRE:N5.2:1 AREA:N7.2:1 N_ARCS:N2.0:0 N_POLIG:N1.0:0",
         "Perimeter of the polygon"},
        // Measures missing: every width 21, decimals as asked.
        {3, pol, nullptr, 6,
         "ID_GRAFIC:N21.0:0 N_VERTEXS:N21.0:0 PERIMETRE:N21.2:1 AREA:N21.2:1 N_ARCS:N21.0:0 N_POLIG:N21.0:0",
         "Perimeter of the polygon"},
    };
    for (const auto &c : casos)
    {
        BD bd(CreaBDXP(8));
        ASSERT_EQ(c.n_camps, CreaCampsTaulaPoligons(bd.get(), c.pol, c.mes, 3, c.mode, 2, "km")) << c.mode;
        EXPECT_EQ(c.camps, Camps(bd.get(), c.n_camps)) << c.mode;
        EXPECT_STREQ(c.perimetre, bd->Camp[2].descripcio[0]) << c.mode;
    }

    // Units: the layer's for the planimetric measures, metres for the ellipsoidal ones.
    BD bd(CreaBDXP(8));
    ASSERT_EQ(8u, CreaCampsTaulaPoligons(bd.get(), pol, mes, 3, 0, 2, "km"));
    // The byte B2 is the superscript two of the Windows-1252 code page, so the areas are in
    // squared units. The literal ends right after it, which keeps the hexadecimal escape from
    // taking in more characters.
    const char *unitats[8] = {"", "", "km", "m", "km\xB2", "m\xB2", "", ""};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_STREQ(unitats[i], bd->Camp[i].unitats) << i;
    EXPECT_STREQ("Area of the polygon (ellipsoid)", bd->Camp[5].descripcio[0]);
    EXPECT_STREQ("Number of elemental polygons", bd->Camp[7].descripcio[0]);
    BD mode3(CreaBDXP(6));
    ASSERT_EQ(6u, CreaCampsTaulaPoligons(mode3.get(), pol, mes, 3, 3, 2, "km"));
    EXPECT_STREQ("Area of the polygon", mode3->Camp[3].descripcio[0]);
}

TEST_F(LayerTablesTest, NodeAndPointFields)
{
    // Two nodes need one digit for the identifier, and the 12 arcs of the first one need two.
    REGISTRE_NODE nodes[2] = {Node(12, NODE_TIPIC), Node(1, NODE_FINAL)};
    BD bd(CreaBDXP(3));
    ASSERT_EQ(3u, CreaCampsTaulaNodes(bd.get(), nodes, 2));
    EXPECT_EQ("ID_GRAFIC:N1.0:0 ARCS_A_NOD:N2.0:1 TIPUS_NODE:N1.0:1", Camps(bd.get(), 3));
    EXPECT_STREQ("Number of arcs to node", bd->Camp[1].descripcio[0]);
    EXPECT_STREQ("Node type", bd->Camp[2].descripcio[0]);
    EXPECT_EQ(GEOTOPO_TIPUS_NODE, bd->Camp[2].TipusCampGeoTopo);
    EXPECT_EQ(1, bd->Camp[2].TractamentVariable);

    BD buida(CreaBDXP(3));
    // Without records the count of 2 is not used for the identifier either: every width is 21.
    ASSERT_EQ(3u, CreaCampsTaulaNodes(buida.get(), nullptr, 2));
    EXPECT_EQ("ID_GRAFIC:N21.0:0 ARCS_A_NOD:N21.0:1 TIPUS_NODE:N21.0:1", Camps(buida.get(), 3));

    BD punts(CreaBDXP(2));
    // As with the arcs, the width comes from the number of elements and not from the last
    // identifier: 100000 points give 6 digits, although 99999 would fit in 5. With 1 as the last
    // argument the width is 21 whatever the count. The second call rebuilds the field in the same
    // table.
    ASSERT_EQ(1u, CreaCampsTaulaPunts(punts.get(), 100000, 0));
    EXPECT_EQ("ID_GRAFIC:N6.0:0", Camps(punts.get(), 1));
    ASSERT_EQ(1u, CreaCampsTaulaPunts(punts.get(), 100000, 1));
    EXPECT_EQ("ID_GRAFIC:N21.0:0", Camps(punts.get(), 1));
}

TEST_F(LayerTablesTest, UserFieldsNamedAsTopologicalOnesAreDescribedAsThem)
{
    BD bd(CreaBDXP(4));
    // The names mix lower and upper case on purpose: the fields are recognised without regard to
    // case. The identifier is third, so IdGrafic has to become 2 and cannot pass by being left at
    // 0. NOM matches nothing and keeps its zero values.
    AssignaCampBDXP(&bd->Camp[0], "NOM", "", 'C', 10, 0, 1);
    AssignaCampBDXP(&bd->Camp[1], "area", "", 'N', 12, 2, 1);
    AssignaCampBDXP(&bd->Camp[2], "id_grafic", "", 'N', 5, 0, 1);
    AssignaCampBDXP(&bd->Camp[3], "AreaE", "", 'N', 12, 2, 1);
    ASSERT_EQ(0, DescriuCampsTopologics(bd.get(), "ft"));
    EXPECT_EQ(2u, bd->IdGrafic);
    EXPECT_EQ(0, bd->Camp[0].TipusCampGeoTopo);
    EXPECT_EQ(0, bd->Camp[0].TractamentVariable);
    EXPECT_EQ(GEOTOPO_AREA, bd->Camp[1].TipusCampGeoTopo);
    EXPECT_STREQ("ft\xB2", bd->Camp[1].unitats);
    EXPECT_EQ(1, bd->Camp[1].MostrarUnitats);
    EXPECT_EQ(0, bd->Camp[2].TipusCampGeoTopo);
    EXPECT_EQ(2, bd->Camp[2].TractamentVariable);
    EXPECT_EQ(GEOTOPO_AREA_EL, bd->Camp[3].TipusCampGeoTopo);
    EXPECT_STREQ("m\xB2", bd->Camp[3].unitats);

    // The buffer is reused from case to case. Type 1 copies the unit, type 2 adds the superscript
    // two, and type 0 has to clear the "deg\xB2" left by the case before; an unknown type such as
    // 7 also gives an empty unit and still returns 0.
    char unitats[MIDA_UNITATS_CAMP_DBF] = "old";
    const struct
    {
        uint8_t tipus;
        const char *esperat;
    } casos[] = {{1, "deg"}, {2, "deg\xB2"}, {0, ""}, {7, ""}};
    for (const auto &c : casos)
    {
        EXPECT_EQ(0, AssignaUnitatsCampTopologic(unitats, c.tipus, "deg"));
        EXPECT_STREQ(c.esperat, unitats) << int(c.tipus);
    }
}

TEST_F(LayerTablesTest, ArcTableWithEllipsoidalLengthsReadByIndependentTools)
{
    // The second arc sets the widths: 12345 gives 5, "1234.567891" gives 11 and its ellipsoidal
    // "1235.000" gives 8. The third checks rounding, as 0.5004 is stored as 0.500.
    const REGISTRE_ARC arcs[3] = {Arc(2, 10.0, 0, 1), Arc(12345, 1234.567891, 1, 2), Arc(7, 0.5, 2, 0)};
    const double ellipsoidals[3] = {10.01, 1235.0, 0.5004};
    std::string base = Nom("capa");
    ASSERT_EQ(0, EscriuTaulaArcs(base.c_str(), arcs, 3, 3, ellipsoidals, true, "m", 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID_GRAFIC:N1.0 N_VERTEXS:N5.0 LONG_ARC:N11.6 LONG_ARCE:N8.3 NODE_INI:N1.0 NODE_FI:N1.0\n3\n"
              "0|    2|  10.000000|  10.010|0|1\n"
              "1|12345|1234.567891|1235.000|1|2\n"
              "2|    7|   0.500000|   0.500|2|0\n",
              DbfRead("capaA.dbf"));
    std::string dump = KxExecutaOrdreProva({"dbfdump", (dir / "capaA.dbf").string()});
    EXPECT_EQ("ID_GRAFIC N_VERTEXS    LONG_ARC LONG_ARCE NODE_INI NODE_FI \n"
              "0             2       10.000000   10.010  0        1       \n"
              "1         12345     1234.567891 1235.000  1        2       \n"
              "2             7        0.500000    0.500  2        0       \n",
              dump);

    // The keys tie each topological role to the name of its field. The table's own file name and
    // the metadata version are asked for to check that they are absent, unlike in the description
    // of a node table, which does carry the version.
    EXPECT_EQ("[TAULA_PRINCIPAL] IdGrafic=ID_GRAFIC\n"
              "[TAULA_PRINCIPAL] NomFitxer=<absent>\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampNVertexs=N_VERTEXS\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampLongitudArc=LONG_ARC\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampLongitudArcEllipsoidal=LONG_ARCE\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampNodeIni=NODE_INI\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampNodeFi=NODE_FI\n"
              "[VERSIO] VersMetaDades=<absent>\n",
              Rel("capaA.rel", "TAULA_PRINCIPAL/IdGrafic TAULA_PRINCIPAL/NomFitxer GEOMETRIA_I_TOPOLOGIA/NomCampNVertexs "
                               "GEOMETRIA_I_TOPOLOGIA/NomCampLongitudArc "
                               "GEOMETRIA_I_TOPOLOGIA/NomCampLongitudArcEllipsoidal "
                               "GEOMETRIA_I_TOPOLOGIA/NomCampNodeIni GEOMETRIA_I_TOPOLOGIA/NomCampNodeFi "
                               "VERSIO/VersMetaDades"));

    // The library reads its own table back with the description.
    BD bd(ObreDBF(Nom("capaA.dbf").c_str(), OBRE_DBF_AMB_REL));
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(3u, bd->nregistres);
    EXPECT_EQ(0u, bd->IdGrafic);
}

TEST_F(LayerTablesTest, ArcTableWithoutEllipsoidalLengthsHasWidth21)
{
    const REGISTRE_ARC arcs[2] = {Arc(2, 10.0, 0, 1), Arc(3, 2.5, 1, 1)};
    // Both values of the last argument must give the same table, since without ellipsoidal lengths
    // the widths are 21 anyway. Each run has its own base name, so neither reads the other's file.
    for (uint8_t sense_valors : {0, 1})
    {
        std::string base = Nom(sense_valors ? "b" : "a");
        ASSERT_EQ(0, EscriuTaulaArcs(base.c_str(), arcs, 2, 2, nullptr, false, "m", sense_valors));
        // Each padding completes a width of 21: 20 spaces and one digit, 12 spaces and the nine
        // characters of "10.000000", or 13 spaces and the eight of "2.500000".
        std::string esperat = "ID_GRAFIC:N21.0 N_VERTEXS:N21.0 LONG_ARC:N21.6 NODE_INI:N21.0 NODE_FI:N21.0\n2\n" +
                              std::string(20, ' ') + "0|" + std::string(20, ' ') + "2|" + std::string(12, ' ') +
                              "10.000000|" + std::string(20, ' ') + "0|" + std::string(20, ' ') + "1\n" +
                              std::string(20, ' ') + "1|" + std::string(20, ' ') + "3|" + std::string(13, ' ') +
                              "2.500000|" + std::string(20, ' ') + "1|" + std::string(20, ' ') + "1\n";
        EXPECT_EQ(esperat, DbfRead(sense_valors ? "bA.dbf" : "aA.dbf"));
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(LayerTablesTest, NodeTableCarriesTheMetadataVersion)
{
    // The last column of the expected output fixes the numbers stored for the node types: 3 for
    // NODE_FINAL, 0 for NODE_TIPIC and 2 for NODE_ANELL. Changing those constants would change the
    // meaning of tables already written.
    const REGISTRE_NODE nodes[3] = {Node(1, NODE_FINAL), Node(3, NODE_TIPIC), Node(2, NODE_ANELL)};
    ASSERT_EQ(0, EscriuTaulaNodes(Nom("xarxa").c_str(), nodes, 3, 0)) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID_GRAFIC:N1.0 ARCS_A_NOD:N1.0 TIPUS_NODE:N1.0\n3\n0|1|3\n1|3|0\n2|2|2\n", DbfRead("xarxaN.dbf"));
    std::string dump = KxExecutaOrdreProva({"dbfdump", (dir / "xarxaN.dbf").string()});
    EXPECT_EQ("ID_GRAFIC ARCS_A_NOD TIPUS_NODE \n"
              "0         1          3          \n"
              "1         3          0          \n"
              "2         2          2          \n",
              dump);
    EXPECT_EQ("[VERSIO] VersMetaDades=5\n"
              "[VERSIO] SubVersMetaDades=0\n"
              "[TAULA_PRINCIPAL] IdGrafic=ID_GRAFIC\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampArcsANode=ARCS_A_NOD\n"
              "[GEOMETRIA_I_TOPOLOGIA] NomCampTipusNode=TIPUS_NODE\n",
              Rel("xarxaN.rel", "VERSIO/VersMetaDades VERSIO/SubVersMetaDades TAULA_PRINCIPAL/IdGrafic "
                                "GEOMETRIA_I_TOPOLOGIA/NomCampArcsANode GEOMETRIA_I_TOPOLOGIA/NomCampTipusNode"));

    // An empty node set gives an empty table, still described.
    ASSERT_EQ(0, EscriuTaulaNodes(Nom("buida").c_str(), nullptr, 0, 0));
    EXPECT_EQ("ID_GRAFIC:N21.0 ARCS_A_NOD:N21.0 TIPUS_NODE:N21.0\n0\n", DbfRead("buidaN.dbf"));
}

TEST_F(LayerTablesTest, WriterFailuresAreReported)
{
    const REGISTRE_ARC arcs[1] = {Arc(2, 1.0, 0, 1)};
    const double ellipsoidals[1] = {1.0};
    // Ellipsoidal lengths without the switch: the creator makes five fields where six were expected.
    ASSERT_EQ(1, EscriuTaulaArcs(Nom("c").c_str(), arcs, 1, 2, ellipsoidals, false, "m", 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("TopDBF")) << Caixes()[0];
    EXPECT_FALSE(fs::exists(dir / "cA.dbf"));
    // Empties the recorded messages so that the next check sees only those of its own step.
    KxGravadoraBuida();

    // A folder that does not exist: nothing is created, the failure is told.
    const REGISTRE_NODE nodes[1] = {Node(1, NODE_FINAL)};
    EXPECT_EQ(1, EscriuTaulaNodes(Nom("no/hi/es").c_str(), nodes, 1, 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_crear_s, Nom("no/hi/esN.dbf").c_str())}, Caixes());
    KxGravadoraBuida();

    // The disk fills up while the records are written: the older table stays whole, nothing else
    // is left in the folder.
    Escriu(dir / "plenaN.dbf", "older table");
    // Even at the narrowest widths a record takes 7 bytes (the deletion mark, 4 digits of
    // identifier and one character for each other field), so 5000 nodes need 35000 bytes, far
    // beyond the 4096 given to KxDiscPle.
    std::vector<REGISTRE_NODE> molts(5000, Node(2, NODE_LINIA));
    {
        KxDiscPle ple(4096);
        // If the full disk could not be set up the test stops here, because the writing would
        // succeed and the checks below would mean nothing.
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, EscriuTaulaNodes(Nom("plena").c_str(), molts.data(), 5000, 1));
    }
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("plenaN.dbf").c_str()), caixes[0]);
    EXPECT_EQ("older table", Llegeix(dir / "plenaN.dbf"));
    EXPECT_FALSE(fs::exists(dir / "plenaN.rel"));
    // Counting the regular files also catches a temporary file left under another name. The only
    // one expected is plenaN.dbf, which also confirms that the two earlier failures left nothing
    // in this folder.
    size_t fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        fitxers += e.is_regular_file();
    EXPECT_EQ(1u, fitxers);
}

TEST_F(LayerTablesTest, RecordCopyMatchesFieldsByNameAndConvertsTypes)
{
    BD font(CreaBDXP(7));
    AssignaCampBDXP(&font->Camp[0], "ID_GRAFIC", "", 'N', 3, 0, 0);
    font->Camp[0].TipusCampGeoTopo = GEOTOPO_ID_GRAFIC;
    AssignaCampBDXP(&font->Camp[1], "N", "", 'N', 5, 0, 1);
    AssignaCampBDXP(&font->Camp[2], "NOM", "", 'C', 6, 0, 1);
    AssignaCampBDXP(&font->Camp[3], "TEXTNUM", "", 'C', 8, 0, 1);
    AssignaCampBDXP(&font->Camp[4], "DATA", "", 'D', 8, 0, 1);
    AssignaCampBDXP(&font->Camp[5], "LLARG", "", 'C', 10, 0, 1);
    AssignaCampBDXP(&font->Camp[6], "GRAN", "", 'N', 8, 2, 1);
    // Has to come after all the fields are assigned: the record size checked below depends on
    // their widths, 3+5+6+8+8+10+8 plus one byte for the deletion mark, 49 in all.
    PreparaEstructuraDBF(font.get());
    const std::string reg_font =
        std::string(" ") + "  7" + "   42" + "Girona" + " 3.14159" + "20261213" + "abcdefghij" + " 1234.56";
    ASSERT_EQ(font->BytesPerRegistre, reg_font.size());

    BD desti(CreaBDXP(8));
    AssignaCampBDXP(&desti->Camp[0], "id_grafic", "", 'N', 3, 0, 0);
    // Both identifiers are marked as such, and the copy leaves the destination's blank: the 7 of
    // the source record does not arrive, although the names match.
    desti->Camp[0].TipusCampGeoTopo = GEOTOPO_ID_GRAFIC;
    AssignaCampBDXP(&desti->Camp[1], "nom", "", 'C', 8, 0, 1);    // C <- C, wider
    AssignaCampBDXP(&desti->Camp[2], "N", "", 'C', 5, 0, 1);      // C <- N
    AssignaCampBDXP(&desti->Camp[3], "TEXTNUM", "", 'N', 7, 2, 1); // N <- C
    AssignaCampBDXP(&desti->Camp[4], "DATA", "", 'C', 10, 0, 1);  // D -> C of another width: skipped
    AssignaCampBDXP(&desti->Camp[5], "LLARG", "", 'C', 4, 0, 1);  // narrower: clipped
    AssignaCampBDXP(&desti->Camp[6], "GRAN", "", 'N', 6, 2, 1);   // N <- N, narrower
    AssignaCampBDXP(&desti->Camp[7], "ALTRE", "", 'N', 4, 0, 1);  // no partner: blank
    PreparaEstructuraDBF(desti.get());
    // The record is filled with '#' so that any byte the copy does not write shows up, and the
    // extra one at the end reveals a write past the record.
    std::string reg_desti(desti->BytesPerRegistre + 1, '#');
    EXPECT_EQ(1, CopiaRegistreEntreTaules(desti.get(), reg_desti.data(), font.get(), reg_font.data()));
    //                   ID_  nom     N    TEXTNUM DATA      LLAR GRAN  ALTR
    EXPECT_EQ(std::string(" ") + "   " + "Girona  " + "42   " + "   3.14" + "          " + "abcd" + "1234.5" +
                  "    " + "#",
              reg_desti);

    // The same value into a wider numeric field stays right-aligned.
    BD ample(CreaBDXP(1));
    // The only field here is the first one, while its partner is the second of the source, so the
    // match cannot rest on position.
    AssignaCampBDXP(&ample->Camp[0], "N", "", 'N', 8, 0, 1);
    PreparaEstructuraDBF(ample.get());
    std::string reg_ample(ample->BytesPerRegistre, '#');
    CopiaRegistreEntreTaules(ample.get(), reg_ample.data(), font.get(), reg_font.data());
    EXPECT_EQ("       42", reg_ample);
}
