// Saving a selection as a layer: points (also from nodes), arcs with a rebuilt node layer and
// polygons over their source's arcs, appending to an existing layer, the description of an
// extract, and the extract entry for layers, shapefiles and database layers. Layers are made by
// importing pyshp shapefiles; outputs are read back with dbfdump, configparser and shapely.
#include "topogen_fixture.h"

#include "helpers/configparser.h"
#include "helpers/fixed_clock.h"
#include "kx_test_lock_holder.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/html_texts.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/paths.h"
#include "refsys/refsys_tables.h"
#include "rel/polygon_arc_source.h"
#include "shp/shapefile_import.h"
#include "topogen/boundary_rings.h"
#include "topogen/extract_metadata.h"
#include "conversions/extract_entry.h"
#include "topogen/selection_extract.h"
#include "conversions/topology_drivers.h"
#include "topo/polygon_building.h"
#include "vector/envelope_checks.h"
#include "vector/height_section.h"
#include "vector/layer_families.h"
#include "vector/node_file_check.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/handles.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <regex>

namespace kxtopogen
{
namespace
{
struct ENTRADA_PROVA
{
    uint32_t element, registre;
};

class ExtracteTest : public GeneracioAmbTaulesTest
{
  protected:
    // A shapefile written by pyshp: `cos` fills the open writer `w`.
    void Shapefile(const std::string &nom, const std::string &tipus, const std::string &cos)
    {
        int codi = -1;
        std::string out = Python("import shapefile\nw = shapefile.Writer(r'" + (dir / nom).string() +
                                     "', shapeType=shapefile." + tipus + ")\n" + cos + "w.close()\n",
                                 &codi);
        ASSERT_EQ(0, codi) << out;
    }

    // The shapefile imported as the layer `capa` of the test folder.
    void Importa(const std::string &shp, const std::string &capa, uint8_t poligons = 0)
    {
        std::string s = Nom(shp), r = Nom(capa);
        CAPA_SHAPEFILE c{};
        c.nom_shapefile = s.data();
        c.nom_resultat = strdup(r.c_str());
        c.escala = 1.0;
        ASSERT_EQ(0, ConverteixShapefileATopologia(&c, poligons, poligons, nullptr));
        free(c.nom_resultat);
    }

    // Rewrites the records of a DBF table keeping its header: each row the field values in order.
    void ReescriuTaula(const std::string &taula, const std::vector<std::vector<std::string>> &files)
    {
        std::string rows = "[";
        for (const auto &f : files)
        {
            rows += "[";
            for (const auto &v : f)
                rows += kxsuport::LiteralPython(v) + ",";
            rows += "],";
        }
        rows += "]";
        int codi = -1;
        std::string out = Python("import struct\n"
                                 "p = r'" + (dir / taula).string() + "'\n"
                                 "b = open(p, 'rb').read()\n"
                                 "hl, rl = struct.unpack('<HH', b[8:12])\n"
                                 "fields = []\n"
                                 "o = 32\n"
                                 "while b[o] != 0x0D:\n"
                                 "    fields.append((b[o + 11:o + 12], b[o + 16]))\n"
                                 "    o += 32\n"
                                 "rows = " + rows + "\n"
                                 "out = bytearray(b[:hl])\n"
                                 "out[4:8] = struct.pack('<I', len(rows))\n"
                                 "for r in rows:\n"
                                 "    rec = b' '\n"
                                 "    for (t, w), v in zip(fields, r):\n"
                                 "        v = v.encode('cp1252')\n"
                                 "        rec += (v.rjust(w) if t == b'N' else v.ljust(w))[:w]\n"
                                 "    out += rec\n"
                                 "out += b'\\x1a'\n"
                                 "open(p, 'wb').write(bytes(out))\n",
                                 &codi);
        ASSERT_EQ(0, codi) << out;
    }

    // The selection of the entries given, in one set.
    SELECCIO_OBJECTES Seleccio(const std::vector<ENTRADA_PROVA> &entrades)
    {
        llista.clear();
        for (const ENTRADA_PROVA &e : entrades)
            llista.push_back({0, 0, 0, e.element, e.registre, 0});
        SELECCIO_OBJECTES s{};
        s.llista = llista.data();
        s.n_objectes = uint32_t(llista.size());
        s.n_elements_diferents = s.n_objectes;
        return s;
    }

    // The save of the selection from `entrada` (with extension) to the base `sortida`.
    int Desa(const std::string &entrada, const std::string &sortida, SELECCIO_OBJECTES *s, uint32_t opcions = 0)
    {
        std::string e = Nom(entrada), o = Nom(sortida);
        CONTEXT_SELECCIO ctx{};
        ctx.base_entrada = strdup(DonaCamiSenseExtensio(e.c_str()));
        ctx.tipus_entrada = DonaExtensioCanonica(fs::path(entrada).extension().string().c_str());
        ctx.base_sortida = strdup(o.c_str());
        ctx.opcions = opcions;
        int r = PreparaContextSeleccio(&ctx);
        if (r == 0) r = DesaVectorEstructuratFruitSeleccio(&ctx, s);
        AlliberaContextSeleccio(&ctx);
        free(ctx.base_entrada);
        free(ctx.base_sortida);
        return r;
    }

    // dbfdump's listing of a table (header line, then one line a record).
    std::string Dbfdump(const std::string &taula)
    {
        int codi = -1;
        std::string s = Executa({"dbfdump", (dir / taula).string()}, &codi);
        EXPECT_EQ(0, codi);
        return s;
    }

    // One column of a table as dbfdump lists it (fields without spaces).
    std::vector<std::string> ColumnaDbfdump(const std::string &taula, const std::string &camp)
    {
        std::istringstream in(Dbfdump(taula));
        std::string l;
        std::getline(in, l);
        std::istringstream cap(l);
        std::vector<std::string> noms;
        for (std::string n; cap >> n;)
            noms.push_back(n);
        size_t i = std::find(noms.begin(), noms.end(), camp) - noms.begin();
        std::vector<std::string> v;
        while (std::getline(in, l))
        {
            std::istringstream camps(l);
            std::vector<std::string> f;
            for (std::string x; camps >> x;)
                f.push_back(x);
            v.push_back(i < f.size() ? f[i] : "");
        }
        return v;
    }

    // The values of one field of a table by pyshp's DBF reader, one per record.
    std::vector<std::string> Camp(const std::string &taula, const std::string &camp)
    {
        int codi = -1;
        std::string out = Python("import shapefile\n"
                                 "r = shapefile.Reader(dbf=open(r'" + (dir / taula).string() + "', 'rb'))\n"
                                 "i = [f[0] for f in r.fields[1:]].index('" + camp + "')\n"
                                 "for rec in r.iterRecords():\n"
                                 "    print(str(rec[i]).strip())\n",
                                 &codi);
        EXPECT_EQ(0, codi) << out;
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }

    CAPCALERA_VECTOR Capcalera(const std::string &fitxer, const char *tipus)
    {
        CAPCALERA_VECTOR c{};
        FILE *f = ObreFitxer(Nom(fitxer).c_str(), "rb");
        EXPECT_NE(nullptr, f) << fitxer;
        if (f)
        {
            EXPECT_EQ(0, LlegeixCapcaleraVector(f, tipus, &c));
            fclose(f);
        }
        return c;
    }

    // The records that follow the header of a vector file of the given type.
    template <class T> std::vector<T> Registres(const std::string &fitxer, const char *tipus)
    {
        CAPCALERA_VECTOR c = Capcalera(fitxer, tipus);
        std::vector<T> v(c.n_elements);
        FILE *f = ObreFitxer(Nom(fitxer).c_str(), "rb");
        fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
        EXPECT_EQ(v.size(), fread(v.data(), sizeof(T), v.size(), f));
        fclose(f);
        return v;
    }

    std::vector<PUNT_2D> Punts(const std::string &pnt) { return Registres<PUNT_2D>(pnt, "PNT"); }

    std::vector<std::string> Fitxers(const fs::path &carpeta)
    {
        std::vector<std::string> v;
        if (fs::exists(carpeta))
            for (const auto &e : fs::directory_iterator(carpeta))
                v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Contingut()
    {
        std::map<std::string, std::string> m;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) m[e.path().filename().string()] = Llegeix(e.path());
        return m;
    }

    // A point layer "p" of eight points 0..7 at (10 i, 100 + i), field K = 10 i.
    void CapaPunts()
    {
        std::string cos = "w.field('K', 'N', 6)\n"
                          "for i in range(8):\n"
                          "    w.point(10 * i, 100 + i); w.record(10 * i)\n";
        Shapefile("p", "POINT", cos);
        Importa("p", "p");
    }

    static std::string TotesCaixes()
    {
        std::string t;
        for (const std::string &c : Caixes())
            t += "[" + c + "]";
        return t;
    }

