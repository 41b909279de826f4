// Raster metadata records built from the old documentation of their band files, the short texts
// of a record for old documentation records, and the category tables of categorical rasters.
#include "doc_files_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "docrel/category_tables.h"
#include "docrel/doc_to_metadata.h"
#include "docrel/metadata_doc_texts.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <cstring>
#include <string>
#include <vector>

namespace kxdoc
{
namespace
{

// A band documentation of a 4 x 2 byte raster on a plane system.
DOC_RASTER DocBanda(const char *titol)
{
    // Zero initialisation leaves every text that is not set below empty and every count at 0, so
    // tests change only the fields they are about.
    DOC_RASTER d{};
    snprintf(d.file_title, sizeof d.file_title, "%s", titol);
    d.type_code = 1;
    d.columns = 4;
    d.rows = 2;
    snprintf(d.ref_system, sizeof d.ref_system, "plane");
    snprintf(d.ref_units, sizeof d.ref_units, "m");
    d.unit_dist = 1;
    d.min_X = 100;
    d.max_X = 140;
    d.min_Y = 200;
    d.max_Y = 220;
    // The cell size has to agree with the extent and the dimensions: 40 / 4 and 20 / 2 both give
    // 10. A test that changes the extent changes the cell too.
    d.cell_X = d.cell_Y = 10;
    // This error is a number and so becomes a quality measure. The "unknown" of the value error
    // does not.
    snprintf(d.posn_error, sizeof d.posn_error, "2.5");
    snprintf(d.resolution, sizeof d.resolution, "10");
    d.min_value = 0;
    d.max_value = 200;
    snprintf(d.value_units, sizeof d.value_units, "DN");
    snprintf(d.value_error, sizeof d.value_error, "unknown");
    snprintf(d.flag_value, sizeof d.flag_value, "none");
    return d;
}

// Builds one record from the documentations in docs and owns both. A test fills docs first, then
// calls Crea, which creates the band files and keeps the record in md for TearDown. Texts and
// categories attached to docs are released there too, so tests do not release them.
class DocAMetaDadesTest : public DocTest
{
  protected:
    std::vector<DOC_RASTER> docs;
    // One fixed-size buffer per band. The vector keeps them contiguous, which is what lets Bandes
    // pass them on as a plain array of paths.
    std::vector<std::array<char, MIDA_CAMI>> bandes;
    METADADES_CAPA *md = nullptr;

