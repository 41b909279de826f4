// Runs of records edited in place: deleting, opening gaps, inserting given records, blanking,
// moving, copying and repeating blocks, in both access modes, with the results re-read by
// Python's dbfread and shapelib's dbfdump, and write failures injected through the file-size
// limit of the process.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_record_blocks.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>
#include <sstream>

using namespace kxdbf;

namespace
{
// Tests edit "r.dbf" in place and then hand the expected list of names to Comprova. Our reader and
// dbfdump check it at once, while dbfread gets a copy and is run once, at the end of the test.
class DbfRecordBlocksTest : public DbfReescripturaTest
{
  protected:
    // "r.dbf": NOM C(4), NUM N(3); ten records r0/0 ... r9/9.
    std::string Taula(uint32_t registres = 10)
    {
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 4, 0}, {"NUM", 'N', 3, 0}});
        std::vector<std::string> r;
        // Gives records of exactly 8 bytes, such as " r3    3": flag, "r3  " and "  3". This holds
        // for one-digit numbers only, so `registres` must not exceed 10.
        for (uint32_t i = 0; i < registres; i++)
            r.push_back(" r" + std::to_string(i) + "    " + std::to_string(i));
        // An EXPECT, because the fatal ASSERT form can only be used in functions that return void.
        EXPECT_TRUE(EscriuTaula(bd, Nom("r.dbf"), r));
        AlliberaBDXP(bd);
        return Nom("r.dbf");
    }
    // "r.dbf" for update in the access mode given, its data file still closed.
    BASE_DADES_XP *Obre(uint32_t mode) { return ObreEnMode(mode, "r.dbf", false); }
    // The copies of the table that Comprova kept for dbfread, with what each must hold.
    struct VISTA
    {
        // `esperat` is the list of names joined by commas, and `on` labels the step in a failure
        // message.
        std::string fitxer, esperat, on;
    };
    std::vector<VISTA> vistes;

    void TearDown() override
    {
        // The kept copies are compared first, while they are still on disk and before the base
        // class cleans up.
        ComprovaVistesDbfRead();
        DbfReescripturaTest::TearDown();
    }
    // dbfread's view of every kept copy: the NOM of every record joined by ',', one line a copy.
    void ComprovaVistesDbfRead()
    {
        if (vistes.empty()) return;
        std::string py = "from dbfread import DBF\nfor f in [";
        for (const VISTA &v : vistes)
            py += "'" + (dir / v.fitxer).string() + "', ";
        // One line is printed for each copy, an empty one for a table without records, so that
        // lines and `vistes` stay in step.
        py += "]:\n    print(','.join(r['NOM'] for r in DBF(f)))\n";
        std::istringstream sortida(Python(py));
        for (const VISTA &v : vistes)
        {
            std::string noms;
            std::getline(sortida, noms);
            EXPECT_EQ(v.esperat, noms) << v.on << " (dbfread)";
        }
        vistes.clear();
    }
    // Our reader's view, from a new descriptor.
    std::string Nostre()
    {
        BASE_DADES_XP *bd = ObreDBF(Nom("r.dbf").c_str(), OBRE_DBF_SENSE_REL);
        // No expected list contains "?", so a table that does not open, or a cell that cannot be
        // read, fails the comparison.
        if (!bd) return "?";
        std::string t;
        char v[5] = {};
        for (uint32_t r = 0; r < bd->nregistres; r++)
        {
            if (LlegeixCellaDBFObrintFitxer(bd, 0, r, v) != 1) t += "?";
            std::string s(v, 4);
            // For a blank name the search returns npos, and npos + 1 wraps to 0, so the whole
            // string is erased. Blank records therefore show as empty places between commas.
            s.erase(s.find_last_not_of(' ') + 1);
            t += (r ? "," : "") + s;
        }
        AlliberaBDXP(bd);
        return t;
    }
    // Header length and record length of "r.dbf".
    static constexpr uint64_t H = 32 + 2 * 32 + 1;
    // The flag, 4 for NOM and 3 for NUM. With the 97 bytes of header, ten records make a file of
    // 177 bytes.
    static constexpr uint64_t RL = 8;
    uint64_t Mida() { return fs::file_size(dir / "r.dbf"); }
    // Each view must agree with `esperat`; dbfdump counts the records too. dbfread reads a copy
    // of the table as it is now, at the end of the test, all copies in one Python run.
    void Comprova(const std::string &esperat, const char *on)
    {
        // Numbered by the views kept so far, so that the copies of one test do not overwrite each
        // other.
        const std::string copia = "vista" + std::to_string(vistes.size()) + ".dbf";
        fs::copy_file(dir / "r.dbf", dir / copia);
        vistes.push_back({copia, esperat, on});
        EXPECT_EQ(esperat, Nostre()) << on;
        static const bool dbfdump = TeEina("dbfdump");
        if (dbfdump)
        {
            std::string d = Executa({"dbfdump", (dir / "r.dbf").string()});
            size_t files = 0;
            for (char c : d)
                files += c == '\n';
            // Names are counted by their commas, so an empty list stands for no records; a table
            // holding one blank record cannot be expressed this way. dbfdump prints one heading
            // line more than there are records.
            size_t registres = esperat.empty() ? 0 : 1 + std::count(esperat.begin(), esperat.end(), ',');
            EXPECT_EQ(registres + 1, files) << on << "\n" << d;
        }
    }
};
} // namespace

