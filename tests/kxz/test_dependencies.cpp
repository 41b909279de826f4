/*
 * Checks the list of files a package depends on, from the bare list up to the choice of a gatherer
 * by extension. Names are entered once and known by their index, and parent-child pairs lie in one
 * array grouped by parent. AfegeixFitxerLlistaDependencies only records, while
 * AfegeixFitxerIDependencies first looks for a gatherer and otherwise tests that the file exists,
 * through the location table if the list has one. The gatherers are shared by the whole process,
 * so the fixture resets them on both sides of a test.
 */
#include "kxz_support.h"

#include "kxz/dependencies.h"
#include "kxz/own_gatherers.h"
#include "messages/general.h"

#include <cstring>

using namespace kxztest;

namespace
{
class DependenciesKXZ : public KxzTest
{
  protected:
    // Zeroed, which is the valid empty list: the first addition allocates what it needs.
    LLISTA_DEPENDENCIES llista{};

    void SetUp() override
    {
        KxzTest::SetUp();
        ReiniciaGestorsDependencies();
    }

    void TearDown() override
    {
        // Also runs after a test that has freed the list itself, so freeing must leave it in a
        // state that can be freed again.
        AlliberaLlistaDependencies(&llista);
        ReiniciaGestorsDependencies();
        KxzTest::TearDown();
    }

    // The pairs of one parent: (child, kind).
    std::vector<std::pair<uint32_t, uint32_t>> Parells(uint32_t pare)
    {
        uint32_t inici = 0;
        // The pairs hold no parent index; a parent's first pair is found by adding up the counts
        // of the parents before it. With counts 2, 1, 0 the pairs of parent 1 begin at index 2.
        for (uint32_t i = 0; i < pare; ++i) inici += llista.nDependenciesFitxer[i];
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t k = inici; k < inici + llista.nDependenciesFitxer[pare]; ++k)
            v.push_back({llista.Dependencies[k].Fill, llista.Dependencies[k].Tipus});
        return v;
    }
};

TEST_F(DependenciesKXZ, NamesAreComparedWithoutRegardToCaseButNotNormalised)
{
    // The result is the index of the name, new or already present. The second call differs only in
    // case and gets 0 again, while the slashes in the third make it a new name.
    EXPECT_EQ(0, AfegeixFitxerLlistaDependencies(&llista, "C:\\A\\x.pnt", -1, 2));
    EXPECT_EQ(0, AfegeixFitxerLlistaDependencies(&llista, "c:\\a\\X.PNT", -1, 2));
    EXPECT_EQ(1, AfegeixFitxerLlistaDependencies(&llista, "C:/A/x.pnt", -1, 2));
    EXPECT_EQ(2u, llista.nNoms);
    EXPECT_EQ(0u, llista.nDependencies); // parent -1 records no pair
    EXPECT_EQ(1, CercaFitxerLlistaDependencies(&llista, "c:/a/x.PNT"));
    EXPECT_EQ(-1, CercaFitxerLlistaDependencies(&llista, "C:\\A\\y.pnt"));
    LLISTA_DEPENDENCIES buida{};
    EXPECT_EQ(-1, CercaFitxerLlistaDependencies(&buida, "x"));
    // Through the location lookup the separators are turned first.
    char cami[] = "C:/A/x.pnt";
    EXPECT_EQ(0, CercaFitxerLlistaDependencies(&llista, DonaUbicacioFitxer(cami, nullptr)));
    // The slashes of a URL have to stay as they are.
    char url[] = "http://servidor/a/b.htm";
    EXPECT_STREQ("http://servidor/a/b.htm", DonaUbicacioFitxer(url, nullptr));
}

TEST_F(DependenciesKXZ, PairsKeepTheFirstKindAndTheirParentsOrder)
{
    int32_t mapa = AfegeixFitxerLlistaDependencies(&llista, "m.kxm", -1, 1);
    int32_t capa = AfegeixFitxerLlistaDependencies(&llista, "c.arc", mapa, 2);
    int32_t nodes = AfegeixFitxerLlistaDependencies(&llista, "c.nod", capa, 4);
    EXPECT_EQ(capa, AfegeixFitxerLlistaDependencies(&llista, "C.ARC", mapa, 5)); // same child, other kind
    // This pair belongs to parent 0 but comes after one of parent 1, so it has to be inserted in
    // the middle. The array goes from (1,2) (2,4) to (1,2) (2,0) (2,4).
    EXPECT_EQ(0, AfegeixDependencia(&llista, mapa, nodes, 0));
    EXPECT_EQ(0, AfegeixDependencia(&llista, -1, nodes, 0));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 0}}), Parells(0));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}}), Parells(1));
    EXPECT_EQ(3u, llista.nDependencies);
    // A pair of an earlier parent goes before the later parents' pairs.
    EXPECT_EQ(0u, llista.Dependencies[0].Fill ^ 1u);
    EXPECT_EQ(2u, llista.Dependencies[2].Fill);
}

