// Driver and data-source lists against the driver manager's own tool, database files opened
// through a temporary ".dsn", the choice of driver by extension, and ".dsn" files refused.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

#include <algorithm>
#include <sstream>

namespace kxodbc
{
namespace
{
// Adds two helpers to the common ODBC fixture: a reader of odbcinst listings, whose names serve as
// the reference for the lists the library reads, and a maker of objects whose driver list is
// already filled.
class FontsFitxer : public OdbcTest
{
  protected:
    // The names between brackets of the lines of an odbcinst listing.
    static std::vector<std::string> NomsLlistats(const std::string &sortida)
    {
        std::vector<std::string> noms;
        std::istringstream in(sortida);
        std::string linia;
        // A line needs at least one character between the brackets, so "[]" is skipped.
        // "[SQLite3]" has 9 characters, and the 7 from position 1 are the name.
        while (std::getline(in, linia))
            if (linia.size() > 2 && linia.front() == '[' && linia.back() == ']')
                noms.push_back(linia.substr(1, linia.size() - 2));
        return noms;
    }

    // An object with its driver list read.
    BD_ODBC *ObjecteAmbDrivers()
    {
        BD_ODBC *bd = nullptr;
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so failures are only recorded here and the callers check for null.
        EXPECT_EQ(1, CreaBDODBC(&bd));
        EXPECT_EQ(1, LlegeixDriversODBC(bd, &bd->Driver, &bd->NDrivers));
        return bd;
    }
};

TEST_F(FontsFitxer, TheDriverListIsTheDriverManagersWithTheAttributesEachDeclares)
{
    // The third driver declares no extensions and the first two no setup library, so both present
    // and absent attributes are covered.
    EscriuOdbcinst(DriverSQLite("SQLite3", "2", "*.db,*.sqlite3") +
                   DriverSQLite("Fulls", "1", "*.xls,*.xlsx") + "[Sense extensions]\nDriver=" + driver +
                   "\nSetup=" + driver + "\nUsageCount=3\n");
    BD_ODBC *bd = ObjecteAmbDrivers();
    ASSERT_NE(nullptr, bd);
    // Starts at a value other than success, so a command that never set it could not pass the
    // check.
    int codi = -1;
    std::vector<std::string> esperats = NomsLlistats(Executa({"odbcinst", "-q", "-d"}, &codi));
    ASSERT_EQ(0, codi);
    std::vector<std::string> llegits;
    for (int16_t i = 0; i < bd->NDrivers; i++)
        llegits.push_back(bd->Driver[i].Descripcio);
    // The vectors are compared whole, so the order must match too; the indexes used below rely on
    // it.
    EXPECT_EQ(esperats, llegits);
    ASSERT_EQ(3, bd->NDrivers);
    const DRIVER_ODBC &sqlite = bd->Driver[0];
    EXPECT_STREQ("2", sqlite.FileUsage);
    EXPECT_STREQ("*.db,*.sqlite3", sqlite.FileExtns);
    EXPECT_EQ(driver, sqlite.Driver);
    EXPECT_STREQ("1", sqlite.APILevel);
    // An attribute the driver does not declare is a null pointer, not an empty text, so readers
    // must test it before use.
    EXPECT_EQ(nullptr, sqlite.Setup);
    EXPECT_EQ(nullptr, sqlite.SQLLevel);
    const DRIVER_ODBC &altre = bd->Driver[2];
    EXPECT_EQ(nullptr, altre.FileExtns);
    EXPECT_EQ(driver, altre.Setup);
    EXPECT_STREQ("3", altre.UsageCount);

    // The list is already filled, and a second read into it must be refused with 0 and the
    // internal-error box.
    EXPECT_EQ(0, LlegeixDriversODBC(bd, &bd->Driver, &bd->NDrivers));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(FontsFitxer, AMachineWithoutDriversYieldsOneEmptyEntryAndThenTheNoDriverBox)
{
    EscriuOdbcinst("");
    BD_ODBC *bd = ObjecteAmbDrivers();
    ASSERT_NE(nullptr, bd);
    // The count is 1 even without drivers, and the single entry has null fields. Code that walks
    // the list must therefore not take a positive count as proof of a usable driver.
    ASSERT_EQ(1, bd->NDrivers);
    EXPECT_EQ(nullptr, bd->Driver[0].Descripcio);
    EXPECT_EQ(nullptr, bd->Driver[0].FileExtns);
    AlliberaBDODBC(bd);
    // Set to null so that the check after the failed opening shows that no object is handed back.
    bd = nullptr;

    fs::path db = dir / "prova.db";
    CreaBaseDades(db, "create table t(x int);");
    // The result here is 1 for failure and 0 for success, the reverse of CreaBDODBC and
    // LlegeixDriversODBC.
    EXPECT_EQ(1, ObreFitxerBDODBC(&bd, W(db).c_str()));
    EXPECT_EQ(nullptr, bd);
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::No_puc_obrir_s, W(db)) + "\nNo driver list found on this machine.\n"}),
              Caixes());
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(FontsFitxer, TheDataSourceListIsTheDriverManagersInPairsOfNameAndDriver)
{
    EscriuOdbcIni("[Rius]\nDriver=SQLite3\nDatabase=/x/rius.db\n[Pous]\nDriver=SQLite3\nDescription=pous\n");
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    char *llista = nullptr;
    ASSERT_EQ(1, LlegeixFontsDadesODBC(bd, &llista));
    int codi = -1;
    std::vector<std::string> esperats = NomsLlistats(Executa({"odbcinst", "-q", "-s"}, &codi));
    ASSERT_EQ(0, codi);
    std::vector<std::string> noms;
    // The list is a run of NUL-ended texts closed by an empty one: Rius, SQLite3, Pous, SQLite3,
    // then a lone NUL. The body steps from the name to its driver, and the loop header from the
    // driver to the next name.
    for (const char *p = llista; *p; p += strlen(p) + 1)
    {
        noms.push_back(p);
        p += strlen(p) + 1;
        EXPECT_STREQ("SQLite3", p);
    }
    EXPECT_EQ(esperats, noms);
    EXPECT_EQ((std::vector<std::string>{"Rius", "Pous"}), noms);
    // The pointer already holds a list, so the second read is refused; the first list stays valid
    // and is released below.
    EXPECT_EQ(0, LlegeixFontsDadesODBC(bd, &llista));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    // The list belongs to the caller and is released with free, apart from the object.
    free(llista);
    AlliberaBDODBC(bd);
}

