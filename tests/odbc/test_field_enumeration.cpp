// The flat numbering of the fields of a tree with its filters, positions in a joined table and
// back, moving among visible fields, the widest field of a tree and the grid layout.
#include "table_tree_fixture.h"

#include "odbc/table_kind_wrappers.h"
#include "odbc/field_enumeration.h"
#include "odbc/grid_layout.h"

namespace kxodbc
{
namespace
{
// A, B, C; B carries one table with the fields X and Y.
class Enumeracio : public ArbreTest
{
  protected:
    // The table carried by B inside the tree of arrel, kept here so that tests can change the
    // fields X and Y.
    TAULA_BD *associada = nullptr;

    void SetUp() override
    {
        ArbreTest::SetUp();
        CreaArrel({{"A", 'C', 4, 0}, {"B", 'N', 6, 0}, {"C", 'D', 8, 0}});
        associada = Associa(&arrel, 1, {{"X", 'N', 6, 0}, {"Y", 'C', 12, 0}}, "c:\\dades\\xy.dbf");
        // The grid state is global, so it is reset before and after each test; otherwise sizes set
        // by one test would reach the next.
        ReiniciaEstatGraella();
        KxGravadoraBuida();
    }
    void TearDown() override
    {
        ReiniciaEstatGraella();
        ArbreTest::TearDown();
    }

