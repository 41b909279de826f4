// Arc layers for the polygon-building tests: lines given as vertex lists become a ".arc" with its
// ".nod" (nodes where line ends coincide exactly, each node listing its arcs in arc order, a
// closed arc once) and an "A.rel" with the layer's units; written field by field with the
// record encoders of the vector files. A layer can also be damaged on purpose afterwards.
#pragma once

#include "helpers/topo_fixture.h"

#include "general/strings.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_creation_parameters.h"
#include "topo/polygon_building.h"
#include "vector/record_bytes.h"
#include "vector/vector_header.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <map>
#include <utility>

namespace kxtopo_prova
{
using LINIA = std::vector<PUNT_2D>;

struct CAPA_PROVA
{
    std::vector<LINIA> linies;
    std::vector<PUNT_2D> nodes; // position of each node
    std::vector<std::pair<uint32_t, uint32_t>> extrems;
    std::vector<std::vector<uint32_t>> arcs_node;
};

inline CAPA_PROVA FesCapa(const std::vector<LINIA> &linies)
{
    CAPA_PROVA c;
    c.linies = linies;
    std::map<std::pair<double, double>, uint32_t> index;
    auto node = [&](const PUNT_2D &p)
    {
        auto k = std::make_pair(p.x, p.y);
        auto it = index.find(k);
        if (it != index.end()) return it->second;
        uint32_t n = static_cast<uint32_t>(c.nodes.size());
        index[k] = n;
        c.nodes.push_back(p);
        c.arcs_node.emplace_back();
        return n;
    };
    for (uint32_t a = 0; a < linies.size(); a++)
    {
        uint32_t i = node(linies[a].front()), f = node(linies[a].back());
        c.extrems.push_back({i, f});
        c.arcs_node[i].push_back(a);
        if (f != i) c.arcs_node[f].push_back(a);
    }
    return c;
}

inline void EscriuBytes(const fs::path &p, const std::vector<uint8_t> &b)
{
    FILE *f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> Capcalera(const char *tipus, uint8_t indicadors, const ENVOLUPANT &env,
                                      uint32_t n, uint8_t minor = 1)
{
    uint8_t b[48] = {};
    memcpy(b, tipus, 3);
    b[3] = ' ';
    b[4] = '1';
    b[5] = '.';
    b[6] = static_cast<uint8_t>('0' + minor);
    b[7] = indicadors;
    double v[4] = {env.MinX, env.MaxX, env.MinY, env.MaxY};
    memcpy(b + 8, v, 32);
    memcpy(b + 40, &n, 4);
    return std::vector<uint8_t>(b, b + 48);
}

// Writes base.arc, base.nod and baseA.rel (`rel_arc`: the Windows name of base.arc); `minor` is
// the arc file's version 1.x.
inline void EscriuCapa(const fs::path &base, const std::string &rel_arc, const CAPA_PROVA &c,
                       const char *unitats = "m", uint8_t minor = 1, const char *sist_ref = nullptr,
                       const ENVOLUPANT *ambit = nullptr)
{
    uint32_t n = static_cast<uint32_t>(c.linies.size());
    ENVOLUPANT capa{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    std::vector<uint8_t> registres, vertexs;
    uint32_t offset = 48 + 56 * n;
    for (uint32_t a = 0; a < n; a++)
    {
        const LINIA &l = c.linies[a];
        REGISTRE_ARC r{};
        r.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (size_t i = 0; i < l.size(); i++)
        {
            r.envolupant.MinX = std::min(r.envolupant.MinX, l[i].x);
            r.envolupant.MaxX = std::max(r.envolupant.MaxX, l[i].x);
            r.envolupant.MinY = std::min(r.envolupant.MinY, l[i].y);
            r.envolupant.MaxY = std::max(r.envolupant.MaxY, l[i].y);
            if (i) r.longitud += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
            uint8_t v[16];
            memcpy(v, &l[i].x, 8);
            memcpy(v + 8, &l[i].y, 8);
            vertexs.insert(vertexs.end(), v, v + 16);
        }
        capa.MinX = std::min(capa.MinX, r.envolupant.MinX);
        capa.MaxX = std::max(capa.MaxX, r.envolupant.MaxX);
        capa.MinY = std::min(capa.MinY, r.envolupant.MinY);
        capa.MaxY = std::max(capa.MaxY, r.envolupant.MaxY);
        r.n_vertexs = static_cast<uint32_t>(l.size());
        r.offset_vertexs = offset;
        offset += 16 * r.n_vertexs;
        r.node_ini = c.extrems[a].first;
        r.node_fi = c.extrems[a].second;
        uint8_t b[56];
        PosaRegistreArc(b, r);
        registres.insert(registres.end(), b, b + 56);
    }
    std::vector<uint8_t> arc = Capcalera("ARC", 0, capa, n, minor);
    arc.insert(arc.end(), registres.begin(), registres.end());
    arc.insert(arc.end(), vertexs.begin(), vertexs.end());
    EscriuBytes(fs::path(base.string() + ".arc"), arc);

    uint32_t nn = static_cast<uint32_t>(c.nodes.size());
    std::vector<uint8_t> nod = Capcalera("NOD", 0, capa, nn), llistes;
    uint32_t o = 48 + 8 * nn;
    for (uint32_t k = 0; k < nn; k++)
    {
        REGISTRE_NODE r{};
        r.n_arcs = static_cast<uint16_t>(c.arcs_node[k].size());
        r.tipus_node = r.n_arcs == 1 ? NODE_FINAL : r.n_arcs == 2 ? NODE_LINIA : NODE_TIPIC;
        r.offset_arcs = o + static_cast<uint32_t>(llistes.size());
        uint8_t b[8];
        PosaRegistreNode(b, r);
        nod.insert(nod.end(), b, b + 8);
        for (uint32_t a : c.arcs_node[k])
        {
            uint8_t v[4];
            memcpy(v, &a, 4);
            llistes.insert(llistes.end(), v, v + 4);
        }
        while (llistes.size() % 8)
            llistes.push_back(0);
    }
    nod.insert(nod.end(), llistes.begin(), llistes.end());
    EscriuBytes(fs::path(base.string() + ".nod"), nod);

    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(md, nullptr);
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, unitats, sizeof md->SistRefHoritzontal.unitats);
    if (sist_ref)
        CopiaCadenaLimitada(md->SistRefHoritzontal.HorizontalSystemIdentifier, sist_ref,
                            sizeof md->SistRefHoritzontal.HorizontalSystemIdentifier);
    md->Ambit.EXTENT = ambit ? *ambit : capa;
    md->DescripcioGeneral.objects = 'A';
    DesaMetaDades(rel_arc.c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    // A layer of the current layout, as the arc writers leave it with their table.
    const VERSIO_REL versio = {4, 3, 0};
    std::string rel = rel_arc.substr(0, rel_arc.size() - 4) + "A.rel";
    EscriuVersSubVersVariant(rel.c_str(), "VERSIO", "", &versio);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
}

// A dBase III table written byte by byte: fields {name, type, width, decimals}, records as texts.
inline void EscriuDBF(const fs::path &p, const std::vector<std::tuple<std::string, char, int, int>> &camps,
                      const std::vector<std::string> &registres)
{
    uint16_t mida_registre = 1;
    for (auto &c : camps)
        mida_registre += static_cast<uint16_t>(std::get<2>(c));
    uint16_t mida_capcalera = static_cast<uint16_t>(32 + 32 * camps.size() + 1);
    std::string b(32, '\0');
    b[0] = 3;
    b[1] = 126;
    b[2] = 12;
    b[3] = 13;
    uint32_t n = static_cast<uint32_t>(registres.size());
    memcpy(&b[4], &n, 4);
    memcpy(&b[8], &mida_capcalera, 2);
    memcpy(&b[10], &mida_registre, 2);
    for (auto &c : camps)
    {
        std::string f(32, '\0');
        memcpy(&f[0], std::get<0>(c).data(), std::get<0>(c).size());
        f[11] = std::get<1>(c);
        f[16] = static_cast<char>(std::get<2>(c));
        f[17] = static_cast<char>(std::get<3>(c));
        b += f;
    }
    b += '\r';
    for (const std::string &r : registres)
        b += " " + r;
    b += '\x1a';
    std::ofstream(p, std::ios::binary) << b;
}

// The ".rel" names its table and the field that links it with the elements.
inline void DescriuTaulaProva(const std::string &rel, const std::string &dbf)
{
    EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", dbf.c_str(), rel.c_str());
    EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", "ID_GRAFIC", rel.c_str());
    EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", "RELACIO_1_N_DICC", rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
}

// One arc-list entry of a hand-made polygon file.
struct ENTRADA_PROVA
{
    uint8_t indicadors;
    uint32_t arc;
};

// A hand-made polygon layer: base.pol (side pairs, one per arc; polygon records with a made-up
// envelope and area 100 x k; the lists), basePP.dbf with the records given (first field
// ID_GRAFIC) and baseP.rel naming the arc file `arc` (Windows name) and describing the table.
inline void EscriuPoligonsProva(const fs::path &base, const std::string &rel_pol, const std::string &arc,
                                const std::vector<std::pair<uint32_t, uint32_t>> &costats,
                                const std::vector<std::vector<ENTRADA_PROVA>> &llistes,
                                const std::vector<std::tuple<std::string, char, int, int>> &camps,
                                const std::vector<std::string> &registres, const ENVOLUPANT &env,
                                bool rel4 = true)
{
    uint32_t np = static_cast<uint32_t>(llistes.size()), na = static_cast<uint32_t>(costats.size());
    std::vector<uint8_t> b = Capcalera("POL", 0, env, np);
    for (auto &c : costats)
    {
        uint8_t v[8];
        memcpy(v, &c.first, 4);
        memcpy(v + 4, &c.second, 4);
        b.insert(b.end(), v, v + 8);
    }
    uint32_t offset = 48 + 8 * na + 64 * np;
    std::vector<uint8_t> cues;
    for (uint32_t k = 0; k < np; k++)
    {
        REGISTRE_POLIGON p{};
        p.envolupant = env;
        p.n_arcs = static_cast<uint32_t>(llistes[k].size());
        p.n_parts = 0xFFFFFFFFu;
        p.n_anells_exteriors = 0;
        for (const ENTRADA_PROVA &e : llistes[k])
            if ((e.indicadors & 0x03) == 0x03) p.n_anells_exteriors++;
        p.offset_arcs = offset + static_cast<uint32_t>(cues.size());
        p.area = 100.0 * k;
        uint8_t r[64];
        PosaRegistrePoligon(r, p);
        b.insert(b.end(), r, r + 64);
        for (const ENTRADA_PROVA &e : llistes[k])
        {
            uint8_t v[5] = {e.indicadors};
            memcpy(v + 1, &e.arc, 4);
            cues.insert(cues.end(), v, v + 5);
        }
        while (cues.size() % 8)
            cues.push_back(0);
    }
    b.insert(b.end(), cues.begin(), cues.end());
    EscriuBytes(fs::path(base.string() + ".pol"), b);
    fs::path dbf(base.string() + "P.dbf");
    EscriuDBF(dbf, camps, registres);
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(md, nullptr);
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, "m", sizeof md->SistRefHoritzontal.unitats);
    md->Ambit.EXTENT = env;
    md->DescripcioGeneral.objects = 'P';
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, arc.c_str(),
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);
    DesaMetaDades(rel_pol.c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    // The older layout keeps what the writer of the time wrote (the ".dvp" holds the arc file).
    if (!rel4) return;
    const VERSIO_REL versio = {4, 3, 0};
    std::string rel = rel_pol.substr(0, rel_pol.size() - 4) + "P.rel";
    EscriuVersSubVersVariant(rel.c_str(), "VERSIO", "", &versio);
    DescriuTaulaProva(rel, dbf.filename().string());
}

// A square ring as one closed arc, clockwise or not.
inline LINIA Quadrat(double x0, double y0, double costat, bool horari = true)
{
    LINIA l = {{x0, y0}, {x0 + costat, y0}, {x0 + costat, y0 + costat}, {x0, y0 + costat}, {x0, y0}};
    if (horari) std::reverse(l.begin(), l.end());
    return l;
}
} // namespace kxtopo_prova
