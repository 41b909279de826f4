// The metadata reader on vector layers: a point layer read field by field, the extent taken from
// the header of the vector file when [EXTENT] is missing (and a short header reported), the
// checks of inverted extents, the reference system of nodes from their arcs and of polygons from
// their arc source, cycled polygon files, and a series record's objects letter.
#include "rel/metadata_reader_fixture.h"

#include "messages/general.h"
#include "odbc/table_handle.h"

#include <cmath>

using namespace kxrel;

namespace
{
const char *const SIST_REF = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";
const char *const TAULA = "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n";

class LectorVectorTest : public LectorMDTest
{
  protected:
    // A layer ".rel" with its main table.
    void Capa(const std::string &rel, const std::string &claus)
    {
        // The table section goes last, so the keys passed in must end with a newline or its header
        // would be glued to their last line.
        EscriuRel(rel, Versio() + claus + TAULA);
        // Drops the four characters of ".rel", so "riusT.rel" gives "riusT.dbf". TAULA names no
        // file, and the reader is expected to find the table by this shared name.
        CreaDBF(rel.substr(0, rel.size() - 4) + ".dbf", {"-n", "ID_GRAFIC", "10", "0"}, {{"1"}, {"2"}});
    }
};

TEST_F(LectorVectorTest, APointLayerIsReadFieldByField)
{
    // In ContentDate the semicolon parts the dates and the comma parts start from end: one single
    // day in 2001, then a span from 2005 to 2006, which makes two entries. Titles follow MDIdiom,
    // so "_eng" is place 1.
    Capa("riusT.rel", "[METADADES]\nFileIdentifier=rius_00001\nMDIdiom=cat,eng\n"
                      "[IDENTIFICATION]\ncodeSpace=kx.example\nDatasetTitle=Rius\nDatasetTitle_eng=Rivers\n"
                      "[OVERVIEW]\nContentDate=20010203;20050101,20061231\n"
                      "[OVERVIEW:ASPECTES_TECNICS]\nUbicacioAlternativa=\ncomment1=Primera\ncomment2=Segona\n"
                      "[EXTENT]\nMinX=10\nMaxX=20\nMinY=30\nMaxY=40\ntoler_env=0.5\n" +
                          std::string(SIST_REF));
    ASSERT_EQ(0u, Llegeix("rius.pnt")) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_STREQ("rius_00001", llegit->FileIdentifier);
    // An empty code is the identifier.
    EXPECT_STREQ("rius_00001", llegit->Identificacio.codi.code);
    EXPECT_STREQ("kx.example", llegit->Identificacio.codi.codeSpace);
    EXPECT_STREQ("Rius", llegit->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("Rivers", llegit->Identificacio.DatasetTitle[1]);
    EXPECT_EQ(0, llegit->Identificacio.DocumentalDatasetTitle);
    EXPECT_EQ(NIVELL_JERARQUIC_CAPA, llegit->hierarchyLevel);
    EXPECT_EQ('T', llegit->DescripcioGeneral.objects);
    const ASPECTES_TECNICS_MD &a = llegit->DescripcioGeneral.AspectesTecnics;
    EXPECT_EQ(1, a.TipusEstructura);
    // Present and empty gives an empty text; absent gives none.
    ASSERT_NE(nullptr, a.UbicacioAlternativa);
    EXPECT_STREQ("", a.UbicacioAlternativa);
    EXPECT_EQ(nullptr, a.BaseAlternativa);
    ASSERT_NE(nullptr, a.comment.text[0]);
    // The numbered comment keys are joined in order into one text, each followed by CR LF, the
    // last one included.
    EXPECT_STREQ("Primera\r\nSegona\r\n", a.comment.text[0]);
    const AMBIT &ambit = llegit->Ambit;
    EXPECT_EQ(10, ambit.EXTENT.MinX);
    EXPECT_EQ(20, ambit.EXTENT.MaxX);
    EXPECT_EQ(30, ambit.EXTENT.MinY);
    EXPECT_EQ(40, ambit.EXTENT.MaxY);
    // Level 0 goes with an extent written in the ".rel" itself. One taken from the header of the
    // vector file is marked 5 in the polygon test below.
    EXPECT_EQ(0, ambit.NivellJerarquicEXTENT);
    EXPECT_EQ(0.5, ambit.toler_env);
    ASSERT_EQ(2u, ambit.nContentDate);
    EXPECT_EQ(2001, ambit.ContentDate[0].inici.any);
    EXPECT_EQ(2, ambit.ContentDate[0].inici.mes);
    EXPECT_EQ(2005, ambit.ContentDate[1].inici.any);
    EXPECT_EQ(2006, ambit.ContentDate[1].fi.any);
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, llegit->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
    // The unit is not among the keys written above. It follows from the reference system's
    // identifier.
    EXPECT_STREQ("m", llegit->SistRefHoritzontal.unitats);
    EXPECT_EQ(TAULA_BD_DBF, llegit->TaulaBD.tipus);
    ASSERT_NE(nullptr, llegit->TaulaBD.taula);
}

TEST_F(LectorVectorTest, ReadingFlagsLeaveOutTablesDatesAndTheSecondLevel)
{
    // One ".rel" is read twice, first with parts left out and then with them. The second reading
    // shows that the empty fields of the first come from the flags and not from the file.
    Capa("riusT.rel", "[OVERVIEW]\nContentDate=2001\npurpose=Prova\n" + std::string(SIST_REF));
    ASSERT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_SENSE_DATES_NIVELL2));
    EXPECT_EQ(TAULA_BD_BUIDA, llegit->TaulaBD.tipus);
    EXPECT_EQ(0u, llegit->Ambit.nContentDate);
    EXPECT_EQ(nullptr, llegit->DescripcioGeneral.purpose.text[0]);
    EXPECT_EQ(nullptr, llegit->SistRefHoritzontal.SistemaReferencia);
    // The reference-system object is built on request.
    ASSERT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_CREA_SIST_REF));
    EXPECT_NE(nullptr, llegit->SistRefHoritzontal.SistemaReferencia);
    EXPECT_EQ(1u, llegit->Ambit.nContentDate);
    ASSERT_NE(nullptr, llegit->DescripcioGeneral.purpose.text[0]);
    // A blank identifier gets one made from the file's name; ContentDate empty gives no date.
    Capa("lacsT.rel", "[OVERVIEW]\nContentDate=\n" + std::string(SIST_REF));
    ASSERT_EQ(0u, Llegeix("lacs.pnt"));
    EXPECT_EQ(0u, llegit->Ambit.nContentDate);
    EXPECT_EQ(0, strncmp(llegit->FileIdentifier, "lacsT_", 6)) << llegit->FileIdentifier;
    // The made identifier is the name of the ".rel" without its extension, an underscore and five
    // more characters: 6 + 5 = 11.
    EXPECT_EQ(11u, strlen(llegit->FileIdentifier));
}

