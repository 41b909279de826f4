// The metadata reader's entry: which ".rel" a path leads to, the version gate (a newer version
// refused, a newer sub-version asked about), the roads not taken by this reader told and never
// faked, the documentation output, a series record's objects letter, and titles from the
// documentary database reached through the SQLite ODBC driver.
#include "rel/metadata_reader_fixture.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/vector_doc.h"

#include "messages/general.h"
#include "odbc/sql_fixture.h"
#include "settings/language_tables.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"
#include "win32/types.h"
#include "win32/ui.h"

using namespace kxrel;

namespace
{
// Ends in a newline, as AMBIT does, so sections can be joined in any order: Versio() + SIST_REF +
// AMBIT gives a whole ".rel" with a reference system and an extent from 0 to 1 on both axes.
const char *const SIST_REF = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";
const char *const AMBIT = "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n";

class LectorCamiTest : public LectorMDTest
{
  protected:
    std::string NoImplementat(const std::string &on) const
    {
        return Msg(msg_general::Encara_no_implementat) + " (" + on + ")";
    }
};

// Three readings of the same layer: version 6 is refused outright, 5.1 is refused while nobody
// agrees to go on, and 5.1 is read once the user answers Yes.
TEST_F(LectorCamiTest, ANewerVersionIsRefusedAndANewerSubVersionAsked)
{
    // The data path rius.pnt is expected to lead to riusT.rel, the base name plus the letter of
    // its kind of layer. The contents are otherwise complete, so the version alone decides the
    // refusal.
    EscriuRel("riusT.rel", Versio("6") + SIST_REF + AMBIT);
    EXPECT_EQ(MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(nullptr, llegit);
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::FormatIncorrecte_s, Nom("riusT.rel")) + "\n" +
                                       Msg(msg_general::Fitxer_versio_posterior) + " " +
                                       Msg(msg_general::Cal_actualitzar_programa) + "\n"},
              Caixes());

    // 5.1: a question whose default is No.
    EscriuRel("riusT.rel", Versio("5", "1") + SIST_REF + AMBIT);
    const std::string pregunta = Nom("riusT.rel") + ":\n\n" + Msg(msg_general::Fitxer_versio_posterior_pot_fallar) +
                                 " " + Msg(msg_general::Segur_q_vols_continuar) + "\n";
    // Empties the recorder and queues no answer, so the reading must end as a refusal, with the
    // same mask as version 6 and no record.
    KxGravadoraBuida();
    EXPECT_EQ(MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(nullptr, llegit);
    // Stops the test here when the count is wrong, since the next two lines index the first box.
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(pregunta, KxGravadoraCaixes()[0].text);
    EXPECT_EQ(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, KxGravadoraCaixes()[0].estil);

    // Without emptying the recorder again, the box of the refused reading would still be there and
    // the count of one at the end would fail. The answer is queued after that and before the
    // reading that asks.
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES));
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ('T', llegit->DescripcioGeneral.objects);
    EXPECT_EQ(1u, Caixes().size());
}

// Four paths must end at zonesP.rel: the polygon file, a path in capitals with another extension,
// the ".rel" itself, and the polygon file with the flag LLEGEIX_MD_CERCA_REL.
TEST_F(LectorCamiTest, PathsLeadToTheirRel)
{
    // zonesP.rel has no reference system of its own. It names zones.arc as its arc source, so the
    // arc file and its zonesA.rel must exist for the polygons to be read without a box.
    EscriuRel("zonesA.rel", Versio() + SIST_REF);
    CreaCapcalera("zones.arc", "ARC", "0, 1, 0, 1");
    EscriuRel("zonesP.rel",
              Versio() + "[METADADES]\nFileIdentifier=zones_1\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=zones.arc\n" + AMBIT);
    struct CAS
    {
        const char *cami;
        uint32_t flags;
    } casos[] = {{"zones.pol", 0}, {"ZONES.DVP", 0}, {"zonesP.rel", 0}, {"zones.pol", LLEGEIX_MD_CERCA_REL}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0u, Llegeix(c.cami, c.flags | LLEGEIX_MD_SENSE_TAULES)) << c.cami;
        ASSERT_NE(nullptr, llegit) << c.cami;
        // The identifier is written in zonesP.rel and not in zonesA.rel, so it shows which of the
        // two was read.
        EXPECT_STREQ("zones_1", llegit->FileIdentifier) << c.cami;
        EXPECT_EQ('P', llegit->DescripcioGeneral.objects) << c.cami;
        EXPECT_TRUE(Caixes().empty()) << c.cami << ::testing::PrintToString(Caixes());
    }
}

