// Pieces of the installation flow, in process: the overwrite check of program files by date, the
// read-only question, members redirected to the data folders, the search for an earlier
// installation, and a whole run over a package with a member that failed its checks.
#include "inst_kxr_fixture.h"

#include "inst_kxr/install_dialogs.h"
#include "inst_kxr/installation.h"

#include "general/file_operations.h"
#include "general/library_state.h"
#include "kxz/unpack.h"
#include "win32/version.h"

namespace insttest
{
namespace
{
// Calls the installer's functions directly and compares what they return with what the user would
// have seen. Answers are queued first with KxGravadoraDialeg or KxGravadoraResposta, the code
// under test uses them up, and the recorded dialogs and boxes are read back afterwards. The
// smaller tests pass a made-up package entry or a path, with the real files below dir/c, which the
// installer sees as drive C:. The whole runs create the installer window and pump messages until
// it quits. The installer keeps its state in globals, so a second round within one test needs
// ReiniciaInstalacio, and usually KxGravadoraBuida to count records from zero.
class FluxInstalacioTest : public InstKxrTest
{
  protected:
    void SetUp() override
    {
        InstKxrTest::SetUp();
        // The titles have to be set before a box is shown: the read-only test compares the caption
        // of its box.
        PosaTitolsInstalador(0);
        // Starts the records empty, because the tests count boxes and dialogs exactly.
        KxGravadoraBuida();
    }

    // A packaged entry dated 10/05/2020 10:00:00 of 1234 bytes.
    static ENTRADA_DIRECTORI_KXZ Entrada()
    {
        // Fields not set below stay zero or null, NomDesat among them; the overwrite check gets
        // the target's path as a separate argument.
        ENTRADA_DIRECTORI_KXZ e{};
        // The date is one decimal number, year, month, day: 20200510 is 10 May 2020.
        e.Data = 20200510;
        e.Hora = 10;
        e.Minut = 0;
        e.SegonsMeitat = 0;
        e.MidaDescomprimida = 1234;
        return e;
    }

    // The text of the only overwrite question shown, and its record.
    static std::string TextPregunta(std::vector<KX_DIALEG_GRAVAT> &d)
    {
        // The records go out through d even when their number is wrong. The text is then empty, so
        // callers assert that d has one element before they use d[0].
        d = KxGravadoraDialegs();
        std::string text;
        if (d.size() == 1)
            for (const KX_CONTROL_GRAVAT &k : d[0].inicial)
                if (k.id == ID_TEXT_SOBREESCRIURE) text = k.text;
        return text;
    }

    // A file on drive C: written now and dated `minuts` after the packaged entry.
    std::string Fitxer(const char *nom, int minuts, const std::string &contingut = "abcde") const
    {
        EscriuFitxer(dir / "c" / nom, contingut);
        const std::string cami = std::string("C:\\") + nom;
        // Minutes from zero up carry into the hour: 30 gives 10:30, 61 gives 11:01 and 300 gives
        // 15:00. The day stays the 10th, so the value must stay below 840.
        int hora = 10 + minuts / 60, minut = minuts % 60, dia = 10;
        if (minuts < 0)
        {
            // From -60 to -1 the time falls in the hour before: -30 gives 9:30, -1 gives 9:59 and
            // -60 gives 9:00.
            hora = 9;
            minut = 60 + minuts;
            dia = minuts <= -60 * 24 ? 9 : 10;
        }
        // The date is set after the contents, since writing the file would stamp it with the
        // current time.
        EXPECT_EQ(0, CanviaDataModificacioFitxer(cami.c_str(), 2020, 5, dia, hora, minut, 0));
        return cami;
    }
};
} // namespace

// A result of 1 means the file may be replaced and 0 that it is to be kept. Since the scripted
// answer is No, 0 can come only from a question that was shown, and the number of dialogs confirms
// it.
TEST_F(FluxInstalacioTest, OnlyANewerProgramFileBringsTheOverwriteQuestion)
{
    const ENTRADA_DIRECTORI_KXZ e = Entrada();
    struct CAS
    {
        int minuts; // the target's date after the packaged one; absent with INT32_MIN
        bool pregunta;
    };
    // The limits lie around 60 minutes: a target one hour newer to the minute counts as equal,
    // while 30 and 61 minutes newer both ask. So the rule is not a tolerance of up to an hour, but
    // one exact difference.
    const CAS casos[] = {{-30, false}, {0, false}, {60, false}, {-60 + 59, false},
                         {30, true},   {61, true}, {120, true}, {INT32_MIN, false}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.minuts);
        KxGravadoraBuida();
        std::string desti = "C:\\absent.exe";
        if (c.minuts != INT32_MIN) desti = Fitxer("DO32.exe", c.minuts);
        // The question is answered No.
        KxGravadoraDialeg("dialog DialegSobreEscriure");
        // Button 7 is IDNO and, in the tests below, button 6 is IDYES.
        KxGravadoraDialeg("click 7");
        EXPECT_EQ(c.pregunta ? 0 : 1, ComprovaSobreescriuFitxer(nullptr, &e, desti.c_str()));
        EXPECT_EQ(c.pregunta ? 1u : 0u, KxGravadoraDialegs().size());
    }
    // Exactly one hour earlier counts as equal too.
    KxGravadoraBuida();
    const std::string abans = Fitxer("DO32.exe", -60);
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, abans.c_str()));
    EXPECT_TRUE(KxGravadoraDialegs().empty());
}

