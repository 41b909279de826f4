// The four relation tables of a topology (arc-polygon sides, polygon borders, arc ends, arcs at
// each node) of a layer of 1,000,000 arcs, 500,000 nodes and 400,000 polygons (and of a quarter and
// a half of it, for the growth), written and linked in the layers' ".rel" files, against shapelib
// writing the same rows with DBFWriteIntegerAttribute and DBFWriteLogicalAttribute. The layer is
// synthetic: every arc runs between two nodes and lies between two polygons, each node holds four
// arc ends and each polygon some five list entries; the relation tables do not look at geometry.
#include "bench_support.h"
#include "dbf/dbf_settings.h"
#include "general/library_state.h"
#include "general/little_endian.h"
#include "general/messages.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"
#include "topogen/relation_tables.h"
#include "topogen/topology_rel.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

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

// Generates a synthetic layer on disk, has the library derive its four relation tables, and times
// that against shapelib writing tables with as many rows. Each iteration of the library's
// benchmark first rebuilds the layer with the timer paused: the topology files, then one attribute
// table with its metadata for each of arcs, nodes and polygons. Connections follow from modular
// arithmetic on the arc number, so the topology files agree without keeping a graph in memory.
// Process-wide settings are made once, on the first preparation, and all output goes under one
// temporary folder named after the process.
const uint32_t ARCS = 1000000;
const uint32_t POLIGONS = 400000;

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    // The process number keeps simultaneous runs apart, and the static keeps the path the same for
    // every caller in this process.
    static fs::path c = fs::temp_directory_path() / ("kx_relacions_bench_" + std::to_string(getpid()));
    return c;
}

struct MIDES
{
    uint32_t arcs, nodes, poligons;
};

// The divisor scales all three counts together: 1 gives 1,000,000 arcs, 500,000 nodes and 400,000
// polygons, and 4 gives 250,000, 125,000 and 100,000. Nodes must stay at half the arcs, because
// EscriuCapa gives each node exactly four arc ends.
MIDES Mides(int64_t dividit)
{
    uint32_t a = ARCS / static_cast<uint32_t>(dividit);
    return {a, a / 2, POLIGONS / static_cast<uint32_t>(dividit)};
}

void Capcalera(FILE *f, const char *tipus, uint32_t n)
{
    // The 48-byte header has the type in bytes 0-2, the version in 3-6, the envelope as four
    // doubles from 8 and the element count at 40. The remaining bytes stay zero. The offsets
    // computed in EscriuCapa start from this size.
    uint8_t b[48] = {};
    memcpy(b, tipus, 3);
    memcpy(b + 3, " 1.1", 4);
    const double envolupant[4] = {0, 1000, 0, 1000}; // minimum x, maximum x, minimum y, maximum y
    for (int i = 0; i < 4; i++)
        kxle::PosaF64(b + 8 + 8 * i, envolupant[i]);
    kxle::PosaU32(b + 40, n);
    fwrite(b, 1, sizeof b, f);
}