TEST_F(FontsFitxer, AnEmptyDataSourceListIsOneNul)
{
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    char *llista = nullptr;
    ASSERT_EQ(1, LlegeixFontsDadesODBC(bd, &llista));
    ASSERT_NE(nullptr, llista);
    // Even an empty list is an allocated text, so a loop that stops at the first empty name works
    // without a null check.
    EXPECT_EQ('\0', llista[0]);
    free(llista);
    AlliberaBDODBC(bd);
}

TEST_F(FontsFitxer, ADatabaseFileOpensThroughATemporaryDsnThatIsDeletedAfterwards)
{
    fs::path db = dir / "dades" / "Prova.DB"; // the extension in capitals matches "*.db"
    fs::create_directories(db.parent_path());
    CreaBaseDades(db, "create table t(x int); insert into t values(7);");
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(0, ObreFitxerBDODBC(&bd, W(db).c_str()));
    ASSERT_NE(nullptr, bd);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    // The value 2 means that the data source is one file; 1 would mean a folder whose files are
    // the tables.
    EXPECT_EQ(2u, con.FileUsage);
    // The connection keeps the path of the database the user opened, not that of the temporary
    // ".dsn", which is already gone.
    EXPECT_EQ(W(db), con.szNomFitxerDSN);
    ASSERT_NE(nullptr, con.DB_Nom);
    EXPECT_EQ(W(db), con.DB_Nom);
    EXPECT_EQ(1, bd->NDrivers);
    EXPECT_EQ("7", Consulta(bd, 0, 0, "select x from t"));
    EXPECT_EQ(0u, FitxersTemporals());
    // Looks for this box among those shown, without requiring it to be the only one.
    EXPECT_TRUE(HiHaCaixa(MsgS(msg_general::Driver_ODBC_de_s_no_provat, "SQLite")));
    AlliberaBDODBC(bd);
}

