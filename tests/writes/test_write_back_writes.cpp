// Calls whose change lives in the settings cache until its write-back, a list of files rewritten
// over an earlier one, and calls that close a table they wrote, walked through failed writes, kills
// and power cuts: the call says it failed when its change did not reach the disk, and leaves the
// files as they were; one that succeeds leaves what a run without failure leaves; after a kill or a
// power cut the next use of the folder finds them as they were or complete. A write-back names its
// replacement in the journal of temporaries first, and each of its rounds waits for the disk: a
// spread of the write-backs' rounds in every mode (every round with KX_TOTES_LES_RONDES=1,
// kx_test_rounds.h), every round of the list's in the failing modes. Every round of the tables'
// small operations in the failing modes (a spread of the node table's), a spread in the others; the
// extract only through the writes of the table it finishes.
#include "allocations/shapefiles.h"
#include "dbf/dbf_fixture.h"
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "rel/table_rel_write.h"

#include "conversions/extract_entry.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_open.h"
#include "general/file_lists.h"
#include "general/ini_lists.h"
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "img/palette_scale.h"
#include "kxz/path_variables.h"
#include "odbc/condition_sets.h"
#include "rel/map_keys.h"
#include "sdo/sdo_catalogue.h"
#include "shp/selection_records.h"
#include "shp/shapefile_import.h"
#include "vector/layer_tables.h"
#include "vector/topology_records.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace kxescriptures;
using kxassignacions::EscriuShapefileProva;
using kxassignacions::FORMA_PROVA;

namespace
{
class ProvaEscriptures : public kxtopo_prova::TopoTest
{
  public:
    std::string Cami(const char *nom) const { return Nom(nom); }

  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        TopoTest::TearDown();
    }
};

// ---- Write-backs

// One call and the files it starts from; `operacio` gives 0 done, else failed. `parcial`, when
// given, is the one state besides before and complete that a failure may leave, as it says.
struct CAS_RETORN
{
    const char *nom;
    std::vector<std::pair<const char *, const char *>> fitxers; // name, text (LF written as CR LF)
    std::function<int(ProvaEscriptures &)> operacio;
    std::function<FITXERS(const ESTATS_ESCRIPTURES &)> parcial = nullptr;
    int64_t rondes = 12; // of a failed write, spread
};

struct PARAMETRE_RETORN
{
    CAS_RETORN cas;
    MODE_FALLADA_ESCRIPTURA mode;
};

// The mode as a test name takes it.
std::string NomModeProva(MODE_FALLADA_ESCRIPTURA mode)
{
    std::string m = NomMode(mode);
    for (char &c : m)
        if (c == ' ') c = '_';
    return m;
}

const MODE_FALLADA_ESCRIPTURA MODES[] = {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                         FALLADA_TALL};

// A kill or a power cut forks a process a round: the first, the last and two between; a failed
// write, at most `maxim` rounds spread.
int64_t Rondes(MODE_FALLADA_ESCRIPTURA mode, int64_t maxim)
{
    return EsModeFinal(mode) ? 4 : maxim;
}

std::ostream &operator<<(std::ostream &o, const PARAMETRE_RETORN &p)
{
    return o << p.cas.nom << "_" << NomModeProva(p.mode);
}

class EscripturesFallidesRetorns : public ProvaEscriptures,
                                   public ::testing::WithParamInterface<PARAMETRE_RETORN>
{
};

TEST_P(EscripturesFallidesRetorns, AChangeNotWrittenBackIsACallThatFailed)
{
    const CAS_RETORN &c = GetParam().cas;
    for (const auto &[nom, text] : c.fitxers)
    {
        fs::create_directories((dir / nom).parent_path());
        EscriuTextWindows(dir / nom, text);
    }
    CaminaEscriptures(
        dir, GetParam().mode, Rondes(GetParam().mode, c.rondes), [&] { return c.operacio(*this); },
        [&](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            ESTATS_ESCRIPTURES parcial = e;
            if (ronda.resultat != 0 && c.parcial) parcial.abans = c.parcial(e);
            ComprovaRonda(ronda, ara, ara == parcial.abans ? parcial : e);
        },
        nullptr, EstatEntre(c.parcial));
}

const char REL_BUIT[] = "[VERSIO]\nVers=4\nSubVers=3\n";
const char REL_SIMBOLITZAT[] = "[VERSIO]\nVers=4\nSubVers=3\n\n[COLOR_TEXT]\nColor_Const=1\n"
                               "Color_Paleta=colors.p25\n\n[VISU_LLEGENDA]\nTitol=Usos\n";

