#include "test_internet_support.h"

#include "general/internet_parallel.h"

#include <mutex>

namespace kxinet
{
namespace
{
struct Final
{
    uint32_t index;
    uint32_t milisegons;
    std::string capcaleres;
    bool amb_capcaleres;
    uint32_t resultat;
    void *dades;
};

std::mutex g_mutex_finals;
std::vector<Final> g_finals;

void Recull(TASCA_DESCARREGA *t, const char *capcaleres, uint32_t resultat)
{
    std::lock_guard<std::mutex> lock(g_mutex_finals);
    g_finals.push_back(
        {t->index, t->milisegons, capcaleres ? capcaleres : "", capcaleres != nullptr, resultat, t->dades});
}

std::vector<Final> Finals()
{
    std::lock_guard<std::mutex> lock(g_mutex_finals);
    std::vector<Final> f = g_finals;
    std::sort(f.begin(), f.end(), [](const Final &a, const Final &b) { return a.index < b.index; });
    return f;
}

class ParallelTest : public InternetTest
{
  protected:
    void SetUp() override
    {
        InternetTest::SetUp();
        g_finals.clear();
        IniciaHttp();
        Escriu(arrel_http / "a.txt", "alpha");
        Escriu(arrel_http / "b.txt", "beta");
    }

    std::string Noms(size_t n) const { return Windows(dir / ("out" + std::to_string(n) + ".txt")); }
};

TEST_F(ParallelTest, DownloadsToFilesSumTheirResults)
{
    std::string u[] = {Url("/files/a.txt"), Url("/files/b.txt"), Url("/slow/300")};
    std::string f[] = {Noms(0), Noms(1), Noms(2)};
    const char *urls[] = {u[0].c_str(), u[1].c_str(), u[2].c_str()};
    const char *fitxers[] = {f[0].c_str(), f[1].c_str(), f[2].c_str()};
    int dades = 0;
    ASSERT_EQ(0, FixaMaxConnexionsServidor(3, 0));
    EXPECT_EQ(0u, DescarregaURLsAFitxers(urls, fitxers, 3, Recull, &dades));
    EXPECT_EQ("alpha", Llegeix(dir / "out0.txt"));
    EXPECT_EQ("beta", Llegeix(dir / "out1.txt"));
    EXPECT_EQ("late answer", Llegeix(dir / "out2.txt"));
    std::vector<Final> finals = Finals();
    ASSERT_EQ(3u, finals.size());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, finals[i].index);
        EXPECT_FALSE(finals[i].amb_capcaleres);
        EXPECT_EQ(0u, finals[i].resultat);
        EXPECT_EQ(&dades, finals[i].dades);
    }
    EXPECT_GE(finals[2].milisegons, 300u);
    // A failing job adds its HRESULT.
    g_finals.clear();
    u[1] = Url("/files/absent.txt");
    urls[1] = u[1].c_str();
    EXPECT_EQ(static_cast<uint32_t>(INET_E_OBJECT_NOT_FOUND),
              DescarregaURLsAFitxers(urls, fitxers, 3, nullptr, nullptr));
    EXPECT_EQ("beta", Llegeix(dir / "out1.txt")); // the earlier copy stays
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParallelTest, DownloadsIntoTheCacheGiveTheCacheNames)
{
    std::string u[] = {Url("/files/a.txt"), Url("/files/a.txt")};
    const char *urls[] = {u[0].c_str(), u[1].c_str()};
    char n0[MAX_PATH], n1[MAX_PATH];
    char *buffers[] = {n0, n1};
    EXPECT_EQ(0u, DescarregaURLsACau(urls, buffers, 2, MAX_PATH, Recull, nullptr));
    EXPECT_STRNE(n0, n1);
    for (const char *n : {n0, n1})
    {
        EXPECT_EQ(0, strncmp(n, KxCarpetaCauInternet(), strlen(KxCarpetaCauInternet()))) << n;
        std::string posix;
        ASSERT_TRUE(KxRutaAPosix(n, posix));
        EXPECT_EQ("alpha", Llegeix(posix));
        EXPECT_EQ(".txt", fs::path(posix).extension());
        fs::remove(posix);
    }
    // A name buffer too small.
    char petit[4];
    char *petits[] = {petit};
    EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY),
              DescarregaURLsACau(urls, petits, 1, sizeof petit, nullptr, nullptr));
}

TEST_F(ParallelTest, TransfersByUrlHandTheirHeadersToTheCallback)
{
    ASSERT_EQ(0, FixaMaxConnexionsServidor(3, 0));
    std::string u[] = {Url("/slow/300"), Url("/files/a.txt"), Url("/files/absent.txt")};
    std::string f[] = {Noms(0), Noms(1), Noms(2)};
    const char *urls[] = {u[0].c_str(), u[1].c_str(), u[2].c_str()};
    const char *fitxers[] = {f[0].c_str(), f[1].c_str(), f[2].c_str()};
    EXPECT_EQ(1u, DescarregaURLsEnParallel(fitxers, urls, 3, INTERNET_FLAG_RELOAD, nullptr, 5000, Recull,
                                           nullptr, 0));
    std::vector<Final> finals = Finals();
    ASSERT_EQ(3u, finals.size());
    EXPECT_EQ(0u, finals[0].resultat);
    EXPECT_GE(finals[0].milisegons, 300u);
    EXPECT_EQ(0u, finals[1].resultat);
    EXPECT_EQ(1u, finals[2].resultat);
    for (const Final &fi : finals)
        EXPECT_TRUE(fi.amb_capcaleres) << fi.index;
    EXPECT_EQ(0u, finals[1].capcaleres.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(0u, finals[2].capcaleres.find("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ("alpha", Llegeix(dir / "out1.txt"));
    // The worker showed its own failure.
    EXPECT_EQ(std::vector<std::string>{"Internet comunication error 404: Not Found"}, Caixes());
}

TEST_F(ParallelTest, ConnectionsToOneServerFollowTheLimit)
{
    std::string u = Url("/slow/400");
    const char *urls[] = {u.c_str(), u.c_str(), u.c_str()};
    ASSERT_EQ(0, FixaMaxConnexionsServidor(1, 0));
    EXPECT_EQ(0u, DescarregaURLsEnParallel(nullptr, urls, 3, 0, nullptr, 0, Recull, nullptr, 0));
    ASSERT_EQ(0, DescarregaURL(Windows(dir / "stats.txt").c_str(), nullptr, Url("/stats").c_str(), nullptr, 0,
                               nullptr, 0, 0));
    EXPECT_EQ("1", Llegeix(dir / "stats.txt"));
    std::vector<Final> finals = Finals();
    ASSERT_EQ(3u, finals.size());
    uint32_t maxim = 0;
    for (const Final &fi : finals)
        maxim = std::max(maxim, fi.milisegons);
    EXPECT_GE(maxim, 1200u); // one after the other
}

TEST_F(ParallelTest, EmptyListsAndMissingLibrariesNeverLookLikeSuccess)
{
    EXPECT_EQ(6u, DescarregaURLsAFitxers(nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Out of memory"}, Caixes());
    KxGravadoraBuida();
    ReiniciaInternet();
    FixaAbsenciaBibliotequesInternet("urlmon.dll");
    std::string u = Url("/files/a.txt");
    const char *urls[] = {u.c_str()};
    char nom[MAX_PATH];
    char *buffers[] = {nom};
    EXPECT_EQ(1u, DescarregaURLsACau(urls, buffers, 1, MAX_PATH, Recull, nullptr));
    EXPECT_TRUE(Finals().empty());
    EXPECT_TRUE(Peticions().empty());
}
} // namespace
} // namespace kxinet