TEST_F(DependenciesKXZ, ArraysGrowPastTheirSteps)
{
    char nom[32];
    for (int i = 0; i < 300; ++i)
    {
        snprintf(nom, sizeof nom, "f%03d.dat", i);
        ASSERT_EQ(i, AfegeixFitxerLlistaDependencies(&llista, nom, -1, 0));
    }
    EXPECT_EQ(512u, llista.nNomsReservats);
    // Parents 1 to 299 get four different children each, so none is dropped as a repeat: 299 * 4 =
    // 1196 pairs. The remainder wraps the last ones round, so parent 299 gets 299, 0, 1 and 2. A
    // file may be listed as its own child.
    for (int i = 1; i < 300; ++i)
        for (int j = 0; j < 4; ++j) ASSERT_EQ(0, AfegeixDependencia(&llista, i, (i + j) % 300, j));
    EXPECT_EQ(1196u, llista.nDependencies);
    EXPECT_EQ(2048u, llista.nDependenciesReservades);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{150, 0}, {151, 1}, {152, 2}, {153, 3}}), Parells(150));
    // The counters and pointers must be cleared along with the memory, since TearDown frees this
    // list once more.
    AlliberaLlistaDependencies(&llista);
    EXPECT_EQ(nullptr, llista.Noms);
    EXPECT_EQ(0u, llista.nNoms);
    AlliberaLlistaDependencies(&llista); // a freed list can be freed again
}

TEST_F(DependenciesKXZ, GenericStepListsExistingFilesWithTheCallersKind)
{
    EscriuFitxer(dir / "a.txt", std::string("a"));
    EscriuFitxer(dir / "sense_extensio", std::string("b"));
    const std::string a = Windows(dir / "a.txt"), b = Windows(dir / "sense_extensio"), c = Windows(dir / "no.txt");
    int32_t pare = AfegeixFitxerLlistaDependencies(&llista, "pare.kxm", -1, 1);
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, a.c_str(), pare, 12));
    // For a file not yet listed, this special kind still adds the name and the pair, but the pair
    // is recorded with kind 0.
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, b.c_str(), pare, TIPUS_DEP_NOMES_SI_NOU));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 12}, {2, 0}}), Parells(0));
    // Listed already: kind 999 changes nothing at all.
    const uint32_t parells = llista.nDependencies;
    // Parent 2 has no pair with this file, so an ordinary kind would have added one here.
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, a.c_str(), 2, TIPUS_DEP_NOMES_SI_NOU));
    EXPECT_EQ(parells, llista.nDependencies);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // A missing file gives 1 and one message box and stays off the list: the three names at the
    // end are the parent and the two existing files.
    EXPECT_EQ(1, AfegeixFitxerIDependencies(&llista, c.c_str(), pare, 0));
    ASSERT_EQ(1u, TextsCaixes().size());
    std::string esperat = TextMissatge(msg_general::No_puc_obrir_s);
    esperat.replace(esperat.find("%s"), 2, c);
    // Only the start of the box is compared; what follows the line break is left open.
    EXPECT_EQ(0u, TextsCaixes()[0].find(esperat + "\n"));
    EXPECT_EQ(3u, llista.nNoms);
}

TEST_F(DependenciesKXZ, TheLocationTableLeadsTheExistenceTests)
{
    EscriuFitxer(dir / "extret/m.kxm", std::string("mapa"));
    TAULA_UBICACIONS t{};
    t.n = 2;
    // The arrays and strings come from the heap because AlliberaTaulaUbicacions takes the table
    // apart at the end.
    t.Claus = static_cast<char **>(calloc(2, sizeof(char *)));
    t.Valors = static_cast<char **>(calloc(2, sizeof(char *)));
    t.Claus[0] = strdup("A\\b.txt");
    // This file is never written, so the key is found but the existence test on its value must
    // fail.
    t.Valors[0] = strdup(Windows(dir / "no_extret.txt").c_str());
    t.Claus[1] = strdup("mapes\\m.kxm");
    t.Valors[1] = strdup(Windows(dir / "extret/m.kxm").c_str());
    llista.Ubicacions = &t;
    char clau[] = "MAPES/M.KXM";
    // The lookup ignores case and returns the stored value. The slashes of the key are turned in
    // place, but its letters keep their case.
    EXPECT_STREQ(t.Valors[1], DonaUbicacioFitxer(clau, &t));
    EXPECT_STREQ("MAPES\\M.KXM", clau);
    char absent[] = "res.txt";
    // The two lookups differ when the key is absent: this one gives null, the next one gives the
    // name back.
    EXPECT_EQ(nullptr, CercaUbicacioFitxer(absent, &t));
    EXPECT_STREQ("res.txt", DonaUbicacioFitxer(absent, &t));
    // The stored name is listed, the file is tested where it lies.
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, "mapes\\m.kxm", -1, 0));
    EXPECT_STREQ("mapes\\m.kxm", llista.Noms[0]);
    EXPECT_EQ(1, AfegeixFitxerIDependencies(&llista, "A\\b.txt", -1, 0));
    // A name whose key is absent is tested on the disk as it stands.
    std::string disc = Windows(dir / "extret/m.kxm");
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, disc.c_str(), -1, 0));
    AlliberaTaulaUbicacions(&t);
    EXPECT_EQ(0u, t.n);
    EXPECT_EQ(nullptr, t.Claus);
}