// Each path must give its exact mask, no record and a single box. The cases differ in whether the
// reader ends at missing documentation (sense_doc) or at a ".rel" it cannot get (sense_rel).
TEST_F(LectorCamiTest, RoadsThatAreNotReadHereAreToldAndGiveNoRecord)
{
    // Has Vers and SubVers but no VersMetaDades key, and the first case expects it not to count as
    // current. The reader then turns to the old documentation of vell.pnt, which is not there
    // either.
    EscriuRel("vellT.rel", "[VERSIO]\nVers=4\nSubVers=3\n" + std::string(SIST_REF));
    // The donor altreT.rel is not created. The expected box names altre.pnt, the data file worked
    // out from the donor's name: the letter T is dropped and becomes the extension ".pnt".
    EscriuRel("donaT.rel", Versio() + "[DONA_METADADES]\nNomFitxer=altreT.rel\n");
    const uint32_t sense_doc = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;
    const uint32_t sense_rel = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
    auto doc_illegible = [&](const char *dades) { return Msg(msg_general::No_puc_obrir_fitxer_metadades) + "\n -> " + Nom(dades); };
    struct CAS
    {
        const char *cami;
        std::string caixa;
        uint32_t mascara;
    } casos[] = {
        // No current ".rel" and no old documentation either.
        {"vell.pnt", doc_illegible("vell.pnt"), sense_doc},
        {"res.pnt", doc_illegible("res.pnt"), sense_doc},
        // An image whose decoding library is not installed: the user is told to install it.
        {"ECWP://servidor/imatge.ecw", FormataMissatge(msg_general::No_puc_obrir_s, "NCSEcw4_RO.dll"), sense_rel},
        // Only the ".jpeg" twin could be there: that is the file the JPEG reader is asked for.
        {"foto.jpg", FormataMissatge(msg_general::No_puc_obrir_s, Nom("foto.jpeg")), sense_rel},
        // A delegation to a donor that has no current ".rel" nor documentation.
        {"dona.pnt", doc_illegible("altre.pnt"), sense_doc},
        // An extension that names no kind of data.
        {"dades.xyz", FormataMissatge(msg_general::No_REL_associat_extensio_s, Nom("dades.xyz")), sense_rel},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(c.mascara, Llegeix(c.cami)) << c.cami;
        EXPECT_EQ(nullptr, llegit) << c.cami;
        ASSERT_EQ(1u, Caixes().size()) << c.cami << ::testing::PrintToString(Caixes());
        // Looks for the expected text inside the box instead of comparing the whole, so a box may
        // say more around it.
        EXPECT_NE(std::string::npos, Caixes()[0].find(c.caixa)) << Caixes()[0] << " / " << c.caixa;
    }
}

TEST_F(LectorCamiTest, ALayerRelWithoutAKnownLetterIsNotALayer)
{
    // The version, reference system and extent are all good, so the refusal can come only from the
    // name: the X before the extension is no letter of a kind of layer.
    EscriuRel("capaX.rel", Versio() + SIST_REF + AMBIT);
    EXPECT_EQ(MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE, Llegeix("capaX.rel"));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_interpreto_s_nom_valid, Nom("capaX.rel"))},
              Caixes());
}

TEST_F(LectorCamiTest, TheDocumentationOutputHoldsTheRecordsOfAUsableReading)
{
    EscriuRel("riusT.rel", Versio() + SIST_REF + AMBIT);
    // The pointer starts as its own address, which is not null, so the null expected after the
    // second reading can only have been written by the reader.
    void *docs = reinterpret_cast<void *>(&docs);
    EXPECT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES, &docs));
    ASSERT_NE(nullptr, docs);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // The output is an untyped pointer. The record's letter is T, a point layer, so its
    // documentation is read as DOC_VECTOR.
    const DOC_VECTOR *doc = static_cast<const DOC_VECTOR *>(docs);
    EXPECT_EQ(llegit->Ambit.EXTENT.MinX, doc->min_X);
    EXPECT_EQ(llegit->Ambit.EXTENT.MaxY, doc->max_Y);
    // The number of documents and the letter come from llegit, so the release must be done before
    // the next reading puts another record there.
    AlliberaDocsDeMD(docs, NombreDocsMD(llegit), llegit->DescripcioGeneral.objects);
    // An inverted extent: no documentation, nothing more said.
    EscriuRel("riusT.rel", Versio() + SIST_REF + "[EXTENT]\nMinX=5\nMaxX=1\nMinY=0\nMaxY=1\n");
    KxGravadoraBuida();
    docs = reinterpret_cast<void *>(&docs);
    // MD_LLEGIDA_SENSE_REL is not in the mask: the ".rel" was found and read, and it is its
    // extent, from 5 down to 1, that makes the record unusable.
    EXPECT_EQ(MD_LLEGIDA_NO_USABLE, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES, &docs));
    EXPECT_EQ(nullptr, docs);
    EXPECT_EQ(1u, Caixes().size());
}

