#include "test_internet_support.h"

#include "general/internet_upload.h"

namespace kxinet
{
namespace
{
// Runs a program with its arguments (no shell); its exit status.
int Executa(const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 1);
        dup2(nul, 2);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int estat = -1;
    waitpid(pid, &estat, 0);
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

using DescomposaURLTest = InternetTest;

TEST_F(DescomposaURLTest, UrlsSplitIntoOwnedParts)
{
    struct Cas
    {
        const char *url;
        int esquema;
        const char *host;
        uint16_t port;
        const char *usuari, *contrasenya, *cami, *extra;
    } casos[] = {
        {"https://host.example/path/x?a=1#f", INTERNET_SCHEME_HTTPS, "host.example", 443, "", "", "/path/x",
         "?a=1#f"},
        {"http://u:p%40@127.0.0.1:8080/", INTERNET_SCHEME_HTTP, "127.0.0.1", 8080, "u", "p%40", "/", ""},
        {"http://host", INTERNET_SCHEME_HTTP, "host", 80, "", "", "", ""},
        {"ftp://kx@files.example/pub#top", INTERNET_SCHEME_FTP, "files.example", 21, "kx", "", "/pub",
         "#top"},
        {"http://[::1]:81/a", INTERNET_SCHEME_HTTP, "[::1]", 81, "", "", "/a", ""},
    };
    for (const Cas &c : casos)
    {
        PARTS_URL p;
        ASSERT_EQ(0, DescomposaURL(&p, c.url)) << c.url;
        EXPECT_EQ(sizeof p, p.mida);
        EXPECT_EQ(nullptr, p.esquema);
        EXPECT_EQ(c.esquema, p.numero_esquema) << c.url;
        EXPECT_STREQ(c.host, p.host) << c.url;
        EXPECT_EQ(strlen(c.host), p.longitud_host);
        EXPECT_EQ(c.port, p.port) << c.url;
        EXPECT_STREQ(c.usuari, p.usuari) << c.url;
        EXPECT_EQ(strlen(c.usuari), p.longitud_usuari);
        EXPECT_STREQ(c.contrasenya, p.contrasenya) << c.url;
        EXPECT_STREQ(c.cami, p.cami) << c.url;
        EXPECT_STREQ(c.extra, p.extra) << c.url;
        EXPECT_EQ(strlen(c.extra), p.longitud_extra);
        AlliberaPartsURL(&p);
        EXPECT_EQ(nullptr, p.host);
        EXPECT_EQ(nullptr, p.extra);
    }
    EXPECT_TRUE(Caixes().empty());
    for (const char *dolenta : {"no url here", "http://host:99999/", "http://host:8o/"})
    {
        KxGravadoraBuida();
        PARTS_URL p;
        EXPECT_EQ(6, DescomposaURL(&p, dolenta)) << dolenta;
        EXPECT_EQ(1u, Caixes().size()) << dolenta;
    }
}

TEST_F(DescomposaURLTest, ObjectJoinsPathAndExtraWithinItsSize)
{
    char a[] = "/path/x", b[] = "?a=1";
    PARTS_URL p;
    memset(&p, 0, sizeof p);
    char desti[512];
    p.cami = a;
    p.longitud_cami = 7;
    p.extra = b;
    p.longitud_extra = 4;
    EXPECT_STREQ("/path/x?a=1", DonaObjecteURL(desti, sizeof desti, &p));
    EXPECT_STREQ("/path", DonaObjecteURL(desti, 6, &p));
    p.longitud_extra = 0;
    EXPECT_STREQ("/path/x", DonaObjecteURL(desti, sizeof desti, &p));
    p.longitud_cami = 0;
    p.longitud_extra = 4;
    EXPECT_STREQ("?a=1", DonaObjecteURL(desti, sizeof desti, &p));
    p.longitud_extra = 0;
    EXPECT_STREQ("", DonaObjecteURL(desti, sizeof desti, &p));
}

class EnviaPostTest : public InternetTest
{
  protected:
    void SetUp() override
    {
        InternetTest::SetUp();
        IniciaHttp();
    }