// Arcs i run from node i mod n to node (i + 1) mod n and lie between polygons i mod p and
// (i + 1) mod p, so node k holds arcs k, k + n (initial) and k - 1, k - 1 + n (final), and polygon
// q the arcs i = q (mod p) and i = q - 1 (mod p).
void EscriuCapa(const std::string &base, const MIDES &m)
{
    const uint32_t a = m.arcs, n = m.nodes, p = m.poligons;
    std::vector<uint8_t> b;
    {
        FILE *f = fopen((base + ".arc").c_str(), "wb");
        Capcalera(f, "ARC", a);
        // The vertices follow the header and one 56-byte record per arc. With 1,000,000 arcs they
        // begin at 56,000,048, and each arc takes 32 bytes (two vertices of two doubles), so arc 1
        // points to 56,000,080.
        const uint32_t vertexs = 48 + 56 * a;
        b.assign(56, 0);
        for (uint32_t i = 0; i < a; i++)
        {
            kxle::PosaU32(b.data() + 32, 2);
            kxle::PosaU32(b.data() + 36, vertexs + 32 * i);
            kxle::PosaU32(b.data() + 40, i % n);
            kxle::PosaU32(b.data() + 44, (i + 1) % n);
            fwrite(b.data(), 1, b.size(), f);
        }
        // The vertices are all zero, but the block must have its full size for the offsets in the
        // records to fall inside the file.
        std::vector<uint8_t> v(32 * static_cast<size_t>(a), 0);
        fwrite(v.data(), 1, v.size(), f);
        fclose(f);
    }
    {
        FILE *f = fopen((base + ".nod").c_str(), "wb");
        Capcalera(f, "NOD", n);
        b.assign(8, 0);
        for (uint32_t k = 0; k < n; k++)
        {
            kxle::PosaU16(b.data(), 4);
            b[2] = 0;
            // The lists of four 4-byte arc numbers come after all the 8-byte node records. With
            // 500,000 nodes, node 0's list is at 4,000,048 and node 1's at 4,000,064.
            kxle::PosaU32(b.data() + 4, 48 + 8 * n + 16 * k);
            fwrite(b.data(), 1, b.size(), f);
        }
        b.assign(16, 0);
        for (uint32_t k = 0; k < n; k++)
        {
            // Adding n before subtracting 1 avoids unsigned wrap-around at node 0, whose final
            // arcs are 499,999 and 999,999 when n is 500,000. The order is the two initial arcs,
            // then the two final ones.
            uint32_t arcs[4] = {k, k + n, (k + n - 1) % n, (k + n - 1) % n + n};
            for (int j = 0; j < 4; j++)
                kxle::PosaU32(b.data() + 4 * j, arcs[j]);
            fwrite(b.data(), 1, b.size(), f);
        }
        fclose(f);
    }
    {
        FILE *f = fopen((base + ".pol").c_str(), "wb");
        Capcalera(f, "POL", p);
        b.assign(8, 0);
        for (uint32_t i = 0; i < a; i++)
        {
            kxle::PosaU32(b.data(), i % p);
            kxle::PosaU32(b.data() + 4, (i + 1) % p);
            fwrite(b.data(), 1, b.size(), f);
        }
        // The lists are gathered before any polygon record is written, since each record needs its
        // list's length and the lengths of those before it. With the full layer, polygon 0 gets
        // arcs 0, 399,999, 400,000, 799,999 and 800,000.
        std::vector<std::vector<uint32_t>> llistes(p);
        for (uint32_t i = 0; i < a; i++)
        {
            llistes[i % p].push_back(i);
            llistes[(i + 1) % p].push_back(i);
        }
        // The lists start after the header, the 8-byte side pairs of the arcs and the 64-byte
        // polygon records: 33,600,048 for the full layer.
        uint32_t offset = 48 + 8 * a + 64 * p;
        b.assign(64, 0);
        for (uint32_t q = 0; q < p; q++)
        {
            kxle::PosaU32(b.data() + 32, static_cast<uint32_t>(llistes[q].size()));
            kxle::PosaU32(b.data() + 36, 1);
            kxle::PosaU32(b.data() + 40, 1);
            kxle::PosaU32(b.data() + 44, offset);
            fwrite(b.data(), 1, b.size(), f);
            // A list takes 5 bytes per arc, rounded up to a multiple of 8: five arcs are 25 bytes
            // and occupy 32. The loop that writes the lists must round the same way, or the
            // offsets would drift from the data.
            offset += (5 * static_cast<uint32_t>(llistes[q].size()) + 7) / 8 * 8;
        }
        for (uint32_t q = 0; q < p; q++)
        {
            std::vector<uint8_t> l((5 * llistes[q].size() + 7) / 8 * 8, 0);
            for (size_t j = 0; j < llistes[q].size(); j++)
            {
                // The first entry of a list is marked 0x01 and the last 0x02, the rest 0; a list
                // of one entry would carry both. The arc number follows unaligned in the next four
                // bytes.
                l[5 * j] =
                    static_cast<uint8_t>((j == 0 ? 0x01 : 0) | (j + 1 == llistes[q].size() ? 0x02 : 0));
                kxle::PosaU32(&l[5 * j + 1], llistes[q][j]);
            }
            fwrite(l.data(), 1, l.size(), f);
        }
        fclose(f);
    }
}

