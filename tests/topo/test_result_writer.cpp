// The result of a lines-to-arcs run written through the driver protocol: ".arc", ".nod" and ".pnt"
// read back by an independent struct reader, the tables by dbfread and dbfdump, the ".rel" by
// configparser; the records of merged fields and origins; and an earlier layer left as it was when
// a write fails.
#include "helpers/topo_fixture.h"

#include "kx_test_full_disk.h"

#include "dbf/dbf_descriptors.h"
#include "topo/input_checks.h"
#include "topo/line_editing.h"
#include "topo/line_loading.h"
#include "topo/result_writer.h"

#include <map>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
class ResultWriterTest : public CapesTopoTest
{
  protected:
    MAGATZEM_LINIES m{};

    void TearDown() override
    {
        AlliberaMagatzemLinies(&m);
        CapesTopoTest::TearDown();
    }

    // Steps 1 to 7 of the driver protocol on the inputs: the store loaded, the output open. The
    // step that failed, or 0.
    int Prepara(const std::vector<std::string> &entrades, const char *sortida, OPCIONS_LINIES opcions)
    {
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.mostra_missatges = 1;
        m.substitueix_ambit = 1;
        m.opcions = opcions;
        m.tipus_sortida = (opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) ? TIPUS_CAPA_ARC
                                                                                           : TIPUS_CAPA_PNT;
        m.n_capes = static_cast<uint32_t>(entrades.size());
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(entrades.size(), sizeof(CAPA_ENTRADA_LINIES)));
        for (size_t i = 0; i < entrades.size(); i++)
            if (ObreCapaEntradaLinies(&m.capes[i], Nom(entrades[i]).c_str(), 1)) return 2;
        m.nom_sortida = strdup(Nom(sortida).c_str());
        if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0)) return 4;
        m.tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0.001f, 0.002f, 0.003f, 0.004f, 0};
        if (ObreFitxerSortidaLinies(&m)) return 6;
        if (CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS)) return 7;
        return 0;
    }

    // The whole run cutting lines at `maxim` vertices. The step that failed, or 0.
    int Talla(const std::vector<std::string> &entrades, const char *sortida, uint32_t maxim)
    {
        int r = Prepara(entrades, sortida, OPCIO_LINIES_ARCS | OPCIO_LINIES_EXIGEIX_NETS);
        if (r) return r;
        if (TallaLiniesIEscriuArcs(&m, maxim)) return 8;
        if (EscriuArcsINodesResultat(&m, 0)) return 9;
        AlliberaMagatzemLinies(&m);
        return 0;
    }

    // What the independent reader finds in each file (vector files by struct, tables by dbfread,
    // ".rel" files by configparser), one Python run for all of them.
    std::map<std::string, std::vector<std::string>> Lector(const std::vector<std::string> &fitxers)
    {
        std::vector<std::string> camins;
        for (const std::string &f : fitxers)
            camins.push_back((dir / f).string());
        std::string sortida;
        EXPECT_TRUE(Eina("read_topo.py", camins, &sortida)) << sortida;
        std::map<std::string, std::vector<std::string>> r;
        std::vector<std::string> *actual = nullptr;
        std::istringstream s(sortida);
        for (std::string l; std::getline(s, l);)
            if (l.compare(0, 3, "== ") == 0)
                actual = &r[fs::path(l.substr(3)).filename().string()];
            else if (actual)
                actual->push_back(l);
        return r;
    }
    static std::string Linia(const std::vector<std::string> &linies, const std::string &inici)
    {
        for (const std::string &l : linies)
            if (l.compare(0, inici.size(), inici) == 0) return l;
        return "";
    }
    static std::string Junta(const std::vector<std::string> &linies)
    {
        std::string r;
        for (const std::string &l : linies)
            r += l + "\n";
        return r;
    }

    // A ".vec" text of one line of n vertices along x with its label, every height NODATA.
    void VecLinia(const char *nom, uint32_t n, const char *etiqueta = "7")
    {
        std::string text = std::string(etiqueta) + " " + std::to_string(n) + "\r\n";
        for (uint32_t i = 0; i < n; i++)
            text += std::to_string(i) + " 0 NODATA\r\n";
        Escriu(dir / (std::string(nom) + ".vec"), text + "0 0\r\n");
        EscriuTextWindows(dir / (std::string(nom) + ".dvc"),
                          "file title  : linia\nid type     : long\nfile type   : ascii\nobject type : line\n"
                          "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\n"
                          "max. X      : " +
                              std::to_string(n - 1) +
                              "\nmin. Y      : 0\nmax. Y      : 0\n"
                              "pos'n error : ?\nresolution  : ?\n");
    }

    // Names of the files of the test's folder that a replacement left behind.
    std::vector<std::string> Temporals() const
    {
        std::vector<std::string> r;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("~kx", 0) == 0) r.push_back(e.path().filename().string());
        return r;
    }
};
} // namespace