// Points refuse a maximum below the minimum, while polygons refuse an equal one too. The message
// for X is the same for both kinds, but the one for Y differs between points and polygons.
TEST_F(LectorVectorTest, InvertedExtentsAreReportedForEachKind)
{
    struct CAS
    {
        const char *rel;
        const char *ambit;
        uint32_t mascara;
        uint16_t missatge; // 0 none
    } casos[] = {
        // A point may be a single point; a polygon cannot.
        {"puntsT.rel", "MinX=10\nMaxX=10\nMinY=0\nMaxY=1\n", 0, 0},
        {"puntsT.rel", "MinX=0\nMaxX=1\nMinY=20\nMaxY=5\n", MD_LLEGIDA_NO_USABLE, msg_general::MaxY_menor_MinY_metadades},
        {"puntsT.rel", "MinX=3\nMaxX=1\nMinY=0\nMaxY=5\n", MD_LLEGIDA_NO_USABLE,
         msg_general::MaxX_menor_igual_MinX_metadades},
        {"zonesP.rel", "MinX=10\nMaxX=10\nMinY=0\nMaxY=1\n", MD_LLEGIDA_NO_USABLE,
         msg_general::MaxX_menor_igual_MinX_metadades},
        {"zonesP.rel", "MinX=0\nMaxX=1\nMinY=4\nMaxY=4\n", MD_LLEGIDA_NO_USABLE,
         msg_general::MaxY_menor_igual_MinY_metadades},
    };
    // The polygon cases name zones.arc as their arc source. Without it and its ".rel" they would
    // get a box about the arcs besides the one about the extent.
    EscriuRel("zonesA.rel", Versio() + SIST_REF);
    CreaCapcalera("zones.arc", "ARC", "0, 1, 0, 1");
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        std::string claus = std::string("[EXTENT]\n") + c.ambit;
        // Position 5 is the layer letter because both base names have five letters: "puntsT" gives
        // T and "zonesP" gives P. A new case needs a name of the same length, as the data path
        // below is also cut at 5.
        if (c.rel[5] == 'P') claus += "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=zones.arc\n";
        Capa(c.rel, claus + SIST_REF);
        const std::string dades = std::string(c.rel, 5) + (c.rel[5] == 'P' ? ".pol" : ".pnt");
        EXPECT_EQ(c.mascara, Llegeix(dades)) << c.rel << c.ambit;
        // The whole list is compared, so a second box would fail the case as surely as a wrong
        // text.
        if (c.missatge)
            EXPECT_EQ(std::vector<std::string>{Msg(c.missatge) + " (" + Nom(c.rel) + ")"}, Caixes()) << c.ambit;
        else
            EXPECT_TRUE(Caixes().empty()) << c.ambit;
    }
}

