// Graphic identifiers of the records that a condition set selects (through REL1 links too), and
// the shares of a part field in a total field per graphic identifier.
#include "dbf_fixture.h"

#include "rel/selected_graphic_ids.h"
#include "dbf/dbf_rel1.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// One condition in short form. In these tests taula is -1 for the main table or the index of its
// linking field, and camp is the field inside the table so chosen.
struct COND
{
    int32_t taula, camp;
    uint8_t op;
    const char *valor;
};

// Builds a condition set on the heap, zeroed beyond the conditions given. The same connective
// joins each condition to the next, so two conditions use one and a single condition none.
CONDICIONS_SELECCIO *Joc(const std::vector<COND> &conds, uint8_t nexe = NEXE_OR)
{
    auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    for (size_t i = 0; i < conds.size(); i++)
    {
        c->Condicio[i].Taula = conds[i].taula;
        c->Condicio[i].Camp = conds[i].camp;
        c->Condicio[i].Operador = conds[i].op;
        // The text is duplicated because the set owns its values and Ids releases them, while the
        // originals are string literals.
        c->Condicio[i].Valor = strdup(conds[i].valor);
        if (i + 1 < conds.size())
        {
            c->Nexe[i] = nexe;
            // Priorities rise with the position, 0 for the first connective and 1 for the second.
            c->Prioritat[i] = static_cast<uint16_t>(i);
        }
    }
    return c;
}

class DbfGraphicIdsTest : public DbfTest
{
  protected:
    // Writes a table marked with the ANSI language driver. Each record is given whole, starting
    // with its deletion flag, a blank for a record in use.
    void Taula(const char *nom, const std::vector<DEFINICIO_CAMP> &camps,
               const std::vector<std::string> &regs)
    {
        EscriuTaulaDefinida(nom, camps, regs, DRIVER_IDIOMA_DBF_ANSI);
    }
    void EscriuText(const char *nom, const std::string &text)
    {
        EscriuTextWindows(dir / nom, text);
        // A test may write a ".rel" after others have been read; without the reset, settings kept
        // in the cache could answer for the new text.
        ReiniciaCacheINI();
    }

    // capa.dbf: ID N(6) (the graphic identifier), NOM C(8), MUN C(3) (REL1 link to mun.dbf).
    void Capa(const std::vector<std::pair<std::string, std::string>> &files, const char *rel_extra = "")
    {
        std::vector<std::string> regs;
        // The keys repeat by position: records 0 and 3 get A, 1 and 4 get B, and 2 gets Z, for
        // which mun.dbf has no record.
        const char *muns[] = {"A", "B", "Z"};
        for (size_t i = 0; i < files.size(); i++)
            regs.push_back(" " + Dreta(files[i].first, 6) + Esquerra(files[i].second, 8) +
                           Esquerra(muns[i % 3], 3));
        Taula("capa.dbf", {{"ID", 'N', 6, 0}, {"NOM", 'C', 8, 0}, {"MUN", 'C', 3, 0}}, regs);
        Taula("mun.dbf", {{"CLAU", 'C', 3, 0}, {"NOMMUN", 'C', 10, 0}},
              {" " + Esquerra("A", 3) + Esquerra("Alella", 10),
               " " + Esquerra("B", 3) + Esquerra("Berga", 10)});
        // IdGrafic names the field that holds the identifiers, and the ASSOCIAT section links MUN
        // to CLAU.
        EscriuText("capa.rel", std::string("[PRINCIPAL]\nIdGrafic=ID\nNOM=Nom\nMUN=Municipi\n") +
                                   "[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n" +
                                   rel_extra);
    }

    // Runs the selection of identifiers; {UINT32_MAX} after a failure.
    std::vector<uint32_t> Ids(CONDICIONS_SELECCIO *c, uint32_t maxim, const char *rel = "capa.rel")
    {
        // Both outputs start with false contents, so the checks below show that a failure or an
        // empty result really resets them.
        uint32_t n = 9, *ids = reinterpret_cast<uint32_t *>(1);
        int r = SeleccionaIdGraficsCondicio(Nom(rel).c_str(), maxim, c, &n, &ids);
        // The set is used up here, contents first and then the structure, so each call needs a new
        // one from Joc.
        AlliberaCondicions(c, 1);
        free(c);
        if (r != 0)
        {
            EXPECT_EQ(0u, n);
            EXPECT_EQ(nullptr, ids);
            return {UINT32_MAX};
        }
        if (n == 0)
        {
            EXPECT_EQ(nullptr, ids);
        }
        // With n = 0 the pointer is null, which gives an empty vector, and freeing null does
        // nothing.
        std::vector<uint32_t> v(ids, ids + n);
        free(ids);
        return v;
    }
};
} // namespace

