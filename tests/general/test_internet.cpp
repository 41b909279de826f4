#include "test_internet_support.h"

#include "general/http_dates.h"
#include "general/internet.h"
#include "general/internet_parallel.h"
#include "general/internet_upload.h"
#include "general/windows_wrappers.h"
#include "win32/library_loading.h"

#include <openssl/opensslv.h>

#include <algorithm>
#include <thread>

namespace kxinet
{
namespace
{
using CapaInternetTest = InternetTest;

std::string TextSistema(DWORD codi)
{
    char text[512] = "";
    SetLastError(codi);
    DonaTextDarrerErrorSistema(text, sizeof text);
    return text;
}

TEST_F(CapaInternetTest, MissingWinInetFailsEveryOperationWithItsBoxEachTime)
{
    FixaAbsenciaBibliotequesInternet("WinInet.dll");
    std::string caixa = "Cannot open WinInet.dll file.\n" + TextSistema(ERROR_MOD_NOT_FOUND) +
                        "\nThe application cannot connect to the Internet.\nTo allow automatic Internet "
                        "connection,\nMicrosoft\xAE Internet Explorer 3.0 or higher is needed.";
    EXPECT_EQ(5, CarregaBibliotequesInternet());
    EXPECT_EQ(5, DescarregaURL(nullptr, nullptr, "http://127.0.0.1:9/x", nullptr, 0, nullptr, 0,
                               INTERNET_OPCIO_SILENCI));
    EXPECT_EQ(5, FixaMaxConnexionsServidor(4, 0));
    EXPECT_EQ(5, PujaFitxersFTP("127.0.0.1", nullptr, nullptr, "x", nullptr, 0, nullptr));
    EXPECT_EQ(5, EnviaPostURL(nullptr, nullptr, "http://127.0.0.1:9/x", nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(0, HiHaConnexioInternet());
    EXPECT_EQ(INET_E_DOWNLOAD_FAILURE, CridaURLDownloadToFile("http://127.0.0.1:9/x", "C:\\x"));
    char buffer[MAX_PATH];
    EXPECT_EQ(INET_E_DOWNLOAD_FAILURE,
              CridaURLDownloadToCacheFile("http://127.0.0.1:9/x", buffer, sizeof buffer));
    const char *urls[] = {"http://127.0.0.1:9/x"};
    const char *fitxers[] = {"C:\\x"};
    EXPECT_EQ(1u, DescarregaURLsAFitxers(urls, fitxers, 1, nullptr, nullptr));
    SYSTEMTIME st = {1994, 11, 0, 6, 8, 49, 37, 0};
    EXPECT_STREQ("", DonaDataHTTP(&st));
    // Every attempt tries again and shows the box again, the silent option notwithstanding.
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(10u, caixes.size());
    for (const std::string &c : caixes)
        EXPECT_EQ(caixa, c);
    EXPECT_EQ(nullptr, FuncionsInternet.wininet);
    // The library found again, the layer loads.
    FixaAbsenciaBibliotequesInternet(nullptr);
    EXPECT_EQ(0, CarregaBibliotequesInternet());
    EXPECT_NE(nullptr, FuncionsInternet.URLDownloadToCacheFileA);
}

TEST_F(CapaInternetTest, MissingUrlmonIsReportedAndReleasesBoth)
{
    FixaAbsenciaBibliotequesInternet("urlmon.dll");
    EXPECT_EQ(5, CarregaBibliotequesInternet());
    EXPECT_EQ(std::vector<std::string>{"Cannot open urlmon.dll file."}, Caixes());
    EXPECT_EQ(nullptr, FuncionsInternet.wininet);
    EXPECT_EQ(nullptr, FuncionsInternet.InternetOpenA);
}

TEST_F(CapaInternetTest, EveryMissingFunctionIsNamedAsTheTableReportsIt)
{
    const char *taula[][2] = {
        {"InternetGoOnlineA", "InternetGoOnline"},
        {"InternetGetConnectedState", "InternetGetConnectedState"},
        {"InternetAttemptConnect", "InternetAttemptConnect"},
        {"InternetOpenA", "InternetOpen"},
        {"InternetOpenUrlA", "InternetOpenUrl"},
        {"InternetSetStatusCallbackA", "InternetSetStatusCallback"},
        {"InternetConnectA", "InternetConnectA"},
        {"HttpOpenRequestA", "HttpOpenRequest"},
        {"HttpSendRequestA", "HttpSendRequest"},
        {"HttpQueryInfoA", "HttpQueryInfo"},
        {"HttpAddRequestHeadersA", "HttpAddRequestHeaders"},
        {"InternetReadFile", "InternetReadFile"},
        {"InternetReadFileExA", "InternetReadFileEx"},
        {"InternetCloseHandle", "InternetCloseHandle"},
        {"InternetGetLastResponseInfoA", "InternetGetLastResponseInfo"},
        {"FtpPutFileA", "FtpPutFile"},
        {"FtpCreateDirectoryA", "FtpCreateDirectory"},
        {"FtpSetCurrentDirectoryA", "FtpSetCurrentDirectory"},
        {"InternetTimeFromSystemTimeA", "InternetTimeFromSystemTime"},
        {"InternetCrackUrlA", "InternetCrackUrl"},
        {"InternetQueryOptionA", "InternetQueryOption"},
        {"InternetSetOptionA", "InternetSetOption"},
        {"URLDownloadToFileA", "URLDownloadToFile"},
        {"URLDownloadToCacheFileA", "URLDownloadToCacheFile"},
    };
    std::string sistema = TextSistema(ERROR_PROC_NOT_FOUND);
    for (const auto &f : taula)
    {
        KxGravadoraBuida();
        FixaAbsenciaBibliotequesInternet(f[0]);
        EXPECT_EQ(6, CarregaBibliotequesInternet()) << f[0];
        EXPECT_EQ(std::vector<std::string>{std::string("GetProcAddress(hLib, ") + f[1] + "):\n" + sistema},
                  Caixes());
        EXPECT_EQ(nullptr, FuncionsInternet.wininet);
        EXPECT_EQ(nullptr, FuncionsInternet.urlmon);
        // The next load finds the function back.
        FixaAbsenciaBibliotequesInternet(nullptr);
        ReiniciaInternet();
    }
    EXPECT_EQ(0, CarregaBibliotequesInternet());
}

TEST_F(CapaInternetTest, ErrorTextForms)
{
    ASSERT_EQ(0, CarregaBibliotequesInternet());
    char text[MIDA_MISSATGE_INTERNET], treball[MIDA_MISSATGE_INTERNET];
    const char *url = "http://host.example/a%s%d%%.txt";
    struct Cas
    {
        const char *operacio;
        DWORD codi;
        std::string esperat;
    } casos[] = {
        {"InternetOpen", ERROR_INTERNET_NAME_NOT_RESOLVED,
         "InternetOpen 12007:\nThe server name or address could not be resolved\r\n " + std::string(url)},
        {nullptr, ERROR_INTERNET_TIMEOUT,
         "Internet comunication error 12002:\nThe operation timed out\r\n " + std::string(url)},
        // No text for the number, and no server response for 12003: the server-or-DNS message.
        {"HttpSendRequest", 5,
         "HttpSendRequest 5:\nCannot find the server or DNS error for URL " + std::string(url)},
        {"FtpPutFileA", ERROR_INTERNET_EXTENDED_ERROR,
         "FtpPutFileA 12003:\nCannot find the server or DNS error for URL " + std::string(url)},
    };
    for (const Cas &c : casos)
    {
        // A thread of its own: no server response recorded.
        std::thread(
            [&]
            {
                SetLastError(c.codi);
                DonaTextErrorInternet(c.operacio, url, text, treball, sizeof text);
            })
            .join();
        EXPECT_EQ(c.esperat, text);
    }
    // Without a URL nothing follows the text.
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    DonaTextErrorInternet("InternetReadFile", nullptr, text, treball, sizeof text);
    EXPECT_STREQ("InternetReadFile 12029:\nA connection with the server could not be established\r\n ", text);
    // The user and password of a URL never reach the text.
    SetLastError(ERROR_INTERNET_TIMEOUT);
    DonaTextErrorInternet(nullptr, "ftp://kxuser:kx-secret@host.example/pub/a.img", text, treball,
                          sizeof text);
    EXPECT_EQ(std::string::npos, std::string(text).find("kx-secret"));
    EXPECT_EQ(std::string::npos, std::string(text).find("kxuser"));
    EXPECT_NE(std::string::npos, std::string(text).find("ftp://host.example/pub/a.img"));
    // Small buffers are never overrun.
    char petit[40], treball_petit[40];
    memset(petit, 'x', sizeof petit);
    SetLastError(5);
    DonaTextErrorInternet("HttpSendRequest", url, petit, treball_petit, sizeof petit);
    EXPECT_LT(strlen(petit), sizeof petit);
}

TEST_F(CapaInternetTest, CredentialsAreTakenOutOfAddresses)
{
    const char *casos[][2] = {
        {"ftp://user:pw@host/a/b", "ftp://host/a/b"},
        {"http://user@host:8080/x?y=@z", "http://host:8080/x?y=@z"},
        {"http://host/path@x", "http://host/path@x"},
        {"https://a:b@c", "https://c"},
        {"C:\\dir\\a@b.txt", "C:\\dir\\a@b.txt"},
        {"www.host/a", "www.host/a"},
    };
    for (const auto &c : casos)
    {
        char desti[MIDA_MISSATGE_INTERNET];
        EXPECT_STREQ(c[1], TreuCredencialsURL(desti, sizeof desti, c[0])) << c[0];
    }
}

TEST_F(CapaInternetTest, ConnectionLimitsAndTheirFailure)
{
    EXPECT_EQ(0, FixaMaxConnexionsServidor(7, 0));
    for (DWORD opcio : {INTERNET_OPTION_MAX_CONNS_PER_SERVER, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER})
    {
        DWORD valor = 0, n = sizeof valor;
        ASSERT_TRUE(FuncionsInternet.InternetQueryOptionA(nullptr, opcio, &valor, &n));
        EXPECT_EQ(7u, valor);
    }
    EXPECT_TRUE(Caixes().empty());
    // No connection at all is refused.
    EXPECT_EQ(1, FixaMaxConnexionsServidor(0, INTERNET_OPCIO_SILENCI));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, FixaMaxConnexionsServidor(0, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("InternetSetOption 160:\n"));
}

TEST_F(CapaInternetTest, ConnectionStateFollowsTheConfiguredOfflineState)
{
    EXPECT_EQ(1, HiHaConnexioInternet());
    ASSERT_EQ(0, CarregaBibliotequesInternet());
    EXPECT_EQ(0, NoPucAnarEnLinia("http://127.0.0.1/"));
    KxFixaClientInternetDesconnectat(true);
    EXPECT_EQ(0, HiHaConnexioInternet());
    EXPECT_EQ(1, NoPucAnarEnLinia("http://127.0.0.1/"));
    EXPECT_EQ(ERROR_INTERNET_DISCONNECTED, FuncionsInternet.InternetAttemptConnect(0));
    setenv("KX_INTERNET_OFFLINE", "1", 1);
    KxReiniciaClientInternet();
    EXPECT_EQ(0, HiHaConnexioInternet());
    setenv("KX_INTERNET_OFFLINE", "0", 1);
    KxReiniciaClientInternet();
    EXPECT_EQ(1, HiHaConnexioInternet());
    EXPECT_TRUE(Caixes().empty());
}

// libcurl, libxml2, libxslt and libcrypto are linked: every program needs them from its start,
// and a transfer works at the first call.
TEST_F(CapaInternetTest, TheLibrariesOfTheServicesAreLinked)
{
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    const std::string crypto = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    for (const std::string nom : {"libcurl.so.4", "libxml2.so.2", "libxslt.so.1", crypto.c_str()})
        EXPECT_NE(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), nom)) << nom;
    IniciaHttp();
    Escriu(arrel_http / "a.txt", "body of a");
    ASSERT_EQ(0, CarregaBibliotequesInternet());
    HINTERNET s = FuncionsInternet.InternetOpenA("kx", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, s);
    HINTERNET r = FuncionsInternet.InternetOpenUrlA(s, Url("/files/a.txt").c_str(), nullptr, 0, 0, 0);
    EXPECT_NE(nullptr, r);
    if (r) FuncionsInternet.InternetCloseHandle(r);
    FuncionsInternet.InternetCloseHandle(s);
}

TEST_F(CapaInternetTest, HeadersCanBeQueriedBeforeTheBodyIsRead)
{
    IniciaHttp();
    Escriu(arrel_http / "a.txt", "body of a");
    ASSERT_EQ(0, CarregaBibliotequesInternet());
    HINTERNET s = FuncionsInternet.InternetOpenA("kx", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, s);
    HINTERNET r = CridaInternetOpenUrl(s, Url("/files/a.txt?lm=784111777").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(nullptr, r);
    DWORD estat = 0, n = sizeof estat;
    ASSERT_TRUE(FuncionsInternet.HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &estat,
                                                &n, nullptr));
    EXPECT_EQ(200u, estat);
    SYSTEMTIME st;
    n = sizeof st;
    ASSERT_TRUE(FuncionsInternet.HttpQueryInfoA(r, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st,
                                                &n, nullptr));
    EXPECT_EQ(1994, st.wYear);
    EXPECT_EQ(11, st.wMonth);
    EXPECT_EQ(6, st.wDay);
    EXPECT_EQ(0, st.wDayOfWeek);
    EXPECT_EQ(8, st.wHour);
    EXPECT_EQ(49, st.wMinute);
    EXPECT_EQ(37, st.wSecond);
    char tipus[64];
    n = sizeof tipus;
    EXPECT_FALSE(FuncionsInternet.HttpQueryInfoA(r, HTTP_QUERY_ETAG, tipus, &n, nullptr));
    EXPECT_EQ(ERROR_HTTP_HEADER_NOT_FOUND, GetLastError());
    // Pieces smaller than the body.
    std::string cos;
    char tros[4];
    DWORD llegits = 0;
    do
    {
        ASSERT_TRUE(FuncionsInternet.InternetReadFile(r, tros, sizeof tros, &llegits));
        cos.append(tros, llegits);
    } while (llegits > 0);
    EXPECT_EQ("body of a", cos);
    EXPECT_TRUE(FuncionsInternet.InternetCloseHandle(r));
    EXPECT_FALSE(FuncionsInternet.InternetCloseHandle(r));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_TRUE(FuncionsInternet.InternetCloseHandle(s));
}
} // namespace
} // namespace kxinet
