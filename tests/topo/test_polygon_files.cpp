// Whole runs of polygon building from an arc layer: the ".pol", "P.dbf" and "P.rel" written, read
// back by independent readers (struct, dbfread, dbfdump, configparser) and compared with GEOS.
#include "topo/polygon_fixture.h"
#include "vector/polygon_rings.h"

#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Runs the polygon builder over small arc layers and checks the files it leaves. A test writes its
// arcs with Capa, passes the returned layer name to CreaPoligonsDesDeArcs, then reads the result
// back through Comprova, Python or the program's own layer readers. Layers of one test share the
// fixture's folder, so reusing a polygon name means building over the earlier layer, which some
// tests do on purpose. Message boxes pile up in Caixes, so a count of them holds only if the
// record was empty before the run.
class FitxersCiclatTest : public TopoTest
{
  protected:
    // Returns the layer name without extension, the form the builder is given for its arcs. The
    // minor number goes into the header version, which lets a test ask for a version the builder
    // refuses.
    std::string Capa(const std::string &nom, const std::vector<LINIA> &linies, uint8_t minor = 1)
    {
        EscriuCapa(dir / nom, Nom(nom + ".arc"), FesCapa(linies), "m", minor);
        return Nom(nom);
    }

    // The facts printed by check_polygons.py for each polygon layer, by their first word.
    std::map<std::string, std::map<std::string, std::string>> Comprova(const std::vector<std::string> &capes)
    {
        // The names go in pairs, arc layer then polygon layer, so the list must have an even
        // length: the loop reads capes[i + 1] unchecked.
        std::vector<std::string> args;
        for (size_t i = 0; i < capes.size(); i += 2)
        {
            args.push_back((dir / capes[i]).string());
            args.push_back((dir / capes[i + 1]).string());
        }
        std::string sortida;
        EXPECT_TRUE(Eina("check_polygons.py", args, &sortida)) << sortida;
        std::map<std::string, std::map<std::string, std::string>> f;
        std::map<std::string, std::string> *actual = nullptr;
        std::istringstream in(sortida);
        std::string linia;
        while (std::getline(in, linia))
        {
            // A line without a space is all key and has an empty value. "==" opens the section of
            // a layer, keyed by the last part of its path; facts before the first section are
            // dropped, and a repeated key keeps its last value.
            size_t b = linia.find(' ');
            std::string clau = linia.substr(0, b), valor = b == std::string::npos ? "" : linia.substr(b + 1);
            if (clau == "==")
                actual = &f[fs::path(valor).filename().string()];
            else if (clau == "error")
                ADD_FAILURE() << linia;
            else if (actual)
                (*actual)[clau] = valor;
        }
        return f;
    }
    // The result is looked up by the polygon name as passed, so it must be a bare name without
    // folder. A layer the script did not report gives an empty map.
    std::map<std::string, std::string> Comprova(const std::string &arcs, const std::string &pol)
    {
        return Comprova({arcs, pol})[pol];
    }

