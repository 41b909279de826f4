// The dialogs of the installation, in process with the recorder: the installation type and its
// components, the options and their cascade, the folder dialogs with their cascades and checks,
// and the overwrite question.
#include "inst_kxr_fixture.h"

#include "inst_kxr/install_dialogs.h"

#include "win32/common_dialogs.h"
#include "win32/version.h"

namespace insttest
{
namespace
{
// Runs the real dialogs against a recorder. A test first queues the commands, then calls the
// function that shows the dialog, and afterwards reads what was recorded: the controls at the
// start and at the end, the message boxes and the common dialogs. The folders, type and components
// are globals, so a second dialog in the same test starts from what the first one left.
class DialegsInstalacioTest : public InstKxrTest
{
  protected:
    void SetUp() override
    {
        InstKxrTest::SetUp();
        // The folder globals are pointers, so each needs a buffer before a dialog or Posa may
        // write to it. calloc makes them start as empty strings.
        for (char **b : {&DirDesti, &DirPaletesServidor, &DirSimbolsServidor, &DirPlantillesServidor,
                         &DirDades, &ImgDir, &CollecDir, &PalDir, &SimbolDir, &PlantillaDir})
            *b = static_cast<char *>(calloc(MIDA_CAMI, 1));
        PosaTitolsInstalador(0);
        // Empties the recorder so that commands or records of an earlier test cannot count in this
        // one.
        KxGravadoraBuida();
    }

    // The limit is the size allocated in SetUp, so use this for those buffers only. A longer text
    // is cut and still terminated.
    static void Posa(char *buffer, const char *text) { snprintf(buffer, MIDA_CAMI, "%s", text); }

    // The proposal of a normal installation in C:\Suite.
    static void DirectorisNormals()
    {
        // Mode 2 is the normal installation, and mode 1, used below, the LAN client. Program and
        // configuration share one folder here, and the server folders stay empty.
        ModeInstalacio = 2;
        Posa(DirDesti, "C:\\Suite");
        Posa(DirDades, "C:\\Suite");
        Posa(ImgDir, "c:\\Maps");
        Posa(CollecDir, "c:\\Maps\\FavoriteCollections");
        Posa(PalDir, "C:\\Suite\\Palettes");
        Posa(SimbolDir, "C:\\Suite\\Symbols");
        Posa(PlantillaDir, "C:\\Suite\\Template");
    }

    // A LAN client of the server in C:\Server.
    static void DirectorisClient()
    {
        // For a client DirDesti is the folder of the server, and DirDades is the client's own. The
        // palettes, symbols and templates start out equal to the server's folders.
        ModeInstalacio = 1;
        Posa(DirDesti, "C:\\Server");
        Posa(DirPaletesServidor, "C:\\Server\\Palettes");
        Posa(DirSimbolsServidor, "C:\\Server\\Symbols");
        Posa(DirPlantillesServidor, "C:\\Server\\Template");
        Posa(DirDades, "C:\\Client");
        Posa(ImgDir, "c:\\Maps");
        Posa(CollecDir, "c:\\Maps\\FavoriteCollections");
        Posa(PalDir, "C:\\Server\\Palettes");
        Posa(SimbolDir, "C:\\Server\\Symbols");
        Posa(PlantillaDir, "C:\\Server\\Template");
    }

    // Queues commands in the order in which they will be used. A "dialog" line names the template
    // that the commands after it are meant for, so a script that passes through several dialogs
    // needs one at each change.
    static void Ordres(std::initializer_list<const char *> linies)
    {
        for (const char *l : linies)
            KxGravadoraDialeg(l);
    }

