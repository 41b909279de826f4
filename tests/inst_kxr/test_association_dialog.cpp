// The association dialog, answered through the recorder and the script backend.
#include "associations_fixture.h"

#include "inst_kxr/association_dialog.h"

#include "general/associations.h"
#include "messages/general.h"

namespace
{
using namespace insttest;

// Drives the dialog that links file extensions to the suite, and checks both what its controls
// show and what it leaves in the registry. A test seeds the registry where it needs to, queues its
// orders (the last one writes them to a script file) and only then opens the dialog through
// Enllaca. Dialeg then gives the recorded run, with the controls as they were at the start and at
// the end. Control numbers repeat on each page, so what a click means depends on the page clicks
// before it.
class DialegEnllac : public DocTypesTest
{
  protected:
    // The line naming the dialog goes in ahead of its commands even for an empty list, so a test
    // may pass {} and queue the commands itself afterwards.
    static void Ordres(std::initializer_list<std::string> ordres)
    {
        KxGravadoraDialeg("dialog " NOM_DIALEG_ENLLAC_EXTENSIONS);
        for (const std::string &o : ordres)
            KxGravadoraDialeg(o.c_str());
    }

    // Pages forward to the last page.
    static void FinsDarreraPagina()
    {
        // Eight clicks lead from page 1 to page 9: 42 rows at five a page fill eight pages and
        // leave two rows for the ninth.
        for (int i = 0; i < 8; ++i)
            KxGravadoraDialeg("click 301");
    }

    // The orders must be queued before this call, as it returns only with the dialog's result: 1
    // after OK, 2 after cancel.
    int Enllaca(uint32_t flags = ENLLACA_MOSTRA_DIALEG | ENLLACA_ES_WIN32)
    {
        return EnllacaExtensions("KeraXon Reader", PF, DD, flags);
    }

    // ASSERT_EQ cannot be used in a function that returns a value, so the check carries on after a
    // failure and the empty case needs its own return: back() on an empty vector is undefined.
    static KX_DIALEG_GRAVAT Dialeg()
    {
        std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
        EXPECT_EQ(1u, d.size());
        return d.empty() ? KX_DIALEG_GRAVAT{} : d.back();
    }

    // The result refers into the caller's vector, which must outlive it. A missing id fails the
    // test but still gives a zeroed control, so the remaining expectations run.
    static const KX_CONTROL_GRAVAT &Control(const std::vector<KX_CONTROL_GRAVAT> &controls, int id)
    {
        for (const KX_CONTROL_GRAVAT &c : controls)
            if (c.id == id) return c;
        static KX_CONTROL_GRAVAT cap{};
        ADD_FAILURE() << "no control " << id;
        return cap;
    }