    std::vector<OBJECTE_SELECCIONAT> llista;
};

TEST_F(ExtracteTest, PointsRenumberedWithTheirRecords)
{
    CapaPunts();
    std::string abans = Dbfdump("pT.dbf");
    ASSERT_NE(std::string::npos, abans.find("ID_GRAFIC")) << abans;
    // Ten records over the eight points: records 4 and 5 name point 2, record 9 point 7.
    ReescriuTaula("pT.dbf", {{"0", "0"}, {"1", "10"}, {"1", "11"}, {"1", "12"}, {"2", "20"}, {"2", "21"},
                             {"3", "30"}, {"4", "40"}, {"5", "50"}, {"7", "70"}});
    SELECCIO_OBJECTES s = Seleccio({{2, 4}, {2, 5}, {7, 9}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    std::vector<PUNT_2D> v = Punts("x.pnt");
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(20, v[0].x);
    EXPECT_EQ(102, v[0].y);
    EXPECT_EQ(70, v[1].x);
    EXPECT_EQ((std::vector<std::string>{"0", "0", "1"}), Camp("xT.dbf", "ID_GRAFIC"));
    EXPECT_EQ((std::vector<std::string>{"20", "21", "70"}), Camp("xT.dbf", "K"));
    CAPCALERA_VECTOR c = Capcalera("x.pnt", "PNT");
    EXPECT_EQ(20, c.envolupant.MinX);
    EXPECT_EQ(70, c.envolupant.MaxX);
    EXPECT_EQ(102, c.envolupant.MinY);
    EXPECT_EQ(107, c.envolupant.MaxY);
    EXPECT_TRUE(c.indicadors & 0x02);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class ExtracteArcsTest : public ExtracteTest
{
  protected:
    // Arcs 0-1-2 meet at a node of degree 3 at (10, 0); arcs 1 and 3 at a pseudo-node at (20, 0);
    // arc 2 ends free at (10, 10); arc 4 is a loop.
    void CapaArcs()
    {
        Shapefile("l", "POLYLINE",
                  "w.field('K', 'N', 6)\n"
                  "w.line([[[0, 0], [10, 0]]]); w.record(1)\n"
                  "w.line([[[10, 0], [15, 2], [20, 0]]]); w.record(2)\n"
                  "w.line([[[10, 0], [10, 10]]]); w.record(3)\n"
                  "w.line([[[20, 0], [30, 0]]]); w.record(4)\n"
                  "w.line([[[40, 0], [50, 0], [50, 10], [40, 0]]]); w.record(5)\n");
        Importa("l", "a");
    }

    // The extract "x": its nodes agree with its arcs, and the arcs' envelopes with their vertices.
    void ArcsINodesCoherents()
    {
        EXPECT_EQ(0, ComprovaFitxerNodes(Nom("x").c_str(), false));
        EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
        uint8_t opcions = 0, estat = 0;
        ComprovaEnvolupantsCapaArcs(nullptr, Nom("x.arc").c_str(), &opcions, &estat);
        EXPECT_EQ(0, estat) << TotesCaixes();
    }

    std::vector<REGISTRE_NODE> Nodes(const std::string &nod) { return Registres<REGISTRE_NODE>(nod, "NOD"); }

    std::vector<REGISTRE_ARC> Arcs(const std::string &arc) { return Registres<REGISTRE_ARC>(arc, "ARC"); }

    // NODE_INI and NODE_FI of each record of "xA.dbf" are those of its arc in "x.arc".
    void NodesTaulaComArcs()
    {
        std::vector<REGISTRE_ARC> arcs = Arcs("x.arc");
        std::vector<std::string> ini, fi;
        for (const std::string &id : Camp("xA.dbf", "ID_GRAFIC"))
        {
            const REGISTRE_ARC &a = arcs.at(std::stoul(id));
            ini.push_back(std::to_string(a.node_ini));
            fi.push_back(std::to_string(a.node_fi));
        }
        EXPECT_EQ(ini, Camp("xA.dbf", "NODE_INI"));
        EXPECT_EQ(fi, Camp("xA.dbf", "NODE_FI"));
    }
};

TEST_F(ExtracteArcsTest, NodeLayerRebuiltWithTypesAndTable)
{
    CapaArcs();
    std::vector<REGISTRE_NODE> font = Nodes("a.nod");
    ASSERT_EQ(6u, font.size());
    // Arcs 0, 1 and the loop: the node of degree 3 keeps two arcs, the pseudo-node's other arc
    // is gone.
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}, {4, 4}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s)) << TotesCaixes();
    ArcsINodesCoherents();

    std::vector<REGISTRE_ARC> arcs = Arcs("x.arc");
    ASSERT_EQ(3u, arcs.size());
    std::vector<REGISTRE_NODE> nodes = Nodes("x.nod");
    ASSERT_EQ(4u, nodes.size());
    std::map<std::pair<uint8_t, uint16_t>, int> tipus;
    for (const REGISTRE_NODE &n : nodes)
        tipus[{n.tipus_node, n.n_arcs}]++;
    EXPECT_EQ((std::map<std::pair<uint8_t, uint16_t>, int>{{{NODE_LINIA, 2}, 1}, {{NODE_ANELL, 1}, 1}, {{NODE_FINAL, 1}, 2}}),
              tipus);
    // The shared end of arcs 0 and 1 is one node; the loop closes on one node.
    EXPECT_EQ(arcs[0].node_fi, arcs[1].node_ini);
    EXPECT_EQ(arcs[2].node_ini, arcs[2].node_fi);
    EXPECT_EQ(NODE_LINIA, nodes[arcs[0].node_fi].tipus_node);
    // Numbered in the order of the source's nodes.
    std::vector<uint32_t> font_de_nou(nodes.size());
    std::vector<REGISTRE_ARC> font_arcs = Arcs("a.arc");
    uint32_t triats[3] = {0, 1, 4};
    for (int i = 0; i < 3; i++)
    {
        font_de_nou[arcs[i].node_ini] = font_arcs[triats[i]].node_ini;
        font_de_nou[arcs[i].node_fi] = font_arcs[triats[i]].node_fi;
    }
    EXPECT_TRUE(std::is_sorted(font_de_nou.begin(), font_de_nou.end()));

    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Camp("xA.dbf", "ID_GRAFIC"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "5"}), Camp("xA.dbf", "K"));
    std::vector<std::string> ids = Camp("xN.dbf", "ID_GRAFIC");
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), ids);
    // Node records carried from the source's node at the same place, with the new counts and types.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "1", "1"}), Camp("xN.dbf", "ARCS_A_NOD"));
    EXPECT_EQ((std::vector<std::string>{"3", "1", "3", "2"}), Camp("xN.dbf", "TIPUS_NODE"));
}

// The arcs' records name the extract's nodes, as the ".arc" does, not the source's.
TEST_F(ExtracteArcsTest, ArcRecordsNameTheExtractsNodes)
{
    CapaArcs();
    std::vector<REGISTRE_ARC> font = Arcs("a.arc");
    ASSERT_EQ(5u, font.size());
    SELECCIO_OBJECTES s = Seleccio({{3, 3}, {4, 4}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s)) << TotesCaixes();
    ASSERT_EQ(2u, Arcs("x.arc").size());
    // The source numbers these ends past the extract's three nodes.
    EXPECT_GT(std::max(font[4].node_ini, font[3].node_fi), 2u);
    NodesTaulaComArcs();
    EXPECT_EQ((std::vector<std::string>{"4", "5"}), Camp("xA.dbf", "K"));
    ArcsINodesCoherents();
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class ExtracteEntradaTest : public ExtracteArcsTest
{
  protected:
    void TearDown() override
    {
        AlliberaCondicions(&s.condicions, 1);
        ExtracteArcsTest::TearDown();
    }

    // A set of one condition on a field (K by default).
    void Condicio(uint8_t operador, const char *valor, const char *camp = "K")
    {
        AlliberaCondicions(&s.condicions, 1);
        s = SELECCIO_OBJECTES{};
        CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup(camp);
        c.Valor = strdup(valor);
        c.Operador = operador;
    }

    int Extreu(const std::string &sortida, const std::string &entrada, uint32_t opcions = 0, uint8_t silenci = 1)
    {
        int r = DesaSeleccioComVectorEstructurat(Nom(sortida).c_str(), Nom(entrada).c_str(), &s, silenci, nullptr, 0,
                                                 opcions);
        AlliberaGlobal(s.llista);
        s.llista = nullptr;
        return r;
    }

    // The records ogr2ogr keeps of the shapefile under the same condition, as dbfdump lists
    // them (values of field K).
    std::vector<std::string> Ogr2ogr(const std::string &shp, const std::string &on)
    {
        int codi = -1;
        std::string out = Executa({"ogr2ogr", "-where", on, (dir / "ogr").string(), (dir / (shp + ".shp")).string()},
                                  &codi);
        EXPECT_EQ(0, codi) << out;
        fs::path dbf = dir / "ogr" / (shp + ".dbf");
        fs::copy_file(dbf, dir / "ogr.dbf", fs::copy_options::overwrite_existing);
        fs::remove_all(dir / "ogr");
        std::vector<std::string> v = ColumnaDbfdump("ogr.dbf", "K");
        fs::remove(dir / "ogr.dbf");
        return v;
    }

    SELECCIO_OBJECTES s{};
};

TEST_F(ExtracteEntradaTest, WrongExtensionsAndDatabaseLayers)
{
    CapaArcs();
    auto abans = Contingut();
    struct
    {
        const char *sortida, *entrada, *en_caixa;
    } casos[] = {{"x.arc", "a.txt", "a.txt"}, {"x.pol", "a.arc", "x.pol"}, {"x.pnt", "a.nod", "x.pnt"}};
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        Condicio(GT_EQ, "0", "ID_GRAFIC");
        EXPECT_EQ(1, Extreu(c.sortida, c.entrada)) << c.entrada;
        ASSERT_EQ(1u, Caixes().size()) << c.entrada;
        EXPECT_EQ(FormataMissatge(49, Nom(c.en_caixa)), Caixes()[0]);
    }
    // A database link without its connection: refused by the link's reader, nothing written.
    Escriu(dir / "sdeA.rel", "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[ATTRIBUTE_DATA]\nvia=sde\n");
    Escriu(dir / "sdoA.rel",
           "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=ODBC_SDO\n");
    abans = Contingut();
    const std::pair<const char *, std::string> enllacos[] = {
        {"sdeA.rel", "The file " + Nom("sdeA.rel") + " is not the .rel file of a layer."},
        {"sdoA.rel", "Wrong value  in key NomFitxer in section [TAULA_PRINCIPAL] in file " + Nom("sdoA.rel") + "."}};
    for (const auto &[rel, caixa] : enllacos)
    {
        KxGravadoraBuida();
        Condicio(GT, "0");
        EXPECT_EQ(1, Extreu("x.arc", rel)) << rel;
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(caixa, Caixes()[0]);
    }
    EXPECT_EQ(abans, Contingut());
}

TEST_F(ExtracteEntradaTest, EmptySelectionWritesNothing)
{
    CapaArcs();
    auto abans = Contingut();
    Condicio(GT, "100");
    EXPECT_EQ(-1, Extreu("x.arc", "a.arc"));
    Condicio(GT, "100");
    EXPECT_EQ(-1, Extreu("x.arc", "l.shp"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(abans, Contingut());
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
}

struct CAS_SHAPEFILE
{
    const char *shp, *sortida, *taula, *on;
    std::vector<std::string> k;
};

class ShapefileExtracteTest : public ExtracteEntradaTest, public ::testing::WithParamInterface<CAS_SHAPEFILE>
{
};

TEST_P(ShapefileExtracteTest, SameRecordsAsOgr2ogrAndNoTemporaryLeft)
{
    const CAS_SHAPEFILE &c = GetParam();
    if (c.shp[0] == 'l')
        CapaArcs();
    else
        CapaPunts();
    ASSERT_EQ(c.k, Ogr2ogr(c.shp, c.on));
    for (uint32_t opcions : {0u, uint32_t(SELECCIO_TOPOLOGIA_COMPLETA)})
    {
        const std::string valors[2] = {c.k[0], c.shp[0] == 'l' ? "4" : "40"};
        Condicio(GT_EQ, valors[0].c_str());
        CONDICIO_SELECCIO &c2 = s.condicions.Condicio[1];
        c2.Taula = TAULA_CONDICIO_PER_NOM;
        c2.Camp = TAULA_CONDICIO_PER_NOM;
        c2.NomCamp = strdup("K");
        c2.Valor = strdup(valors[1].c_str());
        c2.Operador = NO_EQ;
        s.condicions.Nexe[0] = NEXE_AND;
        auto abans = Fitxers(dir);
        ASSERT_EQ(0, Extreu(c.sortida, std::string(c.shp) + ".shp", opcions)) << opcions << TotesCaixes();
        EXPECT_EQ(c.k, ColumnaDbfdump(c.taula, "K")) << opcions;
        if (c.shp[0] == 'l')
        {
            EXPECT_EQ(0, ComprovaFitxerNodes(Nom("x").c_str(), false));
        }
        // Nothing but the extract was added: no temporary layer in the folder or in the
        // temporary folder.
        for (const std::string &f : Fitxers(dir))
            if (std::find(abans.begin(), abans.end(), f) == abans.end())
            {
                EXPECT_EQ('x', f[0]) << f << " " << opcions;
            }
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp")) << opcions;
        if (c.shp[0] == 'l')
            EsborraFitxersCapaArcs(Nom("x.arc").c_str(), 0);
        else
            EsborraFitxersCapaPnt(Nom("x.pnt").c_str());
    }
    EXPECT_TRUE(Caixes().empty()) << TotesCaixes();
}

// With option 0x100 the lines go through a complete topology and the points through the overlay.
INSTANTIATE_TEST_SUITE_P(
    LiniesIPunts, ShapefileExtracteTest,
    ::testing::Values(CAS_SHAPEFILE{"l", "x.arc", "xA.dbf", "K >= 2 AND K <> 4", {"2", "3", "5"}},
                      CAS_SHAPEFILE{"p", "x.pnt", "xT.dbf", "K >= 20 AND K <> 40", {"20", "30", "50", "60", "70"}}));

// The complete topology gives tables whose fields are as wide as their numbers: five apart lines
// of class B and two stars of five and three lines of class A (ten nodes each) make thirteen arcs
// and twenty nodes once appended. The identifier and node fields are widened, and every record
// names its own arc and the nodes of that arc.
TEST_F(ExtracteEntradaTest, AppendOutgrowingTheNumberFieldsWidensThem)
{
    Shapefile("c", "POLYLINE",
              "w.field('CLASS', 'C', 1)\n"
              "for i in range(5):\n"
              "    w.line([[[100, 10 * i], [110, 10 * i]]]); w.record('B')\n"
              "for c, x, y in ((0, 5, 0), (0, 0, 5), (0, -5, 0), (0, 0, -5), (0, 4, 4),\n"
              "                (20, 5, 0), (20, 0, 5), (20, -5, 0)):\n"
              "    w.line([[[50 + c, 50], [50 + c + x, 50 + y]]]); w.record('A')\n");
    Condicio(EQ, "B", "CLASS");
    ASSERT_EQ(0, Extreu("x.arc", "c.shp", SELECCIO_TOPOLOGIA_COMPLETA)) << TotesCaixes();
    Condicio(EQ, "A", "CLASS");
    ASSERT_EQ(0, Extreu("x.arc", "c.shp", SELECCIO_TOPOLOGIA_COMPLETA)) << TotesCaixes();
    KxGravadoraBuida();
    ASSERT_EQ(13u, Arcs("x.arc").size());
    ASSERT_EQ(20u, Nodes("x.nod").size());
    std::vector<std::string> ids;
    for (int i = 0; i < 13; i++)
        ids.push_back(std::to_string(i));
    EXPECT_EQ(ids, Camp("xA.dbf", "ID_GRAFIC"));
    EXPECT_EQ((std::vector<std::string>{"A", "A", "A", "A", "A", "A", "A", "A", "B", "B", "B", "B", "B"}),
              Camp("xA.dbf", "CLASS"));
    NodesTaulaComArcs();
    ArcsINodesCoherents();
}

TEST_F(ExtracteEntradaTest, NodesSavedAsPoints)
{
    CapaArcs();
    // The nodes of type 3: the free ends.
    Condicio(EQ, "3", "TIPUS_NODE");
    ASSERT_EQ(0, Extreu("n.nod", "a.nod")) << TotesCaixes();
    EXPECT_TRUE(fs::exists(dir / "n.pnt"));
    EXPECT_FALSE(fs::exists(dir / "n.nod"));
    std::vector<PUNT_2D> v = Punts("n.pnt");
    ASSERT_EQ(3u, v.size());
    std::vector<std::pair<double, double>> p;
    for (const PUNT_2D &q : v)
        p.push_back({q.x, q.y});
    std::sort(p.begin(), p.end());
    EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 0}, {10, 10}, {30, 0}}), p);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Camp("nT.dbf", "ID_GRAFIC"));
    EXPECT_FALSE(Capcalera("n.pnt", "PNT").indicadors & INDICADOR_SECCIO_3D);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Appending to an extract a selection that comes by another road than the extract did: from the
