// Small arc and polygon layers written by the library's own topology writers (the arc file with an
// optional height section, the node file from the arc ends, the polygon file with its arc lists
// and a "P.rel" naming the arc file), for the tests that gather rings and check envelopes.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "vector_fixture.h"
#include "helpers/layer_tables.h"

#include <cmath>
#include <string>
#include <vector>

namespace kxvect
{
// One arc: its vertices and, optionally, one height per vertex.
struct ARC_PROVA
{
    std::vector<PUNT_2D> vertexs;
    std::vector<double> z;
};

// One polygon: its arc list as the file holds it and the outer-ring count of its record.
struct POLIGON_PROVA
{
    std::vector<ENTRADA_LLISTA_ARCS> entrades;
    uint32_t n_anells_exteriors;
};

class CapaPoligonsTest : public VectorDocTest
{
  protected:
    // Writes `nom` (".arc") with the arcs; a height section when any arc has heights.
    void EscriuArcs(const std::string &fitxer, const std::vector<ARC_PROVA> &elements)
    {
        const uint32_t n = static_cast<uint32_t>(elements.size());
        bool amb_z = false;
        for (const ARC_PROVA &e : elements)
            amb_z = amb_z || !e.z.empty();
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 48 + 56 * n));
        std::vector<REGISTRE_ARC> arcs(n);
        ENVOLUPANT capa;
        InicialitzaEnvolupantBuit(&capa);
        uint32_t posicio = 48 + 56 * n;
        for (uint32_t i = 0; i < n; i++)
        {
            InicialitzaRegistreArc(&arcs[i]);
            const std::vector<PUNT_2D> &v = elements[i].vertexs;
            arcs[i].n_vertexs = static_cast<uint32_t>(v.size());
            arcs[i].offset_vertexs = posicio;
            for (size_t j = 0; j < v.size(); j++)
            {
                ASSERT_EQ(1, EscriuVertexEnvolupant(f, &v[j], fitxer.c_str(), nullptr, &arcs[i].envolupant));
                if (j) AcumulaLongitudIArea(nullptr, &arcs[i], &v[j - 1], &v[j]);
            }
            AmpliaEnvolupantCapaAmbArc(&capa, &arcs[i].envolupant);
            posicio += 16 * arcs[i].n_vertexs;
        }
        NumeraNodes(elements, arcs);
        if (amb_z)
        {
            FILE *tmp;
            char *nom_tmp;
            uint32_t n_valors;
            double minim, maxim;
            ASSERT_EQ(1, ObreNouFitxerTopologic3D(&tmp, &nom_tmp, &n_valors, &minim, &maxim));
            std::vector<REGISTRE_3D> r(n);
            for (uint32_t i = 0; i < n; i++)
                ASSERT_EQ(0,
                          EscriuValorsZElement(&r[i], elements[i].z.empty() ? nullptr : elements[i].z.data(),
                                               elements[i].z.empty() ? 0 : 1, arcs[i].n_vertexs, tmp));
            ASSERT_EQ(0,
                      EscriuSeccio3D(f, tmp, fitxer.c_str(), nom_tmp, r.data(), posicio - (48 + 56 * n), n));
            EXPECT_EQ(0, TancaIEsborraFitxerTemporal(tmp, nom_tmp));
        }
        ASSERT_EQ(1, TancaFitxerArcs(f, arcs.data(), fitxer.c_str(), nullptr, 0, n,
                                     amb_z ? INDICADOR_SECCIO_3D : 0, &capa, true));
        ASSERT_EQ(0, fclose(f));
        EscriuNodes(fitxer, arcs);
    }

    // Writes the polygon file (polygon 0 first, as given) built on `n_arcs` arcs; its records'
    // envelopes are those of the arcs listed. With `arc` the "P.rel" names that arc file.
    // Without `taula` the file has no arc-to-polygon table (as while it is being written).
    void EscriuPoligons(const std::string &fitxer, const std::vector<POLIGON_PROVA> &poligons,
                        const std::vector<ARC_PROVA> &arcs, const std::string &arc = "",
                        uint8_t indicadors = 0, bool taula = true)
    {
        const uint32_t n = static_cast<uint32_t>(poligons.size());
        const uint32_t n_arcs = taula ? static_cast<uint32_t>(arcs.size()) : 0;
        std::vector<REGISTRE_POLIGON> p(n);
        ENVOLUPANT capa;
        InicialitzaEnvolupantBuit(&capa);
        for (uint32_t i = 0; i < n; i++)
        {
            InicialitzaRegistrePoligon(&p[i]);
            p[i].n_arcs = static_cast<uint32_t>(poligons[i].entrades.size());
            p[i].n_anells_exteriors = poligons[i].n_anells_exteriors;
            for (const ENTRADA_LLISTA_ARCS &e : poligons[i].entrades)
                if (e.arc < arcs.size())
                    for (const PUNT_2D &v : arcs[e.arc].vertexs)
                        AmpliaEnvolupantAmbVertex(&v, &p[i].envolupant);
            if (i) AmpliaEnvolupantCapaAmbArc(&capa, &p[i].envolupant);
        }
        std::vector<uint32_t> costats(2 * static_cast<size_t>(n_arcs) + 2, SENSE_POLIGON);
        ASSERT_EQ(0, CalculaOffsetsLlistesArcsPol(p.data(), n, n_arcs));
        const uint32_t base = 48 + 8 * n_arcs + 64 * n;
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), base));
        uint32_t mida = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            for (const ENTRADA_LLISTA_ARCS &e : poligons[i].entrades)
                ASSERT_EQ(1, EscriuEntradaLlistaArcsPol(f, &e, fitxer.c_str(), nullptr));
            ASSERT_EQ(1, CompletaLlistaArcsPol(f, fitxer.c_str(), nullptr, p[i].n_arcs, &mida));
        }
        ASSERT_EQ(1, TancaFitxerPoligons(f, p.data(), costats.data(), fitxer.c_str(), nullptr, 0, n, n_arcs,
                                         indicadors, &capa, true, true));
        ASSERT_EQ(0, fclose(f));
        if (!arc.empty())
        {
            std::string base_nom = fitxer.substr(0, fitxer.size() - 4);
            EscriuText(base_nom + "P.rel",
                       "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + arc +
                           "\r\n");
        }
    }

    static bool TeEina(const char *eina) { return fs::exists(std::string("/usr/bin/") + eina); }
    // An attribute table made by shapelib's tools: ID N(6), NOM C(8), one row per pair.
    void Taula(const char *nom, const std::vector<std::pair<const char *, const char *>> &files)
    {
        std::vector<std::vector<std::string>> valors;
        for (const auto &r : files)
            valors.push_back({r.first, r.second});
        kxsuport::CreaTaulaShapelib(dir / nom, {"-n", "ID", "6", "0", "-s", "NOM", "8"}, valors);
    }

    // A text file given by its library name.
    void EscriuText(const std::string &nom, const std::string &text)
    {
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), f));
        ASSERT_EQ(0, fclose(f));
    }

  private:
    // Node numbers: equal end points share one node.
    std::vector<PUNT_2D> extrems_;
    uint32_t Node(const PUNT_2D &p)
    {
        for (size_t i = 0; i < extrems_.size(); i++)
            if (extrems_[i].x == p.x && extrems_[i].y == p.y) return static_cast<uint32_t>(i);
        extrems_.push_back(p);
        return static_cast<uint32_t>(extrems_.size() - 1);
    }

    void NumeraNodes(const std::vector<ARC_PROVA> &elements, std::vector<REGISTRE_ARC> &arcs)
    {
        extrems_.clear();
        for (size_t i = 0; i < arcs.size(); i++)
        {
            arcs[i].node_ini = Node(elements[i].vertexs.front());
            arcs[i].node_fi = Node(elements[i].vertexs.back());
        }
    }

    // The ".nod" beside the arc file: one entry per node, its list of distinct arcs.
    void EscriuNodes(const std::string &fitxer_arcs, const std::vector<REGISTRE_ARC> &arcs)
    {
        const uint32_t n = static_cast<uint32_t>(extrems_.size());
        std::vector<std::vector<uint32_t>> llistes(n);
        std::vector<int> extrems(n, 0);
        for (uint32_t i = 0; i < arcs.size(); i++)
        {
            llistes[arcs[i].node_ini].push_back(i);
            if (arcs[i].node_fi != arcs[i].node_ini) llistes[arcs[i].node_fi].push_back(i);
            extrems[arcs[i].node_ini]++;
            extrems[arcs[i].node_fi]++;
        }
        std::string nom = fitxer_arcs.substr(0, fitxer_arcs.size() - 4) + ".nod";
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        memcpy(c.tipus, "NOD", 4);
        c.indicadors = INDICADOR_NODES_FUSIONATS;
        c.n_elements = n;
        for (const PUNT_2D &p : extrems_)
            AmpliaEnvolupantAmbVertex(&p, &c.envolupant);
        FILE *f = ObreFitxer(nom.c_str(), "w+b");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
        uint32_t offset = 48 + 8 * n;
        std::string entrades, cues;
        for (uint32_t i = 0; i < n; i++)
        {
            uint8_t tipus = extrems[i] >= 3          ? NODE_TIPIC
                            : extrems[i] == 1        ? NODE_FINAL
                            : llistes[i].size() == 1 ? NODE_ANELL
                                                     : NODE_LINIA;
            uint8_t e[8] = {static_cast<uint8_t>(llistes[i].size()), 0, tipus, 0};
            memcpy(e + 4, &offset, 4);
            entrades.append(reinterpret_cast<char *>(e), 8);
            std::string llista(reinterpret_cast<const char *>(llistes[i].data()), 4 * llistes[i].size());
            llista.resize((llista.size() + 7) & ~size_t{7}, '\0');
            cues += llista;
            offset += static_cast<uint32_t>(llista.size());
        }
        ASSERT_EQ(entrades.size(), fwrite(entrades.data(), 1, entrades.size(), f));
        ASSERT_EQ(cues.size(), fwrite(cues.data(), 1, cues.size(), f));
        ASSERT_EQ(0, fclose(f));
    }
};
} // namespace kxvect