TEST_F(ResultWriterTest, ALineOf25VerticesCutAt10)
{
    VecLinia("l", 25);
    ASSERT_EQ(0, Talla({"l.vec"}, "r", 10));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_TRUE(Temporals().empty());

    auto llegit = Lector({"r.arc", "r.nod", "rA.dbf", "rN.dbf", "rA.rel"});
    const std::vector<std::string> &arc = llegit["r.arc"];
    ASSERT_FALSE(arc.empty());
    // Version 1.1; flags 0x02, clean 0x01, heights 0x10.
    EXPECT_EQ("header ARC 1.1 19 3", arc[0]);
    EXPECT_EQ("env 0.0 24.0 0.0 0.0", arc[1]);
    // Absolute offsets from 3 x 56 + 48; each arc starts at the last vertex of the one before.
    EXPECT_EQ("arc 0 n 10 offset 216 nodes 0 1 length 9.0", Linia(arc, "arc 0"));
    EXPECT_EQ("arc 1 n 10 offset 376 nodes 1 2 length 9.0", Linia(arc, "arc 1"));
    EXPECT_EQ("arc 2 n 7 offset 536 nodes 2 3 length 6.0", Linia(arc, "arc 2"));
    EXPECT_EQ(0u, Linia(arc, "vertices 1").find("vertices 1 9.0,0.0 10.0,0.0"));
    EXPECT_NE(std::string::npos, Linia(arc, "vertices 2").find("18.0,0.0 19.0,0.0"));
    // Every height missing: the layer's range is +infinity to -infinity.
    EXPECT_EQ("zrange inf -inf", Linia(arc, "zrange"));

    const std::vector<std::string> &nod = llegit["r.nod"];
    ASSERT_FALSE(nod.empty());
    EXPECT_EQ("header NOD 1.1 3 4", nod[0]);
    EXPECT_EQ("node 0 arcs 1 type 3 offset 80 list 0", Linia(nod, "node 0"));
    EXPECT_EQ("node 1 arcs 2 type 1 offset 88 list 0 1", Linia(nod, "node 1"));

    EXPECT_EQ("ID_GRAFIC:N:1:0 N_VERTEXS:N:2:0 LONG_ARC:N:6:3 NODE_INI:N:1:0 NODE_FI:N:1:0 " +
                  Msg(msg_general::Nom_camp_sense_nom) +
                  ":N:1:0\n"
                  "0|10|9.000|0|1|7\n1|10|9.000|1|2|7\n2|7|6.000|2|3|7\n",
              Junta(llegit["rA.dbf"]));
    EXPECT_EQ("ID_GRAFIC:N:1:0 ARCS_A_NOD:N:1:0 TIPUS_NODE:N:1:0\n0|1|3\n1|2|1\n2|2|1\n3|1|3\n",
              Junta(llegit["rN.dbf"]));
    if (TeEina("dbfdump"))
    {
        std::string dump = Executa({"/usr/bin/dbfdump", (dir / "rA.dbf").string()});
        EXPECT_NE(std::string::npos, dump.find("N_VERTEXS")) << dump;
        EXPECT_NE(std::string::npos, dump.find("6.000")) << dump;
    }
    // The ".rel": the description, the six tolerances of the run in the lineage, the table.
    std::string rel = Junta(llegit["rA.rel"]);
    const std::string c = "[OVERVIEW:ASPECTES_TECNICS] comment";
    EXPECT_NE(std::string::npos,
              rel.find(c + "1=" + Msg(msg_general::Generat_des_del_fitxer_s_s, "l", ".vec") + "\n" + c +
                       "2=" + Msg(msg_general::Linies_tallades_en_arcs_i_nodes) + "\n" + c +
                       "3=" + Msg(msg_general::Estructura_topologica_nivell_d, 2) + "\n" + c +
                       "4=" + Msg(msg_general::Arcs_nomes_es_toquen_als_extrems) + "\n"))
        << rel;
    // The run is in the lineage with the six tolerances under their names.
    EXPECT_NE(std::string::npos, rel.find("[QUALITY:LINEAGE] processes=1")) << rel;
    const char *noms[] = {"Precision", "Pseudogen", "Arc snap", "Undershoot", "Node snap", "Dangle"};
    for (int i = 0; i < 6; i++)
        EXPECT_NE(std::string::npos, rel.find("[QUALITY:LINEAGE:PROCESS1:TOLERANCE] name" +
                                              std::to_string(i + 1) + "=" + noms[i]))
            << noms[i];
    EXPECT_NE(std::string::npos, rel.find("[QUALITY:LINEAGE:PROCESS1:TOLERANCE] value3=0.001")) << rel;
    EXPECT_NE(std::string::npos, rel.find("[TAULA_PRINCIPAL] IdGrafic=ID_GRAFIC")) << rel;
    EXPECT_NE(std::string::npos, rel.find("[EXTENT] MaxX=24")) << rel;
    EXPECT_EQ(std::string::npos, rel.find("~kx")) << rel;
    std::string rel_nodes = Llegeix(dir / "rN.rel");
    EXPECT_NE(std::string::npos, rel_nodes.find(Nom("r"))) << rel_nodes;
    EXPECT_EQ(std::string::npos, rel_nodes.find("~kx")) << rel_nodes;
}

