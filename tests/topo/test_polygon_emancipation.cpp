// Self-contained polygon layers: a hand-made polygon layer that uses 6 of the 10 arcs of its arc
// layer, emancipated under new names and in place, read back by read_topo.py (struct, dbfread,
// configparser).
#include "topo/polygon_fixture.h"

#include "general/paths.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "topo/polygon_emancipation.h"
#include "vector/node_file_check.h"
#include "vector/record_bytes.h"

#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Kept arcs 0, 2, 4, 6, 8, 9 (squares A, B in two halves, C, D, E); dropped 1, 3, 5, 7. Arc 3
// leaves the right node of B, which thus has three arcs in the source.
std::vector<LINIA> ArcsFont()
{
    return {
        Quadrat(0, 0, 10),                      // 0 A
        {{20, 0}, {25, 0}},                     // 1 dropped
        {{30, 5}, {30, 10}, {40, 10}, {40, 5}}, // 2 top of B
        {{40, 5}, {50, 5}},                     // 3 dropped, from B's right node
        {{40, 5}, {40, 0}, {30, 0}, {30, 5}},   // 4 bottom of B
        Quadrat(100, 100, 5),                   // 5 dropped
        Quadrat(60, 0, 10),                     // 6 C
        {{70, 20}, {75, 20}},                   // 7 dropped
        Quadrat(0, 20, 10),                     // 8 D
        Quadrat(20, 20, 10),                    // 9 E
    };
}

class EmancipacioTest : public TopoTest
{
  protected:
    // Writes s.arc/.nod/A.rel with A.dbf and N.dbf, and p.pol with P.dbf and P.rel (arc source
    // "s.arc").
    void CapaFont(const std::string &arcs = "s", const std::string &pol = "p", bool rel4 = true)
    {
        CAPA_PROVA c = FesCapa(ArcsFont());
        EscriuCapa(dir / arcs, Nom(arcs + ".arc"), c);
        DescriuTaulaProva(Nom(arcs + "A.rel"), fs::path(arcs + "A.dbf").filename().string());
        std::vector<std::string> ra, rn;
        for (uint32_t a = 0; a < c.linies.size(); a++)
        {
            char b[64];
            snprintf(b, sizeof b, "%2u%3u%3uarc%-2u", a, c.extrems[a].first, c.extrems[a].second, a);
            ra.push_back(b);
        }
        ra.push_back("  "
                     "  9"
                     "  9"
                     "bad  ");
        ra.push_back("xx"
                     "  9"
                     "  9"
                     "bad  ");
        ra.push_back("-1"
                     "  9"
                     "  9"
                     "bad  ");
        ra.push_back("10"
                     "  9"
                     "  9"
                     "bad  ");
        EscriuDBF(
            dir / (arcs + "A.dbf"),
            {{"ID_GRAFIC", 'N', 2, 0}, {"NODE_INI", 'N', 3, 0}, {"NODE_FI", 'N', 3, 0}, {"NOM", 'C', 5, 0}},
            ra);
        for (uint32_t n = 0; n < c.nodes.size(); n++)
        {
            char b[64];
            snprintf(b, sizeof b, "%2u%2zu%2d", n, c.arcs_node[n].size(), 0);
            rn.push_back(b);
        }
        EscriuDBF(dir / (arcs + "N.dbf"),
                  {{"ID_GRAFIC", 'N', 2, 0}, {"ARCS_A_NOD", 'N', 2, 0}, {"TIPUS_NODE", 'N', 2, 0}}, rn);

        // Polygons: 0 universal, 1 A, 2 B, 3 C, 4 D, 5 E.
        std::vector<std::pair<uint32_t, uint32_t>> costats(10, {SENSE_POLIGON, SENSE_POLIGON});
        costats[0] = {0, 1};
        costats[2] = {0, 2};
        costats[4] = {0, 2};
        costats[6] = {0, 3};
        costats[8] = {0, 4};
        costats[9] = {0, 5};
        EscriuPoligonsProva(dir / pol, Nom(pol + ".pol"), Nom(arcs + ".arc"), costats,
                            {
                                {{0x06, 0}, {0x04, 4}, {0x06, 2}, {0x06, 6}, {0x06, 8}, {0x06, 9}},
                                {{0x03, 0}},
                                {{0x01, 2}, {0x03, 4}},
                                {{0x03, 6}},
                                {{0x03, 8}},
                                {{0x03, 9}},
                            },
                            {{"ID_GRAFIC", 'N', 1, 0}, {"NOM", 'C', 4, 0}},
                            {"0univ", "1A   ", "2B   ", "3C   ", "4D   ", "5E   "}, ENVOLUPANT{0, 10, 0, 10},
                            rel4);
    }

