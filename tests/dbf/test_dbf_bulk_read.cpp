// Loading chosen fields of every record into a row matrix, on tables written by Python's dbf
// package and checked against the stored bytes.
#include "dbf_fixture.h"

#include "dbf/dbf_bulk_read.h"
#include "general/arrays.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
class DbfBulkReadTest : public DbfTest
{
  protected:
    void SetUp() override
    {
        // The chunk limit and the rows given back outlast a single load. They are reset before and
        // after each test, so that no test depends on the one run before it.
        DbfTest::SetUp();
        ReiniciaLecturaMassivaDBF();
    }
    void TearDown() override
    {
        ReiniciaLecturaMassivaDBF();
        DbfTest::TearDown();
    }

    // The handle comes back with its file closed. The load opens it when needed, unless
    // ObreLectura has opened it first.
    BASE_DADES_XP *Obre(const char *fitxer) { return ObreDBF(Nom(fitxer).c_str(), OBRE_DBF_SENSE_REL); }

    // The table's file opened for reading in access mode `mode` (0 stream, 1 memory-buffered).
    static void ObreLectura(BASE_DADES_XP *bd, uint32_t mode)
    {
        // The open mode and the access mode must be set before the file is opened, which uses
        // them.
        CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
        bd->ModeAcces = mode;
        // A failed ASSERT only leaves this helper, not the test that called it. That is why the
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    }

    // The stored bytes of record r, read straight from the file.
    std::string Registre(const char *fitxer, const BASE_DADES_XP *bd, uint32_t r)
    {
        // The file is read again on each call, independently of the handle, so the expected bytes
        // do not pass through the code under test. The handle only supplies the offset and the
        // record length.
        std::string f = Llegeix(dir / fitxer);
        return f.substr(bd->OffsetPrimerRegistre + static_cast<size_t>(r) * bd->BytesPerRegistre,
                        bd->BytesPerRegistre);
    }
};

// With the deletion byte a record takes 1 + 2 + 4 + 3 + 10 = 20 bytes, and the fields start at 1,
// 3, 7 and 10.
const char CAMPS_ABCD[] = "a C(2); b N(4,0); c C(3); d C(10)";
} // namespace

