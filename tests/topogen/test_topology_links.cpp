// Links between the tables of a topology: a new table linked to a layer's main table in both
// layouts of the ".rel", and the links of source ".rel" files carried over to a new one, read back
// by the library and by Python's configparser.
#include "topogen_fixture.h"

#include "helpers/configparser.h"

#include "dbf/dbf_descriptors.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/direct_records.h"
#include "topogen/topology_links.h"
#include "topogen/topology_rel.h"

#include <cstring>
#include <map>

namespace kxtopogen
{
namespace
{
// Each test fills the shared field arrays with Camps, puts ".rel" text or DBF headers in the
// private folder, calls the function that links a table or carries links over, and checks the
// resulting file. Camps replaces the three arrays together, so the files of one table must be
// written before the next call describes another. For the current layout VersioNous comes before
// TaulaAmbREL, which writes in whichever layout is then in force. Cached INI text is dropped after
// files are written and at the end of a test, so that a later read does not get old values.
class EnllacosTopologiaTest : public GeneracioTest
{
  protected:
    std::vector<DESCRIPTOR_CAMP_DBF> camps;
    std::vector<DESCRIPCIO_CAMP> descripcions;
    // Owns the characters that the descripcio pointers of descripcions point to, so it must
    // neither move nor be cleared while that array is in use.
    std::vector<std::string> textos;

    void TearDown() override
    {
        // The cache and the creation parameters belong to the process: left alone, the layout
        // chosen with VersioNous would reach the next test.
        ReiniciaCacheINI();
        ReiniciaParametresCreacioREL();
        GeneracioTest::TearDown();
    }

    // Numeric fields of width 5: (name, description, visible).
    void Camps(const std::vector<std::tuple<std::string, std::string, int>> &llista)
    {
        // The zero fill ends the names, since the memcpy below copies the characters without a
        // terminator.
        camps.assign(llista.size(), DESCRIPTOR_CAMP_DBF{});
        descripcions.assign(llista.size(), DESCRIPCIO_CAMP{});
        textos.clear();
        // Without the reserve, a push_back could reallocate the vector and move its short strings,
        // leaving the pointers already stored in descripcions dangling.
        textos.reserve(llista.size());
        for (size_t i = 0; i < llista.size(); i++)
        {
            const auto &[nom, descripcio, visible] = llista[i];
            memcpy(camps[i].nom, nom.c_str(), nom.size());
            camps[i].tipus = 'N';
            camps[i].amplada = 5;
            textos.push_back(descripcio);
            // An empty text becomes a null pointer, which is how a field without a description is
            // passed.
            descripcions[i].descripcio = textos.back().empty() ? nullptr : textos.back().data();
            descripcions[i].visible = static_cast<uint8_t>(visible);
            // Byte 0 of a DBF record is the deletion mark, so fields of width 5 start at 1, 6, 11
            // and so on.
            descripcions[i].offset = static_cast<uint16_t>(1 + 5 * i);
        }
    }
    uint32_t N() const { return static_cast<uint32_t>(camps.size()); }

