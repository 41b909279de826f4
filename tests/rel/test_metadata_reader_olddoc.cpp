// Layers without a current ".rel" read from their old documentation files (a point layer's
// ".dvt", an ASCII vector's ".dvc", an IMG band's ".doc", and a band whose ".doc" cannot be read),
// and the layers of spatial-database servers, which this library cannot open.
#include "rel/metadata_reader_fixture.h"

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_delegation.h"

using namespace kxrel;

namespace
{
// The title has to stay the first line, because the ASCII vector test skips exactly that line by
// its length and puts its own header lines in its place. The bounds are the ones the point layer
// test expects back, from MinX 400000 to MaxY 4610000.
const char *const COS_VECTOR = "file title  : Rivers\n"
                               "ref. system : UTM-31N-ETRS89\n"
                               "ref. units  : m\n"
                               "unit dist.  : 1.000000\n"
                               "min. X      : 400000\n"
                               "max. X      : 410000\n"
                               "min. Y      : 4600000\n"
                               "max. Y      : 4610000\n"
                               "pos'n error : 2.5\n"
                               "resolution  : 10\n"
                               "tolerance   : 0.5\n";

// Four columns by three rows of one byte make 12 cells, which is the size the test gives dem.img.
// The bounds agree with the resolution of 10: 40 / 4 across and 30 / 3 down.
const char *const DOC_BANDA = "file title  : Elevations\ndata type   : byte\nfile type   : binary\n"
                              "columns     : 4\nrows        : 3\nref. system : plane\nref. units  : m\n"
                              "unit dist.  : 1.000000\nmin. X      : 1000\nmax. X      : 1040\n"
                              "min. Y      : 2000\nmax. Y      : 2030\npos'n error : unknown\n"
                              "resolution  : 10\nmin. value  : 1\nmax. value  : 12\nvalue units : metres\n"
                              "value error : unknown\nflag value  : 0\nflag def'n  : none\nlegend cats : 0\n"
                              "comment     : first line\n";

class LectorDocVellTest : public LectorMDTest
{
};

// The same layer is read twice, first without its table and then with it, so the only difference
// between the two results is the table that does not exist.
TEST_F(LectorDocVellTest, APointLayerIsReadFromItsDocumentation)
{
    Escriu("rius.dvt", COS_VECTOR);
    // The header numbers follow the order min X, max X, min Y, max Y and repeat the bounds of the
    // ".dvt".
    CreaCapcalera("rius.pnt", "PNT", "400000, 410000, 4600000, 4610000");
    // An old ".rel" without VersMetaDades does not count: the documentation is read.
    EscriuRel("riusT.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    // The reader hands back the old documentation through an untyped pointer. The kind of layer
    // decides the real type, DOC_VECTOR here and DOC_RASTER for a band, and the test has to
    // release it with the matching function.
    void *docs = nullptr;
    EXPECT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES, &docs)) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ('T', llegit->DescripcioGeneral.objects);
    EXPECT_STREQ("Rivers", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(400000, llegit->Ambit.EXTENT.MinX);
    EXPECT_EQ(4610000, llegit->Ambit.EXTENT.MaxY);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
    ASSERT_NE(nullptr, docs);
    EXPECT_STREQ("Rivers", static_cast<DOC_VECTOR *>(docs)->file_title);
    AlliberaDocVector(static_cast<DOC_VECTOR *>(docs));

    // Its main table is read unless asked not to: here there is none.
    KxGravadoraBuida();
    // No flag this time, so the missing main table makes the record unusable. Just the two bits of
    // interest are compared; others in the mask do not matter here.
    uint32_t m = Llegeix("rius.pnt");
    EXPECT_EQ(MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE, m & (MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE));
}

TEST_F(LectorDocVellTest, AnAsciiVectorReadsItsDocumentationAndNoTable)
{
    // Adding the length of the title line to COS_VECTOR moves the pointer to "ref. system", so the
    // text has a single title, "Net", followed by the file and object types that a ".dvc" needs
    // here. Changing the first line of COS_VECTOR means changing this length too.
    Escriu("xarxa.dvc", std::string("file title  : Net\nid type     : long\nfile type   : ascii\n"
                                    "object type : arc\n") +
                            (COS_VECTOR + strlen("file title  : Rivers\n")));
    Escriu("xarxa.vec", "");
    // Tables are not excluded, yet the mask is 0: unlike the point layer above, an ASCII vector is
    // not expected to have a main table. The ".vec" itself is empty, so title and type come from
    // the ".dvc".
    EXPECT_EQ(0u, Llegeix("xarxa.vec")) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ('A', llegit->DescripcioGeneral.objects);
    EXPECT_STREQ("Net", llegit->Identificacio.DatasetTitle[0]);
    // Its identifiers are one band, not a main table.
    EXPECT_EQ(TAULA_BD_BANDES, llegit->TaulaBD.tipus);
}

TEST_F(LectorDocVellTest, ABandIsReadFromItsDocAndAnUnreadableOneIsNamed)
{
    Escriu("dem.doc", DOC_BANDA);
    // One byte per cell, 4 x 3 = 12, to agree with the ".doc".
    Escriu("dem.img", std::string(12, '\1'));
    void *docs = nullptr;
    EXPECT_EQ(0u, Llegeix("dem.img", 0, &docs)) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ('I', llegit->DescripcioGeneral.objects);
    EXPECT_STREQ("Elevations", llegit->Identificacio.DatasetTitle[0]);
    // The type must be checked before the cast below, since it tells what the untyped table
    // pointer holds.
    ASSERT_EQ(TAULA_BD_BANDES, llegit->TaulaBD.tipus);
    const auto *c = static_cast<const CONJUNT_BANDES *>(llegit->TaulaBD.taula);
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_EQ(4, c->bandes[0].columns);
    EXPECT_EQ(3, c->bandes[0].rows);
    ASSERT_NE(nullptr, docs);
    EXPECT_STREQ("Elevations", static_cast<DOC_RASTER *>(docs)->file_title);
    AlliberaDocRaster(static_cast<DOC_RASTER *>(docs));

    // A band without a readable ".doc": the box names the band file, and there is no record.
    Escriu("sol.img", std::string(12, '\1'));
    KxGravadoraBuida();
    // A non-null value, the variable's own address, is put in first so that finding null
    // afterwards proves the reader cleared it on failure.
    docs = reinterpret_cast<void *>(&docs);
    EXPECT_EQ(MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE, Llegeix("sol.img", 0, &docs));
    EXPECT_EQ(nullptr, llegit);
    EXPECT_EQ(nullptr, docs);
    ASSERT_FALSE(Caixes().empty());
    // The last box is the one compared, as others may come before it; the assertion above keeps
    // back() from being called on an empty list.
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_fitxer_metadades) + "\n -> " + Nom("sol.img"), Caixes().back());
}