    std::string Python(const std::string &codi) const
    {
        // Starting at -1 makes a run that never sets the exit code count as failed. The output is
        // returned even after a failure, so the caller's checks still show what was printed.
        int c = -1;
        std::string s = TopoTest::Python(codi, &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }
};

// The parameter type makes each inner brace pair a point, whatever braces surround the call.
LINIA LiniaF(std::initializer_list<PUNT_2D> p)
{
    return LINIA(p);
}

// n_poligons includes the universal polygon, so a single square gives 2; 0 leaves the count
// unchecked. The name is also the prefix of the case's files and must be unique, and names
// starting with "random" get further checks.
struct CAS_FITXER
{
    const char *nom;
    std::vector<LINIA> linies;
    uint32_t opcions;
    uint32_t n_poligons;
};

TEST_F(FitxersCiclatTest, PolygonFilesAgreeWithGeos)
{
    // The ring starts and ends at (10, 10), where the other lines of its cases touch it, so they
    // meet at arc ends and not at a middle vertex.
    LINIA qc = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    std::vector<LINIA> graella;
    // Each cell side is an arc of its own, shared by the cells next to it: 4 x 3 x 2 = 24 arcs
    // around 9 cells, hence 10 polygons with the universal one.
    for (int i = 0; i <= 3; i++)
        for (int j = 0; j < 3; j++)
        {
            graella.push_back(LiniaF({{10.0 * j, 10.0 * i}, {10.0 * j + 10, 10.0 * i}}));
            graella.push_back(LiniaF({{10.0 * i, 10.0 * j}, {10.0 * i, 10.0 * j + 10}}));
        }
    // A hole holding two squares side by side, and an irregular ring with a dangle inside.
    std::vector<LINIA> niu = {Quadrat(0, 0, 100),
                              {{20, 20}, {20, 60}, {40, 60}, {40, 20}, {20, 20}},
                              {{40, 20}, {40, 60}, {60, 60}, {60, 20}, {40, 20}},
                              {{70, 10}, {75, 40}, {90, 35}, {85, 5}, {70, 10}},
                              LiniaF({{70, 10}, {80, 20}})};
    // Edges of an 8 x 8 grid chosen by a fixed sequence (two thirds, or half): dangles, bridges,
    // holes and separate pieces all at once.
    auto atzar = [](uint32_t llavor, uint32_t de)
    {
        std::vector<LINIA> l;
        for (int i = 0; i <= 8; i++)
            for (int j = 0; j < 8; j++)
                for (int d = 0; d < 2; d++)
                {
                    // Unsigned arithmetic wraps at 32 bits, so the same edges come out on every
                    // machine. The step is taken before the skip, so every candidate edge uses up
                    // one draw.
                    llavor = llavor * 1103515245u + 12345u;
                    // The high half is used because the low bits of such a sequence repeat after
                    // short cycles. With seed 12345 and de = 3 the first draw is 3554416254, its
                    // high half 54236 leaves 2, and the edge from (0, 0) to (10, 0) is kept.
                    if ((llavor >> 16) % de == 0) continue;
                    l.push_back(d ? LiniaF({{10.0 * i, 10.0 * j}, {10.0 * i, 10.0 * j + 10}})
                                  : LiniaF({{10.0 * j, 10.0 * i}, {10.0 * j + 10, 10.0 * i}}));
                }
        return l;
    };
    CAS_FITXER casos[] = {
        {"one", {Quadrat(0, 0, 10)}, CREA_POL_SENSE_PENJANTS, 2},
        {"grid", graella, CREA_POL_SENSE_PENJANTS, 10},
        {"eight", {qc, {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}}, CREA_POL_SENSE_PENJANTS, 3},
        {"nest", niu, 0, 5},
        {"bridge",
         {qc, LiniaF({{10, 10}, {20, 10}}), {{20, 10}, {30, 10}, {30, 0}, {20, 0}, {20, 10}}},
         0,
         3},
        {"random", atzar(12345, 3), 0, 0},
        {"random2", atzar(777, 2), 0, 0},
        {"random3", atzar(4242, 3), 0, 0},
    };
    std::vector<std::string> capes;
    for (const CAS_FITXER &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::string arcs = std::string(c.nom) + "_a", pol = std::string(c.nom) + "_p";
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom(pol + ".pol").c_str(), Capa(arcs, c.linies).c_str(), c.opcions),
                  0u)
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty());
        capes.push_back(arcs);
        capes.push_back(pol);
        // No temporary layer is left beside the result.
        int fitxers = 0;
        // The "_p" in the prefix keeps "random" from also counting the files of "random2" and
        // "random3".
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(pol, 0) == 0) fitxers++;
        EXPECT_EQ(fitxers, 3); // .pol, P.dbf, P.rel
    }
    // One run of the script covers all the layers, so it has to wait until the last case is built.
    auto fets = Comprova(capes);
    for (const CAS_FITXER &c : casos)
    {
        SCOPED_TRACE(c.nom);
        auto &f = fets[std::string(c.nom) + "_p"];
        if (c.n_poligons)
        {
            EXPECT_EQ(f["header"], "POL 1.1 3 " + std::to_string(c.n_poligons));
        }
        // Two missing facts would compare equal as empty strings, so the next check is needed to
        // prove that faces were reported at all.
        EXPECT_EQ(f["ours"], f["geos"]);
        EXPECT_FALSE(f["ours"].empty());
        // Each face is printed as its area, a slash and its number of holes, so counting slashes
        // counts faces.
        if (std::string(c.nom).rfind("random", 0) == 0)
        {
            // Several faces, some arcs removed as dangles or bridges.
            EXPECT_GT(std::count(f["ours"].begin(), f["ours"].end(), '/'), 5) << f["ours"];
            EXPECT_NE(f["geos_removed"], "0");
        }
        // Arcs left out of the polygons must be as many as GEOS discards: "bridge" has 3 lines, 2
        // of them active, against 1 removed.
        EXPECT_EQ(std::to_string(c.linies.size() - std::stoul(f["active"])), f["geos_removed"]);
    }
}

