// The SPOT DIMAP import: a complete SPOT 5 HRG document checked field by field (and against
// xmllint's reading of the same document and GDAL's DIMAP driver), the variants of the
// document that stop the import or give reports, the lookup of the document beside an image,
// and documents that try to reach outside their file.
#include "formats_fixture.h"

#include "docrel/band_description.h"
#include "docrel/process_registration.h"
#include "formats/spot_dimap.h"
#include "formats/tiff_metadata.h"
#include "general/xml_document.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cmath>
#include <functional>

using namespace kxformats;

namespace
{
// A complete document of a four-band SPOT 5 HRG scene of 20 by 10 cells.
const char *const DocumentComplet = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Dimap_Document name="scene.dim">
  <Metadata_Id>
    <METADATA_FORMAT version="1.1">DIMAP</METADATA_FORMAT>
    <METADATA_PROFILE>SPOTSCENE_1A</METADATA_PROFILE>
  </Metadata_Id>
  <Dataset_Id>
    <DATASET_NAME>SCENE 5 046-263 03/05/12 10:52:26 2 T</DATASET_NAME>
    <COPYRIGHT>Copyright CNES 2003</COPYRIGHT>
  </Dataset_Id>
  <Dataset_Frame>
    <Vertex><FRAME_LON>2.1</FRAME_LON><FRAME_LAT>41.5</FRAME_LAT></Vertex>
    <Scene_Center><FRAME_LON>2.3519</FRAME_LON><FRAME_LAT>41.3869</FRAME_LAT><FRAME_ROW>5</FRAME_ROW></Scene_Center>
    <SCENE_ORIENTATION>11.5</SCENE_ORIENTATION>
  </Dataset_Frame>
  <Coordinate_Reference_System>
    <GEO_TABLES version="5.2">EPSG</GEO_TABLES>
    <Horizontal_CS><HORIZONTAL_CS_TYPE>PROJECTED</HORIZONTAL_CS_TYPE><HORIZONTAL_CS_CODE>epsg:32631</HORIZONTAL_CS_CODE></Horizontal_CS>
  </Coordinate_Reference_System>
  <Production>
    <DATASET_PRODUCER_NAME>SPOT IMAGE</DATASET_PRODUCER_NAME>
    <DATASET_PRODUCER_URL href="http://www.spotimage.fr"/>
    <DATASET_PRODUCTION_DATE>2003-05-14T09:30:12.000000</DATASET_PRODUCTION_DATE>
    <PRODUCT_TYPE>STANDARD</PRODUCT_TYPE>
    <PRODUCT_INFO>SPOT SCENE 2A</PRODUCT_INFO>
    <JOB_ID>123456</JOB_ID>
    <Production_Facility><SOFTWARE_NAME>ACCESS</SOFTWARE_NAME><SOFTWARE_VERSION>2.4</SOFTWARE_VERSION><PROCESSING_CENTER>TOULOUSE</PROCESSING_CENTER></Production_Facility>
  </Production>
  <Raster_Dimensions><NCOLS>20</NCOLS><NROWS>10</NROWS><NBANDS>4</NBANDS></Raster_Dimensions>
  <Data_Access>
    <DATA_FILE_FORMAT version="6.0">GEOTIFF</DATA_FILE_FORMAT>
    <Data_File><DATA_FILE_PATH href="scene.tif"/></Data_File>
  </Data_Access>
  <Image_Display>
    <Band_Display_Order><RED_CHANNEL>3</RED_CHANNEL><GREEN_CHANNEL>2</GREEN_CHANNEL><BLUE_CHANNEL>1</BLUE_CHANNEL></Band_Display_Order>
    <Special_Value><SPECIAL_VALUE_INDEX>0</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT></Special_Value>
    <Special_Value><SPECIAL_VALUE_INDEX>255</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>SATURATED</SPECIAL_VALUE_TEXT></Special_Value>
  </Image_Display>
  <Image_Interpretation>
    <Spectral_Band_Info><BAND_INDEX>1</BAND_INDEX><BAND_DESCRIPTION>XS1</BAND_DESCRIPTION><PHYSICAL_BIAS>0.5</PHYSICAL_BIAS><PHYSICAL_GAIN>1.25</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
    <Spectral_Band_Info><BAND_INDEX>2</BAND_INDEX><BAND_DESCRIPTION>XS2</BAND_DESCRIPTION><PHYSICAL_BIAS>0</PHYSICAL_BIAS><PHYSICAL_GAIN>1.6</PHYSICAL_GAIN><PHYSICAL_UNIT>EQUIVALENT RADIANCE (W.M-2.SR-1.UM-1)</PHYSICAL_UNIT></Spectral_Band_Info>
    <Spectral_Band_Info><BAND_INDEX>3</BAND_INDEX><BAND_DESCRIPTION>XS3</BAND_DESCRIPTION><PHYSICAL_BIAS>-1.5</PHYSICAL_BIAS><PHYSICAL_GAIN>2</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
    <Spectral_Band_Info><BAND_INDEX>4</BAND_INDEX><BAND_DESCRIPTION>SWIR</BAND_DESCRIPTION><PHYSICAL_BIAS>0.25</PHYSICAL_BIAS><PHYSICAL_GAIN>8</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
  </Image_Interpretation>
  <Dataset_Sources>
    <Source_Information>
      <Scene_Source>
        <GRID_REFERENCE>046263</GRID_REFERENCE>
        <IMAGING_DATE>2003-05-12</IMAGING_DATE>
        <IMAGING_TIME>10:52:26</IMAGING_TIME>
        <MISSION>SPOT</MISSION>
        <MISSION_INDEX>5</MISSION_INDEX>
        <INSTRUMENT>HRG</INSTRUMENT>
        <INSTRUMENT_INDEX>1</INSTRUMENT_INDEX>
        <INCIDENCE_ANGLE>-3.25</INCIDENCE_ANGLE>
        <VIEWING_ANGLE unit="deg">12.5</VIEWING_ANGLE>
        <SUN_AZIMUTH unit="deg">145.2</SUN_AZIMUTH>
        <SUN_ELEVATION unit="deg">63.1</SUN_ELEVATION>
      </Scene_Source>
    </Source_Information>
  </Dataset_Sources>
  <Data_Processing>
    <PROCESSING_LEVEL>1A</PROCESSING_LEVEL>
    <GEOMETRIC_PROCESSING>SYSTEM</GEOMETRIC_PROCESSING>
    <RADIOMETRIC_PROCESSING>SYSTEM</RADIOMETRIC_PROCESSING>
    <SPECTRAL_PROCESSING>NONE</SPECTRAL_PROCESSING>
  </Data_Processing>
  <Data_Strip>
    <Ephemeris>
      <SATELLITE_ALTITUDE>822000</SATELLITE_ALTITUDE>
      <NADIR_LAT>41.2</NADIR_LAT>
      <NADIR_LON>2.4</NADIR_LON>
    </Ephemeris>
  </Data_Strip>
</Dimap_Document>
)";

// Replaces the first occurrence of `de` (which must be there) by `a`.
std::string Canvia(std::string text, const std::string &de, const std::string &a)
{
    // Only the first match changes, so an edit aimed at a later element must include enough
    // neighbouring text to be unique. A miss is recorded as a failure but the text comes back
    // unchanged, and the variant then runs on the unedited document.
    size_t p = text.find(de);
    // ADD_FAILURE is used because the fatal ASSERT macros need a function that returns void.
    if (p == std::string::npos) ADD_FAILURE() << "not in the document: " << de;
    return p == std::string::npos ? text : text.replace(p, de.size(), a);
}

// The element with its content removed (first occurrence).
std::string Treu(const std::string &text, const std::string &element)
{
    // The opening tag is searched without its closing bracket so that tags with attributes match
    // too. A longer name with the same beginning would also match if it came first: "Production"
    // works because it stands before "Production_Facility".
    size_t a = text.find("<" + element);
    size_t b = text.find("</" + element + ">", a);
    // When the opening tag is absent, a is npos and the second search, starting from there, gives
    // npos as well.
    if (a == std::string::npos || b == std::string::npos)
    {
        ADD_FAILURE() << "no element " << element;
        return text;
    }
    // The 3 counts the "</" and ">" around the closing name. For "<NCOLS>20</NCOLS>" with a = 0, b
    // is 9, so the length erased is 9 + 5 + 3 - 0 = 17, the whole element.
    std::string r = text;
    return r.erase(a, b + element.size() + 3 - a);
}