// shapefile the extract came from (imported again, only the selected shapes), or from the layer
// the whole shapefile was imported into. The tables then hold the same fields sized by other
// values.
class ExtracteAfegitCamisTest : public ExtracteEntradaTest
{
  protected:
    // Three square parcels of sides 180, 100 and 260 (PA = 2, 5 and 7) in a projected system, so
    // that their tables have ellipsoidal measures too.
    void Parcel_les(const std::string &nom = "parc", const std::string &camps = "w.field('PA', 'N', 4)\n")
    {
        Shapefile(nom, "POLYGON",
                  camps + "w.field('PNAME', 'C', 12)\n"
                          "for pa, c, dx, n in ((2, 180, 0, 'Can Roca'), (5, 100, 1000, 'Mas Nou'), "
                          "(7, 260, 2000, 'El Pla')):\n"
                          "    x, y = 400000 + dx, 4600000\n"
                          "    w.poly([[[x, y], [x, y + c], [x + c, y + c], [x + c, y], [x, y]]])\n"
                          "    w.record(pa, n)\n");
        Escriu(dir / (nom + ".prj"),
               Executa({"projinfo", "-q", "--single-line", "-o", "WKT1_ESRI", "EPSG:25831"}));
    }

    // Ten lines apart (K = 0..9) in a projected system: ten arcs and twenty nodes once imported
    // whole, whose table fields are sized by their values.
    void Linies()
    {
        Shapefile("c", "POLYLINE",
                  "w.field('K', 'N', 6)\n"
                  "w.field('NOM', 'C', 6)\n"
                  "for i in range(10):\n"
                  "    x, y = 400000, 4600000 + 10 * i\n"
                  "    w.line([[[x, y], [x + 5, y + 1], [x + 7, y]]]); w.record(i, 'l%d' % i)\n");
        Escriu(dir / "c.prj", Executa({"projinfo", "-q", "--single-line", "-o", "WKT1_ESRI", "EPSG:25831"}));
    }

    // Every record of a table as its fields' texts without surrounding blanks, ID_GRAFIC left out
    // (and PERIMETRE_TEXT, the perimeter's text as it stands); and the width and decimals of each
    // field.
    struct TAULA_TEXT
    {
        std::vector<std::map<std::string, std::string>> registres;
        std::map<std::string, std::string> mides;
        std::vector<std::string> perimetres;
    };
    TAULA_TEXT Taula(const std::string &taula)
    {
        int codi = -1;
        std::string out = Python("import struct\n"
                                 "b = open(r'" + (dir / taula).string() + "', 'rb').read()\n"
                                 "n, hl, rl = struct.unpack('<IHH', b[4:12])\n"
                                 "f, o = [], 32\n"
                                 "while b[o] != 0x0D:\n"
                                 "    f.append((b[o:o + 11].split(b'\\0')[0].decode(), b[o + 16], b[o + 17]))\n"
                                 "    o += 32\n"
                                 "print('|'.join('%s=%d.%d' % c for c in f))\n"
                                 "for k in range(n):\n"
                                 "    r, p, v = b[hl + k * rl:hl + (k + 1) * rl], 1, []\n"
                                 "    for nom, w, d in f:\n"
                                 "        t = r[p:p + w].decode('cp1252'); p += w\n"
                                 "        v.append('%s=%s' % (nom, t.strip()))\n"
                                 "        if nom == 'PERIMETRE': v.append('PERIMETRE_TEXT=[%s]' % t)\n"
                                 "    print('|'.join(v))\n",
                                 &codi);
        EXPECT_EQ(0, codi) << out;
        TAULA_TEXT t;
        std::istringstream in(out);
        bool capcalera = true;
        for (std::string l; std::getline(in, l); capcalera = false)
        {
            std::map<std::string, std::string> m;
            std::istringstream camps(l);
            for (std::string c; std::getline(camps, c, '|');)
            {
                size_t igual = c.find('=');
                m[c.substr(0, igual)] = c.substr(igual + 1);
            }
            if (capcalera)
                t.mides = m;
            else
            {
                m.erase("ID_GRAFIC");
                t.perimetres.push_back(m["PERIMETRE_TEXT"]);
                m.erase("PERIMETRE_TEXT");
                t.registres.push_back(m);
            }
        }
        return t;
    }

    // The extract from `entrada` of the objects whose `camp` is `valor`.
    void Extracte(const std::string &sortida, const std::string &entrada, const char *camp, const char *valor)
    {
        KxGravadoraBuida();
        Condicio(EQ, valor, camp);
        ASSERT_EQ(0, Extreu(sortida, entrada)) << sortida << " " << entrada << " " << TotesCaixes();
    }
};

// A parcel appended from the shapefile to the extract of another: the measure fields, sized by
// the one parcel each time, widen to the larger values; the records already there keep their
// values as they were, and the appended ones are those of an extract of their own.
TEST_F(ExtracteAfegitCamisTest, PolygonsAppendedFromTheirShapefile)
{
    Parcel_les();
    Extracte("s7.pol", "parc.shp", "PA", "7");
    Extracte("x.pol", "parc.shp", "PA", "2");
    const TAULA_TEXT sol7 = Taula("s7P.dbf"), abans = Taula("xP.dbf");
    ASSERT_EQ("10.6", abans.mides.at("PERIMETRE"));
    ASSERT_EQ("7.3", abans.mides.at("PERIMETREE"));
    ASSERT_EQ("11.6", sol7.mides.at("PERIMETRE"));
    ASSERT_EQ("8.3", sol7.mides.at("PERIMETREE"));

    Extracte("x.pol", "parc.shp", "PA", "7");
    const TAULA_TEXT despres = Taula("xP.dbf");
    EXPECT_EQ(sol7.mides, despres.mides);
    // The universal polygon's blank record, the appended parcel, then the one already there.
    ASSERT_EQ(3u, despres.registres.size());
    EXPECT_EQ(sol7.registres.at(1), despres.registres[1]);
    EXPECT_EQ(abans.registres.at(1), despres.registres[2]);
    EXPECT_EQ("720.000000", despres.registres[2].at("PERIMETRE"));
    // Right-aligned in the wider field, its decimals kept.
    EXPECT_EQ("[ 720.000000]", despres.perimetres.at(2));
    EXPECT_EQ("1040.000000", despres.registres[1].at("PERIMETRE"));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), ColumnaDbfdump("xP.dbf", "ID_GRAFIC"));
    // The layer stands on arcs of its own, those of both parcels: each polygon's arcs bound it.
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    EXPECT_EQ(1, EsMateixFitxer(arcs, Nom("x.arc").c_str(), false, nullptr)) << arcs;
    int codi = -1;
    std::string out = Python("import struct\n"
                             "a = open(r'" + (dir / "x.arc").string() + "', 'rb').read()\n"
                             "p = open(r'" + (dir / "x.pol").string() + "', 'rb').read()\n"
                             "na, npol = struct.unpack_from('<I', a, 40)[0], struct.unpack_from('<I', p, 40)[0]\n"
                             "for k in range(1, npol):\n"
                             "    r = struct.unpack_from('<4dIIIIdd', p, 48 + 8 * na + 64 * k)\n"
                             "    xs, ys = [], []\n"
                             "    for i in range(r[4]):\n"
                             "        arc = struct.unpack_from('<I', p, r[7] + 5 * i + 1)[0]\n"
                             "        ra = struct.unpack_from('<4dIIIId', a, 48 + 56 * arc)\n"
                             "        v = struct.unpack_from('<%dd' % (2 * ra[4]), a, ra[5])\n"
                             "        xs += v[0::2]; ys += v[1::2]\n"
                             "    print(k, min(xs) == r[0] and max(xs) == r[1] and min(ys) == r[2] and max(ys) == r[3], r[9])\n",
                             &codi);
    EXPECT_EQ(0, codi) << out;
    EXPECT_EQ("1 True 67600.0\n2 True 32400.0\n", out);
    EXPECT_EQ(2u, Arcs("x.arc").size());
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), ColumnaDbfdump("xA.dbf", "ID_GRAFIC"));
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
    EXPECT_TRUE(Caixes().size() == 1) << TotesCaixes();
}

// Twelve squares apart, PA = 1..12 of side PA: the area of a polygon tells which parcel it is.
class ExtracteAfegitQuadratsTest : public ExtracteAfegitCamisTest
{
  protected:
    void Quadrats()
    {
        Shapefile("q", "POLYGON",
                  "w.field('PA', 'N', 4)\nw.field('PNAME', 'C', 12)\n"
                  "for pa in range(1, 13):\n"
                  "    x = 100 * pa\n"
                  "    w.poly([[[x, 0], [x, pa], [x + pa, pa], [x + pa, 0], [x, 0]]])\n"
                  "    w.record(pa, 'p%d' % pa)\n");
    }

