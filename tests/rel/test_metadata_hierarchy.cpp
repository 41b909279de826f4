// The merge of a record with its hierarchy levels, on records built here: the lineage (first
// level that has a text, union of processes without repeats), the main table's fields (the
// series' descriptions, quality and associated tables), the marks of inherited tables, and a
// merge that cannot start.

#include "aggregation_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/hierarchy_levels.h"
#include "docrel/quality_trees.h"
#include "rel/metadata_hierarchy.h"

#include <cstdlib>
#include <cstring>

namespace kxrel
{
namespace
{
class JerarquiaTest : public AgregacioTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    void TearDown() override
    {
        AlliberaMetaDades(md);
        AgregacioTest::TearDown();
    }
    // A record of the given level with its four slots; the slots' names are set for the slots
    // listed.
    void Registre(uint8_t nivell, uint8_t nom, std::initializer_list<int> slots)
    {
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        md->hierarchyLevel = nivell;
        md->hierarchyLevelName = nom;
        ASSERT_EQ(0, ReservaMetaDadesPares(md));
        // Only slots in use are released with the record: the others stay all zero.
        for (int s : slots)
        {
            InicialitzaMetaDades(&md->MetaDadesPares[s]);
            snprintf(md->NomsRelPares[s], MIDA_CAMI, "nivell%d.rel", s);
        }
        METADADES_CAPA *propi = DonaMDPropiNivells(md);
        propi->hierarchyLevel = nivell;
        propi->hierarchyLevelName = nom;
    }
    METADADES_CAPA *Slot(int i) { return &md->MetaDadesPares[i]; }
    static void Statement(METADADES_CAPA *m, const char *text)
    {
        free(m->Qualitat.llinatge.LineageStatement.text[0]);
        m->Qualitat.llinatge.LineageStatement.text[0] = strdup(text);
    }
    static void AfegeixProces(METADADES_CAPA *m, const char *history)
    {
        NIVELL_LLINATGE &n = m->Qualitat.llinatge.nivell;
        n.proces = static_cast<PROCES_LLINATGE *>(realloc(n.proces, (n.nProcessos + 1) * sizeof(PROCES_LLINATGE)));
        memset(&n.proces[n.nProcessos], 0, sizeof(PROCES_LLINATGE));
        n.proces[n.nProcessos].history = strdup(history);
        n.nProcessos++;
    }
    // A DBF descriptor table of text fields, its handle in `t`, with the given alias.
    static BASE_DADES_XP *Taula(TAULA_BD *t, std::initializer_list<const char *> camps, const char *alies = nullptr)
    {
        BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
        uint32_t i = 0;
        for (const char *c : camps)
            AssignaCampBDXP(&bd->Camp[i++], c, nullptr, 'C', 10, 0, 1);
        InicialitzaTaulaBD(t, TAULA_BD_DBF, bd, RELACIO_1_N);
        if (alies) t->alies = strdup(alies);
        return bd;
    }
    static void Associades(CAMP_BD_XP *camp, std::initializer_list<const char *> alies)
    {
        camp->NTaulesAssociades = static_cast<uint32_t>(alies.size());
        camp->TaulaAssociada = static_cast<TAULA_BD *>(calloc(alies.size(), sizeof(TAULA_BD)));
        uint32_t i = 0;
        for (const char *a : alies)
            Taula(&camp->TaulaAssociada[i++], {"K"}, a);
        camp->visible = CAMP_DBF_LINK_REL4;
    }
};

TEST_F(JerarquiaTest, LineageTakesTheFirstLevelWithATextAndProcessesOnce)
{
    Registre(NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, {0, 1, 2, 3});
    Statement(Slot(SLOT_NIVELL_FULL), "del full");
    Statement(Slot(SLOT_NIVELL_SERIE), "de la serie");
    Statement(Slot(SLOT_NIVELL_MULTISERIE), "de la multiserie");
    Statement(Slot(SLOT_NIVELL_CAPA_FULL), "   "); // blank: not a text
    for (int i = 0; i < N_PARES_MD; i++)
        AfegeixProces(Slot(i), "georeferenciacio");
    AfegeixProces(Slot(SLOT_NIVELL_SERIE), "mosaic");
    AfegeixProces(Slot(SLOT_NIVELL_CAPA_FULL), "retall");

    ASSERT_EQ(0, CombinaLlinatgeMD(md, DonaMDPropiNivells(md)));
    const LLINATGE &ll = md->Qualitat.llinatge;
    EXPECT_STREQ("del full", ll.LineageStatement.text[0]);
    EXPECT_EQ(ORIGEN_MD_FULL, ll.OrigenLineageStatement);
    // No level has a sources description: the multiseries' (empty) one.
    EXPECT_EQ(nullptr, ll.DescripcioFonts.text[0]);
    EXPECT_EQ(ORIGEN_MD_MULTISERIE, ll.OrigenDescripcioFonts);
    // The shared process once, from the multiseries that comes first; then the others in the
    // order sheet, series, own.
    ASSERT_EQ(3u, ll.nivell.nProcessos);
    EXPECT_STREQ("georeferenciacio", ll.nivell.proces[0].history);
    EXPECT_EQ(ORIGEN_MD_MULTISERIE, ll.nivell.proces[0].marca);
    EXPECT_STREQ("mosaic", ll.nivell.proces[1].history);
    EXPECT_EQ(ORIGEN_MD_SERIE, ll.nivell.proces[1].marca);
    EXPECT_STREQ("retall", ll.nivell.proces[2].history);
    EXPECT_EQ(ORIGEN_MD_PROPI, ll.nivell.proces[2].marca);
    // The copies are the record's own: the slots keep theirs.
    EXPECT_NE(Slot(SLOT_NIVELL_MULTISERIE)->Qualitat.llinatge.nivell.proces[0].history, ll.nivell.proces[0].history);
}

TEST_F(JerarquiaTest, ASeriesRecordTakesOnlyItsOwnOrTheMultiseriesLineage)
{
    Registre(NIVELL_JERARQUIC_SERIE, NOM_NIVELL_SERIE, {1, 2, 3});
    Statement(Slot(SLOT_NIVELL_FULL), "del full"); // not a level of a series record
    Statement(Slot(SLOT_NIVELL_MULTISERIE), "de la multiserie");
    AfegeixProces(Slot(SLOT_NIVELL_FULL), "no");
    AfegeixProces(Slot(SLOT_NIVELL_SERIE), "propi");
    ASSERT_EQ(0, CombinaLlinatgeMD(md, DonaMDPropiNivells(md)));
    EXPECT_STREQ("de la multiserie", md->Qualitat.llinatge.LineageStatement.text[0]);
    EXPECT_EQ(ORIGEN_MD_MULTISERIE, md->Qualitat.llinatge.OrigenLineageStatement);
    ASSERT_EQ(1u, md->Qualitat.llinatge.nivell.nProcessos);
    EXPECT_STREQ("propi", md->Qualitat.llinatge.nivell.proces[0].history);
}

TEST_F(JerarquiaTest, FieldsTakeTheSeriesDescriptionsQualityAndTablesFirst)
{
    Registre(NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, {0, 1, 3});
    METADADES_CAPA *propi = Slot(SLOT_NIVELL_CAPA_FULL);
    BASE_DADES_XP *bd = Taula(&propi->TaulaBD, {"CODI", "ALTURA"});
    Associades(&bd->Camp[0], {"A", "B"});
    ASSERT_EQ(0, AfegeixMesuraQualitat(&bd->Camp[1].ParametresQualitat, "P", "I", "propia", 'N', "1", "m", 0, 0,
                                       false));
    BASE_DADES_XP *serie = Taula(&Slot(SLOT_NIVELL_SERIE)->TaulaBD, {"codi", "Z", "ALTURA"});
    strcpy(serie->Camp[0].descripcio[0], "Codi del full");
    serie->Camp[0].TractamentVariable = 1;
    Associades(&serie->Camp[0], {"C"});
    strcpy(serie->Camp[1].descripcio[0], "Zona");
    strcpy(serie->Camp[2].unitats, "m");
    ASSERT_EQ(0, AfegeixMesuraQualitat(&serie->Camp[2].ParametresQualitat, "P", "I", "de serie", 'N', "2", "m", 0,
                                       0, false));

    ASSERT_EQ(0, CombinaCampsTaulaPrincipalMD(md, propi));
    // "Z" has no namesake: one error, the merge goes on.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Camp_serie_s_no_existeix_a_capa, "Zona (Z)") + " " +
                  FormataMissatge(msg_general::Es_permet_continuar_cal_corregir_divergencia_s,
                                  Msg(msg_general::T_descripcio_camps_serie)),
              Caixes()[0]);
    ASSERT_EQ(TAULA_BD_DBF, md->TaulaBD.tipus);
    auto *t = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
    ASSERT_NE(bd, t); // a copy of the own table
    ASSERT_EQ(2u, t->ncamps);
    const CAMP_BD_XP &codi = t->Camp[0];
    EXPECT_STREQ("CODI", codi.NomCamp);
    EXPECT_STREQ("Codi del full", codi.descripcio[0]);
    EXPECT_EQ(1, codi.TractamentVariable);
    EXPECT_EQ(2, codi.NivellJerarquic);
    EXPECT_EQ(CAMP_DBF_LINK_REL4, codi.visible);
    ASSERT_EQ(3u, codi.NTaulesAssociades);
    EXPECT_STREQ("C", codi.TaulaAssociada[0].alies);
    EXPECT_EQ(2, codi.TaulaAssociada[0].NoEscriureAlREL);
    EXPECT_EQ(2, static_cast<BASE_DADES_XP *>(codi.TaulaAssociada[0].taula)->Camp[0].NivellJerarquic);
    EXPECT_STREQ("A", codi.TaulaAssociada[1].alies);
    EXPECT_EQ(0, codi.TaulaAssociada[1].NoEscriureAlREL);
    EXPECT_STREQ("B", codi.TaulaAssociada[2].alies);
    // Quality: the series' measure marked 2, the own one over it with 0.
    const CAMP_BD_XP &altura = t->Camp[1];
    EXPECT_STREQ("m", altura.unitats);
    EXPECT_STREQ("2", DonaValorMesuraQualitat(&altura.ParametresQualitat, "P", "I", "de serie"));
    EXPECT_STREQ("1", DonaValorMesuraQualitat(&altura.ParametresQualitat, "P", "I", "propia"));
    ASSERT_EQ(1u, altura.ParametresQualitat.nParametres);
    const INDICADOR_QUALITAT &ind = altura.ParametresQualitat.parametre[0].indicador[0];
    ASSERT_EQ(2u, ind.nMesures);
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(strcmp(DonaValorMesuraQualitat(&altura.ParametresQualitat, "P", "I", "propia"), ind.mesura[i].valor)
                      ? ORIGEN_MD_SERIE
                      : ORIGEN_MD_PROPI,
                  ind.mesura[i].origen);