TEST_F(LectorDocVellTest, ADatabaseLayerThatCannotBeOpenedKeepsItsBlock)
{
    // Each case is one way of reaching a database server. The section written below has no
    // NomFitxer, so the second box quotes an empty value, which explains its two spaces in a row.
    struct CAS
    {
        const char *via;
        uint8_t tipus;
        const char *abans, *despres; // the box the layer's reader shows, around the file's name
    } casos[] = {{"SDE", CAPA_BD_MD_SDE, "The file ", " is not the .rel file of a layer."},
                 {"ODBC_SDO", CAPA_BD_MD_SDO, "Wrong value  in key NomFitxer in section [TAULA_PRINCIPAL] in file ", "."}};
    for (const CAS &c : casos)
    {
        EscriuRel("servidor.rel", Versio() + "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                             "[TAULA_PRINCIPAL]\nvia=" +
                                      c.via + "\n");
        KxGravadoraBuida();
        // An unusable layer still returns a record here, unlike the unreadable band above, so the
        // caller can see which database block it had.
        EXPECT_EQ(MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE, Llegeix("servidor.rel")) << c.via;
        ASSERT_NE(nullptr, llegit);
        ASSERT_NE(nullptr, llegit->CapaBD);
        EXPECT_EQ(c.tipus, llegit->CapaBD->tipus);
        EXPECT_NE(nullptr, llegit->CapaBD->capa);
        // Comparing whole lists also requires that exactly one box was shown.
        EXPECT_EQ(std::vector<std::string>{c.abans + Nom("servidor.rel") + c.despres}, Caixes());
    }
}
} // namespace
