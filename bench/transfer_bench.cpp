// The relations of an attribute transfer on large layers: 1,000,000 points in 10,000 unit-square
// polygons (points in polygons), and 1,000,000 donor points against 1,000,000 receptor points
// within a distance of 1 (nearest receptor of each donor), each also at a quarter and a half of
// the points for the growth. The same data (the same generator and seed) is written by
// bench/transfer_bench.py, which times shapely's STRtree with prepared polygons and scipy's
// cKDTree on it, so the two can be set side by side.
#include "dbf/dbf_settings.h"
#include "general/library_state.h"
#include "general/little_endian.h"
#include "general/messages.h"
#include "rel/rel_creation_parameters.h"
#include "startup/library_registrations.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"
#include "general/file_operations.h"
#include "topogen/attribute_transfer.h"
#include "topogen/layer_relations.h"
#include "topogen/topology_rel.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t COSTAT_GRAELLA = 100; // polygons per side
const uint32_t PUNTS = 1000000;

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_transfer_bench_" + std::to_string(getpid()));
    return c;
}

// The generator of bench/transfer_bench.py: x(k+1) = (a x(k) + c) mod 2^64, the top 53 bits as a
// number in [0, 1).
struct ALEATORI
{
    uint64_t x;
    double Seguent()
    {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
    }
};

void Capcalera(FILE *f, const char *tipus, uint32_t n, double mida)
{
    uint8_t b[48] = {};
    memcpy(b, tipus, 3);
    memcpy(b + 3, " 1.1", 4);
    const double envolupant[4] = {0, mida, 0, mida};
    for (int i = 0; i < 4; i++)
        kxle::PosaF64(b + 8 + 8 * i, envolupant[i]);
    kxle::PosaU32(b + 40, n);
    fwrite(b, 1, sizeof b, f);
}

void EscriuPunts(const std::string &base, uint32_t n, double mida, uint64_t llavor)
{
    FILE *f = fopen((base + ".pnt").c_str(), "wb");
    Capcalera(f, "PNT", n, mida);
    ALEATORI a{llavor};
    std::vector<uint8_t> b(16);
    for (uint32_t i = 0; i < n; i++)
    {
        kxle::PosaF64(b.data(), a.Seguent() * mida);
        kxle::PosaF64(b.data() + 8, a.Seguent() * mida);
        fwrite(b.data(), 1, 16, f);
    }
    fclose(f);
}

// Polygon k + 1 is the unit square of column k % side and row k / side, whose ring is arc k alone.
void EscriuGraella(const std::string &base)
{
    const uint32_t n = COSTAT_GRAELLA * COSTAT_GRAELLA;
    std::vector<uint8_t> b(64);
    FILE *f = fopen((base + ".arc").c_str(), "wb");
    Capcalera(f, "ARC", n, COSTAT_GRAELLA);
    const uint32_t vertexs = 48 + 56 * n;
    for (uint32_t k = 0; k < n; k++)
    {
        double x = k % COSTAT_GRAELLA, y = k / COSTAT_GRAELLA;
        const double env[4] = {x, x + 1, y, y + 1};
        for (int i = 0; i < 4; i++)
            kxle::PosaF64(b.data() + 8 * i, env[i]);
        kxle::PosaU32(b.data() + 32, 5);
        kxle::PosaU32(b.data() + 36, vertexs + 80 * k);
        kxle::PosaU32(b.data() + 40, k);
        kxle::PosaU32(b.data() + 44, k);
        kxle::PosaF64(b.data() + 48, 4);
        fwrite(b.data(), 1, 56, f);
    }
    for (uint32_t k = 0; k < n; k++)
    {
        double x = k % COSTAT_GRAELLA, y = k / COSTAT_GRAELLA;
        const double v[10] = {x, y, x, y + 1, x + 1, y + 1, x + 1, y, x, y};
        uint8_t w[80];
        for (int i = 0; i < 10; i++)
            kxle::PosaF64(w + 8 * i, v[i]);
        fwrite(w, 1, sizeof w, f);
    }
    fclose(f);
    f = fopen((base + ".pol").c_str(), "wb");
    Capcalera(f, "POL", n + 1, COSTAT_GRAELLA);
    for (uint32_t k = 0; k < n; k++)
    {
        kxle::PosaU32(b.data(), k + 1);
        kxle::PosaU32(b.data() + 4, 0);
        fwrite(b.data(), 1, 8, f);
    }
    // Polygon 0 lists every arc; each other polygon its own.
    const uint32_t llistes = 48 + 8 * n + 64 * (n + 1);
    const uint32_t mida_0 = (5 * n + 7) / 8 * 8;
    for (uint32_t k = 0; k <= n; k++)
    {
        double x = k ? (k - 1) % COSTAT_GRAELLA : 0, y = k ? (k - 1) / COSTAT_GRAELLA : 0;
        const double env[4] = {x, k ? x + 1 : COSTAT_GRAELLA, y, k ? y + 1 : COSTAT_GRAELLA};
        for (int i = 0; i < 4; i++)
            kxle::PosaF64(b.data() + 8 * i, env[i]);
        kxle::PosaU32(b.data() + 32, k ? 1 : n);
        kxle::PosaU32(b.data() + 36, 1);
        kxle::PosaU32(b.data() + 40, 1);
        kxle::PosaU32(b.data() + 44, k ? llistes + mida_0 + 8 * (k - 1) : llistes);
        kxle::PosaF64(b.data() + 48, 4);
        kxle::PosaF64(b.data() + 56, 1);
        fwrite(b.data(), 1, 64, f);
    }
    std::vector<uint8_t> l(mida_0, 0);
    for (uint32_t k = 0; k < n; k++)
    {
        l[5 * k] = 0x02;
        kxle::PosaU32(l.data() + 5 * k + 1, k);
    }
    fwrite(l.data(), 1, l.size(), f);
    for (uint32_t k = 0; k < n; k++)
    {
        uint8_t e[8] = {0x03};
        kxle::PosaU32(e + 1, k);
        fwrite(e, 1, 8, f);
    }
    fclose(f);
}

