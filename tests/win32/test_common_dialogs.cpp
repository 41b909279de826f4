/*
 * Drives the open, save and folder dialogs with no one at the screen and checks what each call
 * returns and what it leaves in the caller's buffers. Most cases queue answers as text lines first
 * and then make the call, which uses them up in order until one is accepted, a cancel arrives or
 * none is left that it can use. The recorder keeps what each dialog was given and how every answer
 * fared, and the cases read that back afterwards. Answers, recorded dialogs and message boxes are
 * state of the whole process, so the fixture resets them around each case. Other cases take the
 * answers from a script file or from standard input instead.
 */
#include "files_fixture.h"

#include "win32/common_dialogs.h"
#include "win32/notices.h"
#include "win32/shell_browse.h"
#include "win32/ui.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using kxfitxers::Escriu;
namespace fs = std::filesystem;

// Pairs of description and pattern, each ended by a null. The literal's own closing null follows
// the last written one and makes the double null that ends the list, so a new pair must also end
// in \0.
const char kFiltre[] = "Relationships files (*.rel)\0*.rel\0dBASE table (*.dbf)\0*.dbf\0";

// Gives each case a small tree under Q:\data and a filled-in record that it changes only where it
// differs. A case that makes several calls carries over what the last one wrote into the record
// and its buffers.
class DialegsComuns : public kxfitxers::EntornFitxers
{
  protected:
    // Both input and output: the name in it when a dialog opens is the starting name, and the
    // accepted path replaces it.
    char fitxer[260] = "";
    char titol_fitxer[64] = "";
    OPENFILENAME ofn{};

    // The base class goes first because the files below are written under the folder it prepares,
    // and the resets come before any case can queue an answer.
    void SetUp() override
    {
        EntornFitxers::SetUp();
        KxReiniciaFinestres();
        KxReiniciaDialegsComuns();
        Escriu(q / "data" / "roads.rel", "x");
        Escriu(q / "data" / "sub" / "inner.rel", "x");
        Escriu(q / "data" / "t.dbf", "x");
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFiltre;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = fitxer;
        ofn.nMaxFile = sizeof fitxer;
        ofn.lpstrFileTitle = titol_fitxer;
        ofn.nMaxFileTitle = sizeof titol_fitxer;
        ofn.lpstrInitialDir = "Q:\\data";
        ofn.lpstrTitle = "Open REL file";
        // With these flags a name must belong to an existing file in an existing folder; cases
        // that want a new name clear them.
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        ofn.lpstrDefExt = "rel";
    }
    // Drops answers a case left unused, which the next case's first dialog would otherwise take.
    void TearDown() override
    {
        KxReiniciaDialegsComuns();
        KxReiniciaFinestres();
        EntornFitxers::TearDown();
    }

    // The last dialog shown, as a copy that later calls don't change. EXPECT_FALSE doesn't stop
    // the case, so the empty list is tested again before back(), which would be undefined on it.
    KX_DIALEG_COMU_GRAVAT Darrer() const
    {
        std::vector<KX_DIALEG_COMU_GRAVAT> d = KxGravadoraDialegsComuns();
        EXPECT_FALSE(d.empty());
        return d.empty() ? KX_DIALEG_COMU_GRAVAT() : d.back();
    }
};

