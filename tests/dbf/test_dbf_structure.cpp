// Changing a field's type, its attributes, the descriptor-only edits, the width used by a text
// field and the conversion of extended tables into classic ones. Classic results are re-read by
// Python's dbfread, extended ones by our reader; write failures are injected with a file-size
// limit.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_structure.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Runs structural changes on small tables and checks three things together: the file as dbfread
// sees it, the descriptor still held by the caller, and the messages shown. Tests of open tables
// repeat the work in access modes 0 and 1, since the change must leave the handle usable in both.
// Refused, cancelled or failed changes are compared with bytes saved beforehand. Success is not
// reported alike by all the functions: some return 0 and others 1, so the expected value must be
// looked up for the function called.
class DbfStructureTest : public DbfReescripturaTest
{
  protected:
    // "t.dbf": TXT C(9), NUM N(8,0), DIA D(8), SI L(1); three records.
    void Taula()
    {
        BASE_DADES_XP *bd =
            CreaTaula({{"TXT", 'C', 9, 0}, {"NUM", 'N', 8, 0}, {"DIA", 'D', 8, 0}, {"SI", 'L', 1, 0}});
        // A record is the deletion mark followed by the fields at full width, 1 + 9 + 8 + 8 + 1 =
        // 27 characters. NUM holds digits that form a date, digits that do not, and a zero, so
        // that conversions to date and logical take different paths.
        ASSERT_TRUE(EscriuTaula(
            bd, Nom("t.dbf"),
            {"  1 234.5 2019072520190725T", " abc      99999999        F", "   -7            0        ?"}));
        AlliberaBDXP(bd);
    }
};
} // namespace

TEST_F(DbfStructureTest, RetypingRewritesValuesInBothAccessModes)
{
    // The expected text lists name, type, width and decimals of the fields, then a line per record
    // with '|' between cells. As a date, 99999999 becomes blank while 0 is kept; as a logical, a
    // nonzero number gives T and zero gives F. The empty text marks the case that must be refused.
    struct CAS
    {
        uint32_t camp;
        char tipus;
        uint8_t decimals;
        const char *esperat;
    } casos[] = {
        // Thousands separators go, numbers are rewritten, a text without a number becomes blank.
        {0, 'N', 2,
         "TXTN9.2;NUMN8.0;DIAD8.0;SIL1.0\n"
         "  1234.50|20190725|20190725|T\n         |99999999|        |F\n    -7.00|       0|        |?\n"},
        {0, 'L', 0,
         "TXTL1.0;NUMN8.0;DIAD8.0;SIL1.0\n"
         " |20190725|20190725|T\n |99999999|        |F\n |       0|        |?\n"},
        {1, 'D', 0,
         "TXTC9.0;NUMD8.0;DIAD8.0;SIL1.0\n"
         " 1 234.5 |20190725|20190725|T\nabc      |        |        |F\n  -7     |       0|        |?\n"},
        {1, 'L', 0,
         "TXTC9.0;NUML1.0;DIAD8.0;SIL1.0\n"
         " 1 234.5 |T|20190725|T\nabc      |T|        |F\n  -7     |F|        |?\n"},
        {1, 'C', 0,
         "TXTC9.0;NUMC8.0;DIAD8.0;SIL1.0\n"
         " 1 234.5 |20190725|20190725|T\nabc      |99999999|        |F\n  -7     |0       |        |?\n"},
        {1, 'N', 1, ""},
        {2, 'C', 0,
         "TXTC9.0;NUMN8.0;DIAC8.0;SIL1.0\n"
         " 1 234.5 |20190725|20190725|T\nabc      |99999999|        |F\n  -7     |       0|        |?\n"},
    };
    for (uint32_t mode : {0u, 1u})
        for (const CAS &c : casos)
        {
            // The table is written anew for each case, because a successful conversion changes the
            // file the next one would start from.
            Taula();
            KxGravadoraBuida();
            BASE_DADES_XP *bd = ObreEnMode(mode);
            ASSERT_NE(nullptr, bd);
            // The last argument is 0, so no confirmation is asked; here 0 means success and 1
            // failure.
            int r = CanviaTipusCampDBF(bd, c.camp, c.tipus, c.decimals, 1, 0);
            if (c.camp == 1 && c.tipus == 'N')
            {
                // 20190725 with one decimal needs ten characters: refused, nothing changed.
                EXPECT_EQ(1, r);
                EXPECT_TRUE(HiHaCaixaQueComenca("The value 20190725 of field NUM")) << Caixes().at(0);
                // The descriptor in memory must still agree with the untouched file after a
                // refusal.
                EXPECT_EQ('N', bd->Camp[1].TipusCamp);
                TancaIAlliberaBDXP(bd, nullptr, 0);
                // Finding the text at position 0 means that the listing begins with the old field
                // definitions.
                EXPECT_EQ(0u, DbfRead().find("TXTC9.0;NUMN8.0;"));
                continue;
            }
            ASSERT_EQ(0, r) << c.tipus << mode;
            EXPECT_EQ(c.tipus, bd->Camp[c.camp].TipusCamp);
            // The caller's open handle reads the new values.
            char v[16] = {};
            ASSERT_EQ(1, LlegeixCellaDBF(bd, c.camp, 0, v));
            TancaIAlliberaBDXP(bd, nullptr, 0);
            EXPECT_EQ(c.esperat, DbfRead()) << c.camp << c.tipus << mode;
            EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
        }
}

