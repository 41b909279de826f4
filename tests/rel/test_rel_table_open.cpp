// Opening the table of a ".rel": a REL 1 table with an associated table turned into the handle
// model, a REL 4 description that cannot be read, and data files opened with their state check.

#include "table_rel_fixture.h"

#include "dbf/dbf_rel1.h"
#include "dbf/dbf_settings.h"
#include "rel/rel_table_open.h"

#include <filesystem>

namespace kxrel
{
namespace
{
class ObreTaulaRelTest : public TaulaRelTest
{
  protected:
    // Writes a REL 1 pair: a main table of two roads and a dictionary of two road types, linked by
    // the CODI field of both. In the main table CODI is field 0 and ID_GRAFIC field 1, the
    // positions the checks rely on.
    void Carreteres()
    {
        CreaDBF("CARRETERES.dbf", {"-n", "CODI", "5", "0", "-n", "ID_GRAFIC", "10", "0", "-s", "NOM", "20"},
                {{"1", "1", "C-17"}, {"2", "2", "N-II"}});
        CreaDBF("TIPUS.dbf", {"-n", "CODI", "5", "0", "-s", "DESC", "20"},
                {{"1", "Autovia"}, {"2", "Nacional"}});
        Escriu("CARRETERES.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nCODI=Codi de carretera\nNOM=Nom\n"
                                 "[ASSOCIAT]\nNomFitxer=TIPUS.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\n"
                                 "CODI=Codi\nDESC=Tipus de via\n");
    }
    // Counts the open descriptors of the process through /proc. The one the iteration itself opens
    // is included in every count, so two results can be compared although the number is one too
    // high.
    static size_t FitxersOberts()
    {
        size_t n = 0;
        for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            (void)e;
            n++;
        }
        return n;
    }
};

// Follows the link from the ".rel" into the handle: the main field CODI gets a joined table, whose
// own fields have none.
TEST_F(ObreTaulaRelTest, Rel1LinkBecomesAJoinTableAndFlagOneLeavesItOut)
{
    Carreteres();
    TAULA_BD t;
    ASSERT_EQ(0, ObreTaulaDeREL(Nom("CARRETERES.rel").c_str(), &t, nullptr, 0));
    // The message is evaluated when the check fails, that is, when there is at least one box, so
    // indexing the first is valid.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(TAULA_BD_DBF, t.tipus);
    EXPECT_STREQ("PRINCIPAL", t.alies);
    EXPECT_EQ(RELACIO_1_N_DICC, t.TipusRelacio);
    EXPECT_EQ(nullptr, t.NomRel);
    BASE_DADES_XP *bd = BD(&t);
    // Field indexes start at 0, so 1 is ID_GRAFIC. It is also the relational field of the main
    // table, while the dictionary is related through its field 0, CODI.
    EXPECT_EQ(1u, bd->IdGrafic);
    EXPECT_EQ(1u, bd->CampRelacional);
    CAMP_BD_XP &codi = bd->Camp[0];
    EXPECT_EQ(CAMP_DBF_LINK_REL4, codi.visible);
    EXPECT_EQ(1, codi.TractamentVariable);
    ASSERT_EQ(1u, codi.NTaulesAssociades);
    TAULA_BD &j = codi.TaulaAssociada[0];
    EXPECT_STREQ("0", j.alies);
    EXPECT_STREQ("0", j.alies_join);
    EXPECT_EQ(RELACIO_N_1_DICC, j.TipusRelacio);
    BASE_DADES_XP *tipus = BD(&j);
    ASSERT_EQ(2u, tipus->ncamps);
    EXPECT_EQ(2u, tipus->nregistres);
    EXPECT_EQ(0u, tipus->CampRelacional);
    EXPECT_STREQ("Tipus de via", tipus->Camp[1].descripcio[0]);
    EXPECT_EQ(0u, tipus->Camp[0].NTaulesAssociades);
    EXPECT_EQ(0u, tipus->Camp[1].NTaulesAssociades);
    // The key of the dictionary is categorical and not for symbols.
    EXPECT_EQ(1, tipus->Camp[0].TractamentVariable);
    EXPECT_EQ(0, tipus->Camp[0].simbolitzable);
    EXPECT_GT(tipus->any, 1990); // the date of the header shapelib wrote
    // The handle owns copies: releasing it leaves nothing behind (the sanitizer checks).
    AlliberaTaulaBD(&t);

    // The same handle is filled again, which is possible because it was released just before. With
    // this flag CODI stays an ordinary field without the link mark.
    ASSERT_EQ(0, ObreTaulaDeREL(Nom("CARRETERES.rel").c_str(), &t, nullptr, REL1_SENSE_ASSOCIADES));
    EXPECT_EQ(0u, BD(&t)->Camp[0].NTaulesAssociades);
    EXPECT_NE(CAMP_DBF_LINK_REL4, BD(&t)->Camp[0].visible);
    AlliberaTaulaBD(&t);
}

TEST_F(ObreTaulaRelTest, AnAssociatedTableThatCannotBeOpenedIsDatedFirstOfJanuary1901)
{
    Carreteres();
    BASE_DADES_XP *bd = ObreDBFAmbREL(Nom("CARRETERES.dbf").c_str());
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    // The order matters: the associated table is opened first so that its structure is known, then
    // the files are closed and TIPUS.dbf is deleted, so that the conversion below cannot open it
    // and has to fall back on the fixed date.
    TancaTotsFitxersBDXP(bd);
    std::filesystem::remove(dir / "TIPUS.dbf");
    TAULA_BD *h = CreaTaulaBDDeDBF(bd, nullptr);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(CaixaAmb("Date will be set to 01-01-1901."));
    BASE_DADES_XP *tipus = BD(&BD(h)->Camp[0].TaulaAssociada[0]);
    EXPECT_EQ(1901, tipus->any);
    EXPECT_EQ(1, tipus->mes);
    EXPECT_EQ(1, tipus->dia);
    // The source stays the caller's and unchanged.
    EXPECT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[0].visible);
    // This releases what the handle holds. The block itself came from CreaTaulaBDDeDBF and needs
    // its own free, unlike the handles on the stack in the other tests.
    AlliberaTaulaBD(h);
    free(h);
    // The conversion did not take over the source, so it is released separately, together with its
    // associated tables.
    AlliberaBDXPAmbAssociades(bd);
}

