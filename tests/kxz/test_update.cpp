/*
 * Builds small update packages in a scratch folder, applies them and compares the resulting tree,
 * the return codes and the recorded message boxes with what is expected. The fixture first gives
 * the updater the two things it depends on: the version entry taken from a dated program file, and
 * the target folders for palettes, symbols, templates and collections. Both live outside the
 * fixture, so tests may replace them midway, and each test starts and ends with a reset. A
 * package's members are then routed by the leading folder of their names, and the rest go under
 * the program folder.
 */
#include "kxz_packages.h"

#include "general/file_system.h"
#include "kxz/unpack.h"
#include "kxz/update.h"
#include "win32/codepages.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
// Reads four bytes as a little-endian number, so 10 00 00 00 in hexadecimal gives 16. The last
// byte is widened to unsigned before the shift, because shifting an int by 24 could reach its sign
// bit. Nothing checks the range: p + 3 must lie inside the buffer.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

class ActualitzacioKXZ : public KxzTest
{
  protected:
    fs::path prog, pal, sim, pla, col1, col2;

    void SetUp() override
    {
        KxzTest::SetUp();
        // The reset comes before the version entry and the folders are set below; the other way
        // round it would undo the set-up.
        ReiniciaActualitzacioKXZ();
        prog = dir / "prog";
        pal = dir / "pal";
        sim = dir / "sim";
        pla = dir / "pla";
        col1 = dir / "col1";
        col2 = dir / "col2";
        for (const fs::path &p : {prog, pal, sim, pla, col1, col2}) fs::create_directories(p);
        EscriuFitxer(prog / "inst_kx.exe", std::string("programa"));
        // This date is the reference for the tests: version members are dated on the same day, and
        // the hour passed to Paquet decides whether the package is accepted.
        PosaData(prog / "inst_kx.exe", 2024, 5, 10, 12, 0, 0);
        ASSERT_EQ(0, PreparaEntradaVersio(Windows(prog / "inst_kx.exe").c_str()));
        Carpetes(true, true);
    }

    void TearDown() override
    {
        ReiniciaActualitzacioKXZ();
        KxzTest::TearDown();
    }

    // Sets the target folders, leaving out palettes or collections on request. A palettes folder
    // that is not set is passed as two blanks, and collections that are not set as a count of 0,
    // although the array itself is still given.
    void Carpetes(bool paletes, bool colleccions)
    {
        // These strings need names because cols keeps pointers into them; the temporaries in the
        // call below last until that call ends.
        std::string c1 = Windows(col1), c2 = Windows(col2);
        const char *cols[] = {c1.c_str(), c2.c_str()};
        EstableixDirectorisActualitzacioKXZ(paletes ? Windows(pal).c_str() : "  ", Windows(sim).c_str(),
                                           Windows(pla).c_str(), colleccions ? 2 : 0, cols);
    }

    // An update package whose version member is dated at the given local time.
    void Paquet(const fs::path &paquet, int hora, int minut, int segon, std::vector<MEMBRE_PROVA> altres = {},
                bool amb_versio = true, bool amb_nom_pla = true)
    {
        // The sources go under "f", the one folder that Fitxers leaves out of its listing.
        EscriuFitxer(dir / "f/versio", std::string("v"));
        PosaData(dir / "f/versio", 2024, 5, 10, hora, minut, segon);
        for (const char *n : {"pal", "palx", "nom", "sim", "col", "pla", "prog"})
            EscriuFitxer(dir / "f" / n, std::string("fitxer ") + n);
        // The list holds near misses on purpose: "PalettesX" only begins like a settings folder,
        // and the bare "Palettes" is a file with the folder's own name. Neither belongs in the
        // palettes folder.
        std::vector<MEMBRE_PROVA> membres = {{"Palettes\\sub\\a.pal", dir / "f/pal"},
                                             {"PalettesX\\a.pal", dir / "f/palx"},
                                             {"Palettes", dir / "f/nom"},
                                             {"Symbols\\s.sym", dir / "f/sim"},
                                             {"Maps\\FavoriteCollections\\c.kxm", dir / "f/col"},
                                             {"Template\\t.kxm", dir / "f/pla"},
                                             {"docs\\prog.txt", dir / "f/prog"}};
        // This has to come before the insertion below. Index 2 is the bare "Palettes" member only
        // until the version member is put in at the same position.
        if (!amb_nom_pla) membres.erase(membres.begin() + 2);
        // The version member sits after two ordinary ones, so a check made only on reaching it
        // would come too late to keep those from being written.
        if (amb_versio) membres.insert(membres.begin() + 2, {"INST_KX3.000", dir / "f/versio"});
        membres.insert(membres.end(), altres.begin(), altres.end());
        // A failed ASSERT returns from this helper only, and it needs a void function; the calling
        // test goes on.
        ASSERT_EQ(0, EscriuPaquet(paquet, membres));
    }

