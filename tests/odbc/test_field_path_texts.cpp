// Field paths over a tree of tables: the stored text form read and written in both styles, the
// display styles and their buffer rule, validation, resolution, the search of the path to a
// descriptor, and the accessors by path.
#include "table_tree_fixture.h"

#include "odbc/field_enumeration.h"

namespace kxodbc
{
namespace
{
// arrel.dbf: NOM, CODI, ALT. CODI carries prov.dbf, comarca.dbf and muni.dbf; the CODI field of
// prov.dbf carries pais.dbf.
class CamiCamp : public ArbreTest
{
  protected:
    // These point into the TaulaAssociada arrays of the fields, so they hold only until another
    // table is added to the same field.
    TAULA_BD *prov = nullptr, *comarca = nullptr, *muni = nullptr, *pais = nullptr;

    void SetUp() override
    {
        ArbreTest::SetUp();
        CreaArrel({{"NOM", 'C', 10, 0}, {"CODI", 'N', 5, 0}, {"ALT", 'N', 8, 2}});
        prov = Associa(&arrel, 1, {{"CODI", 'N', 5, 0}, {"NOMPROV", 'C', 20, 0}}, "c:\\dades\\prov.dbf");
        comarca = Associa(&arrel, 1, {{"CODI", 'N', 5, 0}, {"NOMCOM", 'C', 20, 0}}, "c:\\dades\\comarca.dbf");
        muni = Associa(&arrel, 1, {{"CODI", 'N', 5, 0}, {"NOMMUN", 'C', 30, 0}}, "c:\\dades\\muni.dbf");
        // The array moved as it grew: take the elements again.
        TAULA_BD *codi = CampDBF(&arrel, 1)->TaulaAssociada;
        prov = &codi[0];
        comarca = &codi[1];
        muni = &codi[2];
        // This has to follow the new reading of prov, because the parent must be the element that
        // the tree holds now. Field 0 of prov is its CODI.
        pais = Associa(prov, 0, {{"ID", 'N', 3, 0}, {"PAIS", 'C', 12, 0}}, "c:\\dades\\pais.dbf");
        KxGravadoraBuida();
    }

