#include "helpers/sde_fixture.h"

#include "general/ini_cache.h"
#include "sde/sde_connection.h"
#include "sde/sde_connection_file.h"
#include "sde/sde_password_dialog.h"
#include "win32/dialogs.h"
#include "win32/ui.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

const char *const CONTRASENYA = "S3cret!";

// The record from Connexio() and the credentials registered in SetUp have to agree field for
// field: an unaltered record then connects, and a test changes one field to be refused.
class ConnexioSDE : public ProvaSDE
{
  protected:
    void SetUp() override
    {
        ProvaSDE::SetUp();
        UsaStandin();
        Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151", "cartography",
                                                                        "gisuser", CONTRASENYA);
    }

    // Adds the INI cache to what the base class resets, so that values cached from one test's
    // files cannot answer for another's.
    void ReiniciaEstatProva() override
    {
        ProvaSDE::ReiniciaEstatProva();
        ReiniciaCacheINI();
    }

    // Each call gives a separate record, zeroed first, so it has no handle and no layer list. Two
    // of them can share a connection only through the pool. The password passed in must fit its
    // field.
    CONNEXIO_SDE Connexio(const char *contrasenya = CONTRASENYA)
    {
        CONNEXIO_SDE c{};
        strcpy(c.Servidor, "gis.example.org");
        strcpy(c.Instancia, "5151");
        strcpy(c.Database, "cartography");
        strcpy(c.Usuari, "gisuser");
        strcpy(c.Contrasenya, contrasenya);
        return c;
    }

    // The password dialog answered with these passwords in turn (an empty one cancels).
    static void Respon(std::initializer_list<const char *> contrasenyes)
    {
        // The order of the queue is the order of the dialogs: {"bad", ""} queues dialog, set 101
        // to bad, ok, and then dialog, cancel.
        for (const char *c : contrasenyes)
        {
            KxGravadoraDialeg("dialog CaixaRebrePasswordDlgBox");
            if (!*c)
            {
                KxGravadoraDialeg("cancel");
                continue;
            }
            KxGravadoraDialeg(("set 101 to " + std::string(c)).c_str());
            KxGravadoraDialeg("ok");
        }
    }

    static size_t CaixesIguals(const std::string &text)
    {
        size_t n = 0;
        for (const std::string &c : kxsuport::ProvaAmbMissatges::Caixes())
            n += c == text;
        return n;
    }
};

// Equal records share an entry, a different password gets its own, and a release lowers the use
// count of the matching entry alone.
TEST_F(ConnexioSDE, TheSameFourKeysAndPasswordShareOneConnection)
{
    CAPA_SDE a, b;
    InicialitzaCapaSDE(&a);
    InicialitzaCapaSDE(&b);
    a.Connexio = Connexio();
    b.Connexio = Connexio();
    ASSERT_EQ(ConnectaSDE(&a.Connexio, nullptr, 0), 0);
    ASSERT_EQ(ConnectaSDE(&b.Connexio, nullptr, 0), 0);
    EXPECT_EQ(Crides("SE_connection_create"), 1);
    EXPECT_EQ(DonaNConnexionsPoolSDE(), 1u);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 2u);
    EXPECT_NE(a.Connexio.Connexio, nullptr);
    EXPECT_EQ(a.Connexio.Connexio, b.Connexio.Connexio);

    // Another password authenticates on its own (here the server's new one).
    Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151", "cartography",
                                                                    "gisuser", "N3w");
    // Only the password differs from a's record, so a second creation shows that the password is
    // part of the match.
    CONNEXIO_SDE c = Connexio("N3w");
    ASSERT_EQ(ConnectaSDE(&c, nullptr, 0), 0);
    EXPECT_EQ(Crides("SE_connection_create"), 2);
    EXPECT_EQ(DonaNConnexionsPoolSDE(), 2u);
    EXPECT_NE(c.Connexio, a.Connexio.Connexio);
    // A wrong password is checked, not served from the pool.
    CONNEXIO_SDE d = Connexio("wrong");
    // The refusal leads to a prompt, so a cancel is queued beforehand. The refused attempt still
    // counts as the third creation call.
    Respon({""});
    EXPECT_EQ(ConnectaSDE(&d, nullptr, 0), 1);
    EXPECT_EQ(Crides("SE_connection_create"), 3);

    // Releases: one use less on the entry that serves the record; a record no entry serves
    // changes nothing.
    AlliberaConnexioPoolSDE(&a.Connexio);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 1u);
    CONNEXIO_SDE cap = Connexio();
    // A different database is enough to match no entry, although server, instance, user and
    // password are those of entry 0.
    strcpy(cap.Database, "other");
    AlliberaConnexioPoolSDE(&cap);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 1u);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(1), 1u);

    // Both entries are closed although each still has one use.
    TancaPoolConnexionsSDE();
    EXPECT_EQ(DonaNConnexionsPoolSDE(), 0u);
    // Three creation calls but two objects: the refused password produced none.
    EXPECT_EQ(Creats(SDESTUB_CONNEXIO), 2);
    EXPECT_EQ(Alliberats(SDESTUB_CONNEXIO), 2);
    EXPECT_EQ(CridesSenseResposta(), 0);
    TancaCapaSDE(&a);
    TancaCapaSDE(&b);
}

