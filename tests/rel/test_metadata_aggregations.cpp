// Aggregated datasets of a record: the numbered sections read into links (blank and unreadable
// files skipped, polygon files named through their "P.rel", unknown codes, one flagged link of
// each kind), and the extent and sheet names that the flagged sheet link gives from the mosaic's
// polygon layer, a truncated ".pol" included.

#include "aggregation_fixture.h"

#include "docrel/hierarchy_levels.h"
#include "rel/metadata_aggregations.h"

#include <cstdlib>

namespace kxrel
{
namespace
{
// Small .rel files, polygon layers and tables are written through the base fixture, a reader is
// run on them, and both the returned values and the message boxes recorded in Caixes() are
// checked. One group reads the numbered sections of a record into an array of links that the
// fixture keeps in a and n, so a test can read again into the same variables. The other group
// builds a mosaic of sheets and asks for its extent or names, first by polygon file and entity,
// then through a flagged link. Boxes are cleared with KxGravadoraBuida between steps, so that a
// count or Caixes()[0] speaks of the latest step.
class AgregacionsTest : public AgregacioTest
{
  protected:
    // Owned by the test and passed by address, so that the reader can set it; it is still null
    // when no link has been kept.
    AGREGACIO_MD *a = nullptr;
    uint32_t n = 0;
    void TearDown() override
    {
        // The array is released with free, so the reader has to allocate it with the malloc
        // family. A null pointer is accepted when no link was kept.
        free(a);
        AgregacioTest::TearDown();
    }
    int Llegeix(const std::string &rel, uint8_t nivell, uint8_t nom, bool nomes_marcades = false)
    {
        // The last argument turns the message boxes on and the one before it keeps flagged links
        // alone. The silent case cannot use this helper and calls the function directly.
        return LlegeixAgregacionsMD(&n, &a, Nom(rel).c_str(), nivell, nom, nomes_marcades, true);
    }
};

TEST_F(AgregacionsTest, SectionsGiveLinksWithTheIdentifiersOfTheirRelFiles)
{
    EscriuRel("serieS.rel", "[METADADES]\nFileIdentifier=serie_01\n[IDENTIFICATION]\ncodeSpace=ICGC\n");
    // The third section names fulls.pol, yet the identifier, code and code space expected for it
    // are the ones written here.
    EscriuRel("fullsP.rel", "[METADADES]\nFileIdentifier=fulls_07\n[IDENTIFICATION]\ncode=FULLS\ncodeSpace=EPSG\n");
    Toca("fulls.pol");
    // The codes 9 and 77 are unknown on purpose. The link must survive them, with the association
    // read as ASSOCIACIO_MD_DESCONEGUDA and the initiative as 0.
    EscriuRel("capaA.rel", "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=serieS.rel\n"
                           "associationType=2\ninitiativeType=2\nEsRelDeSerie=1\n"
                           "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=\n"
                           "associationType=3\n"
                           "[IDENTIFICATION:AGGREGATION_INFO3]\naggregateDatasetIdentifierFile=fulls.pol\n"
                           "associationType=9\ninitiativeType=77\n"
                           "[IDENTIFICATION:AGGREGATION_INFO5]\naggregateDatasetIdentifierFile=serieS.rel\n");
    ASSERT_EQ(0, Llegeix("capaA.rel", NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL));
    EXPECT_TRUE(Caixes().empty());
    // The blank second section is skipped; the fifth is past the first missing number.
    ASSERT_EQ(2u, n);
    // The section holds a bare name; the link holds it resolved to the full name that Nom gives.
    EXPECT_EQ(Nom("serieS.rel"), a[0].aggregateDatasetIdentifierFile);
    EXPECT_STREQ("serie_01", a[0].FileIdentifier);
    EXPECT_STREQ("serie_01", a[0].code); // no code: the identifier
    EXPECT_STREQ("ICGC", a[0].codeSpace);
    EXPECT_EQ(ASSOCIACIO_MD_OBRA_MES_GRAN, a[0].associationType);
    EXPECT_EQ(1, a[0].EsRelDeSerie);
    EXPECT_EQ(2, a[0].initiativeType);

    // The link keeps the polygon file itself, although its identifiers were read from fullsP.rel.
    EXPECT_EQ(Nom("fulls.pol"), a[1].aggregateDatasetIdentifierFile);
    EXPECT_STREQ("fulls_07", a[1].FileIdentifier);
    EXPECT_STREQ("FULLS", a[1].code);
    EXPECT_STREQ("EPSG", a[1].codeSpace);
    EXPECT_EQ(ASSOCIACIO_MD_DESCONEGUDA, a[1].associationType);
    EXPECT_EQ(0, a[1].initiativeType);
    // The key is absent from this section, and an absent flag reads as 0.
    EXPECT_EQ(0, a[1].EsRelDeSerie);
}

TEST_F(AgregacionsTest, AnUnreadableFileIsReportedAndSkipped)
{
    // falta.rel is not written by this test. Losing the link is not a failure of the whole read,
    // which still returns 0.
    EscriuRel("capaA.rel", "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=falta.rel\n");
    ASSERT_EQ(0, Llegeix("capaA.rel", NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL));
    EXPECT_EQ(0u, n);
    ASSERT_EQ(1u, Caixes().size());
    // One box carries two messages parted by a blank line: the file that could not be opened, then
    // the key, section and record that named it.
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("falta.rel")) + "\r\n\r\n" +
                  FormataMissatge(msg_general::Valor_clau_s_seccio_s_fitxer_s, "aggregateDatasetIdentifierFile",
                                  "IDENTIFICATION:AGGREGATION_INFO1", Nom("capaA.rel")),
              Caixes()[0]);
    // Without show-errors, silently.
    KxGravadoraBuida();
    ASSERT_EQ(0, LlegeixAgregacionsMD(&n, &a, Nom("capaA.rel").c_str(), 0, 0, false, false));
    EXPECT_TRUE(Caixes().empty());
}