TEST_F(DbfBulkReadTest, NoRecordsOrNoFieldsGiveNoMatrixAndSuccess)
{
    if (!EscriuTaulaPython("buida.dbf", CAMPS_ABCD, {}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("buida.dbf");
    ASSERT_NE(nullptr, bd);
    // A value that is not null, never followed, shows that the load itself sets the pointer to
    // null.
    char **files = reinterpret_cast<char **>(1);
    uint32_t mida = 77;
    // A count of -1 asks for all the fields. The options are added together: 1 trims leading
    // blanks, 2 trims trailing ones, 4 puts a zero after each value and 8 puts the deletion flag
    // first. With no records, the row size given by the caller is left alone.
    EXPECT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 15, &mida));
    EXPECT_EQ(nullptr, files);
    EXPECT_EQ(77u, mida);
    AlliberaBDXP(bd);

    ASSERT_TRUE(EscriuTaulaPython("t.dbf", CAMPS_ABCD, {"('x', 1, 'y', 'z')"}));
    bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    // A count of 0 chooses no field. Without option 8 a row would hold nothing, so there is no
    // matrix although the table has a record.
    EXPECT_EQ(1, CarregaCampsDBFAMemoria(bd, 0, nullptr, &files, 4, &mida));
    EXPECT_EQ(nullptr, files);
    // No field but the deletion byte: a row of the flag and the final zero.
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, 0, nullptr, &files, 8, &mida));
    ASSERT_NE(nullptr, files);
    EXPECT_EQ(2u, mida);
    EXPECT_EQ(' ', files[0][0]);
    EXPECT_EQ('\0', files[0][1]);
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfBulkReadTest, ChosenFieldsFollowTheListWithFlagAndTerminators)
{
    if (!EscriuTaulaPython("t.dbf", CAMPS_ABCD, {"('x', 1, 'y', 'Girona')", "('p', 22, 'q', 'ABCDEFGHIJ')"},
                           "cp1252", {1}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    // Fields d and b, against their order in the table: the rows must follow this list.
    const uint32_t llista[] = {3, 1};
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, 2, llista, &files, 4 | 8, &mida));
    ASSERT_NE(nullptr, files);
    // The flag, 10 + 1 for d, 4 + 1 for b and the final zero make 18. So d starts at 1 and b at
    // 12.
    EXPECT_EQ(18u, mida);
    // Rows lie one after another in one block.
    EXPECT_EQ(files[0] + 18, files[1]);
    EXPECT_EQ(' ', files[0][0]);
    // The 1 in the list given when the table was written marks the second record as deleted. It is
    // loaded all the same, with its flag.
    EXPECT_EQ('*', files[1][0]);
    EXPECT_EQ(std::string("Girona    ", 11), std::string(files[0] + 1, 11));
    // The first zero ends the value and the second ends the row.
    EXPECT_EQ(std::string("   1\0\0", 6), std::string(files[0] + 12, 6));
    EXPECT_EQ(std::string("ABCDEFGHIJ\0", 11), std::string(files[1] + 1, 11));
    EXPECT_EQ(std::string("  22\0\0", 6), std::string(files[1] + 12, 6));
    AlliberaMatriu2D(files);

    // Without option 4 the values touch; a full value keeps its neighbour intact even when
    // trailing blanks are trimmed.
    ASSERT_EQ(1, CarregaCampsDBF(bd, 2, llista, &files, 0, 0, 1, &mida));
    // 10 + 4 and the final zero: neither the flag nor a zero after each value.
    EXPECT_EQ(15u, mida);
    EXPECT_STREQ("Girona", files[0]);
    // The trimmed "Girona" does not pull its neighbour forward; b keeps its place at offset 10.
    EXPECT_EQ(std::string("   1\0", 5), std::string(files[0] + 10, 5));
    // A value that fills its 10 bytes has no room for a zero, and writing one would destroy the
    // first byte of b. Such a value must be read by its length, because as a C string it would run
    // on into the next.
    EXPECT_EQ(std::string("ABCDEFGHIJ  22\0", 15), std::string(files[1], 15));
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfBulkReadTest, AllFieldsWithFlagReproduceTheStoredRecords)
{
    if (!EscriuTaulaPython("t.dbf", CAMPS_ABCD,
                           {"('x', 1, 'y', '\u00c0gil')", "('p', 22, 'q', 'r')", "('', 0, '', '')",
                            "('zz', 9999, 'abc', 'Lleida')"},
                           "cp1252", {2}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 8, &mida));
    // With the flag, all the fields and no separators, a row is the stored record plus one zero.
    ASSERT_EQ(bd->BytesPerRegistre + 1, mida);
    for (uint32_t r = 0; r < 4; r++)
    {
        // The rows are compared by length, since the padding matters. Row 2 is the deleted record,
        // so its flag is covered too.
        EXPECT_EQ(Registre("t.dbf", bd, r), std::string(files[r], bd->BytesPerRegistre)) << r;
        EXPECT_EQ('\0', files[r][bd->BytesPerRegistre]);
    }
    // Offset 10 is the first byte of d. The table is already in Windows-1252, so the accented
    // letter passes through unchanged.
    EXPECT_EQ('\xC0', files[0][10]);
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, CodePage850TextsComeOutInWindows1252)
{
    if (!EscriuTaulaPython("oem.dbf", "nom C(8); n N(3,0)", {"('\u00c0gil \u00f1', 5)", "('Pere', 6)"},
                           "cp850"))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("oem.dbf");
    ASSERT_NE(nullptr, bd);
    // The stored bytes are code page 850.
    EXPECT_EQ('\xB7', Registre("oem.dbf", bd, 0)[1]);
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, &mida));
    // 8 + 3 and the final zero.
    EXPECT_EQ(12u, mida);
    // Both accented letters are converted, each to a single byte, so the padding and the number
    // after them stay in place.
    EXPECT_EQ(std::string("\xC0gil \xF1  ", 8) + "  5", std::string(files[0], 11));
    EXPECT_EQ(std::string("Pere      6"), std::string(files[1], 11));
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, TrimsStayInsideTheValueSlot)
{
    if (!EscriuTaulaPython("t.dbf", "a C(6); b C(6)", {"('AB', 'CD')", "('  xy', '')", "('', 'full12')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The package left-justifies; put leading blanks in the second record by hand.
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    std::string f = Llegeix(dir / "t.dbf");
    // The start of field a in the second record: past the header, one record of 13 bytes and the
    // deletion byte.
    size_t p = bd->OffsetPrimerRegistre + bd->BytesPerRegistre + 1;
    // The new text has the same 6 bytes as the old, so nothing after it moves.
    f.replace(p, 6, "  xy  ");
    Escriu(dir / "t.dbf", f);
    AlliberaBDXP(bd);
    bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);

    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 2, &mida));
    // Two slots of 6 and the final zero, so b starts at offset 6 in every row.
    EXPECT_EQ(13u, mida);
    EXPECT_STREQ("AB", files[0]);
    EXPECT_STREQ("CD", files[0] + 6);
    // Option 2 alone removes the trailing blanks and keeps the leading ones.
    EXPECT_STREQ("  xy", files[1]);
    EXPECT_STREQ("", files[1] + 6);
    EXPECT_STREQ("", files[2]);
    // This value fills its slot, so the zero that ends it is the final one of the row.
    EXPECT_STREQ("full12", files[2] + 6);
    AlliberaMatriu2D(files);

    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 1 | 2 | 4, &mida));
    // Option 4 gives each slot a seventh byte: 7 + 7 + 1. Field b now starts at 7.
    EXPECT_EQ(15u, mida);
    // With option 1 the text is moved to the start of its slot.
    EXPECT_STREQ("xy", files[1]);
    EXPECT_STREQ("full12", files[2] + 7);
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, ChunkSizeFollowsTheLimit)
{
    // The default limit behaves as 128 MiB: 134,217,728 / 100 gives 1,342,177 whole records. A
    // smaller table is read in one piece, as in the next check.
    EXPECT_EQ(1342177u, DonaRegistresTrosLecturaDBF(3000000, 100));
    EXPECT_EQ(1000u, DonaRegistresTrosLecturaDBF(1000, 100));
    // Just below the limit everything is read at once; at it, whole records that fit.
    EXPECT_EQ(1342177u, DonaRegistresTrosLecturaDBF(1342177, 100));
    EXPECT_EQ(1342177u, DonaRegistresTrosLecturaDBF(1342178, 100));
    FixaMidaTrosLecturaDBF(250);
    // 250 bytes hold two whole records of 100; the half record is not counted.
    EXPECT_EQ(2u, DonaRegistresTrosLecturaDBF(7, 100));
    FixaMidaTrosLecturaDBF(10);
    // A record larger than the limit still gives a chunk of one, since a chunk of zero would never
    // advance.
    EXPECT_EQ(1u, DonaRegistresTrosLecturaDBF(7, 100));
    // A limit of 0 brings back the default.
    FixaMidaTrosLecturaDBF(0);
    EXPECT_EQ(1342177u, DonaRegistresTrosLecturaDBF(3000000, 100));
}