    // A node layer whose series is an arc layer takes nothing from it.
    KxGravadoraBuida();
    md->DescripcioGeneral.objects = 'N';
    Slot(SLOT_NIVELL_SERIE)->DescripcioGeneral.objects = 'A';
    ASSERT_EQ(0, CombinaCampsTaulaPrincipalMD(md, propi));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(2u, static_cast<BASE_DADES_XP *>(md->TaulaBD.taula)->Camp[0].NTaulesAssociades);
}

TEST_F(JerarquiaTest, MarkingATableReachesItsAssociatedTablesOnlyWhenRecursive)
{
    TAULA_BD t;
    BASE_DADES_XP *bd = Taula(&t, {"A", "B"});
    Associades(&bd->Camp[0], {"X"});
    ASSERT_EQ(0, MarcaNivellJerarquicTaulaBD(&t, 1, false));
    EXPECT_EQ(1, t.NoEscriureAlREL);
    EXPECT_EQ(2, bd->Camp[1].NivellJerarquic);
    EXPECT_EQ(0, bd->Camp[0].TaulaAssociada[0].NoEscriureAlREL);
    ASSERT_EQ(0, MarcaNivellJerarquicTaulaBD(&t, 2, true));
    EXPECT_EQ(2, bd->Camp[0].TaulaAssociada[0].NoEscriureAlREL);
    EXPECT_EQ(2, static_cast<BASE_DADES_XP *>(bd->Camp[0].TaulaAssociada[0].taula)->Camp[0].NivellJerarquic);
    EXPECT_EQ(1, MarcaNivellJerarquicTaulaBD(nullptr, 2, true));
    AlliberaTaulaBD(&t);
}

