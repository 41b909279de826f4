// The units that put a result layer in place of an earlier one, with each of their allocations
// failed in turn: a temporary layer is made whole or leaves nothing behind; a layer replaced
// takes its new files all or none.
#include "allocations/allocation_rounds.h"
#include "helpers/message_fixture.h"

#include "general/message_boxes.h"
#include "rel/arc_cycles.h"
#include "vector/layer_families.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/topology_records.h"

#include <cstdlib>

using namespace kxassignacions;

namespace
{
class CapesSenseMemoria : public kxsuport::ProvaAmbMissatges
{
  protected:
    CapesSenseMemoria() : ProvaAmbMissatges({"kx_alloc_capa_"}) {}
};

TEST_F(CapesSenseMemoria, ATemporaryLayerIsMadeOrLeavesNothing)
{
    const std::string base = Nom("resultat_de_la_capa");
    char *feta = nullptr;
    // The layer's name comes back as a heap text; memory running out throws, as in the library.
    auto crea = [&] {
        try
        {
            feta = CreaCapaTemporal(base.c_str(), ".pnt");
            return feta ? 1 : 0;
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            return 0;
        }
    };
    // What a layer made holds, taken away.
    auto desfes = [&] {
        DescartaCapaTemporal(feta);
        free(feta);
        feta = nullptr;
    };
    const auto abans = Fitxers(dir, true);
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(1, crea()); });
    ASSERT_EQ(abans.size() + 1, Fitxers(dir, true).size());
    desfes();
    for (int64_t k : RondesAProvar(total, 40))
    {
        KxGravadoraBuida();
        const RONDA r = FesRonda(k, crea);
        EXPECT_EQ("", r.excepcio) << k;
        EXPECT_EQ(abans.size() + r.resultat, Fitxers(dir, true).size()) << "allocation " << k;
        if (!r.resultat && r.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << "allocation " << k;
        }
        desfes();
        if (HasFailure()) break;
    }
}
TEST_F(CapesSenseMemoria, AReplacedLayerIsAsItWasOrWholeAndNothingBeside)
{
    const std::string base = Nom("r"), temporal = Nom("t");
    auto posa = [&](const char *b, const char *marca) {
        Escriu(dir / (std::string(b) + ".pnt"), std::string("pnt ") + marca);
        Escriu(dir / (std::string(b) + "T.dbf"), std::string("dbf ") + marca);
        Escriu(dir / (std::string(b) + "T.rel"), std::string("[ETIQUETES]\r\nmarca=") + marca + "\r\n");
    };
    posa("r", "vell");
    const auto abans = Fitxers(dir, true);
    posa("t", "nou");
    const auto amb_temporal = Fitxers(dir, true);
    int r = -1;
    const int64_t total = KxCompteAssignacions([&] { r = SubstitueixCapaPerTemporal(temporal.c_str(), base.c_str(), ".pnt"); });
    DesaCacheINI();
    ASSERT_EQ(0, r);
    const auto complet = Fitxers(dir, true);
    for (int64_t k : RondesAProvar(total, 30))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, amb_temporal);
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(k, [&] { return SubstitueixCapaPerTemporal(temporal.c_str(), base.c_str(), ".pnt"); });
        DesaCacheINI();
        EXPECT_EQ("", ronda.excepcio);
        const auto ara = Fitxers(dir, true);
        if (ronda.resultat == 0)
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        else
        {
            EXPECT_TRUE(ara == abans) << "differing: " << Diferents(ara, abans);
            if (ronda.fallida)
            {
                EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
            }
        }
        if (HasFailure()) break;
    }
}