    // The pointer leads into the given vector, so that vector must outlive it. A missing control
    // gives nullptr, and many callers dereference the result at once: ask only for identifiers
    // that the template has.
    static const KX_CONTROL_GRAVAT *Control(const std::vector<KX_CONTROL_GRAVAT> &controls, int id)
    {
        for (const KX_CONTROL_GRAVAT &c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }

    // Unlike Control, this can be used for a control that may be missing: "<absent>" is then
    // distinct from a control with an empty text.
    static std::string TextControl(const std::vector<KX_CONTROL_GRAVAT> &controls, int id)
    {
        const KX_CONTROL_GRAVAT *c = Control(controls, id);
        return c ? c->text : "<absent>";
    }

    // The folder "c" inside the test directory plays the part of drive C:, so EscriuPar("Other",
    // ...) provides C:\Other\KeraXon.par.
    void EscriuPar(const char *carpeta, const std::string &text) const
    {
        EscriuFitxer(dir / "c" / carpeta / "KeraXon.par", text);
    }
};
} // namespace

// Each case plays its script in a fresh state and checks the three results together: the return
// value, the chosen type and the component array.
TEST_F(DialegsInstalacioTest, EachTypeButtonSetsTheTypeAndTheComponents)
{
    struct CAS
    {
        // The commands that follow the opening "dialog" line, which the loop adds itself.
        std::vector<const char *> ordres;
        INT_PTR resultat;
        uint32_t tipus;
        std::vector<uint8_t> components;
    };
    // The components stand in the order of the check boxes 710 to 713, so unchecking 712 clears
    // the third one and gives {2, 2, 0, 2}. A cancelled dialog leaves type 0 and the initial {2,
    // 1, 1, 1}.
    const CAS casos[] = {
        {{"click 700"}, IDOK, 700, {2, 1, 1, 1}},
        {{"click 702"}, IDOK, 702, {2, 2, 2, 2}},
        // The full installation is the default button.
        {{"ok"}, IDOK, 702, {2, 2, 2, 2}},
        {{"click 722"}, IDOK, 722, {2, 1, 1, 1}},
        {{"click 723"}, IDOK, 723, {2, 1, 1, 1}},
        {{"cancel"}, IDCANCEL, 0, {2, 1, 1, 1}},
        // The hidden upgrade button cannot be pressed.
        {{"click 703", "cancel"}, IDCANCEL, 0, {2, 1, 1, 1}},
        {{"click 701", "dialog DialegOpcionsInstalacio", "click 712", "ok"}, IDOK, 701, {2, 2, 0, 2}},
        // Options cancelled: the type dialog stays open.
        {{"click 701", "dialog DialegOpcionsInstalacio", "cancel", "dialog DialegTipusInstalacio",
          "click 700"},
         IDOK,
         700,
         {2, 1, 1, 1}},
    };
    for (const CAS &c : casos)
    {
        // Several cases begin with the same command, so the number of commands is added to tell
        // them apart in a failure message.
        SCOPED_TRACE(c.ordres[0] + std::string(" ") + std::to_string(c.ordres.size()));
        // Type and components are globals. Without this reset a cancelled case would show the
        // values of the case before it.
        ReiniciaDialegsInstalacio();
        KxGravadoraBuida();
        KxGravadoraDialeg("dialog DialegTipusInstalacio");
        for (const char *o : c.ordres)
            KxGravadoraDialeg(o);
        EXPECT_EQ(c.resultat, MostraDialegTipusInstalacio(nullptr));
        EXPECT_EQ(c.tipus, TipusInstalacio);
        EXPECT_EQ(c.components, std::vector<uint8_t>(OpcionsComponents, OpcionsComponents + N_COMPONENTS));
    }
}

TEST_F(DialegsInstalacioTest, TheTypeDialogShowsItsTextsAndHidesTheUpgradeAndTheModeChoice)
{
    // The opening state depends on the mode, so the dialog is shown once for the normal
    // installation and once for the LAN client.
    for (uint8_t mode : {2, 1})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        ReiniciaDialegsInstalacio();
        ModeInstalacio = mode;
        KxGravadoraBuida();
        // The cancel merely ends the dialog; what counts here is the state recorded when it
        // opened.
        Ordres({"dialog DialegTipusInstalacio", "cancel"});
        MostraDialegTipusInstalacio(nullptr);
        std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
        ASSERT_EQ(1u, d.size());
        const std::vector<KX_CONTROL_GRAVAT> &k = d[0].inicial;
        EXPECT_EQ("&Typical", TextControl(k, 700));
        EXPECT_EQ("C&ustomized", TextControl(k, 701));
        // Two buttons carry the same text: 702 is the full installation and 722 the full removal.
        // Tell them apart by identifier, not by caption.
        EXPECT_EQ("&Full", TextControl(k, 702));
        EXPECT_EQ("&Full", TextControl(k, 722));
        EXPECT_EQ("&Remove files", TextControl(k, 723));
        EXPECT_EQ("&Cancel", TextControl(k, IDCANCEL));
        EXPECT_EQ("Please, choose any of the 3 buttons to install KeraXon Map Reader on your computer and to "
                  "register the related extensions.",
                  TextControl(k, 720));
        EXPECT_EQ("Please, choose any of the 2 buttons to uninstall KeraXon Map Reader from your computer.",
                  TextControl(k, 726));
        EXPECT_EQ("CLOSE ANY KERAXON application before continuing the upgrade.", TextControl(k, 725));
        // Hidden controls still exist and keep their state, which is why the check marks of 716
        // and 717 and the enabled state of 703 can be examined below.
        for (int id : {703, 704, 715, 716, 717, 718})
            EXPECT_FALSE(Control(k, id)->visible) << id;
        // The radio button of the mode is checked and decides whether the upgrade is possible.
        EXPECT_EQ(mode == 1 ? BST_CHECKED : BST_UNCHECKED, Control(k, 717)->marcat);
        EXPECT_EQ(mode == 1 ? BST_UNCHECKED : BST_CHECKED, Control(k, 716)->marcat);
        EXPECT_EQ(mode != 1, Control(k, 703)->habilitat);
        EXPECT_TRUE(Control(k, 700)->habilitat);
    }
}

// Three runs on the tie between the program files (box 710) and the configuration (box 711):
// unchecked and checked again, cancelled halfway, and as a LAN client.
TEST_F(DialegsInstalacioTest, OptionsWithoutProgramFilesCannotKeepTheConfiguration)
{
    ModeInstalacio = 2;
    Ordres({"dialog DialegTipusInstalacio", "click 701", "dialog DialegOpcionsInstalacio", "click 710"});
    // Checked again, the configuration box is usable again but stays unchecked.
    Ordres({"click 710", "click 713", "ok"});
    EXPECT_EQ(IDOK, MostraDialegTipusInstalacio(nullptr));
    EXPECT_EQ(701u, TipusInstalacio);
    // Unchecking 710 also cleared 711, and checking 710 again did not restore it, so the second
    // component is 0. The fourth is 0 because of the click on 713, and the other two stay at 2.
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 2, 0}),
              std::vector<uint8_t>(OpcionsComponents, OpcionsComponents + 4));
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    // Dialogs are recorded in the order in which they open: d[0] is the type dialog and d[1] the
    // options.
    ASSERT_EQ(2u, d.size());
    const std::vector<KX_CONTROL_GRAVAT> &inicial = d[1].inicial;
    for (int id = 710; id <= 713; ++id)
        EXPECT_EQ(BST_CHECKED, Control(inicial, id)->marcat) << id;
    EXPECT_EQ("&Keep and extend KeraXon configuration", TextControl(inicial, 711));
    EXPECT_EQ("&Ok", TextControl(inicial, IDOK));
    EXPECT_TRUE(Control(d[1].final, 711)->habilitat);

    // Unchecking the program files unchecks and disables the configuration.
    ReiniciaDialegsInstalacio();
    KxGravadoraBuida();
    // After the options are cancelled the script has to name the type dialog again, because its
    // next command goes there. It is the same dialog carrying on, so two dialogs are recorded
    // below and not three.
    Ordres({"dialog DialegTipusInstalacio", "click 701", "dialog DialegOpcionsInstalacio", "click 710",
            "cancel", "dialog DialegTipusInstalacio", "cancel"});
    EXPECT_EQ(IDCANCEL, MostraDialegTipusInstalacio(nullptr));
    d = KxGravadoraDialegs();
    ASSERT_EQ(2u, d.size());
    // The final state is the one at the moment of the cancel, so it still shows the effect of the
    // click on 710.
    EXPECT_EQ(BST_UNCHECKED, Control(d[1].final, 711)->marcat);
    EXPECT_FALSE(Control(d[1].final, 711)->habilitat);
    // Cancelled options change nothing.
    EXPECT_EQ((std::vector<uint8_t>{2, 1, 1, 1}),
              std::vector<uint8_t>(OpcionsComponents, OpcionsComponents + 4));

    // A LAN client is not offered the program files.
    ReiniciaDialegsInstalacio();
    // The mode has to be in place before the dialogs open, since it decides whether box 710 is
    // shown.
    ModeInstalacio = 1;
    KxGravadoraBuida();
    Ordres(
        {"dialog DialegTipusInstalacio", "click 701", "dialog DialegOpcionsInstalacio", "click 710", "ok"});
    Ordres({"dialog DialegTipusInstalacio", "cancel"});
    EXPECT_EQ(IDOK, MostraDialegTipusInstalacio(nullptr));
    // The first component is 0 because the box is hidden, and the click on it must not start the
    // cascade: the configuration stays at 2, where a normal installation would have cleared it.
    EXPECT_EQ((std::vector<uint8_t>{0, 2, 2, 2}),
              std::vector<uint8_t>(OpcionsComponents, OpcionsComponents + 4));
    d = KxGravadoraDialegs();
    ASSERT_EQ(2u, d.size());
    EXPECT_FALSE(Control(d[1].inicial, 710)->visible);
}