    // The width of ID_GRAFIC in the polygon layer "x", then each record as "ID_GRAFIC:PA:area of
    // the polygon it names".
    std::vector<std::string> RegistresIPoligons()
    {
        char arcs[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
        const std::string nom_arcs = strrchr(arcs, '\\') ? strrchr(arcs, '\\') + 1 : arcs;
        int codi = -1;
        std::string out =
            Python("import struct, shapefile\n"
                   "p = open(r'" +
                       (dir / "x.pol").string() +
                       "', 'rb').read()\n"
                       "a = open(r'" +
                       (dir / nom_arcs).string() +
                       "', 'rb').read()\n"
                       "na, npol = struct.unpack_from('<I', a, 40)[0], struct.unpack_from('<I', p, 40)[0]\n"
                       "r = shapefile.Reader(dbf=open(r'" +
                       (dir / "xP.dbf").string() +
                       "', 'rb'))\n"
                       "f = [x[0] for x in r.fields[1:]]\n"
                       "print('ID_GRAFIC width', r.fields[1 + f.index('ID_GRAFIC')][2])\n"
                       "for rec in r.iterRecords():\n"
                       "    i, pa = str(rec[f.index('ID_GRAFIC')]).strip(), rec[f.index('PA')]\n"
                       "    area = ''\n"
                       "    if pa is not None and i.isdigit() and int(i) < npol:\n"
                       "        area = '%g' % abs(struct.unpack_from('<4dIIIIdd', p, 48 + 8 * na + 64 * "
                       "int(i))[9])\n"
                       "    print('%s:%s:%s' % (i, '' if pa is None else pa, area))\n",
                   &codi);
        EXPECT_EQ(0, codi) << out;
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
};

// Appended polygons that outgrow the identifier field the layer was made with (one digit, the
// extract's own numbers): the field widens and every record names its own polygon, the appended
// parcels first, then those already there.
TEST_F(ExtracteAfegitQuadratsTest, PolygonIdentifiersOutgrowingTheFieldWidenIt)
{
    Quadrats();
    struct
    {
        uint8_t operador;
        const char *valor;
        int existents;
    } casos[] = {{EQ, "1", 1}, {LT_EQ, "8", 8}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.existents);
        EsborraFitxersCapaPol(Nom("x.pol").c_str());
        EsborraFitxersCapaArcs(Nom("x.arc").c_str(), ESBORRA_ARCS_I_NODES);
        Condicio(c.operador, c.valor, "PA");
        ASSERT_EQ(0, Extreu("x.pol", "q.shp")) << TotesCaixes();
        Condicio(GT, c.valor, "PA");
        ASSERT_EQ(0, Extreu("x.pol", "q.shp")) << TotesCaixes();
        std::vector<std::string> esperat = {"ID_GRAFIC width 2", "0::"};
        int id = 1;
        for (int pa = c.existents + 1; pa <= 12; pa++, id++)
            esperat.push_back(std::to_string(id) + ":" + std::to_string(pa) + ":" + std::to_string(pa * pa));
        for (int pa = 1; pa <= c.existents; pa++, id++)
            esperat.push_back(std::to_string(id) + ":" + std::to_string(pa) + ":" + std::to_string(pa * pa));
        EXPECT_EQ(esperat, RegistresIPoligons());
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
    }
}

// A failure at the last step of an append over joined arcs (the layer's own arcs cannot be
// replaced, held open by a handle that does not share their deletion): the layer is as it was,
// byte for byte, nothing names the temporary join, and the next append, once the arcs may be
// replaced, completes it.
TEST_F(ExtracteAfegitCamisTest, AppendFailingAtItsLastStepLeavesTheLayerAsItWas)
{
    Parcel_les();
    Extracte("x.pol", "parc.shp", "PA", "2");
    auto Capa = [this]
    {
        std::map<std::string, std::string> m;
        for (const auto &[f, bytes] : Contingut())
            if (f[0] == 'x') m[f] = bytes;
        return m;
    };
    const auto abans = Capa();
    ASSERT_TRUE(abans.count("x.arc"));
    HANDLE h = CreateFile(Nom("x.arc").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    KxGravadoraBuida();
    Condicio(EQ, "7", "PA");
    EXPECT_EQ(1, Extreu("x.pol", "parc.shp"));
    EXPECT_FALSE(Caixes().empty());
    CloseHandle(h);
    EXPECT_EQ(abans, Capa());
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
    Extracte("x.pol", "parc.shp", "PA", "7");
    EXPECT_EQ((std::vector<std::string>{"None", "7", "2"}), Camp("xP.dbf", "PA"));
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    EXPECT_EQ(1, EsMateixFitxer(arcs, Nom("x.arc").c_str(), false, nullptr)) << arcs;
}

// Fields that differ in name or type are another structure: refused, the extract as it was.
TEST_F(ExtracteAfegitCamisTest, FieldsOfAnotherNameOrTypeRefused)
{
    Parcel_les();
    Extracte("x.pol", "parc.shp", "PA", "2");
    const auto abans = Contingut();
    const std::pair<const char *, const char *> casos[] = {{"nom", "w.field('PB', 'N', 4)\n"},
                                                           {"tipus", "w.field('PA', 'C', 4)\n"}};
    for (const auto &[nom, camps] : casos)
    {
        Parcel_les(nom, camps);
        KxGravadoraBuida();
        Condicio(EQ, "Can Roca", "PNAME");
        EXPECT_EQ(1, Extreu("x.pol", std::string(nom) + ".shp")) << nom;
        ASSERT_FALSE(Caixes().empty()) << nom;
        // The second name is the temporary layer the shapefile was imported into.
        const std::string text = FormataMissatge(7461, Nom("x"), "\x01");
        const std::string abans_nom = text.substr(0, text.find('\x01')), despres_nom = text.substr(text.find('\x01') + 1);
        EXPECT_EQ(1u, Caixes().size()) << nom << TotesCaixes();
        EXPECT_EQ(0u, Caixes()[0].find(abans_nom)) << nom << TotesCaixes();
        EXPECT_TRUE(Caixes()[0].size() > despres_nom.size() &&
                    Caixes()[0].compare(Caixes()[0].size() - despres_nom.size(), despres_nom.size(), despres_nom) == 0)
            << nom << TotesCaixes();
        auto despres = Contingut();
        for (const auto &[f, bytes] : despres)
            if (f[0] == 'x')
            {
                EXPECT_EQ(abans.count(f) ? abans.at(f) : "", bytes) << nom << " " << f;
            }
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp")) << nom;
    }
}

// Polygons whose arcs cannot be joined to the existing layer's (heights in one only) stand on
// another arc source: refused, the extract as it was and no joined arcs left behind.
TEST_F(ExtracteAfegitCamisTest, PolygonsOverArcsThatCannotBeJoinedRefused)
{
    Parcel_les();
    Extracte("x.pol", "parc.shp", "PA", "2");
    Shapefile("pz", "POLYGONZ",
              "w.field('PA', 'N', 4)\nw.field('PNAME', 'C', 12)\n"
              "x, y = 403000, 4600000\n"
              "w.polyz([[[x, y, 5], [x, y + 180, 5], [x + 180, y + 180, 6], [x + 180, y, 6], [x, y, 5]]])\n"
              "w.record(9, 'Alt')\n");
    fs::copy_file(dir / "parc.prj", dir / "pz.prj");
    const auto abans = Contingut();
    KxGravadoraBuida();
    Condicio(EQ, "9", "PA");
    EXPECT_EQ(1, Extreu("x.pol", "pz.shp"));
    ASSERT_FALSE(Caixes().empty());
    const std::string text = FormataMissatge(7462, Nom("x"), "\x01");
    EXPECT_EQ(0u, Caixes().back().find(text.substr(0, text.find('\x01')))) << TotesCaixes();
    auto despres = Contingut();
    for (const auto &[f, bytes] : despres)
        if (f[0] == 'x')
        {
            EXPECT_EQ(abans.count(f) ? abans.at(f) : "", bytes) << f;
        }
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
}

// Arcs appended across the two roads, each way: an extract of the layer the whole shapefile was
// imported into (identifier and node fields two digits wide) and one of the shapefile itself
// (one digit).
TEST_F(ExtracteAfegitCamisTest, ArcsAppendedAcrossTheTwoRoads)
{
    Linies();
    Importa("c", "c");
    const std::pair<const char *, const char *> camins[2][2] = {{{"c.arc", "3"}, {"c.shp", "8"}},
                                                               {{"c.shp", "3"}, {"c.arc", "8"}}};
    for (const auto &cami : camins)
    {
        SCOPED_TRACE(cami[0].first);
        EsborraFitxersCapaArcs(Nom("x.arc").c_str(), ESBORRA_ARCS_I_NODES);
        Extracte("x.arc", cami[0].first, "K", cami[0].second);
        const TAULA_TEXT abans = Taula("xA.dbf");
        Extracte("x.arc", cami[1].first, "K", cami[1].second);
        KxGravadoraBuida();
        ASSERT_EQ(2u, Arcs("x.arc").size());
        ASSERT_EQ(4u, Nodes("x.nod").size());
        EXPECT_EQ((std::vector<std::string>{"8", "3"}), Camp("xA.dbf", "K"));
        EXPECT_EQ((std::vector<std::string>{"l8", "l3"}), Camp("xA.dbf", "NOM"));
        EXPECT_EQ((std::vector<std::string>{"0", "1"}), Camp("xA.dbf", "ID_GRAFIC"));
        EXPECT_EQ(abans.registres.at(0).at("LONG_ARC"), Taula("xA.dbf").registres.at(1).at("LONG_ARC"));
        EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), Camp("xN.dbf", "ID_GRAFIC"));
        NodesTaulaComArcs();
        ArcsINodesCoherents();
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
    }
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Reads a polygon extract with Python: its header, side table, records and the rings of its
// universal polygon over the source's arcs, compared with shapely's union of the selected squares.
const char LECTOR_POL[] = R"(
import struct, sys, json
from shapely.geometry import Polygon, LinearRing
from shapely.ops import unary_union
pol, arc, triats = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
a = open(arc, 'rb').read()
na = struct.unpack_from('<I', a, 40)[0]
def vertexs(i):
    r = struct.unpack_from('<4dIIIId', a, 48 + 56 * i)
    nv, o = r[4], r[5]
    return [struct.unpack_from('<2d', a, o + 16 * k) for k in range(nv)]
p = open(pol, 'rb').read()
flags = p[7]
npol = struct.unpack_from('<I', p, 40)[0]
costats = struct.unpack_from('<%dI' % (2 * na), p, 48)
recs = [struct.unpack_from('<4dIIIIdd', p, 48 + 8 * na + 64 * k) for k in range(npol)]
print('flags', hex(flags), 'npol', npol)
print('costats', ' '.join('%d,%d' % (costats[2*i] if costats[2*i] < 2**31 else -1, costats[2*i+1] if costats[2*i+1] < 2**31 else -1) for i in range(na)))
u = recs[0]
anells, actual = [], []
for k in range(u[4]):
    ind, arcn = struct.unpack_from('<BI', p, u[7] + 5 * k)
    v = vertexs(arcn)
    if ind & 4: v = v[::-1]
    actual += v if not actual else v[1:]
    if ind & 2:
        anells.append(actual); actual = []
print('universal arcs', u[4], 'rings', len(anells), 'outer', u[6])
if isinstance(triats, str):
    from shapely import wkt
    uni = wkt.loads(triats)
else:
    quads = [Polygon([(c*10, r*10), (c*10+10, r*10), (c*10+10, r*10+10), (c*10, r*10+10)]) for r in range(3) for c in range(3)]
    uni = unary_union([quads[t] for t in triats])
geoms = getattr(uni, 'geoms', [uni])
ref = []
for g in geoms:
    ref.append(LinearRing(g.exterior.coords))
    ref += [LinearRing(i.coords) for i in g.interiors]
ok = len(ref) == len(anells) and all(any(LinearRing(r).equals(x) for x in ref) for r in anells)
linia = unary_union([LinearRing(r) for r in anells]).equals(uni.boundary) if anells else False
print('equal_rings', ok)
print('equal_boundary', linia)
if len(sys.argv) > 4:
    import shapefile
    r = shapefile.Reader(dbf=open(sys.argv[4], 'rb'))
    i = [f[0] for f in r.fields[1:]].index('ID_GRAFIC')
    print('ids', ' '.join(str(rec[i]).strip() for rec in r.iterRecords()))

)";

