// The relation tables of a topology (arc-polygon, polygon border, arc-node, node-arc) of small
// layers written by the tests' independent generator of vector files: the tables read by
// shapelib's dbfdump, cross-checked through ogr2ogr and sqlite3, and their links followed by the
// library's metadata reader.
#include "topogen_fixture.h"

#include "helpers/configparser.h"

#include "dbf/dbf_descriptors.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/direct_records.h"
#include "topogen/relation_tables.h"
#include "topogen/topology_rel.h"

#include <cstring>
#include <map>
#include <memory>

namespace kxtopogen
{
namespace
{
// A 2 x 2 grid of squares (polygons 1 to 4 around the centre node 0) with a dangling arc 8 whose
// sides lie outside every polygon; and a square with a square hole holding an island.
const char GRAELLA[] = R"(
arcs = [([(1,1),(1,0)],0,1), ([(1,1),(2,1)],0,2), ([(1,1),(1,2)],0,3), ([(1,1),(0,1)],0,4),
        ([(1,0),(2,0),(2,1)],1,2), ([(2,1),(2,2),(1,2)],2,3), ([(1,2),(0,2),(0,1)],3,4),
        ([(0,1),(0,0),(1,0)],4,1), ([(1,0),(1,-1)],1,5)]
nodes = [(0,[0,1,2,3]), (0,[0,4,7,8]), (0,[1,4,5]), (0,[2,5,6]), (0,[3,6,7]), (3,[8])]
punts = [(1,1),(1,0),(2,1),(1,2),(0,1),(1,-1)]
costats = [(1,2),(2,3),(3,4),(4,1),(2,0),(3,0),(4,0),(1,0),(0xFFFFFFFF,0xFFFFFFFF)]
env = (0,2,0,2)
poligons = [(env,1,0,8,0,[(0,4),(0,5),(0,6),(2,7)]),
            ((0,1,0,1),1,1,4,1,[(1,7),(5,0),(3,3)]), ((1,2,0,1),1,1,4,1,[(1,4),(5,1),(3,0)]),
            ((1,2,1,2),1,1,4,1,[(1,5),(5,2),(3,1)]), ((0,1,1,2),1,1,4,1,[(1,6),(5,3),(3,2)])]
)";
const char FORAT[] = R"(
arcs = [([(0,0),(0,9),(9,9),(9,0),(0,0)],0,0), ([(3,3),(3,6),(6,6),(6,3),(3,3)],1,1),
        ([(4,4),(4,5),(5,5),(5,4),(4,4)],2,2)]
nodes = [(2,[0]), (2,[1]), (2,[2])]
punts = [(0,0),(3,3),(4,4)]
costats = [(1,0),(2,1),(3,2)]
env = (0,9,0,9)
poligons = [(env,1,0,36,0,[(2,0)]), (env,1,1,48,72,[(3,0),(2,1)]),
            ((3,6,3,6),1,1,16,8,[(3,1),(6,2)]), ((4,5,4,5),1,1,4,1,[(3,2)])]
)";

// A square with ten square holes, each filled by an island: the square's list holds eleven rings,
// of which its record counts one as outer.
const char FORATS[] = R"(
q = lambda x, y, c: [(x, y), (x, y + c), (x + c, y + c), (x + c, y), (x, y)]
arcs = [(q(0, 0, 100), 0, 0)] + [(q(5 + 9 * k, 5, 4), k + 1, k + 1) for k in range(10)]
nodes = [(2, [k]) for k in range(11)]
punts = [(0, 0)] + [(5 + 9 * k, 5) for k in range(10)]
costats = [(1, 0)] + [(k + 2, 1) for k in range(10)]
env = (0, 100, 0, 100)
poligons = [(env, 1, 0, 400, 0, [(2, 0)]), (env, 1, 1, 560, 9840, [(3, 0)] + [(2, k) for k in range(1, 11)])] + \
           [((5 + 9 * k, 9 + 9 * k, 5, 9), 1, 1, 16, 16, [(3, k + 1)]) for k in range(10)]
)";

class TaulesRelacioTest : public GeneracioAmbTaulesTest
{
  protected:
    void TearDown() override
    {
        ReiniciaUnitatsSistRef();
        ReiniciaCacheINI();
        ReiniciaParametresCreacioREL();
        ReiniciaNomsUnics();
        GeneracioAmbTaulesTest::TearDown();
    }