TEST_F(DialegsComuns, OpenTakesTheAnswerRelativeToItsFolder)
{
    // Queued before the call, since GetOpenFileName returns only when the dialog is over.
    KxGravadoraDialegComu("file roads");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_STREQ("Q:\\data\\roads.rel", fitxer) << "the default extension added";
    // "Q:\data\" takes positions 0 to 7, so the name starts at 8; "roads." takes six more, so the
    // extension starts at 14, after the dot.
    EXPECT_EQ(8, ofn.nFileOffset);
    EXPECT_EQ(14, ofn.nFileExtension);
    EXPECT_STREQ("roads.rel", titol_fitxer);
    EXPECT_EQ(1u, ofn.nFilterIndex);
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);

    KX_DIALEG_COMU_GRAVAT g = Darrer();
    EXPECT_EQ("open", g.tipus);
    EXPECT_EQ("Open REL file", g.titol);
    EXPECT_EQ("Q:\\data", g.carpeta);
    EXPECT_EQ(
        (std::vector<std::string>{"Relationships files (*.rel)", "*.rel", "dBASE table (*.dbf)", "*.dbf"}),
        g.filtres);
    EXPECT_EQ(1u, g.index_filtre);
    // OFN_HIDEREADONLY 0x4, OFN_PATHMUSTEXIST 0x800 and OFN_FILEMUSTEXIST 0x1000, as SetUp set
    // them.
    EXPECT_EQ(0x1804u, g.flags);
    EXPECT_EQ((std::vector<std::string>{"file roads"}), g.respostes);
    EXPECT_EQ("Q:\\data\\roads.rel", g.resultat);
    EXPECT_TRUE(g.acceptat);

    // The next dialog starts from the folder of the name it is given, and the file type chosen
    // comes back.
    ofn.lpstrInitialDir = nullptr;
    ofn.nFilterIndex = 0;
    // Picks the second type along with the name. The extension dbf is not the default rel, which
    // is what raises OFN_EXTENSIONDIFFERENT below.
    KxGravadoraDialegComu("file filter 2 t.dbf");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\t.dbf", fitxer);
    EXPECT_EQ(2u, ofn.nFilterIndex);
    EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    g = Darrer();
    EXPECT_EQ("Q:\\data\\roads.rel", g.inicial);
    EXPECT_EQ("Q:\\data", g.carpeta);
    EXPECT_EQ(1u, g.index_filtre) << "an index of 0 shows the first type";
    EXPECT_EQ("Open REL file", g.titol);
}

TEST_F(DialegsComuns, AnswersTheDialogWouldNotTakeAreRefused)
{
    // One call goes through all eight: a refused answer leaves the dialog open for the next. Only
    // two file types exist, so filter 3 is out of range. "file sub" names a folder, so it is
    // listed as refused yet moves the dialog there, and inner.rel is then found in Q:\data\sub.
    for (const char *l : {"file missing.rel", "file a*.rel", "file Q:\\nofolder\\x.rel",
                          "file filter 3 roads.rel", "file", "file R:\\x.rel", "file sub", "file inner.rel"})
        KxGravadoraDialegComu(l);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\sub\\inner.rel", fitxer) << "the folder answered became the dialog's";
    EXPECT_EQ((std::vector<std::string>{"refused: file missing.rel", "refused: file a*.rel",
                                        "refused: file Q:\\nofolder\\x.rel",
                                        "refused: file filter 3 roads.rel", "refused: file",
                                        "refused: file R:\\x.rel", "refused: file sub", "file inner.rel"}),
              Darrer().respostes);

    // Without the flags a file that does not exist is taken, as a name to create.
    ofn.Flags = 0;
    KxGravadoraDialegComu("file Q:\\data\\new");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\new.rel", fitxer);
    ofn.lpstrDefExt = nullptr;
    KxGravadoraDialegComu("file Q:\\data\\new");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\new", fitxer);
    // "Q:\data\new" has 11 characters, so the offset points at the closing null.
    EXPECT_EQ(11, ofn.nFileExtension) << "no extension: the end of the text";
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
}

TEST_F(DialegsComuns, CancelAndNobodyToAnswer)
{
    // A known name, so that a cancel that touched the buffer would show.
    strcpy(fitxer, "Q:\\data\\roads.rel");
    KxGravadoraDialegComu("cancel");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // A cancel and an error both return FALSE; only a code of 0 here tells the cancel apart.
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_STREQ("Q:\\data\\roads.rel", fitxer) << "the buffer is left as it was";
    EXPECT_FALSE(Darrer().sense_resposta);

    // An answer meant for the folder browser is left for it.
    KxGravadoraDialegComu("folder Q:\\data");
    // The waiting line is of another kind, so the save dialog leaves it in the queue and ends as
    // unanswered. SHBrowseForFolder then finds it still there.
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_TRUE(Darrer().sense_resposta);
    EXPECT_EQ("save", Darrer().tipus);
    BROWSEINFO bi{};
    LPITEMIDLIST llista = SHBrowseForFolder(&bi);
    ASSERT_NE(llista, nullptr);
    ILFree(llista);

    KxTriaBackendUI(KX_UI_DEFECTE);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
}

