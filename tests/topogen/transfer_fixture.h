// Common ground of the attribute transfer tests: small layers written by the tests' independent
// generator of vector files (tests/vector/make_vector_fixtures.py), their attribute tables written
// field by field, and the ".rel" of each in the current layout.
#pragma once

#include "topogen_fixture.h"

#include "general/ini_cache.h"
#include "general/paths.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/direct_records.h"
#include "topogen/attribute_transfer.h"
#include "topogen/layer_relations.h"
#include "topogen/topology_rel.h"

#include <cstring>
#include <set>
#include <utility>

namespace kxtopogen
{
// A 2 x 2 grid of unit squares (polygons 1 to 4) with the centre node 0.
inline const char GRAELLA_TRANSFER[] = R"(
arcs = [([(1,1),(1,0)],0,1), ([(1,1),(2,1)],0,2), ([(1,1),(1,2)],0,3), ([(1,1),(0,1)],0,4),
        ([(1,0),(2,0),(2,1)],1,2), ([(2,1),(2,2),(1,2)],2,3), ([(1,2),(0,2),(0,1)],3,4),
        ([(0,1),(0,0),(1,0)],4,1)]
nodes = [(0,[0,1,2,3]), (0,[0,4,7]), (0,[1,4,5]), (0,[2,5,6]), (0,[3,6,7])]
punts = [(1,1),(1,0),(2,1),(1,2),(0,1)]
costats = [(1,2),(2,3),(3,4),(4,1),(2,0),(3,0),(4,0),(1,0)]
env = (0,2,0,2)
poligons = [(env,1,0,8,0,[(0,4),(0,5),(0,6),(2,7)]),
            ((0,1,0,1),1,1,4,1,[(1,7),(5,0),(3,3)]), ((1,2,0,1),1,1,4,1,[(1,4),(5,1),(3,0)]),
            ((1,2,1,2),1,1,4,1,[(1,5),(5,2),(3,1)]), ((0,1,1,2),1,1,4,1,[(1,6),(5,3),(3,2)])]
)";

// Polygon i of the grid as shapely sees it (WKT), in the polygon order of GRAELLA_TRANSFER.
inline const char GRAELLA_SHAPELY[] = "[None, box(0,0,1,1), box(1,0,2,1), box(1,1,2,2), box(0,1,1,2)]";

struct CAMP_PROVA
{
    std::string nom;
    char tipus;
    uint8_t amplada, decimals;
};

class TransferenciaTest : public GeneracioAmbTaulesTest
{
  protected:
    void SetUp() override
    {
        GeneracioAmbTaulesTest::SetUp();
        VersioNous(4);
    }

    void ReiniciaEstatProva() override
    {
        GeneracioAmbTaulesTest::ReiniciaEstatProva();
        ReiniciaEstatTransferencia();
    }

    void TearDown() override
    {
        ReiniciaUnitatsSistRef();
        ReiniciaCacheINI();
        ReiniciaParametresCreacioREL();
        ReiniciaNomsUnics();
        GeneracioAmbTaulesTest::TearDown();
    }