// The name serie.rel carries no layer letter, so the letter comes from the key "objects". A whole
// word counts by its first letter, so "Vectorial" gives V. An unknown X gives 0 with a warning,
// and an empty value gives 0 in silence.
TEST_F(LectorCamiTest, ASeriesRecordTakesItsObjectsLetterFromTheKeys)
{
    struct CAS
    {
        const char *objects;
        uint8_t lletra;
        bool avis;
    } casos[] = {{"P", 'P', false}, {"Vectorial", 'V', false}, {"X", 0, true}, {"", 0, false}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EscriuRel("serie.rel", Versio() + "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n"
                                          "[OVERVIEW]\nobjects=" +
                                   c.objects + "\n" + SIST_REF + AMBIT);
        // Even the wrong letter X leaves the mask at 0: the value is ignored and the series record
        // stays usable.
        EXPECT_EQ(0u, Llegeix("serie.rel", LLEGEIX_MD_SENSE_TAULES)) << c.objects;
        ASSERT_NE(nullptr, llegit);
        EXPECT_EQ(NIVELL_JERARQUIC_SERIE, llegit->hierarchyLevel);
        EXPECT_EQ(c.lletra, llegit->DescripcioGeneral.objects) << c.objects;
        if (c.avis)
            EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                                               c.objects, "objects", "OVERVIEW", Nom("serie.rel")) +
                                               " " + Msg(msg_general::Ignorat)},
                      Caixes());
        else
            EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    }
}

// Titles from the documentary database of the suite, an SQLite file.
class LectorDocumentalTest : public kxodbc::SqlTest
{
  protected:
    // Owned by the fixture: released before each new reading and once more in TearDown.
    METADADES_CAPA *llegit = nullptr;
    // Path written into the ".rel" as BD_Documental. A test may change it before calling Llegeix
    // to point at another database.
    std::string bd;

    // The base class goes first because the database is created under its directory.
    void SetUp() override
    {
        SqlTest::SetUp();
        fs::create_directories(dir / "dades");
        const fs::path db = dir / "dades" / "documents.db";
        // The text goes in as UTF-8, where C3 B2 is one accented letter. The tests expect that
        // letter back as the single byte F2, so they also check the conversion on the way out.
        CreaBaseDades(db, "create table Tau_prin(Id_Doc integer, Tp_Doc varchar(255), Tc_Doc varchar(255), "
                          "Resum text, Id_Editor integer);"
                          "insert into Tau_prin values(7,'Mapa de s\xC3\xB2ls','S\xC3\xB2ls','Un resum',10);");
        bd = W(db);
        // The language tables of the suite are beside the program.
        free(DIRECTORI_PROGRAMA);
        // The global string is released with free just before, so its new value must come from the
        // same allocator, which strdup uses.
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        KxGravadoraBuida();
    }
    // The record and the reference system and language tables are let go before the base class is
    // torn down, the reverse of SetUp.
    void TearDown() override
    {
        AlliberaMetaDades(llegit);
        TancaTaulesSistRef();
        TancaTaulesIdioma();
        SqlTest::TearDown();
    }
    // Writes solsT.rel afresh and reads it through sols.pnt, a data file that need not exist
    // because the extent is given. The caller's keys go last, so they must open their own section.
    uint32_t Llegeix(const std::string &claus, uint32_t flags)
    {
        std::string s = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n[METADADES]\nMDIdiom=cat,eng\nBD_Documental=" +
                        bd + "\nId_BD_Documental=7\n[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n" + claus;
        std::string crlf;
        // Turns each line feed into CR LF. Keys must therefore be passed with "\n" alone, as a
        // "\r\n" would come out with two carriage returns.
        for (char c : s)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // The same file name is rewritten at each call, so keys still cached from the previous
        // reading would hide the new contents.
        ReiniciaCacheINI();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is read. Binary mode keeps the line ends as built above.
        std::ofstream(dir / "solsT.rel", std::ios::binary) << crlf;
        AlliberaMetaDades(llegit);
        llegit = nullptr;
        return LlegeixMetaDades(W(dir / "sols.pnt").c_str(), &llegit, nullptr, flags | LLEGEIX_MD_SENSE_TAULES);
    }
};