TEST_F(FontsFitxer, AMissingDatabaseFileIsNotCreatedAndTheTemporaryDsnIsDeletedAll)
{
    fs::path db = dir / "falta.db";
    BD_ODBC *bd = nullptr;
    EXPECT_EQ(1, ObreFitxerBDODBC(&bd, W(db).c_str()));
    EXPECT_EQ(nullptr, bd);
    // SQLite by itself creates a missing file on opening; a mistyped path must not leave an empty
    // database behind.
    EXPECT_FALSE(fs::exists(db));
    EXPECT_EQ(0u, FitxersTemporals());
    EXPECT_TRUE(HiHaCaixa("\nHY000 -> [SQLite]connect failed"));
}

TEST_F(FontsFitxer, ADatabasePathThatWouldAddAnAttributeIsRefusedBeforeAnyFileIsWritten)
{
    // A semicolon separates connection attributes, so this file name, placed in DBQ, would be read
    // as a path ending at "a" followed by a LoadExt attribute.
    fs::path db = dir / "a;LoadExt=mal.db";
    // The file does exist, so the refusal can only come from its name.
    CreaBaseDades(db, "create table t(x int);");
    BD_ODBC *bd = nullptr;
    EXPECT_EQ(1, ObreFitxerBDODBC(&bd, W(db).c_str()));
    EXPECT_EQ(nullptr, bd);
    // The order matters: first the box with the reason, which names the attribute, then the
    // general one that the file cannot be opened.
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Atribut_connexio_s_amb_punt_i_coma, "DBQ"),
                                        MsgS(msg_general::No_puc_obrir_s, W(db)) + "\nNo driver list found on this machine.\n"}),
              Caixes());
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(FontsFitxer, TheFirstDriverWhoseExtensionsContainTheFilesIsChosen)
{
    // The rows are 0 Res, without extensions, 1 Fulls, 2 SQLite3 and 3 Text; the expected numbers
    // below are these rows.
    EscriuOdbcinst("[Res]\nDriver=" + driver + "\n" + DriverSQLite("Fulls", "1", "*.XLS,*.XLSX") +
                   DriverSQLite("SQLite3", "2", "*.db,*.sqlite3") + DriverSQLite("Text", "1", "*.txt"));
    BD_ODBC *bd = ObjecteAmbDrivers();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(4, bd->NDrivers);
    // The extension is searched as a piece of each driver's list, without regard to case, and the
    // first row that contains it wins. A path without an extension gives row 1, the first that has
    // a list, while "shp", found in no list, gives -1.
    const std::vector<std::pair<std::string, int>> casos = {
        {"c:\\dades\\full.xlsx", 1},  {"c:\\dades\\full.XLSX", 1},
        {"c:\\dades\\x.ls", 1}, // contained in *.XLS
        {"c:\\dades\\x.db", 2},       {"c:\\dades\\x.sqlite3", 1} /* too long: none */,
        {"c:\\dades\\x.txt", 3},      {"c:\\dades\\carpeta", 1},
        {"c:\\dades\\x.extensio", 1}, {"c:\\dades\\x.shp", -1}};
    for (const auto &[cami, esperat] : casos)
        EXPECT_EQ(esperat, CercaDriverPerExtensioODBC(bd, cami.c_str())) << cami;
    EXPECT_EQ(-1, CercaDriverPerExtensioODBC(nullptr, "x.db"));
    AlliberaBDODBC(bd);
}