// For "a wrong one typed, then the right one", the blank password goes straight to a prompt, "bad"
// is refused with one box, and the second prompt succeeds: 1 box, 2 dialogs. After three refused
// entries there is no fourth prompt.
TEST_F(ConnexioSDE, RefusedPasswordsArePromptedForAtMostThreeTimes)
{
    const std::string invalid = "Invalid user or password.";
    struct CAS
    {
        const char *nom;
        const char *inicial;
        // The list does not own its elements; they last here because braces initialise it directly
        // inside casos.
        std::initializer_list<const char *> respostes;
        int resultat;
        size_t avisos;  // boxes of message 7187
        size_t dialegs; // prompts
    } casos[] = {
        {"an empty password is asked for at once", "", {CONTRASENYA}, 0, 0, 1},
        {"a stored password refused", "old", {CONTRASENYA}, 0, 1, 1},
        {"a wrong one typed, then the right one", "", {"bad", CONTRASENYA}, 0, 1, 2},
        {"three refusals", "", {"bad1", "bad2", "bad3"}, 1, 3, 3},
        {"cancelled", "", {""}, 1, 0, 1},
        {"cancelled after a refusal", "", {"bad", ""}, 1, 1, 2},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // A connection accepted in an earlier row would otherwise still be in the pool when this
        // one starts.
        TancaPoolConnexionsSDE();
        KxGravadoraInicia();
        Respon(c.respostes);
        CONNEXIO_SDE r = Connexio(c.inicial);
        EXPECT_EQ(ConnectaSDE(&r, nullptr, 0), c.resultat);
        EXPECT_EQ(CaixesIguals(invalid), c.avisos);
        EXPECT_EQ(Caixes().size(), c.avisos);
        const std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
        ASSERT_EQ(dialegs.size(), c.dialegs);
        EXPECT_EQ(dialegs[0].titol, "Server connection");
        // Without this flag the loop would pass even if the label with id 100 were not in the
        // dialog.
        bool etiqueta = false;
        for (const KX_CONTROL_GRAVAT &ctl : dialegs[0].inicial)
        {
            if (ctl.id == 100)
            {
                etiqueta = true;
                EXPECT_EQ(ctl.text, "Password of user gisuser on server gis.example.org:");
            }
            if (ctl.id == 101)
            {
                // The field opens blank even when the record arrived with a password, as in the
                // "old" row.
                EXPECT_EQ(ctl.text, "");
            }
        }
        EXPECT_TRUE(etiqueta);
        if (c.resultat == 0)
        {
            EXPECT_STREQ(r.Contrasenya, CONTRASENYA);
            EXPECT_NE(r.Connexio, nullptr);
        }
        else
        {
            EXPECT_STREQ(r.Contrasenya, "");
            EXPECT_EQ(r.Connexio, nullptr);
        }
        // What was typed is never recorded.
        for (const KX_DIALEG_GRAVAT &d : dialegs)
        {
            // "bad" is also part of "bad1", "bad2" and "bad3", so one search covers the refused
            // entries typed in these rows.
            for (const std::string &accio : d.accions)
                EXPECT_EQ(accio.find("bad"), std::string::npos) << accio;
            for (const KX_CONTROL_GRAVAT &ctl : d.final)
                EXPECT_EQ(ctl.text.find("bad"), std::string::npos) << ctl.text;
        }
    }
}