// Follows one edit through the whole chain: the program folder changes the configuration folder,
// whose KeraXon.par then supplies the map, collection and palette folders.
TEST_F(DialegsInstalacioTest, TheProgramFolderCarriesTheConfigurationAndItsParameterFile)
{
    DirectorisNormals();
    // Holds two relative names and an absolute one, and leaves out symbols and templates, so that
    // each way of finding a folder is met.
    EscriuPar("Other", "[KeraXon]\r\nImgDir=MyMaps\r\nCollecDir=Coll\r\nPalDir=d:\\Pal\r\n");
    Ordres({"dialog DialegDirectoriInstalacio", "set 604 to C:\\Other", "cancel"});
    EXPECT_EQ(IDCANCEL, MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO));
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    // Both are references into d, so d must not be refilled while they are in use.
    const std::vector<KX_CONTROL_GRAVAT> &inicial = d[0].inicial, &final = d[0].final;
    EXPECT_EQ("KeraXon Map Reader instalation disk and directory:", TextControl(inicial, 603));
    EXPECT_EQ("KeraXon Map Reader configuration disk and directory (where will be a KeraXon.par):",
              TextControl(inicial, 615));
    EXPECT_EQ("Configuration", TextControl(inicial, 620));
    EXPECT_EQ("C:\\Suite", TextControl(inicial, 604));
    EXPECT_EQ("c:\\Maps", TextControl(inicial, 622));
    EXPECT_EQ("C:\\Suite\\Palettes", TextControl(inicial, 636));
    // No server in a normal installation.
    EXPECT_FALSE(Control(inicial, 607)->visible);
    EXPECT_FALSE(Control(inicial, 631)->visible);

    // Only 604 was set by the script, so this and the values below are the work of the cascade. A
    // relative name is joined to the folder of the file, MyMaps giving C:\Other\MyMaps, while
    // d:\Pal is taken as it is.
    EXPECT_EQ("C:\\Other", TextControl(final, 616));
    EXPECT_EQ("C:\\Other\\MyMaps", TextControl(final, 622));
    EXPECT_EQ("C:\\Other\\Coll", TextControl(final, 625));
    EXPECT_EQ("d:\\Pal", TextControl(final, 636));
    // Keys the file lacks take the sub-folders of its folder.
    EXPECT_EQ("C:\\Other\\Symbols", TextControl(final, 639));
    EXPECT_EQ("C:\\Other\\Template", TextControl(final, 642));
    // Cancelling does not bring the old folders back: the globals hold the edited values although
    // the dialog returned IDCANCEL.
    EXPECT_STREQ("C:\\Other", DirDesti);
    EXPECT_STREQ("C:\\Other", DirDades);
    EXPECT_STREQ("C:\\Other\\Coll", CollecDir);
}