TEST_F(DbfBulkReadTest, ChunkedReadingGivesTheSameRows)
{
    std::vector<std::string> files_py;
    // The names and numbers differ from row to row, so a chunk stored in the wrong place would
    // show.
    for (int i = 0; i < 1234; i++)
        files_py.push_back("('r" + std::to_string(i) + "', " + std::to_string(i % 97) + ")");
    if (!EscriuTaulaPython("t.dbf", "nom C(7); n N(3,0)", files_py))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    char **tot = nullptr;
    uint32_t mida = 0;
    // The reference load, made with the default limit, which takes the whole table at once.
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &tot, 8 | 4, &mida));
    // Chunks of 3 records and of 1 record, the last chunk shortened.
    for (uint64_t limit : {3 * 11ull, 11ull})
    {
        FixaMidaTrosLecturaDBF(limit);
        char **trossos = nullptr;
        uint32_t mida2 = 0;
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &trossos, 8 | 4, &mida2));
        ASSERT_EQ(mida, mida2);
        // Rows are contiguous, so one comparison from the first row covers the whole matrix,
        // separators included.
        EXPECT_EQ(0, memcmp(tot[0], trossos[0], static_cast<size_t>(mida) * 1234));
        AlliberaMatriu2D(trossos);
    }
    // In a row the flag is at 0, the name at 1 to 7 with its zero at 8, and the number starts at
    // 9. For the last row, 1233 % 97 is 69.
    EXPECT_STREQ("r1233  ", tot[1233] + 1);
    EXPECT_STREQ(" 69", tot[1233] + 9);
    AlliberaMatriu2D(tot);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, FileStateIsLeftAsFound)
{
    if (!EscriuTaulaPython("t.dbf", CAMPS_ABCD, {"('x', 1, 'y', 'z')", "('p', 22, 'q', 'r')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // Field c only, three characters wide.
    const uint32_t llista[] = {2};
    for (int gestio : {0, 1})
    {
        BASE_DADES_XP *bd = Obre("t.dbf");
        ASSERT_NE(nullptr, bd);
        // Closed file: opened for the load and closed again, mode kept.
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        char **files = nullptr;
        // The row size may be left out by passing null.
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, 1, llista, &files, 4, nullptr));
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
        // The load needs only to read, but the mode chosen by the caller must still be there
        // afterwards.
        EXPECT_STREQ("r+b", bd->ModeLectura);
        EXPECT_STREQ("q  ", files[1]);
        AlliberaMatriu2D(files);

        // Open file: the position comes back.
        ASSERT_NO_FATAL_FAILURE(ObreLectura(bd, static_cast<uint32_t>(gestio)));
        // Position 7 lies inside the header, where a load would not end by itself, so finding it
        // again proves that it was restored.
        ASSERT_TRUE(PosicionaFitxerBDXP(bd, 7));
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, 1, llista, &files, 4, nullptr));
        EXPECT_TRUE(EsFitxerBDXPObert(bd));
        uint64_t posicio = 0;
        ASSERT_TRUE(DonaPosicioFitxerBDXP(bd, &posicio));
        EXPECT_EQ(7u, posicio);
        EXPECT_STREQ("y  ", files[0]);
        AlliberaMatriu2D(files);
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfBulkReadTest, FieldIndexOutOfRangeIsRefused)
{
    if (!EscriuTaulaPython("t.dbf", CAMPS_ABCD, {"('x', 1, 'y', 'z')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    // The valid indices are 0 to 3. Index 1 comes first to show that one good entry does not let
    // the list through.
    const uint32_t llista[] = {1, 4};
    char **files = reinterpret_cast<char **>(1);
    EXPECT_EQ(0, CarregaCampsDBFAMemoria(bd, 2, llista, &files, 4, nullptr));
    // The caller's pointer is cleared on refusal as well, so it cannot be freed by mistake.
    EXPECT_EQ(nullptr, files);
    char esperat[1024];
    snprintf(esperat, sizeof esperat, Msg(msg_general::Error_incontrolat_linia_ld_modul_s).c_str(), 1070L,
             "lect_dbf");
    ASSERT_EQ(1u, Caixes().size());
    // After the general error text come the condition that failed and the path of the table.
    EXPECT_EQ(std::string(esperat) + " i>bd_xp->ncamps\n\n" + bd->NomFitxer, Caixes()[0]);
    // The file was closed before the call and must not stay open after the refusal.
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, ShortReadFailsWithMessage19)
{
    if (!EscriuTaulaPython("t.dbf", CAMPS_ABCD, {"('x', 1, 'y', 'z')", "('p', 22, 'q', 'r')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("t.dbf");
    ASSERT_NE(nullptr, bd);
    // The file is opened at its full length and shortened afterwards, so the header still
    // announces two records when only one and 5 bytes of the next remain.
    ASSERT_NO_FATAL_FAILURE(ObreLectura(bd, 0));
    // The data end half-way through the second record.
    fs::resize_file(dir / "t.dbf", bd->OffsetPrimerRegistre + bd->BytesPerRegistre + 5);
    ASSERT_TRUE(PosicionaFitxerBDXP(bd, 3));
    char **files = reinterpret_cast<char **>(1);
    EXPECT_EQ(0, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, nullptr));
    EXPECT_EQ(nullptr, files);
    // Exactly one message: the failure is not reported again on the way out.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    uint64_t posicio = 0;
    ASSERT_TRUE(DonaPosicioFitxerBDXP(bd, &posicio));
    // The position is restored after a failed load too.
    EXPECT_EQ(3u, posicio);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, ATableLargerThanTheReadBufferComesWholeInBothModes)
{
    // Records of 1,017 bytes: 1,100 of them fill the kept read buffer once and part of it again.
    std::vector<std::string> files_py;
    for (int i = 0; i < 1100; i++)
        files_py.push_back("('a" + std::to_string(i) + "', 'b" + std::to_string(i % 13) + "', 'c', 'd" +
                           std::to_string(1099 - i) + "')");
    if (!EscriuTaulaPython("gran.dbf", "a C(254); b C(254); c C(254); d C(254)", files_py))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // Both access modes must give the same rows, each compared with the bytes in the file.
    for (uint32_t mode : {0u, 1u})
    {
        BASE_DADES_XP *bd = Obre("gran.dbf");
        ASSERT_NE(nullptr, bd);
        // Opened before the load in each access mode: the stream and the memory-buffered file.
        ASSERT_NO_FATAL_FAILURE(ObreLectura(bd, mode));
        char **files = nullptr;
        uint32_t mida = 0;
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 8, &mida)) << mode;
        ASSERT_EQ(bd->BytesPerRegistre + 1, mida);
        // 1,031 records take 1,048,527 bytes, just under 1 MiB. Rows 1030 and 1031 therefore lie
        // on either side of that mark, and the first and last rows cover the ends.
        for (uint32_t r : {0u, 1030u, 1031u, 1099u})
            EXPECT_EQ(Registre("gran.dbf", bd, r), std::string(files[r], bd->BytesPerRegistre))
                << mode << " " << r;
        AlliberaMatriu2D(files);
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
    }
}

TEST_F(DbfBulkReadTest, AMemoryBufferedTableCutWhileOpenFailsWithMessage19)
{
    // Large enough to be mapped rather than copied when opened memory-buffered.
    std::vector<std::string> files_py;
    // 400 records of 1,017 bytes make 406,800 bytes of data.
    for (int i = 0; i < 400; i++)
        files_py.push_back("('a" + std::to_string(i) + "', 'b', 'c', 'd')");
    if (!EscriuTaulaPython("gran.dbf", "a C(254); b C(254); c C(254); d C(254)", files_py))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("gran.dbf");
    ASSERT_NE(nullptr, bd);
    // The file must be open before it is cut, so that the handle still expects all 400 records.
    ASSERT_NO_FATAL_FAILURE(ObreLectura(bd, 1));
    // Another program shortens the table to its first records.
    fs::resize_file(dir / "gran.dbf", bd->OffsetPrimerRegistre + 3 * bd->BytesPerRegistre);
    char **files = reinterpret_cast<char **>(1);
    // The load has to notice the missing data and return 0; touching mapped pages beyond the new
    // end of the file would otherwise stop the program.
    EXPECT_EQ(0, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 8, nullptr));
    EXPECT_EQ(nullptr, files);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

TEST_F(DbfBulkReadTest, RowsGivenBackAreRefilledOnlyByALoadTheyHold)
{
    // Three tables of the same fields: 1,234 records, 700 (more than half of it) and 100.
    auto taula = [](int n)
    {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++)
            v.push_back("('r" + std::to_string(i) + "', " + std::to_string(i % 97) + ")");
        return v;
    };
    if (!EscriuTaulaPython("gran.dbf", "nom C(7); n N(3,0)", taula(1234)))
        GTEST_SKIP() << "Python's dbf package is not installed";
    ASSERT_TRUE(EscriuTaulaPython("mitjana.dbf", "nom C(7); n N(3,0)", taula(700)));
    ASSERT_TRUE(EscriuTaulaPython("petita.dbf", "nom C(7); n N(3,0)", taula(100)));

    // Each table's rows as a load into new memory gives them, with and without options.
    struct Carrega
    {
        const char *fitxer;
        uint8_t opcions;
        std::string esperat;
        uint32_t n, mida;
    };
    std::vector<Carrega> carregues = {{"gran.dbf", 0, {}, 0, 0},    {"mitjana.dbf", 8 | 4, {}, 0, 0},
                                      {"gran.dbf", 8 | 4, {}, 0, 0}, {"petita.dbf", 4, {}, 0, 0},
                                      {"mitjana.dbf", 2, {}, 0, 0}};
    for (Carrega &c : carregues)
    {
        BASE_DADES_XP *bd = Obre(c.fitxer);
        ASSERT_NE(nullptr, bd);
        char **files = nullptr;
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, c.opcions, &c.mida));
        c.n = bd->nregistres;
        // The rows are contiguous, so the whole matrix is copied from the first one, and this must
        // happen before it is freed.
        c.esperat.assign(files[0], static_cast<size_t>(c.n) * c.mida);
        AlliberaMatriu2D(files);
        AlliberaBDXP(bd);
    }

    // The same loads one after another, each giving its rows back for the next one:
    // 1,234 rows of 11 bytes, then 700 of 14 (reused, rows closer together), then 1,234 of 14
    // (larger than the kept block: new), then 100 of 11 (under half of it: new), then 700 of 11.
    char *anterior = nullptr;
    // In bytes, the first block has 1,234 * 11 = 13,574 and the second load needs 700 * 14 =
    // 9,800, which fits and is over half. The third needs 17,276, too much for it; the fourth is
    // far below half of that; and the fifth needs 7,700, more than the small block left by the
    // fourth.
    const bool reutilitzat[] = {false, true, false, false, false};
    for (size_t k = 0; k < carregues.size(); k++)
    {
        const Carrega &c = carregues[k];
        BASE_DADES_XP *bd = Obre(c.fitxer);
        ASSERT_NE(nullptr, bd);
        char **files = nullptr;
        uint32_t mida = 0;
        ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, c.opcions, &mida)) << k;
        ASSERT_EQ(c.mida, mida) << k;
        // Only reuse is checked. A new block may get the old address by chance, so different
        // addresses cannot be demanded.
        if (reutilitzat[k])
        {
            EXPECT_EQ(anterior, files[0]) << k;
        }
        // A reused block may come from rows of another width, so the row pointers must be set
        // again for the present one.
        for (uint32_t r = 0; r < c.n; r++)
            ASSERT_EQ(files[0] + static_cast<size_t>(r) * mida, files[r]) << k << " " << r;
        // Bytes left over from the previous table would show here, including the padding and the
        // zeros.
        EXPECT_EQ(c.esperat, std::string(files[0], static_cast<size_t>(c.n) * mida)) << k;
        // Only the address is kept, for comparison; the rows must not be read once they are given
        // back.
        anterior = files[0];
        AlliberaFilesCarregadesDBF(files, c.n, mida);
        AlliberaBDXP(bd);
    }

    // Kept rows reused by a load are freed like any other; giving the same rows twice is harmless.
    BASE_DADES_XP *bd = Obre("mitjana.dbf");
    ASSERT_NE(nullptr, bd);
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, &mida));
    // The same 700 * 11 = 7,700 bytes as the last load of the loop, so its block is taken again.
    EXPECT_EQ(anterior, files[0]);
    AlliberaFilesCarregadesDBF(files, bd->nregistres, mida);
    AlliberaFilesCarregadesDBF(files, bd->nregistres, mida);
    // A load after the double return must still obtain usable rows, which are then freed in the
    // ordinary way.
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, &mida));
    AlliberaMatriu2D(files);
    // Giving back a null matrix is accepted.
    AlliberaFilesCarregadesDBF(nullptr, 0, 0);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfBulkReadTest, ALoneNonAsciiByteAnywhereInALongRecordIsConverted)
{
    // Records of 1 + 40 + 30 bytes in code page 850 with one accented letter each, at the start,
    // at the ends of the 32-byte blocks the record is checked in, and in the last field; the
    // ASCII records between them stay as they are.
    std::vector<std::string> files_py;
    // The deletion byte shifts these positions by one: 30 and 31 in the field are bytes 31 and 32
    // of the record, the last of one 32-byte block and the first of the next.
    for (size_t posicio : {0u, 30u, 31u, 32u, 39u})
    {
        std::string a(40, 'a');
        // A one-character mark holds the place, so the position counts characters of the field and
        // not those of the escape that replaces it.
        a[posicio] = '#';
        files_py.push_back("('" + a + "', 'b')");
        files_py.push_back("('" + std::string(40, 'c') + "', 'd')");
    }
    // The letter is the last character of the second field, byte 70 of a 71-byte record, beyond
    // the last full block of 32.
    files_py.push_back("('e', '" + std::string(29, 'f') + "#')");
    // Each mark becomes a Python escape, which Python turns into the letter before storing it in
    // code page 850. The ASCII records have no mark and are left alone.
    for (std::string &f : files_py)
        if (f.find('#') != std::string::npos) f.replace(f.find('#'), 1, "\\u00f1");
    if (!EscriuTaulaPython("oem.dbf", "a C(40); b C(30)", files_py, "cp850"))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = Obre("oem.dbf");
    ASSERT_NE(nullptr, bd);
    char **files = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(1, CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, 0, &mida));
    // 40 + 30 and the final zero.
    ASSERT_EQ(71u, mida);
    uint32_t r = 0;
    // The positions follow the same order as when the table was written, and each accounts for two
    // rows: the one with the letter and the ASCII one after it.
    for (size_t posicio : {0u, 30u, 31u, 32u, 39u})
    {
        std::string a(40, 'a');
        // 0xF1 is the same letter in Windows-1252.
        a[posicio] = '\xF1';
        EXPECT_EQ(a + "b" + std::string(29, ' '), std::string(files[r++], 70)) << posicio;
        EXPECT_EQ(std::string(40, 'c') + "d" + std::string(29, ' '), std::string(files[r++], 70)) << posicio;
    }
    // After ten rows r points at the last record, the one with the letter at its very end.
    EXPECT_EQ("e" + std::string(39, ' ') + std::string(29, 'f') + "\xF1", std::string(files[r], 70));
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);
}