TEST_F(LectorVectorTest, APolygonLayerWithoutExtentTakesTheHeaderOfItsFileAndItsArcsReferenceSystem)
{
    EscriuRel("zonesA.rel", Versio() + SIST_REF);
    CreaCapcalera("zones.arc", "ARC", "0, 1, 0, 1");
    // The bounds are given as MinX, MaxX, MinY, MaxY. The last one is infinite, to see that a
    // single bad bound is emptied while the other three are kept.
    CreaCapcalera("zones.pol", "POL", "100.5, 200.25, -50, float('inf')");
    // ArcSource has no extension and the record must hold the full path of zones.arc. There is no
    // reference system here, so the one found in the record comes from zonesA.rel.
    Capa("zonesP.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=zones\n");
    ASSERT_EQ(0u, Llegeix("zones.pol")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ('P', llegit->DescripcioGeneral.objects);
    EXPECT_EQ(Nom("zones.arc"), llegit->DescripcioGeneral.AspectesTecnics.ArcSource);
    const ENVOLUPANT &e = llegit->Ambit.EXTENT;
    EXPECT_EQ(100.5, e.MinX);
    EXPECT_EQ(200.25, e.MaxX);
    EXPECT_EQ(-50, e.MinY);
    // A bound that is not finite is no bound.
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, e.MaxY);
    // Tells that the extent came from the header of the vector file, where one given by [EXTENT]
    // leaves 0.
    EXPECT_EQ(5, llegit->Ambit.NivellJerarquicEXTENT);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
}

TEST_F(LectorVectorTest, AShortVectorHeaderIsReportedAndNotReadPast)
{
    // The extra argument makes this header shorter than those of the other tests, so the bounds
    // cannot be read whole.
    CreaCapcalera("rius.pnt", "PNT", "1, 2, 3, 4", 30);
    Capa("riusT.rel", SIST_REF);
    // A warning and not a refusal: the record is still delivered, with its extent empty. An empty
    // extent holds VALOR_ENVOLUPANT_BUIT as minimum and its negative as maximum, so it is
    // inverted.
    EXPECT_EQ(MD_LLEGIDA_AVIS, Llegeix("rius.pnt"));
    EXPECT_TRUE(CaixaAmb(FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("rius.pnt"))))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MinX);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MaxY);
    // Level 0 is also what remains when no extent was found, so it does not prove that [EXTENT]
    // was there.
    EXPECT_EQ(0, llegit->Ambit.NivellJerarquicEXTENT);
    // Without a data file the extent stays empty and nothing is said.
    KxGravadoraBuida();
    Capa("llacsT.rel", SIST_REF);
    EXPECT_EQ(0u, Llegeix("llacs.pnt"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MinX);
}

