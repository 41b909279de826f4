// The in-memory table: load once, sort, key search, cell read, release.
#include "dbf_fixture.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Each test starts from a freshly written language.dbf whose stored order, ENG, CAT, SPA, DEU, is
// sorted by neither ID_LANG nor ORDRE, so a sort that did nothing would be noticed. The tests load
// that file into `taula`, and TearDown releases it.
class DbfMemoryTableTest : public DbfTest
{
  protected:
    // Zero-initialised, because null pointers are how the functions recognise a table that is not
    // loaded; one test searches and sorts it in exactly this state.
    TAULA_DBF_MEMORIA taula = {};

    void SetUp() override
    {
        DbfTest::SetUp();
        BASE_DADES_XP *bd = CreaTaula({{"ID_LANG", 'C', 3, 0}, {"NOM", 'C', 10, 0}, {"ORDRE", 'N', 3, 0}});
        // Builds one raw record of 17 bytes: the deletion flag, 3 for the code, 10 for the name
        // padded on the right and 3 for the number padded on the left. "DEU", "German", "10" gives
        // " DEUGerman     10". `ordre` must not exceed 3 characters, or the unsigned subtraction
        // wraps.
        auto Registre = [](std::string id, std::string nom, std::string ordre)
        {
            nom.resize(10, ' ');
            return " " + id + nom + std::string(3 - ordre.size(), ' ') + ordre;
        };
        ASSERT_TRUE(EscriuTaula(bd, Nom("language.dbf"),
                                {Registre("ENG", "English", "2"), Registre("CAT", "Catal\x85", "1"),
                                 Registre("SPA", "Spanish", "3"), Registre("DEU", "German", "10")}));
        AlliberaBDXP(bd);
    }
    void TearDown() override
    {
        // Also runs after tests that have already released the table, so a second release of an
        // emptied structure must be harmless.
        AlliberaDBFEnMemoria(&taula);
        DbfTest::TearDown();
    }
};
} // namespace

TEST_F(DbfMemoryTableTest, LoadSortSearchAndRead)
{
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("language.dbf").c_str(), CARREGA_DBF_MEMORIA_INFORMA));
    ASSERT_NE(nullptr, taula.bd);
    // Sorting by field 0 gives CAT, DEU, ENG, SPA. Rows are counted in that order from here on,
    // which is why ENG is expected at 2.
    ASSERT_EQ(0, OrdenaDBFEnMemoria(&taula, 0));
    char v[16];
    ASSERT_EQ(0, LlegeixCellaDBFEnMemoria(&taula, 0, 0, v));
    EXPECT_STREQ("CAT", v);
    ASSERT_EQ(0, LlegeixCellaDBFEnMemoria(&taula, 1, 0, v));
    EXPECT_STREQ("Catal\x85", v) << "raw, as stored";
    EXPECT_EQ(2, CercaClauDBFEnMemoria(&taula, 0, "ENG"));
    EXPECT_EQ(0, CercaClauDBFEnMemoria(&taula, 0, "CATALAN")) << "cut to the width";
    EXPECT_EQ(CLAU_DBF_MEMORIA_NO_TROBADA, CercaClauDBFEnMemoria(&taula, 0, "FRA"));
    EXPECT_EQ(CLAU_DBF_MEMORIA_NO_TROBADA, CercaClauDBFEnMemoria(&taula, 0, "CA"));

    // Numeric keys are given right-aligned, as stored; a shorter key is padded on the right.
    ASSERT_EQ(0, OrdenaDBFEnMemoria(&taula, 2));
    // The position itself is not fixed here; reading field 0 of the row found shows that it is
    // DEU, the record whose ORDRE is 10.
    int64_t p = CercaClauDBFEnMemoria(&taula, 2, " 10");
    ASSERT_GE(p, 0);
    ASSERT_EQ(0, LlegeixCellaDBFEnMemoria(&taula, 0, static_cast<uint32_t>(p), v));
    EXPECT_STREQ("DEU", v);
    // "10" is padded to "10 ", which differs from the stored " 10".
    EXPECT_EQ(CLAU_DBF_MEMORIA_NO_TROBADA, CercaClauDBFEnMemoria(&taula, 2, "10"));

    // Rows run from 0 to 3 and fields from 0 to 2. One past either end returns 1 without a box,
    // and for the row the buffer is also seen to be emptied.
    EXPECT_EQ(1, LlegeixCellaDBFEnMemoria(&taula, 0, 4, v));
    EXPECT_STREQ("", v);
    EXPECT_EQ(1, LlegeixCellaDBFEnMemoria(&taula, 3, 0, v));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfMemoryTableTest, ALoadedTableIsNotReadAgain)
{
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("language.dbf").c_str(), 1));
    BASE_DADES_XP *bd = taula.bd;
    char *bloc = taula.bloc;
    // With the file gone, the second load can succeed only by keeping what is in memory, hence the
    // same descriptor and block pointers.
    fs::remove(dir / "language.dbf");
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("language.dbf").c_str(), 1));
    EXPECT_EQ(bd, taula.bd);
    EXPECT_EQ(bloc, taula.bloc);
    AlliberaDBFEnMemoria(&taula);
    EXPECT_EQ(nullptr, taula.NomFitxer);
    EXPECT_EQ(nullptr, taula.bd);
    EXPECT_EQ(nullptr, taula.registres);
    EXPECT_EQ(nullptr, taula.bloc);
}