TEST_F(FitxersCiclatTest, TableAndMetadataOfTheLayer)
{
    // The small square lies inside the large one, so polygon 1 is the large square with a hole and
    // polygon 2 is the island.
    std::string arcs = Capa("t_a", {Quadrat(0, 0, 100), Quadrat(10, 10, 10)});
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("t_p.pol").c_str(), arcs.c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    std::string t = Python("import dbfread\n"
                           "t = dbfread.DBF('" +
                           (dir / "t_pP.dbf").string() +
                           "', load=True)\n"
                           "print(','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) "
                           "for f in t.fields))\n"
                           "for r in t.records: print('|'.join(str(v) for v in r.values()))\n");
    std::istringstream in(t);
    std::string camps, r0, r1, r2;
    std::getline(in, camps);
    std::getline(in, r0);
    std::getline(in, r1);
    std::getline(in, r2);
    // The widths fit the largest values: 10 vertices take two characters and 440.000 takes seven.
    // The comparison stops at the start of the fourth field name; the comma count below then fixes
    // the total at six fields.
    EXPECT_EQ(camps.substr(0, 50), "ID_GRAFIC:N:1:0,N_VERTEXS:N:2:0,PERIMETRE:N:7:3,AR");
    EXPECT_EQ(std::count(camps.begin(), camps.end(), ','), 5);
    // N_POLIG counts outer rings: none for polygon 0, one for the polygon with a hole.
    EXPECT_EQ(r0, "0|5|400.0|-10000.0|1|0");
    // The hole adds to the vertices and the perimeter and is taken from the area: 5 + 5 = 10, 400
    // + 40 = 440, 10000 - 100 = 9900. A closed ring counts its repeated first vertex.
    EXPECT_EQ(r1, "1|10|440.0|9900.0|2|1");
    EXPECT_EQ(r2, "2|5|40.0|100.0|1|1");
    // dbfdump is a second reader, used only where it is installed.
    if (TeEina("dbfdump"))
    {
        std::string d = Executa({"dbfdump", (dir / "t_pP.dbf").string()});
        EXPECT_NE(d.find("ID_GRAFIC"), std::string::npos) << d;
    }
    // optionxform = str keeps the case of the keys; configparser would otherwise lower them and
    // the "Ciclat" prefix would match nothing. The third line printed lists values naming a ".pol"
    // or ".dbf", and is expected to be empty.
    std::string rel = Python("import configparser\n"
                             "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                             "c.optionxform = str\n"
                             "c.read('" +
                             (dir / "t_pP.rel").string() +
                             "', encoding='cp1252')\n"
                             "print(c.get('OVERVIEW:ASPECTES_TECNICS', 'ArcSource', fallback='-'))\n"
                             "print('TAULA_PRINCIPAL:N_POLIG' in c.sections())\n"
                             "print(sorted(set(v for s in c.sections() for k, v in c.items(s) "
                             "if '.pol' in v.lower() or '.dbf' in v.lower())))\n"
                             "a = configparser.ConfigParser(strict=False, interpolation=None)\n"
                             "a.optionxform = str\n"
                             "a.read('" +
                             (dir / "t_aA.rel").string() +
                             "', encoding='cp1252')\n"
                             "print([k + '=' + v for k, v in a.items('OVERVIEW:ASPECTES_TECNICS') "
                             "if k.startswith('Ciclat')])\n");
    EXPECT_NE(rel.find("t_a.arc"), std::string::npos) << rel;
    EXPECT_NE(rel.find("True"), std::string::npos) << rel;
    // Every file the two records name is the layer's own, none of the temporary layer.
    EXPECT_NE(rel.find("True\n[]\n['Ciclat1=t_p.pol']"), std::string::npos) << rel;
}