    // A table of the current fields with no records, and its description in the current layout
    // as `nom` + `sufix`.
    void TaulaAmbREL(const std::string &relatiu, const char *sufix)
    {
        std::string nom = Nom(relatiu);
        // The table takes the first letter of the suffix: "capa" with "A.rel" gives capaA.dbf
        // beside capaA.rel.
        fs::path dbf = dir / (relatiu + std::string(sufix).substr(0, 1) + ".dbf");
        FILE *f = fopen(dbf.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // The header writer gets a copy, so camps still holds the plain descriptors when the
        // ".rel" is written from it.
        std::vector<DESCRIPTOR_CAMP_DBF> c = camps;
        EscriuCapcaleraDBFFitxer(f, c.data(), N());
        fclose(f);
        ASSERT_EQ(0, EscriuRELPrincipalTopologia(nom.c_str(), sufix, camps.data(), descripcions.data(), N(),
                                                 nullptr));
        ReiniciaCacheINI();
    }
};

// An old-layout file whose [ASSOCIAT] template is commented out, with a live section after it.
const char REL1_AMB_PLANTILLA[] = "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nID_GRAFIC=Identifier\r\n"
                                  "\r\n;[ASSOCIAT]\r\n;NomFitxer=\r\n;AssociatRel=\r\n;PrincipalRel=\r\n"
                                  "\r\n[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampNVertexs=N_VERTEXS\r\n";

TEST_F(EnllacosTopologiaTest, Rel1SectionGoesBeforeTheTemplateOrAtTheEnd)
{
    Camps({{"ID_ARC", "Arc", 0}, {"ID_POL", "Pol\xE7gon", 1}, {"VALOR", "", 1}});
    // The section expected for the fields above: the hidden ID_ARC goes behind ";", VALOR has
    // nothing after "=", and the path is relative to the ".rel" with a backslash. AssociatRel is
    // the first field of the new table. The byte E7 must come through unchanged.
    const std::string seccio = "\r\n[ASSOCIAT]\r\nNomFitxer=taules\\LFRT.DBF\r\nAssociatRel=ID_ARC\r\n"
                               "PrincipalRel=ID_GRAFIC\r\n;ID_ARC=Arc\r\nID_POL=Pol\xE7gon\r\nVALOR=\r\n\r\n";
    struct CAS
    {
        std::string abans, despres;
    };
    // Each case splits the file at the point where the section has to appear, so the expected text
    // is simply abans + seccio + despres.
    const CAS casos[] = {
        // Before the commented header that follows [PRINCIPAL]; the rest kept after it.
        {"[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nID_GRAFIC=Identifier\r\n\r\n",
         ";[ASSOCIAT]\r\n;NomFitxer=\r\n;AssociatRel=\r\n;PrincipalRel=\r\n"
         "\r\n[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampNVertexs=N_VERTEXS\r\n"},
        // A file that ends inside [PRINCIPAL]: appended.
        {"[VERSIO]\r\nVers=1\r\n  [PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n", ""},
        // Before the next header, indented or not.
        {"[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n", "  [ALTRA]\r\nx=1\r\n"},
    };
    // Only the folder is made: LFRT.DBF itself is never written, and the old-layout link is still
    // expected to succeed.
    fs::create_directories(dir / "taules");
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.abans);
        // The file is written afresh for each case, so no section from the case before is left in
        // it.
        Escriu(dir / "capaA.rel", c.abans + c.despres);
        ASSERT_EQ(0, AssociaTaulaATopologia(Nom("capa").c_str(), "A.rel", "ID_GRAFIC",
                                            Nom("taules/LFRT.DBF").c_str(), camps.data(), descripcions.data(),
                                            N()));
        EXPECT_EQ(c.abans + seccio + c.despres, Llegeix(dir / "capaA.rel"));
    }
    // Python reads the file of the first case too.
    Escriu(dir / "capaA.rel", REL1_AMB_PLANTILLA);
    ASSERT_EQ(0, AssociaTaulaATopologia(Nom("capa").c_str(), "A.rel", "ID_GRAFIC", Nom("LFRT.DBF").c_str(),
                                        camps.data(), descripcions.data(), N()));
    // To configparser a line starting with ";" is a comment, so these keys can only come from the
    // inserted section and not from the template.
    auto claus = kxsuport::ClausConfigparser(dir, dir / "capaA.rel");
    EXPECT_EQ("LFRT.DBF", claus["[ASSOCIAT]NomFitxer"]);
    EXPECT_EQ("ID_ARC", claus["[ASSOCIAT]AssociatRel"]);
    EXPECT_EQ("ID_GRAFIC", claus["[ASSOCIAT]PrincipalRel"]);
    EXPECT_EQ("N_VERTEXS", claus["[GEOMETRIA_I_TOPOLOGIA]NomCampNVertexs"]);
}

TEST_F(EnllacosTopologiaTest, Rel1WithoutPrincipalIsRefusedUnchanged)
{
    Camps({{"ID_ARC", "Arc", 1}});
    // The only [PRINCIPAL] is behind ";", which must not count as the section.
    const std::string text = "[VERSIO]\r\nVers=1\r\n;[PRINCIPAL]\r\n";
    Escriu(dir / "capaA.rel", text);
    EXPECT_EQ(1, AssociaTaulaATopologia(Nom("capa").c_str(), "A.rel", "ID_GRAFIC", Nom("LFRT.DBF").c_str(),
                                        camps.data(), descripcions.data(), N()));
    EXPECT_EQ(text, Llegeix(dir / "capaA.rel"));
    ASSERT_EQ(1u, Caixes().size());
    // Just this piece of the box is looked for, so the rest of its wording is left open.
    EXPECT_NE(std::string::npos, Caixes()[0].find("arcodef"));
}

TEST_F(EnllacosTopologiaTest, Rel4LinkIsFollowedByTheTableReader)
{
    // Must precede TaulaAmbREL, which writes the ".rel" in the layout set here.
    VersioNous(4);
    Camps({{"ID_GRAFIC", "Identifier", 1}, {"N_VERTEXS", "Vertices", 1}});
    TaulaAmbREL("capa", "A.rel");
    // The new table and its own file.
    Camps({{"ID_ARC", "Arc", 0}, {"ID_NOD_INI", "Initial node", 1}});
    {
        FILE *f = fopen((dir / "INFI.DBF").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<DESCRIPTOR_CAMP_DBF> c = camps;
        EscriuCapcaleraDBFFitxer(f, c.data(), N());
        fclose(f);
    }
    // The field is given in lower case although the ".rel" has ID_GRAFIC: the link field is found
    // without regard to case.
    ASSERT_EQ(0, AssociaTaulaATopologia(Nom("capa").c_str(), "A.rel", "id_grafic", Nom("INFI.DBF").c_str(),
                                        camps.data(), descripcions.data(), N()))
        << (Caixes().empty() ? "" : Caixes()[0]);

    TAULA_BD t{};
    ASSERT_EQ(0, ObreTaulaDeREL(Nom("capaA.rel").c_str(), &t, nullptr, 0));
    ASSERT_EQ(TAULA_BD_DBF, t.tipus);
    // The cast holds only for a DBF table, which the assertion above has just established.
    auto *bd = static_cast<BASE_DADES_XP *>(t.taula);
    ASSERT_EQ(2u, bd->ncamps);
    EXPECT_EQ(3, DonaVisibleCampBD(&t, 0));
    // Field 0 is ID_GRAFIC, the one linked. The table hanging from it must be INFI, joined by its
    // own field 0, ID_ARC.
    ASSERT_EQ(1u, DonaNTaulesAssociadesCampBD(&t, 0));
    TAULA_BD *a = DonaTaulaAssociadaCampBD(&t, 0, 0);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(std::string::npos, std::string(DonaNomTaulaBD(a)).find("INFI"));
    EXPECT_EQ(0u, DonaCampRelacionalBD(a));
    EXPECT_EQ(2u, DonaNCampsBD(a));
    // The associated table was obtained through t and is not released on its own, so it is not
    // used after this.
    AlliberaTaulaBD(&t);

    // The missing link field: message 159, nothing changed.
    std::string abans = Llegeix(dir / "capaA.rel");
    ASSERT_EQ(1, AssociaTaulaATopologia(Nom("capa").c_str(), "A.rel", "NO_HI_ES", Nom("INFI.DBF").c_str(),
                                        camps.data(), descripcions.data(), N()));
    EXPECT_EQ(FormataMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, "NO_HI_ES"), Caixes().back());
    EXPECT_EQ(abans, Llegeix(dir / "capaA.rel"));
}

TEST_F(EnllacosTopologiaTest, Rel1LinksCarriedOnceRebasedAndRenamed)
{
    VersioNous(1);
    // Three sibling folders, so a correct path from nou to a source's table has to go up one level
    // and down again.
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "nou");
    // The file name is in quotes here and must come out without them.
    const std::string associat = "[ASSOCIAT]\r\nNomFitxer=\"dades.dbf\"\r\nAssociatRel=CODI\r\n"
                                 "PrincipalRel=ID_GRAFIC\r\nCODI=Code\r\nNOM=Name\r\n";
    // The same link (the same file once rebased) in two sources, and one to a field the new table
    // has under its own name.
    Escriu(dir / "a" / "capaP.rel", "before\r\n[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n" + associat +
                                        "[ASSOCIAT]\r\nNomFitxer=usos.dbf\r\nPrincipalRel=US\r\n"
                                        "AssociatRel=US\r\nUS=Use\r\n[ALTRA]\r\nx=1\r\n");
    // Seen from b, ..\a\dades.dbf is the same file that a calls dades.dbf. Both become
    // ..\a\dades.dbf from nou, so the second link is dropped and its description "Other" with it.
    Escriu(dir / "b" / "capaP.rel", "[ASSOCIAT]\r\nNomFitxer=..\\a\\dades.dbf\r\nAssociatRel=CODI\r\n"
                                    "PrincipalRel=ID_GRAFIC\r\nCODI=Other\r\n");
    // ID_GRAFIC plus "_0" would take 11 characters and a DBF name holds 10, so the renamed field
    // has lost its first letter. Both the _0 and the _3 name count as ID_GRAFIC, though the
    // character passed is '0'.
    Camps({{"D_GRAFIC_0", "", 1}, {"D_GRAFIC_3", "", 1}, {"US", "", 1}});
    std::string sortida = Nom("nou/sortidaP.rel");
    std::string a = Nom("a/capaP.rel"), b = Nom("b/capaP.rel");
    const char *fonts[] = {a.c_str(), b.c_str()};
    FILE *f = fopen((dir / "nou" / "sortidaP.rel").c_str(), "w");
    ASSERT_NE(nullptr, f);
    // The 1 is no error: it tells that links were written to the stream, while the calls below
    // that write none give 0. The name sortida serves as the base of the relative paths.
    EXPECT_EQ(1, TraspassaAssociacionsREL(f, sortida.c_str(), camps.data(), N(), '0', fonts, 2));
    fclose(f);
    // The single ID_GRAFIC link of the source gives two sections, one for each renamed field. In
    // the US link the source has PrincipalRel first, yet the output keeps AssociatRel ahead of it.
    EXPECT_EQ("\n[ASSOCIAT]\nNomFitxer=..\\a\\dades.dbf\nAssociatRel=CODI\nPrincipalRel=D_GRAFIC_0\n"
              "CODI=Code\nNOM=Name\n"
              "\n[ASSOCIAT]\nNomFitxer=..\\a\\dades.dbf\nAssociatRel=CODI\nPrincipalRel=D_GRAFIC_3\n"
              "CODI=Code\nNOM=Name\n\n"
              "\n[ASSOCIAT]\nNomFitxer=..\\a\\usos.dbf\nAssociatRel=US\nPrincipalRel=US\nUS=Use\n",
              Llegeix(dir / "nou" / "sortidaP.rel"));