TEST_F(FontsFitxer, AttributesOfTheTemporaryDsnFollowTheFileUsage)
{
    fs::create_directories(dir / "dades");
    CreaBaseDades(dir / "dades" / "full.xlsx", "create table t(x int);");
    // The braces in the name test the quoting of the Driver value: it is enclosed in braces and a
    // closing brace inside it is doubled, which gives the three closing braces expected below.
    char descripcio[] = "Fulls {*.xls}";
    char us_carpeta[] = "1";
    DRIVER_ODBC full;
    // The structure has no constructor that clears it, so every field not set below must be made
    // null by hand.
    memset(&full, 0, sizeof full);
    full.Descripcio = descripcio;
    // On the heap because the call replaces this text, from "1" to "2"; the test then frees
    // whatever the field holds.
    full.FileUsage = strdup("1");
    ATRIBUTS_DSN_ODBC atributs;
    uint32_t us = 0;
    // A workbook is one file whatever the driver declares.
    ASSERT_EQ(0, ComposaAtributsFitxerBDODBC(&full, W(dir / "dades" / "full.xlsx").c_str(), atributs, &us));
    EXPECT_EQ(2u, us);
    EXPECT_STREQ("2", full.FileUsage);
    std::string cami = fs::absolute(dir / "dades" / "full.xlsx").string();
    // The path goes out under both DBQ and Database, absolute in each.
    EXPECT_EQ((ATRIBUTS_DSN_ODBC{
                  {"Driver", "{Fulls {*.xls}}}"}, {"DBQ", cami}, {"Database", cami}, {"NoCreat", "1"}}),
              atributs);
    free(full.FileUsage);

    Escriu(dir / "dades" / "t.txt", "x\n");
    DRIVER_ODBC carpeta;
    memset(&carpeta, 0, sizeof carpeta);
    carpeta.Descripcio = descripcio;
    carpeta.FileUsage = us_carpeta;
    // The vector still holds the four attributes of the workbook; finding four again shows that
    // the call starts a new list and does not append.
    ASSERT_EQ(0, ComposaAtributsFitxerBDODBC(&carpeta, W(dir / "dades" / "t.txt").c_str(), atributs, &us));
    EXPECT_EQ(1u, us);
    ASSERT_EQ(4u, atributs.size());
    // With usage 1 the data source is the folder, so the attribute holds the path of "dades" with
    // a final slash and without "t.txt".
    EXPECT_EQ(fs::absolute(dir / "dades").string() + "/", atributs[1].second);

    DRIVER_ODBC sense_us;
    memset(&sense_us, 0, sizeof sense_us);
    sense_us.Descripcio = descripcio;
    // Without a declared usage, file and folder cannot be told apart, so the call fails with a box
    // and no guess is made.
    EXPECT_EQ(1, ComposaAtributsFitxerBDODBC(&sense_us, W(dir / "dades" / "t.db").c_str(), atributs, &us));
    EXPECT_EQ((std::vector<std::string>{"No puc determinar si \xE9s en directori/fitxer."}), Caixes());
}

TEST_F(FontsFitxer, AFileThatCannotBeWrittenIsOpenedReadOnly)
{
    // Root passes over permission bits, so the file would still count as writable and the
    // attribute would be missing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
    fs::path db = dir / "nomes_lectura.db";
    CreaBaseDades(db, "create table t(x int);");
    fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    char descripcio[] = "SQLite3";
    char dos[] = "2";
    DRIVER_ODBC d;
    memset(&d, 0, sizeof d);
    d.Descripcio = descripcio;
    d.FileUsage = dos;
    ATRIBUTS_DSN_ODBC atributs;
    uint32_t us = 0;
    ASSERT_EQ(0, ComposaAtributsFitxerBDODBC(&d, W(db).c_str(), atributs, &us));
    // ReadOnly comes after the usual four attributes, so a writable file gives four and this one
    // five.
    ASSERT_EQ(5u, atributs.size());
    EXPECT_EQ((std::pair<std::string, std::string>{"ReadOnly", "1"}), atributs[4]);
}