// Failures that do not concern the password show one box and give up, with no prompt and no pool
// entry.
TEST_F(ConnexioSDE, OtherResultsOfTheServer)
{
    CONNEXIO_SDE r = Connexio();
    // The failure is set for a single call, so the second attempt below gets past it and reaches
    // the database check.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_connection_create", 1, SE_TOO_MANY_CONNECTIONS);
    EXPECT_EQ(ConnectaSDE(&r, nullptr, 0), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "The maximum number of server connections has been exceeded (gis.example.org).");
    KxGravadoraBuida();
    strcpy(r.Database, "elsewhere");
    EXPECT_EQ(ConnectaSDE(&r, nullptr, 0), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Invalid database.");
    EXPECT_EQ(DonaNConnexionsPoolSDE(), 0u);
    EXPECT_TRUE(KxGravadoraDialegs().empty());
}

TEST_F(ConnexioSDE, ErrorReports)
{
    ASSERT_EQ(CarregaDLLSDE(), 0);
    const struct
    {
        int32_t codi;
        const char *text;
    } casos[] = {
        {SE_FAILURE, "General error connecting to the SDE server."},
        {SE_INVALID_USER, "Invalid user or password."},
        {SE_SDE_NOT_STARTED, "Invalid server."},
        {SE_INVALID_DATABASE, "Invalid database."},
        {SE_TASKS_EXCEEDED, "Service not found."},
        {-51, "Error (-51): \"Table does not exist\""},
        {-999, "SDE error (code -999)."},
    };
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        MostraErrorSDE(c.codi);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0], c.text);
    }
}

// Blanks count as missing, so "  " fails like an empty field. Instance and user are both absent
// here, yet one box names the instance alone. Without the flag the result is the same but silent.
TEST_F(ConnexioSDE, ARecordNeedsServerInstanceAndUser)
{
    CONNEXIO_SDE r = Connexio();
    EXPECT_EQ(ValidaConnexioSDE(&r, VALIDA_CONNEXIO_SDE_MOSTRA), 1);
    strcpy(r.Instancia, "  ");
    strcpy(r.Usuari, "");
    EXPECT_EQ(ValidaConnexioSDE(&r, 0), 0);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(ValidaConnexioSDE(&r, VALIDA_CONNEXIO_SDE_MOSTRA), 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "The parameter \"Instance\" has not been given.");
    EXPECT_EQ(ValidaConnexioSDE(nullptr, VALIDA_CONNEXIO_SDE_MOSTRA), 0);
}