TEST_F(DialegsComuns, SaveAsksBeforeReplacingAFile)
{
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    ofn.lpstrTitle = nullptr;
    // Answers to message boxes are given apart from answers to dialogs. This No belongs to the
    // question about roads.rel, and the dialog then stays open for the next name.
    KxGravadoraResposta(IDNO);
    KxGravadoraDialegComu("file roads.rel");
    KxGravadoraDialegComu("file Q:\\nofolder\\x.rel");
    KxGravadoraDialegComu("file other");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\other.rel", fitxer);
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    // The name in the missing folder is refused for its path before any question, and other.rel
    // does not exist yet.
    ASSERT_EQ(1u, caixes.size()) << "only the existing file is asked for";
    EXPECT_EQ("Q:\\data\\roads.rel already exists.\nDo you want to replace it?", caixes[0].text);
    EXPECT_EQ("Save As", caixes[0].titol);
    EXPECT_EQ(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, caixes[0].estil);
    EXPECT_EQ((std::vector<std::string>{"refused: file roads.rel", "refused: file Q:\\nofolder\\x.rel",
                                        "file other"}),
              Darrer().respostes);

    KxGravadoraResposta(IDYES);
    KxGravadoraDialegComu("file roads.rel");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\roads.rel", fitxer);

    ofn.Flags = 0;
    KxGravadoraDialegComu("file roads.rel");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    // The recorder still holds the boxes of the earlier calls: one answered No, one answered Yes,
    // and none added by this call.
    EXPECT_EQ(2u, KxGravadoraCaixes().size()) << "no question without the flag";
}

TEST_F(DialegsComuns, ErrorsOfTheRecord)
{
    // Each row spoils one thing in an otherwise good record and names the error expected for it.
    struct Cas
    {
        DWORD mida;
        DWORD flags;
        bool fitxer;
        DWORD error;
    } casos[] = {
        {0, 0, true, CDERR_STRUCTSIZE},
        {sizeof(OPENFILENAME) + 4, 0, true, CDERR_STRUCTSIZE},
        {sizeof(OPENFILENAME), OFN_ENABLEHOOK, true, CDERR_NOHOOK},
        {sizeof(OPENFILENAME), OFN_ENABLETEMPLATE, true, CDERR_INITIALIZATION},
        {sizeof(OPENFILENAME), OFN_ALLOWMULTISELECT, true, CDERR_INITIALIZATION},
        {sizeof(OPENFILENAME), 0, false, CDERR_INITIALIZATION},
    };
    // One answer for the whole loop: no failing call may use it up, which the good call after the
    // loop proves by succeeding.
    KxGravadoraDialegComu("file roads.rel");
    for (const Cas &c : casos)
    {
        // A copy, so that the fixture's record stays good for the calls after the loop.
        OPENFILENAME o = ofn;
        o.lStructSize = c.mida;
        o.Flags = c.flags;
        if (!c.fitxer) o.lpstrFile = nullptr;
        EXPECT_FALSE(GetOpenFileName(&o)) << c.error;
        EXPECT_EQ(c.error, CommDlgExtendedError());
    }
    EXPECT_TRUE(KxGravadoraDialegsComuns().empty()) << "no dialog was shown";
    EXPECT_TRUE(GetOpenFileName(&ofn)) << "and the answer waits for the next one";

    // The sizes of the record that are taken.
    for (DWORD mida : {static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400), 76u, 88u})
    {
        ofn.lStructSize = mida;
        KxGravadoraDialegComu("file roads.rel");
        EXPECT_TRUE(GetOpenFileName(&ofn)) << mida;
    }

    // A buffer too small receives the size it needs.
    KxGravadoraDialegComu("file roads.rel");
    // Fills the buffer with a marker and then empties the name, so the call sees no starting name
    // while any byte written too far can be noticed.
    memset(fitxer, 'z', sizeof fitxer);
    fitxer[0] = '\0';
    ofn.nMaxFile = 10;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(FNERR_BUFFERTOOSMALL, CommDlgExtendedError());
    // "Q:\data\roads.rel" is 17 characters and the null makes 18; the size is stored in the first
    // two bytes, low byte first.
    EXPECT_EQ(18, static_cast<unsigned char>(fitxer[0]) | static_cast<unsigned char>(fitxer[1]) << 8);
    EXPECT_EQ('z', fitxer[10]) << "nothing past the buffer";

    // After the error a good dialog clears it.
    ofn.nMaxFile = sizeof fitxer;
    KxGravadoraDialegComu("cancel");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
}

