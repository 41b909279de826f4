// The language code tables: the shipped tables loaded once by the suite's search order, sorted on
// ID_LANG, reloaded after closing, and the normalisation of codes through the synonyms.
#include "parameter_file_fixture.h"

#include "dbf/dbf_fields.h"

#include <algorithm>

using namespace kxpar;

namespace
{
class IdiomesTest : public ParametresTest
{
  protected:
    // The shipped tables as the installed ones, in the program folder.
    void InstallaTaules()
    {
        for (const char *t : {"language.dbf", "lang_sin.dbf"})
            fs::copy_file(fs::path(KX_DATA_DIR) / t, prog / t, fs::copy_options::overwrite_existing);
    }

    std::vector<std::string> Columna(const TAULA_DBF_MEMORIA &t, const char *camp)
    {
        std::vector<std::string> v;
        uint32_t c = DonaIndexCampBDXP(t.bd, static_cast<uint32_t>(-1), camp);
        std::string cella(t.bd->Camp[c].BytesPerCamp + 1, '\0');
        for (uint32_t i = 0; i < t.bd->nregistres; i++)
        {
            LlegeixCellaDBFEnMemoria(&t, c, i, cella.data());
            v.push_back(cella.c_str());
        }
        return v;
    }

    std::string Normalitza(const char *codi, size_t mida = 8)
    {
        char buffer[32] = "";
        strcpy(buffer, codi);
        EXPECT_EQ(buffer, NormalitzaCodiIdioma(buffer, mida));
        return buffer;
    }
};
} // namespace

TEST_F(IdiomesTest, TheShippedTablesLoadSortedAndReloadAfterClosing)
{
    InstallaTaules();
    ASSERT_EQ(0, ObreTaulaIdiomes());
    EXPECT_EQ(Windows(prog / "language.dbf"), TAULA_IDIOMES.NomFitxer);
    std::vector<std::string> ids = Columna(TAULA_IDIOMES, "id_lang");
    ASSERT_EQ(12u, ids.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    const int64_t cat = CercaClauDBFEnMemoria(&TAULA_IDIOMES, 0, "cat");
    ASSERT_GE(cat, 0);
    EXPECT_EQ("Catal\xE0", Columna(TAULA_IDIOMES, "NOM_CA")[static_cast<size_t>(cat)]);
    EXPECT_EQ("Catalan", Columna(TAULA_IDIOMES, "NOM_US")[static_cast<size_t>(cat)]);

    // Loaded once: a table put in the working folder now is not looked at.
    ASSERT_TRUE(EscriuTaula(dir / "language.dbf", "ID_LANG C(3); NOM_US C(10)", "[('zzz', 'Other')]"));
    char *bloc = TAULA_IDIOMES.bloc;
    ASSERT_EQ(0, ObreTaulaIdiomes());
    EXPECT_EQ(bloc, TAULA_IDIOMES.bloc);
    EXPECT_EQ(12u, TAULA_IDIOMES.bd->nregistres);

    // After closing, the search order finds the working folder's table first.
    TancaTaulesIdioma();
    EXPECT_EQ(nullptr, TAULA_IDIOMES.bd);
    ASSERT_EQ(0, ObreTaulaIdiomes());
    EXPECT_EQ(Windows(dir / "language.dbf"), TAULA_IDIOMES.NomFitxer);
    EXPECT_EQ(std::vector<std::string>{"zzz"}, Columna(TAULA_IDIOMES, "ID_LANG"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdiomesTest, MissingOrUnsuitableTablesFailQuietly)
{
    EXPECT_EQ(1, ObreTaulaIdiomes());
    EXPECT_EQ(1, ObreTaulaSinonimsIdioma());
    EXPECT_EQ("es", Normalitza("es"));
    // A damaged table is no more than a missing one.
    {
        std::ofstream(dir / "lang_sin.dbf", std::ios::binary) << "not a table";
    }
    EXPECT_EQ(1, ObreTaulaSinonimsIdioma());
    ASSERT_TRUE(EscriuTaula(dir / "language.dbf", "CODI C(3); NOM_US C(10)", "[('cat', 'Catalan')]"));
    EXPECT_EQ(2, ObreTaulaIdiomes());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdiomesTest, CodesAreNormalisedThroughTheSynonyms)
{
    InstallaTaules();
    struct CAS
    {
        const char *codi, *esperat;
    };
    for (const CAS &c : std::vector<CAS>{{"cat", "cat"},
                                         {"ca", "cat"},
                                         {"CAT", "cat"},
                                         {"es", "spa"},
                                         {"en-GB", "eng"},
                                         {"english", "eng"},
                                         {"fre", "fre"},
                                         {"e", "e"},
                                         {"", ""}})
        EXPECT_EQ(c.esperat, Normalitza(c.codi)) << c.codi;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdiomesTest, ASynonymMatchesWithoutItsBlanksAndNeverOverrunsTheBuffer)
{
    ASSERT_TRUE(
        EscriuTaula(dir / "lang_sin.dbf", "SINONIM C(8); CANONIC C(12)",
                    "[('xx', 'first'), ('es   ', 'spa'), ('xx', 'second'), ('long', 'longcanonic')]"));
    EXPECT_EQ("spa", Normalitza("es"));
    // The first matching row wins.
    EXPECT_EQ("first", Normalitza("xx"));
    EXPECT_EQ("es ", Normalitza("es "));
    // Eleven characters do not fit in 8 bytes: the code stays; in 12 they do.
    EXPECT_EQ("long", Normalitza("long", 8));
    EXPECT_EQ("longcanonic", Normalitza("long", 12));
}