// The element with its content written twice (first occurrence).
std::string Duplica(const std::string &text, const std::string &element)
{
    // The element must be in the text and have a separate closing tag, since the positions are
    // used without a check. A self-closing element has to be doubled with Canvia instead.
    size_t a = text.find("<" + element);
    size_t b = text.find("</" + element + ">", a);
    std::string e = text.substr(a, b + element.size() + 3 - a);
    std::string r = text;
    // The copy goes in just before the original, so a later Canvia on the result changes the first
    // of the two and leaves the second as it was.
    return r.insert(a, e);
}

// Holds one metadata record per test and the helpers that import a document into it and compose
// the message texts expected in the boxes. Importa writes the document, empties the recorded boxes
// and runs the import; the tests then look at the record through the short accessors. The members
// are public because the checks of the variants are lambdas that receive the fixture by pointer.
class SpotDimapTest : public FormatsTest
{
  public:
    // Owned by the fixture: NouRegistre and TearDown free it. Null means that no record has been
    // prepared, and Importa then makes the default one.
    METADADES_CAPA *rec = nullptr;

    void SetUp() override
    {
        // The base fixture comes first because the helpers work in its folder. The two resets keep
        // one test's import and process numbering from depending on the test that ran before it.
        FormatsTest::SetUp();
        ReiniciaImportacioSpot();
        ReiniciaRegistreProces();
    }
    void TearDown() override
    {
        // The record is released before the base fixture is torn down, and the pointer is cleared
        // so that nothing can free it twice.
        AlliberaMetaDades(rec);
        rec = nullptr;
        ReiniciaImportacioSpot();
        FormatsTest::TearDown();
    }

    // A four-band byte record of 20 by 10 cells, as an image import makes it.
    void NouRegistre(uint32_t bandes = 4, int32_t columnes = 20, int32_t files = 10)
    {
        // The previous record is freed here, so a test may call this repeatedly to start again
        // from an unfilled one.
        AlliberaMetaDades(rec);
        // The default sizes are those the complete document declares in NCOLS, NROWS and NBANDS.
        // Other sizes make the import stop at its comparison of dimensions.
        rec = CreaMDImatge(1, nullptr, nullptr, bandes, Nom("scene.tif").c_str(), columnes, files, 1, 15,
                           nullptr);
        // This returns only from the helper, before Descriu would go through a null record; the
        // calling test carries on.
        ASSERT_NE(nullptr, rec);
        Descriu();
    }
    // The bands described, as a ".rel" describes them: the import renames only described bands.
    void Descriu()
    {
        // The descriptors are numbered from 1, so band index 3 is "Canal 4". Checks such as "Canal
        // 4 (SWIR)" rely on this text to show that a descriptor was extended and not replaced.
        for (uint32_t i = 0; i < Bandes()->n_bandes; i++)
            snprintf(B(i)->descriptor[0], sizeof B(i)->descriptor[0], "Canal %u", i + 1);
    }
    // Gives the import's own result: the tests expect 0 when it went through and 1 when it
    // stopped.
    int Importa(const std::string &document, const std::string &fitxer = "scene.dim")
    {
        // A record made beforehand is kept, which lets a test choose the number of bands or blank
        // the descriptors before importing.
        if (!rec) NouRegistre();
        kxsuport::ProvaAmbMissatges::Escriu(dir / fitxer, document);
        // Emptied right before the import, so the boxes seen afterwards come from it alone.
        KxGravadoraBuida();
        return OmpleMDDesDeXMLSpot(Nom(fitxer).c_str(), rec);
    }
    // The record must exist and be a raster one, since the table pointer is cast without a check.
    CONJUNT_BANDES *Bandes() const { return static_cast<CONJUNT_BANDES *>(rec->TaulaBD.taula); }
    // The index counts from 0 and is not checked; the pointer is valid only as long as the record
    // is.
    BANDA_RASTER *B(uint32_t i) const { return &Bandes()->bandes[i]; }
    // Null until an import has filled the platform, which several checks use as the sign that
    // nothing was read.
    PLATAFORMA_INSTRUMENT *Pl() const { return rec->DescripcioGeneral.AspectesTecnics.PlataformaInstrument; }
    std::string Comentari() const
    {
        // A record without remarks may hold a null text; it is turned into an empty string so that
        // the checks can search it directly.
        const char *t = rec->DescripcioGeneral.AspectesTecnics.comment.text[0];
        return t ? t : "";
    }
    std::string Titol() const { return rec->Identificacio.DatasetTitle[0]; }
    const NIVELL_LLINATGE &Llinatge() const { return rec->Qualitat.llinatge.nivell; }
    // A part of a box's text is enough, so expectations can leave out the heading or the path
    // around the words that matter.
    bool HiHaCaixaAmb(const std::string &tros) const
    {
        for (const std::string &c : Caixes())
            if (c.find(tros) != std::string::npos) return true;
        return false;
    }
    static std::string M(uint16_t n) { return DonaTextMissatge(n); }
    std::string Falta(const std::string &cami) const
    {
        // The expected text has two lines: the heading with the document's full path, then the
        // element that must exist. The path is fixed to "scene.dim", so this and the two helpers
        // below fit only imports under that name.
        return FormataMissatge(msg_general::Contingut_inesperat_document_XML_s, Nom("scene.dim")) + "\n" +
               FormataMissatge(msg_general::Element_de_nom_s_ha_existir, cami);
    }
    std::string Repetit(const std::string &cami) const
    {
        // Same heading, but here the import goes on with the first of the repeated elements, and
        // the added sentence says so.
        return FormataMissatge(msg_general::Contingut_inesperat_document_XML_s, Nom("scene.dim")) + "\n" +
               FormataMissatge(msg_general::Element_de_nom_s_no_pot_repetir, cami) + " " +
               M(msg_general::Es_llegeix_nomes_el_primer);
    }
    std::string Mes(const std::string &cami, int n) const
    {
        // The limit n appears twice in the text: as the number allowed and as the number of
        // elements that are read.
        return FormataMissatge(msg_general::Contingut_inesperat_document_XML_s, Nom("scene.dim")) + "\n" +
               FormataMissatge(msg_general::Element_de_nom_s_no_mes_de_d_vegades, cami, n) + " " +
               FormataMissatge(msg_general::Es_llegeixen_nomes_els_d_primers, n);
    }
    // The first value xmllint gives for an XPath expression on a file.
    std::string XmlLint(const std::string &fitxer, const std::string &xpath) const
    {
        // The network is switched off, so the answer depends on the local file alone.
        std::string r = Eina({"xmllint", "--nonet", "--xpath", xpath, P(fitxer)});
        // The tool ends its output with a line break, which would make every comparison with a
        // plain value fail.
        while (!r.empty() && r.back() == '\n')
            r.pop_back();
        return r;
    }
};