TEST_F(FontsFitxer, AttributesAreWrittenToTheOdbcSectionOfTheDsn)
{
    fs::path dsn = dir / "escrit.dsn";
    ASSERT_EQ(0, EscriuAtributsFitxerDSNODBC(W(dsn).c_str(), {{"Driver", "{D}"}, {"DBQ", "/dades/x.db"}}));
    std::string text = Llegeix(dsn);
    // Carriage returns are dropped so that the comparison holds with either kind of line ending.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // Only the text up to the first empty line is compared, with the newline of the last attribute
    // kept by the + 1. Without an empty line the search result wraps round to 0 and the comparison
    // fails.
    EXPECT_EQ("[ODBC]\nDriver={D}\nDBQ=/dades/x.db\n", text.substr(0, text.find("\n\n") + 1));
    EXPECT_TRUE(Caixes().empty());

    // The folder is missing, so both attributes fail. Two boxes show that the writing goes on
    // after the first refusal, though the result is still 1.
    EXPECT_EQ(
        1, EscriuAtributsFitxerDSNODBC(W(dir / "cap" / "x.dsn").c_str(), {{"Driver", "{D}"}, {"DBQ", "x"}}));
    EXPECT_EQ(2u, Caixes().size()); // each refused write shows the installer's error
}

TEST_F(FontsFitxer, ADsnThatNamesALibraryOrLoadsCodeIsRefused)
{
    fs::path dsn = dir / "hostil.dsn";
    // The second text is the attribute the box must name, spelled as in the file: "loadext" stays
    // in small letters. The cases cover a library path or an unknown name as Driver, spaces round
    // the key, and an attribute placed after a semicolon inside another value, with or without
    // braces.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"Driver=" + driver + "\nDatabase=x.db\n", "Driver"},
        {"Driver={Desconegut}\nDatabase=x.db\n", "Driver"},
        {"Driver={SQLite3}\nLoadExt=/tmp/mal\n", "LoadExt"},
        {"Driver={SQLite3}\n  loadext = mal \n", "loadext"},
        {"Driver={SQLite3}\nDatabase=x.db;LoadExt=mal\n", "LoadExt"},
        {"Driver={SQLite3}\nDatabase={x.db;LoadExt=mal}\n", "LoadExt"},
        {"Driver={SQLite3}\nTracefile=/tmp/traca\n", "Tracefile"},
        {"Driver={SQLite3}\nFILEDSN=/tmp/altre.dsn\n", "FILEDSN"},
        {"Driver={SQLite3}\nSaveFile=/tmp/altre.dsn\n", "SaveFile"},
        {"Driver={SQLite3}\nSetup=/tmp/mal.so\n", "Setup"},
    };
    for (const auto &[contingut, clau] : casos)
    {
        KxGravadoraBuida();
        Escriu(dsn, "[ODBC]\n" + contingut);
        EXPECT_EQ(1, ComprovaFitxerDSNSegurODBC(W(dsn).c_str())) << contingut;
        EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Fitxer_DSN_s_atribut_s_no_permes, W(dsn), clau)}), Caixes()) << contingut;
    }
    // These must pass: a registered driver may be named with or without braces, in any case and
    // with spaces around it, and a file may refer to a data source by name.
    for (const char *bo :
         {"Driver={SQLite3}\nDatabase=x.db\nNoCreat=1\n", " driver = sqlite3 \nTimeout=100\n", "DSN=Rius\n"})
    {
        Escriu(dsn, std::string("[ODBC]\n") + bo);
        EXPECT_EQ(0, ComprovaFitxerDSNSegurODBC(W(dsn).c_str())) << bo;
    }
    // A result of 0 means that no forbidden attribute was found, not that the file exists or can
    // be opened.
    EXPECT_EQ(0, ComprovaFitxerDSNSegurODBC(W(dir / "cap.dsn").c_str()));

    // Refused before the driver manager sees it: no connection is made.
    KxGravadoraBuida();
    CreaFontDades();
    Escriu(dsn,
           "[ODBC]\nDriver={SQLite3}\nDatabase=" + (dir / "dades" / "prova.db").string() + "\nLoadExt=mal\n");
    BD_ODBC *bd = nullptr;
    EXPECT_EQ(1, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, bd);
    // Exactly one box: had a connection been tried and failed, a driver error would have been
    // recorded as well.
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Fitxer_DSN_s_atribut_s_no_permes, W(dsn), "LoadExt")}), Caixes());
}
} // namespace
} // namespace kxodbc
