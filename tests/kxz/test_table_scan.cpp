// Tables gathered with the files their character fields name.
#include "kxz_references_fixture.h"

#include "messages/general.h"

using namespace kxztest;

namespace
{
// One table with the cases a cell can hold, and a list that already knows a path variable. The
// tests gather from it in different ways and count what arrives.
class RecorregutTaules : public ReferenciesKXZ
{
  protected:
    LLISTA_DEPENDENCIES llista{};
    // `llista` only points to it, so it is released on its own in TearDown.
    EXTENSIO_DIRECTORI_KXZ variables{};

    void SetUp() override
    {
        ReferenciesKXZ::SetUp();
        variables.nVariablesPath = 1;
        variables.VariablesPath = static_cast<VARIABLE_PATH_KXZ *>(calloc(1, sizeof(VARIABLE_PATH_KXZ)));
        variables.VariablesPath[0].Nom = strdup("SHARED");
        // The folder counts as already found. "D:\shared\s.doc" exists and a cell names it, yet it
        // is missing from the expected lists because it lies below this variable.
        variables.VariablesPath[0].DirectoriTrobat = strdup("D:\\shared");
        llista.VariablesPath = &variables;
        // The files exist, so one that is not gathered was left out for a reason other than being
        // absent.
        for (const char *f : {"C:\\maps\\data\\photo.jpg", "C:\\other\\x.doc", "C:\\maps\\notes",
                              "C:\\maps\\page.htm", "D:\\shared\\s.doc", "C:\\maps\\pics\\p.png"})
            Text(f, "x");
        Taula("C:\\maps\\a.dbf", {{"F", 10}}, {{"pics\\p.png"}});
        // "photo.jpg" is named twice, in FOTO and in DOC, with different separators, to show that
        // it is listed once.
        Taula("C:\\maps\\t.dbf", {{"NOM", 6}, {"FOTO", 30}, {"DOC", 30}},
              {{"u", "data\\photo.jpg     ", "*C:\\other\\x.doc"},
               {"dos", "http://x.example/y.jpg", "notes"},
               {"tres", "page.htm#part2", "a.dbf /R12"},
               {"quatre", "D:\\shared\\s.doc", "data/photo.jpg"}});
    }

    void TearDown() override
    {
        // The list goes first, while the variables it points to are still there.
        AlliberaLlistaDependencies(&llista);
        AlliberaVariablePathKXZ(&variables.VariablesPath[0]);
        free(variables.VariablesPath);
        ReferenciesKXZ::TearDown();
    }

    // A copy of the names in the order they were added, which the tests compare as well as the
    // contents.
    std::vector<std::string> Llistats() const
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            v.push_back(llista.Noms[i]);
        return v;
    }
};