TEST_F(DialegsComuns, TheScriptAnswersInUtf8)
{
    fs::path guio = dir / "guio.txt";
    Escriu(guio, "# answers\nfile Q:\\data\\r\xC3\xA0.rel\ncancel\nbox IDYES\nfolder sub\n");
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    // The name in the script belongs to no file, so the must-exist flags have to go.
    ofn.Flags = 0;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The two UTF-8 bytes C3 A0 of the script reach the program as the single Windows-1252 byte
    // E0.
    EXPECT_STREQ("Q:\\data\\r\xE0.rel", fitxer);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_FALSE(GetSaveFileName(&ofn)) << "the next line is for a box";
    // The second button, No, is the default, so Yes can only come from the script line the save
    // dialog left in place.
    EXPECT_EQ(IDYES, MessageBox(nullptr, "?", "t", MB_YESNO | MB_DEFBUTTON2));

    BROWSEINFO bi{};
    LPITEMIDLIST arrel = ILCreateFromPath("Q:\\data");
    ASSERT_NE(arrel, nullptr);
    // "folder sub" is relative, and resolves against this root.
    bi.pidlRoot = arrel;
    LPITEMIDLIST llista = SHBrowseForFolder(&bi);
    char cami[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(llista, cami));
    EXPECT_STREQ("Q:\\data\\sub", cami);
    ILFree(llista);
    ILFree(arrel);
}

TEST_F(DialegsComuns, TheConsoleReadsAName)
{
    fs::path entrada = dir / "entrada.txt";
    Escriu(entrada, "roads\n\nQ:\\data\\sub\n");
    // Must come before the first read. The calls below share one position in the input, so each
    // continues at the line after the last one used.
    ASSERT_NE(freopen(entrada.c_str(), "r", stdin), nullptr);
    KxTriaBackendUI(KX_UI_CONSOLA);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ("Q:\\data\\roads.rel", fitxer);
    EXPECT_FALSE(GetOpenFileName(&ofn)) << "an empty line cancels";

    // The browser: a folder, then OK on it.
    BROWSEINFO bi{};
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST llista = SHBrowseForFolder(&bi);
    char cami[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(llista, cami));
    EXPECT_STREQ("Q:\\data\\sub", cami);
    ILFree(llista);
    EXPECT_FALSE(GetOpenFileName(&ofn)) << "the end of the input: nobody answers";
}

// ---- item lists and the folder browser ----