    void TearDown() override
    {
        AlliberaMetaDades(md);
        for (DOC_RASTER &d : docs)
        {
            AlliberaCategoriesDocRaster(&d);
            AlliberaComentariDocRaster(&d);
        }
        DocTest::TearDown();
    }
    // Band files (existing, empty) named b1.img, b2.img, ...
    const char (*Bandes())[MIDA_CAMI]
    {
        // One path per documentation, so docs must be complete by now. The pointer returned below
        // is valid until the vector is resized again.
        bandes.resize(docs.size());
        for (size_t i = 0; i < docs.size(); i++)
        {
            std::string nom = "b" + std::to_string(i + 1) + ".img";
            Toca(nom);
            snprintf(bandes[i].data(), MIDA_CAMI, "%s", Nom(nom).c_str());
        }
        return reinterpret_cast<const char(*)[MIDA_CAMI]>(bandes.data());
    }
    // Call it once per test: a second call would overwrite md and the first record would not be
    // released. Without bands a null list of paths is passed.
    METADADES_CAPA *Crea(bool amb_bandes = true, uint32_t flags = 0)
    {
        md = CreaMDRasterDesDeDoc(docs.data(), amb_bandes ? Bandes() : nullptr,
                                  static_cast<uint32_t>(docs.size()), "\r\n", "Org", flags);
        return md;
    }
    BANDA_RASTER &Banda(uint32_t i) const
    {
        // Valid only when the record's table is a set of bands. A record made without bands has an
        // empty table and must not be asked for one.
        return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[i];
    }
};

TEST_F(DocAMetaDadesTest, CommonTitleBeginningIsTheLayerTitleAndTheRestNamesTheBands)
{
    // The third title begins with a small letter: the common beginning is found without regard to
    // case, and the layer title keeps the spelling of the first band.
    docs = {DocBanda("Orthophoto 2020 (Red)"), DocBanda("Orthophoto 2020 (Green)"),
            DocBanda("orthophoto 2020 (Near)")};
    ASSERT_NE(nullptr, Crea());
    // The shared part reaches the opening bracket, but the blank and the bracket are dropped from
    // the title, and the brackets from the descriptors.
    EXPECT_STREQ("Orthophoto 2020", md->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("Red", Banda(0).descriptor[0]);
    EXPECT_STREQ("Green", Banda(1).descriptor[0]);
    EXPECT_STREQ("Near", Banda(2).descriptor[0]);
    EXPECT_EQ('I', md->DescripcioGeneral.objects);
    // The identifier begins with the name of the first band file without its extension, then the
    // object letter and an underscore: "b1", "I", "_".
    EXPECT_EQ(0, strncmp(md->FileIdentifier, "b1I_", 4)) << md->FileIdentifier;
    EXPECT_STREQ(Nom("b2.img").c_str(), Banda(1).NomFitxer);

    char titol[MIDA_TITOL_CAPA_BANDA];
    // The reverse of the split: layer title, then the descriptor in brackets. With an empty layer
    // title, as set next, the descriptor stands alone without brackets.
    EXPECT_STREQ("Orthophoto 2020 (Green)", DonaTitolCapaBanda(titol, md, 1));
    md->Identificacio.DatasetTitle[0][0] = '\0';
    EXPECT_STREQ("Green", DonaTitolCapaBanda(titol, md, 1));
}

TEST_F(DocAMetaDadesTest, ThreeBandDocumentationFilesReadIntoARecord)
{
    // The writer logs its run with the date of the clock (2024-03-05).
    const kxsuport::DataFixa data;
    const char *titols[] = {"Landsat scene [Red]", "Landsat scene [Green]", "Landsat scene [NIR]"};
    const char *noms_bandes[] = {"Red", "Green", "NIR"};
    for (int i = 0; i < 3; i++)
    {
        DOC_RASTER d = DocBanda(titols[i]);
        snprintf(d.ref_system, sizeof d.ref_system, "UTM-31N-ETRS89");
        snprintf(d.data_type, sizeof d.data_type, "byte");
        d.file_type = 1;
        // The extent is 120 by 60, which over 4 columns and 2 rows gives the cell of 30 set below.
        d.min_X = 400000;
        d.max_X = 400120;
        d.min_Y = 4600000;
        d.max_Y = 4600060;
        d.cell_X = d.cell_Y = 30;
        // Each band gets its own maximum, 250, 249 and 248, so values mixed up between bands would
        // be noticed.
        d.max_value = 250 - i;
        std::string band = "scene" + std::to_string(i + 1) + ".img";
        Toca(band);
        ASSERT_EQ(0, EscriuDocRaster(&d, Nom(band).c_str()));
        // The writer adds its run to the comment of this local structure, which the fixture does
        // not know about, so the comment is released here.
        AlliberaComentariDocRaster(&d);
        DOC_RASTER *llegit = LlegeixDocRaster(Nom(band).c_str(), 0);
        ASSERT_NE(nullptr, llegit) << Llegeix("scene" + std::to_string(i + 1) + ".doc")
                                   << (Caixes().empty() ? "" : Caixes()[0]);
        // A shallow copy: the pointers to the texts move into docs, and TearDown releases them
        // from there.
        docs.push_back(*llegit);
        free(llegit); // the copy in the vector owns the texts now
    }
    bandes.resize(3);
    // The paths are set by hand because these files are called scene1.img and so on, while Bandes
    // would create b1.img.
    for (int i = 0; i < 3; i++)
        snprintf(bandes[i].data(), MIDA_CAMI, "%s", Nom("scene" + std::to_string(i + 1) + ".img").c_str());
    md = CreaMDRasterDesDeDoc(docs.data(), reinterpret_cast<const char(*)[MIDA_CAMI]>(bandes.data()), 3,
                              "\r\n", nullptr, 0);
    ASSERT_NE(nullptr, md);
    EXPECT_STREQ("Landsat scene", md->Identificacio.DatasetTitle[0]);
    // A known identifier makes a cartographic system, unlike the "plane" of the other tests, which
    // makes a local one.
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, md->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_STREQ("m", md->SistRefHoritzontal.unitats);
    EXPECT_EQ(0, strncmp(md->FileIdentifier, "scene1I_", 8)) << md->FileIdentifier;
    EXPECT_NE(0, md->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_NE(0, md->MetaMetaDades.dateStamp.inici.any);
    for (uint32_t i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        BANDA_RASTER &b = Banda(i);
        EXPECT_STREQ(noms_bandes[i], b.descriptor[0]);
        EXPECT_EQ(4, b.columns);
        EXPECT_EQ(2, b.rows);
        EXPECT_DOUBLE_EQ(30, b.CellX);
        EXPECT_DOUBLE_EQ(4600060, b.ambit.EXTENT.MaxY);
        EXPECT_DOUBLE_EQ(250.0 - i, b.estadistiques.maxim);
        ASSERT_NE(nullptr, b.TipusCompressio);
        EXPECT_EQ(1, b.TipusCompressio->codi);
        // Four columns of one byte each.
        EXPECT_EQ(4u, b.BytesFila);
        EXPECT_STREQ("m", b.ResolutionUnits);
    }
    EXPECT_DOUBLE_EQ(400120, md->Ambit.EXTENT.MaxX);
    // The writer logged its own run in the comment: it becomes the lineage.
    const NIVELL_LLINATGE &nivell = md->Qualitat.llinatge.nivell;
    // Each of the three files logged a run of the writer, but the record has to end with one
    // process and not three.
    ASSERT_EQ(1u, nivell.nProcessos);
    EXPECT_STREQ("test_docrel.exe", nivell.proces[0].history);
    EXPECT_EQ(2024, nivell.proces[0].date.inici.any);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DocAMetaDadesTest, DocumentationUnitsOtherThanTheSystemsAreReportedAndReplaced)
{
    docs = {DocBanda("A")};
    snprintf(docs[0].ref_system, sizeof docs[0].ref_system, "UTM-31N-ETRS89");
    // The system measures in metres, so the feet of the documentation contradict it. The unit of
    // the system is kept and a box tells the user.
    snprintf(docs[0].ref_units, sizeof docs[0].ref_units, "ft");
    ASSERT_NE(nullptr, Crea());
    EXPECT_STREQ("m", md->SistRefHoritzontal.unitats);
    // Only the first ten characters of the message are compared, so the rest of the box may differ
    // from the plain message text.
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Unitats_doc_diferents_sist_ref).substr(0, 10)));
}

TEST_F(DocAMetaDadesTest, TitlesSharingHalfOrLessKeepTheLongestAndTheDescriptors)
{
    // The titles share just their first letter, far less than half. The longer one becomes the
    // layer title whole, and no descriptor is cut out of either.
    docs = {DocBanda("Rivers"), DocBanda("Roads of the county")};
    ASSERT_NE(nullptr, Crea());
    EXPECT_STREQ("Roads of the county", md->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("", Banda(0).descriptor[0]);
    EXPECT_STREQ("", Banda(1).descriptor[0]);
}

TEST_F(DocAMetaDadesTest, BandValuesComeFromEachDocumentation)
{
    docs = {DocBanda("Height"), DocBanda("Height")};
    // Both bands need the same unknown units: a difference between them would be reported, and the
    // test ends by checking that there are no boxes.
    snprintf(docs[0].ref_units, sizeof docs[0].ref_units, "unknown");
    snprintf(docs[1].ref_units, sizeof docs[1].ref_units, "unknown");
    snprintf(docs[1].resolution, sizeof docs[1].resolution, "unknown");
    snprintf(docs[1].flag_value, sizeof docs[1].flag_value, "-9999");
    snprintf(docs[1].flag_defn, sizeof docs[1].flag_defn, "sea");
    snprintf(docs[1].value_units, sizeof docs[1].value_units, "unknown");
    // In the documentation a missing minimum is the constant with its sign changed. The band has
    // to hold it as plain VALOR_SENSE_MD, which is checked below.
    docs[1].min_value = -VALOR_SENSE_MD;
    ASSERT_NE(nullptr, Crea());

    EXPECT_EQ(SIST_REF_LOCAL, md->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("plane", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    // Inside the record an unknown unit is "?". The functions that give texts for the old
    // documentation turn it back into "unknown".
    EXPECT_STREQ("?", md->SistRefHoritzontal.unitats);

    BANDA_RASTER &a = Banda(0), &b = Banda(1);
    EXPECT_EQ(4, a.columns);
    EXPECT_DOUBLE_EQ(10, a.CellX);
    EXPECT_DOUBLE_EQ(140, a.ambit.EXTENT.MaxX);
    EXPECT_DOUBLE_EQ(10, a.resolution);
    EXPECT_EQ(TRACTAMENT_QUANTITATIU_CONTINU, a.TractamentVariable);
    EXPECT_STREQ("DN", a.unitats);
    // The flag text "none" means that there is no NODATA value, while "-9999" in the other band is
    // read as a number and kept with its definition.
    EXPECT_EQ(0, a.TeNODATA);
    EXPECT_DOUBLE_EQ(200, a.estadistiques.maxim);
    EXPECT_STREQ("2.5", DonaTextQualitatHoritzontal(md, 0));

    // An unknown resolution is stored as 0 with empty units, and 0 reads back as "unknown" in the
    // text below.
    EXPECT_DOUBLE_EQ(0, b.resolution);
    EXPECT_STREQ("", b.ResolutionUnits);
    EXPECT_STREQ("unknown", DonaTextResolucio(md, 1));
    EXPECT_EQ(1, b.TeNODATA);
    EXPECT_DOUBLE_EQ(-9999, b.ValorNODATA);
    EXPECT_STREQ("sea", b.NODATADef);
    EXPECT_STREQ("?", b.unitats);
    EXPECT_STREQ("unknown", DonaTextUnitatsBanda(md, 1));
    EXPECT_DOUBLE_EQ(VALOR_SENSE_MD, b.estadistiques.minim);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DocAMetaDadesTest, BandInAnotherSystemIsReportedAndTheFirstSystemKept)
{
    // The second band differs in both system and units, which gives two separate boxes. Each one
    // names the value kept first and the one refused second.
    docs = {DocBanda("A"), DocBanda("A")};
    snprintf(docs[1].ref_system, sizeof docs[1].ref_system, "Grafic-KeraXon");
    snprintf(docs[1].ref_units, sizeof docs[1].ref_units, "km");
    ASSERT_NE(nullptr, Crea());
    EXPECT_EQ(SIST_REF_LOCAL, md->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_TRUE(HiHaCaixaQueComenca("Reference system inconsistence (plane and Grafic-KeraXon)"));
    EXPECT_TRUE(HiHaCaixaQueComenca("Reference units inconsistence (m and km)"));
}

TEST_F(DocAMetaDadesTest, CategoricalBandGetsItsCategoryTable)
{
    docs = {DocBanda("Land use")};
    DOC_RASTER &d = docs[0];
    // With named categories the units text describes the classes, not a unit, so it is expected as
    // the band's descriptor.
    snprintf(d.value_units, sizeof d.value_units, "Classes");
    snprintf(d.flag_value, sizeof d.flag_value, "0");
    PosaNomCategoriaDoc(&d, "Forest", 1, 0);
    PosaNomCategoriaDoc(&d, "Urban", 3, 0);
    // Covers codes 0 to 3, one more than the highest code named. Codes 0 and 2 have no name, and 0
    // is also the flag value.
    d.legend_cats = 4;
    ASSERT_NE(nullptr, Crea());
    BANDA_RASTER &b = Banda(0);
    EXPECT_EQ(TRACTAMENT_CATEGORIC, b.TractamentVariable);
    EXPECT_STREQ("Classes", b.descriptor[0]);
    ASSERT_EQ(BANDA_AMB_TAULES_JOIN, b.visible);
    ASSERT_EQ(1u, b.NJoinTaules);
    EXPECT_EQ(TAULA_BD_DBF, b.JoinTaules[0].tipus);
    // Many cells share one category, so the relation from the band to the table is many to one.
    EXPECT_EQ(RELACIO_N_1, b.JoinTaules[0].TipusRelacio);
    EXPECT_STREQ(Nom("b1.rel").c_str(), b.JoinTaules[0].NomRel);
    // The table is read by an external program, so the check does not rely on the project's own
    // DBF reader.
    std::string dump = KxExecutaOrdreProva({"/usr/bin/dbfdump", (dir / "b1.dbf").string()});
    EXPECT_NE(std::string::npos, dump.find("1"));
    EXPECT_NE(std::string::npos, dump.find("Forest"));
    EXPECT_NE(std::string::npos, dump.find("Urban"));
    EXPECT_EQ(std::string::npos, dump.find("Classes"));
}

TEST_F(DocAMetaDadesTest, WithoutBandsOnlyTitlesIdentifierAndLineage)
{
    docs = {DocBanda("Slope")};
    // This comes after docs is filled, because the comment hangs from the element inside the
    // vector, where TearDown looks for it.
    AfegeixComentariDocRaster(&docs[0], "made by hand");
    ASSERT_NE(nullptr, Crea(false, MD_DES_DE_DOC_SENSE_BANDES));
    EXPECT_STREQ("Slope", md->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);
    // With no band file there is no name to begin with and no object letter, so the identifier
    // starts at the underscore.
    EXPECT_EQ(0, strncmp(md->FileIdentifier, "_", 1)) << md->FileIdentifier;
    ASSERT_NE(nullptr, md->DescripcioGeneral.AspectesTecnics.comment.text[0]);
    EXPECT_NE(nullptr, strstr(md->DescripcioGeneral.AspectesTecnics.comment.text[0], "made by hand"));
    // No documentation gives no record. The result is not stored, so md still holds the record
    // created above.
    EXPECT_EQ(nullptr, CreaMDRasterDesDeDoc(docs.data(), nullptr, 0, "\r\n", nullptr, 0));
}

TEST_F(DocAMetaDadesTest, VectorDocumentationFillsTheReferenceSystem)
{
    // One record serves all the cases, and their order matters: the second and third rows expect
    // the resolution 0.5 that the first one left.
    METADADES_CAPA *v = CreaMetaDades();
    ASSERT_NE(nullptr, v);
    struct Cas
    {
        const char *sistema, *unitats, *resolucio, *error;
        uint8_t definicio;
        const char *unitats_esperades;
        double resolucio_esperada;
        const char *qualitat;
    } casos[] = {
        {"plane", "m", "0.5", "3", SIST_REF_LOCAL, "m", 0.5, "3"},
        {"plane", "unknown", "abc", "x", SIST_REF_LOCAL, "?", 0.5, "3"}, // keeps the resolution it had
        // A text that does not begin like a number keeps the resolution; a later error text
        // replaces the measure.
        {"plane", "m", "-2", "1", SIST_REF_LOCAL, "m", 0.5, "1"},
        {"plane", "m", "0", "1", SIST_REF_LOCAL, "m", 0, "1"},
        {"Grafic-KeraXon", "pixels", "7", "4", SIST_REF_GRAFIC, "pixels", 0, "1"},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(std::string(c.sistema) + " " + c.resolucio);
        DOC_VECTOR d{};
        snprintf(d.ref_system, sizeof d.ref_system, "%s", c.sistema);
        snprintf(d.ref_units, sizeof d.ref_units, "%s", c.unitats);
        snprintf(d.resolution, sizeof d.resolution, "%s", c.resolucio);
        snprintf(d.posn_error, sizeof d.posn_error, "%s", c.error);
        OmpleSistRefMDDesDeDocVector(&d, v);
        EXPECT_EQ(c.definicio, v->SistRefHoritzontal.HorizontalSystemDefinition);
        EXPECT_STREQ(c.unitats_esperades, v->SistRefHoritzontal.unitats);
        EXPECT_STREQ(c.unitats_esperades, v->SistRefHoritzontal.unitatsY);
        // The graphic row is left out of this check; its expected resolution is only a filler. In
        // that row the quality also stays at "1", from the row before, although the error text is
        // "4".
        if (c.definicio != SIST_REF_GRAFIC)
        {
            EXPECT_DOUBLE_EQ(c.resolucio_esperada, v->SistRefHoritzontal.resolution);
        }
        EXPECT_STREQ(c.qualitat, DonaTextQualitatHoritzontal(v, 0));
    }
    AlliberaMetaDades(v);
}

class TextsMDTest : public DocTest
{
};

TEST_F(TextsMDTest, ObjectsUnitsResolutionAndTolerance)
{
    // Makes two bands whose unit is the "?" given last, which the texts show as "unknown". An
    // empty unit is a different case: it means that the band has none, and the text is "none".
    METADADES_CAPA *md = CreaMDImatge(SIST_REF_LOCAL, "plane", "m", 2, nullptr, 3, 3, 1, 1, "?");
    ASSERT_NE(nullptr, md);
    snprintf(md->Identificacio.DatasetTitle[0], MIDA_TEXT_MD, "T");
    auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    BANDA_RASTER &b = c->bandes[0];
    b.TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
    EXPECT_STREQ("unknown", DonaTextUnitatsBanda(md, 0));
    b.unitats[0] = '\0';
    EXPECT_STREQ("none", DonaTextUnitatsBanda(md, 0));
    b.TractamentVariable = TRACTAMENT_CATEGORIC;
    snprintf(b.descriptor[0], MIDA_DESCRIPTOR_BANDA, "R");
    // For a categorical band the descriptor takes the place of the unit, which is how the
    // documentation of such a band holds it.
    EXPECT_STREQ("R", DonaTextUnitatsBanda(md, 0));
    char titol[MIDA_TITOL_CAPA_BANDA];
    EXPECT_STREQ("T (R)", DonaTitolCapaBanda(titol, md, 0));
    EXPECT_STREQ("T (2)", DonaTitolCapaBanda(titol, md, 1)); // the band's name
    // With a single band the title needs no brackets to tell it from others. The count is lowered
    // only for this check and then restored, so that the record is released with the bands it was
    // made with.
    c->n_bandes = 1;
    EXPECT_STREQ("T", DonaTitolCapaBanda(titol, md, 0));
    c->n_bandes = 2;

    struct
    {
        double resolucio;
        const char *text;
    } resolucions[] = {
        {0.000001, "unknown"}, {0, "unknown"}, {-0.001, "-0.0010000000000000"}, {12.5, "12.5000000000000"}};
    for (const auto &r : resolucions)
    {
        b.resolution = r.resolucio;
        EXPECT_STREQ(r.text, DonaTextResolucio(md, 0)) << r.resolucio;
    }
    EXPECT_STREQ("unknown", DonaTextQualitatValorsBanda(md, 0));

    EXPECT_STREQ("unknown", DonaTextToleranciaMaximaMD(md));
    LLINATGE &ll = md->Qualitat.llinatge;
    // calloc leaves the names and counts at zero, and the memory can be released together with the
    // record.
    ll.nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(2, sizeof(PROCES_LLINATGE)));
    ll.nivell.nProcessos = 2;
    for (uint32_t i = 0; i < 2; i++)
    {
        ll.nivell.proces[i].tolerancia =
            static_cast<TOLERANCIA_PROCES *>(calloc(1, sizeof(TOLERANCIA_PROCES)));
        ll.nivell.proces[i].nTolerancies = 1;
        ll.nivell.proces[i].tolerancia[0].valor = i == 0 ? 0.5 : 2;
    }
    // The largest tolerance over all the processes is given: of 0.5 and 2, the second. It is
    // printed without trailing zeros.
    EXPECT_STREQ("2", DonaTextToleranciaMaximaMD(md));

    struct
    {
        uint8_t objects;
        uint8_t tipus_taula;
        const char *text;
    } objectes[] = {{'T', TAULA_BD_BANDES, "point"},   {'N', TAULA_BD_BANDES, "node"},
                    {'P', TAULA_BD_BANDES, "polygon"}, {'A', TAULA_BD_BANDES, "line"},
                    {'A', TAULA_BD_BUIDA, "line"},     {'A', TAULA_BD_DBF, "arc"},
                    {'I', TAULA_BD_BANDES, ""}};
    // The loop changes only the type while the pointer still leads to the band set. The type must
    // be put back before the record is released, or it would no longer match the data.
    const uint8_t tipus = md->TaulaBD.tipus;
    for (const auto &o : objectes)
    {
        md->DescripcioGeneral.objects = o.objects;
        md->TaulaBD.tipus = o.tipus_taula;
        // 'A' is the one code whose text depends on the table: "arc" with a DBF table, "line" with
        // bands or with none. An image has no text.
        EXPECT_STREQ(o.text, DonaTextTipusObjectes(md)) << o.objects << " " << int(o.tipus_taula);
    }
    md->TaulaBD.tipus = tipus;
    md->DescripcioGeneral.objects = 'A';
    md->SistRefHoritzontal.resolution = 0.25;
    // For objects other than an image the resolution comes from the reference system: 0.25, not
    // the 12.5 left in the band by the loop above.
    EXPECT_STREQ("0.250000000000000", DonaTextResolucio(md, 0));
    AlliberaMetaDades(md);
}

class TaulaCategoriesTest : public DocTest
{
  protected:
    // Starts zeroed and is filled by the function under test. A test that fills it twice releases
    // it in between.
    TAULA_BD taula{};
    void TearDown() override
    {
        AlliberaTaulaBD(&taula);
        DocTest::TearDown();
    }
    std::string Dump(const std::string &fitxer)
    {
        return KxExecutaOrdreProva({"/usr/bin/dbfdump", (dir / fitxer).string()});
    }
};

TEST_F(TaulaCategoriesTest, WidthsAndRecordsFollowTheNames)
{
    // The position is the category code, so "Forest" is 1 and "Bare123" is 11. Codes with an empty
    // name get no record unless asked for.
    std::vector<std::string> noms = {"", "Forest", "Water", "Urban1", "Crop", "",
                                     "", "",       "",      "",       "",     "Bare123"};
    std::vector<char *> punters;
    // The pointers lead into the strings of noms, so noms must not change after this.
    for (std::string &n : noms)
        punters.push_back(n.data());
    // Asks for codes 0 and 5 to be written although they have no name.
    uint8_t escriu[12] = {1, 0, 0, 0, 0, 1};
    ASSERT_EQ(0, CreaTaulaCategoriesMD(&taula, Nom("lu.img").c_str(), "", punters.data(), 12, escriu, true, 0,
                                       0, 1, nullptr, nullptr));
    auto *bd = static_cast<BASE_DADES_XP *>(taula.taula);
    ASSERT_EQ(2u, bd->ncamps);
    // The widths are the smallest that fit: two digits for the highest code, 11, and seven
    // characters for "Bare123".
    EXPECT_EQ(2u, bd->Camp[0].BytesPerCamp);
    EXPECT_EQ(7u, bd->Camp[1].BytesPerCamp);
    // The description passed was empty, so the default one is used.
    EXPECT_STREQ("Category", bd->Camp[1].descripcio[0]);
    EXPECT_STREQ(Nom("lu.rel").c_str(), taula.NomRel);
    ASSERT_NE(nullptr, taula.alies);
    // The alias must not hold path characters, as it would if it were taken from the full file
    // path.
    EXPECT_EQ(nullptr, strpbrk(taula.alies, "/\\.:"));
    // Category 0 is NODATA and has no name: not written even though asked; 5 is asked for.
    std::string records = Llegeix("lu.dbf").substr(bd->OffsetPrimerRegistre);
    // Records are compared as raw bytes after the header. Each takes 10: the blank mark of a
    // record not deleted, the code right-aligned in 2 and the name left-aligned in 7. Code 5 has a
    // blank name.
    EXPECT_EQ(0u, records.find("  1Forest "
                               "  2Water  "
                               "  3Urban1 "
                               "  4Crop   "
                               "  5       "
                               " 11Bare123"))
        << records;
    EXPECT_EQ(6u, bd->nregistres);
    std::string dump = Dump("lu.dbf");
    EXPECT_NE(std::string::npos, dump.find("Urban1")) << dump;
    EXPECT_TRUE(fs::exists(dir / "lu.rel"));
    EXPECT_NE(std::string::npos, Llegeix("lu.rel").find("[TAULA_PRINCIPAL]"));

    // Refreshing the existing table rewrites the descriptions.
    AlliberaTaulaBD(&taula);
    // With this flag the path is that of the table itself and no names are passed. The new
    // description has to reach both the structure in memory and the .rel file.
    ASSERT_EQ(0, CreaTaulaCategoriesMD(&taula, Nom("lu.dbf").c_str(), "Land use", nullptr, 0, nullptr, false,
                                       0, TAULA_CATEGORIES_EXISTENT, 1, nullptr, nullptr));
    bd = static_cast<BASE_DADES_XP *>(taula.taula);
    EXPECT_STREQ("Land use", bd->Camp[1].descripcio[0]);
    EXPECT_NE(std::string::npos, Llegeix("lu.rel").find("Land use"));
}

TEST_F(TaulaCategoriesTest, NoNamesGiveAWideEmptyTable)
{
    ASSERT_EQ(0, CreaTaulaCategoriesMD(&taula, Nom("x.img").c_str(), "Kinds", nullptr, 5, nullptr, false, 0,
                                       0, 0, nullptr, nullptr));
    auto *bd = static_cast<BASE_DADES_XP *>(taula.taula);
    // There is no name to measure, so the name field gets a width of 50. The count of 5 categories
    // does not create any records either.
    EXPECT_EQ(50u, bd->Camp[1].BytesPerCamp);
    EXPECT_EQ(0u, bd->nregistres);
    EXPECT_EQ(CAMP_DBF_OCULT, bd->Camp[0].visible);
}

TEST_F(TaulaCategoriesTest, NeverOverwritingLeavesTheRastersOwnTableAlone)
{
    // The content is not a valid table, and the exact comparison below shows that the file was not
    // even rewritten.
    Escriu("lu.dbf", "not a table of ours");
    std::vector<std::string> noms = {"A", "B"};
    char *punters[] = {noms[0].data(), noms[1].data()};
    ASSERT_EQ(0, CreaTaulaCategoriesMD(&taula, Nom("lu.img").c_str(), "", punters, 2, nullptr, false, 0,
                                       TAULA_CATEGORIES_NO_SOBREESCRIU, 1, nullptr, nullptr));
    EXPECT_EQ("not a table of ours", Llegeix("lu.dbf"));
    auto *bd = static_cast<BASE_DADES_XP *>(taula.taula);
    // The categories went to a table with another name, and taula points to that one.
    EXPECT_STRNE(Nom("lu.dbf").c_str(), bd->NomFitxer);
    // Dump adds the test folder in front, so only the file name is passed. This also requires the
    // new table to be in the same folder as the raster.
    EXPECT_NE(std::string::npos, Dump(DonaNomFitxerDeCami(bd->NomFitxer)).find("B"));
}

} // namespace
} // namespace kxdoc