// Changing the maps folder normally moves the collections to its FavoriteCollections sub-folder.
// The exception is the maps folder that the parameter file itself names.
TEST_F(DialegsInstalacioTest, TheCollectionsFollowTheMapsUnlessTheParameterFileNamesThem)
{
    DirectorisNormals();
    // Suite is the configuration folder of this setup, so the file is already read when the dialog
    // opens.
    EscriuPar("Suite", "[KeraXon]\r\nImgDir=MyMaps\r\nCollecDir=Coll\r\n");
    Ordres({"dialog DialegDirectoriInstalacio", "set 622 to C:\\Elsewhere", "cancel"});
    EXPECT_EQ(IDCANCEL, MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO));
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    // At start the file's folders.
    EXPECT_EQ("C:\\Suite\\MyMaps", TextControl(d[0].inicial, 622));
    EXPECT_EQ("C:\\Suite\\Coll", TextControl(d[0].inicial, 625));
    EXPECT_EQ("C:\\Elsewhere\\FavoriteCollections", TextControl(d[0].final, 625));

    // Back to the folder the file names: the collections stay where the user left them.
    KxGravadoraBuida();
    // The order matters: the first change of 622 moves the collections, so the user's own folder
    // must be typed after it. The last change goes to the folder named in the file and must leave
    // C:\Mine alone.
    Ordres({"dialog DialegDirectoriInstalacio", "set 622 to C:\\Elsewhere", "set 625 to C:\\Mine",
            "set 622 to C:\\Suite\\MyMaps", "cancel"});
    MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO);
    d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("C:\\Mine", TextControl(d[0].final, 625));
}