    // The rows of a DBF as dbfread gives them, one a line, each field's text trimmed and the fields
    // joined by "|"; the first line the field names.
    std::string Files(const std::string &taula)
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / taula).string() +
                      "', raw=True, encoding='cp1252')\n"
                      "print('|'.join(t.field_names))\n"
                      "for r in t: print('|'.join(v.decode('cp1252').strip() for v in r.values()))\n");
    }

    // A table of the layer (`sufix` "T.rel", "A.rel", "N.rel", "P.rel"): ID_GRAFIC (N 5) then the
    // fields given; each row is the element number and the texts of the other fields, laid out
    // in their widths (numbers right-aligned). Its ".rel" in the current layout.
    void Taula(const std::string &capa, const char *sufix, const std::vector<CAMP_PROVA> &camps,
               const std::vector<std::pair<uint32_t, std::vector<std::string>>> &files)
    {
        std::vector<DESCRIPTOR_CAMP_DBF> c(camps.size() + 1);
        std::vector<DESCRIPCIO_CAMP> d(camps.size() + 1);
        memcpy(c[0].nom, "ID_GRAFIC", 9);
        c[0].tipus = 'N';
        c[0].amplada = 5;
        d[0] = {nullptr, 1, 1};
        uint16_t offset = 6;
        for (size_t i = 0; i < camps.size(); i++)
        {
            memcpy(c[i + 1].nom, camps[i].nom.c_str(), camps[i].nom.size());
            c[i + 1].tipus = camps[i].tipus;
            c[i + 1].amplada = camps[i].amplada;
            c[i + 1].decimals = camps[i].decimals;
            d[i + 1] = {nullptr, 1, offset};
            offset += camps[i].amplada;
        }
        fs::remove(dir / (capa + sufix));
        FILE *f = fopen((dir / (capa + sufix[0] + ".dbf")).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<DESCRIPTOR_CAMP_DBF> c2 = c;
        EscriuCapcaleraDBFFitxer(f, c2.data(), static_cast<uint32_t>(c2.size()));
        for (const auto &[id, valors] : files)
        {
            fprintf(f, " %5u", id);
            for (size_t i = 0; i < camps.size(); i++)
            {
                std::string v = i < valors.size() ? valors[i] : "";
                if (camps[i].tipus == 'N')
                    fprintf(f, "%*s", camps[i].amplada, v.c_str());
                else
                    fprintf(f, "%-*s", camps[i].amplada, v.c_str());
            }
        }
        EscriuNRegistresDBFFitxer(f, static_cast<uint32_t>(files.size()));
        fclose(f);
        ASSERT_EQ(0, EscriuRELPrincipalTopologia(Nom(capa).c_str(), sufix, c.data(), d.data(),
                                                 static_cast<uint32_t>(c.size()), nullptr));
        fs::path rel = dir / (capa + sufix);
        std::string text = Llegeix(rel);
        size_t v = text.find("[VERSIO]\r\n");
        if (v != std::string::npos)
            Escriu(rel, text.insert(v + 10, "VersMetaDades=4\r\nSubVersMetaDades=0\r\n"));
        ReiniciaCacheINI();
    }

    // One record NOM = "e<i>" per element.
    void TaulaSimple(const std::string &capa, const char *sufix, uint32_t n)
    {
        std::vector<std::pair<uint32_t, std::vector<std::string>>> files;
        for (uint32_t i = 0; i < n; i++)
            files.push_back({i, {"e" + std::to_string(i)}});
        Taula(capa, sufix, {{"NOM", 'C', 6, 0}}, files);
    }

    std::string Generador() const
    {
        return "import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "import make_vector_fixtures as g\n";
    }

    // Arcs, nodes and polygons of `capa` from the Python description, with simple tables (unless
    // `taules` is false) and the polygons naming their arc file.
    void CapaPoligons(const std::string &capa, const std::string &descripcio, bool taules = true)
    {
        std::string d = Python(Generador() + descripcio + "\nb = r'" + (dir / capa).string() +
                               "'\n"
                               "open(b + '.arc', 'wb').write(g.arc_file(arcs))\n"
                               "open(b + '.nod', 'wb').write(g.node_file(nodes, punts))\n"
                               "open(b + '.pol', 'wb').write(g.polygon_file(costats, poligons, env))\n"
                               "print(len(arcs), len(nodes), len(poligons))\n");
        uint32_t n_arcs = 0, n_nodes = 0, n_pol = 0;
        ASSERT_EQ(3, sscanf(d.c_str(), "%u %u %u", &n_arcs, &n_nodes, &n_pol)) << d;
        if (taules)
        {
            TaulaSimple(capa, "A.rel", n_arcs);
            TaulaSimple(capa, "N.rel", n_nodes);
            TaulaSimple(capa, "P.rel", n_pol);
        }
        else
            TaulaSimple(capa, "P.rel", 0);
        FontArcs(capa);
    }

    // The polygons of `capa` name the arc file they were built from.
    void FontArcs(const std::string &capa)
    {
        std::string p = Llegeix(dir / (capa + "P.rel"));
        Escriu(dir / (capa + "P.rel"),
               p + "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + capa + ".arc\r\n");
        ReiniciaCacheINI();
    }

    // Arcs and nodes of `capa` ("arcs", "nodes" and "punts" in the Python description).
    void CapaArcs(const std::string &capa, const std::string &descripcio)
    {
        std::string d = Python(Generador() + descripcio + "\nb = r'" + (dir / capa).string() +
                               "'\n"
                               "open(b + '.arc', 'wb').write(g.arc_file(arcs))\n"
                               "open(b + '.nod', 'wb').write(g.node_file(nodes, punts))\n"
                               "print(len(arcs), len(nodes))\n");
        uint32_t n_arcs = 0, n_nodes = 0;
        ASSERT_EQ(2, sscanf(d.c_str(), "%u %u", &n_arcs, &n_nodes)) << d;
        TaulaSimple(capa, "A.rel", n_arcs);
        TaulaSimple(capa, "N.rel", n_nodes);
    }

    // A point layer from a Python list expression, with a simple table.
    void CapaPunts(const std::string &capa, const std::string &punts, bool taula = true)
    {
        std::string d = Python(Generador() + "p = " + punts + "\nopen(r'" + (dir / (capa + ".pnt")).string() +
                               "', 'wb').write(g.point_file(p))\nprint(len(p))\n");
        uint32_t n = 0;
        ASSERT_EQ(1, sscanf(d.c_str(), "%u", &n)) << d;
        if (taula) TaulaSimple(capa, "T.rel", n);
    }

    // The block of a run between two layers of the folder.
    TRANSFERENCIA_ATRIBUTS Bloc(const std::string &donant, const char *ext_donant,
                                const std::string &receptor, const char *ext_receptor, uint32_t criteri)
    {
        TRANSFERENCIA_ATRIBUTS t{};
        noms_.push_back(Nom(donant));
        noms_.push_back(Nom(receptor));
        t.NomDonant = noms_[noms_.size() - 2].data();
        t.NomReceptor = noms_.back().data();
        strcpy(t.ExtensioDonant, ext_donant);
        strcpy(t.ExtensioReceptor, ext_receptor);
        t.Criteri = criteri;
        return t;
    }

    static std::set<std::pair<uint32_t, uint32_t>> Parells(const TRANSFERENCIA_ATRIBUTS &t)
    {
        std::set<std::pair<uint32_t, uint32_t>> s;
        for (uint32_t i = 0; i < t.NRelacions; i++)
            s.insert({t.Relacions[i].donant, t.Relacions[i].receptor});
        return s;
    }

    // "d r" lines of a Python program into pairs.
    static std::set<std::pair<uint32_t, uint32_t>> ParellsText(const std::string &text)
    {
        std::set<std::pair<uint32_t, uint32_t>> s;
        const char *p = text.c_str();
        unsigned a, b;
        int n;
        while (sscanf(p, "%u %u%n", &a, &b, &n) == 2)
        {
            s.insert({a, b});
            p += n;
        }
        return s;
    }

    static bool Ordenada(const TRANSFERENCIA_ATRIBUTS &t)
    {
        for (uint32_t i = 1; i < t.NRelacions; i++)
        {
            const RELACIO_ELEMENTS &a = t.Relacions[i - 1], &b = t.Relacions[i];
            if (a.receptor > b.receptor || (a.receptor == b.receptor && a.donant > b.donant)) return false;
        }
        return true;
    }

    std::vector<std::string> noms_ = std::vector<std::string>();

  public:
    TransferenciaTest() { noms_.reserve(64); }
};
} // namespace kxtopogen