TEST_F(DbfRecordBlocksTest, DeletingRecordsClosesTheRunAndCutsTheFile)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        BASE_DADES_XP *bd = Obre(mode);
        ASSERT_NE(nullptr, bd);
        // Both ends are included: records 2 to 4 go, r5 to r9 move down three places and the file
        // shrinks to 97 + 7 * 8 = 153 bytes.
        ASSERT_EQ(0, EsborraRegistresDBF(bd, 2, 4, 1)) << mode;
        EXPECT_EQ(7u, bd->nregistres);
        // Closing a file resets the access mode to 0, so the function has to restore the caller's
        // choice.
        EXPECT_EQ(mode, bd->ModeAcces);
        EXPECT_EQ(H + 7 * RL, Mida());
        Comprova("r0,r1,r5,r6,r7,r8,r9", "middle");
        // The last two: nothing moves.
        ASSERT_EQ(0, EsborraRegistresDBF(bd, 5, 6, 1));
        EXPECT_EQ(H + 5 * RL, Mida());
        Comprova("r0,r1,r5,r6,r7", "tail");
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
    // The file-name form.
    Taula();
    // The forms that take a file name return 1 on success, while those that take a descriptor
    // return 0 above.
    EXPECT_EQ(1, EsborraRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 8, 9, 1));
    EXPECT_EQ(H + 8 * RL, Mida());
    EXPECT_EQ(1, EsborraRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 0, 0, 1));
    Comprova("r1,r2,r3,r4,r5,r6,r7", "by name");
}

TEST_F(DbfRecordBlocksTest, GapsShiftTheRecordsAndEndWithTheEndOfFileByte)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        BASE_DADES_XP *bd = Obre(mode);
        ASSERT_NE(nullptr, bd);
        // A position of -1 means before record 0; otherwise the gap opens after the record given.
        ASSERT_EQ(0, InsereixRegistresDBF(bd, -1, 3, 1, 1, 1)) << mode;
        EXPECT_EQ(13u, bd->nregistres);
        std::string f = Llegeix(dir / "r.dbf");
        ASSERT_EQ(H + 13 * RL + 1, f.size());
        EXPECT_EQ('\x1A', f.back());
        EXPECT_EQ(std::string(3 * RL, ' '), f.substr(H, 3 * RL));
        Comprova(",,,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9", "start");
        // Unfilled gap after the last record: the caller writes it.
        ASSERT_EQ(0, InsereixRegistresDBF(bd, 12, 1, 1, 0, 1));
        // The gap call leaves the data file closed and has already counted record 13, so what
        // remains is to open the table and write that record.
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        char nou[] = " nou  99";
        ASSERT_EQ(1, EscriuRegistreDBF(bd, 13, nou));
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        Comprova(",,,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,nou", "end");
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
    Taula();
    EXPECT_EQ(1, InsereixRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 4, 2, 1, 1));
    Comprova("r0,r1,r2,r3,r4,,,r5,r6,r7,r8,r9", "by name");
}