TEST_F(DbfStructureTest, RetypingRefusesAndAsksBeforeAnythingChanges)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    // Refused in turn: logical to text, text to date, date to logical, a date with decimals, and a
    // text retyped as the text it already is.
    struct CAS
    {
        uint32_t camp;
        char tipus;
        uint8_t decimals;
    } refusats[] = {{3, 'C', 0}, {0, 'D', 0}, {2, 'L', 0}, {1, 'D', 1}, {0, 'C', 0}};
    for (const CAS &c : refusats)
    {
        KxGravadoraBuida();
        // This variant takes a file name and returns 1 on success and 0 on failure, the reverse of
        // CanviaTipusCampDBF.
        EXPECT_EQ(0, CanviaTipusCampDBFObrintFitxer(Nom("t.dbf").c_str(), c.camp, c.tipus, c.decimals, 1, 0));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(Msg(msg_general::Transform_Tipus_Camps_Incorrec), Caixes()[0]);
    }
    KxGravadoraBuida();
    // The table has fields 0 to 3; the message names the index asked for.
    EXPECT_EQ(0, CanviaTipusCampDBFObrintFitxer(Nom("t.dbf").c_str(), 9, 'C', 0, 1, 0));
    EXPECT_TRUE(HiHaCaixaQueComenca("Fields cannot be modified after field n: 9"));
    KxGravadoraBuida();
    KxGravadoraResposta(IDCANCEL);
    // The last argument is now 1, which brings up the confirmation that the queued Cancel answers.
    EXPECT_EQ(0, CanviaTipusCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 'C', 0, 1, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Tipus_camp_canviara), Caixes()[0]);
    // One comparison covers all the calls above, refused and cancelled alike.
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // OK goes ahead.
    KxGravadoraResposta(IDOK);
    EXPECT_EQ(1, CanviaTipusCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 'C', 0, 1, 1));
    EXPECT_EQ(0u, DbfRead().find("TXTC9.0;NUMC8.0;"));
}

TEST_F(DbfStructureTest, RetypingSurvivesAWriteFailure)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        std::string abans = Llegeix(dir / "t.dbf");
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        KxGravadoraBuida();
        // TXT keeps its nine characters when it becomes a number, so the rewritten table is as
        // long as the old one, and a limit ten bytes short makes the writing fail near its end.
        // The limit is set after opening, so the failure falls on the conversion.
        LimitaMida(abans.size() - 10);
        EXPECT_EQ(1, CanviaTipusCampDBF(bd, 0, 'N', 2, 1, 0)) << mode;
        // The limit is lifted before the checks, so that closing the table and reading it back are
        // not affected by it.
        TreuLimit();
        EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple))) << mode;
        // The type in memory must be the old one again, or the handle would misread the preserved
        // file.
        EXPECT_EQ('C', bd->Camp[0].TipusCamp);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
        EXPECT_FALSE(TemporalQueda());
    }
}