TEST_F(RecorregutTaules, EveryCharacterFieldNamingAFileIsGathered)
{
    // The -1 stands where a parent's index would go: this table is the start of the gathering.
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\maps\\t.dbf", -1, TIPUS_DEP_ALTRES));
    // Column by column: FOTO, then DOC; the table "a.dbf" brings the file its own field names.
    EXPECT_EQ((std::vector<std::string>{"C:\\maps\\t.dbf", "C:\\maps\\data\\photo.jpg", "C:\\maps\\page.htm",
                                        "C:\\other\\x.doc", "C:\\maps\\a.dbf", "C:\\maps\\pics\\p.png"}),
              Llistats());
    // The document is the parent of every file its cells name, a file of no special kind an
    // attribute of it.
    ASSERT_EQ(4u, llista.nDependenciesFitxer[0]);
    // The four children of the table are photo.jpg, page.htm, x.doc and a.dbf; p.png hangs from
    // a.dbf. The third dependency therefore leads to index 3 of the names, "C:\other\x.doc".
    EXPECT_EQ(3u, llista.Dependencies[2].Fill);
    EXPECT_EQ(TIPUS_DEP_ATRIBUT, llista.Dependencies[2].Tipus);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(RecorregutTaules, FieldsChosenByListOrNone)
{
    // The counts include the table itself: "foto" adds photo.jpg and page.htm, which makes 3.
    // "DOC" adds x.doc, a.dbf with its p.png, and photo.jpg, which makes 5. The option outweighs
    // `tots`.
    struct
    {
        std::vector<const char *> camps;
        uint32_t tots;
        uint32_t opcions;
        size_t llistats;
    } casos[] = {{{"foto"}, 0, 0, 3},
                 {{"DOC"}, 0, 0, 5},
                 {{}, 0, 0, 1},
                 {{}, 1, 0, 6},
                 {{}, 1, OPCIO_SENSE_CAMPS_TAULA, 1}};
    for (const auto &c : casos)
    {
        // Emptied for each row, or the files of the row before would be counted again.
        AlliberaLlistaDependencies(&llista);
        llista.Opcions = c.opcions;
        LLISTA_CAMPS camps{};
        camps.Tots = c.tots;
        for (const char *n : c.camps)
        {
            // The first call passes null, for which realloc allocates. The block is later released
            // by AlliberaLlistaCamps.
            camps.Noms = static_cast<char **>(realloc(camps.Noms, (camps.n + 1) * sizeof(char *)));
            camps.Noms[camps.n++] = strdup(n);
        }
        EXPECT_EQ(
            0, AfegeixTaulaDBF(&llista, "C:\\maps\\t.dbf", nullptr, &camps, -1, TIPUS_DEP_TAULA_PRINCIPAL));
        EXPECT_EQ(c.llistats, llista.nNoms) << c.camps.size() << " " << c.tots;
        AlliberaLlistaCamps(&camps);
        // The release also clears the pointer, so the list can be filled again.
        EXPECT_EQ(nullptr, camps.Noms);
    }
    llista.Opcions = 0;
}

TEST_F(RecorregutTaules, TheHyperlinkFieldsOfARel)
{
    // Up to version 4.1 the fields are not chosen and `Tots` asks for them all. From 4.2 on, those
    // marked as hyperlink or as embedded content are named.
    struct
    {
        const char *versio;
        uint32_t tots;
        std::vector<std::string> camps;
    } casos[] = {{"[VERSIO]\nVers=3\n", 1, {}},
                 {"[VERSIO]\nVers=4\nSubVers=1\n", 1, {}},
                 {"[VERSIO]\nVers=4\nSubVers=2\n", 0, {"FOTO", "DOC"}},
                 {"[VERSIO]\nVers=5\nSubVers=0\n", 0, {"FOTO", "DOC"}}};
    for (const auto &c : casos)
    {
        // Each row writes a new text under the same path, and a cached copy would answer for the
        // previous one.
        ReiniciaCacheINI();
        // NOM is marked 0 and X belongs to another table, so neither may appear.
        Text("C:\\maps\\tT.rel", std::string(c.versio) + "[TAULA_PRINCIPAL:NOM]\nEsHipervincle=0\n"
                                                         "[TAULA_PRINCIPAL:FOTO]\nEsHipervincle=1\n"
                                                         "[TAULA_ALTRA:X]\nEsHipervincle=1\n"
                                                         "[TAULA_PRINCIPAL:DOC]\nEsContingutIncrustat=1\n");
        LLISTA_CAMPS camps{};
        EXPECT_EQ(0, DonaCampsHipervincleTaula("TAULA_PRINCIPAL", nullptr, 0, &camps, "C:\\maps\\tT.rel",
                                               "C:\\maps\\t.dbf", &llista));
        EXPECT_EQ(c.tots, camps.Tots) << c.versio;
        EXPECT_EQ(c.camps, std::vector<std::string>(camps.Noms, camps.Noms + camps.n)) << c.versio;
        AlliberaLlistaCamps(&camps);
    }
    // A table listed already needs no fields; a ".rel" that cannot be read fails with message 3.
    AfegeixFitxerLlistaDependencies(&llista, "C:\\maps\\t.dbf", -1, 0);
    LLISTA_CAMPS camps{};
    // "no.rel" does not exist and the result is still 0: for a listed table the ".rel" is not
    // needed. The next call, with a table not listed, does fail on it.
    EXPECT_EQ(0, DonaCampsHipervincleTaula("TAULA_PRINCIPAL", nullptr, 0, &camps, "C:\\maps\\no.rel",
                                           "C:\\maps\\t.dbf", &llista));
    EXPECT_EQ(0u, camps.n);
    EXPECT_EQ(1, DonaCampsHipervincleTaula("TAULA_PRINCIPAL", nullptr, 0, &camps, "C:\\maps\\no.rel",
                                           "C:\\maps\\u.dbf", &llista));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_EQ(0u, TextsCaixes()[0].find(FormataMissatge(msg_general::No_puc_obrir_s, "C:\\maps\\no.rel")));
}

TEST_F(RecorregutTaules, TheFileFieldsOfASymbolTable)
{
    // The table has no rows, since the choice depends on the field names alone. "FI_ALTRE" shows
    // that the prefix is not enough, and "fi_icona" that case is ignored but kept in the result.
    Taula("C:\\maps\\simb.dbf", {{"NOM", 5}, {"FI_PATRO", 20}, {"fi_icona", 20}, {"FI_ALTRE", 20}}, {});
    LLISTA_CAMPS camps{};
    ASSERT_EQ(0, DonaCampsFitxerTaulaSimbols(&camps, "C:\\maps\\simb.dbf", &llista));
    EXPECT_EQ((std::vector<std::string>{"FI_PATRO", "fi_icona"}),
              std::vector<std::string>(camps.Noms, camps.Noms + camps.n));
    AlliberaLlistaCamps(&camps);
    EXPECT_EQ(1, DonaCampsFitxerTaulaSimbols(&camps, "C:\\maps\\none.dbf", &llista));
    EXPECT_EQ(1u, TextsCaixes().size());
    // A table that cannot be opened fails its gathering with message 3.
    KxGravadoraBuida();
    // The record was emptied just before, so the single message counted next belongs to this call.
    EXPECT_EQ(1, AfegeixTaulaDBF(&llista, "C:\\maps\\none.dbf", nullptr, nullptr, -1, 7));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_EQ(0u, TextsCaixes()[0].find(FormataMissatge(msg_general::No_puc_obrir_s, "C:\\maps\\none.dbf")));
}
} // namespace