    // The request the server received last, as JSON.
    std::string Darrera()
    {
        std::vector<std::string> p = Peticions();
        return p.empty() ? std::string() : p.back();
    }
};

TEST_F(EnviaPostTest, TextBodyIsPostedToTheObjectWithItsLength)
{
    fs::path resposta = dir / "answer.json";
    char *capcaleres = nullptr;
    ASSERT_EQ(0, EnviaPostURL(Windows(resposta).c_str(), &capcaleres, Url("/echo?a=1").c_str(), "X-Kx: post",
                              "name=value&x=\xE0", 0, nullptr, INTERNET_OPCIO_COS_TEXT));
    ASSERT_NE(nullptr, capcaleres);
    EXPECT_EQ(0u, std::string(capcaleres).find("HTTP/1.1 200 OK\r\n"));
    free(capcaleres);
    std::string r = Darrera();
    EXPECT_NE(std::string::npos, r.find("\"method\": \"POST\""));
    EXPECT_NE(std::string::npos, r.find("\"path\": \"/echo?a=1\""));
    EXPECT_NE(std::string::npos, r.find("\"version\": \"HTTP/1.0\""));
    EXPECT_NE(std::string::npos, r.find("\"Content-Length\": \"14\""));
    EXPECT_NE(std::string::npos, r.find("\"X-Kx\": \"post\""));
    EXPECT_NE(std::string::npos, r.find("\"Accept\": \"*/*\""));
    EXPECT_EQ(std::string::npos, r.find("Content-Type"));
    EXPECT_NE(std::string::npos, r.find("\"body\": \"name=value&x=\\u00e0\""));
    // The answer is stored.
    EXPECT_NE(std::string::npos, Llegeix(resposta).find("\"path\": \"/echo?a=1\""));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EnviaPostTest, BodiesFromFilesEmptyAndAbsent)
{
    using namespace std::string_literals;
    fs::path cos = dir / "body.bin";
    Escriu(cos, "a\0b\r\nc"s);
    ASSERT_EQ(0, EnviaPostURL(nullptr, nullptr, Url("/echo").c_str(), nullptr, Windows(cos).c_str(), 0,
                              nullptr, 0));
    EXPECT_NE(std::string::npos, Darrera().find("\"body\": \"a\\u0000b\\r\\nc\""));
    Escriu(cos, "");
    ASSERT_EQ(0, EnviaPostURL(nullptr, nullptr, Url("/echo").c_str(), nullptr, Windows(cos).c_str(), 0,
                              nullptr, 0));
    EXPECT_NE(std::string::npos, Darrera().find("\"Content-Length\": \"0\""));
    ASSERT_EQ(0, EnviaPostURL(nullptr, nullptr, Url("/echo").c_str(), nullptr, nullptr, 0, nullptr, 0));
    EXPECT_NE(std::string::npos, Darrera().find("\"Content-Length\": \"0\""));
    EXPECT_TRUE(Caixes().empty());
    // A body file that cannot be read sends nothing.
    size_t abans = Peticions().size();
    std::string absent = Windows(dir / "absent.bin");
    EXPECT_EQ(6,
              EnviaPostURL(nullptr, nullptr, Url("/echo").c_str(), nullptr, absent.c_str(), 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"Cannot create " + absent + " file."}, Caixes());
    EXPECT_EQ(abans, Peticions().size());
}

TEST_F(EnviaPostTest, RefusalsAreShownEvenWhenSilent)
{
    EXPECT_EQ(4, EnviaPostURL(nullptr, nullptr, Url("/status/404").c_str(), nullptr, "x", 0, nullptr,
                              INTERNET_OPCIO_COS_TEXT | INTERNET_OPCIO_SILENCI));
    EXPECT_EQ(std::vector<std::string>{"Internet comunication error 404: Not Found"}, Caixes());
    // A server that is not there fails the sending.
    KxGravadoraBuida();
    int port = http.Port();
    http.Atura();
    EXPECT_EQ(4, EnviaPostHTTP(nullptr, nullptr, "127.0.0.1", static_cast<unsigned>(port), "/echo", "kxuser",
                               "kx-secret", nullptr, "x", 0, nullptr, INTERNET_OPCIO_COS_TEXT));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("HttpSendRequest 12029:\nA connection with the server could not be established\r\n 127.0.0.1",
              Caixes()[0]);
}

TEST_F(EnviaPostTest, AnswerReplacesTheFileOnlyWhenComplete)
{
    fs::path resposta = dir / "answer.txt";
    Escriu(resposta, "earlier answer");
    EXPECT_EQ(4, EnviaPostURL(Windows(resposta).c_str(), nullptr, Url("/status/500").c_str(), nullptr, "x", 0,
                              nullptr, INTERNET_OPCIO_COS_TEXT));
    EXPECT_EQ("earlier answer", Llegeix(resposta));
    // An empty answer is an answer: the file becomes empty.
    Escriu(arrel_http / "empty.txt", "");
    EXPECT_EQ(0, EnviaPostURL(Windows(resposta).c_str(), nullptr, Url("/files/empty.txt").c_str(), nullptr,
                              "x", 0, nullptr, INTERNET_OPCIO_COS_TEXT));
    EXPECT_EQ("", Llegeix(resposta));
}

TEST_F(EnviaPostTest, SecureServersMustShowATrustedCertificate)
{
    fs::path cert = dir / "cert.pem", clau = dir / "key.pem";
    ASSERT_EQ(0, kxinet::Executa({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          clau.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1"}));
    ServidorLocal https;
    ASSERT_TRUE(https.Inicia(dir / "servidor_https.py", kServidorHttp,
                             {arrel_http.string(), registre_http.string(), cert.string(), clau.string()}));
    std::string base = "https://127.0.0.1:" + std::to_string(https.Port());
    size_t abans = Peticions().size();
    EXPECT_EQ(4, EnviaPostURL(nullptr, nullptr, (base + "/echo?a=1").c_str(), nullptr, "secret body", 0,
                              nullptr, INTERNET_OPCIO_COS_TEXT));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        0u, Caixes()[0].find("HttpSendRequest 12045:\nThe certificate authority is invalid or incorrect\r\n"))
        << Caixes()[0];
    // The flags that would ignore certificate faults are not honoured.
    KxGravadoraBuida();
    EXPECT_EQ(1, DescarregaURL(nullptr, nullptr, (base + "/echo").c_str(), nullptr,
                               INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID,
                               nullptr, 0, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Internet comunication error 12045:")) << Caixes()[0];
    EXPECT_EQ(abans, Peticions().size());
}

class PujaFTPTest : public InternetTest
{
  protected:
    ServidorLocal ftp;
    fs::path arrel_ftp;

    void SetUp() override
    {
        InternetTest::SetUp();
        arrel_ftp = dir / "ftp";
        fs::create_directories(arrel_ftp / "incoming" / "sub");
        ASSERT_TRUE(ftp.Inicia(dir / "servidor_ftp.py", kServidorFtp, {arrel_ftp.string()}));
        fs::create_directories(dir / "data" / "sub");
        Escriu(dir / "data" / "a.img", std::string(100000, 'a'));
        Escriu(dir / "data" / "sub" / "b.txt", "bee");
        Escriu(dir / "data" / "c.txt", "sea");
    }

    void TearDown() override
    {
        ftp.Atura();
        InternetTest::TearDown();
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(ftp.Port()); }

    int Puja(const char *carpeta, const std::vector<fs::path> &fitxers, const char *contrasenya = "secret-pw")
    {
        std::vector<std::string> noms;
        for (const fs::path &f : fitxers)
            noms.push_back(Windows(f));
        std::vector<const char *> punters;
        for (const std::string &n : noms)
            punters.push_back(n.c_str());
        std::string base = Windows(dir / "data");
        return PujaFitxersFTP(Host().c_str(), "kx", contrasenya, carpeta, punters.data(), punters.size(),
                              base.c_str());
    }
};

TEST_F(PujaFTPTest, FilesGoByTheirPathRelativeToTheBaseFolder)
{
    ASSERT_EQ(0, Puja("incoming",
                      {dir / "data" / "a.img", dir / "data" / "sub" / "b.txt", dir / "data" / "c.txt"}));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(std::string(100000, 'a'), Llegeix(arrel_ftp / "incoming" / "a.img"));
    EXPECT_EQ("bee", Llegeix(arrel_ftp / "incoming" / "sub" / "b.txt"));
    EXPECT_EQ("sea", Llegeix(arrel_ftp / "incoming" / "c.txt"));
}

TEST_F(PujaFTPTest, AFailedPutStopsTheListWithTheServersAnswer)
{
    // The folder "sub" of the server refuses nothing, but "readonly" refuses every file.
    EXPECT_EQ(4, Puja("readonly", {dir / "data" / "c.txt", dir / "data" / "a.img"}));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("FtpPutFileA: 550\n550 ")) << Caixes()[0];
    EXPECT_FALSE(fs::exists(arrel_ftp / "readonly" / "c.txt"));
    EXPECT_FALSE(fs::exists(arrel_ftp / "readonly" / "a.img"));
    // The files before the failing one stay on the server; the later ones are not sent.
    KxGravadoraBuida();
    fs::remove_all(arrel_ftp / "incoming" / "sub");
    EXPECT_EQ(4, Puja("incoming",
                      {dir / "data" / "c.txt", dir / "data" / "sub" / "b.txt", dir / "data" / "a.img"}));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_TRUE(fs::exists(arrel_ftp / "incoming" / "c.txt"));
    EXPECT_FALSE(fs::exists(arrel_ftp / "incoming" / "a.img"));
}

TEST_F(PujaFTPTest, ConnectionAndFolderFailuresAndAnEmptyList)
{
    EXPECT_EQ(6, Puja("incoming", {}));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(6, Puja("no-such-folder", {dir / "data" / "c.txt"}));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("FtpSetCurrentDirectoryA: 550\n550 ")) << Caixes()[0];
    KxGravadoraBuida();
    EXPECT_EQ(6, Puja("incoming", {dir / "data" / "c.txt"}, "wrong-pw"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("InternetConnect: 530\n530 ")) << Caixes()[0];
    EXPECT_EQ(std::string::npos, Caixes()[0].find("wrong-pw"));
    EXPECT_FALSE(fs::exists(arrel_ftp / "incoming" / "c.txt"));
}
} // namespace
} // namespace kxinet
