#include "test_internet_support.h"

#include "general/file_system.h"
#include "general/internet_download.h"
#include "general/random.h"
#include "win32/files.h"

#include <sys/time.h>

namespace kxinet
{
namespace
{
const time_t kDataServidor = 1592216430;

void FixaTempsEscriptura(const fs::path &p, time_t t)
{
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    utimes(p.c_str(), tv);
}

// A seed of the standard generator whose first draw in [0, 50) is 0 (or is not).
unsigned LlavorAmbPrimeraTirada(bool zero)
{
    for (unsigned s = 1;; ++s)
    {
        FixaLlavorAtzar(s);
        if ((DonaEnterAtzar(50) == 0) == zero) return s;
    }
}

// A text without its blanks and line breaks, to compare a wrapped box with the text before the
// wrapping (long paths are cut where no blank is).
std::string SenseSalts(const std::string &text)
{
    std::string r;
    for (char c : text)
        if (c != '\n' && c != ' ') r += c;
    return r;
}

// Every line of a wrapped box fits in 80 columns.
bool LiniesCurtes(const std::string &text)
{
    size_t inici = 0;
    for (size_t fi; (fi = text.find('\n', inici)) != std::string::npos; inici = fi + 1)
        if (fi - inici >= 80) return false;
    return text.size() - inici < 80;
}

class DescarregaFitxerTest : public InternetTest
{
  protected:
    fs::path desti;

    void SetUp() override
    {
        InternetTest::SetUp();
        IniciaHttp();
        Escriu(arrel_http / "kxsupport.dll", "server library");
        desti = dir / "prog" / "kxsupport.dll";
        fs::create_directories(desti.parent_path());
    }

    int Descarrega(unsigned flags, const std::string &cami = "/files/kxsupport.dll?lm=1592216430",
                   const char *adreca = nullptr)
    {
        return DescarregaURLAFitxer(nullptr, Windows(desti).c_str(), Url(cami).c_str(), adreca, nullptr,
                                    flags);
    }

    // "manually download the file kxsupport.dll and copy it to ...\prog\ directory."
    std::string Manual() const
    {
        return "manually download the file kxsupport.dll and copy it to " + Windows(desti.parent_path()) +
               "\\ directory.";
    }
};

TEST_F(DescarregaFitxerTest, PlainDownloadFetchesTheFile)
{
    EXPECT_EQ(0, Descarrega(0));
    EXPECT_EQ("server library", Llegeix(desti));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DescarregaFitxerTest, TheUserIsAskedFirstWhenTold)
{
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, Descarrega(DESCARREGA_PREGUNTA));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    KX_CAIXA_GRAVADA caixa = KxGravadoraCaixes()[0];
    EXPECT_EQ("Automatically download the needed files from KeraXon server? (kxsupport.dll)", caixa.text);
    EXPECT_EQ(MB_YESNO | MB_ICONINFORMATION, caixa.estil);
    EXPECT_TRUE(Peticions().empty());
    EXPECT_FALSE(fs::exists(desti));
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, Descarrega(DESCARREGA_PREGUNTA));
    EXPECT_EQ("server library", Llegeix(desti));
    // Silenced boxes answer No.
    fs::remove(desti);
    SENSE_MISSATGES = 1;
    EXPECT_EQ(1, Descarrega(DESCARREGA_PREGUNTA));
    SENSE_MISSATGES = 0;
    EXPECT_FALSE(fs::exists(desti));
}