TEST_F(DbfRecordBlocksTest, GivenRecordsGoThroughTheTablesOwnOpenFile)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula(3);
        BASE_DADES_XP *bd = Obre(mode);
        ASSERT_NE(nullptr, bd);
        // The caller keeps the file open through both insertions, so they have to work on this
        // stream or buffer instead of opening the file a second time.
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        const char *a = " a     1";
        const char *b = " b     2";
        const void *dos[] = {a, b};
        // After the last record, then in the middle, with the file held open all along.
        ASSERT_EQ(1, InsereixRegistresDonatsDBF(bd, 2, dos, 2, 5, 6, 2021)) << mode;
        EXPECT_EQ(5u, bd->nregistres);
        ASSERT_EQ(1, InsereixRegistresDonatsDBF(bd, 2, dos, 0, 7, 8, 2022)) << mode;
        EXPECT_EQ(7u, bd->nregistres);
        // Closed before the file is looked at, since in the memory mode the changes are saved at
        // the close.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        Comprova("r0,a,b,r1,r2,a,b", "given");
        std::string f = Llegeix(dir / "r.dbf");
        EXPECT_EQ(7u, LlegeixU32LE(reinterpret_cast<const uint8_t *>(f.data()) + 4));
        // The year is stored as an offset from 1900, so 0x7A, 122, is 2022. The date is that of
        // the second insertion, which replaced the first.
        EXPECT_EQ(std::string("\x7A\x08\x07", 3), f.substr(1, 3)); // 2022-08-07
        EXPECT_EQ('\x1A', f.back());
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfRecordBlocksTest, BlocksAreMovedCopiedAndRepeated)
{
    struct CAS
    {
        const char *nom;
        // A plain function pointer, so the lambdas in the table cannot capture anything; what they
        // need comes through `bd`.
        int (*fes)(BASE_DADES_XP *);
        const char *esperat;
    };
    // Arguments are the first record, the length of the block and the record to place it after,
    // counted before the change. Moving 2 records from 0 to after 4 puts r0 and r1 behind r4.
    // Copying adds records and may even split its source: r2, r3 copied after record 2 gives r2,
    // r2, r3, r3. Repeating 2 records twice adds 4, for 14 in all.
    const CAS casos[] = {
        {"move back", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 5, 1, 1, 1); },
         "r0,r1,r5,r2,r3,r4,r6,r7,r8,r9"},
        {"move forward", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 0, 2, 4, 1); },
         "r2,r3,r4,r0,r1,r5,r6,r7,r8,r9"},
        {"move to the start", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 8, 2, -1, 1); },
         "r8,r9,r0,r1,r2,r3,r4,r5,r6,r7"},
        {"copy", [](BASE_DADES_XP *bd) { return MouOCopiaBlocRegistresDBF(bd, 7, 2, 0, 1, 1); },
         "r0,r7,r8,r1,r2,r3,r4,r5,r6,r7,r8,r9"},
        {"copy inside the block", [](BASE_DADES_XP *bd) { return MouOCopiaBlocRegistresDBF(bd, 2, 2, 2, 1, 1); },
         "r0,r1,r2,r2,r3,r3,r4,r5,r6,r7,r8,r9"},
        {"repeat", [](BASE_DADES_XP *bd) { return RepeteixBlocRegistresDBF(bd, 2, 2, 2, 1); },
         "r0,r1,r2,r3,r2,r3,r2,r3,r4,r5,r6,r7,r8,r9"},
    };
    for (uint32_t mode : {0u, 1u})
        for (const CAS &c : casos)
        {
            Taula();
            BASE_DADES_XP *bd = Obre(mode);
            ASSERT_NE(nullptr, bd);
            ASSERT_EQ(0, c.fes(bd)) << c.nom << " " << mode;
            AlliberaBDXP(bd);
            Comprova(c.esperat, c.nom);
        }
    EXPECT_TRUE(Caixes().empty());
    Taula();
    // The last record goes to the front, and record 0, now r9, is then repeated once.
    EXPECT_EQ(1, MouBlocRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 9, 1, -1, 1));
    EXPECT_EQ(1, RepeteixBlocRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 0, 1, 1, 1));
    Comprova("r9,r9,r0,r1,r2,r3,r4,r5,r6,r7,r8", "by name");
}