// Switches the resources of a client between the server's folders and local ones, and checks which
// edits are usable and which folders they show on either side.
TEST_F(DialegsInstalacioTest, ALanClientChoosesBetweenServerAndLocalResources)
{
    DirectorisClient();
    // 607 holds the palettes folder of the server and 636 the palettes folder in use. The first is
    // edited before the switch to local (632) and the second after it, when it has become usable.
    Ordres({"dialog DialegDirectoriInstalacioClientLAN", "set 607 to C:\\Srv2\\Pal", "click 632",
            "set 636 to C:\\Local\\Pal", "cancel"});
    MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_CLIENT_LAN);
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    const std::vector<KX_CONTROL_GRAVAT> &inicial = d[0].inicial, &final = d[0].final;
    EXPECT_EQ("Disk and directory where KeraXon Map Reader server is:", TextControl(inicial, 603));
    EXPECT_EQ("Disk and directory where paletes of the server are:", TextControl(inicial, 606));
    EXPECT_EQ("Default place for palettes, symbols and templates", TextControl(inicial, 630));
    EXPECT_EQ("On the &server", TextControl(inicial, 631));
    // The server folder cannot be changed; the resources are the server's.
    EXPECT_FALSE(Control(inicial, 604)->habilitat);
    EXPECT_FALSE(Control(inicial, 605)->habilitat);
    EXPECT_EQ(BST_CHECKED, Control(inicial, 631)->marcat);
    // This range covers the edits for palettes (636), symbols (639) and templates (642) and the
    // controls around them.
    for (int id = 635; id <= 643; ++id)
        EXPECT_FALSE(Control(inicial, id)->habilitat) << id;
    EXPECT_EQ("C:\\Server\\Palettes", TextControl(inicial, 636));
    EXPECT_EQ("C:\\Client", TextControl(inicial, 616));

    // The edited server folder was followed while on the server; locally the folders are usable
    // and take the configuration folder's sub-folders.
    EXPECT_EQ(BST_CHECKED, Control(final, 632)->marcat);
    EXPECT_EQ(BST_UNCHECKED, Control(final, 631)->marcat);
    EXPECT_TRUE(Control(final, 636)->habilitat);
    EXPECT_EQ("C:\\Local\\Pal", TextControl(final, 636));
    // The script did not set this one: the switch to local built it from the configuration folder
    // C:\Client.
    EXPECT_EQ("C:\\Client\\Symbols", TextControl(final, 639));
    // The edit in 607 ends in the global of the server folder, apart from the palettes folder in
    // use, which is now local.
    EXPECT_STREQ("C:\\Srv2\\Pal", DirPaletesServidor);

    // Back on the server, the server's folders return.
    KxGravadoraBuida();
    // The folders are not set up again, so this run starts with C:\Srv2\Pal as the server's
    // palettes folder. That is the value expected once 631 replaces the local folder.
    Ordres({"dialog DialegDirectoriInstalacioClientLAN", "click 632", "set 636 to C:\\Local\\Pal",
            "click 631", "cancel"});
    MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_CLIENT_LAN);
    d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("C:\\Srv2\\Pal", TextControl(d[0].final, 636));
    EXPECT_EQ("C:\\Server\\Symbols", TextControl(d[0].final, 639));
    EXPECT_FALSE(Control(d[0].final, 636)->habilitat);
}