TEST_F(FitxersCiclatTest, ArcHeaderMarkedOnceOnVersionOnePointOne)
{
    for (uint8_t minor : {uint8_t(1), uint8_t(0)})
    {
        SCOPED_TRACE(int(minor));
        std::string n = "v" + std::to_string(minor);
        std::string arcs = Capa(n + "_a", {Quadrat(0, 0, 10)}, minor);
        // The three runs share one arc file and the mark stays in it, so option 0 must come first,
        // while the header is still unmarked. The repeated option shows that a second run leaves
        // the byte as it was.
        for (uint32_t opcions : {0u, uint32_t(CREA_POL_SENSE_PENJANTS), uint32_t(CREA_POL_SENSE_PENJANTS)})
        {
            ASSERT_EQ(CreaPoligonsDesDeArcs(Nom(n + "_p").c_str(), arcs.c_str(), opcions), 0u);
            std::string a = Llegeix(dir / (n + "_a.arc"));
            EXPECT_EQ(a[7], (minor == 1 && opcions) ? 0x04 : 0x00);
        }
    }
}

TEST_F(FitxersCiclatTest, UniversalPolygonAloneAndFailuresKeepTheEarlierLayer)
{
    std::string ok = Capa("k_a", {Quadrat(0, 0, 10)});
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("k_p").c_str(), ok.c_str(), 0), 0u);
    // Kept to compare byte for byte after the refused run below, which is given the same polygon
    // name.
    std::string abans = Llegeix(dir / "k_p.pol");
    // A dangle refused: the run fails and the earlier layer of that name stays as it was.
    std::string penjant =
        Capa("d_a", {{{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}}, LiniaF({{10, 10}, {5, 5}})});
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("k_p").c_str(), penjant.c_str(), CREA_POL_SENSE_PENJANTS), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Llegeix(dir / "k_p.pol"), abans);
    // Removed in mode 2, the same polygons as without the dangle.
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("d_p").c_str(), penjant.c_str(), 0), 0u);
    auto f = Comprova("d_a", "d_p");
    // One face of area 100 without holes; of the two lines only the ring stays active.
    EXPECT_EQ(f["ours"], "100.000000/0");
    EXPECT_EQ(f["active"], "1");

    // Only the universal polygon: the layer is deleted; success only with option 0x02.
    std::string obert = Capa("o_a", {LiniaF({{0, 0}, {10, 0}, {10, 10}})});
    KxGravadoraBuida();
    // Unlike the refused dangle, this failure also removes the earlier k_p layer.
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("k_p").c_str(), obert.c_str(), 0), 1u);
    EXPECT_FALSE(fs::exists(dir / "k_p.pol"));
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("k_p").c_str(), obert.c_str(), CREA_POL_ADMET_BUIT), 0u);
    // The record was emptied before both runs, so this also shows that the failing one put up no
    // box. The count of the next case relies on it too.
    EXPECT_TRUE(Caixes().empty());

    // No arc at all.
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("e_p").c_str(), Capa("e_a", {}).c_str(), 0), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], Msg(msg_general::Cap_arc_per_ciclar));
    // Headers cut short or of another version.
    Capa("h_a", {Quadrat(0, 0, 10)}, 2);
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("e_p").c_str(), Nom("h_a").c_str(), 0), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    // Only the first ten characters of the message are compared, so the rest of the box may vary
    // with the file.
    EXPECT_EQ(Caixes()[0].rfind(Msg(msg_general::Versio_fitxer_vector_no_suportada).substr(0, 10), 0), 0u)
        << Caixes()[0];
    Capa("c_a", {Quadrat(0, 0, 10)});
    // 30 bytes end inside the 48-byte header, so the node file fails before any node record is
    // reached.
    Escriu(dir / "c_a.nod", Llegeix(dir / "c_a.nod").substr(0, 30));
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("e_p").c_str(), Nom("c_a").c_str(), 0), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].rfind(Msg(msg_general::Error_lectura_fitxer_original).substr(0, 10), 0), 0u)
        << Caixes()[0];
    // Covers the three failed runs above, which all aimed at e_p.
    EXPECT_FALSE(fs::exists(dir / "e_p.pol"));
    // A missing arc layer.
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcs(Nom("e_p").c_str(), Nom("nothing").c_str(), 0), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    // The layer is missing altogether, and the box names its node file rather than the ".arc".
    EXPECT_EQ(Caixes()[0], Msg(msg_general::No_puc_obrir_s, Nom("nothing.nod")));
}
TEST_F(FitxersCiclatTest, RingCountWordReadByTheLayerReaders)
{
    // The builder writes the outer ring's arc count at +36 and the outer ring count (the table's
    // N_POLIG; the hole not counted) at +40, which the layer readers find the same.
    std::string arcs = Capa("w_a", {Quadrat(0, 0, 100), Quadrat(10, 10, 10)});
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("w_p").c_str(), arcs.c_str(), 0), 0u);
    RESUM_CAPA_POLIGONS r{};
    // This reader returns 1 on success, where the builder and the header reader return 0.
    ASSERT_EQ(ResumCapaPoligons(Nom("w_p.pol").c_str(), &r), 1);
    // The universal polygon is left out of this count: the file holds three polygons.
    EXPECT_EQ(r.n_poligons, 2u);
    EXPECT_EQ(r.n_un_anell_exterior, 2u);
    EXPECT_EQ(r.n_exteriors_diferent, 0u);
    EXPECT_EQ(r.n_un_anell_camp_no_1, 0u);

    FILE *pol = ObreFitxer(Nom("w_p.pol").c_str(), "rb");
    FILE *arc = ObreFitxer(Nom("w_a.arc").c_str(), "rb");
    ASSERT_TRUE(pol && arc);
    CAPCALERA_VECTOR ca, cp;
    ASSERT_EQ(LlegeixCapcaleraVector(arc, ".arc", &ca), 0);
    REGISTRE_ARC *ra = LlegeixRegistresArcs(arc, ca.n_elements, nullptr, true);
    ASSERT_EQ(LlegeixCapcaleraVector(pol, ".pol", &cp), 0);
    // The polygon file keeps a pair of sides for each arc ahead of its records, so the arc count
    // from the other header is needed to reach them.
    REGISTRE_POLIGON *rp = LlegeixRegistresPoligons(pol, cp.n_elements, ca.n_elements, nullptr, true);
    ASSERT_TRUE(ra && rp);
    // Index 1 is the large square with the hole, as 0 is the universal polygon. Its outer ring is
    // a single arc.
    EXPECT_EQ(rp[1].n_parts, 1u);
    EXPECT_EQ(rp[1].n_anells_exteriors, 1u);
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n_anells = 0, n_ext = 0, cv = 0, ca_ = 0;
    // The buffers start null with zero capacities and are filled by the call for element 1. They
    // go back through AlliberaVertexsElement, while the record arrays are released with free.
    ASSERT_EQ(LlegeixVertexsElement(&v, &nv, &n_anells, &n_ext, nullptr, nullptr, nullptr, &cv, &ca_, pol,
                                    arc, ra, ca.n_elements, nullptr, rp, 1, false, 0, nullptr),
              0);
    // Both rings are returned, the hole included, but only one counts as outer, in agreement with
    // the record.
    EXPECT_EQ(n_anells, 2u);
    EXPECT_EQ(n_ext, 1u);
    AlliberaVertexsElement(&v, &nv, &n_anells, nullptr, nullptr, nullptr, &cv, &ca_);
    free(ra);
    free(rp);
    fclose(pol);
    fclose(arc);
}
} // namespace
