// Rewritten copies of maps, ".rel" files, old documentation files and tables, and the repair of
// the cycled polygons of a ".dva".
#include "kxz_references_fixture.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "kx_test_full_disk.h"
#include "messages/general.h"
#include "win32/files.h"

#include <sys/stat.h>

using namespace kxztest;

namespace
{
// Fixture for rewriting one document at a time: a test lays out files under Windows style paths
// with Text or Taula, calls Empaqueta, and reads the copy back with Llegeix or Dbfdump. The result
// is 0 when the copy was written, 1 when reading or writing failed and a message was recorded, and
// -1 when the kind of file is not one that gets rewritten.
class ReescripturaKXZ : public ReferenciesKXZ
{
  protected:
    // The base fixture goes first, because Lloc maps the Windows path into the area it prepares.
    // The folder must exist before any test writes a copy to C:\out.
    void SetUp() override
    {
        ReferenciesKXZ::SetUp();
        fs::create_directories(Lloc("C:\\out"));
    }

    // Packs `font` into `desti` against the reference folder.
    int Empaqueta(const std::string &desti, const std::string &font, const char *carpeta)
    {
        // The three null arguments leave out the optional data, such as the path variables that a
        // later test passes. The callback decides the new form of each reference found: here "*"
        // and the path below `carpeta`, or "?" and the absolute path when there is no folder.
        return RecullFitxersDocument(desti.c_str(), font.c_str(), font.c_str(), carpeta, nullptr, nullptr,
                                     nullptr, ReubicaReferenciaEmpaquetant);
    }