TEST_F(DbfMemoryTableTest, SearchFailuresAreNeverAPosition)
{
    // Nothing is loaded yet: the search answers with its error code and the sort with 1.
    EXPECT_EQ(ERROR_CERCA_DBF_MEMORIA, CercaClauDBFEnMemoria(&taula, 0, "CAT"));
    EXPECT_EQ(1, OrdenaDBFEnMemoria(&taula, 0));
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("language.dbf").c_str(), 1));
    EXPECT_EQ(ERROR_CERCA_DBF_MEMORIA, CercaClauDBFEnMemoria(&taula, 9, "CAT"));
    // Row 1 is a valid search result, so the error code cannot be the usual 1. It has to be
    // negative, and different from the "not found" value, for callers to tell the three outcomes
    // apart.
    EXPECT_NE(1, ERROR_CERCA_DBF_MEMORIA);
    EXPECT_LT(ERROR_CERCA_DBF_MEMORIA, 0);
    EXPECT_NE(CLAU_DBF_MEMORIA_NO_TROBADA, ERROR_CERCA_DBF_MEMORIA);
}

TEST_F(DbfMemoryTableTest, NamesOtherThanDbfAndMissingFiles)
{
    fs::copy_file(dir / "language.dbf", dir / "LANG.DBF");
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("LANG.DBF").c_str(), 1));
    EXPECT_NE(nullptr, taula.registres);
    AlliberaDBFEnMemoria(&taula);

    Escriu(dir / "notes.txt", "x");
    // A name without the DBF extension loads with result 0 but leaves no descriptor. A zero result
    // alone therefore does not mean that there is a table to sort.
    EXPECT_EQ(0, CarregaDBFEnMemoria(&taula, Nom("notes.txt").c_str(), 1));
    EXPECT_EQ(nullptr, taula.bd);
    EXPECT_EQ(1, OrdenaDBFEnMemoria(&taula, 0));
    AlliberaDBFEnMemoria(&taula);
    EXPECT_TRUE(Caixes().empty());

    // The missing file gives 1 either way; the option decides only whether a box appears. The name
    // must stay null afterwards, so that the structure does not pass for a loaded one.
    EXPECT_EQ(1, CarregaDBFEnMemoria(&taula, Nom("cap.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, CarregaDBFEnMemoria(&taula, Nom("cap.dbf").c_str(), CARREGA_DBF_MEMORIA_INFORMA));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::No_puc_obrir_s, Nom("cap.dbf")), Caixes()[0]);
    EXPECT_EQ(nullptr, taula.NomFitxer);
}

TEST_F(DbfMemoryTableTest, AReadFailureIsReportedWhateverTheOptions)
{
    // The header is whole but the records are not there any more once the file is opened.
    BASE_DADES_XP *bd = ObreDBF(Nom("language.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // Name and descriptor are planted by hand while `registres` stays null, so the load continues
    // with this descriptor and goes straight to reading the records.
    taula.NomFitxer = strdup(Nom("language.dbf").c_str());
    taula.bd = bd;
    // Nine records of 17 bytes would be 153 bytes, but the file holds four, 68 bytes, so the read
    // comes up short.
    bd->nregistres = 9;
    EXPECT_EQ(1, CarregaDBFEnMemoria(&taula, Nom("language.dbf").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    // The descriptor is still used here, after the failed load: it stays with `taula` until
    // TearDown releases it.
    EXPECT_EQ(MsgS(msg_general::Error_lectura_s_Corromput, bd->NomFitxer), Caixes()[0]);
    EXPECT_EQ(nullptr, taula.registres);
}

TEST_F(DbfMemoryTableTest, AuxiliaryTablesAreLookedForInTheWorkingThenTheProgramFolder)
{
    fs::create_directories(dir / "treball");
    // The folder names are heap strings, freed before being replaced, and they end in a backslash
    // so that a file name can be appended directly.
    free(DIRECTORI_PROGRAMA);
    free(DIRECTORI_TREBALL);
    DIRECTORI_PROGRAMA = strdup((W(dir) + "\\").c_str());
    DIRECTORI_TREBALL = strdup((W(dir / "treball") + "\\").c_str());
    // The working folder is still empty, so the search falls through to the program folder, and
    // the full path found is what the table keeps as its name.
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, "language.dbf",
                                     CARREGA_DBF_MEMORIA_INFORMA | CARREGA_DBF_MEMORIA_AUXILIAR));
    EXPECT_EQ(W(dir / "language.dbf"), taula.NomFitxer);
    EXPECT_EQ(4u, taula.bd->nregistres);
    AlliberaDBFEnMemoria(&taula);

    BASE_DADES_XP *bd = CreaTaula({{"ID_LANG", 'C', 3, 0}});
    // A table of the same name with a single record now stands in the working folder. A count of 1
    // instead of 4 shows that this folder is tried first. The release above is needed, because a
    // loaded table is not read again.
    ASSERT_TRUE(EscriuTaula(bd, W(dir / "treball" / "language.dbf"), {" ITA"}));
    AlliberaBDXP(bd);
    ASSERT_EQ(0, CarregaDBFEnMemoria(&taula, "language.dbf", CARREGA_DBF_MEMORIA_AUXILIAR));
    EXPECT_EQ(1u, taula.bd->nregistres);
    EXPECT_TRUE(Caixes().empty());
}
