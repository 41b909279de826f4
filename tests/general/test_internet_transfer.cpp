#include "test_internet_support.h"

#include "general/internet_transfer.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace kxinet
{
namespace
{
// A fixed server date: 2020-06-15 10:20:30 UTC.
const time_t kDataServidor = 1592216430;

time_t TempsEscriptura(const fs::path &p)
{
    struct stat e;
    return stat(p.c_str(), &e) == 0 ? e.st_mtime : -1;
}

void FixaTempsEscriptura(const fs::path &p, time_t t)
{
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    utimes(p.c_str(), tv);
}

class DescarregaURLTest : public InternetTest
{
  protected:
    void SetUp() override
    {
        InternetTest::SetUp();
        IniciaHttp();
    }

    int Descarrega(const fs::path &desti, const std::string &cami, int opcions = 0, DWORD temps = 0,
                   char **capcaleres = nullptr, const char *extra = nullptr)
    {
        std::string nom = desti.empty() ? std::string() : Windows(desti);
        return DescarregaURL(desti.empty() ? nullptr : nom.c_str(), capcaleres, Url(cami).c_str(), extra,
                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, nullptr, temps, opcions);
    }
};

TEST_F(DescarregaURLTest, GetWritesTheBodyAndCountOnlyReadsIt)
{
    Escriu(arrel_http / "a.txt", "hello internet");
    fs::path desti = dir / "a.txt";
    EXPECT_EQ(0, Descarrega(desti, "/files/a.txt"));
    EXPECT_EQ("hello internet", Llegeix(desti));
    EXPECT_EQ(0, Descarrega(fs::path(), "/files/a.txt"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(2u, Peticions().size());
    // Nothing but the downloaded file is left in the folder.
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp") ++n;
    EXPECT_EQ(0u, n);
}

TEST_F(DescarregaURLTest, RawHeadersComeWithTheStatusLineAndEndWithAnEmptyLine)
{
    Escriu(arrel_http / "a.txt", "0123456789");
    char *capcaleres = reinterpret_cast<char *>(1);
    ASSERT_EQ(0, Descarrega(dir / "a.txt", "/files/a.txt", 0, 0, &capcaleres));
    ASSERT_NE(nullptr, capcaleres);
    std::string c = capcaleres;
    free(capcaleres);
    EXPECT_EQ(0u, c.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(std::string::npos, c.find("\r\nContent-Length: 10\r\n"));
    EXPECT_EQ("\r\n\r\n", c.substr(c.size() - 4));
}

TEST_F(DescarregaURLTest, RefusedStatusShowsItsTextAndLeavesNoFile)
{
    struct Cas
    {
        std::string cami;
        std::string text;
    } casos[] = {
        {"/files/absent.txt", "Internet comunication error 404: Not Found"},
        {"/status/503?reason=Busy%20now", "Internet comunication error 503: Busy now"},
        {"/status/500", "Internet comunication error 500: Internal Server Error"},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        fs::path desti = dir / "refused.txt";
        char *capcaleres = nullptr;
        EXPECT_EQ(1, Descarrega(desti, c.cami, 0, 0, &capcaleres)) << c.cami;
        EXPECT_NE(nullptr, capcaleres); // the headers of the refusal are still handed back
        free(capcaleres);
        EXPECT_EQ(std::vector<std::string>{c.text}, Caixes()) << c.cami;
        EXPECT_FALSE(fs::exists(desti));
    }
    KxGravadoraBuida();
    EXPECT_EQ(1, Descarrega(dir / "refused.txt", "/status/404", INTERNET_OPCIO_SILENCI));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DescarregaURLTest, EmptyBodyLeavesAnEmptyFileButNeverEmptiesAnExistingCopy)
{
    Escriu(arrel_http / "empty.txt", "");
    fs::path nou = dir / "nou.txt";
    EXPECT_EQ(1, Descarrega(nou, "/files/empty.txt"));
    ASSERT_TRUE(fs::exists(nou));
    EXPECT_EQ(0u, fs::file_size(nou));

    fs::path vell = dir / "vell.txt";
    Escriu(vell, "working copy");
    EXPECT_EQ(1, Descarrega(vell, "/files/empty.txt"));
    EXPECT_EQ("working copy", Llegeix(vell));
    EXPECT_EQ(1, Descarrega(vell, "/files/absent.txt"));
    EXPECT_EQ("working copy", Llegeix(vell));
}

TEST_F(DescarregaURLTest, BodiesOfSeveralMegabytesArriveWhole)
{
    const size_t n = 3 * 1048576 + 17;
    for (const char *cami : {"/big/3145745", "/big/3145745?nolength=1"})
    {
        fs::path desti = dir / "big.bin";
        ASSERT_EQ(0, Descarrega(desti, cami)) << cami;
        std::string s = Llegeix(desti);
        ASSERT_EQ(n, s.size()) << cami;
        EXPECT_TRUE(s == Patro(n)) << cami;
    }
}

TEST_F(DescarregaURLTest, StoredFileTakesTheServersLastModified)
{
    Escriu(arrel_http / "a.txt", "dated");
    fs::path desti = dir / "a.txt";
    ASSERT_EQ(0, Descarrega(desti, "/files/a.txt?lm=" + std::to_string(kDataServidor)));
    EXPECT_EQ(kDataServidor, TempsEscriptura(desti));
    // Without Last-Modified the time of writing stays.
    ASSERT_EQ(0, Descarrega(desti, "/files/a.txt"));
    EXPECT_LT(std::llabs(static_cast<long long>(TempsEscriptura(desti) - time(nullptr))), 600);
}

TEST_F(DescarregaURLTest, RecentLocalCopyIsKeptWithOneHourOfTolerance)
{
    Escriu(arrel_http / "a.txt", "server copy");
    struct Cas
    {
        long desfasament; // local time minus server time, seconds
        bool mante;
    } casos[] = {{0, true},      {120, true},    {-3600, true}, {3600, true},
                 {-3599, false}, {-3601, false}, {-7200, false}};
    for (const Cas &c : casos)
    {
        fs::path desti = dir / "local.txt";
        Escriu(desti, "local copy");
        FixaTempsEscriptura(desti, kDataServidor + c.desfasament);
        EXPECT_EQ(0, Descarrega(desti, "/files/a.txt?lm=" + std::to_string(kDataServidor),
                                INTERNET_OPCIO_MANTE_COPIA_LOCAL))
            << c.desfasament;
        EXPECT_EQ(c.mante ? "local copy" : "server copy", Llegeix(desti)) << c.desfasament;
    }
    // A kept copy that is empty counts as nothing received.
    fs::path buit = dir / "buit.txt";
    Escriu(buit, "");
    FixaTempsEscriptura(buit, kDataServidor);
    EXPECT_EQ(1, Descarrega(buit, "/files/a.txt?lm=" + std::to_string(kDataServidor),
                            INTERNET_OPCIO_MANTE_COPIA_LOCAL));
    EXPECT_EQ("", Llegeix(buit));
    // Without the option the copy is always replaced.
    fs::path desti = dir / "local.txt";
    Escriu(desti, "local copy");
    FixaTempsEscriptura(desti, kDataServidor);
    EXPECT_EQ(0, Descarrega(desti, "/files/a.txt?lm=" + std::to_string(kDataServidor)));
    EXPECT_EQ("server copy", Llegeix(desti));
}

TEST_F(DescarregaURLTest, TrailingNulIsCutOnlyFromXmlDocuments)
{
    using namespace std::string_literals;
    struct Cas
    {
        std::string contingut;
        int opcions;
        bool talla;
    } casos[] = {
        {"<?xml version=\"1.0\"?><a/>\0"s, 0, true},
        {"\r\n\t\0<?XML version=\"1.0\"?><a/>\0"s, 0, true},
        {"  <?xml version=\"1.0\"?><a/>\0"s, 0, false},
        {"plain text here\0"s, 0, false},
        {"<?xml version=\"1.0\"?><a/>\0"s, INTERNET_OPCIO_MANTE_NUL_XML, false},
        {"<?xml1\0"s, 0, false},
        {"<?xml12\0"s, 0, true},
        {"<?xml version=\"1.0\"?><a/>"s, 0, false},
    };
    int i = 0;
    for (const Cas &c : casos)
    {
        std::string nom = "doc" + std::to_string(i++) + ".xml";
        Escriu(arrel_http / nom, c.contingut);
        fs::path desti = dir / nom;
        ASSERT_EQ(0, Descarrega(desti, "/files/" + nom, c.opcions));
        std::string esperat = c.talla ? c.contingut.substr(0, c.contingut.size() - 1) : c.contingut;
        EXPECT_EQ(esperat, Llegeix(desti)) << nom;
    }
}

TEST_F(DescarregaURLTest, TimeOutStaysOnTheSharedHandle)
{
    fs::path desti = dir / "slow.txt";
    EXPECT_EQ(1, Descarrega(desti, "/slow/3000", 0, 400));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Internet comunication error 12002:\nThe operation timed out\r\n " +
                                   Url("/slow/3000")))
        << Caixes()[0];
    EXPECT_FALSE(fs::exists(desti));
    // A later transfer with time-out 0 still runs with the earlier one.
    KxGravadoraBuida();
    EXPECT_EQ(1, Descarrega(desti, "/slow/3000", 0, 0));
    EXPECT_EQ(1u, Caixes().size());
    // A longer time-out lets it through.
    KxGravadoraBuida();
    EXPECT_EQ(0, Descarrega(desti, "/slow/800", 0, 5000));
    EXPECT_EQ("late answer", Llegeix(desti));
}

TEST_F(DescarregaURLTest, FailureAfterTheFirstBytesGivesSixAndLeavesNothing)
{
    fs::path desti = dir / "stall.txt";
    Escriu(desti, "previous");
    EXPECT_EQ(6, Descarrega(desti, "/stall/3000", 0, 400));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("InternetReadFile 12002:\nThe operation timed out\r\n")) << Caixes()[0];
    EXPECT_EQ("previous", Llegeix(desti));
    // A server that closes before the announced length.
    KxGravadoraBuida();
    EXPECT_EQ(6, Descarrega(desti, "/broken"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("InternetReadFile 12030:\n")) << Caixes()[0];
    EXPECT_EQ("previous", Llegeix(desti));
}

TEST_F(DescarregaURLTest, UnreachableServerShowsTheErrorWithoutCredentials)
{
    // A port that nobody listens on: the test's own server, stopped.
    std::string url = "http://kxuser:kxsecret@127.0.0.1:" + std::to_string(http.Port()) + "/a%20b%25.txt";
    http.Atura();
    EXPECT_EQ(1, DescarregaURL(nullptr, nullptr, url.c_str(), nullptr, 0, nullptr, 0, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Internet comunication error 12029:\nA connection with the server could not be established\r\n "
              "http://127.0.0.1:" +
                  std::to_string(http.Port()) + "/a%20b%25.txt",
              Caixes()[0]);
}

TEST_F(DescarregaURLTest, OfflineMachineEndsTheTransferSilently)
{
    KxFixaClientInternetDesconnectat(true);
    EXPECT_EQ(1, Descarrega(dir / "x.txt", "/files/a.txt"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_TRUE(Peticions().empty());
}

TEST_F(DescarregaURLTest, ExtraHeadersRedirectionsAndTheClosingCall)
{
    ASSERT_EQ(0, Descarrega(dir / "echo.json", "/echo", 0, 0, nullptr, "X-Kx-Test: one"));
    EXPECT_NE(std::string::npos, Llegeix(dir / "echo.json").find("\"X-Kx-Test\": \"one\""));
    EXPECT_NE(std::string::npos, Llegeix(dir / "echo.json").find(AGENT_INTERNET));
    Escriu(arrel_http / "b.txt", "after redirection");
    ASSERT_EQ(0, Descarrega(dir / "b.txt", "/redirect?to=/files/b.txt"));
    EXPECT_EQ("after redirection", Llegeix(dir / "b.txt"));
    EXPECT_EQ(0, DescarregaURL(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0));
    // The handle opens again for the next transfer.
    EXPECT_EQ(0, Descarrega(dir / "b.txt", "/files/b.txt"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DescarregaURLTest, LocalCopyOfDocumentNames)
{
    const char *pla = "C:\\data\\a.xml";
    EXPECT_EQ(pla, DonaCopiaLocalURL(pla, "a.xml", Windows(dir / "tmp").c_str()));
    struct Cas
    {
        const char *nom;
        const char *cami;
    } casos[] = {{"file:///C:/data/a.xml", "C:\\data\\a.xml"},
                 {"FILE:C:/data/a.xml", "C:\\data\\a.xml"},
                 {"file://server/share/a.xml", "\\\\server\\share\\a.xml"},
                 {"file:///", nullptr}};
    for (const Cas &c : casos)
    {
        char *r = DonaCopiaLocalURL(c.nom, "a.xml", Windows(dir / "tmp").c_str());
        if (!c.cami)
            EXPECT_EQ(nullptr, r) << c.nom;
        else
        {
            ASSERT_NE(nullptr, r) << c.nom;
            EXPECT_STREQ(c.cami, r);
            AlliberaCopiaLocalURL(r, c.nom);
        }
    }
    Escriu(arrel_http / "doc.xml", "<a/>");
    std::string url = Url("/files/doc.xml");
    char *copia = DonaCopiaLocalURL(url.c_str(), "doc.xml", Windows(dir / "tmp").c_str());
    ASSERT_NE(nullptr, copia);
    std::string posix;
    ASSERT_TRUE(KxRutaAPosix(copia, posix));
    EXPECT_EQ("<a/>", Llegeix(posix));
    EXPECT_TRUE(fs::equivalent(fs::path(posix).parent_path(), dir / "tmp"));
    EXPECT_EQ(".xml", fs::path(posix).extension());
    AlliberaCopiaLocalURL(copia, url.c_str());
    EXPECT_FALSE(fs::exists(posix));
    // A failed download gives null and leaves no file.
    std::string absent = Url("/files/absent.xml");
    EXPECT_EQ(nullptr, DonaCopiaLocalURL(absent.c_str(), "doc.xml", Windows(dir / "tmp").c_str()));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}
} // namespace
} // namespace kxinet