class ExtractePoligonsTest : public ExtracteArcsTest
{
  protected:
    // A 3 x 3 grid of squares of side 10 (K = 1..9, row by row from the bottom), built into a
    // topology with shared arcs: the layer "g".
    void Graella()
    {
        std::string cos = "w.field('K', 'N', 6)\n"
                          "for r in range(3):\n"
                          "    for c in range(3):\n"
                          "        x, y = c * 10, r * 10\n"
                          "        w.poly([[[x, y], [x, y + 10], [x + 10, y + 10], [x + 10, y], [x, y]]])\n"
                          "        w.record(r * 3 + c + 1)\n";
        Topologia("q", cos, "g");
    }

    // A polygon shapefile `shp` (pyshp lines `cos`) imported and built into the topology `capa`.
    // The build is slow under the sanitizers: each topology is built once a process, and its
    // files (which name one another relatively) copied into the folders of the tests.
    void Topologia(const std::string &shp, const std::string &cos, const std::string &capa)
    {
        static const char *const FAMILIA[] = {".arc", ".nod", ".pol", "A.dbf", "A.rel", "N.dbf", "N.rel", "P.dbf", "P.rel"};
        CACHE_TOPOLOGIES &cache = Cache();
        if (cache.carpeta.empty())
            cache.carpeta = dir.parent_path() / ("kx_topogen_topologies_" + std::to_string(getpid()));
        const fs::path desada = cache.carpeta / std::to_string(std::hash<std::string>()(shp + cos + capa));
        if (!fs::exists(desada))
        {
            Shapefile(shp, "POLYGON", cos);
            Importa(shp, shp + "i", 1);
            const std::string e = Nom(shp + "i.pol");
            const char *entrades[1] = {e.c_str()};
            CONDICIO_POLIGONS c{};
            ASSERT_EQ(0, CreaTopologiaCompleta(Nom(capa + ".pol").c_str(), entrades, 1, &c, TOPOLOGIA_DISSOL_PER_ATRIBUT));
            ASSERT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
            fs::create_directories(desada);
            for (const char *f : FAMILIA)
                fs::copy_file(dir / (capa + f), desada / (capa + f));
        }
        else
            for (const char *f : FAMILIA)
                fs::copy_file(desada / (capa + f), dir / (capa + f), fs::copy_options::overwrite_existing);
        KxGravadoraBuida();
    }

    struct CACHE_TOPOLOGIES
    {
        fs::path carpeta;
        ~CACHE_TOPOLOGIES()
        {
            std::error_code ec;
            if (!carpeta.empty()) fs::remove_all(carpeta, ec);
        }
    };
    static CACHE_TOPOLOGIES &Cache()
    {
        static CACHE_TOPOLOGIES c;
        return c;
    }

    // The polygons of "g" whose K is in `k` (squares numbered from 1).
    std::vector<ENTRADA_PROVA> PerK(const std::set<int> &k)
    {
        if (ids_g.empty())
        {
            ids_g = ColumnaDbfdump("gP.dbf", "ID_GRAFIC");
            ks_g = ColumnaDbfdump("gP.dbf", "K");
        }
        std::vector<ENTRADA_PROVA> v;
        for (size_t r = 0; r < ks_g.size(); r++)
            if (isdigit(static_cast<unsigned char>(ks_g[r][0])) && k.count(std::stoi(ks_g[r])))
                v.push_back({uint32_t(std::stoul(ids_g[r])), uint32_t(r)});
        return v;
    }
    std::vector<std::string> ids_g, ks_g;

    std::string LlegeixPol(const std::string &pol, const std::set<int> &k)
    {
        std::string triats = "[";
        for (int i : k)
            triats += std::to_string(i - 1) + ",";
        triats.back() = ']';
        int codi = -1;
        std::string taula = (dir / pol).replace_extension().string() + "P.dbf";
        std::string out = Python(LECTOR_POL, {(dir / pol).string(), (dir / "g.arc").string(), triats, taula}, &codi);
        EXPECT_EQ(0, codi) << out;
        return out;
    }

    static std::string Linia(const std::string &text, const std::string &clau)
    {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(clau, 0) == 0) return l;
        return "";
    }
};

struct CAS_CONTORN
{
    std::set<int> k;
    const char *anells;
    bool com_shapely;
};

class ContornExtracteTest : public ExtractePoligonsTest, public ::testing::WithParamInterface<std::vector<CAS_CONTORN>>
{
};

TEST_P(ContornExtracteTest, UniversalPolygonIsTheBoundaryOfTheSelection)
{
    Graella();
    for (const auto &c : GetParam())
    {
        SELECCIO_OBJECTES s = Seleccio(PerK(c.k));
        ASSERT_EQ(c.k.size(), s.n_objectes);
        ASSERT_EQ(0, Desa("g.pol", "x", &s)) << TotesCaixes();
        std::string out = LlegeixPol("x.pol", c.k);
        EXPECT_NE(std::string::npos, out.find("equal_boundary True")) << out;
        if (c.com_shapely)
        {
            EXPECT_NE(std::string::npos, out.find("equal_rings True")) << out;
        }
        EXPECT_NE(std::string::npos, Linia(out, "universal").find(c.anells)) << out;
        EXPECT_EQ("npol " + std::to_string(c.k.size() + 1), Linia(out, "flags").substr(Linia(out, "flags").find("npol")));
        std::string ids = "ids";
        for (size_t i = 0; i <= c.k.size(); i++)
            ids += " " + std::to_string(i);
        EXPECT_EQ(ids, Linia(out, "ids"));
        // The extract loads over its source's arcs.
        uint8_t opcions = 0, estat = 0;
        ComprovaEnvolupantsCapaArcs(Nom("x.pol").c_str(), Nom("g.arc").c_str(), &opcions, &estat);
        EXPECT_EQ(0, estat & ESTAT_ENV_ERROR) << TotesCaixes();
        EsborraFitxersCapaPol(Nom("x.pol").c_str());
    }
}

// Squares touching at a corner: one ring each, as their union has.
INSTANTIATE_TEST_SUITE_P(Seleccions, ContornExtracteTest,
                         ::testing::Values(std::vector<CAS_CONTORN>{{{1, 2}, "rings 1", true}, {{5}, "rings 1", true}},
                                           std::vector<CAS_CONTORN>{{{1, 2, 3, 4, 6, 7, 8, 9}, "rings 2", true},
                                                                    {{1, 2, 4}, "rings 1", true}},
                                           std::vector<CAS_CONTORN>{{{1, 5}, "rings 2", true}, {{1, 5, 9}, "rings 3", true}}));

TEST_F(ExtractePoligonsTest, SideTablesByClassAndOption)
{
    Graella();
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s));
    std::string out = LlegeixPol("x.pol", {1, 2});
    // Each arc: polygons 1 and 2 on the two sides of the shared arc, the universal polygon 0
    // outside the others of theirs, none on the arcs neither uses.
    std::istringstream costats(Linia(out, "costats").substr(8));
    std::map<std::string, int> parells;
    for (std::string c; costats >> c;)
    {
        std::string a = c.substr(0, c.find(',')), b = c.substr(c.find(',') + 1);
        parells[a < b ? a + "," + b : b + "," + a]++;
    }
    std::vector<std::string> arcs_poligons = {"-1,-1", "0,1", "0,2", "1,2"};
    for (const auto &[parell, n] : parells)
        EXPECT_NE(arcs_poligons.end(), std::find(arcs_poligons.begin(), arcs_poligons.end(), parell)) << parell;
    EXPECT_EQ(1, parells["1,2"]);
    EXPECT_GT(parells["0,1"], 0);
    EXPECT_GT(parells["0,2"], 0);
    EXPECT_GT(parells["-1,-1"], 0);
    EXPECT_EQ(std::string::npos, Linia(out, "flags").find("0x4")) << out;

    // Option 0x01: an empty universal polygon and the header flags 0x40 and 0x08.
    EsborraFitxersCapaPol(Nom("x.pol").c_str());
    s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_SORTIDA_SENSE_UNIVERSAL));
    out = LlegeixPol("x.pol", {1, 2});
    CAPCALERA_VECTOR c = Capcalera("x.pol", "POL");
    EXPECT_EQ(0x48, c.indicadors & 0x48);
    EXPECT_NE(std::string::npos, out.find("universal arcs 0 rings 0")) << out;
    EXPECT_EQ(10, c.envolupant.MaxY);
    EXPECT_EQ(20, c.envolupant.MaxX);
    std::vector<std::string> ids = Camp("xP.dbf", "ID_GRAFIC");
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), ids);
}

// A source of class 2 (flag 0x08 without 0x01): no universal polygon, a side table of zeros.
TEST_F(ExtractePoligonsTest, SourceOfClass2GivesZeroSideTable)
{
    Graella();
    FILE *f = ObreFitxer(Nom("g.pol").c_str(), "r+b");
    CAPCALERA_VECTOR cg;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "POL", &cg));
    cg.indicadors = uint8_t((cg.indicadors | 0x08) & ~0x41);
    ASSERT_EQ(0, EscriuCapcaleraVector(f, &cg));
    fclose(f);
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s)) << TotesCaixes();
    std::string out = LlegeixPol("x.pol", {1, 2});
    EXPECT_NE(std::string::npos, out.find("universal arcs 0 rings 0")) << out;
    std::istringstream zeros(Linia(out, "costats").substr(8));
    for (std::string c; zeros >> c;)
        EXPECT_EQ("0,0", c);
    CAPCALERA_VECTOR c = Capcalera("x.pol", "POL");
    EXPECT_EQ(0x0A, c.indicadors & 0x4B);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class ExtracteAfegitTest : public ExtractePoligonsTest
{
  protected:
    // The point layer with ten records, and an extract "x" of points 2 (records 4, 5) and 7.
    void ExtractePunts()
    {
        CapaPunts();
        ReescriuTaula("pT.dbf", {{"0", "0"}, {"1", "10"}, {"1", "11"}, {"1", "12"}, {"2", "20"}, {"2", "21"},
                                 {"3", "30"}, {"4", "40"}, {"5", "50"}, {"7", "70"}});
        SELECCIO_OBJECTES s = Seleccio({{2, 4}, {2, 5}, {7, 9}});
        ASSERT_EQ(0, Desa("p.pnt", "x", &s));
        KxGravadoraBuida();
    }
};