// Which flag a record reads, by its level and the link's association, and what a second flagged
// link of the same kind does.
TEST_F(AgregacionsTest, FlagsByLevelAndSecondFlagsLoseThem)
{
    EscriuRel("s1S.rel", "[METADADES]\nFileIdentifier=s1\n");
    EscriuRel("s2S.rel", "[METADADES]\nFileIdentifier=s2\n");
    // Both links carry both flags, an entity and the same association, so the differences between
    // the cases below come from the level and name of the record alone.
    std::string dues_3 = "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=s1S.rel\n"
                         "associationType=3\nEsRelDeSerie=1\nEsRelDeTall=1\naggregateDataSetIdEntitat=E7\n"
                         "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=s2S.rel\n"
                         "associationType=3\nEsRelDeSerie=1\nEsRelDeTall=1\naggregateDataSetIdEntitat=E8\n";
    EscriuRel("capaA.rel", dues_3);
    struct Cas
    {
        uint8_t nivell, nom;
        int marca0;
        uint16_t missatge; // of the second link, 0 none
        // Entity expected in the first link. It is kept where the sheet flag is read: the sheet
        // case gives "E7", while the layer case gives an empty text from the very same file.
        const char *entitat0;
    } casos[] = {
        {NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, 1, msg_general::Agregat_s_tambe_marcat_bd_continua, ""},
        {NIVELL_JERARQUIC_SERIE, NOM_NIVELL_FULL, 1, msg_general::Agregat_s_tambe_marcat_tall, "E7"},
        // A "##Serie##" reads no flag at all.
        {NIVELL_JERARQUIC_SERIE, NOM_NIVELL_SERIE, 0, 0, ""},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(static_cast<int>(c.nom));
        KxGravadoraBuida();
        ASSERT_EQ(0, Llegeix("capaA.rel", c.nivell, c.nom));
        ASSERT_EQ(2u, n);
        EXPECT_EQ(c.marca0, a[0].EsRelDeSerie);
        // The second link stays in the list, n being 2, but loses its flag and its entity.
        EXPECT_EQ(0, a[1].EsRelDeSerie);
        EXPECT_STREQ(c.entitat0, a[0].aggregateDataSetIdEntitat);
        EXPECT_STREQ("", a[1].aggregateDataSetIdEntitat);
        if (c.missatge)
        {
            ASSERT_EQ(1u, Caixes().size());
            // Position 0 means that the box starts with this message and a space; the sentence
            // that follows it is not checked here.
            EXPECT_EQ(0u, Caixes()[0].find(FormataMissatge(c.missatge, Nom("s2S.rel")) + " "));
        }
        else
            EXPECT_TRUE(Caixes().empty());
    }

    // Keeping only flagged links: the first one alone; none when nothing is flagged.
    ASSERT_EQ(0, Llegeix("capaA.rel", NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, true));
    // The second link had already lost its flag when the filter was applied, so the count falls
    // from 2 to 1.
    ASSERT_EQ(1u, n);
    EXPECT_STREQ("s1", a[0].FileIdentifier);
    ASSERT_EQ(0, Llegeix("capaA.rel", NIVELL_JERARQUIC_SERIE, NOM_NIVELL_SERIE, true));
    EXPECT_EQ(0u, n);
    // An empty result leaves a null pointer as well as a zero count, even though the previous call
    // had returned an array.
    EXPECT_EQ(nullptr, a);

    // Two series links of a dataset: the second loses its flag with its own pair of messages.
    EscriuRel("capa2A.rel", "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=s1S.rel\n"
                            "associationType=2\nEsRelDeSerie=1\n"
                            "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=s2S.rel\n"
                            "associationType=2\nEsRelDeSerie=1\n");
    KxGravadoraBuida();
    ASSERT_EQ(0, Llegeix("capa2A.rel", NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL));
    ASSERT_EQ(1u, Caixes().size());
    // Association 2 selects the series message, where the same flags with association 3 gave the
    // continuous-database one.
    EXPECT_EQ(FormataMissatge(msg_general::Agregat_s_tambe_marcat_serie, Nom("s2S.rel")) + " " +
                  Msg(msg_general::Nomes_primera_serie_agregada),
              Caixes()[0]);
}