    // read_topo.py's lines for the files, by file name; ".pol" files read with `arcs` side pairs.
    std::map<std::string, std::vector<std::string>> Llegeix(const std::vector<std::string> &fitxers,
                                                            uint32_t arcs = 6)
    {
        std::vector<std::string> args;
        for (const std::string &f : fitxers)
        {
            std::string p = (dir / f).string();
            if (f.size() > 4 && f.substr(f.size() - 4) == ".pol") p += ":" + std::to_string(arcs);
            args.push_back(p);
        }
        std::string s;
        EXPECT_TRUE(Eina("read_topo.py", args, &s)) << s;
        std::map<std::string, std::vector<std::string>> r;
        std::vector<std::string> *actual = nullptr;
        std::istringstream in(s);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind("== ", 0) == 0)
                actual = &r[fs::path(l.substr(3)).filename().string()];
            else if (actual)
                actual->push_back(l);
        return r;
    }
};

std::string Uneix(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &l : v)
        s += l + "\n";
    return s;
}

TEST_F(EmancipacioTest, NamedLayersKeepOnlyTheUsedArcsRenumbered)
{
    CapaFont();
    std::string capa = Nom("p"), nova = Nom("n");
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nova.data(), nullptr};
    ASSERT_EQ(EmancipaCapaPoligons(&p), 0u) << Caixes().size();
    EXPECT_EQ(p.capa_arcs, nullptr);
    EXPECT_EQ(p.nova_capa_arcs, nullptr);

    auto font = Llegeix({"p.pol"}, 10)["p.pol"];
    auto r = Llegeix({"n.pol", "n.arc", "n.nod", "nA.dbf", "nN.dbf", "nP.dbf", "nP.rel", "nA.rel"});
    const auto &pol = r["n.pol"];
    // Six side pairs, every list 32 bytes earlier, arcs renumbered 0-5.
    ASSERT_EQ(pol.size(), 2u + 6u + 6u) << Uneix(pol);
    EXPECT_EQ(pol[0], "header POL 1.1 0 6");
    EXPECT_EQ(pol[2], "sides 0 0 1");
    EXPECT_EQ(pol[4], "sides 2 0 2");
    EXPECT_EQ(pol[7], "sides 5 0 5");
    EXPECT_EQ(pol[8], "polygon 0 arcs 6 outer 0 offset 480 list 6:0 4:2 6:1 6:3 6:4 6:5");
    EXPECT_EQ(pol[10], "polygon 2 arcs 2 outer 1 offset 520 list 1:1 3:2");
    for (int k = 0; k < 6; k++)
    {
        auto off = [](const std::string &l) { return std::stoul(l.substr(l.find("offset ") + 7)); };
        EXPECT_EQ(off(font[12 + k]) - 32, off(pol[8 + k])) << font[12 + k] << "\n" << pol[8 + k];
    }

    const auto &arc = r["n.arc"];
    ASSERT_EQ(arc.size(), 2u + 12u) << Uneix(arc);
    EXPECT_EQ(arc[0], "header ARC 1.1 0 6");
    EXPECT_EQ(arc[1], "env 0.0 70.0 0.0 30.0");
    // Arc 1 is the source's arc 2, its vertices right after six records.
    EXPECT_EQ(arc[4], "arc 1 n 4 offset 464 nodes 1 2 length 20.0");
    EXPECT_EQ(arc[5], "vertices 1 30.0,5.0 30.0,10.0 40.0,10.0 40.0,5.0");
    EXPECT_EQ(arc[13], "vertices 5 20.0,20.0 20.0,30.0 30.0,30.0 30.0,20.0 20.0,20.0");

    const auto &nod = r["n.nod"];
    ASSERT_EQ(nod.size(), 2u + 6u) << Uneix(nod);
    EXPECT_EQ(nod[0], "header NOD 1.1 0 6");
    EXPECT_EQ(nod[2], "node 0 arcs 1 type 2 offset 96 list 0");
    // B's right node lost the dropped arc 3: two ordinary arcs make a pseudo-node.
    EXPECT_EQ(nod[4], "node 2 arcs 2 type 1 offset 112 list 1 2");
    EXPECT_EQ(nod[3], "node 1 arcs 2 type 1 offset 104 list 1 2");

    // The arc table: the dropped arcs' records and the bad identifiers are gone.
    EXPECT_EQ(Uneix(r["nA.dbf"]), "ID_GRAFIC:N:2:0 NODE_INI:N:3:0 NODE_FI:N:3:0 NOM:C:5:0\n"
                                  "0|0|0|arc0\n1|1|2|arc2\n2|2|1|arc4\n3|3|3|arc6\n4|4|4|arc8\n5|5|5|arc9\n");
    EXPECT_EQ(Uneix(r["nN.dbf"]), "ID_GRAFIC:N:2:0 ARCS_A_NOD:N:2:0 TIPUS_NODE:N:2:0\n"
                                  "0|1|2\n1|2|1\n2|2|1\n3|1|2\n4|1|2\n5|1|2\n");
    EXPECT_EQ(r["nP.dbf"].size(), 7u);
    std::string prel = Uneix(r["nP.rel"]), arel = Uneix(r["nA.rel"]);
    for (auto &c : Caixes())
        ADD_FAILURE() << c;
    EXPECT_NE(prel.find("ArcSource=n.arc"), std::string::npos) << prel;
    EXPECT_NE(arel.find("n.pol"), std::string::npos) << arel;
    // The source layer is untouched.
    EXPECT_EQ(Llegeix({"p.pol"}, 10)["p.pol"], font);
    // The node checker finds the new node file consistent with the new arcs: nothing to report.
    EXPECT_EQ(ComprovaFitxerNodes(Nom("n").c_str(), false), 0);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

// A 3D arc layer: one height for each arc, 100 + its number; the new section follows the kept
// vertices and holds the kept arcs' heights only.
TEST_F(EmancipacioTest, HeightSectionOfTheKeptArcs)
{
    CapaFont();
    fs::path arc = dir / "s.arc";
    std::vector<uint8_t> b;
    {
        std::ifstream in(arc, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    b[7] |= 0x10;
    size_t seccio = b.size();
    b.resize(seccio + 32 + 24 * 10 + 8 * 10, 0);
    double zmin = 100, zmax = 109;
    memcpy(&b[seccio + 16], &zmin, 8);
    memcpy(&b[seccio + 24], &zmax, 8);
    for (uint32_t a = 0; a < 10; a++)
    {
        double z = 100.0 + a;
        int32_t codi = -1;
        uint32_t offset = static_cast<uint32_t>(seccio + 32 + 240 + 8 * a);
        uint8_t *r = &b[seccio + 32 + 24 * a];
        memcpy(r, &z, 8);
        memcpy(r + 8, &z, 8);
        memcpy(r + 16, &codi, 4);
        memcpy(r + 20, &offset, 4);
        memcpy(&b[offset], &z, 8);
    }
    EscriuBytes(arc, b);
    std::string capa = Nom("p"), nova = Nom("n");
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nova.data(), nullptr};
    ASSERT_EQ(EmancipaCapaPoligons(&p), 0u);
    auto r = Llegeix({"n.arc"})["n.arc"];
    ASSERT_EQ(r.size(), 2u + 12u + 1u + 6u) << Uneix(r);
    EXPECT_EQ(r[0], "header ARC 1.1 16 6");
    EXPECT_EQ(r[14], "zrange 100.0 109.0");
    // Vertices 5 + 4 + 4 + 5 + 5 + 5 = 28 after six records: the section at 48 + 336 + 448 = 832,
    // its records from 864, the heights from 1008.
    EXPECT_EQ(r[15], "z 0 min 100.0 max 100.0 code -1 offset 1008 values 100.0");
    EXPECT_EQ(r[16], "z 1 min 102.0 max 102.0 code -1 offset 1016 values 102.0");
    EXPECT_EQ(r[20], "z 5 min 109.0 max 109.0 code -1 offset 1048 values 109.0");
}

TEST_F(EmancipacioTest, NamesRefused)
{
    CapaFont();
    std::string capa = Nom("p"), mateixa = Nom("P.POL"), nova = Nom("n"), arcs = Nom("s");
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, mateixa.data(), nullptr};
    EXPECT_EQ(EmancipaCapaPoligons(&p), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Nova_capa_poligons_es_la_mateixa_s, Nom("p.pol"))));
    PARAMETRES_EMANCIPACIO q{capa.data(), nullptr, nova.data(), arcs.data()};
    EXPECT_EQ(EmancipaCapaPoligons(&q), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Nova_capa_arcs_es_la_d_origen_s, Nom("s.arc"))));
    EXPECT_FALSE(fs::exists(dir / "n.pol"));
    EXPECT_EQ(q.capa_arcs, nullptr);
}