    std::vector<std::string> Noms(uint8_t filtre, uint8_t tipus = FILTRE_TIPUS_TOTS)
    {
        std::vector<std::string> noms;
        ACCES_A_CAMP_BD4 a{0, nullptr};
        // n goes in as the wanted position. When no field is left the call returns 0 and n comes
        // back as the number of fields that pass the filters, which is checked against the names
        // gathered; the path comes back without steps.
        for (uint32_t i = 0;; i++)
        {
            uint32_t n = i;
            if (!DonaEnessimCampBD(&arrel, &n, filtre, tipus, &a))
            {
                EXPECT_EQ(noms.size(), n);
                EXPECT_EQ(0u, a.n_passos);
                break;
            }
            noms.push_back(DonaNomCampAccesBD4(&arrel, &a, true));
        }
        AlliberaAccesACampBD4(&a);
        return noms;
    }
};

TEST_F(Enumeracio, FlatOrderWithItsFilters)
{
    using V = std::vector<std::string>;
    // The fields of an associated table come straight after the field that carries it. B itself is
    // not visible, yet X and Y under it are listed, so hiding a field does not hide its table.
    EXPECT_EQ((V{"A", "B", "X", "Y", "C"}), Noms(FILTRE_CAMPS_TOTS));
    EXPECT_EQ((V{"A", "X", "Y", "C"}), Noms(FILTRE_CAMPS_VISIBLES));
    EXPECT_EQ((V{"B", "X"}), Noms(FILTRE_CAMPS_TOTS, FILTRE_TIPUS_N));
    EXPECT_EQ((V{"X"}), Noms(FILTRE_CAMPS_VISIBLES, FILTRE_TIPUS_N));
    EXPECT_EQ((V{"C"}), Noms(FILTRE_CAMPS_TOTS, FILTRE_TIPUS_D));
    EXPECT_EQ((V{}), Noms(FILTRE_CAMPS_TOTS, FILTRE_TIPUS_L));

    // Symbolisation and GeoTopo types: the GeoTopo filter applies to the root table only.
    for (uint32_t i = 0; i < 3; i++)
        CampDBF(&arrel, i)->simbolitzable = i == 0;
    CampDBF(associada, 0)->simbolitzable = 0;
    CampDBF(associada, 1)->simbolitzable = 1;
    EXPECT_EQ((V{"A", "Y"}), Noms(FILTRE_CAMPS_SIMBOLITZABLES));
    // Field 0 gets a GeoTopo type in both tables; A goes from the list and X stays.
    AssignaTipusGeoTopoCamp(arrel.taula, 0, 5, TAULA_BD_DBF);
    AssignaTipusGeoTopoCamp(associada->taula, 0, 5, TAULA_BD_DBF);
    EXPECT_EQ((V{"B", "X", "Y", "C"}), Noms(FILTRE_CAMPS_SENSE_GEOTOPO));

    uint32_t n = 10;
    ACCES_A_CAMP_BD4 a{0, nullptr};
    EXPECT_EQ(0, DonaEnessimCampBD(&arrel, &n, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, &a));
    EXPECT_EQ(5u, n);
    // Position 3, after A, B and X, is Y: field 1 of the root with its table 0, then field 1 there
    // with -1, which ends the path.
    n = 3;
    ASSERT_EQ(1, DonaEnessimCampBD(&arrel, &n, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, &a));
    EXPECT_EQ((std::vector<std::pair<uint32_t, int16_t>>{{1, 0}, {1, -1}}), Passos(a));
    AlliberaAccesACampBD4(&a);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Enumeracio, WhichFieldsAreShown)
{
    // A leading underscore hides a field and bars it from symbolisation whatever its flags say.
    // The two answers are otherwise separate: OCULT is not shown but can be symbolised, and DATA
    // is the opposite. The memo field gives 0 for both with both flags at 1.
    struct CAS
    {
        const char *nom;
        char tipus;
        uint8_t visible, simbolitzable;
        int es_visible, es_simbolitzable;
    } casos[] = {
        {"NOM", 'C', 1, 1, 1, 1},  {"_NOM", 'C', 1, 1, 0, 0}, {"_NOM", 'C', 2, 0, 0, 0},
        {"LINK", 'C', 2, 0, 1, 0}, {"TAU", 'N', 3, 1, 0, 1},  {"OCULT", 'N', 0, 1, 0, 1},
        {"MEMO", 'M', 1, 1, 0, 0}, {"DATA", 'D', 1, 0, 1, 0}, {"LOG", 'L', 1, 1, 1, 1},
    };
    for (const CAS &c : casos)
    {
        TAULA_BD t;
        BASE_DADES_XP *bd = NovaBDXP({{"K", 'C', 1, 0}});
        strcpy(bd->Camp[0].NomCamp, c.nom);
        bd->Camp[0].TipusCamp = c.tipus;
        bd->Camp[0].visible = c.visible;
        bd->Camp[0].simbolitzable = c.simbolitzable;
        InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, 0);
        EXPECT_EQ(c.es_visible, EsCampVisibleBD(&t, 0)) << c.nom << " " << int(c.visible);
        EXPECT_EQ(c.es_simbolitzable, EsCampSimbolitzableBD(&t, 0)) << c.nom << " " << int(c.visible);
        AlliberaTaulaBD(&t);
    }
}

TEST_F(Enumeracio, PositionsInTheJoinedTableAndBack)
{
    // The key X of the associated table is not a field of the joined table.
    struct CAS
    {
        // trobat is 0 when the field is found and 1 when it is not. Over A, B, X, Y, C the field Y
        // is at 3; with ENUMERA_SENSE_CLAUS_ASSOCIADES the key X is skipped, so Y moves to 2 and C
        // to 3, and X itself is not found. The last path asks for a second table of B, which has
        // one.
        std::vector<PAS_ACCES_A_CAMP_BD4> passos;
        int trobat_0, posicio_0, trobat_1, posicio_1;
    } casos[] = {
        {{{0, -1}}, 0, 0, 0, 0},         {{{1, -1}}, 0, 1, 0, 1}, {{{1, 0}, {0, -1}}, 0, 2, 1, 0},
        {{{1, 0}, {1, -1}}, 0, 3, 0, 2}, {{{2, -1}}, 0, 4, 0, 3}, {{{1, 1}, {0, -1}}, 1, 0, 1, 0},
    };
    for (const CAS &c : casos)
    {
        ACCES_A_CAMP_BD4 a = Cami(c.passos);
        uint32_t p = 99;
        EXPECT_EQ(c.trobat_0, DonaIndexCampEnumeratBD(&arrel, &a, &p, FILTRE_CAMPS_TOTS, 0));
        if (c.trobat_0 == 0)
        {
            EXPECT_EQ(uint32_t(c.posicio_0), p);
        }
        EXPECT_EQ(c.trobat_1,
                  DonaIndexCampEnumeratBD(&arrel, &a, &p, FILTRE_CAMPS_TOTS, ENUMERA_SENSE_CLAUS_ASSOCIADES));
        if (c.trobat_1 == 0)
        {
            EXPECT_EQ(uint32_t(c.posicio_1), p);
        }
        AlliberaAccesACampBD4(&a);
    }
    ACCES_A_CAMP_BD4 y = Cami({{1, 0}, {1, -1}});
    uint32_t p = 0;
    EXPECT_EQ(0, DonaIndexCampEnumeratBD(&arrel, &y, &p, FILTRE_CAMPS_VISIBLES, 0));
    EXPECT_EQ(2u, p); // A, X, Y
    AlliberaAccesACampBD4(&y);

    // The joined table: A, B, Y, C with the descriptions of the tree.
    TAULA_BD unida;
    InicialitzaTaulaBD(&unida, TAULA_BD_DBF,
                       NovaBDXP({{"A", 'C', 4, 0}, {"B", 'N', 6, 0}, {"Y", 'C', 12, 0}, {"C", 'D', 8, 0}}),
                       0);
    const char *descripcions[] = {"a", "b", "y", "c"};
    for (int i = 0; i < 4; i++)
        strcpy(static_cast<BASE_DADES_XP *>(unida.taula)->Camp[i].descripcio[0], descripcions[i]);
    // The tree gets the same descriptions, because ENUMERA_COMPROVA_DESCRIPCIO compares both sides
    // before a position is accepted.
    strcpy(CampDBF(&arrel, 0)->descripcio[0], "a");
    strcpy(CampDBF(&arrel, 1)->descripcio[0], "b");
    strcpy(CampDBF(&arrel, 2)->descripcio[0], "c");
    strcpy(CampDBF(associada, 1)->descripcio[0], "y");
    uint8_t flags = ENUMERA_SENSE_CLAUS_ASSOCIADES | ENUMERA_COMPROVA_DESCRIPCIO;
    for (uint32_t i = 0; i < 4; i++)
    {
        // A round trip: position 2 of the joined table gives the path to Y in the tree, and that
        // path must give 2 back. Both functions return a path on the heap, whose steps are
        // released before the struct is freed.
        ACCES_A_CAMP_BD4 pla = Cami({{i, -1}});
        ACCES_A_CAMP_BD4 *arbre = DonaAccesArbreDeAccesPlaBD(&arrel, &unida, &pla, flags);
        ASSERT_NE(nullptr, arbre);
        EXPECT_STREQ(descripcions[i], DonaDescripcioCampAccesBD4(&arrel, arbre, 0));
        ACCES_A_CAMP_BD4 *torna = DonaAccesPlaDeAccesArbreBD(&unida, &arrel, arbre, flags);
        ASSERT_NE(nullptr, torna);
        EXPECT_EQ(1, EsIgualAccesACampBD4(&pla, torna));
        AlliberaAccesACampBD4(arbre);
        free(arbre);
        AlliberaAccesACampBD4(torna);
        free(torna);
        AlliberaAccesACampBD4(&pla);
    }
    EXPECT_TRUE(Caixes().empty());

    // Past the last position: a path of no steps. Not one last step: null.
    ACCES_A_CAMP_BD4 pla = Cami({{4, -1}});
    ACCES_A_CAMP_BD4 *cap = DonaAccesArbreDeAccesPlaBD(&arrel, &unida, &pla, flags);
    ASSERT_NE(nullptr, cap);
    EXPECT_EQ(0u, cap->n_passos);
    free(cap);
    AlliberaAccesACampBD4(&pla);
    ACCES_A_CAMP_BD4 dos = Cami({{1, 0}, {1, -1}});
    EXPECT_EQ(nullptr, DonaAccesArbreDeAccesPlaBD(&arrel, &unida, &dos, flags));

    // Descriptions that differ: an internal error and no path.
    strcpy(static_cast<BASE_DADES_XP *>(unida.taula)->Camp[2].descripcio[0], "altre");
    EXPECT_EQ(nullptr, DonaAccesPlaDeAccesArbreBD(&unida, &arrel, &dos, flags));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'odbc_dbf'"));
    // Without the flag the descriptions are not compared, and Y is found at position 2 in spite of
    // the change.
    ACCES_A_CAMP_BD4 *sense_prova =
        DonaAccesPlaDeAccesArbreBD(&unida, &arrel, &dos, ENUMERA_SENSE_CLAUS_ASSOCIADES);
    ASSERT_NE(nullptr, sense_prova);
    EXPECT_EQ(2u, sense_prova->passos[0].camp);
    AlliberaAccesACampBD4(sense_prova);
    free(sense_prova);
    AlliberaAccesACampBD4(&dos);
    AlliberaTaulaBD(&unida);
}

TEST_F(Enumeracio, MovingAmongVisibleFields)
{
    TAULA_BD t;
    // The visible fields are B, C and E, at 1, 2 and 4; the cases below count on those positions.
    BASE_DADES_XP *bd = NovaBDXP({{"_A", 'C', 1, 0},
                                  {"B", 'C', 1, 0},
                                  {"C", 'C', 1, 0},
                                  {"_D", 'C', 1, 0},
                                  {"E", 'C', 1, 0},
                                  {"_F", 'C', 1, 0}});
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, 0);
    uint32_t i = 99;
    EXPECT_EQ(1, PrimerCampVisibleBD(&t, &i));
    EXPECT_EQ(1u, i);
    EXPECT_EQ(1, UltimCampVisibleBD(&t, &i));
    EXPECT_EQ(4u, i);
    struct PROPER
    {
        // From 3 the visible neighbours 2 and 4 are equally near and the later one wins. From 5,
        // and from 9, which is past the end, the search goes back to 4.
        uint32_t inici, resultat;
    } propers[] = {{0, 1}, {1, 1}, {3, 4}, {5, 4}, {9, 4}};
    for (const PROPER &p : propers)
    {
        i = p.inici;
        EXPECT_EQ(1, CampVisibleMesProperBD(&t, &i));
        EXPECT_EQ(p.resultat, i) << p.inici;
    }
    struct MOU
    {
        // The result is the position reached, held at limit, while the index moves on: from 1, two
        // steps with limit 3 return 3 and leave the index at 4. When the visible fields run out,
        // limit is returned and the index stops at the last field, 5. Going back mirrors this,
        // with limit as a lower bound and 0 as the stop.
        uint32_t inici, k, limit, resultat, index;
    } avanca[] = {{1, 0, 10, 1, 1}, {1, 1, 10, 2, 2}, {1, 2, 10, 4, 4}, {1, 2, 3, 3, 4}, {1, 3, 10, 10, 5}},
      retrocedeix[] = {{4, 0, 0, 4, 4}, {4, 1, 0, 2, 2}, {4, 2, 0, 1, 1}, {4, 2, 3, 3, 1}, {4, 3, 7, 7, 0}};
    for (const MOU &m : avanca)
    {
        i = m.inici;
        EXPECT_EQ(m.resultat, AvancaCampsVisiblesBD(&t, &i, m.k, m.limit)) << m.k << " " << m.limit;
        EXPECT_EQ(m.index, i);
    }
    for (const MOU &m : retrocedeix)
    {
        i = m.inici;
        EXPECT_EQ(m.resultat, RetrocedeixCampsVisiblesBD(&t, &i, m.k, m.limit)) << m.k << " " << m.limit;
        EXPECT_EQ(m.index, i);
    }
    // With no visible field left, both functions answer 0 and set the index to 0 instead of
    // keeping its old value.
    for (uint32_t k = 0; k < 6; k++)
        bd->Camp[k].visible = 0;
    EXPECT_EQ(0, PrimerCampVisibleBD(&t, &i));
    EXPECT_EQ(0u, i);
    i = 3;
    EXPECT_EQ(0, CampVisibleMesProperBD(&t, &i));
    EXPECT_EQ(0u, i);
    AlliberaTaulaBD(&t);
    TAULA_BD buida{};
    i = 2;
    EXPECT_EQ(0, CampVisibleMesProperBD(&buida, &i));
    EXPECT_EQ(0u, AvancaCampsVisiblesBD(&buida, &i, 1, 5));
}