class FullsAgregatsTest : public AgregacioTest
{
  protected:
    // Three sheets of entity "E1" and one of "E2".
    void Mosaic(int retall = 0, const std::string &versio = " 1.1")
    {
        // Each row gives a graphic identifier, an entity and a name, and each box gives MinX,
        // MaxX, MinY and MaxY. Row "3" stands before row "2", so a sheet has to be found by its
        // identifier and not by its row position. The blanks after "Full 0201" must not reach the
        // joined names.
        CapaFulls("fulls", {{0, 10, 0, 10}, {10, 20, 0, 10}, {0, 10, -10, 0}, {50, 60, 50, 60}},
                  {{"0", "E1", "Full 0101"}, {"1", "E1", "Full 0102"}, {"3", "E2", "Full 0901"},
                   {"2", "E1", "Full 0201   "}},
                  2, retall, versio);
    }
    // Gives a link in the state that sends OmpleDesDeFullsAgregats to the mosaic: flagged as a
    // sheet and with an entity. The fields not set here stay zero.
    AGREGACIO_MD Enllac(const std::string &fitxer, const char *entitat)
    {
        AGREGACIO_MD a = {};
        strcpy(a.aggregateDatasetIdentifierFile, Nom(fitxer).c_str());
        a.associationType = ASSOCIACIO_MD_BD_CONTINUA;
        a.EsRelDeTall = 1;
        strcpy(a.aggregateDataSetIdEntitat, entitat);
        return a;
    }
};