    // Without a rename character nothing matches ID_GRAFIC; no source gives 0.
    f = fopen((dir / "nou" / "sortidaP.rel").c_str(), "w");
    ASSERT_NE(nullptr, f);
    // US is left out because it would match by its own name even without a rename character.
    Camps({{"D_GRAFIC_0", "", 1}});
    EXPECT_EQ(0, TraspassaAssociacionsREL(f, sortida.c_str(), camps.data(), N(), 0, fonts, 2));
    EXPECT_EQ(0, TraspassaAssociacionsREL(f, sortida.c_str(), camps.data(), N(), '0', fonts, 0));
    fclose(f);
    EXPECT_EQ("", Llegeix(dir / "nou" / "sortidaP.rel"));
}

TEST_F(EnllacosTopologiaTest, Rel4JoinListsCarriedWithUniqueAliases)
{
    VersioNous(4);
    fs::create_directories(dir / "font");
    // A source layer whose ID_GRAFIC and US fields are linked to a table each.
    Camps({{"ID_GRAFIC", "Identifier", 1}, {"US", "Use", 1}});
    TaulaAmbREL("font/capa", "P.rel");
    Camps({{"CODI", "Code", 1}, {"NOM", "Name", 1}});
    {
        FILE *f = fopen((dir / "font" / "dades.dbf").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<DESCRIPTOR_CAMP_DBF> c = camps;
        EscriuCapcaleraDBFFitxer(f, c.data(), N());
        fclose(f);
    }
    ASSERT_EQ(0,
              AssociaTaulaATopologia(Nom("font/capa").c_str(), "P.rel", "ID_GRAFIC",
                                     Nom("font/dades.dbf").c_str(), camps.data(), descripcions.data(), N()));
    // A second link to the same table from another field, so the source itself already holds two
    // joins to dades.
    ASSERT_EQ(0,
              AssociaTaulaATopologia(Nom("font/capa").c_str(), "P.rel", "US", Nom("font/dades.dbf").c_str(),
                                     camps.data(), descripcions.data(), N()));
    ReiniciaCacheINI();

    // The new table: US renamed first, then US by its own name (the alias the renamed one took is
    // not taken again), and ID_GRAFIC renamed.
    Camps({{"US_0", "", 1}, {"US", "", 1}, {"D_GRAFIC_0", "", 1}});
    std::string sortida = Nom("nouP.rel");
    // The destination must already be a current-layout file, because the joins are added to it by
    // name and not through a stream.
    Escriu(dir / "nouP.rel",
           "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    std::string font = Nom("font/capaP.rel");
    const char *fonts[] = {font.c_str()};
    // With no stream, success is 0 even though links are carried, unlike the 1 of the old layout.
    ASSERT_EQ(0, TraspassaAssociacionsREL(nullptr, sortida.c_str(), camps.data(), N(), '0', fonts, 1))
        << (Caixes().empty() ? "" : Caixes()[0]);
    auto claus = kxsuport::ClausConfigparser(dir, dir / "nouP.rel");
    std::vector<std::string> alies;
    for (const char *camp : {"US_0", "US", "D_GRAFIC_0"})
    {
        SCOPED_TRACE(camp);
        std::string seccio = std::string("[TAULA_PRINCIPAL:") + camp + "]";
        // The lookup follows the chain field section, join index, alias, alias section. A missing
        // key reads as an empty string, hence the checks that neither the index nor the alias is
        // empty.
        std::string id = claus[seccio + "IndexsJoinTaula"];
        ASSERT_FALSE(id.empty());
        alies.push_back(claus[seccio + "JoinTaula_" + id]);
        ASSERT_FALSE(alies.back().empty());
        // Each join section names the table relative to the new ".rel".
        EXPECT_EQ("font\\dades.rel", claus["[TAULA_" + alies.back() + "]NomFitxer"]);
    }
    // All three fields join the same table, so a repeated alias would make two of them share one
    // [TAULA_...] section.
    EXPECT_NE(alies[0], alies[1]);
    EXPECT_NE(alies[0], alies[2]);
    EXPECT_NE(alies[1], alies[2]);
}
} // namespace
} // namespace kxtopogen