TEST_F(ExtracteAfegitTest, PointsMergedAndExistingOnesAfter)
{
    ExtractePunts();
    // Point 3, then point 7 again (with record 9, equal to the one the extract holds, and record
    // 8 as a second, different record).
    ReescriuTaula("pT.dbf", {{"0", "0"}, {"1", "10"}, {"1", "11"}, {"1", "12"}, {"2", "20"}, {"2", "21"},
                             {"3", "30"}, {"4", "40"}, {"7", "77"}, {"7", "70"}});
    SELECCIO_OBJECTES s = Seleccio({{3, 6}, {7, 8}, {7, 9}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(7466, Nom("x.pnt")), Caixes()[0]);
    std::vector<PUNT_2D> v = Punts("x.pnt");
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ(30, v[0].x);
    EXPECT_EQ(70, v[1].x);
    EXPECT_EQ(20, v[2].x);
    // The existing record of point 7 first, the selected record equal to it not repeated.
    EXPECT_EQ((std::vector<std::string>{"0", "1", "1", "2", "2"}), Camp("xT.dbf", "ID_GRAFIC"));
    EXPECT_EQ((std::vector<std::string>{"30", "70", "77", "20", "21"}), Camp("xT.dbf", "K"));
    CAPCALERA_VECTOR c = Capcalera("x.pnt", "PNT");
    EXPECT_EQ(20, c.envolupant.MinX);
    EXPECT_EQ(70, c.envolupant.MaxX);
    std::string extent = kxsuport::ConsultaConfigparser(dir, dir / "xT.rel",
                                                        "print(c['EXTENT']['MinX'], c['EXTENT']['MaxX'])", false);
    EXPECT_EQ("20 70\n", extent);
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
}

TEST_F(ExtracteAfegitTest, ExistingLayerKeptByteForByteOnFailure)
{
    ExtractePunts();
    const auto abans = Contingut();
    // A structure that differs; selections out of order or past the input; then an input point
    // that cannot be read after the layer was rewritten, appending and replacing (0x04).
    struct
    {
        const char *cas;
        std::vector<ENTRADA_PROVA> entrades;
        uint32_t opcions;
        int missatge; // 0: not checked
    } casos[] = {
        {"objects down", {{3, 6}, {2, 7}}, 0, 7473},
        {"records down", {{2, 6}, {3, 5}}, 0, 7474},
        {"object past the layer", {{3, 6}, {8, 7}}, 0, 7475},
        {"record past the table", {{3, 6}, {4, 10}}, 0, 7476},
        {"objects down, replacing", {{3, 6}, {2, 7}}, SELECCIO_ESBORRA_SORTIDA, 7473},
        {"unreadable point, appending", {{3, 6}, {7, 9}}, 0, 62},
        {"unreadable point, replacing", {{3, 6}, {7, 9}}, SELECCIO_ESBORRA_SORTIDA, 62},
    };
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        if (c.missatge == 62) fs::resize_file(dir / "p.pnt", MIDA_CAPCALERA_VECTOR + 16 * 5);
        SELECCIO_OBJECTES s = Seleccio(c.entrades);
        EXPECT_EQ(1, Desa("p.pnt", "x", &s, c.opcions)) << c.cas;
        ASSERT_FALSE(Caixes().empty()) << c.cas;
        EXPECT_EQ(FormataMissatge(c.missatge), Caixes().back()) << c.cas;
        auto despres = Contingut();
        for (const auto &[nom, bytes] : abans)
            if (nom.rfind("x", 0) == 0)
            {
                EXPECT_EQ(bytes, despres[nom]) << c.cas << " " << nom;
            }
        for (const auto &[nom, bytes] : despres)
            if (nom.rfind("x", 0) == 0)
            {
                EXPECT_TRUE(abans.count(nom)) << c.cas << " " << nom;
            }
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp")) << c.cas;
    }

    // A table of another structure: message 7461, nothing changed.
    Shapefile("p2", "POINT", "w.field('K', 'N', 6)\nw.field('L', 'C', 4)\nw.point(1, 1); w.record(1, 'a')\n");
    Importa("p2", "p2");
    KxGravadoraBuida();
    SELECCIO_OBJECTES s = Seleccio({{0, 0}});
    EXPECT_EQ(1, Desa("p2.pnt", "x", &s));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(7461, Nom("x"), Nom("p2")), Caixes()[0]);
    auto despres = Contingut();
    for (const auto &[nom, bytes] : abans)
        if (nom.rfind("x", 0) == 0)
        {
            EXPECT_EQ(bytes, despres[nom]) << nom;
        }
}

// A reader of the layer at work (of its table here) is waited for; past the bound the append is
// refused with the box and the layer stays as it was; once the reader is done, the append goes on.
TEST_F(ExtracteAfegitTest, AnAppendWaitsForAReaderOfTheLayer)
{
    ExtractePunts();
    const auto abans = Contingut();
    SELECCIO_OBJECTES s = Seleccio({{3, 6}});
    {
        KX_PROCES_AMB_BLOQUEIG lector(Nom("xT.dbf"), false);
        FixaEsperesBloqueigsFitxers(50, 50);
        KxGravadoraBuida();
        EXPECT_EQ(1, Desa("p.pnt", "x", &s));
        EXPECT_EQ(Caixes(), std::vector<std::string>{FormataMissatge(msg_general::Capa_s_en_canvi_altre_proces,
                                                                     Nom("x.pnt"))});
        EXPECT_TRUE(Contingut() == abans);
    }
    ReiniciaEsperesBloqueigsFitxers();
    KxGravadoraBuida();
    EXPECT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    EXPECT_EQ(3u, Punts("x.pnt").size());
}

TEST_F(ExtracteAfegitTest, ReplacingWithOption04)
{
    ExtractePunts();
    SELECCIO_OBJECTES s = Seleccio({{3, 6}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s, SELECCIO_ESBORRA_SORTIDA)) << TotesCaixes();
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    ASSERT_EQ(1u, Punts("x.pnt").size());
    EXPECT_EQ((std::vector<std::string>{"0"}), Camp("xT.dbf", "ID_GRAFIC"));
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(dir / "tmp"));
}

TEST_F(ExtracteAfegitTest, ArcsMergedIntoNodesByPlace)
{
    CapaArcs();
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s));
    KxGravadoraBuida();
    // Arc 1 again and arc 3, which meets it at the pseudo-node.
    s = Seleccio({{1, 1}, {3, 3}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s)) << TotesCaixes();
    KxGravadoraBuida();
    ArcsINodesCoherents();
    std::vector<REGISTRE_ARC> arcs = Arcs("x.arc");
    ASSERT_EQ(3u, arcs.size());
    EXPECT_EQ((std::vector<std::string>{"2", "4", "1"}), Camp("xA.dbf", "K"));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Camp("xA.dbf", "ID_GRAFIC"));
    std::vector<REGISTRE_NODE> nodes = Nodes("x.nod");
    ASSERT_EQ(4u, nodes.size());
    // Arc 2 (the old arc 0) and arc 0 (the old arc 1) meet at (10, 0), arcs 0 and 1 at (20, 0).
    EXPECT_EQ(arcs[2].node_fi, arcs[0].node_ini);
    EXPECT_EQ(arcs[0].node_fi, arcs[1].node_ini);
    EXPECT_EQ(NODE_LINIA, nodes[arcs[0].node_ini].tipus_node);
    EXPECT_EQ(NODE_LINIA, nodes[arcs[0].node_fi].tipus_node);
    EXPECT_EQ(NODE_FINAL, nodes[arcs[2].node_ini].tipus_node);
    EXPECT_EQ(NODE_FINAL, nodes[arcs[1].node_fi].tipus_node);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), Camp("xN.dbf", "ID_GRAFIC"));
    std::string extent = kxsuport::ConsultaConfigparser(dir, dir / "xN.rel",
                                                        "print(c['EXTENT']['MinX'], c['EXTENT']['MaxX'])", false);
    EXPECT_EQ("0 30\n", extent);
}

// Appending renumbers the node fields of every record, and a selected record equal to an existing
// one but for its (source) node numbers is not repeated.
TEST_F(ExtracteAfegitTest, ArcRecordsNameTheNodesOfTheWholeLayer)
{
    CapaArcs();
    SELECCIO_OBJECTES s = Seleccio({{3, 3}, {4, 4}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s));
    KxGravadoraBuida();
    s = Seleccio({{1, 1}, {3, 3}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s)) << TotesCaixes();
    KxGravadoraBuida();
    ASSERT_EQ(3u, Arcs("x.arc").size());
    EXPECT_EQ((std::vector<std::string>{"2", "4", "5"}), Camp("xA.dbf", "K"));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Camp("xA.dbf", "ID_GRAFIC"));
    NodesTaulaComArcs();
    ArcsINodesCoherents();
}

// A one-digit identifier field that the appended layer outgrows is widened, and no record keeps
// the number it had.
TEST_F(ExtracteAfegitTest, IdentifiersWiderThanTheFieldWidenIt)
{
    CapaPunts();
    SELECCIO_OBJECTES p = Seleccio({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
    ASSERT_EQ(0, Desa("p.pnt", "y", &p));
    Shapefile("q", "POINT",
              "w.field('K', 'N', 6)\n"
              "for i in range(8):\n"
              "    w.point(10 * i, 200 + i); w.record(10 * i + 1)\n");
    Importa("q", "q");
    ASSERT_EQ(0, Desa("q.pnt", "y", &p)) << TotesCaixes();
    ASSERT_EQ(16u, Punts("y.pnt").size());
    std::vector<std::string> ids;
    for (int i = 0; i < 16; i++)
        ids.push_back(std::to_string(i));
    EXPECT_EQ(ids, Camp("yT.dbf", "ID_GRAFIC"));
}

// The node table's one-digit identifier field, outgrown by the nodes of an appended layer, is
// widened too: every node record names its own node.
TEST_F(ExtracteAfegitTest, NodeIdentifiersWiderThanTheFieldWidenIt)
{
    CapaArcs();
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    ASSERT_EQ(0, Desa("a.arc", "x", &s));
    ASSERT_EQ(6u, Nodes("x.nod").size());
    // Four lines apart from the others and from each other: eight more nodes, in a table of the
    // same structure.
    Shapefile("m", "POLYLINE",
              "w.field('K', 'N', 6)\n"
              "for i in range(4):\n"
              "    w.line([[[100 + 10 * i, 100], [105 + 10 * i, 100]]]); w.record(10 + i)\n");
    Importa("m", "m");
    s = Seleccio({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    ASSERT_EQ(0, Desa("m.arc", "x", &s)) << TotesCaixes();
    KxGravadoraBuida();
    ASSERT_EQ(14u, Nodes("x.nod").size());
    std::vector<std::string> ids;
    for (int i = 0; i < 14; i++)
        ids.push_back(std::to_string(i));
    EXPECT_EQ(ids, Camp("xN.dbf", "ID_GRAFIC"));
    NodesTaulaComArcs();
    ArcsINodesCoherents();
}

TEST_F(ExtracteAfegitTest, PolygonsMergedOverTheSameArcs)
{
    Graella();
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s));
    s = Seleccio(PerK({2, 3}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s)) << TotesCaixes();
    std::string out = LlegeixPol("x.pol", {1, 2, 3});
    EXPECT_NE(std::string::npos, out.find("equal_rings True")) << out;
    EXPECT_NE(std::string::npos, out.find("npol 4")) << out;
    EXPECT_EQ("ids 0 1 2 3", Linia(out, "ids"));
    // K of the new order: 2 (merged), 3, then the existing 1.
    EXPECT_EQ((std::vector<std::string>{"None", "2", "3", "1"}), Camp("xP.dbf", "K"));

}

TEST_F(ExtracteAfegitTest, PolygonsOverOtherArcsRefused)
{
    Graella();
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s));
    // The same polygons over a copy of their arcs.
    fs::copy_file(dir / "g.pol", dir / "h.pol");
    fs::copy_file(dir / "gP.dbf", dir / "hP.dbf");
    ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom("h").c_str(), Nom("g.pol").c_str(), COPIA_CAPA_POLIGONS));
    auto abans = Contingut();
    s = Seleccio({{1, 1}});
    EXPECT_EQ(1, Desa("h.pol", "x", &s));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(7462, Nom("x"), Nom("h")), Caixes()[0]);
    EXPECT_EQ(abans, Contingut());
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class DescripcioExtracteTest : public ExtractePoligonsTest
{
  protected:
    std::string Clau(const std::string &rel, const std::string &seccio, const std::string &clau)
    {
        int codi = -1;
        std::string out = kxsuport::ConsultaConfigparser(
            dir, dir / rel, "print(c['" + seccio + "'].get('" + clau + "', '-'))", false, &codi);
        EXPECT_EQ(0, codi) << out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The value of a key of an old documentation file, as its text holds it.
    std::string ClauDoc(const std::string &doc, const std::string &clau)
    {
        std::istringstream in(Llegeix(dir / doc));
        for (std::string l; std::getline(in, l);)
        {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l.rfind(clau, 0) == 0 && l.size() > 14) return l.substr(14);
        }
        return "-";
    }

    void EscriuDoc(const std::string &nom, const char *titol, const char *arc_source = nullptr)
    {
        DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
        PosaTitolDocVector(d, titol);
        strcpy(d->ref_system, "UTM-31N");
        strcpy(d->ref_units, "m");
        d->unit_dist = 1;
        strcpy(d->resolution, "0.5");
        if (arc_source) strcpy(d->ARC_source, arc_source);
        ASSERT_EQ(0, EscriuDocVector(d, Nom(nom).c_str(), nullptr));
        AlliberaDocVector(d);
    }

    // A context for the description alone.
    int DesaDescripcio(const char *base_entrada, const char *tipus_entrada, const char *tipus_sortida, uint8_t nova,
                       uint32_t opcions = 0, const char *base_arcs = nullptr)
    {
        std::string e = Nom(base_entrada), o = Nom("x"), a = base_arcs ? Nom(base_arcs) : "";
        CONTEXT_SELECCIO ctx{};
        ctx.base_entrada = e.data();
        ctx.tipus_entrada = tipus_entrada;
        ctx.tipus_sortida = tipus_sortida;
        ctx.base_sortida = o.data();
        ctx.base_arcs = base_arcs ? a.data() : nullptr;
        ctx.opcions = opcions;
        ENVOLUPANT env = {1, 2, 3, 4};
        return DesaMetaDadesSeleccio(&ctx, nova, &env);
    }
};

