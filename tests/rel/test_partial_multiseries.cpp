// The partial multiseries table of a multiseries ".rel" over member tables made with shapelib:
// the rows in reverse record order, the partial multiseries validated run by run, the required
// fields, the member table found through a table ".rel"; and the seamless-series aggregation of a
// layer-sheet record.

#include "table_rel_fixture.h"

#include "rel/metadata_record.h"
#include "rel/partial_multiseries.h"

#include <memory>

namespace kxrel
{
namespace
{
// One record of a member table, each value as the text handed to CreaDBF. nivells is text too, so
// a case can leave the count blank instead of 0.
struct MEMBRE
{
    std::string tema, data, fitxer, parcial, nivells;
};

// Fixture that writes a multiseries ".rel" and its member DBF in two separate steps. Their order
// is free, because the table is looked up only when ConstrueixTaulaMultiserieParcial runs; several
// tests write the ".rel" first.
class MultiserieParcialTest : public TaulaRelTest
{
  protected:
    // Full path of multi.rel, empty until Multiserie has run, so that call must come before any
    // use of it. The expected messages quote this same path.
    std::string rel_;

    // multi.rel, a multiseries whose ID_TEMA joins to `taula` (a DBF or a table ".rel").
    void Multiserie(const std::string &taula, const std::string &nom_nivell = "##Multiserie##")
    {
        // IndexsJoinTaula lists A and B but only B has a JoinTaula_ key, so the reader must pass
        // over A and go on: B gives SERIES, SERIES gives the section TAULA_SERIES, and its
        // NomFitxer gives the member table.
        Escriu("multi.rel", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=" + nom_nivell +
                                "\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                                "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=A,B\nJoinTaula_B=SERIES\n"
                                "[TAULA_SERIES]\nNomFitxer=" +
                                taula + "\n");
        rel_ = Nom("multi.rel");
    }
    // The member table with the fields named (in the case given) and its records.
    void Membres(const std::string &fitxer, const std::vector<MEMBRE> &membres, bool parcials = true,
                 const std::vector<std::string> &noms = {"ID_TEMA", "ID_DATA", "FITXER", "MS_PARCIAL",
                                                         "NIV_MS_PAR"})
    {
        // noms must hold three names, or five when parcials is true, in the same order as the
        // values pushed below.
        std::vector<std::string> camps = {"-s", noms[0], "10", "-s", noms[1], "8", "-s", noms[2], "40"};
        if (parcials) camps.insert(camps.end(), {"-s", noms[3], "12", "-n", noms[4], "4", "0"});
        std::vector<std::vector<std::string>> files;
        for (const MEMBRE &m : membres)
        {
            files.push_back({m.tema, m.data, m.fitxer});
            if (parcials)
            {
                files.back().push_back(m.parcial);
                files.back().push_back(m.nivells);
            }
        }
        CreaDBF(fitxer, camps, files);
    }
};

TEST_F(MultiserieParcialTest, RowsComeInReverseOrderWithTheirKeyAndResolvedFile)
{
    Multiserie("series.dbf");
    // The blanks around T1, 2002 and P must not reach the results: " T1 " with "2001" gives the
    // key T1_2001. The third record has neither a partial multiseries nor a level count.
    Membres("series.dbf",
            {{" T1 ", "2001", "imatges\\a.img", " P ", "2"},
             {"T2", "2002 ", "b.img", "P", "2"},
             {"T3", "2003", "c.img", "", ""}},
            true, {"id_tema", "Id_Data", "fitxer", "ms_parcial", "niv_ms_par"});
    TAULA_MULTISERIE_PARCIAL *t = ConstrueixTaulaMultiserieParcial(rel_.c_str());
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(Nom("series.dbf"), t->NomFitxer);
    ASSERT_EQ(3u, t->nfiles);
    EXPECT_STREQ("T3_2003", t->fila[0].clau);
    EXPECT_STREQ("", t->fila[0].MultiserieParcial);
    EXPECT_EQ(0, t->fila[0].NNivells);
    EXPECT_STREQ("T2_2002", t->fila[1].clau);
    EXPECT_STREQ("T1_2001", t->fila[2].clau);
    EXPECT_STREQ("P", t->fila[2].MultiserieParcial);
    EXPECT_EQ(2, t->fila[2].NNivells);
    EXPECT_EQ(Nom("imatges/a.img"), t->fila[2].fitxer);
    EXPECT_EQ(Nom("c.img"), t->fila[0].fitxer);
    AlliberaTaulaMultiserieParcial(t);
    AlliberaTaulaMultiserieParcial(nullptr);
}

// A run is a stretch of consecutive records with the same MS_PARCIAL. A run whose counts disagree,
// or whose count is 0, blank or over 12, loses name and count in all its rows, yet the rows stay
// in the table.
TEST_F(MultiserieParcialTest, PartialMultiseriesAreValidatedRunByRun)
{
    const std::string incoherent = "1756";
    const std::string nivells = "levels";
    // In "12 and 13" the records A 12, B 13, B 13 give one message for B, not one per record, and
    // only A keeps its name and count. In "0 and blank" the messages name C before A, which is row
    // order and not record order, and the unnamed record keeps its 4 without complaint.
    struct CAS
    {
        const char *nom;
        std::vector<std::pair<std::string, std::string>> registres; // MS_PARCIAL, NIV_MS_PAR
        std::vector<std::string> caixes;                            // "1756 X" or "levels X"
        std::vector<std::pair<std::string, int>> files;             // rows after validation
    } casos[] = {
        {"coherent", {{"A", "3"}, {"A", "3"}, {"B", "1"}}, {}, {{"B", 1}, {"A", 3}, {"A", 3}}},
        {"3 3 4", {{"A", "3"}, {"A", "3"}, {"A", "4"}}, {"1756 A"}, {{"", 0}, {"", 0}, {"", 0}}},
        // Two runs of A, each coherent on its own.
        {"runs", {{"A", "2"}, {"B", "5"}, {"A", "3"}}, {}, {{"A", 3}, {"B", 5}, {"A", 2}}},
        {"12 and 13", {{"A", "12"}, {"B", "13"}, {"B", "13"}}, {"levels B"}, {{"", 0}, {"", 0}, {"A", 12}}},
        {"0 and blank",
         {{"A", "0"}, {"C", ""}, {"", "4"}},
         {"levels C", "levels A"},
         {{"", 4}, {"", 0}, {"", 0}}},
        {"both", {{"A", "2"}, {"A", "13"}}, {"1756 A", "levels A"}, {{"", 0}, {"", 0}}},
        {"case counts", {{"A", "2"}, {"a", "3"}}, {}, {{"a", 3}, {"A", 2}}},
    };
    int k = 0;
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        std::string fitxer = "series" + std::to_string(k++) + ".dbf";
        std::vector<MEMBRE> membres;
        for (const auto &[parcial, n] : c.registres)
            membres.push_back({"T", std::to_string(membres.size()), "f.img", parcial, n});
        Membres(fitxer, membres);
        // multi.rel is rewritten at the same path in each pass with another NomFitxer; content
        // kept from the pass before would lead to the previous DBF.
        Bolca(Nom("multi.rel"));
        Multiserie(fitxer);
        TAULA_MULTISERIE_PARCIAL *t = ConstrueixTaulaMultiserieParcial(rel_.c_str());
        ASSERT_NE(nullptr, t) << c.nom;
        std::vector<std::string> esperades;
        for (const std::string &caixa : c.caixes)
        {
            std::string parcial = caixa.substr(caixa.find(' ') + 1);
            // rfind with position 0 can match only at the start, so it works as a starts-with
            // test. "1756 A" takes this branch with parcial A; "levels B" takes the other.
            if (caixa.rfind(incoherent, 0) == 0)
                esperades.push_back(FormataMissatge(msg_general::Nivells_multiserie_parcial_s_incoherents_s,
                                                    parcial.c_str(), rel_.c_str()));
            else
                esperades.push_back("The number of levels on a partial multiseries (" + parcial +
                                    ") cannot be 0 nor > 12 (" + rel_ + ").");
        }
        EXPECT_EQ(esperades, Caixes()) << c.nom;
        ASSERT_EQ(c.files.size(), t->nfiles) << c.nom;
        for (size_t i = 0; i < c.files.size(); i++)
        {
            EXPECT_EQ(c.files[i].first, t->fila[i].MultiserieParcial) << c.nom << " row " << i;
            EXPECT_EQ(c.files[i].second, t->fila[i].NNivells) << c.nom << " row " << i;
        }
        AlliberaTaulaMultiserieParcial(t);
    }
}

TEST_F(MultiserieParcialTest, WithoutThePartialFieldTheLevelsAreNotReadAndNothingIsTold)
{
    Multiserie("series.dbf");
    // NIV_MS_PAR alone means nothing.
    CreaDBF("series.dbf",
            {"-s", "ID_TEMA", "10", "-s", "ID_DATA", "8", "-s", "FITXER", "20", "-n", "NIV_MS_PAR", "4", "0"},
            {{"T", "1", "a.img", "4"}, {"T", "2", "b.img", "13"}});
    // Had NIV_MS_PAR been read, the 4 would show up in NNivells and the 13 would raise the message
    // about the limit of 12. Neither may happen without MS_PARCIAL.
    TAULA_MULTISERIE_PARCIAL *t = ConstrueixTaulaMultiserieParcial(rel_.c_str());
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    ASSERT_EQ(2u, t->nfiles);
    for (uint32_t i = 0; i < 2; i++)
    {
        EXPECT_STREQ("", t->fila[i].MultiserieParcial);
        EXPECT_EQ(0, t->fila[i].NNivells);
    }
    AlliberaTaulaMultiserieParcial(t);
}

TEST_F(MultiserieParcialTest, AMissingRequiredFieldIsAWrongFormat)
{
    for (const char *absent : {"ID_TEMA", "ID_DATA", "FITXER"})
    {
        KxGravadoraBuida();
        std::vector<std::string> camps;
        for (const char *c : {"ID_TEMA", "ID_DATA", "FITXER"})
            if (strcmp(c, absent) != 0) camps.insert(camps.end(), {"-s", c, "10"});
        std::string fitxer = std::string("sense_") + absent + ".dbf";
        CreaDBF(fitxer, camps, {{"a", "b"}});
        Bolca(Nom("multi.rel"));
        Multiserie(fitxer);
        EXPECT_EQ(nullptr, ConstrueixTaulaMultiserieParcial(rel_.c_str())) << absent;
        EXPECT_EQ(
            (std::vector<std::string>{FormataMissatge(msg_general::FormatIncorrecte_s, Nom(fitxer).c_str())}),
            Caixes())
            << absent;
    }
}

TEST_F(MultiserieParcialTest, TheMemberTableIsFoundThroughATableRel)
{
    fs::create_directories(dir / "dades");
    // The base folder for ../a.img matters here: from dades or taules it would give a.img inside
    // the test folder, while from the folder of multi.rel it gives a.img one level above, which is
    // what the last check expects.
    Membres("dades/series.dbf", {{"T", "1", "../a.img", "P", "3"}});
    // NomFitxer is relative to the folder of this table ".rel": from taules, ..\dades\series.dbf
    // leads to dades/series.dbf.
    Escriu("taules/series.rel", "[TAULA_PRINCIPAL]\nNomFitxer=..\\dades\\series.dbf\n");
    Multiserie("taules/series.rel");
    TAULA_MULTISERIE_PARCIAL *t = ConstrueixTaulaMultiserieParcial(rel_.c_str());
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(Nom("dades/series.dbf"), t->NomFitxer);
    ASSERT_EQ(1u, t->nfiles);
    // The member file is relative to the multiseries' own folder.
    EXPECT_EQ(W(dir.parent_path() / "a.img"), t->fila[0].fitxer);
    AlliberaTaulaMultiserieParcial(t);
}

// series.dbf exists with its required fields, so a null result comes from the level or the join of
// each record. The first two cases have a working join but the wrong level; the others declare a
// multiseries and never reach an existing table.
TEST_F(MultiserieParcialTest, NoTableWithoutAMultiseriesOrItsMemberTable)
{
    Membres("series.dbf", {{"T", "1", "a.img", "P", "3"}});
    struct CAS
    {
        const char *nom;
        std::string rel;
    } casos[] = {
        {"a series",
         "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n"
         "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=1\nJoinTaula_1=S\n[TAULA_S]\nNomFitxer=series.dbf\n"},
        {"a layer",
         "[METADADES]\nhierarchyLevelName=##CapaFull##\n"
         "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=1\nJoinTaula_1=S\n[TAULA_S]\nNomFitxer=series.dbf\n"},
        {"no join", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"},
        {"blank tables",
         "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
         "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=1,2\nJoinTaula_1=\nJoinTaula_2=S\n[TAULA_S]\n"},
        {"absent table",
         "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
         "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=1\nJoinTaula_1=S\n[TAULA_S]\nNomFitxer=cap.dbf\n"},
    };
    int k = 0;
    for (const CAS &c : casos)
    {
        std::string rel = "r" + std::to_string(k++) + ".rel";
        Escriu(rel, c.rel);
        EXPECT_EQ(nullptr, ConstrueixTaulaMultiserieParcial(Nom(rel).c_str())) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom << ": " << Caixes()[0];
    }
    EXPECT_EQ(nullptr, ConstrueixTaulaMultiserieParcial(Nom("absent.rel").c_str()));
    EXPECT_EQ(nullptr, ConstrueixTaulaMultiserieParcial(nullptr));
    EXPECT_TRUE(Caixes().empty());
}

// The index returned is that of the first aggregation with associationType 3 and EsRelDeSerie set,
// and only for a record whose level is a layer and whose level name is a layer sheet. Entries 0
// and 1 each miss one condition, so 2 is the answer, and entry 3 shows that the first match wins.
TEST_F(MultiserieParcialTest, TheSeamlessSeriesAggregationOfALayerSheet)
{
    AGREGACIO_MD agregacions[4] = {};
    agregacions[0].associationType = 3; // not a series' ".rel"
    agregacions[1].associationType = 2;
    agregacions[1].EsRelDeSerie = 1;
    agregacions[2].associationType = 3;
    agregacions[2].EsRelDeSerie = 1;
    agregacions[3].associationType = 3;
    agregacions[3].EsRelDeSerie = 1;
    auto md = std::make_unique<METADADES_CAPA>();
    md->hierarchyLevel = NIVELL_JERARQUIC_CAPA;
    md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    md->Identificacio.nAgregacions = 4;
    // The record only points at the local array, so it must not be passed to a routine that frees
    // its aggregations.
    md->Identificacio.Agregacions = agregacions;
    EXPECT_EQ(2, DonaIndexAgregacioSerieContinua(md.get()));
    // With a count of 2 the matches at 2 and 3 lie beyond the end, so the search must stop at
    // nAgregacions and give -1.
    md->Identificacio.nAgregacions = 2;
    EXPECT_EQ(-1, DonaIndexAgregacioSerieContinua(md.get()));
    md->Identificacio.nAgregacions = 4;
    md->hierarchyLevelName = NOM_NIVELL_TALL;
    EXPECT_EQ(-1, DonaIndexAgregacioSerieContinua(md.get()));
    md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    md->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
    EXPECT_EQ(-1, DonaIndexAgregacioSerieContinua(md.get()));
    md->hierarchyLevel = NIVELL_JERARQUIC_CAPA;
    md->Identificacio.Agregacions = nullptr;
    EXPECT_EQ(-1, DonaIndexAgregacioSerieContinua(md.get()));
    EXPECT_EQ(-1, DonaIndexAgregacioSerieContinua(nullptr));
}
} // namespace
} // namespace kxrel
