// Layers whose ".rel" does not describe them by itself: delegations to a donor (relative names,
// the type compared with case, chains that come back refused), point layers built from a table,
// table ".rel" files that name the layer's own ".rel", and database layers.
#include "rel/metadata_reader_fixture.h"

#include "messages/general.h"
#include "docrel/lineage_rel.h"
#include "odbc/table_handle.h"
#include "rel/metadata_delegation.h"
#include "rel/point_table_metadata.h"
#include "refsys/envelope.h"

#include <filesystem>

using namespace kxrel;

namespace
{
// Enough reference system for a reading to return 0 when joined to SECCIO_AMBIT, as the donors
// that are meant to succeed do.
const char *const SIST_REF = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";
const char *const SECCIO_AMBIT = "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n";
// Compared by equality, so a refused reading must return exactly these two bits and nothing else.
const uint32_t SENSE_REL = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;

// The chain of delegations is state outside the record being read, so the fixture empties it after
// a test. Otherwise names left by one test could make the next one's delegations look like a loop.
class DelegacioTest : public LectorMDTest
{
  protected:
    void TearDown() override
    {
        ReiniciaCadenaDelegacionsMD();
        LectorMDTest::TearDown();
    }
    // Builds the box text expected when a key is ignored. `rel` must be the full path, which is
    // why the caller wraps the file name in Nom().
    std::string Refusat(const char *clau, const char *seccio, const std::string &rel) const
    {
        return FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau, seccio, rel);
    }
};