TEST_F(Enumeracio, WidestFieldOfATree)
{
    uint32_t maxim = 0;
    DonaAmpladaMaximaCampsArbre(&arrel, 2, &maxim);
    EXPECT_EQ(47u, maxim); // the date field C
    maxim = 0;
    DonaAmpladaMaximaCampsArbre(arrel.taula, 1, &maxim);
    EXPECT_EQ(12u, maxim); // Y; the date is 8 + 2
    CampDBF(&arrel, 2)->TipusCamp = 'C';
    maxim = 5;
    DonaAmpladaMaximaCampsArbre(&arrel, 2, &maxim);
    EXPECT_EQ(12u, maxim);
}

TEST_F(Enumeracio, ColumnWidthsScaleFromVistaOn)
{
    setenv("KX_DISPLAY", "1920x1080x32@144", 1);
    // Unscaled, a column takes 10 pixels per character plus 8: 3 gives 38, and 200 is held at
    // 1000. From 6.0 on the result is multiplied by 1.5, so 38 becomes 57 and 1000 becomes 1500.
    // The version 'fail' is scaled as well.
    struct CAS
    {
        const char *versio;
        int32_t n, pixels;
    } casos[] = {
        {"5.1", 1, 18}, {"5.1", 3, 38},  {"5.1", 200, 1000},  {"5.2 server", 3, 38}, {"4.0", 3, 38},
        {"6.0", 1, 27}, {"10.0", 3, 57}, {"10.0", 200, 1500}, {"fail", 1, 27},
    };
    for (const CAS &c : casos)
    {
        setenv("KX_WINDOWS_VERSION", c.versio, 1);
        EXPECT_EQ(c.pixels, DonaAmpladaColumnaGraella(c.n)) << c.versio << " " << c.n;
    }
    // The variables belong to the whole process and would change the widths in later tests.
    unsetenv("KX_WINDOWS_VERSION");
    unsetenv("KX_DISPLAY");
}