TEST_F(DialegsComuns, ItemListsHoldPaths)
{
    fs::create_directories(unc / "srv" / "share" / "dir");
    struct Cas
    {
        const char *cami, *esperat;
    } casos[] = {
        {"Q:\\data\\roads.rel", "Q:\\data\\roads.rel"},
        {"q:/DATA/SUB/", "Q:\\data\\sub"}, // the names as their folders hold them
        {"Q:\\", "Q:\\"},
        {"\\\\srv\\share\\dir", "\\\\srv\\share\\dir"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},
    };
    for (const Cas &c : casos)
    {
        LPITEMIDLIST l = ILCreateFromPath(c.cami);
        ASSERT_NE(l, nullptr) << c.cami;
        // Starts as "x" so that a call that reports success without writing the path is caught.
        char cami[MAX_PATH] = "x";
        EXPECT_TRUE(SHGetPathFromIDList(l, cami)) << c.cami;
        EXPECT_STREQ(c.esperat, cami);
        CoTaskMemFree(l);
    }
    EXPECT_EQ(nullptr, ILCreateFromPath("Q:\\data\\missing"));
    EXPECT_EQ(nullptr, ILCreateFromPath(nullptr));

    // A list with no items, just the zero size that ends it.
    BYTE buida[2] = {0, 0};
    char cami[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(buida), cami)) << "the computer";
    EXPECT_STREQ("", cami);
    // The size of 6 counts its own two bytes and the four after it, and a zero size closes the
    // list. The sizes are sound, so it is the content that is refused.
    BYTE estranya[] = {6, 0, 'Z', 'a', 'b', 0, 0, 0};
    EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(estranya), cami));
    // Here the size of 5 ends the item right after the colon, so its text has no null inside the
    // item; reading on for one would leave the item.
    BYTE sense_nul[] = {5, 0, 'R', 'Q', ':', 0, 0};
    EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(sense_nul), cami));
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, cami));
}

// What a test and its callback share through lParam: the test sets the starting folder, the
// callback adds the events and the window. It must outlive the SHBrowseForFolder call.
struct Registre
{
    std::vector<std::string> fets;
    std::string inicial;
    HWND finestra = nullptr;
};

// Behaves as a program's callback: selects a folder at the start, shows the selected path as
// status text and allows OK only for a file-system folder whose name is not "locked".
int CALLBACK ProcNavega(HWND h, UINT m, LPARAM l, LPARAM dades)
{
    // The browser hands back bi.lParam with every message, which spares the callback any global
    // state.
    Registre *r = reinterpret_cast<Registre *>(dades);
    r->finestra = h;
    if (m == BFFM_INITIALIZED)
    {
        // Noted before the selection is set, since setting it brings a BFFM_SELCHANGED that must
        // be listed after "init".
        r->fets.push_back("init");
        // TRUE says that the last argument is a path and not an item list.
        if (!r->inicial.empty())
            SendMessage(h, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(r->inicial.c_str()));
    }
    else if (m == BFFM_SELCHANGED)
    {
        char cami[MAX_PATH];
        bool fs = SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(l), cami);
        r->fets.push_back(std::string("sel ") + (fs ? cami : "(none)"));
        size_t n = fs ? strlen(cami) : 0;
        // "\locked" has 7 characters, and the length test keeps the pointer from going before the
        // start of a shorter path. "Q:\data\locked" has 14, so the comparison starts at 7 and
        // matches; "Q:\data\locked\sub" ends otherwise and leaves OK enabled.
        bool ok = fs && !(n >= 7 && strcmp(cami + n - 7, "\\locked") == 0);
        SendMessage(h, BFFM_SETSTATUSTEXT, 0,
                    reinterpret_cast<LPARAM>(fs ? cami : "The object is not a directory."));
        SendMessage(h, BFFM_ENABLEOK, 0, ok);
    }
    return 0;
}