    // A table ID_GRAFIC, NOM with one record per element (`dobles`: element 0 has two) and its
    // ".rel" in the current layout; `geotopo` adds numeric fields of these names (values 0), named
    // in the ".rel" as the geometric and topological fields of the keys given with them.
    void TaulaCapa(const std::string &capa, const char *sufix, uint32_t n, bool dobles = false,
                   const std::vector<std::pair<std::string, std::string>> &geotopo = {})
    {
        std::vector<DESCRIPTOR_CAMP_DBF> camps(2 + geotopo.size());
        memcpy(camps[0].nom, "ID_GRAFIC", 9);
        camps[0].tipus = 'N';
        camps[0].amplada = 5;
        memcpy(camps[1].nom, "NOM", 3);
        camps[1].tipus = 'C';
        camps[1].amplada = 6;
        std::vector<DESCRIPCIO_CAMP> d = {{nullptr, 1, 1}, {nullptr, 1, 6}};
        for (size_t k = 0; k < geotopo.size(); k++)
        {
            memcpy(camps[2 + k].nom, geotopo[k].second.c_str(), geotopo[k].second.size());
            camps[2 + k].tipus = 'N';
            camps[2 + k].amplada = 3;
            d.push_back({nullptr, 1, static_cast<uint16_t>(12 + 3 * k)});
        }
        FILE *f = fopen((dir / (capa + sufix[0] + ".dbf")).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<DESCRIPTOR_CAMP_DBF> c = camps;
        EscriuCapcaleraDBFFitxer(f, c.data(), static_cast<uint32_t>(c.size()));
        uint32_t registres = 0;
        for (uint32_t i = 0; i < n; i++)
            for (int k = 0; k < (dobles && i == 0 ? 2 : 1); k++, registres++)
                fprintf(f, " %5u%-6s%s", i, ("e" + std::to_string(i)).c_str(),
                        std::string(3 * geotopo.size(), '0').c_str());
        EscriuNRegistresDBFFitxer(f, registres);
        fclose(f);
        ASSERT_EQ(0, EscriuRELPrincipalTopologia(Nom(capa).c_str(), sufix, camps.data(), d.data(),
                                                 static_cast<uint32_t>(camps.size()), nullptr));
        // A layer's metadata of the current version.
        fs::path rel = dir / (capa + sufix);
        std::string text = Llegeix(rel);
        size_t v = text.find("[VERSIO]\r\n");
        ASSERT_NE(std::string::npos, v);
        text.insert(v + 10, "VersMetaDades=4\r\nSubVersMetaDades=0\r\n");
        if (!geotopo.empty())
        {
            text += "\r\n[GEOMETRIA_I_TOPOLOGIA]\r\n";
            for (const auto &[clau, camp] : geotopo)
                text += clau + "=" + camp + "\r\n";
        }
        Escriu(rel, text);
    }

    // The layer `capa` (arcs, nodes, polygons) from the Python description, with its tables.
    void Capa(const std::string &capa, const std::string &descripcio, uint8_t indicadors_pol = 0,
              bool dobles = false)
    {
        VersioNous(4);
        std::string d = Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
                               "import make_vector_fixtures as g\n" +
                               descripcio + "\nb = r'" + (dir / capa).string() +
                               "'\n"
                               "open(b + '.arc', 'wb').write(g.arc_file(arcs))\n"
                               "open(b + '.nod', 'wb').write(g.node_file(nodes, punts))\n"
                               "open(b + '.pol', 'wb').write(g.polygon_file(costats, poligons, env, " +
                               std::to_string(indicadors_pol) +
                               "))\n"
                               "print(len(arcs), len(nodes), len(poligons))\n");
        uint32_t n_arcs = 0, n_nodes = 0, n_pol = 0;
        ASSERT_EQ(3, sscanf(d.c_str(), "%u %u %u", &n_arcs, &n_nodes, &n_pol)) << d;
        TaulaCapa(capa, "A.rel", n_arcs);
        TaulaCapa(capa, "N.rel", n_nodes, dobles);
        TaulaCapa(capa, "P.rel", n_pol, dobles);
        // The polygons name the arcs they were built on.
        std::string p = Llegeix(dir / (capa + "P.rel"));
        Escriu(dir / (capa + "P.rel"),
               p + "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + capa + ".arc\r\n");
        ReiniciaCacheINI();
    }

    // The rows of a table as ogr2ogr reads them, through sqlite3: the answer to `consulta` on the
    // tables LFRT, VORA, INFI and CONV (those present).
    std::string Sqlite(const std::map<std::string, std::string> &taules, const std::string &consulta)
    {
        std::string ordres;
        for (const auto &[nom, fitxer] : taules)
        {
            fs::path csv = dir / (nom + ".csv");
            fs::remove(csv);
            int codi = -1;
            Executa({"ogr2ogr", "-f", "CSV", csv.string(), (dir / fitxer).string()}, &codi);
            EXPECT_EQ(0, codi) << nom;
            ordres += ".import " + csv.string() + " " + nom + "\n";
        }
        Escriu(dir / "consulta.sql", ".mode csv\n" + ordres + ".mode list\n" + consulta + "\n");
        int codi = -1;
        std::string r =
            Executa({"sh", "-c", "sqlite3 :memory: < '" + (dir / "consulta.sql").string() + "'"}, &codi);
        EXPECT_EQ(0, codi) << r;
        return r;
    }
};

TEST_F(TaulesRelacioTest, GridTablesAgreeWithEachOther)
{
    if (!TeEina("ogr2ogr") || !TeEina("sqlite3") || !TeEina("dbfdump"))
        GTEST_SKIP() << "gdal or sqlite3 missing";
    Capa("graella", GRAELLA);
    const std::string capa = Nom("graella");
    ASSERT_EQ(0, CreaTaulaArcPoligonsCostats(Nom("LFRT.DBF").c_str(), capa.c_str()))
        << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(0, CreaTaulaVoresPoligons(Nom("VORA.DBF").c_str(), capa.c_str()));
    ASSERT_EQ(0, CreaTaulaNodesArcs(Nom("INFI.DBF").c_str(), capa.c_str()));
    ASSERT_EQ(0, CreaTaulaArcsConvergents(Nom("CONV.DBF").c_str(), capa.c_str()));
    // The links go round (the polygons' border arcs lead back to the arc table being read): the
    // metadata reader leaves the closing link out without a box.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // The layouts as shapelib reads them.
    EXPECT_EQ("Field 0: Type=N/Integer, Title=`ID_ARC', Width=1, Decimals=0\n"
              "Field 1: Type=N/Integer, Title=`ID_POL_ESQ', Width=1, Decimals=0\n"
              "Field 2: Type=N/Integer, Title=`ID_POL_DRE', Width=1, Decimals=0\n",
              Executa({"sh", "-c", "dbfdump -h -m '" + (dir / "LFRT.DBF").string() + "' | grep '^Field'"}));
    EXPECT_EQ("Field 0: Type=N/Integer, Title=`ID_POL', Width=1, Decimals=0\n"
              "Field 1: Type=N/Integer, Title=`IDARC_VORA', Width=1, Decimals=0\n"
              "Field 2: Type=L/Integer, Title=`EXTERIOR', Width=1, Decimals=0\n"
              "Field 3: Type=L/Integer, Title=`GIRAT', Width=1, Decimals=0\n"
              "Field 4: Type=N/Integer, Title=`ID_ANELL', Width=1, Decimals=0\n",
              Executa({"sh", "-c", "dbfdump -h -m '" + (dir / "VORA.DBF").string() + "' | grep '^Field'"}));
    // The dangling arc's sides are blank cells.
    EXPECT_NE(std::string::npos, Executa({"dbfdump", "-m", (dir / "LFRT.DBF").string()})
                                     .find("ID_ARC: 8\nID_POL_ESQ: (NULL)\nID_POL_DRE: (NULL)\n"));

    const std::map<std::string, std::string> taules = {
        {"LFRT", "LFRT.DBF"}, {"VORA", "VORA.DBF"}, {"INFI", "INFI.DBF"}, {"CONV", "CONV.DBF"}};
    // Every side of LFRT is a border row of VORA and back; every arc end of INFI a row of CONV and
    // back; the row counts.
    EXPECT_EQ("9|16|9|18\n"
              "0\n0\n0\n0\n",
              Sqlite(taules,
                     "select (select count(*) from LFRT), (select count(*) from VORA),"
                     " (select count(*) from INFI), (select count(*) from CONV);\n"
                     "select count(*) from LFRT l where l.ID_POL_ESQ <> '' and not exists (select 1 from"
                     " VORA v where v.ID_POL = l.ID_POL_ESQ and v.IDARC_VORA = l.ID_ARC) or"
                     " l.ID_POL_DRE <> '' and not exists (select 1 from VORA v where"
                     " v.ID_POL = l.ID_POL_DRE and v.IDARC_VORA = l.ID_ARC);\n"
                     "select count(*) from VORA v where not exists (select 1 from LFRT l where"
                     " l.ID_ARC = v.IDARC_VORA and v.ID_POL in (l.ID_POL_ESQ, l.ID_POL_DRE));\n"
                     "select count(*) from INFI i where not exists (select 1 from CONV c where"
                     " c.ID_NOD = i.ID_NOD_INI and c.IDARC_CONV = i.ID_ARC) or not exists (select 1"
                     " from CONV c where c.ID_NOD = i.ID_NOD_FI and c.IDARC_CONV = i.ID_ARC);\n"
                     "select count(*) from CONV c where not exists (select 1 from INFI i where"
                     " i.ID_ARC = c.IDARC_CONV and c.ID_NOD in (i.ID_NOD_INI, i.ID_NOD_FI));"));
    // The universal polygon's border arcs are rows of polygon 0; flags and ring of each entry.
    EXPECT_EQ("0|4|F|F|0\n0|5|F|F|0\n0|6|F|F|0\n0|7|F|F|0\n1|7|T|F|0\n1|0|T|T|0\n1|3|T|F|0\n",
              Sqlite({{"VORA", "VORA.DBF"}}, "select * from VORA where ID_POL in ('0', '1');"));
}

TEST_F(TaulesRelacioTest, RingsLoopsAndNamesTakenInTheLayerFolder)
{
    if (!TeEina("ogr2ogr") || !TeEina("sqlite3")) GTEST_SKIP() << "gdal or sqlite3 missing";
    Capa("forat", FORAT);
    const std::string capa = Nom("forat");
    // No path: a new name in the layer's folder, the next one free.
    Escriu(dir / "VORA0000.DBF", "taken");
    ASSERT_EQ(0, CreaTaulaVoresPoligons(nullptr, capa.c_str()));
    ASSERT_EQ(0, CreaTaulaArcsConvergents(nullptr, capa.c_str()));
    ASSERT_EQ(0, CreaTaulaNodesArcs(nullptr, capa.c_str()));
    EXPECT_EQ("taken", Llegeix(dir / "VORA0000.DBF"));
    ASSERT_TRUE(fs::exists(dir / "VORA0001.DBF"));
    ASSERT_TRUE(fs::exists(dir / "CONV0000.DBF"));
    // The rings of a polygon follow its list: the outer ring 0, the hole 1.
    EXPECT_EQ("1|0|T|F|0\n1|1|F|F|1\n2|1|T|F|0\n2|2|F|T|1\n",
              Sqlite({{"VORA", "VORA0001.DBF"}}, "select * from VORA where ID_POL in ('1', '2');"));
    // A loop: one INFI row with both ends at its node, one CONV row.
    EXPECT_EQ("0|0|0\n0|0\n",
              Sqlite({{"INFI", "INFI0000.DBF"}, {"CONV", "CONV0000.DBF"}},
                     "select * from INFI where ID_ARC = '0'; select * from CONV where ID_NOD = '0';"));
}

TEST_F(TaulesRelacioTest, RingNumbersWiderThanTheOuterRingCount)
{
    if (!TeEina("ogr2ogr") || !TeEina("sqlite3")) GTEST_SKIP() << "gdal or sqlite3 missing";
    // The ring field is as wide as the largest ring number needs, not only the outer-ring counts.
    Capa("forats", FORATS);
    ASSERT_EQ(0, CreaTaulaVoresPoligons(Nom("VORA.DBF").c_str(), Nom("forats").c_str()));
    EXPECT_NE(std::string::npos,
              Executa({"dbfdump", "-h", (dir / "VORA.DBF").string()}).find("Title=`ID_ANELL', Width=2"));
    EXPECT_EQ("11|0|10|10\n", Sqlite({{"VORA", "VORA.DBF"}},
                                     "select count(*), min(cast(ID_ANELL as integer)),"
                                     " max(cast(ID_ANELL as integer)), max(cast(IDARC_VORA as integer))"
                                     " from VORA where ID_POL = '1';"));
}

TEST_F(TaulesRelacioTest, LinksStoredInEachLayerAndFollowedByTheReader)
{
    // Node 0 and polygon 0 have two records: the relations from them are many to many.
    Capa("graella", GRAELLA, 0, true);
    const std::string capa = Nom("graella");
    ASSERT_EQ(0, CreaTaulaArcPoligonsCostats(Nom("LFRT.DBF").c_str(), capa.c_str()));
    ASSERT_EQ(0, CreaTaulaVoresPoligons(Nom("VORA.DBF").c_str(), capa.c_str()));
    ASSERT_EQ(0, CreaTaulaNodesArcs(Nom("INFI.DBF").c_str(), capa.c_str()));
    ASSERT_EQ(0, CreaTaulaArcsConvergents(Nom("CONV.DBF").c_str(), capa.c_str()));
    // Written again under a new name: the link is replaced, not doubled.
    ASSERT_EQ(0, CreaTaulaNodesArcs(nullptr, capa.c_str()));
    ReiniciaCacheINI();

    struct CAS
    {
        const char *sufix;
        std::vector<std::string> alies; // of the table linked to ID_GRAFIC
        uint8_t relacio;
        std::vector<std::vector<std::string>> alies_camps; // of the tables linked to its fields
        std::string separador;
    };
    // The reader keeps a separator with the line end it is shown with.
    const std::string arc = "<HTML><br><b><i>Arc:</i></b><br></HTML>\r\n";
    const CAS casos[] = {
        {"A.rel", {"ARC_POL", "ARC_NOD"}, RELACIO_N_1, {{}, {"POL_ESQ"}, {"POL_DRET"}}, arc},
        {"P.rel",
         {"POL_ARC"},
         RELACIO_N_N,
         {{}, {"ARC_VORA"}},
         "<HTML><br><b><i>Polygon:</i></b><br></HTML>\r\n"},
        {"N.rel",
         {"NOD_ARC"},
         RELACIO_N_N,
         {{}, {"ARC_CONV"}},
         "<HTML><br><b><i>Node:</i></b><br></HTML>\r\n"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.sufix);
        METADADES_CAPA *md = nullptr;
        uint32_t r = LlegeixMetaDades((capa + c.sufix).c_str(), &md, nullptr, 0);
        ASSERT_EQ(0u, r & MD_LLEGIDA_NO_USABLE);
        TAULA_BD *t = &md->TaulaBD;
        ASSERT_EQ(TAULA_BD_DBF, t->tipus);
        ASSERT_EQ(c.alies.size(), DonaNTaulesAssociadesCampBD(t, 0));
        for (uint32_t i = 0; i < c.alies.size(); i++)
        {
            TAULA_BD *a = DonaTaulaAssociadaCampBD(t, 0, i);
            ASSERT_NE(nullptr, a);
            EXPECT_STREQ(c.alies[i].c_str(), a->alies);
            EXPECT_EQ(0u, DonaCampRelacionalBD(a));
            if (c.alies[i] == "ARC_NOD")
            {
                EXPECT_NE(std::string::npos, std::string(DonaNomTaulaBD(a)).find("INFI0000"));
            }
            if (i > 0) continue;
            EXPECT_EQ(c.relacio, a->TipusRelacio);
            for (uint32_t k = 1; k < c.alies_camps.size(); k++)
            {
                ASSERT_EQ(1u, DonaNTaulesAssociadesCampBD(a, k)) << k;
                TAULA_BD *b = DonaTaulaAssociadaCampBD(a, k, 0);
                EXPECT_STREQ(c.alies_camps[k][0].c_str(), b->alies);
                EXPECT_EQ(2u, DonaNCampsBD(b));
            }
        }
        const char *sep = DonaSeparadorCampBD(t, 1, 0);
        EXPECT_EQ(c.separador, sep ? sep : "");
        AlliberaMetaDades(md);
    }
    // The field of the new table: hidden, described, with its separator.
    auto claus = kxsuport::ClausConfigparser(dir, dir / "graellaA.rel");
    EXPECT_EQ("Left polygon", claus["[TAULA_ARC_POL:ID_POL_ESQ]descriptor"]);
}

TEST_F(TaulesRelacioTest, LinkedTablesReadAgainstTheirOwnLayerKind)
{
    const std::string capa = Nom("graella");
    // Each order: the second table's reading of the arc layer meets the first one's link.
    for (bool lfrt_primer : {true, false})
    {
        SCOPED_TRACE(lfrt_primer ? "LFRT, INFI" : "INFI, LFRT");
        // A parcel topology: the polygon and node tables hold the fields of their own kind.
        Capa("graella", GRAELLA);
        TaulaCapa("graella", "P.rel", 5, false,
                  {{"NomCampPerimetre", "PERIMETRE"},
                   {"NomCampPerimetreEllipsoidal", "PERIMETREE"},
                   {"NomCampArea", "AREA"},
                   {"NomCampAreaEllipsoidal", "AREAE"},
                   {"NomCampNArcs", "N_ARCS"},
                   {"NomCampNPoligons", "N_POLIG"}});
        TaulaCapa("graella", "N.rel", 6, false,
                  {{"NomCampArcsANode", "ARCS_A_NOD"}, {"NomCampTipusNode", "TIPUS_NODE"}});
        std::string p = Llegeix(dir / "graellaP.rel");
        Escriu(dir / "graellaP.rel", p + "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=graella.arc\r\n");
        for (const char *t : {"LFRT.DBF", "INFI.DBF"})
            fs::remove(dir / t);
        ReiniciaCacheINI();
        KxGravadoraBuida();
        if (lfrt_primer)
        {
            ASSERT_EQ(0, CreaTaulaArcPoligonsCostats(Nom("LFRT.DBF").c_str(), capa.c_str()));
            ASSERT_EQ(0, CreaTaulaNodesArcs(Nom("INFI.DBF").c_str(), capa.c_str()));
        }
        else
        {
            ASSERT_EQ(0, CreaTaulaNodesArcs(Nom("INFI.DBF").c_str(), capa.c_str()));
            ASSERT_EQ(0, CreaTaulaArcPoligonsCostats(Nom("LFRT.DBF").c_str(), capa.c_str()));
        }
        EXPECT_EQ(std::vector<std::string>{}, Caixes());
        ReiniciaCacheINI();

        // The arc layer's metadata reads silently, and the linked polygon and node tables keep the
        // roles of their fields.
        METADADES_CAPA *md = nullptr;
        const uint32_t r = LlegeixMetaDades((capa + "A.rel").c_str(), &md, nullptr, 0);
        std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> propietari(md, AlliberaMetaDades);
        ASSERT_EQ(0u, r & MD_LLEGIDA_NO_USABLE);
        EXPECT_EQ(std::vector<std::string>{}, Caixes());
        TAULA_BD *t = &md->TaulaBD;
        ASSERT_EQ(2u, DonaNTaulesAssociadesCampBD(t, 0));
        for (uint32_t i = 0; i < 2; i++)
        {
            TAULA_BD *a = DonaTaulaAssociadaCampBD(t, 0, i);
            const bool poligons = std::string(a->alies) == "ARC_POL";
            TAULA_BD *b = DonaTaulaAssociadaCampBD(a, 1, 0);
            ASSERT_NE(nullptr, b);
            auto *bd = static_cast<BASE_DADES_XP *>(b->taula);
            ASSERT_EQ(poligons ? 8u : 4u, bd->ncamps);
            EXPECT_EQ(poligons ? 11 : 9, bd->Camp[2].TipusCampGeoTopo) << a->alies;
        }
    }
}

TEST_F(TaulesRelacioTest, RefusalsWriteNothing)
{
    Capa("graella", GRAELLA);
    const std::string capa = Nom("graella");
    const std::string p = Llegeix(dir / "graellaP.rel");
    // An old-layout ".rel" of the polygon layer: 452 before anything is written.
    Escriu(dir / "graellaP.rel", "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    ReiniciaCacheINI();
    EXPECT_EQ(1, CreaTaulaVoresPoligons(Nom("VORA.DBF").c_str(), capa.c_str()));
    EXPECT_EQ(1, CreaTaulaArcPoligonsCostats(nullptr, capa.c_str()));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(FormataMissatge(msg_general::Operacio_no_possible_REL1_s, capa + ".pol"), Caixes()[0]);
    EXPECT_FALSE(fs::exists(dir / "VORA.DBF"));
    EXPECT_FALSE(fs::exists(dir / "LFRT0000.DBF"));

    // Non-topological groups.
    Capa("grups", GRAELLA, 0x08);
    KxGravadoraBuida();
    EXPECT_EQ(1, CreaTaulaArcPoligonsCostats(nullptr, Nom("grups").c_str()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("The polygon file contains NON-topological groups.\nThe concept of left and right polygon has "
              "no sense.",
              Caixes()[0]);
    EXPECT_FALSE(fs::exists(dir / "LFRT0000.DBF"));

    // An existing table the overwrite question keeps: the answer No leaves it.
    Escriu(dir / "INFI.DBF", "keep");
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, CreaTaulaNodesArcs(Nom("INFI.DBF").c_str(), Nom("grups").c_str()));
    EXPECT_EQ("keep", Llegeix(dir / "INFI.DBF"));
}
} // namespace
} // namespace kxtopogen