// Follows the whole route of a real image: a TIFF made by GDAL is read into the record, the
// document is put beside it, and the search for the document does the import and the band swap.
// The second half repeats key values through xmllint, so the expectations do not rest on this
// code's own XML reading.
TEST_F(SpotDimapTest, ACompleteSpot5DocumentFillsTheRecord)
{
    GdalCrea("scene.tif", {"-outsize", "20", "10", "-bands", "4", "-ot", "Byte"});
    // The record comes from the TIFF reader here and not from NouRegistre; the fixture owns and
    // frees it all the same.
    ASSERT_EQ(0, LlegeixMDImatgeTIFF(Nom("scene.tif").c_str(), &rec));
    // Must come before the import, because bands without a descriptor keep their names and cell
    // sizes.
    Descriu();
    kxsuport::ProvaAmbMissatges::Escriu(dir / "scene.dim", DocumentComplet);
    KxGravadoraBuida();
    // No document is passed, so "scene.dim" has to be found from the image's name.
    EXPECT_EQ(0, CercaMetadadesDimTIFF(rec, Nom("scene.tif").c_str(), nullptr));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // Fatal, because every check below goes through this pointer.
    ASSERT_NE(nullptr, Pl());
    EXPECT_STREQ("SPOT", Pl()->PlatformShortName);
    EXPECT_STREQ("Satellite Pour l'Observation de la Terre", Pl()->PlatformFullName);
    // Serial, path and row are cut from fixed places of "SCENE 5 046-263 ...": character 7 is "5",
    // characters 9 to 11 are "046" and 13 to 15 are "263".
    EXPECT_STREQ("5", Pl()->PlatformSerialIdentifier);
    EXPECT_STREQ("SPOT-5", Pl()->MissionName);
    EXPECT_STREQ("046", Pl()->PathNumber);
    EXPECT_STREQ("263", Pl()->RowNumber);
    EXPECT_STREQ("HRG", Pl()->InstrumentShortName);
    // The record's texts are in Latin-1, one byte per accented letter, which is why they are
    // written as byte escapes.
    EXPECT_STREQ("Haute R\xE9solution G\xE9om\xE9trique", Pl()->InstrumentFullName);
    // Element 0 comes from SCENE_ORIENTATION and element 2 from INCIDENCE_ANGLE. Each is read on
    // its own, so one can be missing while the other is filled.
    EXPECT_DOUBLE_EQ(11.5, Pl()->InstrumentAttitude_deg[0]);
    EXPECT_DOUBLE_EQ(-3.25, Pl()->InstrumentAttitude_deg[2]);
    // The order is longitude, latitude, altitude, although the document gives the altitude first
    // and the latitude before the longitude.
    EXPECT_DOUBLE_EQ(2.4, Pl()->InstrumentPosition[0]);
    EXPECT_DOUBLE_EQ(41.2, Pl()->InstrumentPosition[1]);
    EXPECT_DOUBLE_EQ(822000, Pl()->InstrumentPosition[2]);
    // The position carries the same horizontal system as the record. The scene centre below is the
    // document's decimal degrees in minutes and seconds: 0.3519 degrees are 21.114 minutes, and
    // 0.114 minutes are 6.84 seconds.
    EXPECT_STREQ(rec->SistRefHoritzontal.HorizontalSystemIdentifier,
                 Pl()->InstrumentPosition_SRH.HorizontalSystemIdentifier);
    // The EPSG code becomes the suite's official identifier of the system.
    EXPECT_STREQ("long:    2\xB0 21'  6.84'' lat:  41\xB0 23' 12.84'' (UTM-31N-WGS84)",
                 rec->Ambit.CentreEscenaNominal);
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, rec->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("UTM-31N-WGS84", rec->SistRefHoritzontal.HorizontalSystemIdentifier);
    // The document writes the prefix in lower case, so the identifier found above also shows that
    // the code is understood in that form.
    EXPECT_EQ("epsg:32631", XmlLint("scene.dim", "string((//HORIZONTAL_CS_CODE)[1])"));
    EXPECT_TRUE(rec->Identificacio.topicCategory.presencia & (1u << 9));
    // The title joins the mission name, the instrument, the date with the day first, and the path
    // and row. Missing parts leave their gaps or drop their bracket, as the variants below show.
    EXPECT_EQ("Image SPOT-5 HRG  [12-05-2003 10:52:26 (UTC)]  [orbit:046-263]", Titol());

    // Bands, after bands 0 and 2 were swapped with their names kept in place.
    ASSERT_EQ(4u, Bandes()->n_bandes);
    // Names and descriptors follow from the instrument and the band code; they replace the "Canal
    // n" texts set by Descriu.
    const char *noms[] = {"1-G", "2-R", "3-IRp", "4-IRm"};
    const char *descriptors[] = {"Band 1 [green 0.500-0.590 \xB5m]", "Band 2 [red 0.610-0.680 \xB5m]",
                                 "Band 3 [near infrared 0.780-0.890 \xB5m]",
                                 "Band 4 [medium infrared 1.580-1.750 \xB5m]"};
    // Gains and offsets are copied from the document in band order. The cell sizes are not in the
    // document: with the HRG the SWIR band has 20 and the others 10.
    const double guanys[] = {1.25, 1.6, 2, 8}, biaixos[] = {0.5, 0, -1.5, 0.25}, cella[] = {10, 10, 10, 20};
    // The swap exchanges channels 0 and 2 but not the names, so the band called "1-G" reads
    // channel 2 and "3-IRp" reads channel 0.
    const uint32_t canals[] = {2, 1, 0, 3};
    for (uint32_t i = 0; i < 4; i++)
    {
        SCOPED_TRACE(i);
        BANDA_RASTER *b = B(i);
        EXPECT_STREQ(noms[i], b->NomCamp);
        EXPECT_EQ(canals[i], b->canal);
        EXPECT_STREQ(descriptors[i], b->descriptor[0]);
        EXPECT_STREQ("DN", b->unitats);
        // The NODATA value is the index of the Special_Value whose text is NODATA, and it is given
        // to all four bands.
        EXPECT_EQ(1, b->TeNODATA);
        EXPECT_EQ(0.0, b->ValorNODATA);
        // The range leaves out the NODATA value: with 0 reserved it starts at 1. The saturated
        // value 255 stays inside it and is only mentioned in the remarks.
        EXPECT_EQ(1.0, b->estadistiques.minim);
        EXPECT_EQ(255.0, b->estadistiques.maxim);
        EXPECT_EQ(cella[i], b->resolution);
        // The dataset name and the source give the same moment, so a single date is kept. When
        // they differ there are two, as in the SEGMENT variant.
        ASSERT_EQ(1u, b->ambit.nContentDate);
        const DATA_HORA &d = b->ambit.ContentDate[0].inici;
        // Whole vectors are compared so that a failure prints the complete date and not just one
        // field.
        EXPECT_EQ((std::vector<int>{2003, 5, 12, 10, 52, 26, 0, TIPUS_DH_UTC}),
                  (std::vector<int>{d.any, d.mes, d.dia, d.hora, d.minut, d.segon, d.centesimes, d.tipus}));
        const DESCRIPCIO_BANDA *db = b->DescripcioBanda;
        ASSERT_NE(nullptr, db);
        // The document's gain divides the cell value, so the stored factor is its inverse. For
        // band 1 that is 1 / 1.25 = 0.8 with offset 0.5, and the cell range 1 to 255 gives
        // radiances from 1.3 to 204.5.
        EXPECT_DOUBLE_EQ(1 / guanys[i], db->DN2L_ScaleFactorCoefficient);
        EXPECT_DOUBLE_EQ(biaixos[i], db->DN2L_OffsetCoefficient);
        EXPECT_DOUBLE_EQ(biaixos[i] + 1 / guanys[i], db->MinL);
        EXPECT_DOUBLE_EQ(biaixos[i] + 255 / guanys[i], db->MaxL);
        // Band 2 writes its unit in capitals and the others in mixed case; both forms must end as
        // the same unit.
        EXPECT_STREQ("W/(m\xB2*sr*\xB5m)", db->unitatsL);
        EXPECT_STREQ("\xB5m", db->unitatsWavelength);
        EXPECT_EQ(8, db->BitsPerValue);
        EXPECT_EQ(255, db->ToneGradation);
        EXPECT_EQ(3, db->CalibRadiom);
    }

    // Remarks: copyright, display order, the saturated value, the angles with their units.
    for (const char *linia :
         {"Copyright CNES 2003\r\n", "Band Display Order: R: 3, G: 2, B: 1\r\n",
          "Special_Value: SATURATED=255\r\n", "Source_Information:Scene_Source:VIEWING_ANGLE: 12.5 deg\r\n",
          "Source_Information:Scene_Source:SUN_AZIMUTH: 145.2 deg\r\n",
          "Source_Information:Scene_Source:SUN_ELEVATION: 63.1 deg\r\n"})
        EXPECT_NE(std::string::npos, Comentari().find(linia)) << linia << " in " << Comentari();

    // Lineage: the production process, then the import itself.
    ASSERT_EQ(2u, Llinatge().nProcessos);
    // The production process is stored first and the import's own entry last, so the index tells
    // them apart.
    const PROCES_LLINATGE &p = Llinatge().proces[0];
    // The parts are in the import's order, not the document's, where PRODUCT_TYPE comes first.
    EXPECT_STREQ("Production: PRODUCT_INFO=SPOT SCENE 2A. JOB_ID=123456. PRODUCT_TYPE=STANDARD.", p.purpose);
    // Two places of the document meet in this text: the software from Production_Facility and the
    // levels from Data_Processing.
    EXPECT_STREQ("Software: Name=ACCESS. Version=2.4. PROCESSING_LEVEL= 1A. GEOMETRIC_PROCESSING= SYSTEM. "
                 "RADIOMETRIC_PROCESSING= SYSTEM. SPECTRAL_PROCESSING= NONE.",
                 p.history);
    // The production date has a fraction of a second in the document; the fields compared stop at
    // the seconds.
    EXPECT_EQ((std::vector<int>{2003, 5, 14, 9, 30, 12}),
              (std::vector<int>{p.date.inici.any, p.date.inici.mes, p.date.inici.dia, p.date.inici.hora,
                                p.date.inici.minut, p.date.inici.segon}));
    ASSERT_EQ(1u, p.nOrganismes);
    // The organisation is put together from three elements: the producer's name, its URL, and the
    // processing centre, which becomes the position name.
    EXPECT_EQ(ROL_RESPONSABLE_PROCESSADOR, p.organisme[0].rol);
    EXPECT_STREQ("SPOT IMAGE", p.organisme[0].OrganisationName);
    EXPECT_STREQ("PROCESSING_CENTER=TOULOUSE", p.organisme[0].PositionName);
    ASSERT_EQ(1u, p.organisme[0].contacte.nOnlineResource);
    EXPECT_STREQ("http://www.spotimage.fr", p.organisme[0].contacte.onlineResource[0].linkage);
    EXPECT_EQ(2, p.organisme[0].contacte.onlineResource[0].function);
    // The import records itself with the full path of the document it read, even though the test
    // never passed that path.
    EXPECT_EQ("OmpleMDDesDeXMLSpot(" + Nom("scene.dim") + ")", Llinatge().proces[1].history);
    EXPECT_EQ(M(msg_general::Importacio_metadades_SPOT_DIMAP), Llinatge().proces[1].purpose);

    // The values as xmllint reads them from the same document.
    const std::vector<std::pair<std::string, std::string>> lints = {
        {"substring(string((//DATASET_NAME)[1]), 7, 1)", Pl()->PlatformSerialIdentifier},
        {"substring(string((//DATASET_NAME)[1]), 9, 3)", Pl()->PathNumber},
        {"substring(string((//DATASET_NAME)[1]), 13, 3)", Pl()->RowNumber},
        {"string((//Scene_Source/INSTRUMENT)[1])", Pl()->InstrumentShortName},
        {"string((//Scene_Source/MISSION)[1])", Pl()->PlatformShortName},
        {"count(//Spectral_Band_Info)", std::to_string(Bandes()->n_bandes)},
        {"string((//NCOLS)[1])", std::to_string(rec->DescripcioGeneral.AspectesTecnics.columns)},
        {"string((//NROWS)[1])", std::to_string(rec->DescripcioGeneral.AspectesTecnics.rows)},
        {"string((//Special_Value[SPECIAL_VALUE_TEXT='NODATA']/SPECIAL_VALUE_INDEX)[1])", "0"},
        {"string((//PRODUCT_INFO)[1])", "SPOT SCENE 2A"},
        {"string((//DATASET_PRODUCER_URL/@href)[1])", p.organisme[0].contacte.onlineResource[0].linkage},
    };
    // XPath counts characters from 1, so substring(..., 9, 3) of the dataset name takes characters
    // 9 to 11, "046", the same places the import uses.
    for (const auto &[xpath, valor] : lints)
        EXPECT_EQ(valor, XmlLint("scene.dim", xpath)) << xpath;
    for (int i = 1; i <= 4; i++)
    {
        // The parentheses make the index count over the whole document; without them it would
        // count within each parent element.
        std::string info = "(//Spectral_Band_Info)[" + std::to_string(i) + "]";
        double g = std::stod(XmlLint("scene.dim", "string(" + info + "/PHYSICAL_GAIN)"));
        double o = std::stod(XmlLint("scene.dim", "string(" + info + "/PHYSICAL_BIAS)"));
        // XPath numbers the elements from 1 and the bands are numbered from 0, hence i - 1.
        EXPECT_DOUBLE_EQ(1 / g, B(i - 1)->DescripcioBanda->DN2L_ScaleFactorCoefficient);
        EXPECT_DOUBLE_EQ(o, B(i - 1)->DescripcioBanda->DN2L_OffsetCoefficient);
    }
}