TEST_F(DescripcioExtracteTest, MetadataTitledAndBoundedByTheExtract)
{
    CapaPunts();
    SELECCIO_OBJECTES s = Seleccio({{2, 2}, {7, 7}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s));
    const std::string titol = Clau("pT.rel", "IDENTIFICATION", "DatasetTitle");
    ASSERT_NE("-", titol);
    EXPECT_EQ("Selection of -> " + titol, Clau("xT.rel", "IDENTIFICATION", "DatasetTitle"));
    EXPECT_EQ("20", Clau("xT.rel", "EXTENT", "MinX"));
    EXPECT_EQ("107", Clau("xT.rel", "EXTENT", "MaxY"));
    EXPECT_NE(Clau("pT.rel", "METADADES", "FileIdentifier"), Clau("xT.rel", "METADADES", "FileIdentifier"));
    // The extract's own table, read through its description.
    EXPECT_EQ("ID_GRAFIC", Clau("xT.rel", "TAULA_PRINCIPAL", "IdGrafic"));

    // Without a title the input's base path stands for it.
    std::string rel = Llegeix(dir / "pT.rel");
    size_t i = rel.find("DatasetTitle=");
    rel.erase(i, rel.find('\n', i) + 1 - i);
    Escriu(dir / "pT.rel", rel);
    OblidaFitxerINI(Nom("pT.rel").c_str());
    EsborraFitxersCapaPnt(Nom("x.pnt").c_str());
    s = Seleccio({{2, 2}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    EXPECT_EQ("Selection of -> " + Nom("p"), Clau("xT.rel", "IDENTIFICATION", "DatasetTitle"));
}

TEST_F(DescripcioExtracteTest, ArcMetadataWithoutCycledFiles)
{
    Graella();
    EXPECT_NE("-", Clau("gA.rel", "OVERVIEW:ASPECTES_TECNICS", "Ciclat1"));
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}});
    ASSERT_EQ(0, Desa("g.arc", "y", &s)) << TotesCaixes();
    for (const char *rel : {"yA.rel", "yN.rel"})
    {
        EXPECT_EQ("-", Clau(rel, "OVERVIEW:ASPECTES_TECNICS", "Ciclat1")) << rel;
        EXPECT_EQ("0", Clau(rel, "EXTENT", "MinX")) << rel;
        EXPECT_NE(std::string::npos, Clau(rel, "IDENTIFICATION", "DatasetTitle").find("Selection of -> ")) << rel;
    }
}

TEST_F(DescripcioExtracteTest, PolygonExtractsJoinTheCycledFilesOfTheirArcs)
{
    // A polygon extract joins the cycled files of its arc source; one from a converted input not.
    Graella();
    SELECCIO_OBJECTES s = Seleccio(PerK({1}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s)) << TotesCaixes();
    EXPECT_EQ("x.pol", Clau("gA.rel", "OVERVIEW:ASPECTES_TECNICS", "Ciclat2"));
    s = Seleccio(PerK({2}));
    ASSERT_EQ(0, Desa("g.pol", "z", &s, SELECCIO_ENTRADA_CONVERTIDA)) << TotesCaixes();
    EXPECT_EQ("-", Clau("gA.rel", "OVERVIEW:ASPECTES_TECNICS", "Ciclat3"));
}