// Accepting the dialog checks its folders one after another and asks about each one that is
// missing. A refusal stops the round, and the next "ok" begins again from the first folder.
TEST_F(DialegsInstalacioTest, FoldersAreCreatedOnlyWhenTheUserAgrees)
{
    DirectorisNormals();
    // The first question declined keeps the dialog open with its folders as they are.
    KxGravadoraResposta(IDNO);
    // Two acceptances are needed, as the first ends with the declined question. The later
    // questions have no queued answer and are taken as agreed, as the folders created below show.
    Ordres({"dialog DialegDirectoriInstalacio", "ok", "ok"});
    EXPECT_EQ(IDOK, MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    // One question for C:\Suite is declined, then six are agreed: C:\Suite again, the maps, the
    // collections, the palettes, the symbols and the templates.
    ASSERT_EQ(7u, caixes.size());
    EXPECT_EQ("Directory C:\\Suite doesn't exist. Do you want to create it?", caixes[0].text);
    EXPECT_EQ(IDNO, caixes[0].resultat);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), caixes[0].estil);
    EXPECT_EQ("KeraXon Map Reader setup", caixes[0].titol);
    EXPECT_EQ("Directory C:\\Suite doesn't exist. Do you want to create it?", caixes[1].text);
    EXPECT_EQ("Directory c:\\Maps doesn't exist. Do you want to create it?", caixes[2].text);
    EXPECT_EQ("Directory C:\\Suite\\Template doesn't exist. Do you want to create it?", caixes[6].text);
    // Created, and the test file gone; the configuration folder existed by then.
    for (const char *carpeta :
         {"Suite", "Maps", "Maps/FavoriteCollections", "Suite/Palettes", "Suite/Template"})
        EXPECT_TRUE(fs::is_directory(dir / "c" / carpeta)) << carpeta;
    // The list covers the whole drive folder, so a test file left behind in any of these folders
    // would show up as an extra entry.
    EXPECT_EQ((std::vector<std::string>{"Maps/", "Maps/FavoriteCollections/", "Suite/", "Suite/Palettes/",
                                        "Suite/Symbols/", "Suite/Template/"}),
              Fitxers(dir / "c"));
    // Both acceptances belong to the same dialog, which proves that it stayed open and was not
    // shown a second time.
    EXPECT_EQ(2u, KxGravadoraDialegs()[0].accions.size());
}