TEST_F(DbfStructureTest, ChangingAttributesRunsTheStepsInOrder)
{
    Taula();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The fields are copied by value because the descriptor is released next; each copy is then
    // edited and handed over as the attributes wanted.
    CAMP_BD_XP dia = bd->Camp[2], num = bd->Camp[1], si = bd->Camp[3], txt = bd->Camp[0];
    AlliberaBDXP(bd);
    // Unchanged: nothing to do.
    EXPECT_EQ(1, CanviaAtributsCamp(Nom("t.dbf").c_str(), 2, &dia, 1, 0, 0, 0));
    // A request without differences counts as done and returns 1, but it tells the user so.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Res_a_fer), Caixes()[0]);
    // A date becomes a 10-character readable text.
    KxGravadoraBuida();
    dia.TipusCamp = 'C';
    // The copy still asks for the date's eight characters, yet the field ends up ten wide to hold
    // 25-07-2019.
    ASSERT_EQ(1, CanviaAtributsCamp(Nom("t.dbf").c_str(), 2, &dia, 1, 0, 0, 0));
    // A number becomes a wider text under a new name.
    CopiaCadenaLimitada(num.NomCamp, "CODI", sizeof num.NomCamp);
    num.TipusCamp = 'C';
    num.BytesPerCamp = 10;
    ASSERT_EQ(1, CanviaAtributsCamp(Nom("t.dbf").c_str(), 1, &num, 1, 0, 0, 0));
    // A text becomes a number with decimals in a wider field: the width first, then the type.
    txt.TipusCamp = 'N';
    txt.BytesPerCamp = 12;
    txt.decimals = 3;
    // Widening first gives the number its room: " 1 234.5 " becomes "    1234.500", twelve
    // characters with three decimals, while "abc" becomes blank.
    ASSERT_EQ(1, CanviaAtributsCamp(Nom("t.dbf").c_str(), 0, &txt, 1, 0, 0, 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    EXPECT_EQ("TXTN12.3;CODIC10.0;DIAC10.0;SIL1.0\n"
              "    1234.500|20190725  |25-07-2019|T\n"
              "            |99999999  |          |F\n"
              "      -7.000|0         |          |?\n",
              DbfRead());
    // A logical field cannot change type; the table stays as it is.
    std::string abans = Llegeix(dir / "t.dbf");
    si.TipusCamp = 'N';
    EXPECT_EQ(0, CanviaAtributsCamp(Nom("t.dbf").c_str(), 3, &si, 1, 0, 0, 0));
    EXPECT_EQ(0, CanviaAtributsCamp(Nom("t.dbf").c_str(), 3, nullptr, 1, 0, 0, 0));
    EXPECT_EQ(0, CanviaAtributsCamp(Nom("t.dbf").c_str(), 4, &si, 1, 0, 0, 0));
    // The three refused calls leave one message each, in call order: a forbidden type, a null
    // field and an index past the end. The last one names the highest valid index, 3, instead of
    // the 4 asked for.
    std::vector<std::string> c = Caixes();
    ASSERT_EQ(3u, c.size());
    EXPECT_EQ(Msg(msg_general::Transform_Tipus_Camps_Incorrec), c[0]);
    EXPECT_EQ(Msg(msg_general::Punter_invalid) + " (CanviaAtributsCamp).", c[1]);
    EXPECT_EQ("Fields cannot be modified after field n: 3", c[2]);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfStructureTest, DescriptorEditsFollowTheFieldReferences)
{
    BASE_DADES_XP *bd = CreaBDXP(6);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 5;
    bd->IdEntitat = 2;
    bd->CampRelacional = 1;
    // Deleting field 2 moves the later ones down. A reference above it drops by one (5 to 4), the
    // reference to the deleted field becomes MAX_TIPUS_NUMERADOR_CAMP_DBF, and one below it stays
    // at 1.
    ASSERT_EQ(0, EsborraCampBDXP(bd, 2));
    EXPECT_EQ(5u, bd->ncamps);
    EXPECT_EQ(4u, bd->IdGrafic);
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdEntitat);
    EXPECT_EQ(1u, bd->CampRelacional);
    // The default names count from 1, so CAMP00004 was at index 3 and has moved into the gap.
    EXPECT_STREQ("CAMP00004", bd->Camp[2].NomCamp);
    // Default fields are 50 wide and follow the deletion mark, so the fifth starts at 1 + 4 * 50 =
    // 201 and the record takes 251 bytes.
    EXPECT_EQ(1u + 4 * 50, bd->Camp[4].BytesAcumulats);
    EXPECT_EQ(1u + 5 * 50, bd->BytesPerRegistre);
    bd->IdGrafic = 2;
    ASSERT_EQ(0, EsborraCampBDXP(bd, 2));
    // When IdGrafic is the deleted field it takes the new field count, 4, one past the last index;
    // IdEntitat above took the maximum instead.
    EXPECT_EQ(4u, bd->IdGrafic);
    // Four fields remain, so index 4 is already out of range.
    EXPECT_EQ(1, EsborraCampBDXP(bd, 4));
    EXPECT_EQ(Msg(msg_general::Index_camp_incorrecte), Caixes().at(0));
    AlliberaBDXP(bd);

    // 300 fields cut to 200 short-named narrow ones: the table becomes classic.
    bd = CreaBDXP(300);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    bd->IdGrafic = 250;
    // Success is 1 here, whereas EsborraCampBDXP returns 0.
    ASSERT_EQ(1, CanviaNCampsBDXP(bd, 200));
    EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
    // IdGrafic pointed at field 250, now gone, so it becomes the field count.
    EXPECT_EQ(200u, bd->IdGrafic);
    // A classic header has 32 bytes, then 32 per field and a terminator: 32 * 200 + 33 = 6433.
    EXPECT_EQ(32u * 200 + 33, bd->OffsetPrimerRegistre);
    // The version is worked out again when fields are added, and 260 are too many for a classic
    // table.
    ASSERT_EQ(1, CanviaNCampsBDXP(bd, 260));
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    EXPECT_EQ('C', bd->Camp[259].TipusCamp);
    ASSERT_EQ(1, CanviaNCampsBDXP(bd, 0));
    // With no fields left the array is gone, so Camp must not be read after this.
    EXPECT_EQ(nullptr, bd->Camp);
    EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
    AlliberaBDXP(bd);
}

TEST_F(DbfStructureTest, UsedWidthOfATextField)
{
    Taula();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The widest value is " 1 234.5": its leading space counts and the trailing one does not,
    // which gives 8 of the 9 characters.
    EXPECT_EQ(8, DonaAmpladaUsadaCampDBF(bd, 0));
    // Negative results are errors: -3 for a field that is not text, and -2 below for a table that
    // does not exist.
    EXPECT_EQ(-3, DonaAmpladaUsadaCampDBF(bd, 1));
    // The table was not open before the call, so it must be closed again afterwards, with the
    // reading mode as it was.
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    EXPECT_STREQ("rb", bd->ModeLectura);
    AlliberaBDXP(bd);
    std::string sense = Nom("t");
    EXPECT_EQ(8, DonaAmpladaUsadaCampDBFDeNom(sense.c_str(), 0));
    EXPECT_EQ(-2, DonaAmpladaUsadaCampDBFDeNom(Nom("cap.dbf").c_str(), 0));
}

TEST_F(DbfStructureTest, TextHelpers)
{
    // The text is shifted within its own array, so it must be writable; the three leading spaces
    // move to the end and the length stays 7.
    char t[] = "   12.5";
    EXPECT_STREQ("12.5   ", JustificaEsquerraCadena(t));
    // Numbers are rounded and aligned to the right, and exponents are written out. Text that is no
    // number, "nan" included, gives blanks of the full width, and a number too long keeps its
    // first characters: 123456 in three gives 123.
    struct CAS
    {
        const char *text;
        uint32_t amplada;
        uint8_t decimals;
        const char *esperat;
    } casos[] = {{"12.345", 8, 2, "   12.35"}, {"abc", 4, 0, "    "},   {"  -3", 6, 1, "  -3.0"},
                 {"123456", 3, 0, "123"},      {"1e3", 6, 0, "  1000"}, {"nan", 5, 0, "     "}};
    for (const CAS &c : casos)
    {
        char *r = ReformataNumeroText(c.text, c.amplada, c.decimals);
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ(c.esperat, r) << c.text;
        // The result is allocated for the caller, who must free it.
        free(r);
    }
}

namespace
{
// An extended table "e.dbf": a long name, a 300-wide text and `extra` more fields.
void TaulaEstesa(const std::string &nom, const std::string &llarg, uint32_t extra)
{
    std::vector<DEFINICIO_CAMP> camps = {{"Nom del municipi", 'C', 6, 0}, {"TEXT", 'C', 300, 0}};
    std::vector<std::string> noms;
    // All the names are stored before c_str() is taken from them, since a growing vector may move
    // its strings and leave earlier pointers dangling.
    for (uint32_t i = 0; i < extra; i++)
        noms.push_back("X" + std::to_string(i));
    for (const std::string &n : noms)
        camps.push_back({n.c_str(), 'C', 1, 0});
    BASE_DADES_XP *bd = CreaTaula(camps);
    // llarg must not exceed 300 characters: the subtraction is unsigned and would wrap to a huge
    // padding.
    std::string r1 = " Vic   " + llarg + std::string(300 - llarg.size(), ' ') + std::string(extra, 'x');
    std::string r2 = " Olot  " + std::string(300, ' ') + std::string(extra, 'y');
    ASSERT_TRUE(EscriuTaula(bd, nom, {r1, r2}));
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    AlliberaBDXP(bd);
}
} // namespace

TEST_F(DbfStructureTest, ExtendedToClassicWithoutLoss)
{
    TaulaEstesa(Nom("t.dbf"), "curt", 0);
    // From here notices are collected for DonaMissatgesAcumulats instead of being shown in boxes.
    ActivaAcumulaMissatges(2);
    uint8_t canviat = 0, preguntat = 0;
    ASSERT_EQ(0, ConverteixDBFEstesAClassic(Nom("t.dbf").c_str(), &canviat, &preguntat));
    EXPECT_EQ(1, canviat);
    // TEXT is cut from 300 to 254, but "curt" and the blanks fit, so no value is lost and no
    // question is needed.
    EXPECT_EQ(0, preguntat);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("NOM_DEL_MUC6.0;TEXTC254.0\nVic   |curt" + std::string(250, ' ') + "\nOlot  |" +
                  std::string(254, ' ') + "\n",
              DbfRead());
    char *recollits = DonaMissatgesAcumulats();
    ASSERT_NE(nullptr, recollits);
    EXPECT_EQ("\t" + Msg(msg_general::Noms_camps_alfanumerics_modificats) + ".\n\t" +
                  Msg(msg_general::Tipus_camps_alfanumerics_escurcats) + ".\n",
              std::string(recollits));
    free(recollits);
    // A classic table: nothing to do.
    std::string abans = Llegeix(dir / "t.dbf");
    // The flag is cleared because it still holds 1 from the first conversion.
    canviat = 0;
    ASSERT_EQ(0, ConverteixDBFEstesAClassic(Nom("t.dbf").c_str(), &canviat, &preguntat));
    EXPECT_EQ(0, canviat);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfStructureTest, ExtendedToClassicAsksFirstAndCancelKeepsTheTable)
{
    // A value of 280 characters would lose 26 in a classic field of 254, which makes the
    // conversion ask.
    TaulaEstesa(Nom("t.dbf"), std::string(280, 'a'), 0);
    std::string abans = Llegeix(dir / "t.dbf");
    uint8_t canviat = 0, preguntat = 0;
    KxGravadoraResposta(IDCANCEL);
    // Cancelling returns 1, and canviat stays 0 although preguntat is set.
    EXPECT_EQ(1, ConverteixDBFEstesAClassic(Nom("t.dbf").c_str(), &canviat, &preguntat));
    EXPECT_EQ(1, preguntat);
    EXPECT_EQ(0, canviat);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Convertir_DBF_estesa_classica_perdua, Nom("t.dbf")) + ". " +
                  Msg(msg_general::Cancel_conserva_DBF_original) + ". ",
              Caixes()[0]);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // OK: the value is cut to 254.
    KxGravadoraBuida();
    KxGravadoraResposta(IDOK);
    ASSERT_EQ(0, ConverteixDBFEstesAClassic(Nom("t.dbf").c_str(), &canviat, &preguntat));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_EQ("NOM_DEL_MUC6.0;TEXTC254.0\nVic   |" + std::string(254, 'a') + "\nOlot  |" +
                  std::string(254, ' ') + "\n",
              DbfRead());
}