// In place: an arc layer of the layer's name serving only this layer is replaced; one serving two
// layers keeps its files and the new arc layer keeps the made name.
TEST_F(EmancipacioTest, InPlaceTakesTheLayerNameOnlyForAnArcLayerOfItsOwn)
{
    for (bool dues : {false, true})
    {
        SCOPED_TRACE(dues);
        std::string sub = dues ? "b" : "a";
        fs::create_directories(dir / sub);
        CapaFont(sub + "/s", sub + "/p");
        // An arc layer named as the polygon layer, listing its polygon files.
        EscriuCapa(dir / sub / "p", Nom(sub + "/p.arc"), FesCapa({Quadrat(0, 0, 1)}));
        std::string arel = Nom(sub + "/pA.rel");
        EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "Ciclat1", "p.pol", arel.c_str());
        if (dues) EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "Ciclat2", "altre.pol", arel.c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, arel.c_str());

        ReiniciaNomsUnics();
        std::string capa = Nom(sub + "/p");
        PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nullptr, nullptr};
        ASSERT_EQ(EmancipaCapaPoligons(&p), 0u) << [&]
        {
            std::string t;
            for (auto &c : Caixes())
                t += c + "\n";
            return t;
        }();
        EXPECT_EQ(p.nova_capa_poligons, nullptr);
        auto r = Llegeix({sub + "/p.pol", sub + "/p.arc", sub + "/pP.rel"});
        EXPECT_EQ(r["p.pol"][0], "header POL 1.1 0 6");
        std::string prel = Uneix(r["pP.rel"]);
        std::vector<std::string> hechos;
        for (auto &e : fs::directory_iterator(dir / sub))
            hechos.push_back(e.path().filename().string());
        std::sort(hechos.begin(), hechos.end());
        std::string llista;
        for (auto &h : hechos)
            llista += h + " ";
        if (!dues)
        {
            EXPECT_EQ(r["p.arc"][0], "header ARC 1.1 0 6");
            EXPECT_NE(prel.find("ArcSource=p.arc"), std::string::npos) << prel;
            // Nothing under a made name is left.
            EXPECT_EQ(llista,
                      "p.arc p.nod p.pol pA.dbf pA.rel pN.dbf pP.dbf pP.rel s.arc s.nod sA.dbf sA.rel "
                      "sN.dbf ")
                << llista;
        }
        else
        {
            EXPECT_EQ(r["p.arc"][0], "header ARC 1.1 0 1");
            EXPECT_NE(prel.find("ArcSource=p0000.arc"), std::string::npos) << prel;
            EXPECT_TRUE(fs::exists(dir / sub / "p0000.arc")) << llista;
            EXPECT_FALSE(fs::exists(dir / sub / "p0000.pol")) << llista;
        }
        char arcs[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs, Nom(sub + "/p.pol").c_str());
        EXPECT_EQ(std::string(arcs), Nom(sub + (dues ? "/p0000.arc" : "/p.arc")));
    }
}