TEST_F(DescarregaFitxerTest, UpdateChecksRunOnceInFiftyAndKeepARecentCopy)
{
    Escriu(desti, "local library");
    FixaTempsEscriptura(desti, kDataServidor);
    FixaLlavorAtzar(LlavorAmbPrimeraTirada(false));
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT | DESCARREGA_PREGUNTA));
    EXPECT_TRUE(Peticions().empty());
    EXPECT_TRUE(Caixes().empty());
    // The draw gives 0: the question is the update question; No keeps the copy.
    FixaLlavorAtzar(LlavorAmbPrimeraTirada(true));
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT | DESCARREGA_PREGUNTA));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(SenseSalts("Do you want to check for updates of the needed files (kxsupport.dll) in the "
                         "KeraXon server and, if any, "
                         "download them automatically?"),
              SenseSalts(Caixes()[0]));
    EXPECT_TRUE(LiniesCurtes(Caixes()[0]));
    EXPECT_LT(Caixes()[0].find('\n'), 80u);
    // Checked: the server's copy is not newer, so the local one stays.
    FixaLlavorAtzar(LlavorAmbPrimeraTirada(true));
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT));
    EXPECT_EQ("local library", Llegeix(desti));
    EXPECT_EQ(1u, Peticions().size());
    // An older local copy is replaced.
    FixaTempsEscriptura(desti, kDataServidor - 7200);
    FixaLlavorAtzar(LlavorAmbPrimeraTirada(true));
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT));
    EXPECT_EQ("server library", Llegeix(desti));
}

TEST_F(DescarregaFitxerTest, UpdateCheckWithoutACopyIsAPlainDownload)
{
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT | DESCARREGA_PREGUNTA));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Automatically download the needed files"));
    EXPECT_EQ("server library", Llegeix(desti));
}

TEST_F(DescarregaFitxerTest, OfflineMachine)
{
    KxFixaClientInternetDesconnectat(true);
    Escriu(desti, "local library");
    FixaLlavorAtzar(LlavorAmbPrimeraTirada(true));
    EXPECT_EQ(0, Descarrega(DESCARREGA_COMPROVA_DE_TANT_EN_TANT));
    EXPECT_TRUE(Caixes().empty());
    fs::remove(desti);
    EXPECT_EQ(1, Descarrega(0));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(MB_ICONINFORMATION, KxGravadoraCaixes()[0].estil);
    EXPECT_EQ(
        SenseSalts(
            "Internet connection is not available. You need to establish connection to the following network "
            "address: " +
            Url("/files/kxsupport.dll?lm=1592216430") + " " + Manual()),
        SenseSalts(Caixes()[0]));
    EXPECT_TRUE(LiniesCurtes(Caixes()[0]));
    EXPECT_TRUE(Peticions().empty());
}