// Eight items are registered and six listed: a raster column adds no entry but changes the kind of
// the layer with its name. GIS.DEM is an area layer that becomes 4 through raster 8, while
// GIS.ORTHO has no layer and is left out. GIS.WELLS holds points and areas, and the point kind 1
// wins.
TEST_F(ConnexioSDE, TheServersLayersWithTheirKinds)
{
    auto capa = Funcio<PFN_sdestub_add_layer>("sdestub_add_layer");
    capa(1, "GIS.ROADS", "SHAPE", SE_LINE_TYPE_MASK | SE_SIMPLE_LINE_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    capa(2, "GIS.WELLS", "SHAPE", SE_POINT_TYPE_MASK | SE_AREA_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    capa(3, "GIS.PARCELS", "SHAPE", SE_AREA_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    capa(4, "GIS.DEM", "FOOTPRINT", SE_AREA_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    capa(5, "GIS.EMPTY", "SHAPE", SE_NIL_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    // A name of the full width of the interface.
    const std::string llarg(SE_QUALIFIED_TABLE_NAME - 1, 'T');
    capa(6, llarg.c_str(), "SHAPE", SE_POINT_TYPE_MASK, 0, 0, 10, 10, 0, 25831);
    auto raster = Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column");
    raster(7, "GIS.ORTHO", "RASTER", "");
    raster(8, "GIS.DEM", "RASTER", "heights");

    CONNEXIO_SDE r = Connexio();
    ASSERT_EQ(LlistaCapesServidorSDE(&r, nullptr, 0), 0);
    ASSERT_EQ(r.NCapes, 6);
    const struct
    {
        std::string nom;
        uint8_t tipus;
    } esperat[] = {{"GIS.ROADS", 2}, {"GIS.WELLS", 1}, {"GIS.PARCELS", 3}, {"GIS.DEM", 4}, {"GIS.EMPTY", 0}, {llarg, 1}};
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(r.Capes[i].NomCapa, esperat[i].nom);
        EXPECT_EQ(r.Capes[i].Tipus, esperat[i].tipus) << esperat[i].nom;
    }
    EXPECT_EQ(Creats(SDESTUB_LAYERINFO), Alliberats(SDESTUB_LAYERINFO));
    EXPECT_EQ(Creats(SDESTUB_RASCOLINFO), Alliberats(SDESTUB_RASCOLINFO));
    EXPECT_TRUE(Caixes().empty());

    // A failure on the way frees what was obtained and leaves no list.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_layerinfo_get_shape_types", 0, SE_FAILURE);
    // r still holds the six layers of the first call, so this also shows that a failed listing
    // drops the earlier list.
    EXPECT_EQ(LlistaCapesServidorSDE(&r, nullptr, 0), 1);
    EXPECT_EQ(r.NCapes, 0);
    EXPECT_EQ(r.Capes, nullptr);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Creats(SDESTUB_LAYERINFO), Alliberats(SDESTUB_LAYERINFO));
    EXPECT_EQ(Creats(SDESTUB_RASCOLINFO), Alliberats(SDESTUB_RASCOLINFO));
    EXPECT_EQ(CridesSenseResposta(), 0);
    AlliberaLlistaCapesSDE(&r);
}

// A run that connects, prompts, lists the layers and writes a connection file leaves the
// password nowhere: no file, box, dialog record, nor the library's log.
TEST_F(ConnexioSDE, ThePasswordIsLeftNowhere)
{
    Funcio<PFN_sdestub_add_layer>("sdestub_add_layer")(1, "GIS.ROADS", "SHAPE", SE_LINE_TYPE_MASK, 0, 0, 1, 1, 0, 0);
    Respon({"wrongpass", CONTRASENYA});
    CONNEXIO_SDE r = Connexio("");
    strcpy(r.NomFitxerSDS, Nom("gis.sds").c_str());
    // Asks for the password to be kept, which gives the file check its point: the writer must
    // leave it out even then.
    r.DesarContrasenya = 1;
    ASSERT_EQ(LlistaCapesServidorSDE(&r, nullptr, 0), 0);
    ASSERT_EQ(DesaFitxerSDS(r.NomFitxerSDS, &r, false), 1);
    // Has to come before the directory is searched, so that the files read there hold what was
    // written through the cache.
    DesaIOblidaFitxersINI();
    AlliberaLlistaCapesSDE(&r);

    std::vector<std::string> secrets = {CONTRASENYA, "wrongpass"};
    for (const char *p : {CONTRASENYA, "wrongpass"})
    {
        // Its letters as an older writer would have stored them.
        char m[64], l[160];
        // The masked bytes may contain zeros, so the length is taken from the plain text and not
        // from m. Each byte becomes two letters: the 9 of "wrongpass" give 18.
        EmmascaraContrasenya(m, p, strlen(p), r.Usuari);
        BytesALletres(l, reinterpret_cast<const unsigned char *>(m), strlen(p));
        secrets.emplace_back(l);
    }
    std::vector<std::string> llocs;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) llocs.push_back(Llegeix(e.path()));
    for (const std::string &c : Caixes())
        llocs.push_back(c);
    for (const KX_DIALEG_GRAVAT &d : KxGravadoraDialegs())
    {
        for (const std::string &a : d.accions)
            llocs.push_back(a);
        for (const KX_CONTROL_GRAVAT &c : d.final)
            llocs.push_back(c.text);
    }
    llocs.push_back(LogStandin());
    for (const std::string &s : secrets)
        for (const std::string &lloc : llocs)
            EXPECT_EQ(lloc.find(s), std::string::npos) << s << " in " << lloc;
    // Shows that the log was being written, with *** in the password's place; an empty log would
    // also pass the search above.
    EXPECT_NE(LogStandin().find("SE_connection_create(gis.example.org,5151,cartography,gisuser,***)"),
              std::string::npos);
    EXPECT_EQ(KxGravadoraDialegs().size(), 2u);
}
} // namespace

namespace
{
// An unattended run answers the prompt from its script: what it prints on standard error never
// holds what was typed, not even for a command the dialog refuses.
TEST_F(ConnexioSDE, AScriptedRunPrintsNoPassword)
{
    const fs::path guio = dir / "answers.txt";
    // The temporary stream closes at the end of the statement, so the whole script is on disk
    // before it is used. The first answer is refused by the server; the second tries a control 555
    // before giving the right password.
    std::ofstream(guio) << "dialog CaixaRebrePasswordDlgBox\nset 101 to wrongpass\nok\n"
                        << "dialog CaixaRebrePasswordDlgBox\nset 555 to wrongpass2\nset 101 to " << CONTRASENYA
                        << "\nok\n";
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    CONNEXIO_SDE r = Connexio("");
    ::testing::internal::CaptureStderr();
    const int resultat = ConnectaSDE(&r, nullptr, 0);
    const std::string error = ::testing::internal::GetCapturedStderr();
    KxGravadoraInicia();
    EXPECT_EQ(resultat, 0);
    EXPECT_NE(error.find("Invalid user or password."), std::string::npos) << error;
    // A search for "wrongpass" also finds "wrongpass2", the text given to control 555.
    for (const char *s : {CONTRASENYA, "wrongpass"})
        EXPECT_EQ(error.find(s), std::string::npos) << error;
}
} // namespace

namespace
{
// At a terminal the password is typed after "set 101" without being shown, and the dialog lists
// it as "***".
TEST_F(ConnexioSDE, TheConsoleReadsThePasswordUnseen)
{
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    // Three lines are fed in: the command, the password on a line of its own, and an empty line
    // that accepts the dialog. These 17 bytes fit in a pipe's buffer, so writing them before
    // anyone reads does not block.
    const std::string entrada = std::string("set 101\n") + CONTRASENYA + "\n\n";
    ASSERT_EQ(write(tub[1], entrada.data(), entrada.size()), static_cast<ssize_t>(entrada.size()));
    // With the writing end closed, reading past the last line meets the end of input instead of
    // waiting for ever.
    close(tub[1]);
    const int desat = dup(0);
    dup2(tub[0], 0);
    close(tub[0]);
    // An end-of-file mark left on stdin by earlier reading could stop reads from the new
    // descriptor.
    clearerr(stdin);
    KxTriaBackendUI(KX_UI_CONSOLA);
    CONNEXIO_SDE r = Connexio("");
    ::testing::internal::CaptureStderr();
    const int resultat = ConnectaSDE(&r, nullptr, 0);
    const std::string error = ::testing::internal::GetCapturedStderr();
    dup2(desat, 0);
    close(desat);
    clearerr(stdin);
    KxGravadoraInicia();
    EXPECT_EQ(resultat, 0);
    EXPECT_STREQ(r.Contrasenya, CONTRASENYA);
    EXPECT_EQ(error.find(CONTRASENYA), std::string::npos) << error;
    EXPECT_NE(error.find("'***'"), std::string::npos) << error;
}
} // namespace

namespace
{
// A window procedure receives no pointer to the test, so the texts pass through this global.
std::vector<std::string> g_estats;

LRESULT CALLBACK ProcEstat(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // The text belongs to the sender and is only sure to last during the message, so it is copied.
    if (m == WM_SETTEXT) g_estats.emplace_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

TEST_F(ConnexioSDE, TheStatusLineTellsEachStep)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "FinestraEstatSDE";
    RegisterClass(&wc);
    WNDCLASS wce{};
    wce.lpfnWndProc = ProcEstat;
    wce.lpszClassName = "TextEstatSDE";
    RegisterClass(&wce);
    HWND finestra = CreateWindow("FinestraEstatSDE", "", WS_CAPTION, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(finestra, nullptr);
    // For a child window the menu argument carries the control id; the calls below receive the
    // same 55 together with the parent.
    ASSERT_NE(CreateWindow("TextEstatSDE", "", WS_CHILD, 0, 0, 200, 20, finestra,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(55)), nullptr, nullptr),
              nullptr);
    g_estats.clear();
    Funcio<PFN_sdestub_add_layer>("sdestub_add_layer")(1, "GIS.ROADS", "SHAPE", SE_LINE_TYPE_MASK, 0, 0, 1, 1, 0, 0);
    CONNEXIO_SDE a = Connexio(), b = Connexio(), c = Connexio();
    ASSERT_EQ(ConnectaSDE(&a, finestra, 55), 0);
    ASSERT_EQ(ConnectaSDE(&b, finestra, 55), 0);
    ASSERT_EQ(LlistaCapesServidorSDE(&b, finestra, 55), 0);
    strcpy(c.Database, "elsewhere");
    ASSERT_EQ(ConnectaSDE(&c, finestra, 55), 1);
    // b's connection comes from the pool and adds no second "Connecting" line. c announces its
    // attempt and fails, and the final empty text wipes that announcement.
    const std::vector<std::string> esperat = {
        "Connecting to server gis.example.org, instance 5151...\n", "Connected to the server...\n", "",
        "Retrieving the server's layers...\n", "List of layers retrieved",
        "Connecting to server gis.example.org, instance 5151...\n", ""};
    EXPECT_EQ(g_estats, esperat);
    AlliberaLlistaCapesSDE(&b);
    DestroyWindow(finestra);
}
} // namespace

namespace
{
// The twin dialog asks for a user name and its password; a blank one keeps it open.
TEST_F(ConnexioSDE, TheUserAndPasswordDialogRefusesBlankEntries)
{
    char usuari[40] = "", contrasenya[40] = "";
    PARAMETRES_CONTRASENYA_SDE p{};
    p.MidaUsuari = sizeof usuari;
    p.Usuari = usuari;
    p.MidaContrasenya = sizeof contrasenya;
    p.Contrasenya = contrasenya;
    // The first ok comes with no user, the second with a user but a blanked password, the third
    // with both. In "set 103 to  bob" one space ends the command and the other belongs to the
    // value, so the user comes back untrimmed as " bob".
    for (const char *l : {"dialog CaixaRebreUsuariPasswordDlgBox", "set 101 to pw1", "ok", "set 103 to  bob",
                          "set 101 to ", "ok", "set 101 to pw2", "ok"})
        KxGravadoraDialeg(l);
    EXPECT_EQ(ObreDialegContrasenyaSDE(true, nullptr, &p), 1);
    EXPECT_STREQ(usuari, " bob");
    EXPECT_STREQ(contrasenya, "pw2");
    const std::vector<std::string> esperat = {"The box \"User\" is empty.", "The box \"Password\" is empty."};
    EXPECT_EQ(Caixes(), esperat);
    const std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].titol, "SDE");
    // Looking up an absent id gives an empty string, so a missing control fails the comparisons
    // below.
    std::map<int, std::string> textos;
    for (const KX_CONTROL_GRAVAT &c : d[0].inicial)
        textos[c.id] = c.text;
    EXPECT_EQ(textos[102], "User:");
    EXPECT_EQ(textos[100], "Password:");
    EXPECT_EQ(textos[1], "&Ok");
    EXPECT_EQ(textos[2], "&Cancel");
    for (const std::string &a : d[0].accions)
        EXPECT_EQ(a.find("pw"), std::string::npos) << a;
    // Cancel leaves the buffers as they were.
    KxGravadoraDialeg("dialog CaixaRebreUsuariPasswordDlgBox");
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(ObreDialegContrasenyaSDE(true, nullptr, &p), 0);
    EXPECT_STREQ(contrasenya, "pw2");
}
} // namespace