    // Button types are numbers within the masked bits, not flags: an automatic check box is 3 and
    // shares bit 1 with BS_DEFPUSHBUTTON, so the whole field is compared.
    static bool EsDefecte(const KX_CONTROL_GRAVAT &c) { return (c.estil & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }

    static std::string HideFileExt()
    {
        HKEY h;
        if (RegOpenKeyEx(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0, KEY_READ,
                         &h) != ERROR_SUCCESS)
            return "<no key>";
        DWORD v = 0, mida = sizeof v, tipus = 0;
        LONG r = RegQueryValueEx(h, "HideFileExt", nullptr, &tipus, reinterpret_cast<BYTE *>(&v), &mida);
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? std::to_string(v) : "<absent>";
    }

    // 1 makes Explorer hide known extensions, 0 shows them. A failed ASSERT leaves only this
    // helper; the test body goes on.
    static void PosaAdvanced(DWORD amaga)
    {
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKey(HKEY_CURRENT_USER,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", &h));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, "HideFileExt", 0, REG_DWORD,
                                               reinterpret_cast<const BYTE *>(&amaga), sizeof amaga));
        RegCloseKey(h);
    }
};

TEST_F(DialegEnllac, OkOnlyAfterTheLastPage)
{
    // This click comes on page 1, where OK is disabled, and must be ignored. Had it closed the
    // dialog, the final state below would show page 1 and not page 9.
    Ordres({"click 1"});
    FinsDarreraPagina();
    KxGravadoraDialeg("click 1");
    EXPECT_EQ(1, Enllaca());

    KX_DIALEG_GRAVAT d = Dialeg();
    EXPECT_EQ(NOM_DIALEG_ENLLAC_EXTENSIONS, d.plantilla);
    EXPECT_EQ("File extension management", d.titol);
    EXPECT_EQ(IDOK, d.resultat);
    const auto &ini = d.inicial;
    EXPECT_FALSE(Control(ini, IDOK).habilitat);
    EXPECT_FALSE(EsDefecte(Control(ini, IDOK)));
    EXPECT_FALSE(Control(ini, 300).habilitat);
    EXPECT_TRUE(EsDefecte(Control(ini, 301)));
    EXPECT_EQ(DonaTextMissatge(msg_general::T__Ok), Control(ini, IDOK).text);
    EXPECT_EQ(DonaTextMissatge(msg_general::T__Cancel), Control(ini, IDCANCEL).text);
    EXPECT_EQ("Page 1/9", Control(ini, 170).text);
    EXPECT_EQ("ICON00MAP", Control(ini, 141).text);
    EXPECT_EQ("Extension KXM: KeraXon Map", Control(ini, 100).text);
    EXPECT_EQ("Open, Edit, Print, Compress", Control(ini, 116).text);
    EXPECT_EQ("Link to KeraXon with the options:", Control(ini, 412).text);
    EXPECT_EQ("Do not link but and add the right button option", Control(ini, 413).text);
    EXPECT_EQ("Do not link", Control(ini, 414).text);
    EXPECT_EQ("Extension IMG: KeraXon raster", Control(ini, 103).text);
    EXPECT_EQ(BST_CHECKED, Control(ini, 412).marcat);
    EXPECT_EQ(BST_CHECKED, Control(ini, 172).marcat);
    EXPECT_EQ(BST_CHECKED, Control(ini, 180).marcat);
    EXPECT_FALSE(Control(ini, 173).habilitat);
    EXPECT_EQ("Show all the extensions in explorer", Control(ini, 171).text);

    // The last page: two rows and three empty slots.
    const auto &fi = d.final;
    EXPECT_EQ("Page 9/9", Control(fi, 170).text);
    EXPECT_EQ("Extension MRC: KeraXon reclassification expression", Control(fi, 100).text);
    EXPECT_EQ("Extension MLC: KeraXon OGC-WS service description", Control(fi, 101).text);
    // Slot k has its choices at 412 + 10k to 414 + 10k, so the empty slots 2 to 4 begin at 432,
    // 442 and 452.
    for (int k = 2; k < 5; ++k)
    {
        EXPECT_EQ("", Control(fi, 100 + k).text);
        EXPECT_EQ("", Control(fi, 141 + k).text);
        EXPECT_EQ("", Control(fi, 412 + 10 * k).text);
        EXPECT_FALSE(Control(fi, 412 + 10 * k).habilitat);
        EXPECT_FALSE(Control(fi, 414 + 10 * k).habilitat);
    }
    EXPECT_TRUE(Control(fi, IDOK).habilitat);
    EXPECT_TRUE(EsDefecte(Control(fi, IDOK)));
    EXPECT_FALSE(Control(fi, 301).habilitat);
    EXPECT_FALSE(EsDefecte(Control(fi, 301)));

    // OK wrote the associations.
    EXPECT_EQ("KeraXon.Mapa", Classes(".kxm"));
    // Empty text means that the value exists; a missing one would read "<absent>".
    EXPECT_EQ("", Classes("KeraXon.Mapa", "AlwaysShowExt"));
}

TEST_F(DialegEnllac, BackFromTheLastPageLeavesOkEnabledButNotDefault)
{
    Ordres({});
    FinsDarreraPagina();
    KxGravadoraDialeg("click 300");
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(2, Enllaca());
    // Binding a reference to a member of the temporary keeps the whole record alive to the end of
    // the test.
    const auto &fi = Dialeg().final;
    EXPECT_EQ("Page 8/9", Control(fi, 170).text);
    // Reaching the last page once is enough for OK to stay enabled; only the default mark moves,
    // to the button just used.
    EXPECT_TRUE(Control(fi, IDOK).habilitat);
    EXPECT_FALSE(EsDefecte(Control(fi, IDOK)));
    EXPECT_TRUE(EsDefecte(Control(fi, 300)));
    EXPECT_TRUE(Control(fi, 301).habilitat);
}

TEST_F(DialegEnllac, BackToTheFirstPage)
{
    Ordres({"click 301", "click 300", "cancel"});
    EXPECT_EQ(2, Enllaca());
    const auto &fi = Dialeg().final;
    EXPECT_EQ("Page 1/9", Control(fi, 170).text);
    // Button 300 has nowhere to go from page 1, so it is disabled and the default mark passes to
    // 301.
    EXPECT_FALSE(Control(fi, 300).habilitat);
    EXPECT_FALSE(EsDefecte(Control(fi, 300)));
    EXPECT_TRUE(EsDefecte(Control(fi, 301)));
    EXPECT_FALSE(Control(fi, IDOK).habilitat);
}

TEST_F(DialegEnllac, CancelWritesNothing)
{
    PosaAdvanced(1);
    // The whole file is compared, so a stray write under an unrelated key would show too.
    const std::string abans = TextRegistre();
    Ordres({"cancel"});
    EXPECT_EQ(2, Enllaca());
    EXPECT_EQ(abans, TextRegistre());
}

TEST_F(DialegEnllac, RowStatesLimitTheChoices)
{
    PosaClasse("kxz", "Old.Kxz", "C:\\Old\\DO32.exe %1");
    // Without its quotes this path has 55 characters, more than the 38 allowed below, so the
    // shortening is really exercised.
    PosaClasse("shp", "ArcView.Shape",
               "\"C:\\Program Files\\ESRI\\ArcView GIS 3.2\\bin32\\arcview.exe\" \"%1\"");
    // Page 4 holds rows 15 to 19: ".shp" (17) in slot 2.
    Ordres({"click 301", "click 301", "click 301", "cancel"});
    EXPECT_EQ(2, Enllaca());
    KX_DIALEG_GRAVAT d = Dialeg();

    const auto &ini = d.inicial;
    // ".kxm": nobody opens it, it cannot be kept.
    EXPECT_FALSE(Control(ini, 413).habilitat);
    EXPECT_TRUE(Control(ini, 414).habilitat);
    EXPECT_FALSE(Control(ini, 105).visible);
    EXPECT_FALSE(Control(ini, 121).visible);
    EXPECT_FALSE(Control(ini, 126).visible);
    // ".kxz" of another installation of the suite: linked, and it cannot be left alone.
    EXPECT_EQ(BST_CHECKED, Control(ini, 422).marcat);
    EXPECT_TRUE(Control(ini, 423).habilitat);
    EXPECT_FALSE(Control(ini, 424).habilitat);
    EXPECT_EQ("Keep current link to", Control(ini, 423).text);
    EXPECT_EQ("C:\\Old\\DO32.exe", Control(ini, 106).text);
    EXPECT_EQ("and add the right button option", Control(ini, 122).text);
    EXPECT_EQ("Open with KeraXon Reader", Control(ini, 127).text);
    EXPECT_EQ("Do not change", Control(ini, 424).text);

    const auto &fi = d.final;
    EXPECT_EQ("Extension SHP: Shape file of points, lines or polygons", Control(fi, 102).text);
    // An extension that another program opens starts on "keep", unlike ".kxz" above, which starts
    // on "link".
    EXPECT_EQ(BST_CHECKED, Control(fi, 433).marcat);
    EXPECT_TRUE(Control(fi, 433).habilitat);
    EXPECT_TRUE(Control(fi, 107).visible);
    // The previous program shortened to 38 characters.
    EXPECT_LE(Control(fi, 107).text.size(), 38u);
    EXPECT_NE(std::string::npos, Control(fi, 107).text.find("arcview.exe"));
}

TEST_F(DialegEnllac, PerUserModeHasNoKeepOption)
{
    PosaClasse("shp", "ArcView.Shape", "C:\\ArcView\\arcview.exe %1");
    // Order 181 is given with the ".shp" row on view; the click on 433 then meets a disabled
    // button and must leave 434 chosen.
    Ordres({"click 301", "click 301", "click 301", "click 181", "click 433", "cancel"});
    EXPECT_EQ(2, Enllaca());
    const auto &fi = Dialeg().final;
    EXPECT_EQ(BST_CHECKED, Control(fi, 434).marcat);
    EXPECT_FALSE(Control(fi, 433).habilitat);
    EXPECT_FALSE(Control(fi, 107).visible);
    EXPECT_EQ("", Control(fi, 116).text);
    EXPECT_EQ("Link to KeraXon", Control(fi, 412).text);
    EXPECT_FALSE(Control(fi, 173).habilitat);
}

TEST_F(DialegEnllac, ChoicesAreAppliedOnOk)
{
    // With 0 stored, 171 opens checked; the click below clears it, and OK then writes 1.
    PosaAdvanced(0);
    // The user's own choice for ".tif".
    PosaValor(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tif",
              "Application", "viewer.exe");
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, "Applications\\viewer.exe\\shell\\open\\command",
                                         REG_SZ, "C:\\Tools\\viewer.exe %1", 0));
    // Leave ".kxm" alone, link ".tif" (row 10, page 3 slot 0), hide every extension, and do not
    // show the suite's.
    Ordres({"click 414", "click 301", "click 301", "click 412", "click 171", "click 172"});
    // Six more pages lead from page 3 to page 9, without which OK would stay disabled.
    for (int i = 0; i < 6; ++i)
        KxGravadoraDialeg("click 301");
    KxGravadoraDialeg("click 1");
    EXPECT_EQ(1, Enllaca());
    const auto &ini = Dialeg().inicial;
    EXPECT_EQ(BST_CHECKED, Control(ini, 171).marcat);
    EXPECT_TRUE(Control(ini, 173).habilitat);
    EXPECT_EQ(BST_CHECKED, Control(ini, 173).marcat);

    EXPECT_EQ("<no key>", Classes(".kxm"));
    // No click touched this row, so OK applies its preselected link.
    EXPECT_EQ("KeraXon.MapaComprimit", Classes(".kxz"));
    EXPECT_EQ("KeraXon.RasterTIF", Classes(".tif"));
    EXPECT_EQ("<absent>", Classes("KeraXon.RasterTIF", "AlwaysShowExt"));
    EXPECT_EQ("1", HideFileExt());
    // 173 checked: the user's own choice gave way, and was kept.
    EXPECT_EQ("<absent>", FileExts("tif", "Application"));
    EXPECT_EQ("viewer.exe", FileExts("tif", "KeraXon.bak"));
}