TEST_F(DelegacioTest, ADonorNamedUpOneFolderIsReadAndKept)
{
    fs::create_directories(dir / "capes");
    EscriuRel("fontT.rel", Versio() + "[METADADES]\nFileIdentifier=font_1\n" + SIST_REF + SECCIO_AMBIT);
    struct CAS
    {
        const char *tipus;
        // Type code expected in the record. It is 0 for an empty type, for an unknown one and for
        // "tipus_bdpnt_f", whose lower-case initial differs from the "Tipus_BDPNT_f" that gives 1
        // in the point table test.
        uint8_t esperat;
    } casos[] = {{"", 0}, {"tipus_bdpnt_f", 0}, {"Altre", 0}};
    for (const CAS &c : casos)
    {
        // The donor's name is relative to the folder of the ".rel" that holds it: from capes/,
        // "..\fontT.rel" leads to fontT.rel in the test folder.
        EscriuRel("capes/capaT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=..\\fontT.rel\nTipusDonaMetaDades=" +
                                         c.tipus + "\n");
        // Empties the recorded boxes so that the check at the end of the loop body concerns this
        // case alone.
        KxGravadoraBuida();
        EXPECT_EQ(0u, Llegeix("capes/capa.pnt", LLEGEIX_MD_SENSE_TAULES)) << c.tipus << ::testing::PrintToString(Caixes());
        ASSERT_NE(nullptr, llegit);
        EXPECT_STREQ("font_1", llegit->FileIdentifier);
        ASSERT_NE(nullptr, llegit->DonaMetaDades);
        // The record keeps the resolved full path, not the relative text written under NomFitxer.
        EXPECT_STREQ(Nom("fontT.rel").c_str(), llegit->DonaMetaDades->NomFitxer);
        EXPECT_EQ(c.esperat, llegit->DonaMetaDades->TipusDonaMetaDades);
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(DelegacioTest, ADonorsFailureIsTheDelegationsFailure)
{
    // An inverted extent makes the donor's record unusable: so is the delegating one's.
    EscriuRel("fontT.rel", Versio() + SIST_REF + "[EXTENT]\nMinX=5\nMaxX=1\nMinY=0\nMaxY=1\n");
    EscriuRel("capaT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=fontT.rel\n");
    uint32_t m = Llegeix("capa.pnt", LLEGEIX_MD_SENSE_TAULES);
    // Tests one bit, so other flags may come with it. The record still exists and still names its
    // donor, unlike in the missing donor case below, where no record is left.
    EXPECT_TRUE(m & MD_LLEGIDA_NO_USABLE) << m;
    ASSERT_NE(nullptr, llegit);
    ASSERT_NE(nullptr, llegit->DonaMetaDades);

    // A donor that cannot be found at all (nor its documentation): no record, the donor's failure.
    EscriuRel("capaT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=capes\\noT.rel\n");
    KxGravadoraBuida();
    EXPECT_EQ(MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE, Llegeix("capa.pnt", LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(nullptr, llegit);
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(DelegacioTest, AChainThatComesBackEndsWithoutEndlessReading)
{
    struct CAS
    {
        // Layer name without extension: "a" is read as a.pnt, whose metadata is in aT.rel.
        const char *nom;
        std::vector<std::pair<std::string, std::string>> fitxers;
        // The loop is reported against the file whose key closes it. For aT, bT, cT and back to
        // aT, that is cT.rel. The "self" case writes its own name in capitals, so names must be
        // compared without regard to case.
        std::string refusat_a; // the ".rel" whose key is refused
    } casos[] = {
        {"self", {{"selfT.rel", "[DONA_METADADES]\nNomFitxer=SELFT.REL\n"}}, "selfT.rel"},
        {"a",
         {{"aT.rel", "[DONA_METADADES]\nNomFitxer=bT.rel\n"},
          {"bT.rel", "[DONA_METADADES]\nNomFitxer=cT.rel\n"},
          {"cT.rel", "[DONA_METADADES]\nNomFitxer=aT.rel\n"}},
         "cT.rel"},
    };
    for (const CAS &c : casos)
    {
        for (const auto &f : c.fitxers)
            EscriuRel(f.first, Versio() + f.second);
        KxGravadoraBuida();
        EXPECT_EQ(SENSE_REL, Llegeix(std::string(c.nom) + ".pnt")) << c.nom;
        // Exactly one box is expected: the outer delegations that fail as a consequence must not
        // add their own.
        EXPECT_EQ(std::vector<std::string>{Refusat("NomFitxer", "DONA_METADADES", Nom(c.refusat_a))}, Caixes())
            << c.nom;
    }
    // A chain longer than the limit, without any loop, is refused as well.
    ReiniciaCacheINI();
    // Writes MAX_CADENA_DELEGACIONS_MD + 2 files with different names, so no name repeats and loop
    // detection cannot be what stops the reading. With a limit of 8, these would be d0T.rel to
    // d9T.rel, the last naming an unwritten d10T.rel.
    for (int i = 0; i <= MAX_CADENA_DELEGACIONS_MD + 1; i++)
        Escriu("d" + std::to_string(i) + "T.rel",
                  Versio() + "[DONA_METADADES]\nNomFitxer=d" + std::to_string(i + 1) + "T.rel\n");
    KxGravadoraBuida();
    EXPECT_EQ(SENSE_REL, Llegeix("d0.pnt"));
    EXPECT_EQ(1u, Caixes().size());
    // The chain is empty again: an ordinary delegation reads.
    EscriuRel("fontT.rel", Versio() + SIST_REF + SECCIO_AMBIT);
    EscriuRel("okT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=fontT.rel\n");
    EXPECT_EQ(0u, Llegeix("ok.pnt", LLEGEIX_MD_SENSE_TAULES));
}

// The donor gives identifier, reference system and extent, while the layer's own ".rel" adds
// creation date, main table and lineage. Tables are read here, so punts.dbf has to exist.
TEST_F(DelegacioTest, APointLayerFromATableTakesItsOwnExtentTableAndLineage)
{
    CreaDBF("punts.dbf", {"-n", "ID_GRAFIC", "10", "0"}, {{"1"}, {"2"}});
    // The hierarchyLevelName marker is what lets this donor pass without a box; the second half of
    // the test drops it and gets one.
    EscriuRel("taulaT.rel", Versio() +
                                "[METADADES]\nFileIdentifier=taula_1\nhierarchyLevelName=##CapaFullPntDeTaula##\n" +
                                SIST_REF + "[EXTENT]\nMinX=100\nMaxX=200\nMinY=300\nMaxY=400\n");
    EscriuRel("puntsT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=taulaT.rel\nTipusDonaMetaDades=Tipus_BDPNT_f\n"
                                       "[OVERVIEW]\nCreationDate=20200102\n"
                                       "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNomFitxer=punts.dbf\n"
                                       "[QUALITY:LINEAGE]\nprocesses=1\n"
                                       "[QUALITY:LINEAGE:PROCESS1]\nhistory=Punts de la taula\n");
    EXPECT_EQ(0u, Llegeix("punts.pnt")) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_STREQ("taula_1", llegit->FileIdentifier);
    // The donor's marker is not inherited: the resulting record has the ordinary layer-sheet
    // level.
    EXPECT_EQ(NOM_NIVELL_CAPA_FULL, llegit->hierarchyLevelName);
    // Neither ".rel" states the object type, so this value comes from the reading itself.
    EXPECT_EQ('T', llegit->DescripcioGeneral.objects);
    // The donor's extent was complete: kept.
    EXPECT_EQ(100, llegit->Ambit.EXTENT.MinX);
    EXPECT_EQ(400, llegit->Ambit.EXTENT.MaxY);
    EXPECT_EQ(2020, llegit->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_EQ(TAULA_BD_DBF, llegit->TaulaBD.tipus);
    ASSERT_EQ(1u, llegit->Qualitat.llinatge.nivell.nProcessos);
    EXPECT_STREQ("Punts de la taula", llegit->Qualitat.llinatge.nivell.proces[0].history);
    // The process is written in the layer's own ".rel", yet it carries the donor mark.
    EXPECT_EQ(MARCA_LLINATGE_DONANT, llegit->Qualitat.llinatge.nivell.proces[0].marca);
    ASSERT_NE(nullptr, llegit->DonaMetaDades);
    EXPECT_EQ(1, llegit->DonaMetaDades->TipusDonaMetaDades);

    // A donor of another level is told about, and the reading goes on.
    EscriuRel("taulaT.rel", Versio() + "[METADADES]\nFileIdentifier=taula_1\n" + SIST_REF + SECCIO_AMBIT);
    KxGravadoraBuida();
    EXPECT_EQ(0u, Llegeix("punts.pnt")) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(1u, Caixes().size());
    // Looks for the first 40 characters of the expected text anywhere in the box, so the wording
    // after them is not checked.
    EXPECT_NE(std::string::npos, Caixes()[0].find(FormataMissatge(msg_general::Donant_s_seccio_s_de_s_te_nivell_s_nom_s,
                                                                  "taulaT.rel", "DONA_METADADES", "puntsT.rel",
                                                                  Msg(msg_general::T_Capa).c_str(), "Layer-sheet")
                                                      .substr(0, 40)));
}

TEST_F(DelegacioTest, ThePointTableStepChecksNameAndExtent)
{
    EXPECT_EQ(MD_PUNTS_SENSE_REGISTRE, LlegeixMDPuntsDeTaula(Nom("xT.rel").c_str(), nullptr, 0));
    // The test owns this record and passes it to several calls. After the null check it uses
    // EXPECT, not ASSERT, so a failed check still reaches the release at the end.
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    // Not a point layer's ".rel".
    EXPECT_EQ(MD_LLEGIDA_NO_USABLE, LlegeixMDPuntsDeTaula(Nom("xA.rel").c_str(), md, 0));

    struct CAS
    {
        const char *extent;
        uint32_t resultat;
        uint16_t missatge; // 0 none
    } casos[] = {
        {"MinX=5\nMaxX=1\nMinY=0\nMaxY=1\n", MD_LLEGIDA_NO_USABLE, msg_general::MaxX_menor_igual_MinX_metadades},
        {"MinX=0\nMaxX=1\nMinY=9\nMaxY=1\n", MD_LLEGIDA_NO_USABLE, msg_general::MaxY_menor_MinY_metadades},
    };
    for (const CAS &c : casos)
    {
        // The lower-case "t" is deliberate: xt.rel is accepted as a point layer's name, whereas
        // xA.rel was refused above.
        EscriuRel("xt.rel", Versio() + "[EXTENT]\n" + c.extent);
        KxGravadoraBuida();
        // The record is shared by the cases, so its envelope is emptied to keep values from an
        // earlier call out of this one.
        InicialitzaEnvolupantBuit(&md->Ambit.EXTENT);
        EXPECT_EQ(c.resultat, LlegeixMDPuntsDeTaula(Nom("xt.rel").c_str(), md, 0)) << c.extent;
        EXPECT_EQ(std::vector<std::string>{Msg(c.missatge) + " (" + Nom("xt.rel") + ")"}, Caixes());
    }
    // No MaxY: the envelope of the point file's header, infinities made empty values.
    EscriuRel("yT.rel", Versio() + "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\n");
    // The header values go in the order MinX, MaxX, MinY, MaxY.
    CreaCapcalera("y.pnt", "PNT", "7, float('inf'), -3, 9");
    InicialitzaEnvolupantBuit(&md->Ambit.EXTENT);
    KxGravadoraBuida();
    LlegeixMDPuntsDeTaula(Nom("yT.rel").c_str(), md, LLEGEIX_MD_SENSE_TAULES);
    // The header replaces the whole envelope, not just the missing MaxY: MinX becomes 7 although
    // the ".rel" says 0.
    EXPECT_EQ(7, md->Ambit.EXTENT.MinX);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(-3, md->Ambit.EXTENT.MinY);
    EXPECT_EQ(9, md->Ambit.EXTENT.MaxY);
    AlliberaMetaDades(md);
}

TEST_F(DelegacioTest, AnOwnRelIsCheckedAndItsRecordCompletesTheTable)
{
    // An image ".rel" is refused, with or without the parents flag.
    EscriuRel("taula.rel", Versio() + "[METADADES]\nFitxerRELPropi=ortoI.rel\n[TAULA_PRINCIPAL]\nNomFitxer=taula.dbf\n");
    // The cast gives both list elements the same type, without which the range of the loop could
    // not be deduced.
    for (uint32_t flags : {0u, static_cast<uint32_t>(LLEGEIX_MD_SENSE_PARES)})
    {
        KxGravadoraBuida();
        EXPECT_EQ(SENSE_REL, Llegeix("taula.rel", flags | LLEGEIX_MD_SENSE_TAULES)) << flags;
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::FitxerRELPropi_no_pot_ser_imatge)}, Caixes());
    }
    // With the parents flag a missing own ".rel" is not looked at.
    EscriuRel("taula.rel", Versio() + "[METADADES]\nFitxerRELPropi=capa\\rius_noT.rel\n");
    KxGravadoraBuida();
    EXPECT_EQ(0u, Llegeix("taula.rel", LLEGEIX_MD_SENSE_PARES | LLEGEIX_MD_SENSE_TAULES))
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    // The path is resolved against the table's folder and kept even though nothing exists there.
    EXPECT_STREQ(Nom("capa/rius_noT.rel").c_str(), llegit->FitxerRELPropi);
    // Without it, the own ".rel" must be there.
    KxGravadoraBuida();
    EXPECT_EQ(SENSE_REL, Llegeix("taula.rel", LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(1u, Caixes().size());

    // The own ".rel" read and taken into the table's record.
    EscriuRel("riusT.rel", Versio() + "[METADADES]\nFileIdentifier=rius_1\n" + SIST_REF +
                               "[EXTENT]\nMinX=10\nMaxX=20\nMinY=30\nMaxY=40\n");
    // The table has an identifier but no reference system or extent. The merge keeps its own
    // "taula_1" over "rius_1" and fills the gaps from riusT.rel, hence MinX 10.
    EscriuRel("taula.rel", Versio() + "[METADADES]\nFileIdentifier=taula_1\nFitxerRELPropi=riusT.rel\n");
    KxGravadoraBuida();
    EXPECT_EQ(0u, Llegeix("taula.rel", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_STREQ("taula_1", llegit->FileIdentifier);
    EXPECT_EQ(10, llegit->Ambit.EXTENT.MinX);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);

    // An own ".rel" that names the table back: the chain is refused.
    EscriuRel("riusT.rel", Versio() + "[METADADES]\nFitxerRELPropi=taula.rel\n");
    KxGravadoraBuida();
    uint32_t m = Llegeix("taula.rel", LLEGEIX_MD_SENSE_TAULES);
    EXPECT_TRUE(m & MD_LLEGIDA_NO_USABLE) << m;
}
} // namespace