// The table of an arc layer with its description: a round that says it wrote them leaves the
// description whole, with the keys that name the fields of the arcs' geometry and topology (the
// layer's readers find its nodes through them); one that fails shows the memory box. What a
// failed round leaves is the caller's temporary layer, which it discards.
TEST_F(CapesSenseMemoria, AnArcTableIsDescribedWholeOrReportedFailed)
{
    REGISTRE_ARC arcs[2];
    for (REGISTRE_ARC &a : arcs)
        InicialitzaRegistreArc(&a);
    arcs[0].n_vertexs = 2, arcs[0].longitud = 10.0, arcs[0].node_ini = 0, arcs[0].node_fi = 1;
    arcs[1].n_vertexs = 3, arcs[1].longitud = 2.5, arcs[1].node_ini = 1, arcs[1].node_fi = 0;
    const std::string base = Nom("x");
    // Memory running out may throw, for the entry point to report as it does here.
    auto escriu = [&] { return ComAEntrada([&] { return EscriuTaulaArcs(base.c_str(), arcs, 2, 2, nullptr, false, "m", 0); }); };
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, escriu()); });
    DesaCacheINI();
    const auto complet = Fitxers(dir);
    ASSERT_NE(std::string::npos, complet.at("xA.rel").find("NomCampNodeIni=NODE_INI\r\n"));
    for (int64_t k : RondesAProvar(total, 100))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, {});
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(k, escriu);
        DesaCacheINI();
        EXPECT_EQ("", ronda.excepcio);
        if (ronda.resultat == 0)
        {
            const auto ara = Fitxers(dir);
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        }
        else if (ronda.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        if (HasFailure()) break;
    }
}

// A polygon file recorded among those built from an arc file whose ".rel" is of the current
// layout, beside an older ".dva" that is no longer read: a round either adds the key to the
// ".rel" or fails after the memory box, the ".dva" as it was and no key of the ".rel" lost or
// written over. Memory running out while the layout or a key is read is never taken for the
// older layout, whose file would take the record instead, nor for a free key.
TEST_F(CapesSenseMemoria, ArcsRecordTheirPolygonsInTheirRelOrNowhere)
{
    const std::map<std::string, std::string> abans = {
        {"cA.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nCiclat1=a.pol\r\n"},
        {"c.dva", "file title  : Arcs\r\nref. system : plane\r\nref. units  : m\r\nNr Ciclats  : 1\r\n"
                  "Ciclat 1    : a\r\n"}};
    const std::string arcs = Nom("c.arc"), poligons = Nom("b.pol");
    // Memory running out may throw, for the entry point to report as it does here.
    auto afegeix = [&] { return ComAEntrada([&] { return AfegeixCiclatArcs(arcs.c_str(), poligons.c_str()); }); };
    TornaA(dir, abans);
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, afegeix()); });
    DesaCacheINI();
    const auto complet = Fitxers(dir, true);
    ASSERT_NE(std::string::npos, complet.at("cA.rel").find("Ciclat2=b.pol\r\n"));
    ASSERT_EQ(abans.at("c.dva"), complet.at("c.dva"));
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, abans);
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(k, afegeix);
        DesaCacheINI();
        EXPECT_EQ("", ronda.excepcio);
        const auto ara = Fitxers(dir, true);
        if (ronda.resultat == 0)
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        else
        {
            // A key the write-back could not bring to the disk stays in the cache, which writes
            // it later: the file is then whole.
            EXPECT_TRUE(ara == abans || ara == complet) << "differing: " << Diferents(ara, abans);
            if (ronda.fallida)
            {
                EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
            }
        }
        if (HasFailure()) break;
    }
}

// The files of an arc layer deleted (arcs and nodes): a round that says it deleted them leaves
// none, one that fails shows the memory box; either way it holds nothing (LeakSanitizer tells, at
// the end of the program in the suite, after each round by hand).
TEST_F(CapesSenseMemoria, AnArcLayerIsDeletedOrReportedAndNothingIsHeld)
{
    const std::map<std::string, std::string> capa = {{"x.arc", "arcs"},       {"xA.dbf", "dbf"},
                                                     {"xA.rel", "[VERSIO]\r\n"}, {"x.nod", "nodes"},
                                                     {"xN.dbf", "dbf"},       {"xN.rel", "[VERSIO]\r\n"}};
    const std::string nom = Nom("x.arc");
    // Memory running out may throw, for the entry point to report as it does here.
    auto esborra = [&] { return ComAEntrada([&] { return EsborraFitxersCapaArcs(nom.c_str(), ESBORRA_ARCS_I_NODES); }); };
    TornaA(dir, capa);
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, esborra()); });
    ASSERT_TRUE(Fitxers(dir, true).empty());
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, capa);
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(k, esborra);
        DesaCacheINI();
        EXPECT_EQ("", ronda.excepcio);
        if (ronda.resultat == 0 && !ronda.fallida)
            EXPECT_TRUE(Fitxers(dir, true).empty());
        else if (ronda.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        if (HasFailure()) break;
    }
    TornaA(dir, {});
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}
} // namespace