TEST_F(LectorDocumentalTest, AMarkedTitleIsAskedOfTheDatabase)
{
    // MDIdiom is "cat,eng", so the key without a suffix fills title 0 and DatasetTitle_eng fills
    // title 1. The mark is replaced by the title of row 7, the Id_BD_Documental of the ".rel".
    EXPECT_EQ(0u, Llegeix("[IDENTIFICATION]\nDatasetTitle=#BD_DOCUMENTAL#\nDatasetTitle_eng=Soils\n", 0));
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(bd, llegit->BD_Documental);
    EXPECT_STREQ("7", llegit->Id_BD_Documental);
    EXPECT_STREQ("Mapa de s\xF2ls", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("Soils", llegit->Identificacio.DatasetTitle[1]);
    EXPECT_EQ(1, llegit->Identificacio.DocumentalDatasetTitle);
}

TEST_F(LectorDocumentalTest, AMarkedTitleOfAnotherLanguageNeedsTheSuffixFlag)
{
    const std::string claus = "[IDENTIFICATION]\nDatasetTitle_cat=Sols\nDatasetTitle=Sols\n"
                              "DatasetTitle_eng=#BD_DOCUMENTAL#\n";
    // Without the flag the mark under "_eng" stays as plain text in title 1, and nothing is
    // counted as coming from the database.
    EXPECT_EQ(0u, Llegeix(claus, 0));
    EXPECT_STREQ("Sols", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("#BD_DOCUMENTAL#", llegit->Identificacio.DatasetTitle[1]);
    EXPECT_EQ(0, llegit->Identificacio.DocumentalDatasetTitle);

    // With the flag the same keys give another order: the database title takes place 0 and "Sols"
    // moves to place 1.
    EXPECT_EQ(0u, Llegeix(claus, LLEGEIX_MD_SUFIX_PRIMER));
    EXPECT_STREQ("Mapa de s\xF2ls", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("Sols", llegit->Identificacio.DatasetTitle[1]);
    EXPECT_EQ(1, llegit->Identificacio.DocumentalDatasetTitle);
}

TEST_F(LectorDocumentalTest, AnUnreadableDatabaseIsToldAndTheReadingGoesOn)
{
    // No database is created under this name. The path is changed before the reading because
    // Llegeix copies it into the ".rel".
    bd = W(dir / "dades" / "cap.db");
    EXPECT_EQ(0u, Llegeix("[IDENTIFICATION]\nDatasetTitle=Propi\n", 0));
    ASSERT_NE(nullptr, llegit);
    // The path is dropped from the record when the database cannot be opened, while the title
    // written in the ".rel" is kept and the mask stays 0.
    EXPECT_EQ(nullptr, llegit->BD_Documental);
    EXPECT_STREQ("Propi", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, bd)}, Caixes());
}
} // namespace

namespace
{
class LectorTaulaTest : public LectorMDTest
{
};

TEST_F(LectorTaulaTest, AStandAloneTableIsReadWithoutLayerParts)
{
    // A fatal failure inside a helper returns only from the helper. The macro stops the test too,
    // so no reading is tried on a table that was not made.
    ASSERT_NO_FATAL_FAILURE(kxsuport::CreaTaulaShapelib(
        dir / "municipis.dbf", {"-s", "NOM", "20", "-n", "HAB", "10", "0"}, {{"Lleida", "140000"}}));
    // There is neither an extent nor a reference system, and the associated comarquesP.rel is not
    // created. The reading must still give a clean mask.
    EscriuRel("municipis.rel", Versio() + "[METADADES]\nFileIdentifier=municipis_1\n"
                                          "[TAULA_PRINCIPAL]\nNomFitxer=municipis.dbf\nAssociatRel=comarquesP.rel\n");
    EXPECT_EQ(0u, Llegeix("municipis.rel")) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_STREQ("municipis_1", llegit->FileIdentifier);
    EXPECT_EQ(0, llegit->DescripcioGeneral.objects);
    // No vector file is looked for: the extent stays empty.
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MinX);
    // No flag leaves the tables out here, so the main table is opened, and its ".dbf" file gives
    // the type.
    EXPECT_EQ(TAULA_BD_DBF, llegit->TaulaBD.tipus);
}
} // namespace