TEST_F(DialegsInstalacioTest, AFolderThatCannotBeMadeIsReported)
{
    DirectorisNormals();
    // A plain file occupies the name, so the folder cannot be created even with full write access.
    EscriuFitxer(dir / "c" / "Suite", "a file");
    // After the report the dialog is still open, so the script has to cancel it.
    Ordres({"dialog DialegDirectoriInstalacio", "ok", "cancel"});
    EXPECT_EQ(IDCANCEL, MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO));
    std::vector<std::string> textos = TextsCaixes();
    // A single box: there is no question about creating the folder first, and the check ends at
    // the first folder that fails.
    ASSERT_EQ(1u, textos.size());
    EXPECT_EQ("Incorrect directory name C:\\Suite. Is it write protected (read only)?", textos[0]);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), KxGravadoraCaixes()[0].estil & MB_ICONMASK);
}

TEST_F(DialegsInstalacioTest, TheRemovalAsksOnlyForTheProgramFolder)
{
    DirectorisNormals();
    TipusInstalacio = TIPUS_DESINSTALACIO_COMPLETA;
    // The folder exists beforehand, so accepting the dialog has nothing to ask. The check for an
    // empty list of boxes at the end relies on this.
    fs::create_directories(dir / "c" / "Other");
    Ordres({"dialog DialegDirectoriNomesPrograma", "set 604 to C:\\Other", "ok"});
    EXPECT_EQ(IDOK, MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_NOMES_PROGRAMA));
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("Disk and directory where KeraXon Map Reader was installed:", TextControl(d[0].inicial, 603));
    // This template has no configuration edit at all, so the control is absent and not merely
    // hidden.
    EXPECT_EQ("<absent>", TextControl(d[0].inicial, 616));
    EXPECT_STREQ("C:\\Other", DirDesti);
    // The other folders are not touched.
    EXPECT_STREQ("c:\\Maps", ImgDir);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(DialegsInstalacioTest, TheOverwriteQuestionEndsWithTheButtonPressed)
{
    // The buttons 6 and 7 are the standard IDYES and IDNO. With No as the default button, "ok"
    // presses it and gives IDNO; closing and cancelling end in IDNO as well.
    const std::pair<const char *, INT_PTR> casos[] = {
        {"click 6", IDYES}, {"click 7", IDNO}, {"click 680", ID_SI_A_TOT}, {"click 681", ID_NO_A_TOT},
        {"ok", IDNO},       {"close", IDNO},   {"cancel", IDNO},
    };
    for (const auto &[ordre, resultat] : casos)
    {
        SCOPED_TRACE(ordre);
        // Emptied before each run, so after the loop the recorder holds just the last dialog, and
        // one record is expected.
        KxGravadoraBuida();
        Ordres({"dialog DialegSobreEscriure", ordre});
        EXPECT_EQ(resultat, MostraDialegSobreEscriure(nullptr, "Overwrite it?", IDNO));
    }
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    const std::vector<KX_CONTROL_GRAVAT> &k = d[0].inicial;
    EXPECT_EQ("Overwrite it?", TextControl(k, 650));
    EXPECT_EQ("&Yes", TextControl(k, 6));
    EXPECT_EQ("&No", TextControl(k, 7));
    EXPECT_EQ("Yes to &All", TextControl(k, 680));
    EXPECT_EQ("No to A&ll", TextControl(k, 681));
    // The mask leaves just the button type of the style, so other style bits do not disturb the
    // comparison. The third argument, here IDNO, decides which button gets the default type.
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), Control(k, 7)->estil & BS_TYPEMASK);
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), Control(k, 6)->estil & BS_TYPEMASK);

    // Another default button.
    KxGravadoraBuida();
    // The same command as in the loop gives another result, so "ok" follows the default passed by
    // the caller and is not tied to No.
    Ordres({"dialog DialegSobreEscriure", "ok"});
    EXPECT_EQ(ID_SI_A_TOT, MostraDialegSobreEscriure(nullptr, "x", ID_SI_A_TOT));
}
// Covers the browse buttons on a system that has the folder browser. The version is set by hand,
// because the dialog chooses between the browser and the open file dialog by it.
TEST_F(DialegsInstalacioTest, BrowsingPutsTheChosenFolderIntoItsEdit)
{
    DirectorisNormals();
    VersioSistema = DonaVersioSistema();
    ASSERT_NE(nullptr, VersioSistema);
    VersioSistema->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // Major version 4 leads to the folder browser; the next test sets 3 and gets the open file
    // dialog.
    VersioSistema->dwMajorVersion = 4;
    fs::create_directories(dir / "c" / "Suite");
    fs::create_directories(dir / "c" / "Chosen" / "Maps");
    // The button 623 browses for the maps folder and 605 for the program folder. The answers
    // queued below are used in the same order, so the first browser returns a folder and the
    // second is cancelled.
    Ordres({"dialog DialegDirectoriInstalacio", "click 623", "click 605", "cancel"});
    KxGravadoraDialegComu("folder C:\\Chosen\\Maps");
    KxGravadoraDialegComu("cancel");
    MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO);
    std::vector<KX_DIALEG_COMU_GRAVAT> navegadors = KxGravadoraDialegsComuns();
    ASSERT_EQ(2u, navegadors.size());
    EXPECT_EQ("folder", navegadors[0].tipus);
    EXPECT_EQ("Select KeraXon Map Reader image directory", navegadors[0].titol);
    EXPECT_EQ("Select KeraXon Map Reader installation directory", navegadors[1].titol);
    // The browser starts at the edit's folder and shows the selection as its status.
    EXPECT_EQ(Windows(dir / "c" / "Suite"), navegadors[1].inicial);
    ASSERT_FALSE(navegadors[0].estats.empty());
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    std::string img, collec, desti;
    for (const KX_CONTROL_GRAVAT &k : d[0].final)
    {
        if (k.id == 622) img = k.text;
        if (k.id == 625) collec = k.text;
        if (k.id == 604) desti = k.text;
    }
    // The chosen folder arrives in the form that Windows() gives for the real directory, while the
    // edit of the cancelled browser keeps its text exactly as it was.
    EXPECT_EQ(Windows(dir / "c" / "Chosen" / "Maps"), img);
    // The chosen maps folder carries the collections with it; a cancelled browser changes nothing.
    EXPECT_EQ(Windows(dir / "c" / "Chosen" / "Maps" / "FavoriteCollections"), collec);
    EXPECT_EQ("C:\\Suite", desti);
}