// Compares the record with what another reader, GDAL's own DIMAP driver, finds in the same file,
// so a value misread in the same way by the test and the import would still show.
TEST_F(SpotDimapTest, GdalsDimapDriverReadsWhatTheRecordHolds)
{
    // The driver opens the raster named in DATA_FILE_PATH, so "scene.tif" has to exist beside the
    // document with matching dimensions.
    GdalCrea("scene.tif", {"-outsize", "20", "10", "-bands", "4", "-ot", "Byte"});
    ASSERT_EQ(0, Importa(DocumentComplet));
    // The script prints the driver, seven values, and then a gain and a bias for each band. None
    // of them contains blanks, so they can be read back one word at a time.
    std::istringstream g(Python(
        "import json, subprocess\nj = json.loads(subprocess.run(['gdalinfo', '-json', " +
        Literal(P("scene.dim")) +
        "], capture_output=True).stdout)\nm = j['metadata']['']\nprint(j['driverShortName'])\n"
        "for k in ['MISSION', 'MISSION_INDEX', 'INSTRUMENT', 'IMAGING_DATE', 'IMAGING_TIME', 'SUN_AZIMUTH', "
        "'SUN_ELEVATION']: print(m[k])\nfor b in j['bands']: print(b['metadata']['']['PHYSICAL_GAIN'], "
        "b['metadata']['']['PHYSICAL_BIAS'])\n"));
    std::string driver, missio, serie, instrument, dia, hora, azimut, elevacio;
    // The order must be the one in which the script prints its keys.
    g >> driver >> missio >> serie >> instrument >> dia >> hora >> azimut >> elevacio;
    EXPECT_EQ("DIMAP", driver);
    EXPECT_EQ(Pl()->PlatformShortName, missio);
    EXPECT_EQ(Pl()->PlatformSerialIdentifier, serie);
    EXPECT_EQ(Pl()->InstrumentShortName, instrument);
    // This is the date of the record as a whole; the complete test looks at the dates of the
    // bands.
    const DATA_HORA &d = rec->Ambit.ContentDate[0].inici;
    char text[32];
    // The date and time are put back into the document's notation, with leading zeros, since the
    // driver returns them as text.
    snprintf(text, sizeof text, "%04d-%02d-%02d", d.any, d.mes, d.dia);
    EXPECT_EQ(text, dia);
    snprintf(text, sizeof text, "%02d:%02d:%02d", d.hora, d.minut, d.segon);
    EXPECT_EQ(text, hora);
    // The angles are kept only as remarks, so they are searched there with the driver's own
    // digits.
    EXPECT_NE(std::string::npos, Comentari().find("SUN_AZIMUTH: " + azimut + " deg"));
    EXPECT_NE(std::string::npos, Comentari().find("SUN_ELEVATION: " + elevacio + " deg"));
    for (uint32_t i = 0; i < 4; i++)
    {
        double guany, biaix;
        // Goes on in the same stream, so the eight words before must all have been read.
        g >> guany >> biaix;
        EXPECT_DOUBLE_EQ(1 / guany, B(i)->DescripcioBanda->DN2L_ScaleFactorCoefficient);
        EXPECT_DOUBLE_EQ(biaix, B(i)->DescripcioBanda->DN2L_OffsetCoefficient);
    }
}

// A variant of the document: its result, the boxes it must show (each a part of a box's text),
// and a check of the record.
struct VARIANT_SPOT
{
    // Shown in the trace of a failure; it has no part in the check.
    const char *nom;
    // Receives the complete document and returns the one to import; it may return it unchanged
    // when the variant lies in the record.
    std::function<std::string(const std::string &)> document;
    int resultat;
    // Full texts or parts of them, or the short forms that the loop below expands. An empty list
    // demands that no box appears at all.
    std::vector<std::string> caixes;
    // Runs after the result and the boxes were compared, while the record of this variant is still
    // alive.
    std::function<void(SpotDimapTest *)> comprova;
    // Four agrees with the document's NBANDS; another number makes the import stop.
    uint32_t bandes = 4;
    // When false, the descriptors are blanked before the import.
    bool descrites = true;
};