TEST_F(ObreTaulaRelTest, AFailedRel4ReadLeavesNoFileOpen)
{
    CreaDBF("RIUS.dbf", {"-n", "ID_GRAFIC", "10", "0"});
    // No IdGrafic: the main table of a layer cannot be read.
    Escriu("RIUS.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nNomFitxer=RIUS.dbf\n");
    // Counted after the test files are written and before the read, so that a difference at the
    // end can come from the failed open alone.
    size_t abans = FitxersOberts();
    TAULA_BD t;
    EXPECT_EQ(-1, ObreTaulaDeREL(Nom("RIUS.rel").c_str(), &t, nullptr, 0));
    // The first character of the message is left out of the text searched for.
    EXPECT_TRUE(CaixaAmb(Msg(msg_general::Camp_IdGrafic_no_trobat).substr(1)));
    // A failed read leaves the handle empty, with null table and alias, so there is nothing for
    // the caller to release.
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);
    EXPECT_EQ(nullptr, t.taula);
    EXPECT_EQ(nullptr, t.alies);
    EXPECT_EQ(abans, FitxersOberts());
}

TEST_F(ObreTaulaRelTest, ChangedDataFileIsToldOrAskedAndOpenedAnyway)
{
    CreaDBF("T.dbf", {"-n", "A", "5", "0"}, {{"1"}});
    BASE_DADES_XP *bd = ObreDBF(Nom("T.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);

    // A new size: told, then opened.
    std::ofstream(dir / "T.dbf", std::ios::binary | std::ios::app) << "xx";
    // The change of size is reported, not treated as an error: the call returns 0 and the file is
    // open.
    ASSERT_EQ(0, ObreFitxerTaulaAmbCertificat(bd));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Fitxer_s_canviat_Sera_rellegit, bd->NomFitxer), Caixes()[0]);
    EXPECT_NE(nullptr, bd->pf);
    TancaFitxerTaula(bd);
    EXPECT_EQ(nullptr, bd->pf);

    // The time only, in interactive mode: asked; No keeps the file open and stores its state.
    ESTAT_FITXER vell;
    // Stores the present state, with the two added bytes, so that the next comparison finds the
    // same size and a different time.
    ASSERT_TRUE(DonaEstatFitxer(bd->NomFitxer, &vell, 1));
    bd->EstatFitxer = vell;
    auto t = std::filesystem::last_write_time(dir / "T.dbf");
    std::filesystem::last_write_time(dir / "T.dbf", t - std::chrono::hours(48));
    KxGravadoraBuida();
    g_ModeInteraccio = 1;
    // "No" declines the reload, not the opening: the call still returns 0 with the file open.
    KxGravadoraResposta(IDNO);
    ASSERT_EQ(0, ObreFitxerTaulaAmbCertificat(bd));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Fitxer_s_canviat_Vols_recarregar_lo, bd->NomFitxer), Caixes()[0]);
    EXPECT_NE(0u, KxGravadoraCaixes()[0].estil & MB_ICONQUESTION);
    EXPECT_NE(nullptr, bd->pf);
    ESTAT_FITXER nou;
    ASSERT_TRUE(DonaEstatFitxer(bd->NomFitxer, &nou, 1));
    // The stored state now matches the disk although the answer was "No", so the same change would
    // not be asked about again.
    EXPECT_EQ(ESTAT_FITXER_IGUAL, ComparaEstatsFitxer(&nou, &bd->EstatFitxer));
    TancaFitxerTaula(bd);

    // Not interactive: nothing asked.
    KxGravadoraBuida();
    g_ModeInteraccio = 0;
    // Puts the earlier time back, which differs by 48 hours from the state just stored. The file
    // has therefore changed again, and the silence comes from the mode.
    std::filesystem::last_write_time(dir / "T.dbf", t);
    ASSERT_EQ(0, ObreFitxerTaulaAmbCertificat(bd));
    EXPECT_TRUE(Caixes().empty());
    TancaFitxerTaula(bd);
    AlliberaBDXP(bd);
}
} // namespace
} // namespace kxrel