std::vector<PARAMETRE_RETORN> CasosRetorns()
{
    const CAS_RETORN casos[] = {
        // The donor gives its sections away only once the destination holds them.
        {"symbolisation_moved",
         {{"d.rel", REL_BUIT}, {"s.rel", REL_SIMBOLITZAT}},
         [](ProvaEscriptures &p) {
             return CopiaSimbolitzacioREL(p.Cami("d.rel").c_str(), p.Cami("s.rel").c_str(), 1, 0, 0) == 0 ? 0
                                                                                                          : 1;
         },
         // The destination holds the sections, the donor whose write-back failed still too.
         [](const ESTATS_ESCRIPTURES &e)
         {
             FITXERS f = e.abans;
             f["d.rel"] = e.complet.at("d.rel");
             return f;
         }},
        {"palette_copied",
         {{"d.rel", REL_BUIT}, {"s.rel", REL_SIMBOLITZAT}},
         [](ProvaEscriptures &p)
         { return CopiaPaletaREL(p.Cami("d.rel").c_str(), p.Cami("s.rel").c_str()); }},
        // The folder of a path variable serves the other programs: it is in the file or not set.
        {"path_variable",
         {{"KeraXon.par", "[KeraXon]\nIdioma=cat\n"}},
         [](ProvaEscriptures &p)
         {
             char *abans = FITXER_PARAMETRES;
             std::string parametres = p.Cami("KeraXon.par");
             FITXER_PARAMETRES = parametres.data();
             const int r = EscriuVariablePathPar("DADES", p.Cami("dades").c_str());
             FITXER_PARAMETRES = abans;
             return r == 1 ? 0 : 1;
         }},
        {"database_layer_list",
         {{"capes.ini", "[INI_SDO]\nNomFitxer=vell\n\n[CAPES]\nnCapes=1\nLayer1=VELLA\n"}},
         [](ProvaEscriptures &p)
         {
             char a[] = "CARRERS", b[] = "ILLES", qui[] = "URBA";
             CAPA_LLISTA_SDO capes[2] = {{0, a, qui, nullptr, 2}, {0, b, qui, nullptr, 3}};
             return DesaLlistaCapesSDO("dsn", p.Cami("capes.ini").c_str(), capes, 2, 1, 1);
         }},
        // The version section moved to the start and the leading comments removed in one
        // rewrite: the file as it was or complete, never half done.
        {"version_moved_to_the_start",
         {{"v.rel", "; a comment\n[IDENTIFICATION]\nCode=x\n[VERSIO]\nVers=4\nSubVers=3\n"}},
         [](ProvaEscriptures &p) { return MouVersioAlPrincipiREL(p.Cami("v.rel").c_str()); }, nullptr, 40},
        // A key a caller left in the cache reaches the file before its text is rewritten.
        {"leading_comments_removed",
         {{"f.ini", "; a comment\n\n[A]\nk=vell\n"}},
         [](ProvaEscriptures &p)
         {
             const std::string f = p.Cami("f.ini");
             if (EscriuCadenaINI("A", "k", "nou", f.c_str()) != 1) return 1;
             return EsborraComentarisInicialsINI(f.c_str());
         },
         // The key written back, the comments not removed.
         [](const ESTATS_ESCRIPTURES &e)
         {
             FITXERS f = e.abans;
             std::string &t = f["f.ini"];
             t.replace(t.find("k=vell"), 6, "k=nou");
             return f;
         }},
        // A change left in the cache of the map copied reaches its file before the copy is made of
        // it, or the copy fails; the copy's keys lead from its folder to the same files.
        {"map_copied",
         {{"m.kxm", "[RASTER_1]\nFitxer=dades\\r.img\nTitol=vell\n"}, {"x/lloc.txt", "x"}},
         [](ProvaEscriptures &p)
         {
             const std::string m = p.Cami("m.kxm");
             if (EscriuCadenaINI("RASTER_1", "Titol", "nou", m.c_str()) != 1) return 1;
             return CopiaMapa(p.Cami("x/m.kxm").c_str(), m.c_str());
         },
         // The change written back, the copy not made.
         [](const ESTATS_ESCRIPTURES &e)
         {
             FITXERS f = e.abans;
             std::string &t = f["m.kxm"];
             t.replace(t.find("Titol=vell"), 10, "Titol=nou");
             return f;
         }},
        // A list rewritten over an earlier one: every round of the failing modes.
        {"file_list_rewritten",
         {{"l.txt", "vell.img\nsub\\vell.img\n"}},
         [](ProvaEscriptures &p)
         {
             const std::string a = p.Cami("a.img"), b = p.Cami("sub/b.img"), c = p.Cami("c d.img");
             char *noms[] = {const_cast<char *>(a.c_str()), const_cast<char *>(b.c_str()),
                             const_cast<char *>(c.c_str())};
             return EscriuLlistaFitxers(p.Cami("l.txt").c_str(), noms, 3, false);
         },
         nullptr,
         1000},
    };
    std::vector<PARAMETRE_RETORN> v;
    for (const CAS_RETORN &c : casos)
        for (MODE_FALLADA_ESCRIPTURA m : MODES)
            v.push_back({c, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Crides, EscripturesFallidesRetorns, ::testing::ValuesIn(CasosRetorns()),
                         [](const ::testing::TestParamInfo<PARAMETRE_RETORN> &i)
                         { return ::testing::PrintToString(i.param); });

// A map copied while a change of it waited in the cache: when the change cannot be written, the
// copy fails, and the change is still to be written (it was once lost, the copy said done).
TEST_F(ProvaEscriptures, AMapCopyWhoseSourceChangeCannotBeWrittenFails)
{
    EscriuTextWindows(dir / "m.kxm", "[RASTER_1]\nTitol=vell\n");
    fs::create_directories(dir / "x");
    const std::string m = Nom("m.kxm");
    ASSERT_EQ(1, EscriuCadenaINI("RASTER_1", "Titol", "nou", m.c_str()));
    // The write-back of the map is the first write on its name: its rename over the map.
    KxFiltreEscriptures("m.kxm");
    KxFallaEscriptura(0);
    KxGravadoraBuida();
    EXPECT_EQ(1, CopiaMapa(Nom("x/m.kxm").c_str(), m.c_str()));
    EXPECT_TRUE(KxEscripturaFallida());
    KxFallaEscriptura(-1);
    EXPECT_FALSE(KxTextsCaixesProva().empty());
    EXPECT_FALSE(fs::exists(dir / "x" / "m.kxm"));
    DesaCacheINI();
    EXPECT_NE(std::string::npos, Llegeix(dir / "m.kxm").find("Titol=nou")) << Llegeix(dir / "m.kxm");
}

// A write-back whose new file took the settings file's place and whose folder then could not be
// flushed: the call fails, and the cache holds what the disk holds. The next write-back once took
// the file for one another program had changed, asked before overwriting it and moved the rewritten
// section behind the others.
TEST_F(ProvaEscriptures, AWriteBackWhoseFolderFlushFailedIsWhatTheFileHolds)
{
    EscriuTextWindows(dir / "c.ini", "[A]\nk=vell\n\n[B]\nm=1\n");
    const std::string c = Nom("c.ini");
    ASSERT_EQ(1, EscriuCadenaINI("A", nullptr, nullptr, c.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("A", "k", "nou", c.c_str()));
    const std::string escrit = "[B]\r\nm=1\r\n\r\n[A]\r\nk=nou\r\n";
    // The folder's own flushes only: the first is the one after the rename.
    KxFiltreEscriptures((dir.string() + "$").c_str());
    KxFallaEscriptura(0);
    KxGravadoraBuida();
    EXPECT_EQ(1, DesaEscripturesIOblidaFitxerINI(c.c_str()));
    EXPECT_TRUE(KxEscripturaFallida());
    KxFallaEscriptura(-1);
    EXPECT_FALSE(KxTextsCaixesProva().empty());
    EXPECT_EQ(escrit, Llegeix(dir / "c.ini"));
    KxGravadoraBuida();
    DesaCacheINI();
    EXPECT_EQ(escrit, Llegeix(dir / "c.ini"));
    ASSERT_EQ(1, EscriuCadenaINI("B", "m", "2", c.c_str()));
    EXPECT_EQ(0, DesaEscripturesIOblidaFitxerINI(c.c_str()));
    EXPECT_EQ("[B]\r\nm=2\r\n\r\n[A]\r\nk=nou\r\n", Llegeix(dir / "c.ini"));
    EXPECT_TRUE(KxTextsCaixesProva().empty()) << TextCaixes();
}

// The text rewritten without its leading comments was made beside the file with no journal of
// temporaries open: a kill once it was made left it there. Its writes alone, the first and the last.
TEST_F(ProvaEscriptures, LeadingCommentsRemovedKilledLeaveNothingBeside)
{
    EscriuTextWindows(dir / "f.ini", "; a comment\n\n[A]\nk=v\n");
    const std::string f = Nom("f.ini");
    KxFiltreEscriptures("~kx");
    CaminaEscriptures(dir, FALLADA_MORT, 2, [&] { return EsborraComentarisInicialsINI(f.c_str()); });
}

// ---- Tables written and closed

class EscripturesFallidesTaulesEscrites : public ProvaEscriptures,
                                          public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
  protected:
    // Imports shapefile "s" as the layer `capa`; 0 done.
    int Importa(const char *capa)
    {
        CAPA_SHAPEFILE c{};
        c.nom_shapefile = strdup(Nom("s").c_str());
        c.nom_resultat = strdup(Nom(capa).c_str());
        c.escala = 1.0;
        const int r = ConverteixShapefileATopologia(&c, 0, 0, nullptr);
        free(c.nom_shapefile);
        free(c.nom_resultat);
        return r == 0 ? 0 : 1;
    }

    // The polygons of layer "p" whose K is 2 or more extracted as "x"; 0 done.
    int Extreu(uint32_t opcions)
    {
        SELECCIO_OBJECTES s{};
        CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("K");
        c.Valor = strdup("2");
        c.Operador = GT_EQ;
        const int r = DesaSeleccioComVectorEstructurat(Nom("x.pol").c_str(), Nom("p.pol").c_str(), &s, 1,
                                                       nullptr, 0, opcions);
        AlliberaGlobal(s.llista);
        AlliberaCondicions(&s.condicions, 1);
        return r == 0 ? 0 : 1;
    }
};

// A cell written into a table whose file the call opens and closes: the cell is only written once
// the file closes well.
TEST_P(EscripturesFallidesTaulesEscrites, ACellWrittenIsInTheFileOrTheCallFailed)
{
    BASE_DADES_XP *nova = kxdbf::CreaTaula({{"ID", 'N', 3, 0}, {"NOM", 'C', 4, 0}});
    ASSERT_TRUE(kxdbf::EscriuTaula(nova, Nom("t.dbf"), {"   1abcd", "   2ef  "}));
    AlliberaBDXP(nova);
    const std::string taula = Nom("t.dbf");
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam(), 1000),
                      [&]
                      {
                          BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
                          if (!bd) return 1;
                          const uint32_t r = EscriuValorCampDBF(bd, 1, 1, "zz", 0);
                          AlliberaBDXP(bd);
                          return r == 1 ? 0 : 1;
                      });
}