TEST_F(DbfGraphicIdsTest, SelectedRecordsGiveAscendingDistinctIdentifiersUpToTheMaximum)
{
    Capa({{"1", "a"}, {"1", "b"}, {"2", "c"}, {"5", "d"}, {"7", "e"}});
    // NO_EQ with a name nobody has selects all five records. The maximum bounds the identifier and
    // not the count: 5 itself stays, 7 goes, and the repeated 1 appears once.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5}), Ids(Joc({{-1, 1, NO_EQ, "zzz"}}), 5));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5, 7}), Ids(Joc({{-1, 1, NO_EQ, "zzz"}}), 100));
    // Records 1 and 3 (b, d), and the link: MUN of records 0 and 3 is A, whose name is Alella.
    EXPECT_EQ((std::vector<uint32_t>{1, 5}), Ids(Joc({{-1, 1, EQ, "b"}, {-1, 1, EQ, "d"}}), 100));
    // Table 2 is reached through field 2, MUN, and field 1 there is NOMMUN. Records 0 and 3 match
    // and carry identifiers 1 and 5.
    EXPECT_EQ((std::vector<uint32_t>{1, 5}), Ids(Joc({{2, 1, EQ, "Alella"}}), 100));
    // MUN Z has no associated record: never selected, not even by NO_EQ.
    EXPECT_EQ((std::vector<uint32_t>{1, 5}), Ids(Joc({{2, 1, NO_EQ, "Berga"}}), 100));
    // The link condition leaves identifiers 1 and 5, and the second one, joined by AND, keeps only
    // those under 3.
    EXPECT_EQ((std::vector<uint32_t>{1}),
              Ids(Joc({{2, 1, NO_EQ, "Berga"}, {-1, 0, LT, "3"}}, NEXE_AND), 100));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfGraphicIdsTest, NegativeAndBlankIdentifiersAreLeftOut)
{
    Capa({{"-1", "a"}, {"", "b"}, {"3", "c"}, {"3", "d"}, {"4", "e"}});
    // All five records are selected, but -1 and the blank give no identifier and the two 3s merge.
    // In the next check the selection holds only those first two records, and the result is an
    // empty success, not a failure.
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), Ids(Joc({{-1, 1, NO_EQ, "zzz"}}), 10));
    // Only the first two records: nothing left.
    EXPECT_EQ(std::vector<uint32_t>{}, Ids(Joc({{-1, 1, LT, "c"}}), 10));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfGraphicIdsTest, FailuresOfTheSelectionOfIdentifiers)
{
    Capa({{"1", "a"}, {"2", "b"}});
    // Nothing selected.
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc({{-1, 1, EQ, "none"}}), 10));
    // Selecting no record at all is a failure with a message, and it names the table although the
    // call was given the ".rel".
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::No_genera_marc_retall_s, Nom("capa.dbf")), Caixes()[0]);
    // A selection that fails.
    KxGravadoraBuida();
    // CONTE is applied to the numeric field ID, which makes the selection itself fail.
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc({{-1, 0, CONTE, "1"}}), 10));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Error_intern_programa_avortara), Caixes()[0]);
    // A missing table.
    KxGravadoraBuida();
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc({{-1, 0, GT, "0"}}), 10, "cap.rel"));
    EXPECT_FALSE(Caixes().empty());
    // A field named by text goes through the table handle that the ".rel" describes.
    KxGravadoraBuida();
    // With -4 as table and field, the field is found through NomCamp. ID = 1 is true only for the
    // first record.
    auto *c = Joc({{-4, -4, EQ, "1"}});
    c->Condicio[0].NomCamp = strdup("ID");
    EXPECT_EQ(std::vector<uint32_t>{1}, Ids(c, 10));
    EXPECT_TRUE(Caixes().empty());
    // REL4 metadata without its main table.
    EscriuText("capa4.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    // This text has a version section and nothing that leads to a table, so the call must fail
    // before any selection.
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc({{-1, 0, GT, "0"}}), 10, "capa4.rel"));
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(DbfGraphicIdsTest, IdentifiersOfGivenRecords)
{
    Capa({{"1", "a"}, {"1", "b"}, {"2", "c"}, {"5", "d"}, {"7", "e"}});
    BASE_DADES_XP *bd = ObreDBFAmbREL(Nom("capa.dbf").c_str());
    ASSERT_NE(nullptr, bd);
    // The index comes from IdGrafic=ID in the ".rel", and ID is the first field.
    ASSERT_EQ(0u, bd->IdGrafic);
    uint32_t n = 0, *ids = nullptr;
    const uint32_t registres[] = {1, 3, 4};
    // Record numbers count from 0, so 1, 3 and 4 carry the identifiers 1, 5 and 7.
    ASSERT_EQ(0, DonaIdGraficsDeRegistres(&n, &ids, bd, 100, 3, registres));
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 7}), std::vector<uint32_t>(ids, ids + n));
    free(ids);
    // Null in place of the record list means the first five records in order. Their identifiers
    // are 1, 1, 2, 5 and 7, and the maximum of 2 leaves 1 and 2.
    ASSERT_EQ(0, DonaIdGraficsDeRegistres(&n, &ids, bd, 2, 5, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), std::vector<uint32_t>(ids, ids + n));
    free(ids);
    // No records is a success with null, which also replaces the pointer just freed.
    EXPECT_EQ(0, DonaIdGraficsDeRegistres(&n, &ids, bd, 2, 0, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, ids);
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    // A record beyond the file: message 20.
    const uint32_t fora[] = {0, 40};
    // Record 0 can be read, yet the failure at 40 discards the whole result.
    EXPECT_EQ(1, DonaIdGraficsDeRegistres(&n, &ids, bd, 100, 2, fora));
    EXPECT_EQ(nullptr, ids);
    EXPECT_TRUE(HiHaCaixaQueComenca(MsgS(msg_general::Error_lectura_s_Corromput, bd->NomFitxer)));
    // No identifier field: nothing, and no failure.
    KxGravadoraBuida();
    // An index equal to the number of fields, one past the last, stands for a table without an
    // identifier field.
    bd->IdGrafic = bd->ncamps;
    EXPECT_EQ(0, DonaIdGraficsDeRegistres(&n, &ids, bd, 100, 3, registres));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, ids);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXP(bd);
}