// The open file dialog can select only files, so it is opened with the placeholder name "-." and
// the folder of the answer is what counts.
TEST_F(DialegsInstalacioTest, OlderSystemsBrowseWithTheOpenFileDialog)
{
    DirectorisNormals();
    VersioSistema = DonaVersioSistema();
    ASSERT_NE(nullptr, VersioSistema);
    VersioSistema->dwPlatformId = VER_PLATFORM_WIN32_NT;
    VersioSistema->dwMajorVersion = 3;
    fs::create_directories(dir / "c" / "Chosen");
    Ordres({"dialog DialegDirectoriInstalacio", "click 617", "cancel"});
    // The answer is a full file name. The placeholder and the backslash before it must be removed,
    // which leaves C:\Chosen for the configuration folder.
    KxGravadoraDialegComu("file C:\\Chosen\\-.");
    MostraDialegDirectori(nullptr, PLANTILLA_DIRECTORI_INSTALACIO);
    std::vector<KX_DIALEG_COMU_GRAVAT> obrir = KxGravadoraDialegsComuns();
    ASSERT_EQ(1u, obrir.size());
    EXPECT_EQ("open", obrir[0].tipus);
    EXPECT_EQ("-.", obrir[0].inicial);
    // The configuration folder does not exist: the dialog starts at the root of C:.
    EXPECT_EQ("c:\\", obrir[0].carpeta);
    EXPECT_STREQ("C:\\Chosen", DirDades);
}

} // namespace insttest