// Every variant starts from a new record and changes one thing or a few in the complete document.
// Problems of identity, dimensions or reference tables stop the import with 1; missing, repeated
// or unreadable details are reported and the rest is still imported with 0.
TEST_F(SpotDimapTest, VariantsOfTheDocument)
{
    // For imports that stop at any point: what was filled before the stop may remain. Entries
    // without a history count as empty text, because strstr cannot take a null pointer.
    auto sense_import = [](SpotDimapTest *t)
    {
        // Stopped: neither title nor lineage entry of the import.
        for (uint32_t i = 0; i < t->Llinatge().nProcessos; i++)
            EXPECT_EQ(nullptr, strstr(t->Llinatge().proces[i].history ? t->Llinatge().proces[i].history : "",
                                      "OmpleMDDesDeXMLSpot"));
        EXPECT_EQ(std::string::npos, t->Titol().find("Image"));
    };
    // Stricter than the check above: for documents turned away by their identification, before any
    // field of the record has been written.
    auto intacte = [&](SpotDimapTest *t)
    {
        sense_import(t);
        EXPECT_EQ(nullptr, t->Pl());
        EXPECT_EQ(0u, t->Llinatge().nProcessos);
        EXPECT_EQ("", t->Comentari());
    };
    // The import's entry is the last one, whatever was added before it.
    auto importat = [](SpotDimapTest *t)
    {
        // Fatal, because with no entries nProcessos - 1 would wrap around to a huge index.
        ASSERT_GT(t->Llinatge().nProcessos, 0u);
        // The 20 characters are the function's name and its opening parenthesis; the path that
        // follows is left out of the comparison.
        EXPECT_EQ(0, strncmp("OmpleMDDesDeXMLSpot(",
                             t->Llinatge().proces[t->Llinatge().nProcessos - 1].history, 20));
    };
    const std::string d = DocumentComplet;
    const std::vector<VARIANT_SPOT> variants = {
        {"profile 1B",
         [](const std::string &s) { return Canvia(s, "SPOTSCENE_1A", "SPOTSCENE_1B"); },
         0,
         {},
         importat},
        {"another profile",
         [](const std::string &s) { return Canvia(s, "SPOTSCENE_1A", "SPOTVIEW"); },
         1,
         {"Perfil de metadades \"SPOTVIEW\" no suportat"},
         intacte},
        {"empty profile",
         [](const std::string &s) { return Canvia(s, "SPOTSCENE_1A", ""); },
         1,
         {"Perfil de metadades \"\" no suportat"},
         intacte},
        {"version 2.0",
         [](const std::string &s) { return Canvia(s, "version=\"1.1\"", "version=\"2.0\""); },
         1,
         {"Versi\xF3 del format de metadades \"2.0\" no suportat"},
         intacte},
        {"no version",
         [](const std::string &s) { return Canvia(s, " version=\"1.1\"", ""); },
         0,
         {},
         importat},
        {"not DIMAP",
         [](const std::string &s) { return Canvia(s, ">DIMAP<", ">DIMAPX<"); },
         1,
         {"Format de metadades \"DIMAPX\" no suportat"},
         intacte},
        {"no Metadata_Id",
         [](const std::string &s) { return Treu(s, "Metadata_Id"); },
         1,
         {"Element_de_nom:Metadata_Id"},
         intacte},
        {"two Metadata_Id",
         [](const std::string &s) { return Duplica(s, "Metadata_Id"); },
         0,
         {"Repetit:Metadata_Id"},
         importat},
        {"NCOLS differs",
         [](const std::string &s) { return Canvia(s, "<NCOLS>20", "<NCOLS>21"); },
         1,
         {"Raster_Dimensions:NCOLS documentades (21) diferents a les reals (20)."},
         [&](SpotDimapTest *t)
         {
             sense_import(t);
             // The box's text is also kept as a remark, ended by CR LF. Nothing else is there,
             // which shows that the dimensions are compared before other remarks are written.
             EXPECT_EQ("Raster_Dimensions:NCOLS documentades (21) diferents a les reals (20).\r\n",
                       t->Comentari());
         }},
        {"NROWS one less",
         [](const std::string &s) { return Canvia(s, "<NROWS>10", "<NROWS>9"); },
         1,
         {"Raster_Dimensions:NROWS documentades (9) diferents a les reals (10)."},
         sense_import},
        {"NBANDS differs",
         [](const std::string &s) { return Canvia(s, "<NBANDS>4", "<NBANDS>3"); },
         1,
         {"Raster_Dimensions:NBANDS documentades (3) diferents a les reals (4)."},
         sense_import},
        {"NBANDS in letters",
         [](const std::string &s) { return Canvia(s, "<NBANDS>4", "<NBANDS>four"); },
         0,
         {"Raster_Dimensions:NBANDS documentades (four) format incorrecte."},
         [&](SpotDimapTest *t)
         {
             // A count that is not a number cannot be compared, so it is reported and the import
             // goes on. Position 0 shows that its remark precedes the others.
             importat(t);
             EXPECT_EQ(0u, t->Comentari().find(
                               "Raster_Dimensions:NBANDS documentades (four) format incorrecte.\r\n"));
         }},
        {"no Production",
         [](const std::string &s) { return Treu(s, "Production"); },
         0,
         {"Element_de_nom:Production"},
         [&](SpotDimapTest *t)
         {
             // The entry is still made without Production, because Data_Processing alone gives it
             // a history. What only Production can supply stays unset: purpose, organisation and
             // date.
             ASSERT_EQ(2u, t->Llinatge().nProcessos);
             const PROCES_LLINATGE &p = t->Llinatge().proces[0];
             EXPECT_STREQ(
                 "PROCESSING_LEVEL= 1A. GEOMETRIC_PROCESSING= SYSTEM. RADIOMETRIC_PROCESSING= SYSTEM. "
                 "SPECTRAL_PROCESSING= NONE.",
                 p.history);
             EXPECT_EQ(nullptr, p.purpose);
             EXPECT_EQ(0u, p.nOrganismes);
             // A year of 0 stands for a date that was not filled.
             EXPECT_EQ(0, p.date.inici.any);
         }},
        {"Production_Facility without software",
         [](const std::string &s) { return Treu(Treu(s, "SOFTWARE_NAME"), "SOFTWARE_VERSION"); },
         0,
         {"Element_de_nom:Production:Production_Facility:SOFTWARE_NAME",
          "Element_de_nom:Production:Production_Facility:SOFTWARE_VERSION"},
         [](SpotDimapTest *t)
         {
             // With neither a name nor a version, the "Software:" heading is dropped too and the
             // text begins at the processing level.
             EXPECT_STREQ(
                 "PROCESSING_LEVEL= 1A. GEOMETRIC_PROCESSING= SYSTEM. RADIOMETRIC_PROCESSING= SYSTEM. "
                 "SPECTRAL_PROCESSING= NONE.",
                 t->Llinatge().proces[0].history);
         }},
        {"two DATASET_PRODUCER_URL",
         [](const std::string &s)
         {
             // Written out by hand because the element closes itself and has no closing tag for
             // Duplica to find. The two addresses differ, so the check can tell which one was
             // kept.
             return Canvia(s, "<DATASET_PRODUCER_URL href=\"http://www.spotimage.fr\"/>",
                           "<DATASET_PRODUCER_URL href=\"http://a.example\"/><DATASET_PRODUCER_URL "
                           "href=\"http://b.example\"/>");
         },
         0,
         {"Repetit:Production:DATASET_PRODUCER_URL"},
         [](SpotDimapTest *t)
         {
             const RESPONSABLE &r = t->Llinatge().proces[0].organisme[0];
             // Fatal, because the next line reads the first resource.
             ASSERT_EQ(1u, r.contacte.nOnlineResource);
             EXPECT_STREQ("http://a.example", r.contacte.onlineResource[0].linkage);
         }},
        {"short production date",
         [](const std::string &s) { return Canvia(s, "2003-05-14T09:30:12.000000", "2003-05"); },
         0,
         {},
         [](SpotDimapTest *t) { EXPECT_EQ(0, t->Llinatge().proces[0].date.inici.any); }},
        {"SWIR on HRV",
         [](const std::string &s) { return Canvia(s, ">HRG<", ">HRV<"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // The HRV has no SWIR band: that band keeps its name and cells and gets the code only.
             EXPECT_STREQ("4", t->B(3)->NomCamp);
             // 2.9e+301 is what a numeric field holds when it has been given no usable value; the
             // checks below use it in the same sense.
             EXPECT_EQ(2.9e+301, t->B(3)->DescripcioBanda->MinimumWavelength);
             // The old descriptor is kept and the document's band code is added in parentheses.
             EXPECT_STREQ("Canal 4 (SWIR)", t->B(3)->descriptor[0]);
             // One band unknown to the instrument does not hold back the others, which still take
             // their names. Their cells are 20 here, where the HRG has 10.
             EXPECT_STREQ("Band 1 [green 0.500-0.590 \xB5m]", t->B(0)->descriptor[0]);
             EXPECT_EQ(20.0, t->B(0)->resolution);
         }},
        {"HRS has no band table",
         [](const std::string &s) { return Canvia(s, ">HRG<", ">HRS<"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // Without a table for the instrument even XS1, known for the others, leaves the name
             // alone.
             EXPECT_STREQ("1", t->B(0)->NomCamp);
             // The last six characters are " (XS1)", so only the addition is compared.
             EXPECT_EQ(" (XS1)",
                       std::string(t->B(0)->descriptor[0]).substr(strlen(t->B(0)->descriptor[0]) - 6));
             // The missing table affects the bands alone; the title is still complete.
             EXPECT_EQ("Image SPOT-5 HRS  [12-05-2003 10:52:26 (UTC)]  [orbit:046-263]", t->Titol());
         }},
        {"gain 0",
         [](const std::string &s) { return Canvia(s, "<PHYSICAL_GAIN>1.25", "<PHYSICAL_GAIN>0"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // The factor would be 1 / 0, so it is left unset, and so are both limits, which
             // depend on it. The offset does not and is kept.
             const DESCRIPCIO_BANDA *db = t->B(0)->DescripcioBanda;
             EXPECT_EQ(2.9e+301, db->DN2L_ScaleFactorCoefficient);
             EXPECT_EQ(0.5, db->DN2L_OffsetCoefficient);
             EXPECT_EQ(2.9e+301, db->MinL);
             EXPECT_EQ(2.9e+301, db->MaxL);
             // The rejected gain is noted under the band's new name, so the renaming has taken
             // place by then.
             EXPECT_NE(std::string::npos, t->Comentari().find("Band 1-G: DN2L_ScaleFactorCoefficient=0\r\n"));
             // The next band is not affected: offset 0 and gain 1.6 give 1 / 1.6 = 0.625 for cell
             // value 1.
             EXPECT_DOUBLE_EQ(1 / 1.6, t->B(1)->DescripcioBanda->MinL);
         }},
        {"two Ephemeris",
         [](const std::string &s) { return Duplica(s, "Ephemeris"); },
         0,
         {"Element_de_nom_no_mes:Data_Strip:Ephemeris:3"},
         importat},
        {"Ephemeris without altitude",
         [](const std::string &s) { return Treu(s, "SATELLITE_ALTITUDE"); },
         0,
         {"Element_de_nom:Data_Strip:Ephemeris:SATELLITE_ALTITUDE"},
         [](SpotDimapTest *t)
         {
             // The elements of the ephemeris are independent: the position keeps its longitude
             // when the altitude is missing.
             EXPECT_DOUBLE_EQ(2.4, t->Pl()->InstrumentPosition[0]);
             EXPECT_EQ(2.9e+301, t->Pl()->InstrumentPosition[2]);
         }},
        {"GEO_TABLES 5.1",
         [](const std::string &s) { return Canvia(s, "version=\"5.2\"", "version=\"5.1\""); },
         1,
         {"Versi\xF3 del GEO_TABLES \"5.1\" no suportat"},
         [&](SpotDimapTest *t)
         {
             // The reference tables are checked after the dataset name was read, so the import
             // stops with the platform already filled.
             sense_import(t);
             EXPECT_STREQ("5", t->Pl()->PlatformSerialIdentifier);
         }},
        {"GEO_TABLES WGS84",
         [](const std::string &s) { return Canvia(s, ">EPSG<", ">WGS84<"); },
         1,
         {"GEO_TABLES \"WGS84\" no suportades"},
         sense_import},
        {"two SCENE_ORIENTATION",
         [](const std::string &s) { return Duplica(s, "SCENE_ORIENTATION"); },
         0,
         {"L'element \"Dataset_Frame:SCENE_ORIENTATION\" ha d'existir i no pot estar repetit."},
         [](SpotDimapTest *t) { EXPECT_EQ(2.9e+301, t->Pl()->InstrumentAttitude_deg[0]); }},
        {"three Special_Value",
         [](const std::string &s)
         {
             // Added after the two existing ones, so it is the third and lies beyond the two that
             // are read.
             return Canvia(s, "</Image_Display>",
                           "<Special_Value><SPECIAL_VALUE_INDEX>7</SPECIAL_VALUE_INDEX></Special_Value></"
                           "Image_Display>");
         },
         0,
         {"Element_de_nom_no_mes:Image_Display:Special_Value:2"},
         [](SpotDimapTest *t) { EXPECT_EQ(std::string::npos, t->Comentari().find("Special_Value: 7")); }},
        {"a DATASET_NAME too short",
         [](const std::string &s)
         { return Canvia(s, "SCENE 5 046-263 03/05/12 10:52:26 2 T", "SCENE 5 046-26"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // The mission does not depend on the length of the name.
             EXPECT_STREQ("SPOT", t->Pl()->PlatformShortName);
             // The serial and the date come from the sources instead; no grid.
             EXPECT_STREQ("5", t->Pl()->PlatformSerialIdentifier);
             // A name that cannot be cut into its parts is kept whole as a remark.
             EXPECT_NE(std::string::npos, t->Comentari().find("DATASET_NAME: SCENE 5 046-26\r\n"));
             // The source's GRID_REFERENCE does not fill the path in this case.
             EXPECT_STREQ("", t->Pl()->PathNumber);
             EXPECT_EQ(1u, t->B(0)->ambit.nContentDate);
         }},
        {"SEGMENT name",
         [](const std::string &s) {
             // This form has its serial and date in other places than SCENE names, no grid, and
             // tenths of a second.
             return Canvia(s, "SCENE 5 046-263 03/05/12 10:52:26 2 T",
                           "SEGMENT  4 xxxxxx98/07/01 08:09:10.7");
         },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // The one source's MISSION_INDEX replaces the serial of the name, with a remark.
             EXPECT_STREQ("5", t->Pl()->PlatformSerialIdentifier);
             // The remark keeps the value taken from the name, 4, which would otherwise be lost
             // when the source's 5 replaces it.
             EXPECT_NE(std::string::npos, t->Comentari().find("DATASET_NAME: MISSION_INDEX= 4\r\n"));
             EXPECT_STREQ("", t->Pl()->PathNumber);
             const AMBIT &a = t->B(0)->ambit;
             // The name's date and the source's differ, so both are kept, the name's first.
             ASSERT_EQ(2u, a.nContentDate);
             // The two-digit year 98 becomes 1998, while 03 in the complete document becomes 2003.
             // The ".7" of the seconds is 70 hundredths.
             EXPECT_EQ((std::vector<int>{1998, 7, 1, 8, 9, 10, 70}),
                       (std::vector<int>{a.ContentDate[0].inici.any, a.ContentDate[0].inici.mes,
                                         a.ContentDate[0].inici.dia, a.ContentDate[0].inici.hora,
                                         a.ContentDate[0].inici.minut, a.ContentDate[0].inici.segon,
                                         a.ContentDate[0].inici.centesimes}));
         }},
        {"no DATASET_NAME",
         [](const std::string &s) { return Treu(s, "DATASET_NAME"); },
         0,
         {"Element_de_nom:Dataset_Id:DATASET_NAME"},
         [](SpotDimapTest *t)
         {
             // Without the name no platform is created, although the source does give mission and
             // instrument. The title then has blanks in their place, but still takes the date from
             // the source.
             EXPECT_EQ(nullptr, t->Pl());
             EXPECT_EQ("Image   [12-05-2003 10:52:26 (UTC)]  [orbit:-]", t->Titol());
         }},
        {"mission other than SPOT, no date",
         [](const std::string &s)
         {
             // The three edits touch separate elements, so their order does not matter.
             return Treu(Canvia(Canvia(s, "<MISSION>SPOT<", "<MISSION>SPOT5<"),
                                "SCENE 5 046-263 03/05/12 10:52:26 2 T", "OTHER"),
                         "IMAGING_DATE");
         },
         0,
         {"Element_de_nom:Dataset_Sources:Source_Information:Scene_Source:IMAGING_DATE"},
         [](SpotDimapTest *t)
         {
             // A mission the import does not recognise serves as its own full name.
             EXPECT_STREQ("SPOT5", t->Pl()->PlatformFullName);
             // With no date in the name or the source, the whole date bracket is left out.
             EXPECT_EQ("Image  HRG  [orbit:-]", t->Titol());
             EXPECT_NE(std::string::npos, t->Comentari().find("DATASET_NAME: MISSION= SPOT\r\n"));
         }},
        {"fewer Spectral_Band_Info",
         [](const std::string &s) { return Treu(s, "Spectral_Band_Info"); },
         0,
         {"Element_de_nom_vegades:Image_Interpretation:Spectral_Band_Info:4"},
         [](SpotDimapTest *t) { EXPECT_STREQ("1", t->B(0)->NomCamp); }},
        {"a BAND_INDEX of no band",
         [](const std::string &s) { return Canvia(s, "<BAND_INDEX>1<", "<BAND_INDEX>9<"); },
         0,
         {"Estructura del document XML de metadades incorrecta.\nL'element "
          "\"Image_Interpretation:Spectral_Band_Info:BAND_INDEX\" no es correspon a cap de les bandes "
          "existents."},
         [](SpotDimapTest *t) { EXPECT_EQ(nullptr, t->B(0)->DescripcioBanda); }},
        {"two sources with other grids",
         [](const std::string &s)
         { return Canvia(Duplica(s, "Source_Information"), ">046263<", ">047264<"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // With several sources the name's grid prevails, and a differing one goes to the
             // remarks with the number of its source. Duplica followed by Canvia changes the first
             // copy, hence "(1)".
             EXPECT_STREQ("046", t->Pl()->PathNumber);
             EXPECT_NE(
                 std::string::npos,
                 t->Comentari().find(
                     "Dataset_Sources:Source_Information  (1): Scene_Source:GRID_REFERENCE: 047264\r\n"));
             // Both sources carry the date of the name, so it is stored once.
             EXPECT_EQ(1u, t->B(0)->ambit.nContentDate);
         }},
        {"one source with another grid and HRVIR",
         [](const std::string &s) { return Canvia(Canvia(s, ">046263<", ">046264<"), ">HRG<", ">HRVIR<"); },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // With a single source its grid replaces the name's 263, unlike in the variant with
             // two sources.
             EXPECT_STREQ("264", t->Pl()->RowNumber);
             EXPECT_NE(std::string::npos, t->Comentari().find("DATASET_NAME: GRID_REFERENCE046264\r\n"));
             // The HRVIR gives this band the same name as the HRG but cells of 20 and not 10.
             EXPECT_STREQ("3-IRp", t->B(2)->NomCamp);
             EXPECT_EQ(20.0, t->B(2)->resolution);
         }},
        {"four Source_Information",
         [](const std::string &s) {
             // Each call doubles only the first occurrence, so the count goes 1, 2, 3, 4, one
             // above the three that are read.
             return Duplica(Duplica(Duplica(s, "Source_Information"), "Source_Information"),
                            "Source_Information");
         },
         0,
         {"Element_de_nom_no_mes:Dataset_Sources:Source_Information:3"},
         importat},
        {"display order without red, a special value without text",
         [](const std::string &s)
         {
             return Canvia(Canvia(s, "<RED_CHANNEL>3</RED_CHANNEL>", ""),
                           "<SPECIAL_VALUE_TEXT>SATURATED</SPECIAL_VALUE_TEXT>", "");
         },
         0,
         {"Element_de_nom:Image_Display:Band_Display_Order:RED_CHANNEL",
          "Element_de_nom:Image_Display:Special_Value:SPECIAL_VALUE_TEXT"},
         [](SpotDimapTest *t)
         {
             // The channels that are present are still listed; the missing one is just left out.
             EXPECT_NE(std::string::npos, t->Comentari().find("Band Display Order: G: 2, B: 1\r\n"));
             // Without a text the index stands alone, with no equals sign.
             EXPECT_NE(std::string::npos, t->Comentari().find("Special_Value: 255\r\n"));
         }},
        {"NODATA 255 and an index that is no number",
         [](const std::string &s)
         {
             // After the inner edit both elements have index 255. The outer search includes the
             // text SATURATED, so it finds the second one and not the one just changed.
             return Canvia(Canvia(s, "<SPECIAL_VALUE_INDEX>0<", "<SPECIAL_VALUE_INDEX>255<"),
                           "<SPECIAL_VALUE_INDEX>255</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>SATURATED<",
                           "<SPECIAL_VALUE_INDEX>x</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>NODATA<");
         },
         0,
         {"SPECIAL_VALUE_INDEX format incorrecte"},
         [](SpotDimapTest *t)
         {
             // The second NODATA entry has an unreadable index; it is reported and the first one
             // stays in force.
             EXPECT_EQ(255.0, t->B(0)->ValorNODATA);
             // With NODATA at the top of the range it is the maximum that moves, to 254, and the
             // minimum goes down to 0.
             EXPECT_EQ(254.0, t->B(0)->estadistiques.maxim);
             const DESCRIPCIO_BANDA *d = t->B(0)->DescripcioBanda;
             // The radiances follow that range: 0.5 + 0 / 1.25 = 0.5 at the bottom and 0.5 + 254 /
             // 1.25 = 203.7 at the top.
             EXPECT_DOUBLE_EQ(0.5, d->MinL);
             EXPECT_DOUBLE_EQ(0.5 + 254 / 1.25, d->MaxL);
         }},
        {"an incidence angle that is no number",
         [](const std::string &s) { return Canvia(s, "<INCIDENCE_ANGLE>-3.25<", "<INCIDENCE_ANGLE>abc<"); },
         0,
         {"Source_Information:Scene_Source:INCIDENCE_ANGLE: format incorrecte"},
         [](SpotDimapTest *t) { EXPECT_EQ(2.9e+301, t->Pl()->InstrumentAttitude_deg[2]); }},
        {"bands without descriptors",
         [](const std::string &s) { return s; },
         0,
         {},
         [](SpotDimapTest *t)
         {
             // Blank descriptors take the band code and the bands keep their names and cells.
             EXPECT_STREQ("XS1", t->B(0)->descriptor[0]);
             // The name and the wavelengths come from the instrument's table, which is not applied
             // to a band without a descriptor.
             EXPECT_STREQ("1", t->B(0)->NomCamp);
             EXPECT_EQ(2.9e+301, t->B(0)->DescripcioBanda->MinimumWavelength);
             // The calibration does not depend on the descriptor: 0.5 + 1 / 1.25 = 1.3.
             EXPECT_DOUBLE_EQ(0.5 + 1 / 1.25, t->B(0)->DescripcioBanda->MinL);
         },
         4,
         false},
        {"a record of three bands",
         [](const std::string &s) { return s; },
         1,
         {"Raster_Dimensions:NBANDS documentades (4) diferents a les reals (3)."},
         sense_import,
         3},
    };
    for (const VARIANT_SPOT &v : variants)
    {
        SCOPED_TRACE(v.nom);
        AlliberaMetaDades(rec);
        rec = nullptr;
        // Made before the call to Importa, which would otherwise create a record of four bands
        // whatever the variant asks for.
        NouRegistre(v.bandes);
        // Has to follow NouRegistre, which describes the bands.
        if (!v.descrites)
            for (uint32_t i = 0; i < v.bandes; i++)
                B(i)->descriptor[0][0] = '\0';
        // The register is emptied for each variant, so the lineage counted by the checks belongs
        // to this import only.
        ReiniciaRegistreProces();
        EXPECT_EQ(v.resultat, Importa(v.document(d)));
        std::vector<std::string> esperades;
        for (const std::string &c : v.caixes)
        {
            // Report forms written short: kind:path[:count].
            if (c.rfind("Element_de_nom_no_mes:", 0) == 0)
            {
                std::string resta = c.substr(22);
                // The path has colons of its own, so the count is what follows the last one:
                // "Data_Strip:Ephemeris:3" gives the path "Data_Strip:Ephemeris" and the number 3.
                size_t p = resta.rfind(':');
                esperades.push_back(Mes(resta.substr(0, p), std::stoi(resta.substr(p + 1))));
            }
            else if (c.rfind("Element_de_nom_vegades:", 0) == 0)
            {
                // 23 is the length of the prefix with its colon; the numbers in the other branches
                // are obtained in the same way and must change with their prefix.
                std::string resta = c.substr(23);
                size_t p = resta.rfind(':');
                esperades.push_back(
                    FormataMissatge(msg_general::Contingut_inesperat_document_XML_s, Nom("scene.dim")) +
                    "\n" +
                    FormataMissatge(msg_general::Element_de_nom_s_ha_apareixer_d_vegades, resta.substr(0, p),
                                    std::stoi(resta.substr(p + 1))));
            }
            else if (c.rfind("Element_de_nom:", 0) == 0)
                esperades.push_back(Falta(c.substr(15)));
            else if (c.rfind("Repetit:", 0) == 0)
                esperades.push_back(Repetit(c.substr(8)));
            else
                esperades.push_back(c);
        }
        // Each expected text must be in some box. Boxes beyond those listed do not make a variant
        // fail, except when the list is empty.
        for (const std::string &e : esperades)
            EXPECT_TRUE(HiHaCaixaAmb(e)) << e << "\nboxes: " << ::testing::PrintToString(Caixes());
        if (esperades.empty())
        {
            EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        }
        // Last, since the check reads the record that the import has just filled.
        if (v.comprova) v.comprova(this);
    }
}

// Covers where the document is looked for and shows that the band swap depends on finding one. The
// image itself is never created in the folder: the search needs only its path.
TEST_F(SpotDimapTest, TheDocumentIsFoundBesideTheImage)
{
    // Given, beside the image, the folder's "Metadata.dim", none.
    struct
    {
        const char *fitxer;
        // Whether the path is handed to the search. "altre.dim" matches neither the image's name
        // nor the folder's usual one, so it can be found only in this way.
        bool donat;
        bool importat;
    } casos[] = {{"altre.dim", true, true},
                 {"scene.dim", false, true},
                 {"Metadata.dim", false, true},
                 {"res.xml", false, false}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        // The folder is emptied so that a case cannot find the document of the one before.
        fs::remove_all(dir / "img");
        // A new record is needed because the checks tell an import by its effects, which would
        // survive from the previous case.
        NouRegistre();
        fs::create_directories(dir / "img");
        kxsuport::ProvaAmbMissatges::Escriu(dir / "img" / c.fitxer, DocumentComplet);
        KxGravadoraBuida();
        std::string dim = Nom(fs::path("img") / c.fitxer);
        // Finding no document is not an error: the last case returns 0 too.
        EXPECT_EQ(0,
                  CercaMetadadesDimTIFF(rec, Nom("img/scene.tif").c_str(), c.donat ? dim.c_str() : nullptr));
        EXPECT_EQ(c.importat, Pl() != nullptr);
        // Bands 0 and 2 are swapped only when a document was found.
        EXPECT_EQ(c.importat ? 2u : 0u, B(0)->canal);
        // The name goes along with the swap: both change together or not at all.
        EXPECT_STREQ(c.importat ? "1-G" : "1", B(0)->NomCamp);
    }
    // A record of two bands is not swapped.
    NouRegistre(2);
    // Called directly, since a record of two bands has no band 2 to exchange.
    IntercanviaBandes0i2(rec);
    EXPECT_EQ(0u, B(0)->canal);
}

// Three inputs that refer to something beyond the document's own text: an external entity,
// entities that multiply when expanded, and a URL in place of a file name.
TEST_F(SpotDimapTest, OutsideDocumentsReachNothingOutsideTheirFile)
{
    kxsuport::ProvaAmbMissatges::Escriu(dir / "secret.txt", "TOP-SECRET");
    // The document's own first line is dropped and a new declaration written, because the DOCTYPE
    // has to stand between the declaration and the root element.
    const std::string entitat_externa =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Dimap_Document [<!ENTITY x SYSTEM \"" + P("secret.txt") +
        "\">]>\n" +
        Canvia(std::string(DocumentComplet).substr(std::string(DocumentComplet).find('\n') + 1),
               "Copyright CNES 2003", "&x;");
    // The document is still imported; only the entity's content is left out.
    EXPECT_EQ(0, Importa(entitat_externa));
    EXPECT_EQ(std::string::npos, Comentari().find("TOP-SECRET"));

    // Entity "a" has 10 characters and each following letter is ten times the one before, so "k"
    // would expand to 10 to the power of 11 characters.
    std::string riures = "<?xml version=\"1.0\"?>\n<!DOCTYPE Dimap_Document [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; c++)
    {
        std::string anterior = "&" + std::string(1, c - 1) + ";";
        std::string deu;
        for (int i = 0; i < 10; i++)
            deu += anterior;
        riures += "<!ENTITY " + std::string(1, c) + " \"" + deu + "\">";
    }
    // The reference is put in the first element the import has to read, so it cannot be passed
    // over.
    riures += "]>\n<Dimap_Document><Metadata_Id><METADATA_FORMAT>&k;</METADATA_FORMAT></Metadata_Id></"
              "Dimap_Document>\n";
    // The record filled above is dropped, so that the null platform checked below speaks for this
    // document only.
    AlliberaMetaDades(rec);
    rec = nullptr;
    auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(1, Importa(riures));
    // The time limit tells a refusal from an expansion that ends in failure after a long while.
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(1));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(nullptr, Pl());

    // A URL is never downloaded.
    KxGravadoraBuida();
    // Called without Importa because there is no file to write; the boxes are therefore emptied by
    // hand on the line before.
    EXPECT_EQ(1, OmpleMDDesDeXMLSpot("http://127.0.0.1:9/scene.dim", rec));
    // The report names the URL as it was given.
    EXPECT_TRUE(HiHaCaixaAmb("http://127.0.0.1:9/scene.dim"));
}

// Long texts must end at a fixed length both in the record and in the boxes, and a name too long
// for its field must survive in the remarks.
TEST_F(SpotDimapTest, LongTextsAreCutAt511Characters)
{
    // Longer than the limit of 511 by enough that a cut cannot be missed.
    std::string llarg(700, 'n');
    ASSERT_EQ(0, Importa(Canvia(Canvia(DocumentComplet, "Copyright CNES 2003", llarg), ">SPOT IMAGE<",
                                ">" + std::string(200, 'p') + "<")));
    // The CR LF right after the 511 letters shows where the text ends, and the next check that no
    // longer run exists anywhere.
    EXPECT_NE(std::string::npos, Comentari().find(std::string(511, 'n') + "\r\n"));
    EXPECT_EQ(std::string::npos, Comentari().find(std::string(512, 'n')));
    const RESPONSABLE &r = Llinatge().proces[0].organisme[0];
    // The organisation's field takes 159 characters of the 200. The whole name is therefore
    // written to the remarks, where the limit is higher.
    EXPECT_EQ(std::string(159, 'p'), r.OrganisationName);
    EXPECT_NE(std::string::npos, Comentari().find("DATASET_PRODUCER_NAME=" + std::string(200, 'p') + "\r\n"));
    // A report quoting a long element is cut at 511 characters too.
    KxGravadoraBuida();
    // The previous import filled the record, so the stopped one starts from a new one.
    NouRegistre();
    EXPECT_EQ(1, Importa(Canvia(DocumentComplet, "SPOTSCENE_1A", llarg)));
    // Fatal, because the next line reads the first box; it also shows that the stop is reported
    // only once.
    ASSERT_EQ(1u, Caixes().size());
    // The limit applies to the complete message, so the quoted profile is shortened by the words
    // that come before it.
    EXPECT_EQ(511u, Caixes()[0].size());
}
} // namespace