// A table ID_GRAFIC of one record per element and its ".rel".
void EscriuTaula(const std::string &base, const char *sufix, uint32_t n)
{
    DESCRIPTOR_CAMP_DBF camp = {};
    memcpy(camp.nom, "ID_GRAFIC", 9);
    camp.tipus = 'N';
    camp.amplada = 7;
    DESCRIPCIO_CAMP d = {nullptr, 1, 1};
    FILE *f = fopen((base + sufix[0] + ".dbf").c_str(), "wb");
    // The header writer gets a copy, so the descriptor later passed to the ".rel" writer is as set
    // above whatever happens to this one.
    DESCRIPTOR_CAMP_DBF c = camp;
    EscriuCapcaleraDBFFitxer(f, &c, 1);
    char registre[16];
    for (uint32_t i = 0; i < n; i++)
    {
        // Eight bytes per record: the blank that marks it as not deleted and the number
        // right-aligned in the field's 7 characters.
        snprintf(registre, sizeof registre, " %7u", i);
        fwrite(registre, 1, 8, f);
    }
    EscriuNRegistresDBFFitxer(f, n);
    fclose(f);
    EscriuRELPrincipalTopologia(W(base).c_str(), sufix, &camp, &d, 1, nullptr);
    // A layer's metadata of the current version; the polygons name their arcs.
    std::string rel = base + sufix;
    std::stringstream text;
    // The temporary stream closes at the end of this statement, before the same file is opened
    // again for writing. Binary mode on both sides keeps the CR LF line ends that the search below
    // relies on.
    text << std::ifstream(rel, std::ios::binary).rdbuf();
    std::string t = text.str();
    size_t v = t.find("[VERSIO]\r\n");
    // "[VERSIO]" and its line end are 10 characters, so the two keys land directly under the
    // section's heading. Without that section the text is left as it is.
    if (v != std::string::npos) t.insert(v + 10, "VersMetaDades=4\r\nSubVersMetaDades=0\r\n");
    // The arc file named here must match the "capa" base name that Prepara chooses.
    if (sufix[0] == 'P') t += "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=capa.arc\r\n";
    std::ofstream(rel, std::ios::binary) << t;
}

bool Prepara(int64_t dividit, std::string *base)
{
    // The settings are process-wide, so they are made once. The flag is raised only at the end of
    // the block, so a failed start is tried again at the next call.
    static bool iniciat = false;
    if (!iniciat)
    {
        const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
        if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
        // The global owns a heap string, so the old one is freed before being replaced.
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
        fs::create_directories(Carpeta());
        FILE *par = fopen((Carpeta() / "KeraXon.par").c_str(), "wb");
        fprintf(par, "[KSA]\r\nVersioEnCrearREL=4\r\n");
        fclose(par);
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(W(Carpeta() / "KeraXon.par").c_str());
        // The reset comes after FITXER_PARAMETRES has been pointed to the file just written, whose
        // version 4 agrees with the VersMetaDades=4 that EscriuTaula inserts.
        ReiniciaParametresCreacioREL();
        iniciat = true;
    }
    fs::path carpeta = Carpeta() / std::to_string(dividit);
    *base = (carpeta / "capa").string();
    // Whatever an earlier iteration left, its relation tables and linked ".rel" files included, is
    // wiped, so that each one starts from the same state.
    if (fs::exists(carpeta)) fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    MIDES m = Mides(dividit);
    EscriuCapa(*base, m);
    EscriuTaula(*base, "A.rel", m.arcs);
    EscriuTaula(*base, "N.rel", m.nodes);
    EscriuTaula(*base, "P.rel", m.poligons);
    return true;
}

// The four tables written and linked; each iteration starts from the layer as generated.
void BM_TaulesRelacio(benchmark::State &estat)
{
    std::string base;
    const MIDES m = Mides(estat.range(0));
    for (auto _ : estat)
    {
        // Generating the layer is kept out of the measurement; only the four table calls below are
        // timed.
        estat.PauseTiming();
        if (!Prepara(estat.range(0), &base)) return estat.SkipWithError("no layer");
        const std::string capa = W(base);
        const fs::path carpeta = fs::path(base).parent_path();
        estat.ResumeTiming();
        if (CreaTaulaArcPoligonsCostats(W(carpeta / "LFRT.DBF").c_str(), capa.c_str()) != 0)
            return estat.SkipWithError("LFRT not written");
        if (CreaTaulaVoresPoligons(W(carpeta / "VORA.DBF").c_str(), capa.c_str()) != 0)
            return estat.SkipWithError("VORA not written");
        if (CreaTaulaNodesArcs(W(carpeta / "INFI.DBF").c_str(), capa.c_str()) != 0)
            return estat.SkipWithError("INFI not written");
        if (CreaTaulaArcsConvergents(W(carpeta / "CONV.DBF").c_str(), capa.c_str()) != 0)
            return estat.SkipWithError("CONV not written");
    }
    // Rows written per iteration, not files: one per arc in LFRT and INFI and two per arc in VORA
    // and CONV, so 6,000,000 for the full layer.
    estat.counters["files"] = static_cast<double>(m.arcs) * 6;
}