// Accepting the dialog without choosing a button must give No, so that a user who just presses
// Enter keeps the newer file.
TEST_F(FluxInstalacioTest, TheOverwriteQuestionShowsBothFilesWithNoAsDefault)
{
    const ENTRADA_DIRECTORI_KXZ e = Entrada();
    const std::string desti = Fitxer("DO32.exe", 30);
    KxGravadoraDialeg("dialog DialegSobreEscriure");
    KxGravadoraDialeg("ok");
    EXPECT_EQ(0, ComprovaSobreescriuFitxer(nullptr, &e, desti.c_str()));
    std::vector<KX_DIALEG_GRAVAT> d;
    const std::string text = TextPregunta(d);
    ASSERT_EQ(1u, d.size());
    // The 5 bytes are the default contents "abcde" written by Fitxer and the 1234 come from
    // MidaDescomprimida. Both dates use day/month/year.
    EXPECT_EQ("Detected a newer version of the program\n\nExisting file:\n"
              "5 bytes, modified on 10/05/2020 at 10:30:00\n"
              "File to be installed:\n"
              "1234 bytes, modified on 10/05/2020 at 10:00:00\n\n"
              "Overwrite C:\\DO32.exe file?",
              text);
    EXPECT_EQ(std::vector<std::string>{"ok"}, d[0].accions);
    // The script said "ok", yet the dialog ended with IDNO: the default button is No.
    EXPECT_EQ(IDNO, d[0].resultat);
}

TEST_F(FluxInstalacioTest, ANewerTargetThatCannotBeOpenedShowsMinusOneBytes)
{
    // A folder in the place of the program: it has a date but no contents to measure.
    const ENTRADA_DIRECTORI_KXZ e = Entrada();
    fs::create_directories(dir / "c" / "DO32.exe");
    // The folder borrows its date from a file dated 10:30, so it is newer than the package by 30
    // minutes and brings the question.
    Fitxer("model.exe", 30);
    fs::last_write_time(dir / "c" / "DO32.exe", fs::last_write_time(dir / "c" / "model.exe"));
    KxGravadoraDialeg("dialog DialegSobreEscriure");
    KxGravadoraDialeg("click 6");
    // Yes gives 1 even though a folder stands there: the check reports the user's decision, and a
    // copy that cannot be made is a matter for a later step.
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, "C:\\DO32.exe"));
    std::vector<KX_DIALEG_GRAVAT> d;
    const std::string text = TextPregunta(d);
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("Detected a newer version of the program\n\nExisting file:\n"
              "-1 bytes, modified on 10/05/2020 at 10:30:00\n"
              "File to be installed:\n"
              "1234 bytes, modified on 10/05/2020 at 10:00:00\n\n"
              "Overwrite C:\\DO32.exe file?",
              text);
    // The question is the only thing the user sees.
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// Button 680 answers yes and 681 no for the files that follow. The remembered answer replaces the
// question, not the date comparison, which still comes first.
TEST_F(FluxInstalacioTest, AnswersForAllFilesLastAndApplyOnlyToNewerFiles)
{
    const ENTRADA_DIRECTORI_KXZ e = Entrada();
    const std::string nou = Fitxer("DO32.exe", 30), vell = Fitxer("KERAV.exe", -30);
    KxGravadoraDialeg("dialog DialegSobreEscriure");
    KxGravadoraDialeg("click 680");
    // From here the script has no more answers, so the count of one dialog below shows that the
    // stored answer was used for both later calls.
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, nou.c_str()));
    EXPECT_EQ(1u, SiATotSobreescriure);
    // No more questions: the same file again (as after a return to the folder choice), another.
    const std::string altre = Fitxer("DOZIREZU.exe", 300);
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, nou.c_str()));
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, altre.c_str()));
    EXPECT_EQ(1u, KxGravadoraDialegs().size());

    // Drops the remembered yes; otherwise the dialog scripted next would not be shown and nou
    // would be replaced.
    ReiniciaInstalacio();
    KxGravadoraBuida();
    KxGravadoraDialeg("dialog DialegSobreEscriure");
    KxGravadoraDialeg("click 681");
    EXPECT_EQ(0, ComprovaSobreescriuFitxer(nullptr, &e, nou.c_str()));
    EXPECT_EQ(0, ComprovaSobreescriuFitxer(nullptr, &e, altre.c_str()));
    // An older file or none at all is still replaced: another folder can be installed into.
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, vell.c_str()));
    EXPECT_EQ(1, ComprovaSobreescriuFitxer(nullptr, &e, "C:\\absent.exe"));
    EXPECT_EQ(1u, KxGravadoraDialegs().size());
}