// Global because a gatherer is a plain function and can't carry state of its own.
std::vector<std::string> g_cridats;

// Turns the index returned by the list into a gatherer's result, where 0 is success and 1 is
// failure.
int GestorProva(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    g_cridats.push_back(std::string(cami) + ":" + std::to_string(tipus));
    return AfegeixFitxerLlistaDependencies(llista, cami, pare, tipus) < 0 ? 1 : 0;
}

TEST_F(DependenciesKXZ, FilesGoToTheGathererOfTheirExtension)
{
    struct
    {
        const char *nom;
        bool te_gestor;
        GESTOR_DEPENDENCIES gestor;
        // The last three cases have no gatherer: an unknown extension, an overlong one, and a dot
        // that belongs to the folder and not to the file name.
        uint32_t tipus;
    } casos[] = {{"a.img", true, GESTOR_DEP_IMG, 5},       {"a.JPEG", true, GESTOR_DEP_JPEG, 5},
                 {"a.j2c", true, GESTOR_DEP_JPEG, 5},      {"a.dib", true, GESTOR_DEP_BMP, 5},
                 {"a.tiff", true, GESTOR_DEP_TIFF, 5},     {"a.vec", true, GESTOR_DEP_VEC, 2},
                 {"a.pol", true, GESTOR_DEP_POL, 2},       {"a.shp", true, GESTOR_DEP_SHP, 2},
                 {"a.dbf", true, GESTOR_DEP_DBF, 7},       {"a.rel", true, GESTOR_DEP_REL, 9},
                 {"a.html", true, GESTOR_DEP_HTML, 15},    {"a.gml", true, GESTOR_DEP_GML, 15},
                 {"x\\a.kxm", true, GESTOR_DEP_KXM, 1},    {"a.txt", false, GESTOR_DEP_IMG, 0},
                 {"a.massallarg", false, GESTOR_DEP_IMG, 0}, {"carpeta.img\\a", false, GESTOR_DEP_IMG, 0}};
    for (const auto &c : casos)
    {
        GESTOR_DEPENDENCIES g;
        uint32_t t;
        ASSERT_EQ(c.te_gestor, DonaGestorDependencies(c.nom, &g, &t)) << c.nom;
        // Without a gatherer g and t may still be unset, so they are compared only after a match.
        if (c.te_gestor)
        {
            EXPECT_EQ(c.gestor, g) << c.nom;
            EXPECT_EQ(c.tipus, t) << c.nom;
        }
    }
    g_cridats.clear();
    EstableixGestorDependencies(GESTOR_DEP_KXM, GestorProva);
    // No such file is written, yet the call succeeds, since the gatherer takes over before the
    // existence test. It receives kind 1 from the extension and not the caller's 0.
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, "mapa.KXM", -1, 0));
    EXPECT_EQ(std::vector<std::string>{"mapa.KXM:1"}, g_cridats);
    // Without a gatherer the file itself is listed with the kind of its extension.
    EstableixGestorDependencies(GESTOR_DEP_IMG, nullptr);
    EscriuFitxer(dir / "c.img", std::string("img"));
    std::string img = Windows(dir / "c.img");
    // Parent 0 is mapa.KXM, which GestorProva listed above, so the image becomes child 1.
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, img.c_str(), 0, 0));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 5}}), Parells(0));
    // The table is indexed by the kind itself; 9 is the kind given to .rel files above.
    EXPECT_STREQ("relationshipMetadataSymbolization", NomTipusDependencia[9]);
    EXPECT_STREQ("certification", NomTipusDependencia[25]);
}
} // namespace