// shapelib writing the same rows into tables of the same fields and widths.
void BM_ShapelibMateixesFiles(benchmark::State &estat)
{
    const MIDES m = Mides(estat.range(0));
    const fs::path carpeta = Carpeta() / "shapelib";
    fs::create_directories(carpeta);
    // Decimal digits of a count, used as field width: 1,000,000 gives 7 and 400,000 gives 6.
    auto xifres = [](uint32_t n)
    {
        int x = 1;
        while (n >= 10)
            n /= 10, x++;
        return x;
    };
    const int wa = xifres(m.arcs), wn = xifres(m.nodes), wp = xifres(m.poligons);
    for (auto _ : estat)
    {
        // The same file names are created anew in every iteration. Creating, defining fields and
        // closing all fall within the time, as does the writing that shapelib holds back until
        // DBFClose.
        DBFHandle lfrt = DBFCreate((carpeta / "lfrt.dbf").c_str());
        DBFAddField(lfrt, "ID_ARC", FTInteger, wa, 0);
        DBFAddField(lfrt, "ID_POL_ESQ", FTInteger, wp, 0);
        DBFAddField(lfrt, "ID_POL_DRE", FTInteger, wp, 0);
        for (uint32_t i = 0; i < m.arcs; i++)
        {
            // shapelib appends a record when the row written equals the current record count, so
            // rows must go up from 0 without gaps. The polygons are those of EscriuCapa: arc
            // 999,999 lies between 199,999 and 200,000.
            DBFWriteIntegerAttribute(lfrt, static_cast<int>(i), 0, static_cast<int>(i));
            DBFWriteIntegerAttribute(lfrt, static_cast<int>(i), 1, static_cast<int>(i % m.poligons));
            DBFWriteIntegerAttribute(lfrt, static_cast<int>(i), 2, static_cast<int>((i + 1) % m.poligons));
        }
        DBFClose(lfrt);
        DBFHandle vora = DBFCreate((carpeta / "vora.dbf").c_str());
        DBFAddField(vora, "ID_POL", FTInteger, wp, 0);
        DBFAddField(vora, "IDARC_VORA", FTInteger, wa, 0);
        DBFAddField(vora, "EXTERIOR", FTLogical, 1, 0);
        DBFAddField(vora, "GIRAT", FTLogical, 1, 0);
        DBFAddField(vora, "ID_ANELL", FTInteger, 1, 0);
        // Two rows per arc, one for each of its sides; rows 6 and 7 both carry arc 3.
        for (uint32_t i = 0; i < 2 * m.arcs; i++)
        {
            DBFWriteIntegerAttribute(vora, static_cast<int>(i), 0, static_cast<int>(i % m.poligons));
            DBFWriteIntegerAttribute(vora, static_cast<int>(i), 1, static_cast<int>(i / 2));
            DBFWriteLogicalAttribute(vora, static_cast<int>(i), 2, 'F');
            DBFWriteLogicalAttribute(vora, static_cast<int>(i), 3, 'F');
            DBFWriteIntegerAttribute(vora, static_cast<int>(i), 4, 0);
        }
        DBFClose(vora);
        DBFHandle infi = DBFCreate((carpeta / "infi.dbf").c_str());
        DBFAddField(infi, "ID_ARC", FTInteger, wa, 0);
        DBFAddField(infi, "ID_NOD_INI", FTInteger, wn, 0);
        DBFAddField(infi, "ID_NOD_FI", FTInteger, wn, 0);
        for (uint32_t i = 0; i < m.arcs; i++)
        {
            DBFWriteIntegerAttribute(infi, static_cast<int>(i), 0, static_cast<int>(i));
            DBFWriteIntegerAttribute(infi, static_cast<int>(i), 1, static_cast<int>(i % m.nodes));
            DBFWriteIntegerAttribute(infi, static_cast<int>(i), 2, static_cast<int>((i + 1) % m.nodes));
        }
        DBFClose(infi);
        DBFHandle conv = DBFCreate((carpeta / "conv.dbf").c_str());
        DBFAddField(conv, "ID_NOD", FTInteger, wn, 0);
        DBFAddField(conv, "IDARC_CONV", FTInteger, wa, 0);
        // Two rows per arc are also four per node: 2,000,000 rows divided by 4 cover nodes 0 to
        // 499,999, and the remainder names each arc twice.
        for (uint32_t i = 0; i < 2 * m.arcs; i++)
        {
            DBFWriteIntegerAttribute(conv, static_cast<int>(i), 0, static_cast<int>(i / 4));
            DBFWriteIntegerAttribute(conv, static_cast<int>(i), 1, static_cast<int>(i % m.arcs));
        }
        DBFClose(conv);
    }
    estat.counters["files"] = static_cast<double>(m.arcs) * 6;
}

// The argument is the divisor passed to Mides, so the sizes run from a quarter of the layer to the
// whole. The fixed three iterations bound the number of times the layer is regenerated, which the
// paused timer would otherwise hide from the library's own choice.
BENCHMARK(BM_TaulesRelacio)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShapelibMateixesFiles)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

KX_BENCHMARK_MAIN()