TEST_F(DialegsComuns, TheBrowserTellsItsCallback)
{
    // The inner folder lets the case go through one where OK is disabled and still end on one
    // where it is allowed.
    fs::create_directories(q / "data" / "locked" / "sub");
    Registre r;
    r.inicial = "Q:\\data";
    char nom[MAX_PATH] = "";
    BROWSEINFO bi{};
    bi.pszDisplayName = nom;
    bi.lpszTitle = "Choose the folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = ProcNavega;
    bi.lParam = reinterpret_cast<LPARAM>(&r);
    // The first two answers leave the selection alone, so they bring no event. "folder locked"
    // does move it although the callback disables OK, hence the "ok" after it is refused too and
    // "folder sub" is taken from within locked.
    for (const char *l : {"folder missing", "folder roads.rel", "folder locked", "ok", "folder sub"})
        KxGravadoraDialegComu(l);
    LPITEMIDLIST llista = SHBrowseForFolder(&bi);
    ASSERT_NE(llista, nullptr);
    char cami[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(llista, cami));
    EXPECT_STREQ("Q:\\data\\locked\\sub", cami) << "relative to the selection";
    EXPECT_STREQ("sub", nom);
    ILFree(llista);
    EXPECT_FALSE(IsWindow(r.finestra)) << "the browser's window is gone";
    EXPECT_EQ((std::vector<std::string>{"init", "sel Q:\\data", "sel Q:\\data\\locked",
                                        "sel Q:\\data\\locked\\sub"}),
              r.fets);

    KX_DIALEG_COMU_GRAVAT g = Darrer();
    EXPECT_EQ("folder", g.tipus);
    EXPECT_EQ("Choose the folder", g.titol);
    EXPECT_EQ("Q:\\data", g.inicial);
    // One text for each change of selection, as the callback sent it.
    EXPECT_EQ((std::vector<std::string>{"Q:\\data", "Q:\\data\\locked", "Q:\\data\\locked\\sub"}), g.estats);
    EXPECT_EQ((std::vector<std::string>{"refused: folder missing", "refused: folder roads.rel",
                                        "refused: folder locked", "refused: ok", "folder sub"}),
              g.respostes);
    EXPECT_EQ("Q:\\data\\locked\\sub", g.resultat);
}

TEST_F(DialegsComuns, TheBrowserKeepsBelowItsRoot)
{
    LPITEMIDLIST arrel = ILCreateFromPath("Q:\\data");
    BROWSEINFO bi{};
    bi.pidlRoot = arrel;
    bi.ulFlags = BIF_BROWSEINCLUDEFILES;
    // The first names a folder above the root and the second leads there through "..", so both are
    // refused; the third is relative to the root.
    for (const char *l : {"folder Q:\\", "folder Q:\\data\\..", "folder roads.rel"})
        KxGravadoraDialegComu(l);
    LPITEMIDLIST llista = SHBrowseForFolder(&bi);
    char cami[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(llista, cami));
    EXPECT_STREQ("Q:\\data\\roads.rel", cami) << "files may be chosen with the flag";
    ILFree(llista);

    // OK on the root itself, which is where the browser starts.
    KxGravadoraDialegComu("ok");
    // Uses the same root list again, which is why it is freed only after this call.
    llista = SHBrowseForFolder(&bi);
    ASSERT_TRUE(SHGetPathFromIDList(llista, cami));
    EXPECT_STREQ("Q:\\data", cami);
    ILFree(llista);
    ILFree(arrel);

    // The computer is no file-system folder: OK stays disabled and nobody answers further.
    bi.pidlRoot = nullptr;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    KxGravadoraDialegComu("ok");
    // The refused "ok" was the only answer, so the browser ends with none left and returns null,
    // as a cancel does.
    EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
    EXPECT_EQ((std::vector<std::string>{"refused: ok"}), Darrer().respostes);
    EXPECT_TRUE(Darrer().sense_resposta);

    KxGravadoraDialegComu("cancel");
    EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
    EXPECT_EQ(nullptr, SHBrowseForFolder(nullptr));
}
} // namespace

TEST_F(DialegsComuns, RefusedAndUnansweredAnswersAreTold)
{
    // Clears the notices of anything that ran earlier, because the comparison below is with the
    // whole list.
    KxReiniciaAvisosCapa();
    KxGravadoraDialegComu("file Q:\\data\\missing.rel");
    // Keeps the expected notices out of the test output. The capture has to be ended by
    // GetCapturedStderr even though its text is dropped: the check reads the layer's own list.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    testing::internal::GetCapturedStderr();
    // One call gives both notices: the missing file is refused, then the dialog, still open, finds
    // no further answer and is cancelled. The dialog's title leads each one.
    EXPECT_EQ(KxAvisosCapa(),
              (std::vector<std::string>{"[Open REL file] open file dialog: \"file Q:\\data\\missing.rel\" refused: "
                                        "the file does not exist\n",
                                        "[Open REL file] open file dialog: nobody answers it; cancelled\n"}));
    KxReiniciaAvisosCapa();
}