// The result has the opposite sense to ComprovaSobreescriuFitxer: here 0 means go on with the copy
// and 1 means skip the file. Mixing them up would overwrite what the user declined.
TEST_F(FluxInstalacioTest, AReadOnlyTargetIsReplacedOnlyAfterYes)
{
    EscriuFitxer(dir / "c" / "ro.dat", "old");
    EscriuFitxer(dir / "c" / "rw.dat", "old");
    fs::permissions(dir / "c" / "ro.dat",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // A writable file or none: no question.
    EXPECT_EQ(0, ConfirmaSobreescriuLectura(nullptr, "C:\\rw.dat"));
    EXPECT_EQ(0, ConfirmaSobreescriuLectura(nullptr, "C:\\absent.dat"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // No is the default answer: the file is skipped and stays read-only.
    EXPECT_EQ(1, ConfirmaSobreescriuLectura(nullptr, "C:\\ro.dat"));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ("C:\\ro.dat is a read-only file.\nOverwrite C:\\ro.dat file?", caixes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), caixes[0].estil);
    EXPECT_EQ("KeraXon Map Reader setup", caixes[0].titol);
    EXPECT_EQ(fs::perms::none, fs::status(dir / "c" / "ro.dat").permissions() & fs::perms::owner_write);
    // The answer must be queued before the call, because the box is answered while the function
    // runs.
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, ConfirmaSobreescriuLectura(nullptr, "C:\\ro.dat"));
    // Yes also makes the file writable, so that the copy that follows can open it. After No the
    // same bit was still clear.
    EXPECT_NE(fs::perms::none, fs::status(dir / "c" / "ro.dat").permissions() & fs::perms::owner_write);
}

// On a match the part of the stored name after the subfolder is appended to the data folder and
// the result is 1: "palettes\Sub\b.pal" loses "palettes" and becomes "D:\Pal\Sub\b.pal". Otherwise
// the result is 0 and the path passed in is left as it was.
TEST_F(FluxInstalacioTest, MembersBelowADataSubFolderGoToThatFolder)
{
    struct CAS
    {
        const char *desat;
        const char *dades;
        const char *subdirectori;
        int resultat;
        const char *desti;
    };
    // The comparison ignores case and must end at a backslash, so "MapsX" does not count as
    // "Maps"; a name with nothing after the subfolder is refused too. The same collection member
    // goes to either of two places, depending on the pair passed: "Maps" keeps
    // "FavoriteCollections" in the path, the longer subfolder drops it.
    const CAS casos[] = {
        {"Palettes\\a.pal", "D:\\Pal", "Palettes", 1, "D:\\Pal\\a.pal"},
        {"palettes\\Sub\\b.pal", "D:\\Pal", "Palettes", 1, "D:\\Pal\\Sub\\b.pal"},
        {"Maps\\FavoriteCollections\\x.kxm", "D:\\Coll", "Maps\\FavoriteCollections", 1, "D:\\Coll\\x.kxm"},
        {"Maps\\FavoriteCollections\\x.kxm", "D:\\Maps", "Maps", 1, "D:\\Maps\\FavoriteCollections\\x.kxm"},
        {"MapsX\\y.kxm", "D:\\Maps", "Maps", 0, "C:\\Suite\\MapsX\\y.kxm"},
        {"Maps\\", "D:\\Maps", "Maps", 0, "C:\\Suite\\MapsX\\y.kxm"},
        {"Maps", "D:\\Maps", "Maps", 0, "C:\\Suite\\MapsX\\y.kxm"},
        {"DO32.exe", "D:\\Maps", "Maps", 0, "C:\\Suite\\MapsX\\y.kxm"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.desat);
        ENTRADA_DIRECTORI_KXZ e{};
        // The name is a string literal behind the cast, so the function may read it but must not
        // write to it.
        e.NomDesat = const_cast<char *>(c.desat);
        // Starts with a path that fits none of the matching cases, so that both a rewrite and an
        // untouched buffer show. It has the full MIDA_CAMI size because the function writes into
        // it.
        char desti[MIDA_CAMI] = "C:\\Suite\\MapsX\\y.kxm";
        EXPECT_EQ(c.resultat, CopiaFitxerADirectoriDades(desti, &e, c.dades, c.subdirectori));
        EXPECT_STREQ(c.desti, desti);
    }
}

// The USER folder decides: with it the result is 2, with DO32.exe alone it is 1, and with neither
// it is 0. The second argument chooses the reports: 2 shows a box when an installation is found, 1
// when there is none, and 0 shows nothing.
TEST_F(FluxInstalacioTest, AnEarlierInstallationIsReportedWithItsFiles)
{
    EscriuFitxer(dir / "c" / "Both" / "DO32.exe", "12345678");
    ASSERT_EQ(0, CanviaDataModificacioFitxer("C:\\Both\\DO32.exe", 2021, 3, 4, 5, 6, 7));
    fs::create_directories(dir / "c" / "Both" / "USER");
    fs::create_directories(dir / "c" / "User" / "USER");
    EscriuFitxer(dir / "c" / "Prog" / "DO32.exe", "x");
    fs::create_directories(dir / "c" / "None");

    EXPECT_EQ(2, ComprovaInstalacioExistent("C:\\Both", 2));
    EXPECT_EQ(2, ComprovaInstalacioExistent("C:\\User", 2));
    EXPECT_EQ(1, ComprovaInstalacioExistent("C:\\Prog", 2));
    EXPECT_EQ(0, ComprovaInstalacioExistent("C:\\None", 2));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    // Four calls gave two boxes: a program file without a USER folder is not reported.
    ASSERT_EQ(2u, caixes.size());
    // Seconds in pairs, as DOS dates keep them. Each path ends its line, also the folder's,
    // which has no size line under it.
    EXPECT_EQ("The program detects a registered version of KeraXon. Found files:\n\nC:\\Both\\DO32.exe\n"
              "8 bytes, modified on 04/03/2021 at 05:06:06\n\nC:\\Both\\USER\n\n\n"
              "The installation is not possible in this directory.",
              caixes[0].text);
    // The icon is masked out because the other style bits are not part of this check.
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), caixes[0].estil & MB_ICONMASK);
    EXPECT_EQ("The program detects a registered version of KeraXon. Found file:\n\nC:\\User\\USER\n\n\n"
              "The installation is not possible in this directory.",
              caixes[1].text);

    // Silent, and the mode that says when there is none.
    KxGravadoraBuida();
    EXPECT_EQ(2, ComprovaInstalacioExistent("C:\\Both", 0));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    EXPECT_EQ(0, ComprovaInstalacioExistent("C:\\None", 1));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(
        "The program does not detect a registered version of KeraXon.\n\nThe installation is not possible in "
        "this directory.",
        KxGravadoraCaixes()[0].text);

    DATA_MIDA_FITXER d{};
    EXPECT_EQ(0, DonaDataIMidaFitxer("C:\\Both\\DO32.exe", &d));
    EXPECT_EQ(8, d.mida);
    EXPECT_EQ(2021, d.any);
    // The file was dated with 7 seconds, which become 6 when kept in steps of two.
    EXPECT_EQ(6, d.segon);
    // A folder is refused just like a missing file, with 1.
    EXPECT_EQ(1, DonaDataIMidaFitxer("C:\\Both\\USER", &d));
    EXPECT_EQ(1, DonaDataIMidaFitxer("C:\\Both\\absent", &d));
}