// Metadata written in the older layout: the arc file is named by the ".dvp", which ends under the
// layer's name pointing at the new arc layer, and no new "P.rel" is left.
TEST_F(EmancipacioTest, InPlaceOlderLayout)
{
    fs::path par = dir / "kx.par";
    std::ofstream(par) << "[KSA]\r\nVersioEnCrearREL=1\r\n";
    ReiniciaParametresCreacioREL();
    DonaOrganismePerDefecte(Nom("kx.par").c_str(), 1);
    ASSERT_EQ(DonaVersioEnCrearREL(), VERSIO_CREAR_REL_DOC);
    CapaFont("s", "p", false);
    ASSERT_TRUE(fs::exists(dir / "p.dvp"));
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("p.pol").c_str());
    ASSERT_EQ(std::string(arcs), Nom("s.arc"));
    std::string capa = Nom("p");
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nullptr, nullptr};
    EXPECT_EQ(EmancipaCapaPoligons(&p), 0u);
    ReiniciaParametresCreacioREL();
    DonaFitxerArcsDePoligons(arcs, Nom("p.pol").c_str());
    EXPECT_EQ(std::string(arcs), Nom("p.arc"));
    std::string dvp;
    {
        std::ifstream in(dir / "p.dvp", std::ios::binary);
        dvp.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(dvp.find("p.arc"), std::string::npos) << dvp;
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("p0"), std::string::npos) << e.path();
}

TEST_F(EmancipacioTest, InPlaceFailureLeavesTheLayerAndNoMadeFiles)
{
    CapaFont();
    // A list that names an arc no longer kept: the source is inconsistent.
    std::string pol = (dir / "p.pol").string();
    std::fstream f(pol, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(48 + 8 * 10 + 64 * 6 + 8 + 1);
    uint32_t a = 1;
    f.write(reinterpret_cast<const char *>(&a), 4);
    f.close();
    auto abans = Llegeix({"p.pol"}, 10)["p.pol"];
    std::string capa = Nom("p");
    PARAMETRES_EMANCIPACIO p{capa.data(), nullptr, nullptr, nullptr};
    EXPECT_EQ(EmancipaCapaPoligons(&p), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Error_lectura_fitxer_original)));
    EXPECT_EQ(Llegeix({"p.pol"}, 10)["p.pol"], abans);
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("p0"), std::string::npos) << e.path();
}

TEST_F(EmancipacioTest, TemporalOnlyForQueuedArcLayers)
{
    CapaFont();
    // The arc layer is not a queued temporary one: nothing happens.
    EXPECT_EQ(EmancipaCapaPoligonsTemporal(Nom("p.pol").c_str()), 0u);
    EXPECT_EQ(EmancipaCapaPoligonsTemporal(Nom("p.arc").c_str()), 0u);
    EXPECT_EQ(Llegeix({"p.pol"}, 10)["p.pol"][0], "header POL 1.1 0 6");
    fs::create_directories(dir / "IMPQC_1");
    fs::create_directories(dir / "c");
    CapaFont("IMPQC_1/s", "c/p");
    // The ArcSource written names the queued folder.
    EXPECT_EQ(EmancipaCapaPoligonsTemporal(Nom("c/p.pol").c_str()), 0u)
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(fs::exists(dir / "c" / "p.arc"));
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("c/p.pol").c_str());
    EXPECT_EQ(std::string(arcs), Nom("c/p.arc"));
}
} // namespace