TEST_F(LectorVectorTest, PolygonsWithoutAUsableArcSourceAreNotUsable)
{
    // Two ways to lack arcs: the key is missing, and the message then shows an empty value, or it
    // names a file that does not exist. The extent is given and valid in both, so the arc source
    // is the one cause of the box.
    struct CAS
    {
        const char *claus;
        std::string caixa;
    } casos[] = {
        {"", FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", "ArcSource",
                             "OVERVIEW:ASPECTES_TECNICS", Nom("zonesP.rel"))},
        {"[OVERVIEW:ASPECTES_TECNICS]\nArcSource=cap.arc\n",
         FormataMissatge(msg_general::No_puc_obrir_s, Nom("cap.arc"))},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        Capa("zonesP.rel", std::string(c.claus) + "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n");
        EXPECT_EQ(MD_LLEGIDA_NO_USABLE, Llegeix("zones.pol")) << c.claus;
        EXPECT_EQ(std::vector<std::string>{c.caixa}, Caixes());
        // The record is filled in although the mask calls it unusable, and its reference system
        // falls back to a local one.
        EXPECT_EQ(SIST_REF_LOCAL, llegit->SistRefHoritzontal.HorizontalSystemDefinition);
    }
}

TEST_F(LectorVectorTest, NodesTakeTheReferenceSystemOfTheirArcs)
{
    // The nodes declare "plane" in their own ".rel", yet the system of the arcs must win. No key
    // names the arcs: xarxaN.rel and xarxaA.rel are tied by their shared base name.
    EscriuRel("xarxaA.rel", Versio() + SIST_REF);
    Capa("xarxaN.rel", "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n"
                       "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=plane\n");
    ASSERT_EQ(0u, Llegeix("xarxa.nod")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ('N', llegit->DescripcioGeneral.objects);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
}

TEST_F(LectorVectorTest, CycledPolygonFilesOfArcsGetTheirExtension)
{
    fs::create_directories(dir / "altres");
    // The numbering jumps from 2 to 4, and the list ends at the first missing number, so "perdut"
    // is not taken and the count is 2. "zones" gains ".pol", while "illes.pol" keeps the extension
    // it has.
    Capa("xarxaA.rel", "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=zones\nCiclat2=altres\\illes.pol\nCiclat4=perdut\n"
                       "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n" +
                           std::string(SIST_REF));
    ASSERT_EQ(0u, Llegeix("xarxa.arc")) << ::testing::PrintToString(Caixes());
    const ASPECTES_TECNICS_MD &a = llegit->DescripcioGeneral.AspectesTecnics;
    ASSERT_EQ(2u, a.nCiclat);
    EXPECT_EQ(Nom("zones.pol"), a.Ciclat[0]);
    EXPECT_EQ(Nom("altres/illes.pol"), a.Ciclat[1]);
    // An empty key ends the list with its message.
    KxGravadoraBuida();
    // Ciclat2 is present but empty here and ends the list just as a missing key does: one file is
    // kept, the mask is 0 and no box is shown.
    Capa("xarxaA.rel", "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=zones\nCiclat2=\n"
                       "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n" +
                           std::string(SIST_REF));
    ASSERT_EQ(0u, Llegeix("xarxa.arc"));
    EXPECT_EQ(1u, llegit->DescripcioGeneral.AspectesTecnics.nCiclat);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}
} // namespace