namespace
{
class DbfPercentagesTest : public DbfGraphicIdsTest
{
  protected:
    BASE_DADES_XP *bd = nullptr;
    uint32_t amplada_res = 6;

    // pct.dbf: ID N(4), TOT N(8), PART N(8), RES N(w, d): one record per row.
    void Obre(const std::vector<std::vector<std::string>> &files, uint32_t amplada = 6, uint8_t decimals = 2)
    {
        amplada_res = amplada;
        std::vector<std::string> regs;
        // The result cell is filled with asterisks, so a cell that was never written can be told
        // from a computed 0.
        for (const auto &f : files)
            regs.push_back(" " + Dreta(f[0], 4) + Dreta(f[1], 8) + Dreta(f[2], 8) +
                           std::string(amplada, '*'));
        Taula("pct.dbf",
              {{"ID", 'N', 4, 0}, {"TOT", 'N', 8, 2}, {"PART", 'N', 8, 2}, {"RES", 'N', amplada, decimals}},
              regs);
        bd = ObreDBF(Nom("pct.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        // The table is opened without its ".rel", so the identifier field has to be set by hand.
        bd->IdGrafic = 0;
        // The calculation writes into existing records, which needs a mode that both reads and
        // updates; other modes are refused.
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    }
    void TearDown() override
    {
        // The handle goes first, while the fixture it belongs to is still whole.
        AlliberaBDXP(bd);
        DbfGraphicIdsTest::TearDown();
    }
    // The result cells as the file holds them, read straight from its bytes.
    std::vector<std::string> Resultats()
    {
        std::string f = Llegeix(dir / "pct.dbf");
        // Little endian fields of the DBF header: bytes 8 and 9 give where the records start, 10
        // and 11 the record size, and 4 onwards the record count, of which the low two bytes are
        // enough for these tables.
        uint32_t primer = static_cast<uint8_t>(f[8]) | static_cast<uint8_t>(f[9]) << 8;
        uint32_t mida = static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8;
        uint32_t n = static_cast<uint8_t>(f[4]) | static_cast<uint8_t>(f[5]) << 8;
        std::vector<std::string> r;
        // The result begins at offset 21 of each record: 1 for the deletion flag, 4 for ID, 8 for
        // TOT and 8 for PART.
        for (uint32_t i = 0; i < n; i++)
            r.push_back(f.substr(primer + i * mida + 21, amplada_res));
        return r;
    }
};
} // namespace

TEST_F(DbfPercentagesTest, SharesPerGraphicElementWithAndWithoutCorrection)
{
    const std::vector<std::vector<std::string>> files = {
        {"1", "3", "1"},   {"1", "3", "2"},                       // 33.33 and 66.67
        {"2", "0", "5"},                                          // total 0: share 0
        {"3", "10", "20"}, {"3", "10", "-5"}, {"3", "10", "2.5"}, // clamped to 100 and 0
        {"4", "3", "1"},   {"4", "3", "1"},   {"4", "3", "1"},    // equal shares
        {"5", "", "1"},                                           // blank total
    };
    Obre(files);
    // Fields 1, 2 and 3 are the total, the part and the result, and the final 0 leaves the shares
    // uncorrected. Element 3 gives 200, -50 and 25 percent, clamped to 100, 0 and 25, which add up
    // to 125.
    ASSERT_EQ(0, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 0));
    EXPECT_EQ((std::vector<std::string>{" 33.33", " 66.67", "  0.00", "100.00", "  0.00", " 25.00", " 33.33",
                                        " 33.33", " 33.33", "  0.00"}),
              Resultats());
    // In element 3 the first share becomes 100 - (0 + 25) = 75, and in element 4 it becomes 100 -
    // 66.66 = 33.34. Element 1 already adds up to 100 and does not change.
    ASSERT_EQ(0, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    // The largest share of each element (the first of equals) takes 100 minus the others; a
    // lone record gets 100.
    EXPECT_EQ((std::vector<std::string>{" 33.33", " 66.67", "100.00", " 75.00", "  0.00", " 25.00", " 33.34",
                                        " 33.33", " 33.33", "100.00"}),
              Resultats());
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfPercentagesTest, WideFieldsAreServedWhole)
{
    // Cells far wider than 23 bytes: the identifier's text decides the runs over its whole width.
    std::vector<std::string> regs;
    // The two identifiers differ only in their last digit of 36. Compared as doubles, or over
    // their first bytes alone, they would be equal and the three records would form a single
    // element.
    std::string id_a = std::string(35, '1') + "0", id_b = std::string(35, '1') + "1";
    regs.push_back(" " + id_a + Dreta("4", 30) + Dreta("1", 30) + std::string(40, ' '));
    regs.push_back(" " + id_a + Dreta("4", 30) + Dreta("3", 30) + std::string(40, ' '));
    regs.push_back(" " + id_b + Dreta("4", 30) + Dreta("2", 30) + std::string(40, ' '));
    Taula("pct.dbf", {{"ID", 'N', 36, 0}, {"TOT", 'N', 30, 2}, {"PART", 'N', 30, 2}, {"RES", 'N', 40, 20}},
          regs);
    bd = ObreDBF(Nom("pct.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    // The first element has shares of 1/4 and 3/4. The third record has 2/4, but alone in its
    // element it is corrected from 50 to 100.
    ASSERT_EQ(0, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    std::string f = Llegeix(dir / "pct.dbf");
    uint32_t primer = static_cast<uint8_t>(f[8]) | static_cast<uint8_t>(f[9]) << 8;
    uint32_t mida = static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8;
    // The result starts at 1 + 36 + 30 + 30 = 97. With 20 decimals 25 takes 23 characters, so 17
    // blanks fill the cell of 40.
    EXPECT_EQ("                 25.00000000000000000000", f.substr(primer + 97, 40));
    EXPECT_EQ("                 75.00000000000000000000", f.substr(primer + mida + 97, 40));
    EXPECT_EQ("                100.00000000000000000000", f.substr(primer + 2 * mida + 97, 40));
}

TEST_F(DbfPercentagesTest, RefusalsAndTheEmptyTable)
{
    Obre({{"1", "3", "1"}});
    // A file opened with "rb" cannot be written, and "w+b" would empty the table on opening, so
    // both modes must be turned down.
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    EXPECT_EQ(1, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    EXPECT_EQ(1, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ("Wrong \"ModeLectura\". (99)", Caixes()[0]);
    EXPECT_EQ("Wrong \"ModeLectura\". (99)", Caixes()[1]);
    KxGravadoraBuida();
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->IdGrafic = bd->ncamps;
    // Here a missing identifier field is a failure with a message, while DonaIdGraficsDeRegistres
    // takes it as an empty result.
    EXPECT_EQ(1, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Camp_IdGrafic_no_trobat) + " (" + bd->NomFitxer + ")", Caixes()[0]);
    EXPECT_EQ((std::vector<std::string>{"******"}), Resultats()); // nothing written
    AlliberaBDXP(bd);
    // The handle has just been released, and TearDown will release whatever bd holds, so it must
    // not keep the old address.
    bd = nullptr;

    KxGravadoraBuida();
    Obre({});
    // A table without records has nothing to compute and counts as success, without a message.
    EXPECT_EQ(0, CalculaPercentatgesPerIdGrafic(bd, 1, 2, 3, 1));
    EXPECT_TRUE(Caixes().empty());
}