TEST_F(ResultWriterTest, APointRunWithHeights)
{
    ASSERT_EQ(0, Prepara({"punts.pnt"}, "p", OPCIO_LINIES_PUNTS));
    ASSERT_EQ(0u, EscriuVertexsIRegistresArcs(&m));
    ASSERT_EQ(0u, EscriuArcsINodesResultat(&m, 0));
    AlliberaMagatzemLinies(&m);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    auto llegit = Lector({"p.pnt", "pT.dbf"});
    const std::vector<std::string> &pnt = llegit["p.pnt"];
    ASSERT_FALSE(pnt.empty());
    EXPECT_EQ("header PNT 1.1 18 3", pnt[0]);
    EXPECT_EQ("point 1 2.0 2.0", Linia(pnt, "point 1"));
    EXPECT_EQ("zrange 1.0 7.5", Linia(pnt, "zrange"));
    EXPECT_NE(std::string::npos, Linia(pnt, "z 1 ").find("values 1.0 2.0"));
    EXPECT_NE(std::string::npos, Linia(pnt, "z 2 ").find("code 0"));
    EXPECT_EQ("ID_GRAFIC:N:1:0 COTA:N:6:1\n0|7.5\n1|1.0\n2|0.0\n", Junta(llegit["pT.dbf"]));
    EXPECT_TRUE(fs::exists(dir / "pT.rel"));
    EXPECT_FALSE(fs::exists(dir / "p.nod"));
}

// One point (and its records) per vertex of every line: the header counts the points written.
TEST_F(ResultWriterTest, APointForEveryVertexOfTheArcs)
{
    ASSERT_EQ(0, Prepara({"xarxa.arc"}, "v", OPCIO_LINIES_PUNT_PER_VERTEX));
    ASSERT_EQ(3u, m.n_linies);
    ASSERT_EQ(0u, EscriuVertexsIRegistresArcs(&m));
    ASSERT_EQ(0u, EscriuArcsINodesResultat(&m, 0));
    AlliberaMagatzemLinies(&m);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    auto llegit = Lector({"v.pnt", "vT.dbf"});
    const std::vector<std::string> &pnt = llegit["v.pnt"];
    ASSERT_FALSE(pnt.empty());
    EXPECT_EQ("header PNT 1.1 18 9", pnt[0]);
    EXPECT_EQ("point 2 10.000001 0.0", Linia(pnt, "point 2"));
    EXPECT_NE(std::string::npos, Linia(pnt, "z 4 ").find("values 2.0"));
    // Arc 0 has one record, arc 1 two (one record per vertex and origin), arc 2 none (its
    // topological fields alone); the identifier is the point's number.
    EXPECT_EQ("ID_GRAFIC:N:1:0 NOM:C:10:0 VAL:N:6:2\n"
              "0|riu|1.50\n1|riu|1.50\n2|riu|1.50\n"
              "3|cami|2.25\n3|carrer|3.00\n4|cami|2.25\n4|carrer|3.00\n5|cami|2.25\n5|carrer|3.00\n"
              "6||\n7||\n8||\n",
              Junta(llegit["vT.dbf"]));
}