    int Aplica(const fs::path &paquet) { return AplicaPaquetActualitzacio(Windows(paquet).c_str()); }

    // A missing file reads as "absent", so one comparison covers both existence and content.
    std::string Llegeix(const fs::path &p) { return fs::exists(p) ? Text(LlegeixFitxer(p)) : "absent"; }

    // Lists the regular files below the test folder by relative path. Empty folders therefore
    // don't show. The search for "f/" looks at position 0 only, so "prog/f/x" would still be
    // listed.
    std::vector<std::string> Fitxers()
    {
        std::vector<std::string> v;
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && fs::relative(e.path(), dir).string().rfind("f/", 0) != 0)
                v.push_back(fs::relative(e.path(), dir).string());
        // Directory iteration has no fixed order, so the lists can be compared only once sorted.
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ActualitzacioKXZ, MembersGoToTheFoldersOfTheSettings)
{
    Paquet(dir / "a.kxz", 13, 0, 0); // one hour later than the program: accepted
    EXPECT_EQ(0, Aplica(dir / "a.kxz"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // Of the two collection folders only the second receives the member, and col1 stays empty. The
    // version member is not written anywhere, as INST_KX3.000 is missing from the list.
    EXPECT_EQ((std::vector<std::string>{"a.kxz", "col2/c.kxm", "pal/sub/a.pal", "pla/t.kxm", "prog/Palettes",
                                        "prog/PalettesX/a.pal", "prog/docs/prog.txt", "prog/inst_kx.exe",
                                        "sim/s.sym"}),
              Fitxers());
    EXPECT_EQ("fitxer pal", Llegeix(pal / "sub/a.pal"));
    EXPECT_EQ("fitxer nom", Llegeix(prog / "Palettes"));
}

TEST_F(ActualitzacioKXZ, ANewerInstallationProgramIsAskedFor)
{
    // Two hours and eleven seconds after the program's date, against the one hour that the
    // previous test shows to be accepted.
    Paquet(dir / "a.kxz", 14, 0, 11);
    EXPECT_EQ(1, Aplica(dir / "a.kxz"));
    const std::string cami = Windows(prog / "inst_kx.exe");
    std::string text = TextMissatge(msg_general::Cal_instalador_data_hora_posterior);
    char buf[1024];
    // The seconds are 10 and not 11 because packed DOS times count in steps of two seconds, so 11
    // is stored as 10.
    snprintf(buf, sizeof buf, text.c_str(), (short)10, (short)5, (short)2024, (short)14, (short)0, (short)10,
             cami.c_str());
    EXPECT_EQ(std::vector<std::string>{std::string(buf) + "\n\n" +
                                       TextMissatge(msg_general::Obtenir_del_mateix_lloc_KXZ)},
              TextsCaixes());
    // The date is also checked as literal text, since the comparison above would follow a change
    // in the message's format without noticing.
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("10/05/2024 14:00:10"));
    // Nothing was unpacked, not even the members that come before the version member: the check
    // precedes the first write.
    EXPECT_EQ((std::vector<std::string>{"a.kxz", "prog/inst_kx.exe"}), Fitxers());

    FILE *f = Obre(dir / "a.kxz", "rb");
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    fclose(f);
    KxGravadoraBuida();
    // The same check can be called directly on a directory already read, even after its file is
    // closed.
    EXPECT_EQ(1, ComprovaVersioActualitzacio(d));
    // Takes the reference from the very file that was packed as the version member, so the package
    // that was refused a moment ago now passes.
    ASSERT_EQ(0, PreparaEntradaVersio(Windows(dir / "f/versio").c_str()));
    EXPECT_EQ(0, ComprovaVersioActualitzacio(d));
    AlliberaDirectoriKXZ(d);
}

TEST_F(ActualitzacioKXZ, PackagesWithoutAVersionMemberOrMissing)
{
    // The two failures are told apart by the return code alone, 9 for a package with no version
    // member and 1 for a missing package, as neither shows a box.
    Paquet(dir / "a.kxz", 12, 0, 0, {}, false);
    EXPECT_EQ(9, Aplica(dir / "a.kxz"));
    EXPECT_EQ(1, Aplica(dir / "no_hi_es.kxz"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    EXPECT_EQ((std::vector<std::string>{"a.kxz", "prog/inst_kx.exe"}), Fitxers());
}

TEST_F(ActualitzacioKXZ, TopLevelNamesAreThoseOfTheCurrentLanguage)
{
    // A file "Palettes" would clash with the folder of the same name under the program folder.
    Paquet(dir / "a.kxz", 12, 0, 0, {}, true, false);
    ASSERT_EQ(0, CanviaIdiomaStb(IDIOMA_CATALA));
    // Checks the premise of the test: the Catalan name differs from the "Palettes" used in the
    // package. Without that difference the results below would prove nothing.
    ASSERT_EQ("Paletes", TextMissatge(msg_general::Dir_Paletes));
    EXPECT_EQ(0, Aplica(dir / "a.kxz"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // With "Paletes" as the name looked for, "Palettes\sub\a.pal" is an ordinary path and lands
    // under the program folder with its full name.
    EXPECT_EQ("fitxer pal", Llegeix(prog / "Palettes/sub/a.pal"));
    EXPECT_EQ("fitxer col", Llegeix(prog / "Maps/FavoriteCollections/c.kxm"));
    EXPECT_EQ("absent", Llegeix(pal / "sub/a.pal"));
}

TEST_F(ActualitzacioKXZ, FoldersThatAreNotSetTakeNoMembers)
{
    Carpetes(false, false);
    Paquet(dir / "a.kxz", 12, 0, 0);
    EXPECT_EQ(0, Aplica(dir / "a.kxz"));
    // The palette and collection members are skipped, not sent to the program folder instead. The
    // bare "Palettes" file is still written, since it is not inside the folder of that name.
    EXPECT_EQ((std::vector<std::string>{"a.kxz", "pla/t.kxm", "prog/Palettes", "prog/PalettesX/a.pal",
                                        "prog/docs/prog.txt", "prog/inst_kx.exe", "sim/s.sym"}),
              Fitxers());
}

TEST_F(ActualitzacioKXZ, NamesCannotLeaveTheirFolder)
{
    // The last two names use parts made of dots and blanks, which Windows may trim away. In
    // "a\...\..\..\fora.txt", counting "..." as a folder ends in the palettes folder itself;
    // dropping it leaves one folder and two steps up, which ends one level above.
    for (const char *nom : {"Palettes\\..\\..\\fora.txt", "..\\fora.txt", "Symbols\\C:\\fora.txt",
                            "Palettes\\a\\...\\..\\..\\fora.txt", "Palettes\\a\\. \\..\\..\\fora.txt"})
    {
        SCOPED_TRACE(nom);
        // Emptied on each round, so the single box counted below belongs to this name.
        KxGravadoraBuida();
        EscriuFitxer(dir / "f/dolent", std::string("dolent"));
        Paquet(dir / "a.kxz", 12, 0, 0, {{nom, dir / "f/dolent"}});
        EXPECT_EQ(1, Aplica(dir / "a.kxz"));
        std::vector<std::string> caixes = TextsCaixes();
        ASSERT_EQ(1u, caixes.size());
        EXPECT_NE(std::string::npos, caixes[0].find(nom));
        EXPECT_FALSE(fs::exists(dir / "fora.txt"));
        EXPECT_FALSE(fs::exists(dir.parent_path() / "fora.txt"));
        // The two checks above cover the likely landing places; this one covers any other folder
        // of the tree.
        for (const auto &e : fs::recursive_directory_iterator(dir))
            EXPECT_NE("fora.txt", e.path().filename()) << e.path();
    }
}

// The names the library gives its own files beside the user's (the journals' folder, files written
// beside their targets) are refused as names that leave their folder, with a box that says they are
// the program's own: the next use of the folder would act on them.
TEST_F(ActualitzacioKXZ, TheLibrarysOwnNamesAreRefused)
{
    // The number in the second line, 2147483632, is 7ffffff0 in hexadecimal, the same as in the
    // journal names below, and the last line names the notes.txt that each round creates.
    const char diari[] = "KeraXon journal 1\nP 2147483632 1\nN notes.txt\n";
    EscriuFitxer(dir / "f/diari", std::string(diari));
    EscriuFitxer(dir / "f/impostor", std::string("impostor"));
    // The rows differ in target folder, letter case, separator and depth, so a comparison that is
    // exact, knows only the backslash or looks at the first part alone would let some of them
    // through.
    const struct
    {
        fs::path *carpeta;
        std::vector<std::string> noms; // the first is refused, and stops the update
    } casos[] = {
        {&prog, {"~kxjournal\\7ffffff0-1.journal", "~kxjournal\\7ffffff0-1\\precious.dbf"}},
        {&pal, {"Palettes\\~KXJournal/7ffffff0-1.journal", "Palettes\\~KXJournal/7ffffff0-1/precious.dbf"}},
        {&sim, {"Symbols\\~Kx1F_3.tmp"}},
        {&prog, {"docs\\sub\\~kx7ffffff0_1"}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.noms[0]);
        KxGravadoraBuida();
        const fs::path &carpeta = *c.carpeta;
        // Real files with the names the journal and its companion refer to, so that any action on
        // them would show as changed content.
        EscriuFitxer(carpeta / "notes.txt", std::string("notes"));
        EscriuFitxer(carpeta / "precious.dbf", std::string("precious"));
        std::vector<MEMBRE_PROVA> membres;
        for (const std::string &nom : c.noms)
            membres.push_back(
                {nom, dir / (nom.find(".journal") != std::string::npos ? "f/diari" : "f/impostor")});
        Paquet(dir / "a.kxz", 12, 0, 0, membres);
        EXPECT_EQ(1, Aplica(dir / "a.kxz"));
        // One box, for the first name only: the second member of a row is not reached once the
        // update has stopped.
        EXPECT_EQ(
            std::vector<std::string>{FormataMissatge(msg_general::Membre_nom_reservat_s, c.noms[0].c_str())},
            TextsCaixes());
        // A later use of the folder finds nothing to act on.
        KxGravadoraBuida();
        EXPECT_EQ(0, ComprovaAccesFitxer(Windows(carpeta / "notes.txt").c_str(), 0));
        EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
        EXPECT_EQ("notes", Llegeix(carpeta / "notes.txt"));
        EXPECT_EQ("precious", Llegeix(carpeta / "precious.dbf"));
        // Looks through the whole tree for names starting with "~kx" in any case, so a refused
        // member that left only its folder behind would be found too.
        for (const auto &e : fs::recursive_directory_iterator(dir))
            EXPECT_FALSE(KxIgualsSenseCas1252(e.path().filename().string().substr(0, 3), "~kx")) << e.path();
    }
}

TEST_F(ActualitzacioKXZ, AMemberWithAWrongCRCStopsTheUpdate)
{
    Paquet(dir / "a.kxz", 12, 0, 0);
    Bytes b = LlegeixFitxer(dir / "a.kxz");
    // The number at byte 8 of the header is the position of the first directory entry. One bit is
    // flipped 32 bytes into that entry, which leads to the CRC message expected below.
    const uint32_t primera = U32(b, 8);
    b[primera + 32] ^= 1;
    EscriuFitxer(dir / "a.kxz", b);
    EXPECT_EQ(1, Aplica(dir / "a.kxz"));
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::CRC_descomprimit_invalid)}, TextsCaixes());
    EXPECT_EQ("absent", Llegeix(pal / "sub/a.pal"));
}

TEST_F(ActualitzacioKXZ, TheVersionFileOfAnUnpackedUpdateIsDeleted)
{
    Paquet(dir / "a.kxz", 12, 0, 0);
    // A plain unpack does not route members: all go below the one folder given, the version file
    // included, which is why that file has to be deleted afterwards.
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(dir / "tmp").c_str(), Windows(dir / "a.kxz").c_str(), 0, 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(fs::exists(dir / "tmp/INST_KX3.000"));
    // Works from the directory that the unpack returned, so it must be called before that
    // directory is freed.
    EXPECT_EQ(0, EsborraFitxerVersioActualitzacio(d));
    EXPECT_FALSE(fs::exists(dir / "tmp/INST_KX3.000"));
    EXPECT_TRUE(fs::exists(dir / "tmp/Symbols/s.sym"));
    AlliberaDirectoriKXZ(d);
}

// The prefix is compared without regard to case and must be followed by a backslash and more text.
// The name alone, a longer name such as "PalettesX" and a forward slash all give 0; a prefix of
// several levels works the same way.
TEST(DinsDirectori, PrefixFollowedByASeparator)
{
    EXPECT_EQ(1, EsDinsDirectori("Palettes\\sub\\a.pal", "Palettes"));
    EXPECT_EQ(1, EsDinsDirectori("palettes\\a.pal", "Palettes"));
    EXPECT_EQ(0, EsDinsDirectori("PalettesX\\a.pal", "Palettes"));
    EXPECT_EQ(0, EsDinsDirectori("Palettes", "Palettes"));
    EXPECT_EQ(0, EsDinsDirectori("Palettes/a.pal", "Palettes"));
    EXPECT_EQ(1, EsDinsDirectori("Maps\\FavoriteCollections\\c.kxm", "Maps\\FavoriteCollections"));
}
} // namespace

// The folders of the settings are written into below their own descriptors: a link's ".." is
// folded with the name whatever the folder's form, a link to the folder itself is a way inside
// it, a link out of it is refused.
TEST_F(ActualitzacioKXZ, LinksInAFolderOfTheSettings)
{
    const fs::path fora = dir / "fora";
    fs::create_directories(fora / "deep1/deep2");
    // Following this link and then going up leads to fora/deep1, whereas folding "deep\.." in the
    // name first leads back to the palettes folder. The position of x.pal shows which was done.
    fs::create_directory_symlink(fora / "deep1/deep2", pal / "deep");
    // A relative target is resolved from the folder holding the link, so "self" is the palettes
    // folder again.
    fs::create_directory_symlink(".", pal / "self");
    fs::create_directory_symlink(fora, pal / "defora");
    EscriuFitxer(dir / "f/bo", std::string("bo"));
    // The palettes folder given as a POSIX path.
    EstableixDirectorisActualitzacioKXZ(pal.string().c_str(), Windows(sim).c_str(), Windows(pla).c_str(), 0,
                                        nullptr);
    Paquet(dir / "a.kxz", 12, 0, 0,
           {{"Palettes\\deep\\..\\x.pal", dir / "f/bo"}, {"Palettes\\self\\y.pal", dir / "f/bo"}});
    EXPECT_EQ(0, Aplica(dir / "a.kxz"));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ("bo", Llegeix(pal / "x.pal"));
    EXPECT_EQ("bo", Llegeix(pal / "y.pal"));
    EXPECT_FALSE(fs::exists(fora / "deep1/x.pal"));

    // Keeps the second half's count of boxes apart from the first half's.
    KxGravadoraBuida();
    Paquet(dir / "b.kxz", 12, 0, 0, {{"Palettes\\defora\\z.pal", dir / "f/bo"}});
    EXPECT_EQ(1, Aplica(dir / "b.kxz"));
    const std::vector<std::string> caixes = TextsCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_NE(std::string::npos, caixes[0].find("Palettes\\defora\\z.pal")) << caixes[0];
    EXPECT_FALSE(fs::exists(fora / "z.pal"));
}