TEST_F(DbfStructureTest, ExtendedToClassicKeeps255Fields)
{
    // With the two fixed fields this makes 260. The first 255 are kept, up to X252 (2 + 253), and
    // X253 to X257 are dropped.
    TaulaEstesa(Nom("t.dbf"), "x", 258);
    ActivaAcumulaMissatges(2);
    uint8_t canviat = 0;
    // The flag that tells whether the user was asked may be null.
    ASSERT_EQ(0, ConverteixDBFEstesAClassic(Nom("t.dbf").c_str(), &canviat, nullptr));
    EXPECT_EQ(1, canviat);
    EXPECT_TRUE(Caixes().empty());
    std::string r = Python("from dbfread import DBF\n"
                           "t = DBF('" +
                           (dir / "t.dbf").string() +
                           "', raw=True)\n"
                           "print(len(t.fields), t.fields[-1].name, len(list(t)))\n"
                           "print(list(t)[1]['X252'].decode())\n");
    // The second record holds 'y' in its extra fields, so reading it in X252 shows that the
    // records were cut in step with the header.
    EXPECT_EQ("255 X252 2\ny\n", r);
    char *recollits = DonaMissatgesAcumulats();
    ASSERT_NE(nullptr, recollits);
    // The message names the last field kept, not the first one dropped.
    EXPECT_EQ(0u, std::string(recollits).find(
                      "\t" + MsgS(msg_general::Nombre_camps_alfanumerics_no_mantinguts, "X252") + ".\n"))
        << recollits;
    free(recollits);
}