TEST_F(DbfRecordBlocksTest, BlankedRecordsKeepTheirPlaceAndTheHeader)
{
    Taula();
    std::string antes = Llegeix(dir / "r.dbf");
    ASSERT_EQ(1, BuidaRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 3, 4, 1));
    std::string despres = Llegeix(dir / "r.dbf");
    // The whole header is compared, so blanking may change neither the record count nor the date.
    EXPECT_EQ(antes.substr(0, H), despres.substr(0, H));
    Comprova("r0,r1,r2,,,r5,r6,r7,r8,r9", "blank");
    EXPECT_EQ(0, BuidaRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 9, 10, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Registre_inicial_final_erronis), Caixes()[0]);
    Taula(0);
    // On an empty table the range 0 to 0 is accepted: there is nothing to blank, and that is
    // success.
    EXPECT_EQ(1, BuidaRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 0, 0, 1));
}

TEST_F(DbfRecordBlocksTest, WrongArgumentsAreRefusedBeforeAnythingChanges)
{
    char t9020[256], t9030[256];
    // The expected texts are formatted with the values the functions must report: position 10
    // here, and below it 3 records from record 8. The argument types have to match the conversions
    // in the messages.
    snprintf(t9020, sizeof t9020, stb(1, msg_general::No_es_poden_afegir_registres_despres_lu, 3), 10ul);
    snprintf(t9030, sizeof t9030, stb(1, msg_general::No_es_poden_moure_ld_registres_despres_ld, 3), 3l, 8l);
    struct CAS
    {
        const char *nom;
        int (*fes)(BASE_DADES_XP *);
        std::string missatge;
    };
    // The "unchecked" delete passes 0 as its last argument and is refused all the same. A move to
    // a place inside the block, or of the first block to the start, is an error and not a move
    // without effect. Three records from 8 would end at 10, while the last record is 9.
    const CAS casos[] = {
        {"delete reversed", [](BASE_DADES_XP *bd) { return EsborraRegistresDBF(bd, 4, 2, 1); },
         Msg(msg_general::Registre_inicial_final_erronis)},
        {"delete past the end", [](BASE_DADES_XP *bd) { return EsborraRegistresDBF(bd, 8, 10, 1); },
         Msg(msg_general::Registre_inicial_final_erronis)},
        {"unchecked delete past the end", [](BASE_DADES_XP *bd) { return EsborraRegistresDBF(bd, 8, 10, 0); },
         Msg(msg_general::Registre_inicial_final_erronis)},
        {"gap before -1", [](BASE_DADES_XP *bd) { return InsereixRegistresDBF(bd, -2, 1, 1, 1, 1); },
         Msg(msg_general::Parametre_after_menor_menys_1)},
        {"gap past the end", [](BASE_DADES_XP *bd) { return InsereixRegistresDBF(bd, 10, 1, 1, 1, 1); },
         t9020},
        {"move inside the block", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 2, 3, 3, 1); },
         Msg(msg_general::Nova_posicio_bloc_erronia)},
        {"move first before itself", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 0, 2, -1, 1); },
         Msg(msg_general::Nova_posicio_bloc_erronia)},
        {"move from outside", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 10, 1, 2, 1); },
         Msg(msg_general::Parametre_curent_erroni)},
        {"move past the end", [](BASE_DADES_XP *bd) { return MouBlocRegistresDBF(bd, 8, 3, 2, 1); }, t9030},
        {"repeat past the end", [](BASE_DADES_XP *bd) { return RepeteixBlocRegistresDBF(bd, 8, 3, 1, 1); },
         t9030},
    };
    for (uint32_t mode : {0u, 1u})
        for (const CAS &c : casos)
        {
            // Each case gets a new table and an empty recorder, so that one box and an unchanged
            // file can be demanded of it alone.
            Taula();
            std::string abans = Llegeix(dir / "r.dbf");
            KxGravadoraBuida();
            BASE_DADES_XP *bd = Obre(mode);
            ASSERT_NE(nullptr, bd);
            EXPECT_EQ(1, c.fes(bd)) << c.nom;
            // A failed repeat leaves the table with its caller.
            EXPECT_EQ(10u, bd->nregistres) << c.nom;
            // Released before the file is compared, so that nothing still held for the table can
            // escape the check.
            AlliberaBDXP(bd);
            EXPECT_EQ(abans, Llegeix(dir / "r.dbf")) << c.nom;
            ASSERT_EQ(1u, Caixes().size()) << c.nom;
            EXPECT_EQ(c.missatge, Caixes()[0]) << c.nom;
        }
    // Gaps report only when asked to; an empty table is information.
    Taula();
    KxGravadoraBuida();
    BASE_DADES_XP *bd = Obre(0);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(1, InsereixRegistresDBF(bd, 10, 1, 1, 1, 0));
    EXPECT_TRUE(Caixes().empty());
    // A gap of zero records is accepted and does nothing.
    EXPECT_EQ(0, InsereixRegistresDBF(bd, 3, 0, 1, 1, 1));
    // Opening with "wb" would empty the table, so delete and move each refuse this mode, with one
    // box apiece.
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    EXPECT_EQ(1, EsborraRegistresDBF(bd, 0, 0, 1));
    EXPECT_EQ(1, MouBlocRegistresDBF(bd, 0, 1, 3, 1));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ("Wrong \"ModeLectura\". (99)", Caixes()[0]);
    AlliberaBDXP(bd);
    Taula(0);
    KxGravadoraBuida();
    bd = Obre(1);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(1, EsborraRegistresDBF(bd, 0, 0, 1));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(Msg(msg_general::Taula_buida), KxGravadoraCaixes()[0].text);
    AlliberaBDXP(bd);
}