// The failure is staged by hand: the package is unpacked properly and one entry is then marked as
// failed before the installer window starts its work.
TEST_F(FluxInstalacioTest, AMemberThatFailedItsChecksIsNotInstalledAndTheRunIsNotASuccess)
{
    PreparaPaquet({{"DO32.exe", "main program"},
                   {"KeraV.exe", "table browser"},
                   {"Palettes\\a.pal", "palette"},
                   {"KeraXon.par", "[KeraXon]\r\nA=1\r\n"}});
    DirectoriDescomprimit = DescomprimeixArxiuIncrustat(&DirTemporal);
    ASSERT_NE(nullptr, DirectoriDescomprimit);
    // The table browser failed its check when it was unpacked; a file of an earlier run lies
    // where it would have been written.
    bool marcat = false;
    for (uint32_t i = 0; i < DirectoriDescomprimit->nEntrades; ++i)
    {
        // Taken by reference, so that the mark lands in the directory the installer will read.
        ENTRADA_DIRECTORI_KXZ &e = DirectoriDescomprimit->Entrada[i];
        if (strcmp(e.NomDesat, "KeraV.exe") != 0) continue;
        e.Extret = 0;
        // The entry's mark and the directory's count change together, as a failed member has to
        // appear in both.
        DirectoriDescomprimit->nEntradesFallides++;
        marcat = true;
    }
    ASSERT_TRUE(marcat);
    // If the installer went by the presence of a file in the temporary folder instead of the
    // entry's mark, it would install this one.
    EscriuFitxer(Temporal() / "KeraV.exe", "stale");
    // These globals hold allocated strings, so they get copies from strdup instead of literals,
    // and the old program folder is freed before its pointer is replaced.
    DirInstalacio = strdup("C:\\KeraXon");
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup((Windows(dir / "prog") + "\\").c_str());
    for (const char *l :
         {"dialog DialegTipusInstalacio", "click 700", "dialog DialegDirectoriInstalacio", "ok"})
        KxGravadoraDialeg(l);

    HWND f = CreaFinestraInstalador(nullptr, nullptr, SW_SHOWNORMAL);
    ASSERT_NE(nullptr, f);
    MSG m{};
    // The installation happens while messages are dispatched, with the dialogs answered from the
    // script. The loop ends on WM_QUIT, where GetMessage returns 0, and also on an error, where it
    // returns -1.
    while (GetMessage(&m, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    const fs::path programa = dir / "c" / "KeraXon";
    const Bytes principal = LlegeixFitxer(programa / "DO32.exe");
    EXPECT_EQ("main program", std::string(principal.begin(), principal.end()));
    EXPECT_TRUE(fs::exists(programa / "Palettes" / "a.pal"));
    EXPECT_FALSE(fs::exists(programa / "KeraV.exe"));
    std::vector<std::string> textos = TextsCaixes();
    ASSERT_FALSE(textos.empty());
    // The verdict must be the last box, since earlier ones may report single files.
    EXPECT_EQ("Unfinished installation.", textos.back());
    EXPECT_EQ(textos.end(), std::find(textos.begin(), textos.end(), "Installation successful."));
    // The rest of the installation was written: the parameter file has its folders.
    std::string par;
    for (uint8_t b : LlegeixFitxer(programa / "KeraXon.par"))
        par += static_cast<char>(b);
    EXPECT_NE(std::string::npos, par.find("PalDir=Palettes")) << par;
}
// Each case sets a made-up system version, runs the installer as far as the folder dialog, cancels
// there and compares the complete list of boxes.
TEST_F(FluxInstalacioTest, OldSystemsAreWarnedAndTheInstallationGoesOn)
{
    struct CAS
    {
        DWORD plataforma, major, minor;
        std::vector<std::string> avisos;
    };
    const std::string sense32 = "This program needs a 32-bit Windows system, and none has been detected.";
    const std::string descarrega = "The Win32s extension can be downloaded from Microsoft's web site.";
    // Under Win32s the version must be at least 1.3: 1.2 and 0.9 get one warning each and 1.3 gets
    // none. The first platform gets two boxes, the second repeating the first with the download
    // advice. Windows NT 10.0 passes silently.
    const CAS casos[] = {
        {10000, 3, 1, {sense32, sense32 + "\n\n" + descarrega}},
        {VER_PLATFORM_WIN32s,
         1,
         2,
         {"Win32s version 1.2 has been detected. Please, install version 1.3 of Win32s.\n\n" + descarrega}},
        {VER_PLATFORM_WIN32s,
         0,
         9,
         {"Win32s version 0.9 has been detected. Please, install version 1.3 of Win32s.\n\n" + descarrega}},
        {VER_PLATFORM_WIN32s, 1, 3, {}},
        {VER_PLATFORM_WIN32_NT, 10, 0, {}},
    };
    if (!DirTemporal) DirTemporal = DonaDirectoriTemporal();
    DirInstalacio = strdup("C:\\KeraXon");
    for (const CAS &c : casos)
    {
        // Packs the case into one number for the failure message: Win32s is platform 0, so version
        // 1.2 shows as 12, and NT 10.0, platform 2, shows as 300.
        SCOPED_TRACE(c.plataforma * 100 + c.major * 10 + c.minor);
        KxGravadoraBuida();
        // State from the previous case would otherwise carry over into this run.
        ReiniciaInstalacio();
        for (const char *l :
             {"dialog DialegTipusInstalacio", "click 700", "dialog DialegDirectoriInstalacio", "cancel"})
            KxGravadoraDialeg(l);
        HWND f = CreaFinestraInstalador(nullptr, nullptr, SW_SHOWNORMAL);
        ASSERT_NE(nullptr, f);
        // The version has to be changed between creating the window and pumping messages, since
        // the check that reads it runs inside the loop.
        VersioSistema->dwPlatformId = c.plataforma;
        VersioSistema->dwMajorVersion = c.major;
        VersioSistema->dwMinorVersion = c.minor;
        MSG m{};
        while (GetMessage(&m, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        // Comparing whole lists also catches a surplus warning or a wrong order; a system that
        // passes leaves just the closing box.
        std::vector<std::string> esperats = c.avisos;
        esperats.push_back("Unfinished installation.");
        EXPECT_EQ(esperats, TextsCaixes());
        // The folder dialog came after the warnings.
        EXPECT_EQ(2u, KxGravadoraDialegs().size());
    }
}

// The installation folder is C:\KeraXon, where nothing lies, so C:\Reg can be found only through
// the registry: the .kxm extension leads to KeraXon.Mapa, and its open command names the program.
TEST_F(FluxInstalacioTest, TheProgramThatOpensMapsPointsToAnEarlierInstallation)
{
    // The path is quoted and followed by an argument, so the installer has to cut both away to get
    // the folder C:\Reg.
    const char ordre[] = "\"C:\\Reg\\DO32.exe\" \"%1\"";
    // The length 12 is that of "KeraXon.Mapa" without its terminating null, as strlen gives it for
    // the command below.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, ".kxm", REG_SZ, "KeraXon.Mapa", 12));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, "KeraXon.Mapa\\shell\\open\\command", REG_SZ,
                                         ordre, static_cast<DWORD>(strlen(ordre))));
    EscriuFitxer(dir / "c" / "Reg" / "DO32.exe", "registered");
    // Without this folder DO32.exe alone would not count as a registered installation.
    fs::create_directories(dir / "c" / "Reg" / "USER");
    if (!DirTemporal) DirTemporal = DonaDirectoriTemporal();
    DirInstalacio = strdup("C:\\KeraXon");
    HWND f = CreaFinestraInstalador(nullptr, nullptr, SW_SHOWNORMAL);
    ASSERT_NE(nullptr, f);
    MSG m{};
    while (GetMessage(&m, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Not going on is the default answer.
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    // The question and the closing box. No answer was queued, so the first one fell to its
    // default.
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ(
        "This program detects a registered version of KeraXon in C:\\Reg directory.\n"
        "This reader has no more functions than the last version of KeraXon, but it has many limitations.\n"
        "Later upgrades can be obtained from the KeraXon update service.\n"
        "The first time you use it, please set up your favorite map collections.\n\n"
        "Continue? (NOT CONTINUE recommended).",
        caixes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), caixes[0].estil);
    EXPECT_EQ(IDNO, caixes[0].resultat);
    EXPECT_EQ("Unfinished installation.", caixes[1].text);
    // The question comes before the dialog for the type of installation, so declining it means
    // that no dialog opens.
    EXPECT_TRUE(KxGravadoraDialegs().empty());
}

} // namespace insttest