// A table ID_GRAFIC, NOM (C 10), VAL (N 10.2) of `n` records, one per element, and the layer's
// ".rel" of the current version.
void EscriuRel(const std::string &base, const char *sufix, uint32_t n = 0)
{
    DESCRIPTOR_CAMP_DBF camps[3] = {};
    memcpy(camps[0].nom, "ID_GRAFIC", 9);
    camps[0].tipus = 'N';
    camps[0].amplada = 7;
    memcpy(camps[1].nom, "NOM", 3);
    camps[1].tipus = 'C';
    camps[1].amplada = 10;
    // The donors' values under a name of their own, so that the result has both.
    const char *val = base.find("donants") != std::string::npos ? "VALD" : "VAL";
    memcpy(camps[2].nom, val, strlen(val));
    camps[2].tipus = 'N';
    camps[2].amplada = 10;
    camps[2].decimals = 2;
    DESCRIPCIO_CAMP d[3] = {{nullptr, 1, 1}, {nullptr, 1, 8}, {nullptr, 1, 18}};
    FILE *f = fopen((base + sufix[0] + ".dbf").c_str(), "wb");
    DESCRIPTOR_CAMP_DBF c[3] = {camps[0], camps[1], camps[2]};
    EscriuCapcaleraDBFFitxer(f, c, 3);
    std::vector<char> registre(64);
    for (uint32_t i = 0; i < n; i++)
    {
        const uint32_t centesimes = (i % 10000) * 25;
        snprintf(registre.data(), registre.size(), " %7un%-9u%7u.%02u", i, i % 1000, centesimes / 100,
                 centesimes % 100);
        fwrite(registre.data(), 1, 28, f);
    }
    EscriuNRegistresDBFFitxer(f, n);
    fclose(f);
    EscriuRELPrincipalTopologia(W(base).c_str(), sufix, camps, d, 3, nullptr);
    std::string rel = base + sufix;
    std::stringstream text;
    text << std::ifstream(rel, std::ios::binary).rdbuf();
    std::string t = text.str();
    size_t v = t.find("[VERSIO]\r\n");
    if (v != std::string::npos) t.insert(v + 10, "VersMetaDades=4\r\nSubVersMetaDades=0\r\n");
    if (sufix[0] == 'P') t += "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=graella.arc\r\n";
    std::ofstream(rel, std::ios::binary) << t;
}

bool Inicia()
{
    static bool iniciat = false, ok = false;
    if (iniciat) return ok;
    iniciat = true;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    fs::create_directories(Carpeta());
    FILE *par = fopen((Carpeta() / "KeraXon.par").c_str(), "wb");
    fprintf(par, "[KSA]\r\nVersioEnCrearREL=4\r\n");
    fclose(par);
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(W(Carpeta() / "KeraXon.par").c_str());
    ReiniciaParametresCreacioREL();
    return ok = true;
}