// A layer's node table, written beside an older one and put in its place: its record count is
// only written once the table closes well, and the older one comes back when the table's
// description cannot follow. A spread of its rounds.
TEST_P(EscripturesFallidesTaulesEscrites, ATopologyTableIsCompleteOrTheCallFailed)
{
    Escriu(dir / "rN.dbf", "an older table");
    const std::vector<REGISTRE_NODE> nodes = {{1, 1, 0, 0}, {2, 2, 0, 4}, {1, 1, 0, 12}};
    const std::string base = Nom("r");
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam(), 36),
                      [&]
                      { return EscriuTaulaNodes(base.c_str(), nodes.data(), uint32_t(nodes.size()), 0); });
}

// A polygon extract whose universal polygon is left empty: its record's identifier is written into
// the table, or the extract fails. Every write of the table is walked.
TEST_P(EscripturesFallidesTaulesEscrites, TheEmptyUniversalPolygonHasItsIdentifier)
{
    const std::vector<FORMA_PROVA> poligons = {{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1},
                                               {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}}, 2},
                                               {{{{30, 0}, {30, 10}, {40, 10}, {30, 0}}}, 3}};
    ASSERT_TRUE(EscriuShapefileProva(dir / "s", SHPT_POLYGON, poligons, false));
    ASSERT_EQ(0, Importa("p")) << TextCaixes();
    DesaCacheINI();
    for (const char *shp : {"s.shp", "s.shx", "s.dbf"})
        fs::remove(dir / shp);
    KxFiltreEscriptures("xP.dbf");
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam(), 1000),
                      [&] { return Extreu(SELECCIO_SORTIDA_SENSE_UNIVERSAL); });
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesTaulesEscrites, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
                         { return NomModeProva(i.param); });
} // namespace