    // Messages pile up until KxGravadoraBuida empties the recorder, so a test that provokes
    // several must empty it or look at the last one.
    std::vector<std::string> Missatges() { return TextsCaixes(); }
};

// Only known keys are touched, with their exact case and number. Each reference is resolved from
// the folder of the map and then cut at the reference folder: "..\pal\a.pal" seen from
// C:\work\maps is C:\work\pal\a.pal, which becomes "*pal\a.pal" under C:\work.
TEST_F(ReescripturaKXZ, MapKeysBecomeRelativeToThePackageFolder)
{
    Text("C:\\work\\maps\\roads.arc", "arc");
    Text("C:\\work\\pal\\a.pal", "pal");
    // Fitxer1, fitxer and Titol name a file that does exist, so only the key can be what keeps
    // them unchanged. FitxerR holds a name with no file behind it, and <Automatic> is a value that
    // stands for no path.
    Text("C:\\work\\maps\\m.kxm", "[VECTOR_1]\n"
                                  "Fitxer= \"roads.arc\" \n"
                                  "Fitxer1=roads.arc\n"
                                  "fitxer=roads.arc\n"
                                  "Paleta=..\\pal\\a.pal\n"
                                  "Color_Paleta=<Automatic>\n"
                                  "FitxerR=missing.img\n"
                                  "Titol=roads.arc\n"
                                  "[DOCUMENT]\n"
                                  "SerieColorTextVisuLlegenda=roads.arc\n");
    ASSERT_EQ(0, Empaqueta("C:\\out\\m.kxm", "C:\\work\\maps\\m.kxm", "C:\\work"));
    // The quotes and the blanks around the first value are gone, since the value is written anew.
    // Lines that are not rewritten keep their text, but every line ends in \r\n although the
    // source had \n.
    EXPECT_EQ("[VECTOR_1]\r\n"
              "Fitxer=*maps\\roads.arc\r\n"
              "Fitxer1=roads.arc\r\n"
              "fitxer=roads.arc\r\n"
              "Paleta=*pal\\a.pal\r\n"
              "Color_Paleta=<Automatic>\r\n"
              "FitxerR=missing.img\r\n"
              "Titol=roads.arc\r\n"
              "[DOCUMENT]\r\n"
              "SerieColorTextVisuLlegenda=*maps\\roads.arc\r\n",
              Llegeix("C:\\out\\m.kxm"));
    EXPECT_TRUE(Missatges().empty());
    // Without a reference folder an absolute reference stays absolute, with its sign.
    Text("C:\\work\\maps\\n.kxm", "[R]\nFitxer=C:\\work\\pal\\a.pal\n");
    // The null folder selects the "?" form. The file a.pal from the first half of the test must
    // still exist here, because a reference to a missing file would stay as written.
    ASSERT_EQ(0, Empaqueta("C:\\out\\n.kxm", "C:\\work\\maps\\n.kxm", nullptr));
    EXPECT_EQ("[R]\r\nFitxer=?C:\\work\\pal\\a.pal\r\n", Llegeix("C:\\out\\n.kxm"));
}

// A ".rel" has its own set of keys, whatever the section they are in. Of the numbered ones,
// parentIdentifierFile1 and Serie_1 are rewritten while parentIdentifierFile2 and Serie_2 are not,
// and Fitxer, a key of maps, means nothing here.
TEST_F(ReescripturaKXZ, RelKeysAndOnlyThem)
{
    Text("C:\\work\\l\\x.img", "img");
    Text("C:\\work\\l\\x.dbf", "dbf");
    // Each value names a file that exists, so a line that comes out unchanged does so because of
    // its key and not because the file was not found.
    Text("C:\\work\\l\\x.rel", "[ATTRIBUTE_DATA]\n"
                               "NomFitxer=x.dbf\n"
                               "[EXTENT]\n"
                               "NomFitxer=x.img\n"
                               "ArcSource=x.img\n"
                               "FitxerRELPropi=x.img\n"
                               "parentIdentifierFile1=x.img\n"
                               "parentIdentifierFile2=x.img\n"
                               "aggregateDatasetIdentifierFile=x.img\n"
                               "Serie_1=x.img\n"
                               "Serie_2=x.img\n"
                               "TaulaSimbols=x.dbf\n"
                               "Fitxer=x.img\n");
    ASSERT_EQ(0, Empaqueta("C:\\out\\x.rel", "C:\\work\\l\\x.rel", "C:\\work"));
    EXPECT_EQ("[ATTRIBUTE_DATA]\r\n"
              "NomFitxer=*l\\x.dbf\r\n"
              "[EXTENT]\r\n"
              "NomFitxer=*l\\x.img\r\n"
              "ArcSource=*l\\x.img\r\n"
              "FitxerRELPropi=*l\\x.img\r\n"
              "parentIdentifierFile1=*l\\x.img\r\n"
              "parentIdentifierFile2=x.img\r\n"
              "aggregateDatasetIdentifierFile=*l\\x.img\r\n"
              "Serie_1=*l\\x.img\r\n"
              "Serie_2=x.img\r\n"
              "TaulaSimbols=*l\\x.dbf\r\n"
              "Fitxer=x.img\r\n",
              Llegeix("C:\\out\\x.rel"));
}

// The old documentation files are lines of "key : value" up to a blank line. What follows is free
// text and must be copied as it is, even when it looks like a header line, as the second "ARC
// source" does.
TEST_F(ReescripturaKXZ, DocumentationFilesKeepEveryLine)
{
    Text("C:\\work\\v\\rius.arc", "arc");
    Text("C:\\work\\v\\lacs.pol", "pol");
    Text("C:\\work\\v\\lacs.dvp", "title       : Lakes\n"
                                  "ARC source  : \"rius\"\n"
                                  "records     : 3\n"
                                  "\n"
                                  "ARC source  : rius.arc\n"
                                  "free text after the header\n");
    ASSERT_EQ(0, Empaqueta("C:\\out\\lacs.dvp", "C:\\work\\v\\lacs.dvp", "C:\\work"));
    // The padding before the colon is kept, so the columns of the header stay aligned. Only the
    // value changes, and it loses its quotes.
    EXPECT_EQ("title       : Lakes\r\n"
              "ARC source  : *v\\rius.arc\r\n"
              "records     : 3\r\n"
              "\r\n"
              "ARC source  : rius.arc\r\n"
              "free text after the header\r\n",
              Llegeix("C:\\out\\lacs.dvp"));
    // "lacs" has no extension and is found as lacs.pol, written above, so the copy names the full
    // file. "gone.pol" does not exist and stays. "Ciclat 3" comes after a line without a colon and
    // is beyond the announced count of 2, and it is left alone.
    Text("C:\\work\\v\\rius.dva", "title       : Rivers\n"
                                  "Nr Ciclats  : 2\n"
                                  "Ciclat 1    : lacs\n"
                                  "Ciclat 2    : gone.pol\n"
                                  "x\n"
                                  "Ciclat 3    : lacs\n");
    ASSERT_EQ(0, Empaqueta("C:\\out\\rius.dva", "C:\\work\\v\\rius.dva", "C:\\work"));
    EXPECT_EQ("title       : Rivers\r\n"
              "Nr Ciclats  : 2\r\n"
              "Ciclat 1    : *v\\lacs.pol\r\n"
              "Ciclat 2    : gone.pol\r\n"
              "x\r\n"
              "Ciclat 3    : lacs\r\n",
              Llegeix("C:\\out\\rius.dva"));
}

// Source and destination are the same file here, and it is read-only. The rewriting has to replace
// its contents all the same and then give back the date and the attribute.
TEST_F(ReescripturaKXZ, RewritingInPlaceKeepsDatesAndAttributes)
{
    Text("C:\\w\\a.arc", "arc");
    Text("C:\\w\\m.kxm", "[V]\nFitxer=a.arc\n");
    const std::string m = "C:\\w\\m.kxm";
    // A date years in the past cannot be confused with the moment of the rewriting, so equal dates
    // afterwards mean that the date was put back.
    ASSERT_EQ(0, CanviaDataModificacioFitxer(m.c_str(), 2011, 5, 6, 7, 8, 10));
    // 0xFFFFFFFF is the value Windows functions give for attributes when they fail, hence the
    // check against it and not against 0.
    ASSERT_NE(0xFFFFFFFFu, CanviaAtributsFitxer(m.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    FILETIME abans{}, despres{};
    ASSERT_EQ(0, LlegeixDatesFitxerUTC(m.c_str(), nullptr, &abans, nullptr));
    ASSERT_EQ(0, Empaqueta(m, m, "C:\\"));
    // This comes before the dates are compared: without a real change of the contents, an
    // unchanged date would prove nothing.
    EXPECT_EQ("[V]\r\nFitxer=*w\\a.arc\r\n", Llegeix(m));
    ASSERT_EQ(0, LlegeixDatesFitxerUTC(m.c_str(), nullptr, &despres, nullptr));
    EXPECT_EQ(abans.dwLowDateTime, despres.dwLowDateTime);
    EXPECT_EQ(abans.dwHighDateTime, despres.dwHighDateTime);
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, DonaAtributsFitxer(m.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Nothing is left beside it.
    size_t n = 0;
    // Two files are expected, a.arc and m.kxm. A third one would be a temporary left by the
    // replacement.
    for (const auto &e : fs::directory_iterator(Lloc("C:\\w")))
        n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(2u, n);
    // Read-only is taken off again, so that the attribute does not outlive the test.
    CanviaAtributsFitxer(m.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The write is cut short twice: once onto the source itself and once onto another file that
// already exists. In both cases the destination must keep its old contents, so the new text cannot
// be written straight over it.
TEST_F(ReescripturaKXZ, AFailedWriteLeavesTheSourceAndTheDestinationAsTheyWere)
{
    Text("C:\\w\\a.arc", "arc");
    std::string mapa = "[V]\n";
    // The text adds up to 11094 characters, well above the 4096 given to KxDiscPle, so the copy
    // cannot be completed. A short map would fit and the test would not see the failure.
    for (int i = 0; i < 400; ++i)
        mapa += "Fitxer=a.arc\nTitol=capa " + std::to_string(i) + "\n";
    Text("C:\\w\\m.kxm", mapa);
    Text("C:\\w\\old.kxm", "old");
    const std::string original = Llegeix("C:\\w\\m.kxm");
    for (const char *desti : {"C:\\w\\m.kxm", "C:\\w\\old.kxm"})
    {
        const std::string abans = Llegeix(desti);
        {
            // The full disk lasts as long as this object. The inner block ends it before the files
            // are read back and compared.
            KxDiscPle ple(4096);
            ASSERT_TRUE(ple.Actiu());
            EXPECT_EQ(1, Empaqueta(desti, "C:\\w\\m.kxm", "C:\\"));
        }
        EXPECT_EQ(original, Llegeix("C:\\w\\m.kxm")) << desti;
        EXPECT_EQ(abans, Llegeix(desti)) << desti;
        // It has to be an ASSERT: calling back() on an empty vector is undefined.
        ASSERT_FALSE(Missatges().empty());
        EXPECT_EQ(TextMissatge(msg_general::Error_escriptura_Disc_ple), Missatges().back());
        // Without emptying the recorder, the second destination could pass thanks to the message
        // of the first one.
        KxGravadoraBuida();
    }
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(Lloc("C:\\w")))
        n += e.is_regular_file() ? 1 : 0;
    // The three files are a.arc, m.kxm and old.kxm, with no half written copy beside them.
    EXPECT_EQ(3u, n);
}

// -1 is not an error: it tells the caller that this kind of file has no references to rewrite, so
// nothing is created and no message appears. It differs from the 1 of a source that cannot be
// opened, which does give a message.
TEST_F(ReescripturaKXZ, KindsThatAreNotRewritten)
{
    Text("C:\\w\\s.dsn", "[ODBC]\nDBQ=C:\\w\\db.sqlite\n");
    Text("C:\\w\\x.txt", "Fitxer=a.arc\n");
    for (const char *f : {"C:\\w\\s.dsn", "C:\\w\\x.txt"})
        EXPECT_EQ(-1, Empaqueta("C:\\w\\copia", f, "C:\\")) << f;
    EXPECT_FALSE(Existeix("C:\\w\\copia"));
    EXPECT_TRUE(Missatges().empty());
    // A missing source is reported.
    EXPECT_EQ(1, Empaqueta("C:\\w\\copia.kxm", "C:\\w\\no.kxm", "C:\\"));
    // Exactly one message, checked before its text is read by index.
    ASSERT_EQ(1u, Missatges().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, "C:\\w\\no.kxm"), Missatges()[0]);
    // The source is missing, so no empty destination may be left behind.
    EXPECT_FALSE(Existeix("C:\\w\\copia.kxm"));
}

// DonaClauSimbolitzacioLinia looks only at the start of one line and returns the matching key with
// its "=", or null when the line has no symbolisation file to follow.
TEST_F(ReescripturaKXZ, SymbolisationKeysOfALine)
{
    // A null `clau` means that the line must not be recognised. The refused lines show the rules:
    // blanks before <Automatic> are skipped, case counts, an unknown prefix such as "Altre_" is
    // not accepted, and the "=" is required.
    struct
    {
        const char *linia;
        const char *clau;
    } casos[] = {{"Paleta=a.pal", "Paleta="},
                 {"TaulaSimbols=s.dbf", "TaulaSimbols="},
                 {"FitxerSimbol=s.sym", "FitxerSimbol="},
                 {"ColorVores_Paleta=b.pal", "ColorVores_Paleta="},
                 {"Font_Paleta=f.pal", "Font_Paleta="},
                 {"Paleta=  <Automatic>", nullptr},
                 {"paleta=a.pal", nullptr},
                 {"Altre_Paleta=a.pal", nullptr},
                 {"Paleta", nullptr}};
    for (const auto &c : casos)
    {
        const char *r = DonaClauSimbolitzacioLinia(c.linia);
        if (c.clau)
        {
            // A null pointer must stop the test here, before the text is compared.
            ASSERT_NE(nullptr, r) << c.linia;
            EXPECT_STREQ(c.clau, r);
        }
        else
            EXPECT_EQ(nullptr, r) << c.linia;
    }
}

// ---------------------------------------------------------------------------------------------
// Tables.

TEST_F(ReescripturaKXZ, ATableFieldIsWidenedForALongerPath)
{
    Text("C:\\work\\maps\\ae\\p1.jpg", "jpg");
    // FOTO is 12 wide, enough for the original names but not for the rewritten path of the third
    // record. ALTRE stands after it to show that the columns behind a widened field move with it
    // and keep their values.
    Taula("C:\\work\\maps\\t.dbf", {{"NOM", 6}, {"FOTO", 12}, {"ALTRE", 5}},
          {{"u", "nothere.jpg", "x1"},
           {"dos", "\"q.jpg\"", "x2"},
           {"tres", "ae\\p1.jpg", "x3"},
           {"quatre", "", "x4"},
           {"cinc", "ae/p1.jpg", "x5"}});
    ASSERT_EQ(0, Empaqueta("C:\\out\\t.dbf", "C:\\work\\maps\\t.dbf", "C:\\"));
    EXPECT_TRUE(Missatges().empty());
    // "*work\maps\ae\p1.jpg" is 20 characters: the field is widened at the third record, the
    // records before it keep their values.
    ASSERT_EQ(20u, strlen("*work\\maps\\ae\\p1.jpg"));
    // Names without a file stay as they are, quotes included, and dbfdump prints an empty cell as
    // (NULL). The fifth record was written with "/" and still finds the same file, so it comes out
    // equal to the third.
    EXPECT_EQ("NOM=u|FOTO=nothere.jpg|ALTRE=x1\n"
              "NOM=dos|FOTO=\"q.jpg\"|ALTRE=x2\n"
              "NOM=tres|FOTO=*work\\maps\\ae\\p1.jpg|ALTRE=x3\n"
              "NOM=quatre|FOTO=(NULL)|ALTRE=x4\n"
              "NOM=cinc|FOTO=*work\\maps\\ae\\p1.jpg|ALTRE=x5",
              Dbfdump("C:\\out\\t.dbf"));
    std::string cap;
    // The header is checked apart from the values: FOTO grows to just the 20 characters needed,
    // and ALTRE keeps its 5.
    Executa("dbfdump -h " + Cometes(Lloc("C:\\out\\t.dbf")), &cap);
    EXPECT_NE(std::string::npos, cap.find("Title=`FOTO', Width=20")) << cap;
    EXPECT_NE(std::string::npos, cap.find("Title=`ALTRE', Width=5")) << cap;
    // The source is untouched.
    EXPECT_EQ("NOM=u|FOTO=nothere.jpg|ALTRE=x1\n"
              "NOM=dos|FOTO=\"q.jpg\"|ALTRE=x2\n"
              "NOM=tres|FOTO=ae\\p1.jpg|ALTRE=x3\n"
              "NOM=quatre|FOTO=(NULL)|ALTRE=x4\n"
              "NOM=cinc|FOTO=ae/p1.jpg|ALTRE=x5",
              Dbfdump("C:\\work\\maps\\t.dbf"));
}

// Two things that live in the bytes of a table, and that a dump does not show clearly, must
// survive the rewriting: the deletion mark of each record and the code page of its text.
TEST_F(ReescripturaKXZ, DeletedRecordsStayDeletedAndCodePagesAreKept)
{
    // The file name on disk uses 0xE7 for "ç", while the cells below use 0x87, so the file is
    // found only if the cell is converted first. The "a" is written as \x61 because a plain "a"
    // after \xE7 would be read as one more hexadecimal digit.
    Text("C:\\w\\ca\xE7\x61.jpg", "jpg");
    Taula("C:\\w\\t.dbf", {{"F", 20}}, {{"ca\x87\x61.jpg"}, {"ca\x87\x61.jpg"}});
    // The table is in code page 850 (the library's default for new tables): "ç" is 0x87 there.
    BASE_DADES_XP *bd = ObreDBF("C:\\w\\t.dbf", OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The layout is copied out while the table is open, since `bd` cannot be used once it has been
    // released.
    const uint32_t inici = bd->OffsetPrimerRegistre, llarg = bd->BytesPerRegistre;
    const uint8_t driver = bd->JocCaracters;
    AlliberaBDXP(bd);
    // Confirms that the table really is in code page 850. With another one, the 0x87 in the cells
    // would be a different letter.
    ASSERT_EQ(850, DonaPaginaCodisDBF(driver, 850));
    {
        FILE *f = fopen(Lloc("C:\\w\\t.dbf").c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        // The first byte of a record in a DBF is its deletion mark, a blank for a live record and
        // "*" for a deleted one. One record past the first is the mark of the second.
        fseek(f, inici + llarg, SEEK_SET);
        fputc('*', f);
        fclose(f);
    }
    ASSERT_EQ(0, Empaqueta("C:\\w\\t.dbf", "C:\\w\\t.dbf", "C:\\"));
    const std::string t = Llegeix("C:\\w\\t.dbf");
    EXPECT_EQ(' ', t[inici]);
    EXPECT_EQ('*', t[inici + llarg]);
    // The field starts one byte after the mark. "*w\" has 3 characters and the name 8, which gives
    // the 11 compared. The "ç" must be back as 0x87, not as the 0xE7 of the file name.
    EXPECT_EQ(std::string("*w\\ca\x87\x61.jpg"), t.substr(inici + 1, 11));
}

// ReescriuCiclatsDVA repairs a ".dva" in place: it drops the cycled polygons whose file is
// missing, numbers the rest again without gaps and corrects the count. It returns how many remain,
// or -1 when the header does not hold together.
TEST_F(ReescripturaKXZ, ACycledPolygonThatNoLongerExistsIsDropped)
{
    Text("C:\\w\\a.pol", "pol");
    Text("D:\\b\\c.pol", "pol");
    Text("C:\\w\\r.dva", "title       : Rivers\n"
                         "Nr Ciclats  : 3\n"
                         "Ciclat 1    : a\n"
                         "Ciclat 2    : gone\n"
                         "Ciclat 3    : D:\\b\\c.pol\n"
                         "comment     : kept\n"
                         "\n"
                         "free text\n");
    const std::string dva = "C:\\w\\r.dva";
    ASSERT_EQ(0, CanviaDataModificacioFitxer(dva.c_str(), 2010, 1, 2, 3, 4, 6));
    // Of the three polygons "gone" has no file. The third therefore becomes "Ciclat 2" and the
    // count goes from 3 to 2, which is also the value returned. The path on D: loses its ".pol",
    // while the name that had no extension stays as it was.
    EXPECT_EQ(2, ReescriuCiclatsDVA(dva.c_str()));
    EXPECT_EQ("title       : Rivers\r\n"
              "Nr Ciclats  : 2\r\n"
              "Ciclat 1    : a\r\n"
              "Ciclat 2    : D:\\b\\c\r\n"
              "comment     : kept\r\n"
              "\r\n"
              "free text\r\n",
              Llegeix(dva));
    SYSTEMTIME st{};
    ASSERT_EQ(0, DonaDatesFitxer(dva.c_str(), nullptr, &st, nullptr));
    // Fewer lines than announced: message 568 and the file as it was.
    Text("C:\\w\\s.dva", "title       : x\nNr Ciclats  : 2\nCiclat 1    : a\n");
    const std::string abans = Llegeix("C:\\w\\s.dva");
    // Two polygons are announced and only one line follows. The file must not be touched when its
    // header cannot be trusted.
    EXPECT_EQ(-1, ReescriuCiclatsDVA("C:\\w\\s.dva"));
    EXPECT_EQ(abans, Llegeix("C:\\w\\s.dva"));
    ASSERT_EQ(1u, Missatges().size());
    EXPECT_EQ(FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 99, "C:\\w\\s.dva"),
              Missatges()[0]);
    // Without the count line the count is added before the first cycled line.
    Text("C:\\w\\t.dva", "title       : x\nCiclat 1    : a\n");
    EXPECT_EQ(0, ReescriuCiclatsDVA("C:\\w\\t.dva"));
    EXPECT_EQ("title       : x\r\nNr Ciclats  : 0\r\nCiclat 1    : a\r\n", Llegeix("C:\\w\\t.dva"));
}
} // namespace

namespace
{
// The same guarantee as for maps, now for a table rewritten over itself: a failure halfway must
// leave the old records byte for byte.
TEST_F(ReescripturaKXZ, AFailedTableWriteLeavesTheTableAsItWas)
{
    std::vector<std::vector<std::string>> files;
    // Each record takes 18 bytes, one for the mark plus 12 and 5, so 300 records need 5400 bytes
    // besides the header, more than the 4096 available. "*w\a.jpg" has 8 characters and fits in
    // the field, so no widening takes part.
    for (int i = 0; i < 300; ++i)
        files.push_back({"a.jpg", std::to_string(i)});
    Text("C:\\w\\a.jpg", "jpg");
    Taula("C:\\w\\t.dbf", {{"FOTO", 12}, {"N", 5}}, files);
    const std::string abans = Llegeix("C:\\w\\t.dbf");
    {
        KxDiscPle ple(4096);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, Empaqueta("C:\\w\\t.dbf", "C:\\w\\t.dbf", "C:\\"));
    }
    EXPECT_EQ(abans, Llegeix("C:\\w\\t.dbf"));
    EXPECT_FALSE(Missatges().empty());
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(Lloc("C:\\w")))
        n += e.is_regular_file() ? 1 : 0;
    // Only a.jpg and t.dbf may remain.
    EXPECT_EQ(2u, n);
}

// Covers the two functions that lay out a package: DonaCamiEmmagatzemat turns an absolute path
// into its place under the common folder, and DonaDirectoriComu finds that folder from the list of
// paths.
TEST_F(ReescripturaKXZ, StoredPathsAndTheCommonFolder)
{
    Text("C:\\kx\\KeraXon.par", "[KeraXon]\nPalDir=pal\nSimbolDir=C:\\kx\\simb\nPatroDir=C:\\kx\\trames\n"
                                "PlantillaDir=C:\\kx\\plant\nCollecDir=C:\\maps\\fav\n");
    // Both functions depend on the folders named in this parameter file, so it has to be set
    // before they are called. PalDir is given as "pal", relative to the folder of the parameter
    // file, and the second case below expects it to mean C:\kx\pal.
    FITXER_PARAMETRES = strdup("C:\\kx\\KeraXon.par");
    const std::string paletes = TextMissatge(msg_general::Dir_Paletes),
                      patrons = TextMissatge(msg_general::Dir_Patrons);
    // Paths under the common folder stay as they are. A program folder is replaced by "$$" and its
    // translated name, a drive by its letter and "$", and a network path by a "$" folder, so that
    // none of them leaves C:\work.
    struct
    {
        const char *cami;
        std::string esperat;
    } casos[] = {{"C:\\work\\maps\\m.kxm", "C:\\work\\maps\\m.kxm"},
                 {"C:\\kx\\pal\\sub\\a.pal", "C:\\work\\$$" + paletes + "\\sub\\a.pal"},
                 {"C:\\kx\\trames\\t.pat", "C:\\work\\$$" + patrons + "\\t.pat"},
                 {"D:\\gis\\r.img", "C:\\work\\D$\\gis\\r.img"},
                 {"\\\\server\\share\\r.img", "C:\\work\\$\\server\\share\\r.img"}};
    for (const auto &c : casos)
    {
        char s[MIDA_CAMI];
        EXPECT_EQ(c.esperat, DonaCamiEmmagatzemat(s, c.cami, "C:\\work")) << c.cami;
    }
    // The order matters, because the calls below take the first 6, 2 or 1 of these paths.
    const char *camins[] = {"C:\\work\\maps\\m.kxm", "C:\\work\\maps\\roads.arc", "C:\\work\\img\\o.img",
                            "C:\\kx\\pal\\a.pal",    "D:\\other\\x.img",          "C:\\maps\\fav\\c.kxm"};
    char s[MIDA_CAMI];
    // The palette, the file on D: and the map of the favourites folder do not take part. If they
    // did, the six paths would share no more than a root, or nothing at all.
    ASSERT_NE(nullptr, DonaDirectoriComu(s, camins, 6, 0));
    EXPECT_STREQ("C:\\work", s);
    ASSERT_NE(nullptr, DonaDirectoriComu(s, camins, 2, 0));
    EXPECT_STREQ("C:\\work\\maps", s);
    ASSERT_NE(nullptr, DonaDirectoriComu(s, camins, 1, 0));
    EXPECT_STREQ("C:\\work\\maps", s);
    // A collection map shares its folder with the others' only at the root.
    ASSERT_NE(nullptr, DonaDirectoriComu(s, camins, 6, 5));
    EXPECT_STREQ("C:\\", s);
    // For six paths the last argument can go from 0 to 5, and a value equal to the count gives
    // null.
    EXPECT_EQ(nullptr, DonaDirectoriComu(s, camins, 6, 6));
    // A path with neither drive nor server has no root to share, so there is no common folder even
    // for a single path.
    const char *sense_arrel[] = {"rel\\a.kxm"};
    EXPECT_EQ(nullptr, DonaDirectoriComu(s, sense_arrel, 1, 0));
}

// With this callback the references carry no sign and are relative to the folder of the map inside
// the package. The stored place is worked out first and the way to it afterwards.
TEST_F(ReescripturaKXZ, PackingWithPathsRelativeToEachOther)
{
    Text("C:\\kx\\KeraXon.par", "[KeraXon]\nPalDir=C:\\kx\\pal\n");
    FITXER_PARAMETRES = strdup("C:\\kx\\KeraXon.par");
    Text("C:\\work\\maps\\roads.arc", "arc");
    Text("C:\\kx\\pal\\a.pal", "pal");
    Text("D:\\gis\\o.img", "img");
    Text("C:\\work\\maps\\m.kxm",
         "[V]\nFitxer=roads.arc\nPaleta=C:\\kx\\pal\\a.pal\n[R]\nFitxer=D:\\gis\\o.img\n");
    ASSERT_EQ(0, RecullFitxersDocument("C:\\out\\m.kxm", "C:\\work\\maps\\m.kxm", "C:\\work\\maps\\m.kxm",
                                       "C:\\work", nullptr, nullptr, nullptr,
                                       ReubicaReferenciaEmpaquetantRelativa));
    const std::string paletes = TextMissatge(msg_general::Dir_Paletes);
    // roads.arc is beside the map and does not change. The palette is stored under C:\work\$$ and
    // its folder name, so from C:\work\maps it is one level up, and the image from D: becomes
    // "..\D$\gis\o.img" in the same way.
    EXPECT_EQ("[V]\r\nFitxer=roads.arc\r\nPaleta=..\\$$" + paletes +
                  "\\a.pal\r\n[R]\r\nFitxer=..\\D$\\gis\\o.img\r\n",
              Llegeix("C:\\out\\m.kxm"));
}
} // namespace

namespace
{
// A cell below the folder of a path variable is stored with the name of the variable and not with
// its folder. The table can then be unpacked where the variable points elsewhere, which the second
// half of the test does.
TEST_F(ReescripturaKXZ, TableCellsUnderAPathVariableTravelByTheirName)
{
    Text("D:\\shared\\s.doc", "doc");
    // The second copy has to exist, since the unpacked table is expected to point to it.
    Text("D:\\elsewhere\\s.doc", "doc");
    Taula("C:\\w\\t.dbf", {{"DOC", 30}}, {{"D:\\shared\\s.doc"}});
    // The strings and arrays come from strdup and calloc because they are given back with free,
    // partly by AlliberaVariablePathKXZ.
    EXTENSIO_DIRECTORI_KXZ variables{};
    variables.nVariablesPath = 1;
    variables.VariablesPath = static_cast<VARIABLE_PATH_KXZ *>(calloc(1, sizeof(VARIABLE_PATH_KXZ)));
    variables.VariablesPath[0].Nom = strdup("SHARED");
    variables.VariablesPath[0].DirectoriTrobat = strdup("D:\\shared");
    ASSERT_EQ(0, RecullFitxersDocument("C:\\out\\t.dbf", "C:\\w\\t.dbf", "C:\\w\\t.dbf", "C:\\w", &variables,
                                       nullptr, nullptr, ReubicaReferenciaEmpaquetant));
    EXPECT_EQ("DOC=*%SHARED%\\s.doc", Dbfdump("C:\\out\\t.dbf"));
    // Unpacked on a machine where the variable names another folder.
    free(variables.VariablesPath[0].DirectoriTrobat);
    // The pointer is cleared after being freed, so that the release at the end does not free it
    // twice. With no folder found yet, the only source left for the variable is its list of
    // candidates.
    variables.VariablesPath[0].DirectoriTrobat = nullptr;
    variables.VariablesPath[0].nCandidats = 1;
    variables.VariablesPath[0].Candidats = static_cast<char **>(calloc(1, sizeof(char *)));
    variables.VariablesPath[0].Candidats[0] = strdup("D:\\elsewhere");
    TAULA_UBICACIONS t{};
    ASSERT_EQ(0, ReescriuDocumentDesempaquetat("C:\\out\\t.dbf", &t, &variables, nullptr, nullptr));
    EXPECT_EQ("DOC=D:\\elsewhere\\s.doc", Dbfdump("C:\\out\\t.dbf"));
    // This releases what the entry holds and must come before the array that contains the entry is
    // freed.
    AlliberaVariablePathKXZ(&variables.VariablesPath[0]);
    free(variables.VariablesPath);
}
} // namespace