// The layers of one size, written once.
std::string Capes(uint32_t n)
{
    fs::path carpeta = Carpeta() / std::to_string(n);
    if (!fs::exists(carpeta))
    {
        fs::create_directories(carpeta);
        const std::string b = (carpeta / "").string();
        EscriuGraella(b + "graella");
        EscriuRel(b + "graella", "A.rel");
        EscriuRel(b + "graella", "P.rel");
        EscriuPunts(b + "punts", n, COSTAT_GRAELLA, 1);
        EscriuRel(b + "punts", "T.rel");
        EscriuPunts(b + "donants", n, 1000, 2);
        EscriuRel(b + "donants", "T.rel", n);
        EscriuPunts(b + "receptors", n, 1000, 3);
        EscriuRel(b + "receptors", "T.rel", n);
    }
    return (carpeta / "").string();
}

void Executa(benchmark::State &estat, const char *donant, const char *ext_donant, const char *receptor,
             const char *ext_receptor, uint32_t criteri)
{
    if (!Inicia()) return estat.SkipWithError("no message tables");
    const uint32_t n = PUNTS / static_cast<uint32_t>(estat.range(0));
    const std::string c = Capes(n);
    std::string nd = W(c + donant), nr = W(c + receptor);
    uint64_t relacions = 0;
    for (auto _ : estat)
    {
        TRANSFERENCIA_ATRIBUTS t{};
        t.NomDonant = nd.data();
        t.NomReceptor = nr.data();
        strcpy(t.ExtensioDonant, ext_donant);
        strcpy(t.ExtensioReceptor, ext_receptor);
        t.Criteri = criteri;
        t.DistanciaMaxima = 1.0;
        if (int r = CalculaRelacionsCapes(&t))
            return estat.SkipWithError(("relations not computed: " + std::to_string(r)).c_str());
        relacions = t.NRelacions;
        AlliberaTransferenciaAtributs(&t);
    }
    estat.counters["points"] = n;
    estat.counters["relations"] = static_cast<double>(relacions);
}

// The whole transfer of the nearest points: the result table of n records and more written from
// the receptor's and the donors' records, beside a plain copy of the receptor's table.
void BM_TransferenciaPropers(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no message tables");
    const uint32_t n = PUNTS / static_cast<uint32_t>(estat.range(0));
    const std::string c = Capes(n);
    std::string nd = W(c + "donants"), nr = W(c + "receptors"), res = W(c + "resultat");
    TRANSFERENCIA_ATRIBUTS t{};
    t.NomDonant = nd.data();
    t.NomReceptor = nr.data();
    strcpy(t.ExtensioDonant, "pnt");
    strcpy(t.ExtensioReceptor, "pnt");
    t.Criteri = 3;
    t.DistanciaMaxima = 1.0;
    if (CalculaRelacionsCapes(&t) != 0) return estat.SkipWithError("relations not computed");
    t.NomResultat = strdup(res.c_str());
    strcpy(t.ExtensioResultat, "pnt");
    t.TractamentPrevies = 2;
    t.RegistresDonant = 1;
    for (auto _ : estat)
        if (TransfereixAtributs(&t) != 0) return estat.SkipWithError("transfer failed");
    estat.counters["records"] = n;
    AlliberaTransferenciaAtributs(&t);
}
BENCHMARK(BM_TransferenciaPropers)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CopiaTaula(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no message tables");
    const uint32_t n = PUNTS / static_cast<uint32_t>(estat.range(0));
    const std::string c = Capes(n);
    for (auto _ : estat)
        if (CopiaFitxer(W(c + "receptorsT.dbf").c_str(), W(c + "copiaT.dbf").c_str(), 1) != 0)
            return estat.SkipWithError("copy failed");
}
BENCHMARK(BM_CopiaTaula)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The plain copy of a table as large as the result of the transfer (the result itself, written by
// BM_TransferenciaPropers of the same size): the same bytes written, without the work of a transfer.
void BM_CopiaTaulaResultat(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no message tables");
    const uint32_t n = PUNTS / static_cast<uint32_t>(estat.range(0));
    const std::string c = Capes(n);
    if (!fs::exists(c + "resultatT.dbf")) return estat.SkipWithError("no result of the transfer to copy");
    for (auto _ : estat)
        if (CopiaFitxer(W(c + "resultatT.dbf").c_str(), W(c + "copia_resultatT.dbf").c_str(), 1) != 0)
            return estat.SkipWithError("copy failed");
    estat.counters["bytes"] = static_cast<double>(fs::file_size(c + "resultatT.dbf"));
}
BENCHMARK(BM_CopiaTaulaResultat)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PuntsEnPoligons(benchmark::State &estat)
{
    Executa(estat, "punts", "pnt", "graella", "pol", 1);
}
BENCHMARK(BM_PuntsEnPoligons)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PuntsPropers(benchmark::State &estat)
{
    Executa(estat, "donants", "pnt", "receptors", "pnt", 3);
}
BENCHMARK(BM_PuntsPropers)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Carpeta());
    return 0;
}