TEST_F(JerarquiaTest, AMergeRebuildsTheRecordFromItsLevelsOrRefusesWithoutThem)
{
    // Without level records nothing is released: the record stays the caller's.
    md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(1, CombinaMDJerarquia(md, 0));
    AlliberaMetaDades(md);
    md = nullptr;

    Registre(NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, {0, 3});
    METADADES_CAPA *propi = Slot(SLOT_NIVELL_CAPA_FULL);
    strcpy(propi->FileIdentifier, "capa_01");
    propi->BD_Documental = strdup("c:\\docs\\bd.mdb");
    strcpy(propi->Id_BD_Documental, "42");
    strcpy(propi->parentIdentifierFile, "c:\\multi\\multiS.rel");
    Statement(Slot(SLOT_NIVELL_MULTISERIE), "de la multiserie");
    ASSERT_EQ(0, CombinaMDJerarquia(md, 1)) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_STREQ("capa_01", md->FileIdentifier);
    ASSERT_NE(nullptr, md->BD_Documental);
    EXPECT_NE(propi->BD_Documental, md->BD_Documental);
    EXPECT_STREQ("c:\\docs\\bd.mdb", md->BD_Documental);
    EXPECT_STREQ("42", md->Id_BD_Documental);
    EXPECT_STREQ("c:\\multi\\multiS.rel", md->parentIdentifierFile);
    EXPECT_STREQ("de la multiserie", md->Qualitat.llinatge.LineageStatement.text[0]);
}
} // namespace
} // namespace kxrel