TEST_F(DescarregaFitxerTest, UnwritableTargetGivesTheManualWay)
{
    // A short path, so that the whole advice fits in the layer's message buffer.
    desti = fs::path("/kx-no-such-folder-" + std::to_string(getpid())) / "kxsupport.dll";
    EXPECT_EQ(1, Descarrega(0, "/files/kxsupport.dll", "www.keraxon.example/kxupdate"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(SenseSalts("Cannot create " + Windows(desti) +
                         " file. You need to establish connection to the following network address: "
                         "www.keraxon.example/kxupdate " +
                         Manual()),
              SenseSalts(Caixes()[0]));
    EXPECT_TRUE(LiniesCurtes(Caixes()[0]));
    KxGravadoraBuida();
    EXPECT_EQ(
        1, Descarrega(DESCARREGA_AVIS_ADMINISTRADOR, "/files/kxsupport.dll", "www.keraxon.example/kxupdate"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        SenseSalts(
            "Cannot create " + Windows(desti) +
            " file. Please contact with your computer administrator and retry the operation. Alternatively, "
            "you "
            "need to establish connection to the following network address: www.keraxon.example/kxupdate,  " +
            Manual()),
        SenseSalts(Caixes()[0]));
    EXPECT_TRUE(LiniesCurtes(Caixes()[0]));
    EXPECT_TRUE(Peticions().empty());
}

TEST_F(DescarregaFitxerTest, ReadOnlyCopyIsKeptWhenAnUpdateIsAsked)
{
    Escriu(desti, "local library");
    ASSERT_NE(0xFFFFFFFFu, CanviaAtributsFitxer(Windows(desti).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0, Descarrega(DESCARREGA_ACTUALITZA));
    EXPECT_EQ("local library", Llegeix(desti));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_TRUE(Peticions().empty());
    CanviaAtributsFitxer(Windows(desti).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DescarregaFitxerTest, FailedDownloadsRemoveOnlyWhatTheyLeft)
{
    EXPECT_EQ(1, Descarrega(0, "/files/absent.dll"));
    EXPECT_FALSE(fs::exists(desti));
    ASSERT_EQ(2u, Caixes().size()); // the transfer's own refusal, then the manual way
    EXPECT_EQ("Internet comunication error 404: Not Found", Caixes()[0]);
    EXPECT_EQ(SenseSalts("You need to establish connection to the following network address: " +
                         Url("/files/absent.dll") + " " + Manual()),
              SenseSalts(Caixes()[1]));
    EXPECT_TRUE(LiniesCurtes(Caixes()[1]));
    // An empty answer leaves nothing either.
    Escriu(arrel_http / "empty.dll", "");
    EXPECT_EQ(1, Descarrega(0, "/files/empty.dll"));
    EXPECT_FALSE(fs::exists(desti));
    // A failed refresh keeps the working copy.
    Escriu(desti, "working library");
    FixaTempsEscriptura(desti, kDataServidor - 7200);
    EXPECT_EQ(1, Descarrega(DESCARREGA_ACTUALITZA, "/files/absent.dll"));
    EXPECT_EQ("working library", Llegeix(desti));
    EXPECT_EQ(1, Descarrega(DESCARREGA_ACTUALITZA, "/broken"));
    EXPECT_EQ("working library", Llegeix(desti));
}

TEST_F(DescarregaFitxerTest, AddressesShownCarryNoCredentials)
{
    std::string url =
        "http://kxuser:kx-secret@127.0.0.1:" + std::to_string(http.Port()) + "/files/absent.dll";
    EXPECT_EQ(1, DescarregaURLAFitxer(nullptr, Windows(desti).c_str(), url.c_str(), nullptr, nullptr, 0));
    for (const std::string &c : Caixes())
    {
        EXPECT_EQ(std::string::npos, c.find("kx-secret")) << c;
        EXPECT_EQ(std::string::npos, c.find("kxuser")) << c;
    }
    EXPECT_NE(std::string::npos, SenseSalts(Caixes().back()).find("http://127.0.0.1:"));
}

// The dialog template a program would carry.
const KX_CONTROL_DIALEG kControls[] = {
    {ID_TEMPS_ESPERA_EXPLICACIO, "STATIC", "", WS_VISIBLE, 7, 7, 250, 40},
    {ID_TEMPS_ESPERA_ETIQUETA, "STATIC", "", WS_VISIBLE, 7, 50, 100, 10},
    {ID_TEMPS_ESPERA_SEGONS, "EDIT", "", WS_VISIBLE | WS_TABSTOP, 110, 50, 60, 12},
    {ID_TEMPS_ESPERA_DESA, "BUTTON", "", WS_VISIBLE | BS_AUTOCHECKBOX, 7, 66, 250, 10},
    {IDRETRY, "BUTTON", "", WS_VISIBLE | BS_DEFPUSHBUTTON, 150, 80, 50, 14},
    {IDCANCEL, "BUTTON", "", WS_VISIBLE | BS_PUSHBUTTON, 207, 80, 50, 14},
};
const KX_PLANTILLA_DIALEG kPlantilla = {DLG_DEFINIR_TEMPS_ESPERA,
                                        0,
                                        "",
                                        DS_MODALFRAME,
                                        0,
                                        0,
                                        264,
                                        100,
                                        kControls,
                                        sizeof kControls / sizeof kControls[0]};

const KX_CONTROL_GRAVAT *Control(const std::vector<KX_CONTROL_GRAVAT> &controls, int id)
{
    for (const KX_CONTROL_GRAVAT &c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

class DialegEsperaTest : public InternetTest
{
  protected:
    ESPERA_DESCARREGA espera{};

    void SetUp() override
    {
        InternetTest::SetUp();
        KxRegistraPlantillaDialeg(&kPlantilla);
        TITOL_PROGRAMA = "KeraXon test";
        espera.espera = 60000;
        espera.plantilla = DLG_DEFINIR_TEMPS_ESPERA;
        espera.procediment = DlgProcTempsEspera;
        espera.longitud_contingut = 456;
        espera.bytes_descarregats = 123;
        espera.flags = ESPERA_DESCARREGA_POT_DESAR;
    }

    INT_PTR Mostra(const std::vector<const char *> &ordres)
    {
        KxGravadoraDialeg("dialog " DLG_DEFINIR_TEMPS_ESPERA);
        for (const char *o : ordres)
            KxGravadoraDialeg(o);
        return DialogBoxParam(nullptr, DLG_DEFINIR_TEMPS_ESPERA, nullptr, DlgProcTempsEspera,
                              reinterpret_cast<LPARAM>(&espera));
    }
};

TEST_F(DialegEsperaTest, ShowsTheWaitAndAcceptsOnlyALargerTime)
{
    EXPECT_EQ(IDRETRY,
              Mostra({"set 103 to ", "click 4", "set 103 to abc", "click 4", "set 103 to 30", "click 4",
                      "set 103 to 60", "click 4", "set 103 to 120.5", "click 105", "click 4"}));
    EXPECT_EQ(120500u, espera.espera);
    EXPECT_TRUE(espera.flags & ESPERA_DESCARREGA_DESA);
    EXPECT_EQ(
        (std::vector<std::string>{"There are empty boxes", "There are boxes with non numerical values.",
                                  "The new waiting time has to be higher than the initial waiting time.",
                                  "The new waiting time has to be higher than the initial waiting time."}),
        Caixes());
    std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
    ASSERT_EQ(1u, dialegs.size());
    const std::vector<KX_CONTROL_GRAVAT> &inicial = dialegs[0].inicial;
    EXPECT_EQ("Maximum download waiting time for this kind of files (60.000 seconds) has been reached.\r\n"
              "123 of 456 total bytes have been downloaded at the moment.\r\n"
              "Please indicate a higher maximum download waiting time to continue the download or cancel it.",
              Control(inicial, ID_TEMPS_ESPERA_EXPLICACIO)->text);
    EXPECT_EQ("Maximum download time:", Control(inicial, ID_TEMPS_ESPERA_ETIQUETA)->text);
    EXPECT_EQ("120.000", Control(inicial, ID_TEMPS_ESPERA_SEGONS)->text);
    EXPECT_EQ("The new value will be the default download waiting time.",
              Control(inicial, ID_TEMPS_ESPERA_DESA)->text);
    EXPECT_TRUE(Control(inicial, ID_TEMPS_ESPERA_DESA)->visible);
    EXPECT_EQ("&Retry", Control(inicial, IDRETRY)->text);
    EXPECT_EQ("&Cancel", Control(inicial, IDCANCEL)->text);
}

TEST_F(DialegEsperaTest, WithoutLengthOrKeepOfferAndCancelled)
{
    espera.longitud_contingut = 0;
    espera.flags = 0;
    EXPECT_EQ(IDCANCEL, Mostra({"set 103 to 99,5", "click 2"}));
    EXPECT_EQ(60000u, espera.espera);
    EXPECT_EQ(0u, espera.flags);
    const std::vector<KX_CONTROL_GRAVAT> inicial = KxGravadoraDialegs()[0].inicial;
    EXPECT_NE(std::string::npos, Control(inicial, ID_TEMPS_ESPERA_EXPLICACIO)
                                     ->text.find("\r\n123 bytes have been downloaded at the moment.\r\n"));
    EXPECT_FALSE(Control(inicial, ID_TEMPS_ESPERA_DESA)->visible);
    // A decimal comma is read as a point; the keep box is not offered.
    EXPECT_EQ(IDRETRY, Mostra({"set 103 to 99,5", "click 4"}));
    EXPECT_EQ(99500u, espera.espera);
    EXPECT_EQ(0u, espera.flags);
}
} // namespace
} // namespace kxinet