TEST_F(FullsAgregatsTest, TheSheetsOfTheEntityGiveTheExtentAndTheNames)
{
    Mosaic();
    const ENVOLUPANT *env = DonaEnvolupantFullsAgregats(Nom("fulls.pol").c_str(), "E1");
    // The text is built when the check fails, and a failure may have shown no box, hence the test
    // before taking the first one.
    ASSERT_NE(nullptr, env) << (Caixes().empty() ? "" : Caixes()[0]);
    // Entity E1 owns polygons 0, 1 and 2, so X runs from 0 to 20 and Y from -10 to 10. Polygon 3,
    // at 50 to 60, belongs to E2 and must not widen the result.
    EXPECT_DOUBLE_EQ(0, env->MinX);
    EXPECT_DOUBLE_EQ(20, env->MaxX);
    EXPECT_DOUBLE_EQ(-10, env->MinY);
    EXPECT_DOUBLE_EQ(10, env->MaxY);
    const char *noms = DonaNomsFullsAgregats(Nom("fulls.pol").c_str(), "E1");
    ASSERT_NE(nullptr, noms);
    EXPECT_STREQ("Full 0101 - Full 0102 - Full 0201", noms);
    EXPECT_TRUE(Caixes().empty());

    // Through the flagged link of a record, in both modes; the first flagged link counts.
    AGREGACIO_MD enllacos[3] = {Enllac("fulls.pol", "E2"), Enllac("fulls.pol", "E1"), Enllac("fulls.pol", "E2")};
    // Without its flag the first link must be passed over. Taking it, or the third one, would give
    // a MaxX of 60 instead of the 20 of E1.
    enllacos[0].EsRelDeTall = 0;
    // The starting values differ from the expected extent, so an output left untouched would be
    // noticed.
    ENVOLUPANT sortida = {1, 2, 3, 4};
    uint8_t origen = 0;
    OmpleDesDeFullsAgregats(3, enllacos, FULLS_AGREGATS_AMBIT, &sortida, &origen);
    EXPECT_DOUBLE_EQ(20, sortida.MaxX);
    EXPECT_EQ(ORIGEN_MD_TALL, origen);
    char text[MIDA_NOMS_FULLS_AGREGATS] = "";
    // The names mode writes into a text buffer instead of an extent, and the origin may be null.
    OmpleDesDeFullsAgregats(3, enllacos, FULLS_AGREGATS_NOMS, text, nullptr);
    EXPECT_STREQ("Full 0101 - Full 0102 - Full 0201", text);

    // An identifier without sheets fills nothing and leaves the origin alone.
    AGREGACIO_MD cap = Enllac("fulls.pol", "E5");
    ENVOLUPANT intacte = {1, 2, 3, 4};
    origen = 0;
    OmpleDesDeFullsAgregats(1, &cap, FULLS_AGREGATS_AMBIT, &intacte, &origen);
    EXPECT_DOUBLE_EQ(1, intacte.MinX);
    EXPECT_DOUBLE_EQ(4, intacte.MaxY);
    EXPECT_EQ(0, origen);
}

TEST_F(FullsAgregatsTest, AGraphicIdentifierPastThePolygonsIsReportedAndTheOthersCount)
{
    // There are two polygons, so 0 and 1 are the valid identifiers. Row "2" is the first value
    // past the end and "x" is not a number.
    CapaFulls("fulls", {{0, 10, 0, 10}, {10, 20, 0, 10}},
              {{"0", "E1", "A"}, {"2", "E1", "B"}, {"x", "E1", "C"}, {"1", "E1", "D"}});
    const ENVOLUPANT *env = DonaEnvolupantFullsAgregats(Nom("fulls.pol").c_str(), "E1");
    ASSERT_NE(nullptr, env);
    // A MaxX of 20 can come from polygon 1 alone, whose row follows the two bad ones, so reading
    // went on after them.
    EXPECT_DOUBLE_EQ(20, env->MaxX);
    // The single box belongs to row "2"; row "x" adds none.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::T_Identificador_grafic_intern) + " >= " + Msg(msg_general::T_Nombre_objectes_grafics),
              Caixes()[0]);
}

TEST_F(FullsAgregatsTest, NamesLongerThanTheRoomAreCutWithDots)
{
    CapaFulls("fulls", {{0, 1, 0, 1}, {1, 2, 0, 1}, {2, 3, 0, 1}},
              {{"0", "E1", "Primer full de nom llarg"}, {"1", "E1", "Segon full de nom llarg"},
               {"2", "E1", "Tercer full"}});
    const char *noms = DonaNomsFullsAgregats(Nom("fulls.pol").c_str(), "E1");
    ASSERT_NE(nullptr, noms);
    // The joined text has 24 + 3 + 23 + 3 + 11 = 64 characters. The first 56 end in "Ter", and the
    // three dots bring the length to 59.
    std::string esperat = std::string("Primer full de nom llarg - Segon full de nom llarg - Tercer full").substr(0, 56);
    EXPECT_EQ(esperat + "...", noms);
    EXPECT_EQ(59u, strlen(noms));
}