    // Writes the path into a buffer of mida bytes followed by one guard byte. The guard is not
    // counted in the size given to the call, so a write past the end changes the '#'. strnlen
    // keeps the reading inside the buffer even if no terminator was written.
    std::string Escriu(const ACCES_A_CAMP_BD4 &a, uint8_t estil, size_t mida = 256)
    {
        std::vector<char> b(mida + 1, '#');
        char *r = AccesACampBD4_a_Cadena(&arrel, &a, b.data(), mida, estil);
        EXPECT_EQ(b.data(), r);
        EXPECT_EQ('#', b[mida]) << "written past the buffer";
        return std::string(b.data(), strnlen(b.data(), mida));
    }
};

TEST_F(CamiCamp, TheAliasesComeFromTheFieldAndTheTableFile)
{
    // An alias is the field name, then the table's position when it is not the first, then the
    // file name without its folder, in capitals and with the dot as an underscore. The second
    // table of CODI thus gives CODI_1_COMARCA_DBF, while the first carries no number.
    EXPECT_STREQ("CODI_PROV_DBF", prov->alies);
    EXPECT_STREQ("CODI_1_COMARCA_DBF", comarca->alies);
    EXPECT_STREQ("CODI_2_MUNI_DBF", muni->alies);
    EXPECT_STREQ("CODI_PAIS_DBF", pais->alies);
}

TEST_F(CamiCamp, ReadingTheStoredForm)
{
    struct CAS
    {
        const char *text;
        // Each pair is a field index and the index of the table to enter, with -1 on the last
        // step. Half the backquotes, rounded down, plus one gives the number of steps: five
        // backquotes in the row ending in "ignored" give three steps, and the sixth piece is left
        // unread.
        std::vector<std::pair<uint32_t, int16_t>> passos;
    } casos[] = {
        {"nom", {{0, -1}}},
        {"NOM`", {{0, -1}}}, // one backquote: the trailing part is not read
        {"CODI`CODI_PROV_DBF`NOMPROV", {{1, 0}, {1, -1}}},
        {"CODI`0`NOMPROV", {{1, 0}, {1, -1}}},
        {"codi`codi_1_comarca_dbf`nomcom", {{1, 1}, {1, -1}}},
        {"CODI`2`NOMMUN", {{1, 2}, {1, -1}}},
        {"CODI`CODI_PROV_DBF`CODI`CODI_PAIS_DBF`PAIS", {{1, 0}, {0, 0}, {1, -1}}},
        {"CODI`0`CODI`0`PAIS`ignored", {{1, 0}, {0, 0}, {1, -1}}},
    };
    for (const CAS &c : casos)
        for (uint8_t estil : {ESTIL_ACCES_ALIES, ESTIL_ACCES_INDEX_ALIES})
        {
            ACCES_A_CAMP_BD4 a;
            // Reading takes names and indices alike under either style, without regard to case, so
            // both styles must give the same steps for each text.
            ASSERT_EQ(1, Cadena_a_AccesACampBD4(&arrel, &a, c.text, estil, 1)) << c.text;
            EXPECT_EQ(c.passos, Passos(a)) << c.text;
            AlliberaAccesACampBD4(&a);
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CamiCamp, WrongTextsNameThePieceThatFailsAndLeaveThePathEmpty)
{
    struct CAS
    {
        const char *text;
        // The piece quoted in the message. CODI carries three tables, so indices 0 to 2 are
        // accepted and 3 is the first one refused; -1, which marks a last step in memory, is
        // refused as text. Four backquotes call for a third field name, so the last row fails on
        // an empty piece.
        const char *peca;
    } casos[] = {
        {"CODI`-1`NOMPROV", "-1"},
        {"CODI`7`NOMPROV", "7"},
        {"CODI`3`NOMPROV", "3"},
        {"CODI`CODI_XX`NOMPROV", "CODI_XX"},
        {"XX", "XX"},
        {"CODI`0`XX", "XX"},
        {"NOM`0`X", "0"}, // a field without associated tables
        {"CODI`0`CODI`0`", ""},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        ACCES_A_CAMP_BD4 a;
        EXPECT_EQ(0, Cadena_a_AccesACampBD4(&arrel, &a, c.text, ESTIL_ACCES_ALIES, 1)) << c.text;
        // A failed reading leaves nothing to release, which is why this loop can reuse the path
        // without calling AlliberaAccesACampBD4.
        EXPECT_EQ(0u, a.n_passos);
        EXPECT_EQ(nullptr, a.passos);
        EXPECT_EQ(std::vector<std::string>{std::string("Wrong access to field (") + c.peca + ")"}, Caixes())
            << c.text;
        KxGravadoraBuida();
        EXPECT_EQ(0, Cadena_a_AccesACampBD4(&arrel, &a, c.text, ESTIL_ACCES_ALIES, 0));
        EXPECT_TRUE(Caixes().empty()) << "silent without the show flag";
    }
    ACCES_A_CAMP_BD4 a;
    // An unknown style is reported even with the show flag at 0, unlike a wrong text. The loop
    // ended with no boxes recorded, so this message must be the only one.
    EXPECT_EQ(0, Cadena_a_AccesACampBD4(&arrel, &a, "NOM", 5, 0));
    EXPECT_EQ(
        std::vector<std::string>{
            "Style 5 not implemented in Cadena_a_AccesACampBD4(). Probably has no sense."},
        Caixes());
}

TEST_F(CamiCamp, WrittenPathsReadBackAsTheSamePath)
{
    struct CAS
    {
        std::vector<PAS_ACCES_A_CAMP_BD4> passos;
        const char *estil7, *estil8;
    } casos[] = {
        {{{0, -1}}, "NOM", "NOM"},
        {{{1, 1}, {1, -1}}, "CODI`CODI_1_COMARCA_DBF`NOMCOM", "CODI`1`NOMCOM"},
        {{{1, 0}, {0, 0}, {1, -1}}, "CODI`CODI_PROV_DBF`CODI`CODI_PAIS_DBF`PAIS", "CODI`0`CODI`0`PAIS"},
    };
    for (const CAS &c : casos)
    {
        ACCES_A_CAMP_BD4 a = Cami(c.passos);
        EXPECT_EQ(c.estil7, Escriu(a, ESTIL_ACCES_ALIES));
        EXPECT_EQ(c.estil8, Escriu(a, ESTIL_ACCES_INDEX_ALIES));
        for (uint8_t estil : {ESTIL_ACCES_ALIES, ESTIL_ACCES_INDEX_ALIES})
        {
            ACCES_A_CAMP_BD4 b;
            // The temporary string from Escriu lives until the call has returned, and the path
            // read must not keep pointers into it.
            ASSERT_EQ(1, Cadena_a_AccesACampBD4(&arrel, &b, Escriu(a, estil).c_str(), estil, 1));
            EXPECT_EQ(1, EsIgualAccesACampBD4(&a, &b));
            AlliberaAccesACampBD4(&b);
        }
        AlliberaAccesACampBD4(&a);
    }
}

TEST_F(CamiCamp, AStepThatDoesNotFitBecomesThreeDots)
{
    ACCES_A_CAMP_BD4 a = Cami({{1, 0}, {0, 0}, {1, -1}});
    const std::string primer = "CODI`CODI_PROV_DBF`";
    struct CAS
    {
        size_t mida;
        // The first step has 19 characters. With 23 bytes it fits along with three dots and the
        // terminator; with 22 the dots are left out. With 19 the step lacks room for its
        // terminator and the dots take its place, and 3 bytes cannot hold even the dots, so the
        // text is empty.
        std::string text;
    } casos[] = {
        {primer.size() + 4, primer + "..."},
        {primer.size() + 3, primer},
        {primer.size(), "..."},
        {3, ""},
    };
    for (const CAS &c : casos)
        EXPECT_EQ(c.text, Escriu(a, ESTIL_ACCES_ALIES, c.mida)) << c.mida;
    EXPECT_EQ(nullptr, AccesACampBD4_a_Cadena(&arrel, &a, nullptr, 10, ESTIL_ACCES_ALIES));
    // A size of 0 returns null and must leave the buffer as it was, without even a terminator.
    char b[4] = "xyz";
    EXPECT_EQ(nullptr, AccesACampBD4_a_Cadena(&arrel, &a, b, 0, ESTIL_ACCES_ALIES));
    EXPECT_STREQ("xyz", b);
    AlliberaAccesACampBD4(&a);
}

TEST_F(CamiCamp, DisplayStyles)
{
    CAMP_BD_XP *alt = CampDBF(&arrel, 2);
    strcpy(alt->descripcio[0], "Height");
    strcpy(alt->unitats, "m");
    alt->MostrarUnitats = 1;
    ACCES_A_CAMP_BD4 a = Cami({{2, -1}});
    ACCES_A_CAMP_BD4 b = Cami({{1, 2}, {1, -1}});
    struct CAS
    {
        const ACCES_A_CAMP_BD4 *acces;
        uint8_t estil;
        // The size counts the terminator. "Height (m)" has 10 characters and needs 11 bytes, so 10
        // bytes give the description alone. In the same way "ALT (N) (" has 9 characters and does
        // not fit in 9 bytes, which drops the type together with the table.
        size_t mida;
        std::string text;
    } casos[] = {
        {&a, 1, 256, "Height"},
        {&a, 2, 256, "Height (m)"},
        {&a, 2, 10, "Height"}, // the units are appended whole or not at all
        {&a, 11, 256, "Height (N)"},
        {&a, 3, 256, "Height (c:\\dades\\arrel.dbf)"},
        {&a, 4, 256, "ALT (c:\\dades\\arrel.dbf)"},
        {&a, 5, 256, "ALT (N) (c:\\dades\\arrel.dbf)"},
        {&a, 6, 256, "Height (N) (c:\\dades\\arrel.dbf)"},
        {&b, 4, 256, "NOMMUN (c:\\dades\\muni.dbf)"},
        {&b, 5, 256, "NOMMUN (C) (c:\\dades\\muni.dbf)"},
        {&a, 4, 8, "ALT ("}, // no room for the table part
        {&a, 5, 9, "ALT"},   // no room for " (N) ("
    };
    for (const CAS &c : casos)
        EXPECT_EQ(c.text, Escriu(*c.acces, c.estil, c.mida)) << int(c.estil) << " " << c.mida;
    EXPECT_TRUE(Caixes().empty());

    // A table part that does not fit whole keeps the file name and ends with ")".
    for (size_t mida : {15u, 18u, 20u, 24u})
    {
        // The full text has 24 characters and needs 25 bytes, so even the largest size here has to
        // shorten the file path.
        std::string t = Escriu(a, 4, mida);
        EXPECT_EQ(0u, t.rfind("ALT (", 0)) << t;
        EXPECT_EQ(')', t.back()) << t;
        EXPECT_LE(t.size(), mida - 1);
        // With 15 bytes, 14 characters can be written; "ALT (" and ")" take 6 and leave 8 for the
        // path. That is one less than "arrel.dbf", so only its tail is asked for.
        EXPECT_NE(std::string::npos, t.find("l.dbf")) << t;
    }

    ACCES_A_CAMP_BD4 buit{0, nullptr};
    // A path without steps gives an empty text and no message, whereas the unknown style on the
    // next line gives an empty text and a box.
    EXPECT_EQ("", Escriu(buit, 1));
    EXPECT_EQ("", Escriu(a, 9));
    EXPECT_EQ(std::vector<std::string>{"Style 9 not implemented in AccesACampBD4_a_Cadena()"}, Caixes());
    AlliberaAccesACampBD4(&a);
    AlliberaAccesACampBD4(&b);
}

TEST_F(CamiCamp, ValidationAndResolution)
{
    struct CAS
    {
        // Steps before the last need an existing field and a table index within that field's list.
        // In the final row the first step enters prov, whose field 1, NOMPROV, carries no table.
        // Since the last field goes untested, a valid result does not promise that it exists.
        std::vector<PAS_ACCES_A_CAMP_BD4> passos;
        int resultat;
    } casos[] = {
        {{}, ACCES_BD4_SENSE_PASSOS},
        {{{0, -1}}, ACCES_BD4_VALID},
        {{{99, -1}}, ACCES_BD4_VALID}, // the last field is not tested
        {{{1, 2}, {1, -1}}, ACCES_BD4_VALID},
        {{{1, 0}, {0, 0}, {1, -1}}, ACCES_BD4_VALID},
        {{{0, 0}, {1, -1}}, ACCES_BD4_INVALID}, // NOM has no associated tables
        {{{1, 3}, {1, -1}}, ACCES_BD4_INVALID}, // CODI has three
        {{{1, -2}, {1, -1}}, ACCES_BD4_INVALID},
        {{{7, 0}, {1, -1}}, ACCES_BD4_INVALID},
        {{{1, 0}, {1, 0}, {1, -1}}, ACCES_BD4_INVALID},
    };
    for (const CAS &c : casos)
    {
        ACCES_A_CAMP_BD4 a = Cami(c.passos);
        EXPECT_EQ(c.resultat, ValidaAccesACampBD4(&arrel, &a)) << c.passos.size();
        AlliberaAccesACampBD4(&a);
    }
    EXPECT_EQ(ACCES_BD4_NUL, ValidaAccesACampBD4(&arrel, nullptr));

    // The stale 77 shows that a path without steps still sets the field index to 0. The null table
    // is what tells this apart from a real field 0.
    uint32_t camp = 77;
    ACCES_A_CAMP_BD4 buit{0, nullptr};
    EXPECT_EQ(nullptr, ResolAccesACampBD4(&arrel, &buit, &camp));
    EXPECT_EQ(0u, camp);
    ACCES_A_CAMP_BD4 a = Cami({{1, 0}, {0, 0}, {1, -1}});
    // The first step goes through CODI of the root into prov, the second through CODI of prov into
    // pais, and the last leaves field 1, PAIS.
    EXPECT_EQ(pais, ResolAccesACampBD4(&arrel, &a, &camp));
    EXPECT_EQ(1u, camp);
    AlliberaAccesACampBD4(&a);
}

TEST_F(CamiCamp, AccessorsByPathReadTheFieldOfTheTableThatHoldsIt)
{
    CAMP_BD_XP *nom = CampDBF(pais, 1);
    strcpy(nom->descripcio[2], "Country");
    strcpy(nom->unitats, "u");
    nom->MostrarUnitats = 1;
    nom->EsLink = 1;
    ACCES_A_CAMP_BD4 a = Cami({{1, 0}, {0, 0}, {1, -1}});
    EXPECT_STREQ("PAIS", DonaNomCampAccesBD4(&arrel, &a, true));
    EXPECT_EQ('C', DonaTipusCampAccesBD4(&arrel, &a));
    EXPECT_EQ(12u, DonaAmpladaCampAccesBD4(&arrel, &a));
    EXPECT_STREQ("Country", DonaDescripcioCampAccesBD4(&arrel, &a, 2));
    // Description 1 is blank: the plain accessor answers with the field name, and the strict one
    // on the next line returns the blank itself.
    EXPECT_STREQ("PAIS", DonaDescripcioCampAccesBD4(&arrel, &a, 1));
    EXPECT_STREQ("", DonaDescripcioEstrictaCampAccesBD4(&arrel, &a, true, 1));
    EXPECT_STREQ("u", DonaUnitatsCampAccesBD4(&arrel, &a));
    EXPECT_EQ(1, DonaMostrarUnitatsCampAccesBD4(&arrel, &a));
    EXPECT_EQ(1u, DonaEsHipervincleCampAccesBD4(&arrel, &a));
    EXPECT_EQ(nom, DonaPunterCampAccesBD4(&arrel, &a));
    EXPECT_EQ(0, EsCampODBCAccesBD4(&arrel, &a));
    EXPECT_EQ(1, EsCampVisibleAccesBD4(&arrel, &a));
    ACCES_A_CAMP_BD4 alt = Cami({{2, -1}});
    EXPECT_EQ(2, DonaDecimalsCampAccesBD4(&arrel, &alt));

    ACCES_A_CAMP_BD4 buit{0, nullptr};
    EXPECT_EQ(0, DonaDecimalsCampAccesBD4(&arrel, &buit));
    EXPECT_STREQ("", DonaDescripcioCampAccesBD4(&arrel, &buit, 0));
    // For an empty path the units come back as null while the description comes back as an empty
    // string, so a caller must test the units before reading them.
    EXPECT_EQ(nullptr, DonaUnitatsCampAccesBD4(&arrel, &buit));
    EXPECT_EQ(nullptr, DonaPunterCampAccesBD4(&arrel, &buit));
    EXPECT_EQ(0, DonaMostrarUnitatsCampAccesBD4(&arrel, &buit));
    EXPECT_EQ(0, DonaJocCaracCampAccesBD4(&arrel, &buit));
    EXPECT_TRUE(Caixes().empty());
    AlliberaAccesACampBD4(&a);
    AlliberaAccesACampBD4(&alt);
}

TEST_F(CamiCamp, AnODBCTableInTheTreeIsReachedLikeAnyOther)
{
    TAULA_BD odbc;
    InicialitzaTaulaBD(
        &odbc, TAULA_BD_ODBC,
        NovaBDODBC(NovaTaulaODBC("SELECT * from t", {{"K", SQL_INTEGER, 10}, {"V", SQL_VARCHAR, 30}})),
        RELACIO_1_1);
    CAMP_BD_XP *alt = CampDBF(&arrel, 2);
    // The alias is made from the given text, in capitals and with the blank as an underscore. It
    // is set before the table is hung from the field, and the reading below finds the table in the
    // tree by that alias.
    ASSERT_EQ(0, CreaAliesTaulaAssociada(&arrel, &odbc, alt, nullptr, nullptr, "dades externes"));
    EXPECT_STREQ("DADES_EXTERNES", odbc.alies);
    ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&odbc, 0, alt, nullptr, nullptr));
    ACCES_A_CAMP_BD4 a;
    ASSERT_EQ(1, Cadena_a_AccesACampBD4(&arrel, &a, "ALT`DADES_EXTERNES`v", ESTIL_ACCES_ALIES, 1));
    EXPECT_EQ((std::vector<std::pair<uint32_t, int16_t>>{{2, 0}, {1, -1}}), Passos(a));
    EXPECT_EQ(1, EsCampODBCAccesBD4(&arrel, &a));
    EXPECT_EQ(1, EsCampAccesBD4ODBC(&arrel, &a));
    EXPECT_STREQ("V", DonaNomCampAccesBD4(&arrel, &a, true));
    EXPECT_EQ(30u, DonaAmpladaCampAccesBD4(&arrel, &a));
    AlliberaAccesACampBD4(&a);
}

TEST_F(CamiCamp, TheSearchBuildsThePathToADescriptor)
{
    struct CAS
    {
        // The search looks for this very address in the tree, not for a field with equal contents.
        const void *descriptor;
        std::vector<std::pair<uint32_t, int16_t>> passos;
    } casos[] = {
        {CampDBF(&arrel, 2), {{2, -1}}},
        {CampDBF(muni, 1), {{1, 2}, {1, -1}}},
        {CampDBF(pais, 1), {{1, 0}, {0, 0}, {1, -1}}},
    };
    for (const CAS &c : casos)
    {
        ACCES_A_CAMP_BD4 a{0, nullptr};
        uint16_t capacitat = 0;
        ASSERT_EQ(1, DonaAccesACampBD4DeCamp(&arrel, c.descriptor, &a, &capacitat, 1));
        EXPECT_EQ(c.passos, Passos(a));
        // Room is taken five steps at a time, so one, two or three steps all end with a capacity
        // of 5.
        EXPECT_EQ(5u, capacitat);
        AlliberaAccesACampBD4(&a);
    }
    // This descriptor belongs to no table of the tree. The search must return 0 and leave no steps
    // behind from the branches it tried.
    CAMP_BD_XP fora{};
    ACCES_A_CAMP_BD4 a{0, nullptr};
    uint16_t capacitat = 0;
    EXPECT_EQ(0, CercaAccesACampBD4(&arrel, &fora, &a, &capacitat, 1));
    EXPECT_EQ(0u, a.n_passos);
    AlliberaAccesACampBD4(&a);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ArbreTest, ADescriptorSixTablesDeepGivesSevenStepsAndTheArrayGrowsTwice)
{
    CreaArrel({{"K", 'N', 4, 0}});
    TAULA_BD *t = &arrel;
    // Each new table becomes the parent of the next, so t ends at the sixth table below the root.
    // Six steps to enter the tables and one for the field make seven.
    for (int i = 0; i < 6; i++)
        t = Associa(t, 0, {{"K", 'N', 4, 0}, {"V", 'C', 8, 0}},
                    ("c:\\t" + std::to_string(i) + ".dbf").c_str());
    ACCES_A_CAMP_BD4 a{0, nullptr};
    uint16_t capacitat = 0;
    ASSERT_EQ(1, CercaAccesACampBD4(&arrel, CampDBF(t, 1), &a, &capacitat, 1));
    EXPECT_EQ(7u, a.n_passos);
    // Seven steps do not fit in the first five places, so the array grows once more, to 10.
    EXPECT_EQ(10u, capacitat);
    EXPECT_EQ((std::pair<uint32_t, int16_t>{1, -1}), Passos(a).back());
    EXPECT_EQ(t, ResolAccesACampBD4(&arrel, &a, nullptr));
    char text[256];
    AccesACampBD4_a_Cadena(&arrel, &a, text, sizeof text, ESTIL_ACCES_INDEX_ALIES);
    EXPECT_STREQ("K`0`K`0`K`0`K`0`K`0`K`0`V", text);
    AlliberaAccesACampBD4(&a);
}
} // namespace
} // namespace kxodbc