TEST_F(ResultWriterTest, MergedFieldsAndTheRecordsOfEachOrigin)
{
    // Two main layers with the same geometry: VAL of 4 and 6 with 0 and 2 decimals, TIPUS numeric in
    // one and character in the other; a third line whose attributes are all blank.
    int codi = -1;
    Python("import shapefile\n"
           "w = shapefile.Writer(r'" +
               (dir / "a").string() +
               "')\n"
               "w.field('VAL', 'N', 4, 0)\nw.field('TIPUS', 'N', 3, 0)\n"
               "w.line([[[0, 0], [5, 0]]])\nw.record(12, 1)\n"
               "w.line([[[0, 9], [5, 9]]])\nw.record(None, None)\nw.close()\n"
               "d = open(r'" +
               (dir / "a.dbf").string() +
               "', 'rb').read()\n"
               "open(r'" +
               (dir / "a.dbf").string() +
               "', 'wb').write(d.replace(b'*' * 7, b' ' * 7))\n"
               "w = shapefile.Writer(r'" +
               (dir / "b").string() +
               "')\n"
               "w.field('VAL', 'N', 6, 2)\nw.field('TIPUS', 'C', 5)\n"
               "w.line([[[0, 0], [5, 0]]])\nw.record(3.25, 'riu')\nw.close()\n",
           {}, &codi);
    ASSERT_EQ(0, codi);
    ASSERT_EQ(0, Prepara({"a.shp", "b.shp"}, "f", OPCIO_LINIES_ARCS));
    ASSERT_EQ(3u, m.n_linies);
    // The two coincident lines become one that keeps both origins.
    ASSERT_EQ(0u, FusionaOrigensLinies(&m, 0, 2));
    EliminaLiniaMagatzem(&m, 2);
    ASSERT_EQ(0u, TallaLiniesIEscriuArcs(&m, 100));
    ASSERT_EQ(0u, EscriuArcsINodesResultat(&m, 0));
    AlliberaMagatzemLinies(&m);
    // Without a reference system the units are unknown: lengths with 9 decimals.
    EXPECT_EQ(
        "ID_GRAFIC:N:1:0 N_VERTEXS:N:1:0 LONG_ARC:N:12:9 NODE_INI:N:1:0 NODE_FI:N:1:0 VAL:N:8:2 TIPUS:C:5:0\n"
        "0|2|5.000000000|0|2|12.00|1\n"
        "0|2|5.000000000|0|2|3.25|riu\n"
        "1|2|5.000000000|1|3||\n",
        Junta(Lector({"fA.dbf"})["fA.dbf"]));
}

TEST_F(ResultWriterTest, AFailedWriteLeavesTheEarlierLayerAsItWas)
{
    VecLinia("l", 25);
    ASSERT_EQ(0, Talla({"l.vec"}, "r", 10));
    std::vector<std::string> fitxers = {"r.arc", "r.nod", "rA.dbf", "rN.dbf", "rA.rel", "rN.rel"};
    std::vector<std::string> abans;
    for (const std::string &f : fitxers)
        abans.push_back(Llegeix(dir / f));

    // A longer line whose vertices do not fit the disk.
    VecLinia("llarg", 400, "9");
    KxGravadoraBuida();
    {
        KxDiscPle disc(3000);
        ASSERT_TRUE(disc.Actiu());
        EXPECT_NE(0, Talla({"llarg.vec"}, "r", 10));
    }
    AlliberaMagatzemLinies(&m);
    EXPECT_FALSE(Caixes().empty());
    for (size_t i = 0; i < fitxers.size(); i++)
        EXPECT_EQ(abans[i], Llegeix(dir / fitxers[i])) << fitxers[i];
    EXPECT_TRUE(Temporals().empty());
    // The same run with room on the disk replaces the layer whole.
    KxGravadoraBuida();
    ASSERT_EQ(0, Talla({"llarg.vec"}, "r", 10));
    EXPECT_EQ("header ARC 1.1 19 45", Lector({"r.arc"})["r.arc"].at(0));
    EXPECT_TRUE(Temporals().empty());
}

TEST_F(ResultWriterTest, AnAbandonedRunLeavesNothingBehind)
{
    VecLinia("l", 5);
    ASSERT_EQ(0, Prepara({"l.vec"}, "r", OPCIO_LINIES_ARCS));
    EXPECT_FALSE(Temporals().empty());
    AlliberaMagatzemLinies(&m);
    EXPECT_TRUE(Temporals().empty());
    EXPECT_FALSE(fs::exists(dir / "r.arc"));
}