TEST_F(DbfStructureTest, LongNamesBecomeClassicOnAnOpenTable)
{
    for (uint32_t mode : {0u, 1u})
    {
        // Both long names shorten to NOM_LLARG_ at ten characters, so one of them has to be
        // changed to stay unique.
        BASE_DADES_XP *bd =
            CreaTaula({{"Nom llarg A", 'C', 4, 0}, {"Nom llarg B", 'C', 4, 0}, {"C", 'N', 3, 0}});
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {" abcdefg   1", " hijklmn  22"}));
        AlliberaBDXP(bd);
        bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        ASSERT_EQ(VERSIO_DBF_ESTESA, bd->versio);
        uint8_t canviat = 0;
        ASSERT_EQ(0, ConverteixNomsLlargsAClassics(bd, &canviat));
        EXPECT_EQ(1, canviat);
        EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
        char v[8] = {};
        // Reading the last field of the second record through the same handle shows that its
        // offsets still match the file after the header changed.
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 2, 1, v));
        EXPECT_EQ(" 22", std::string(v, 3));
        TancaIAlliberaBDXP(bd, nullptr, 0);
        std::string r = DbfRead();
        // The classic names the file already held, unique within ten characters.
        EXPECT_EQ("NOM_LLARG2C4.0;NOM_LLARG_C4.0;CN3.0\nabcd|efg |  1\nhijk|lmn | 22\n", r);
    }
}