TEST_F(DialegEnllac, CurrentUserOnlyWritesExplorerChoices)
{
    Ordres({"click 181"});
    FinsDarreraPagina();
    KxGravadoraDialeg("click 1");
    EXPECT_EQ(1, Enllaca());
    // Neither the extension nor its class may appear here: in this mode the links go to the user's
    // FileExts keys instead.
    EXPECT_EQ("<no key>", Classes(".kxm"));
    EXPECT_EQ("<no key>", Classes("KeraXon.Mapa"));
    EXPECT_EQ("C:\\KeraXon\\do32.exe", FileExts("kxm", "Application"));
    EXPECT_EQ("C:\\KeraXon\\KeraV.exe", FileExts("dbf", "Application"));
    EXPECT_EQ("notepad.exe", FileExts("P25", "Application"));
}

TEST_F(DialegEnllac, ScriptBackendAnswersTheDialog)
{
    std::string guio = "# association dialog\ndialog " NOM_DIALEG_ENLLAC_EXTENSIONS "\n";
    for (int i = 0; i < 8; ++i)
        guio += "click 301\n";
    // This closes the dialog as "click 1" does through the recorder, and it too needs the eight
    // page clicks first.
    guio += "ok\n";
    EscriuFitxer(dir / "guio.txt", guio);
    KxTriaBackendUI(KX_UI_GUIO, (dir / "guio.txt").c_str());
    EXPECT_EQ(1, Enllaca());
    KxGravadoraInicia();
    EXPECT_EQ("KeraXon.Mapa", Classes(".kxm"));
    EXPECT_EQ("KXZ: KeraXon file (compressed)", Classes("KeraXon.MapaComprimit"));
}
} // namespace