TEST_F(FullsAgregatsTest, ATruncatedOrUnsupportedPolygonFileIsReportedNotReadPast)
{
    // The last polygon record lies past the end of the file.
    Mosaic(70);
    // The result is null, not the extent of the sheets that could still be read.
    EXPECT_EQ(nullptr, DonaEnvolupantFullsAgregats(Nom("fulls.pol").c_str(), "E1"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("fulls.pol")), Caixes()[0]);

    KxGravadoraBuida();
    // Nothing is cut this time, so the version alone causes the refusal.
    Mosaic(0, " 2.0");
    EXPECT_EQ(nullptr, DonaEnvolupantFullsAgregats(Nom("fulls.pol").c_str(), "E1"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Versio_fitxer_vector_no_suportada), Caixes()[0]);
}

TEST_F(FullsAgregatsTest, ALinkToARelThatIsNotAPolygonLayerFillsNothing)
{
    Mosaic();
    EscriuRel("puntsT.rel", "[VERSIO]\nVersMetaDades=5\n");
    // The data file beside puntsT.rel is a point file, so this link does not lead to polygons.
    Toca("punts.pnt");
    AGREGACIO_MD a = Enllac("puntsT.rel", "E1");
    ENVOLUPANT sortida = {1, 2, 3, 4};
    uint8_t origen = 0;
    OmpleDesDeFullsAgregats(1, &a, FULLS_AGREGATS_AMBIT, &sortida, &origen);
    // Both the extent and the origin keep their earlier values when the link is refused.
    EXPECT_DOUBLE_EQ(1, sortida.MinX);
    EXPECT_EQ(0, origen);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Agregat_s_no_es_capa_poligons, Nom("puntsT.rel")), Caixes()[0]);

    // The polygon layer's "P.rel" itself leads to its ".pol".
    KxGravadoraBuida();
    a = Enllac("fullsP.rel", "E2");
    OmpleDesDeFullsAgregats(1, &a, FULLS_AGREGATS_AMBIT, &sortida, &origen);
    // The first box is taken when the check fails, that is, when there is at least one.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    // E2 owns the one polygon that starts at X 50, which proves that the layer was reached through
    // its .rel.
    EXPECT_DOUBLE_EQ(50, sortida.MinX);
    EXPECT_EQ(ORIGEN_MD_TALL, origen);
}

TEST_F(FullsAgregatsTest, ATableWithoutEntityFieldIsReported)
{
    Mosaic();
    // Replaces the description written by Mosaic. The table and its graphic identifier stay
    // declared, so the missing entity field is what stops the search.
    EscriuRel("fullsP.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n"
                            "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=fulls.arc\n"
                            "[TAULA_PRINCIPAL]\nNomFitxer=fullsP.dbf\nIdGrafic=ID_GRAFIC\n");
    EXPECT_EQ(nullptr, DonaEnvolupantFullsAgregats(Nom("fulls.pol").c_str(), "E1"));
    ASSERT_FALSE(Caixes().empty());
    // The last box is checked because others may come before it.
    EXPECT_EQ(FormataMissatge(msg_general::Taula_sense_camp_s, Msg(msg_general::T_Identificador_entitat)),
              Caixes().back());
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, DonaNomsFullsAgregats(Nom("fulls.pol").c_str(), "E1"));
    ASSERT_FALSE(Caixes().empty());
    // The names are asked of the same table, but the message gives the field's own name instead of
    // the translated description.
    EXPECT_EQ(FormataMissatge(msg_general::Taula_sense_camp_s, "GeographicIdentifierCode"), Caixes().back());
    // A blank identifier asks nothing.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, DonaNomsFullsAgregats(Nom("fulls.pol").c_str(), "  "));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxrel
