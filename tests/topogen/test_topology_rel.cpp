// The ".rel" descriptions of generated tables: [PRINCIPAL] of the old layout and the table
// description of the current one, the [ASSOCIAT] template and the geometry keys, and their
// readers (identifier field, topological fields, field descriptions), read back by the library
// and by Python's configparser.
#include "topogen_fixture.h"

#include "helpers/configparser.h"

#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/topology_rel.h"

#include <cstring>
#include <map>

namespace kxtopogen
{
namespace
{
// The tests describe a table with Camps or CampsNoms, or write ".rel" text by hand, then run the
// writers and readers on it and compare file text, returned arrays and message boxes. The fixture
// owns descripcions in C memory, in the form AlliberaDescripcionsCamps releases, and its length is
// always that of camps. Arrays returned by the library are separate and each test frees its own.
// Tests that write the main description set the layout with VersioNous first, and geometry is
// added only after that description exists.
class RelTopologiaTest : public GeneracioTest
{
  protected:
    std::vector<DESCRIPTOR_CAMP_DBF> camps;
    DESCRIPCIO_CAMP *descripcions = nullptr;

    void TearDown() override
    {
        // Tests that never call Camps get here with a null array and a count of 0.
        AlliberaDescripcionsCamps(descripcions, static_cast<uint32_t>(camps.size()));
        ReiniciaCacheINI();
        ReiniciaParametresCreacioREL();
        GeneracioTest::TearDown();
    }

    // Fields of width 5 (name, description or "" for none, visible).
    void Camps(const std::vector<std::tuple<std::string, std::string, int>> &llista)
    {
        // The old array goes first, while camps still has the old size: that size is the number of
        // descriptions to free.
        AlliberaDescripcionsCamps(descripcions, static_cast<uint32_t>(camps.size()));
        camps.assign(llista.size(), DESCRIPTOR_CAMP_DBF{});
        // Allocated with calloc and strdup, not new, because the same library function frees this
        // array and those the readers return.
        descripcions = static_cast<DESCRIPCIO_CAMP *>(calloc(llista.size(), sizeof(DESCRIPCIO_CAMP)));
        for (size_t i = 0; i < llista.size(); i++)
        {
            const auto &[nom, descripcio, visible] = llista[i];
            memcpy(camps[i].nom, nom.c_str(), nom.size());
            camps[i].tipus = 'N';
            camps[i].amplada = 5;
            // Null stands for no description; the readers give an empty string for it instead.
            descripcions[i].descripcio = descripcio.empty() ? nullptr : strdup(descripcio.c_str());
            descripcions[i].visible = static_cast<uint8_t>(visible);
            descripcions[i].offset = static_cast<uint16_t>(1 + 5 * i);
        }
    }
    // Every field is visible and has no description, for tests where only names, order and widths
    // matter.
    void CampsNoms(const std::vector<std::string> &noms)
    {
        std::vector<std::tuple<std::string, std::string, int>> llista;
        for (const std::string &n : noms)
            llista.emplace_back(n, "", 1);
        Camps(llista);
    }
    uint32_t N() const { return static_cast<uint32_t>(camps.size()); }
};

// Holds each planimetric measure and its ellipsoidal partner, so a test can see which of the two
// gets commented out.
const std::vector<std::string> CAMPS_POLIGONS_ELLIPSOIDALS = {
    "ID_GRAFIC", "N_VERTEXS", "PERIMETRE", "PERIMETREE", "AREA", "AREAE", "N_ARCS", "N_POLIG"};

TEST_F(RelTopologiaTest, Rel1PolygonDescriptionWithTemplateAndGeometry)
{
    // The whole old-layout file of a polygon table with ellipsoidal fields shown: CR LF on disk,
    // the hidden field behind ";", the planimetric keys commented out.
    VersioNous(1);
    // N_VERTEXS is hidden, yet its geometry key is expected active below: visibility puts ";"
    // before the field's line in [PRINCIPAL] only, while the choice of ellipsoid decides which
    // geometry keys are commented out.
    Camps({{"ID_GRAFIC", "Identifier", 1},
           {"N_VERTEXS", "Vertices", 0},
           {"PERIMETRE", "Perimeter", 0},
           {"PERIMETREE", "Ellipsoidal perimeter", 1},
           {"AREA", "", 0},
           {"AREAE", "Ellipsoidal area", 1},
           {"N_ARCS", "Arcs", 1},
           {"N_POLIG", "Polygons", 1}});
    std::string nom = Nom("capa");
    ASSERT_EQ(0, EscriuRELPrincipalTopologia(nom.c_str(), "P.rel", camps.data(), descripcions, N(), nullptr));
    // Appends to the file just written, so it has to come second.
    ASSERT_EQ(0, AfegeixGeometriaTopologiaREL(nom.c_str(), "P.rel", camps.data(), 1, 1));
    // The whole file is compared, so order, blank lines and each ";" are fixed by the test. AREA
    // has no description and is hidden, which gives ";AREA=".
    EXPECT_EQ(kxsuport::AmbCRLF(
                  "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nID_GRAFIC=Identifier\n;N_VERTEXS=Vertices\n"
                  ";PERIMETRE=Perimeter\nPERIMETREE=Ellipsoidal perimeter\n;AREA=\nAREAE=Ellipsoidal area\n"
                  "N_ARCS=Arcs\nN_POLIG=Polygons\n"
                  "\n;[ASSOCIAT]\n;NomFitxer=\n;AssociatRel=\n;PrincipalRel=\n"
                  "\n[GEOMETRIA_I_TOPOLOGIA]\nNomCampNVertexs=N_VERTEXS\n;NomCampPerimetre=PERIMETRE\n"
                  "NomCampPerimetreEllipsoidal=PERIMETREE\n;NomCampArea=AREA\nNomCampAreaEllipsoidal=AREAE\n"
                  "NomCampNArcs=N_ARCS\nNomCampNPoligons=N_POLIG\n"),
              Llegeix(dir / "capaP.rel"));
    std::map<std::string, std::string> claus = kxsuport::ClausConfigparser(dir, dir / "capaP.rel");
    EXPECT_EQ("ID_GRAFIC", claus["[PRINCIPAL]IdGrafic"]);
    EXPECT_EQ("PERIMETREE", claus["[GEOMETRIA_I_TOPOLOGIA]NomCampPerimetreEllipsoidal"]);
    // Uses count because a commented-out key must be absent, and indexing the map would insert an
    // empty entry for it.
    EXPECT_EQ(0u, claus.count("[GEOMETRIA_I_TOPOLOGIA]NomCampArea"));
    EXPECT_EQ("N_POLIG", claus["[GEOMETRIA_I_TOPOLOGIA]NomCampNPoligons"]);

    // Read back by the library: the identifier field and every description with its visibility.
    char id[MIDA_NOM_CAMP_ID_GRAFIC];
    ASSERT_NE(nullptr, DonaNomCampIdGrafic(id, (nom + "P.rel").c_str()));
    EXPECT_STREQ("ID_GRAFIC", id);
    DESCRIPCIO_CAMP *llegides = LlegeixDescripcionsCamps(nom.c_str(), "P.rel", camps.data(), N());
    ASSERT_NE(nullptr, llegides);
    for (uint32_t i = 0; i < N(); i++)
    {
        SCOPED_TRACE(camps[i].nom);
        // AREA was written with a null description and must come back as "", not as null.
        EXPECT_STREQ(descripcions[i].descripcio ? descripcions[i].descripcio : "", llegides[i].descripcio);
        EXPECT_EQ(descripcions[i].visible, llegides[i].visible);
        // The reader works the offsets out from the widths: 1 for the first field, 36 for the
        // eighth.
        EXPECT_EQ(1 + 5 * i, llegides[i].offset);
    }
    // This array belongs to the test; TearDown frees only the one in descripcions.
    AlliberaDescripcionsCamps(llegides, N());
}

TEST_F(RelTopologiaTest, GeometrySectionByKindAndEllipsoidChoice)
{
    struct CAS
    {
        const char *sufix;
        std::vector<std::string> camps;
        int ellipsoide;
        std::string esperat;
    };
    const std::string cap = "\n[GEOMETRIA_I_TOPOLOGIA]\n";
    // The suffix picks the kind of section whether it is a bare extension, has a dot or a letter
    // before it, or is in capitals; ".rel" alone gives the polygon keys. With ellipsoide 0 there
    // are only planimetric keys, with 1 those are commented out, and with 2 the ellipsoidal ones
    // are. The "shp" case writes nothing and still returns 0.
    const std::vector<CAS> casos = {
        {"pol",
         {"ID_GRAFIC", "N_VERTEXS", "PERIMETRE", "AREA", "N_ARCS", "N_POLIG"},
         0,
         cap +
             "NomCampNVertexs=N_VERTEXS\nNomCampPerimetre=PERIMETRE\nNomCampArea=AREA\nNomCampNArcs=N_ARCS\n"
             "NomCampNPoligons=N_POLIG\n"},
        {".rel", CAMPS_POLIGONS_ELLIPSOIDALS, 2,
         cap + "NomCampNVertexs=N_VERTEXS\nNomCampPerimetre=PERIMETRE\n;NomCampPerimetreEllipsoidal="
               "PERIMETREE\n"
               "NomCampArea=AREA\n;NomCampAreaEllipsoidal=AREAE\nNomCampNArcs=N_ARCS\nNomCampNPoligons=N_"
               "POLIG\n"},
        {"a.REL",
         {"ID_GRAFIC", "N_VERTEXS", "LONG_ARC", "LONG_ARCE", "NODE_INI", "NODE_FI"},
         1,
         cap + "NomCampNVertexs=N_VERTEXS\n;NomCampLongitudArc=LONG_ARC\nNomCampLongitudArcEllipsoidal=LONG_"
               "ARCE\n"
               "NomCampNodeIni=NODE_INI\nNomCampNodeFi=NODE_FI\n"},
        {".ARC",
         {"ID_GRAFIC", "N_VERTEXS", "LONG_ARC", "NODE_INI", "NODE_FI"},
         0,
         cap + "NomCampNVertexs=N_VERTEXS\nNomCampLongitudArc=LONG_ARC\nNomCampNodeIni=NODE_INI\n"
               "NomCampNodeFi=NODE_FI\n"},
        {"N.rel",
         {"ID_GRAFIC", "ARCS_A_NOD", "TIPUS_NODE"},
         0,
         cap + "NomCampArcsANode=ARCS_A_NOD\nNomCampTipusNode=TIPUS_NODE\n"},
        {"shp", {"ID_GRAFIC"}, 0, ""},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.sufix);
        // The writer is not told how many fields there are, so each list must hold all those its
        // suffix and ellipsoide call for.
        CampsNoms(c.camps);
        fs::path p = dir / "seccio.txt";
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(0, EscriuSeccioGeometriaTopologia(f, c.sufix, camps.data(), c.ellipsoide));
        fclose(f);
        // Lines end in a bare LF here, while the complete ".rel" of the test above has CR LF.
        EXPECT_EQ(c.esperat, Llegeix(p));
    }
}

TEST_F(RelTopologiaTest, Rel1FieldDescriptionLines)
{
    // The hidden line, the bare name, and a longer name that starts with the one looked for.
    std::string nom = Nom("capa");
    // Each line is a trap for a loose search: [principal] in lower case is another section, the
    // line of spaces does not end the real one, "AREA = wrong" has a space before "=", AREAE comes
    // ahead of AREA, and LONG_ARCE exists only under [ALTRA].
    Escriu(dir / "capaP.rel", "[VERSIO]\r\nx=1\r\n[principal]\r\nAREA=no\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\n"
                              ";N_VERTEXS=Number of vertices\r\n  \r\nAREAE=Ellipsoidal\r\nAREA = wrong\r\n"
                              "AREA=Area\r\nMAPX\r\nLONG_ARC=x\r\n[ALTRA]\r\nLONG_ARC=y\r\nLONG_ARCE=z\r\n");
    struct CAS
    {
        const char *camp;
        int visible;
        const char *descripcio;
    };
    // A result of 0 covers both a hidden field and one not found; only the text tells them apart,
    // as N_VERTEXS and LONG_ARCE show. MAPX has no "=" and counts as visible with an empty
    // description.
    const CAS casos[] = {{"N_VERTEXS", 0, "Number of vertices"},
                         {"AREA", 1, "Area"},
                         {"AREAE", 1, "Ellipsoidal"},
                         {"MAPX", 1, ""},
                         {"LONG_ARCE", 0, ""},
                         {"ID_GRAFIC", 0, ""}};
    // One stream serves all the cases, and AREAE is asked for after AREA although its line is
    // earlier, so a call may not depend on where the last one stopped.
    FILE *f = fopen((dir / "capaP.rel").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.camp);
        // The zero fill ends the name, as memcpy copies no terminator.
        DESCRIPTOR_CAMP_DBF camp = {};
        memcpy(camp.nom, c.camp, strlen(c.camp));
        // Starts with text in it, so an empty result proves that the call cleared the buffer.
        char buffer[MIDA_DESCRIPCIO_CAMP_REL] = "old";
        EXPECT_EQ(c.visible, LlegeixDescripcioCampREL1(buffer, &camp, f));
        EXPECT_STREQ(c.descripcio, buffer);
    }
    fclose(f);
    char id[MIDA_NOM_CAMP_ID_GRAFIC];
    ASSERT_NE(nullptr, DonaNomCampIdGrafic(id, (nom + "P.rel").c_str()));
    EXPECT_STREQ("ID", id);
    // No capaZ.rel exists: a file that cannot be read gives null.
    EXPECT_EQ(nullptr, DonaNomCampIdGrafic(id, (nom + "Z.rel").c_str()));
}

TEST_F(RelTopologiaTest, IdentifierFieldSearch)
{
    std::string nom = Nom("capa");
    // Differs in case from the field ID_G below and must still match it.
    Escriu(dir / "capaP.rel", "[PRINCIPAL]\r\nIdGrafic=Id_G\r\n");
    Escriu(dir / "capaA.rel", "[PRINCIPAL]\r\nNOM=x\r\n");
    CampsNoms({"NOM", "COTA", "ID_G"});
    // Widths are now 10, 5 and 5, so the third field starts at 1 + 10 + 5 = 16.
    camps[0].amplada = 10;
    // Neither 99 is a possible answer here, so a value that was not filled in would show.
    uint32_t posicio = 99, offset = 99;
    ASSERT_EQ(0, CercaCampIdGrafic(nom.c_str(), "P.rel", camps.data(), N(), &posicio, &offset));
    EXPECT_EQ(2u, posicio);
    EXPECT_EQ(16u, offset);
    EXPECT_TRUE(Caixes().empty());

    // No IdGrafic line, then a table without the field.
    EXPECT_EQ(1, CercaCampIdGrafic(nom.c_str(), "A.rel", camps.data(), N(), &posicio, nullptr));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, nom + "A.rel"), Caixes()[0]);
    CampsNoms({"NOM", "COTA"});
    EXPECT_EQ(1, CercaCampIdGrafic(nom.c_str(), "P.rel", camps.data(), N(), &posicio, nullptr));
    ASSERT_EQ(2u, Caixes().size());
    // Here the file does name a field but the table lacks it, so the box has a second line that
    // the case of the missing IdGrafic line does not.
    EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, nom + "P.rel") + "\n" +
                  DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat),
              Caixes()[1]);
}

TEST_F(RelTopologiaTest, TopologicalFieldsFromTheGeometryKeys)
{
    std::string nom = Nom("capa");
    CampsNoms({"ID_GRAFIC", "N_VERTEXS", "LONG_ARC"});
    uint32_t *posicions = nullptr, n = 0;
    const char **claus = nullptr;
    // No file: every key takes its standard field name.
    ASSERT_EQ(0,
              DonaCampsGeometriaTopologia(nom.c_str(), "A.rel", camps.data(), N(), &posicions, &claus, &n));
    // ID_GRAFIC is not among the results, and their order is not that of the table: position 2
    // comes before position 1.
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("NomCampLongitudArc", claus[0]);
    EXPECT_EQ(2u, posicions[0]);
    EXPECT_STREQ("NomCampNVertexs", claus[1]);
    EXPECT_EQ(1u, posicions[1]);
    // The caller frees both arrays, but not the key names that claus points to.
    free(posicions);
    free(claus);

    // A key naming another field; names compare with case.
    Escriu(dir / "capaP.rel", "[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampArea=SUP\r\nNomCampNArcs=n_arcs\r\n");
    CampsNoms({"ID_GRAFIC", "SUP", "AREA", "N_ARCS", "MAPZ"});
    ASSERT_EQ(0,
              DonaCampsGeometriaTopologia(nom.c_str(), "P.rel", camps.data(), N(), &posicions, nullptr, &n));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(1u, posicions[0]);
    EXPECT_EQ(4u, posicions[1]);
    free(posicions);

    // The lower-case letter is what is refused: a missing file alone is no error, as the first
    // call showed.
    EXPECT_EQ(1,
              DonaCampsGeometriaTopologia(nom.c_str(), "a.rel", camps.data(), N(), &posicions, &claus, &n));
    ASSERT_EQ(1u, Caixes().size());
    // Only the first 20 characters are compared, so the line number in the message is not fixed by
    // the test.
    EXPECT_EQ(0u, Caixes()[0].find(
                      FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 0, "").substr(0, 20)));
    EXPECT_NE(std::string::npos, Caixes()[0].find("'arcodef'"));
}

TEST_F(RelTopologiaTest, CurrentLayoutDescriptionReadsBack)
{
    // Has to come before the description is written, since that is when the layout is chosen.
    VersioNous(4);
    Camps({{"ID_GRAFIC", "Identifier", 1}, {"N_VERTEXS", "Vertices", 0}, {"LONG_ARC", "Length", 1}});
    std::string nom = Nom("capa");
    // An existing file must be replaced whole; the search for "old" below would find anything left
    // of it.
    Escriu(dir / "capaA.rel", "old");
    ASSERT_EQ(0, EscriuRELPrincipalTopologia(nom.c_str(), "A.rel", camps.data(), descripcions, N(), "m"));
    // Nothing is appended in this layout.
    ASSERT_EQ(0, AfegeixGeometriaTopologiaREL(nom.c_str(), "A.rel", camps.data(), 0, 1));
    // The readers below must see the file as it is on disk, not text cached earlier.
    ReiniciaCacheINI();
    std::string text = Llegeix(dir / "capaA.rel");
    EXPECT_EQ(std::string::npos, text.find("old"));
    EXPECT_EQ(std::string::npos, text.find("ASSOCIAT"));
    EXPECT_EQ(1, EsREL4((nom + "A.rel").c_str()));
    std::map<std::string, std::string> claus = kxsuport::ClausConfigparser(dir, dir / "capaA.rel");
    EXPECT_EQ("Vertices", claus["[TAULA_PRINCIPAL:N_VERTEXS]descriptor"]);
    // In this layout a hidden field keeps its description under its own key and has visible set to
    // 0, with no ";" in front.
    EXPECT_EQ("0", claus["[TAULA_PRINCIPAL:N_VERTEXS]visible"]);
    // The identifier field is named, as readers that link the table to its layer need.
    EXPECT_EQ("ID_GRAFIC", claus["[TAULA_PRINCIPAL]IdGrafic"]);
    // No temporary file is left beside it.
    for (const auto &e : fs::directory_iterator(dir))
    {
        // The parameter file written by VersioNous is in this folder too, so only the .rel and
        // .tmp extensions are checked.
        const bool rel = e.path().extension() == ".rel" || e.path().extension() == ".tmp";
        EXPECT_TRUE(!rel || e.path().filename() == "capaA.rel") << e.path().filename();
    }

    char id[MIDA_NOM_CAMP_ID_GRAFIC];
    ASSERT_NE(nullptr, DonaNomCampIdGrafic(id, (nom + "A.rel").c_str()));
    EXPECT_STREQ("ID_GRAFIC", id);
    // The same reader as for the old layout gives descriptions and visibility here, so callers
    // need not know which layout a file has.
    DESCRIPCIO_CAMP *llegides = LlegeixDescripcionsCamps(nom.c_str(), "A.rel", camps.data(), N());
    ASSERT_NE(nullptr, llegides);
    EXPECT_STREQ("Identifier", llegides[0].descripcio);
    EXPECT_EQ(1, llegides[0].visible);
    EXPECT_STREQ("Vertices", llegides[1].descripcio);
    EXPECT_EQ(0, llegides[1].visible);
    EXPECT_STREQ("Length", llegides[2].descripcio);
    AlliberaDescripcionsCamps(llegides, N());
}

TEST_F(RelTopologiaTest, DescriptionsOfAMissingRel1File)
{
    CampsNoms({"ID_GRAFIC"});
    std::string nom = Nom("cap");
    // Unlike the reader of the geometry keys, this one does not fall back on standard values: it
    // returns null and shows one box naming the file.
    EXPECT_EQ(nullptr, LlegeixDescripcionsCamps(nom.c_str(), "P.rel", camps.data(), N()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, nom + "P.rel"), Caixes()[0]);
}
} // namespace
} // namespace kxtopogen