TEST_F(DescripcioExtracteTest, DocumentationFilesOfEachKind)
{
    // Points from nodes: the title, what is copied, the extent and the comment naming the nodes.
    EscriuDoc("a.dvn", "Roads");
    ASSERT_EQ(0, DesaDescripcio("a", ".nod", ".pnt", 1)) << TotesCaixes();
    EXPECT_EQ("Selection of -> Roads", ClauDoc("x.dvt", "file title"));
    EXPECT_EQ("m", ClauDoc("x.dvt", "ref. units"));
    EXPECT_EQ("0.5", ClauDoc("x.dvt", "resolution"));
    EXPECT_EQ(1.0, std::stod(ClauDoc("x.dvt", "min. X")));
    EXPECT_EQ(4.0, std::stod(ClauDoc("x.dvt", "max. Y")));
    EXPECT_NE(std::string::npos, Llegeix(dir / "x.dvt").find(FormataMissatge(7464, Nom("a")))) << Llegeix(dir / "x.dvt");

    // Arcs: the ".dva" and the ".dvn", no cycled files.
    EscriuDoc("a.dva", "");
    ASSERT_EQ(0, DesaDescripcio("a", ".arc", ".arc", 1)) << TotesCaixes();
    EXPECT_EQ("Selection of -> " + Nom("a"), ClauDoc("x.dva", "file title"));
    EXPECT_EQ("0", ClauDoc("x.dva", "Nr Ciclats"));
    EXPECT_EQ(ClauDoc("x.dva", "file title"), ClauDoc("x.dvn", "file title"));

    // Polygons: the arc source relative to the extract, which the source's ".dva" now lists.
    EscriuDoc("b.dvp", "Parcels", "a");
    ASSERT_EQ(0, DesaDescripcio("b", ".pol", ".pol", 1, 0, "a")) << TotesCaixes();
    EXPECT_EQ("a", ClauDoc("x.dvp", "ARC source"));
    EXPECT_EQ("1", ClauDoc("a.dva", "Nr Ciclats"));

    // Appended: the extent of the existing documentation updated.
    std::string abans = Llegeix(dir / "x.dvt");
    ENVOLUPANT env = {-5, 2, 3, 4};
    std::string e = Nom("a"), o = Nom("x");
    CONTEXT_SELECCIO ctx{};
    ctx.base_entrada = e.data();
    ctx.tipus_entrada = ".nod";
    ctx.tipus_sortida = ".pnt";
    ctx.base_sortida = o.data();
    ASSERT_EQ(0, DesaMetaDadesSeleccio(&ctx, 0, &env));
    EXPECT_EQ(-5.0, std::stod(ClauDoc("x.dvt", "min. X")));
    EXPECT_EQ("Selection of -> Roads", ClauDoc("x.dvt", "file title"));

    // No documentation to read: message 16.
    KxGravadoraBuida();
    EXPECT_EQ(1, DesaDescripcio("c", ".pnt", ".pnt", 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(16, Nom("c.dvt")), Caixes()[0]);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
class ExtracteAlcadesTest : public ExtracteTest
{
  protected:
    // A 3D point layer "pz" of eight points at the places of "p", height 1000 + i.
    void CapaPuntsZ()
    {
        Shapefile("pz", "POINTZ",
                  "w.field('K', 'N', 6)\n"
                  "for i in range(8):\n"
                  "    w.pointz(10 * i, 100 + i, 1000 + i); w.record(10 * i)\n");
        Importa("pz", "pz");
    }

    std::vector<double> Alcades(const std::string &pnt)
    {
        CAPCALERA_VECTOR c = Capcalera(pnt, "PNT");
        std::vector<double> v;
        if (!(c.indicadors & INDICADOR_SECCIO_3D)) return v;
        FILE *f = ObreFitxer(Nom(pnt).c_str(), "rb");
        REGISTRE_3D *r = LlegeixRegistres3DPunts(f, c.n_elements, nullptr, nullptr);
        EXPECT_NE(nullptr, r);
        double *z = nullptr;
        uint32_t cap = 0;
        for (uint32_t i = 0; r && i < c.n_elements; i++)
        {
            EXPECT_EQ(0, LlegeixValorsZElement(&z, &cap, &r[i], 1, f));
            v.push_back(z ? z[0] : -1);
        }
        free(z);
        free(r);
        fclose(f);
        return v;
    }
};

TEST_F(ExtracteAlcadesTest, HeightsCarriedOrDroppedByTheExistingLayer)
{
    CapaPunts();
    CapaPuntsZ();
    ASSERT_TRUE(Capcalera("pz.pnt", "PNT").indicadors & INDICADOR_SECCIO_3D);
    SELECCIO_OBJECTES s = Seleccio({{1, 1}, {3, 3}});
    ASSERT_EQ(0, Desa("pz.pnt", "x", &s)) << TotesCaixes();
    EXPECT_EQ((std::vector<double>{1001, 1003}), Alcades("x.pnt"));

    // Heights into a layer without them: ignored, after one box.
    s = Seleccio({{2, 2}});
    ASSERT_EQ(0, Desa("p.pnt", "y", &s));
    KxGravadoraBuida();
    s = Seleccio({{5, 5}});
    ASSERT_EQ(0, Desa("pz.pnt", "y", &s)) << TotesCaixes();
    ASSERT_EQ(2u, Caixes().size()) << TotesCaixes();
    EXPECT_EQ(FormataMissatge(411, Nom("y.pnt")) + "\n" + FormataMissatge(413), Caixes()[0]);
    EXPECT_FALSE(Capcalera("y.pnt", "PNT").indicadors & INDICADOR_SECCIO_3D);
    EXPECT_EQ(2u, Punts("y.pnt").size());

    // A layer without heights into one with them: the layer loses them.
    KxGravadoraBuida();
    s = Seleccio({{6, 6}});
    ASSERT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    ASSERT_EQ(2u, Caixes().size()) << TotesCaixes();
    EXPECT_EQ(FormataMissatge(412, Nom("x.pnt")) + "\n" + FormataMissatge(413), Caixes()[0]);
    EXPECT_FALSE(Capcalera("x.pnt", "PNT").indicadors & INDICADOR_SECCIO_3D);
    EXPECT_EQ(3u, Punts("x.pnt").size());

    // Both with heights: the existing points keep theirs, after the selected one.
    s = Seleccio({{1, 1}, {3, 3}});
    ASSERT_EQ(0, Desa("pz.pnt", "z", &s));
    s = Seleccio({{4, 4}});
    ASSERT_EQ(0, Desa("pz.pnt", "z", &s)) << TotesCaixes();
    EXPECT_EQ((std::vector<double>{1004, 1001, 1003}), Alcades("z.pnt"));
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
TEST_F(ExtracteAlcadesTest, ArcHeightsFollowTheirArcs)
{
    Shapefile("lz", "POLYLINEZ",
              "w.field('K', 'N', 6)\n"
              "w.linez([[[0, 0, 5], [10, 0, 6]]]); w.record(1)\n"
              "w.linez([[[10, 0, 7], [20, 5, 8], [30, 0, 9]]]); w.record(2)\n");
    Importa("lz", "az");
    ASSERT_TRUE(Capcalera("az.arc", "ARC").indicadors & INDICADOR_SECCIO_3D);
    SELECCIO_OBJECTES s = Seleccio({{1, 1}});
    ASSERT_EQ(0, Desa("az.arc", "x", &s)) << TotesCaixes();
    CAPCALERA_VECTOR c = Capcalera("x.arc", "ARC");
    ASSERT_TRUE(c.indicadors & INDICADOR_SECCIO_3D);
    ASSERT_EQ(1u, c.n_elements);
    FILE *f = ObreFitxer(Nom("x.arc").c_str(), "rb");
    fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
    REGISTRE_ARC a;
    ASSERT_EQ(1u, fread(&a, sizeof a, 1, f));
    REGISTRE_3D *r = LlegeixRegistres3DArcs(f, &a, 1, nullptr, nullptr);
    ASSERT_NE(nullptr, r);
    double *z = nullptr;
    uint32_t cap = 0;
    ASSERT_EQ(0, LlegeixValorsZElement(&z, &cap, r, 3, f));
    EXPECT_EQ((std::vector<double>{7, 8, 9}), std::vector<double>(z, z + 3));
    free(z);
    free(r);
    fclose(f);
    EXPECT_EQ(0, ComprovaFitxerNodes(Nom("x").c_str(), false));
}

// The universal polygon's record cannot be written over record 0: the tracing reports it.
TEST_F(ExtracteTest, UniversalRecordWriteFailureReported)
{
    Escriu(dir / "t.dbf", std::string(64, ' '));
    FILE *t = ObreFitxer(Nom("t.dbf").c_str(), "rb");
    BASE_DADES_XP *bd = CreaBDXP(0);
    bd->OffsetPrimerRegistre = 33;
    CONTEXT_SELECCIO ctx{};
    ctx.taula = bd;
    double v[2] = {0, 0};
    ctx.vertexs = v;
    POLIGON_SELECCIO p{};
    unsigned char registre[9] = {};
    uint32_t n_vertexs[1] = {1};
    EXPECT_EQ(1, EscriuRegistrePoligonContorn(&ctx, &p, 0, registre, 8, 4, 1, t, 1, n_vertexs, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(64), Caixes()[0]);
    fclose(t);
    AlliberaBDXP(bd);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// An arc extract whose node table cannot be made fails as any other failure does: nothing of a
// new layer stays, and an earlier layer of the name is back as it was.
TEST_F(ExtracteArcsTest, IncompleteNodeTableFailsTheExtract)
{
    CapaArcs();
    fs::remove(dir / "aN.dbf");
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}});
    EXPECT_EQ(1, Desa("a.arc", "x", &s));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(FormataMissatge(3, Nom("aN.dbf")), Caixes()[0]);
    for (const char *f : {"x.arc", "x.nod", "xA.dbf", "xA.rel", "xN.dbf", "xN.rel"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;

    Escriu(dir / "x.arc", "earlier");
    Escriu(dir / "xA.dbf", "earlier table");
    KxGravadoraBuida();
    s = Seleccio({{0, 0}, {1, 1}});
    EXPECT_EQ(1, Desa("a.arc", "x", &s, SELECCIO_ESBORRA_SORTIDA));
    EXPECT_EQ("earlier", Llegeix(dir / "x.arc"));
    EXPECT_EQ("earlier table", Llegeix(dir / "xA.dbf"));
    for (const char *f : {"x.nod", "xA.rel", "xN.dbf", "xN.rel"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Replacing a polygon extract with options 0x04 and 0x08: the arcs the old polygons stood on go
// with them, unless they are the arcs of the input itself.
TEST_F(ExtracteAfegitTest, ReplacingPolygonsKeepsTheInputsArcs)
{
    Graella();
    const std::string g_arc = Llegeix(dir / "g.arc");
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s));
    s = Seleccio(PerK({3}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_ESBORRA_SORTIDA | SELECCIO_ENTRADA_CONVERTIDA)) << TotesCaixes();
    EXPECT_EQ(g_arc, Llegeix(dir / "g.arc"));
    // The new layer stands on arcs of its own.
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    EXPECT_EQ(0, EsMateixFitxer(arcs, Nom("g.arc").c_str(), false, nullptr)) << arcs;
    EXPECT_EQ(2u, Capcalera("x.pol", "POL").n_elements);
    EXPECT_EQ(3u, Capcalera(DonaNomFitxerDeCami(arcs), "ARC").n_elements); // the corner square's
}

// A file's text without the moment and the identifier a description is made with.
std::string SenseMoments(const std::string &text)
{
    static const std::regex moments("(CreationDate|FileIdentifier)=[^\r\n]*");
    return std::regex_replace(text, moments, "$1=");
}

// The same over an earlier extract that stood on arcs of its own: the layer is what a first extract
// writes, byte for byte but for the moment and the identifiers it was made with, with nothing to
// say.
TEST_F(ExtracteAfegitTest, ReplacingPolygonsOnArcsOfTheirOwnGivesWhatAFirstExtractGives)
{
    const kxsuport::DataFixa data;
    Graella();
    const auto fitxers_x = [this]
    {
        std::map<std::string, std::string> f;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == 'x') f[e.path().filename().string()] = Llegeix(e.path());
        return f;
    };
    SELECCIO_OBJECTES s = Seleccio(PerK({3}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_ENTRADA_CONVERTIDA)) << TotesCaixes();
    const auto primer = fitxers_x();
    for (const auto &[nom, contingut] : primer)
        fs::remove(dir / nom);
    s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_ENTRADA_CONVERTIDA)) << TotesCaixes();
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    ASSERT_NE(0, EsMateixFitxer(arcs, Nom("x.arc").c_str(), false, nullptr)) << arcs;
    KxGravadoraBuida();
    s = Seleccio(PerK({3}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_ESBORRA_SORTIDA | SELECCIO_ENTRADA_CONVERTIDA))
        << TotesCaixes();
    EXPECT_EQ("", TotesCaixes());
    const auto substituit = fitxers_x();
    EXPECT_EQ(primer.size(), substituit.size());
    for (const auto &[nom, contingut] : primer)
        EXPECT_EQ(SenseMoments(contingut), SenseMoments(substituit.count(nom) ? substituit.at(nom) : ""))
            << nom;
}

// Earlier polygons standing on arcs of another name, neither the output's nor the input's: those
// arcs go with them.
TEST_F(ExtracteAfegitTest, ReplacingPolygonsTakesTheArcsTheyStoodOnAway)
{
    Graella();
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "y", &s, SELECCIO_ENTRADA_CONVERTIDA)) << TotesCaixes();
    for (const char *f : {".pol", "P.dbf", "P.rel"})
        fs::rename(dir / (std::string("y") + f), dir / (std::string("x") + f));
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    ASSERT_EQ(std::string("y.arc"), DonaNomFitxerDeCami(arcs));
    // As a new process finds them.
    ReiniciaCacheINI();
    KxGravadoraBuida();
    s = Seleccio(PerK({3}));
    ASSERT_EQ(0, Desa("g.pol", "x", &s, SELECCIO_ESBORRA_SORTIDA | SELECCIO_ENTRADA_CONVERTIDA))
        << TotesCaixes();
    EXPECT_EQ("", TotesCaixes());
    for (const char *f : {"y.arc", "y.nod", "yA.dbf", "yA.rel", "yN.dbf", "yN.rel"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    DonaFitxerArcsDePoligons(arcs, Nom("x.pol").c_str());
    EXPECT_EQ(std::string("x.arc"), DonaNomFitxerDeCami(arcs));
    EXPECT_EQ(3u, Capcalera("x.arc", "ARC").n_elements);
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// A square with a hole holding an island: the holed polygon alone leaves the hole to the
// universal polygon as a second ring; with its island the selection is one square.
TEST_F(ExtractePoligonsTest, HoleAndIsland)
{
    Topologia("f",
              "w.field('K', 'N', 6)\n"
              "w.poly([[[0, 0], [0, 30], [30, 30], [30, 0], [0, 0]], [[10, 10], [20, 10], [20, 20], [10, 20], [10, 10]]])\n"
              "w.record(1)\n"
              "w.poly([[[10, 10], [10, 20], [20, 20], [20, 10], [10, 10]]]); w.record(2)\n",
              "g");
    struct
    {
        std::set<int> k;
        const char *wkt, *anells;
    } casos[] = {{{1}, "POLYGON((0 0,0 30,30 30,30 0,0 0),(10 10,20 10,20 20,10 20,10 10))", "rings 2"},
                 {{1, 2}, "POLYGON((0 0,0 30,30 30,30 0,0 0))", "rings 1"}};
    for (const auto &c : casos)
    {
        SELECCIO_OBJECTES s = Seleccio(PerK(c.k));
        ASSERT_EQ(c.k.size(), s.n_objectes);
        ASSERT_EQ(0, Desa("g.pol", "x", &s)) << TotesCaixes();
        int codi = -1;
        std::string out = Python(LECTOR_POL, {(dir / "x.pol").string(), (dir / "g.arc").string(),
                                              std::string("\"") + c.wkt + "\""},
                                 &codi);
        EXPECT_NE(std::string::npos, out.find("equal_rings True")) << out;
        EXPECT_NE(std::string::npos, Linia(out, "universal").find(c.anells)) << out;
        EsborraFitxersCapaPol(Nom("x.pol").c_str());
    }
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Only the entries of the last set count: an earlier set, even out of order, is not read.
TEST_F(ExtracteTest, OnlyTheTrailingSetIsSaved)
{
    CapaPunts();
    SELECCIO_OBJECTES s = Seleccio({{6, 6}, {1, 1}, {3, 3}, {5, 5}});
    llista[0].conjunt = llista[1].conjunt = 1;
    llista[2].conjunt = llista[3].conjunt = 2;
    ASSERT_EQ(0, Desa("p.pnt", "x", &s)) << TotesCaixes();
    std::vector<PUNT_2D> v = Punts("x.pnt");
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(30, v[0].x);
    EXPECT_EQ(50, v[1].x);
    EXPECT_EQ((std::vector<std::string>{"30", "50"}), Camp("xT.dbf", "K"));
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// An extract in another folder still names its source's arcs.
TEST_F(ExtractePoligonsTest, ExtractInAnotherFolderNamesTheSourceArcs)
{
    Graella();
    fs::create_directories(dir / "sub");
    SELECCIO_OBJECTES s = Seleccio(PerK({1, 2}));
    ASSERT_EQ(0, Desa("g.pol", "sub/x", &s)) << TotesCaixes();
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, Nom("sub/x.pol").c_str());
    EXPECT_EQ(1, EsMateixFitxer(arcs, Nom("g.arc").c_str(), false, nullptr)) << arcs;
}
} // namespace
} // namespace kxtopogen

namespace kxtopogen
{
namespace
{
// Several existing points equal to a selected one: the first in the layer's order takes it, also
// across the edge of the cells the existing points are looked up by.
TEST_F(ExtracteAfegitTest, FirstEqualExistingPointTakesTheSelectedOne)
{
    Shapefile("d", "POINT",
              "w.field('K', 'N', 6)\n"
              "for i, (x, y) in enumerate([(0, 0), (5, 5), (5, 5 + 3e-6), (9, 9), (1e-4 - 4e-6, 50), (1e-4 + 4e-6, 50)]):\n"
              "    w.point(x, y); w.record(i)\n");
    Importa("d", "d");
    SELECCIO_OBJECTES s = Seleccio({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    ASSERT_EQ(0, Desa("d.pnt", "x", &s));
    s = Seleccio({{2, 2}, {5, 5}});
    ASSERT_EQ(0, Desa("d.pnt", "x", &s)) << TotesCaixes();
    std::vector<PUNT_2D> v = Punts("x.pnt");
    ASSERT_EQ(5u, v.size());
    EXPECT_EQ(5 + 3e-6, v[0].y);
    EXPECT_EQ(1e-4 + 4e-6, v[1].x);
    EXPECT_EQ(0, v[2].x);
    EXPECT_EQ(5 + 3e-6, v[3].y);
    EXPECT_EQ(9, v[4].x);
    EXPECT_EQ((std::vector<std::string>{"0", "0", "1", "1", "2", "3", "4"}), Camp("xT.dbf", "ID_GRAFIC"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4", "5", "0", "2", "3"}), Camp("xT.dbf", "K"));
}
} // namespace
} // namespace kxtopogen