TEST_F(Enumeracio, RowsAndColumnsOfTheGrid)
{
    setenv("KX_WINDOWS_VERSION", "5.1", 1);
    ESTAT_GRAELLA.AlcadaClient = 600;
    ESTAT_GRAELLA.NLiniesCapcalera = 1;
    EXPECT_EQ(21u, DonaNFilesGraella(1000));
    EXPECT_EQ(7u, DonaNFilesGraella(7));
    EXPECT_EQ(0u, DonaNFilesGraella(0xFFFFFFFFu));
    ESTAT_GRAELLA.AlcadaClient = 5000;
    // A tall window does not give rows without end: the cap is 90 on 5.1, and 30 on 5.0 and 9x.
    EXPECT_EQ(90u, DonaNFilesGraella(1000));
    setenv("KX_WINDOWS_VERSION", "5.0", 1);
    EXPECT_EQ(30u, DonaNFilesGraella(1000));
    setenv("KX_WINDOWS_VERSION", "4.10 9x", 1);
    EXPECT_EQ(30u, DonaNFilesGraella(1000));
    ESTAT_GRAELLA.AlcadaClient = 40;
    EXPECT_EQ(0u, DonaNFilesGraella(1000));

    // Columns: record numbers of 3 digits (38 px), then A (38), X (58), Y (128) and C: the
    // column that crosses the edge is counted.
    setenv("KX_WINDOWS_VERSION", "5.1", 1);
    const uint8_t desitjades[] = {3, 0, 8};
    for (int i = 0; i < 3; i++)
        CampDBF(&arrel, static_cast<uint32_t>(i))->AmpladaDesitjada = desitjades[i];
    ESTAT_GRAELLA.AmpladaGraella = 100;
    EXPECT_EQ(2u, DonaNColumnesGraellaBD(&arrel, 0, 0)); // 38 + 38 = 76, then C: 76 + 88
    ESTAT_GRAELLA.AmpladaGraella = 200;
    // Now 38 + 38 + 88 = 164 fits in 200 and the count is still 2: B is not shown, and the fields
    // of its table are not counted.
    EXPECT_EQ(2u, DonaNColumnesGraellaBD(&arrel, 0, 0));
    EXPECT_EQ(1u, DonaNColumnesGraellaBD(&arrel, 1, 0)); // B is not shown
    ESTAT_GRAELLA.AmpladaGraella = 30;
    EXPECT_EQ(1u, DonaNColumnesGraellaBD(&arrel, 0, 0));
    ESTAT_GRAELLA.PrimerRegistre = 9990;
    // One pixel less than a number column of 5 digits plus A, so the digits of the last record
    // number decide the result.
    ESTAT_GRAELLA.AmpladaGraella = 58 + 38 - 1;
    EXPECT_EQ(1u, DonaNColumnesGraellaBD(&arrel, 0, 10)); // 10000: 5 digits, 58 + 38 crosses the edge
    EXPECT_EQ(2u, DonaNColumnesGraellaBD(&arrel, 0, 0));  // 9990: 4 digits, 48 + 38, then C crosses it
    TAULA_BD buida{};
    EXPECT_EQ(0u, DonaNColumnesGraellaBD(&buida, 0, 0));
    unsetenv("KX_WINDOWS_VERSION");
}
} // namespace
} // namespace kxodbc