TEST_F(DbfRecordBlocksTest, AFailedWriteIsReportedAndNeverClaimedAsDone)
{
    // Stream: the records moved so far stay moved, the header keeps its count.
    Taula();
    BASE_DADES_XP *bd = Obre(0);
    ASSERT_NE(nullptr, bd);
    // The file has 177 bytes and the limit is 179, while a gap of three records needs at least
    // 201: the write past the old end is the one that fails.
    LimitaMida(H + 10 * RL + 2);
    EXPECT_EQ(1, InsereixRegistresDBF(bd, 0, 3, 1, 1, 1));
    // The limit holds for the whole process, so it is lifted before anything else is written.
    TreuLimit();
    EXPECT_EQ(10u, bd->nregistres);
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple)));
    AlliberaBDXP(bd);
    std::string f = Llegeix(dir / "r.dbf");
    EXPECT_EQ(10u, LlegeixU32LE(reinterpret_cast<const uint8_t *>(f.data()) + 4));

    // Memory-buffered file: saved at its close through a temporary file, so the table is left
    // whole when that write fails.
    Taula();
    std::string abans = Llegeix(dir / "r.dbf");
    KxGravadoraBuida();
    bd = Obre(1);
    ASSERT_NE(nullptr, bd);
    // 129 bytes, less than the table itself. The move does not lengthen the file, but the memory
    // mode writes it whole, so the save fails.
    LimitaMida(H + 4 * RL);
    EXPECT_EQ(1, MouBlocRegistresDBF(bd, 5, 1, 1, 1));
    TreuLimit();
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple)));
    AlliberaBDXP(bd);
    EXPECT_EQ(abans, Llegeix(dir / "r.dbf"));

    // Blanking by name: message 24, then the table is said to be probably corrupted.
    Taula();
    KxGravadoraBuida();
    // Records 0 and 1 end at byte 113, under the limit of 129. The failure therefore comes from
    // writing the whole table back, not from the two records.
    LimitaMida(H + 4 * RL);
    EXPECT_EQ(0, BuidaRegistresDBFObrintFitxer(Nom("r.dbf").c_str(), 0, 1, 1));
    TreuLimit();
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple)));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Taula_probablement_corrompuda)));
    Comprova("r0,r1,r2,r3,r4,r5,r6,r7,r8,r9", "after the failed blanking");
}
