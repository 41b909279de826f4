// The ".rel" writer: the file a record is written to, the sections in their order with what
// holds a default deleted, and the files that a layer's kind and the creation version call for.
#include "rel/metadata_writer_fixture.h"

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "general/file_system.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/ui.h"

using namespace kxrel;

namespace
{
// What an empty record yields for its organisations: a single one that carries nothing but its
// role. It is joined to the expected text of the new files, with plain line ends that CRLF
// converts afterwards.
const char *const ORGANISME_PER_DEFECTE = "[OVERVIEW]\n"
                                          "nOrganismes=1\n"
                                          "\n"
                                          "[OVERVIEW:ORGANISME_1]\n"
                                          "role=009\n";

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class EscriptorTest : public EscriptorMDTest
{
};

TEST_F(EscriptorTest, ANewArcLayerFromAnEmptyRecord)
{
    // The kind of layer decides the letter added to the data file's name, so "roads.arc" becomes
    // "roadsA.rel".
    md->DescripcioGeneral.objects = 'A';
    // Receives the path of the file actually written, since the caller passes the data file and
    // not the ".rel".
    char rel[MIDA_CAMI] = "";
    EXPECT_EQ(0u, DesaMetaDades(Nom("roads.arc").c_str(), md, nullptr, rel, 0));
    EXPECT_EQ(Nom("roadsA.rel"), rel);
    // Compares the whole file, so the order of the sections, the blank lines between them and the
    // keys written without a value all count. The # stands in for the made suffix of the
    // identifier.
    EXPECT_EQ(CRLF(std::string("[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n\n") + METADADES_NOVES +
                   "FileIdentifier=roadsA_#\n"
                   "\n"
                   "[IDENTIFICATION]\n"
                   "code=\n"
                   "codeSpace=\n"
                   "\n"
                   "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                   "HorizontalSystemDefinition=Local\n"
                   "unitats=?\n"
                   "\n" +
                   ORGANISME_PER_DEFECTE),
              Bytes("roadsA.rel"));
    // The identifier made for the file is kept in the record.
    EXPECT_EQ(0, strncmp(md->FileIdentifier, "roadsA_", 7));
    // The six are VERSIO, METADADES, IDENTIFICATION, the horizontal reference system, OVERVIEW and
    // its one organisation.
    EXPECT_EQ(6, SeccionsPython("roadsA.rel"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EscriptorTest, WritingAgainRemovesWhatTheRecordNoLongerHolds)
{
    // A file written from a fuller record: titles in every language, three aggregations, three
    // cycled polygon files, an extent and a tolerance.
    const std::string anterior = Versio() +
                                 "[METADADES]\nhierarchyLevel=006\nparentIdentifierFile1=pare.rel\n"
                                 "[IDENTIFICATION]\nDatasetTitle=Vell\nDatasetTitle_cat=Vell\nDatasetTitle_spa=Viejo\n"
                                 "DatasetTitle_eng=Old\nDatasetTitle_alt=Alt\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=a.rel\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=b.rel\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO3]\naggregateDatasetIdentifierFile=c.rel\n"
                                 "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=p1.pol\nCiclat2=p2.pol\nCiclat3=p3.pol\n"
                                 "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\ntoler_env=0.5\n";
    // Leaves the older file on disk, and the cache is then reset so that the writer starts from
    // these contents.
    EscriuRel("roadsA.rel", anterior);
    ReiniciaCacheINI();
    md->DescripcioGeneral.objects = 'A';
    // Cleared by the empty braces, so only the three fields set below should reach the file.
    AGREGACIO_MD agregacio{};
    strcpy(agregacio.aggregateDatasetIdentifierFile, Nom("sub/full.rel").c_str());
    agregacio.associationType = 3;
    agregacio.EsRelDeSerie = 1;
    md->Identificacio.nAgregacions = 1;
    md->Identificacio.Agregacions = &agregacio;
    // One entry against the three in the file: Ciclat1 must be replaced, and Ciclat2 and Ciclat3
    // removed.
    char ciclat[1][MIDA_CAMI];
    strcpy(ciclat[0], Nom("poligons.pol").c_str());
    md->DescripcioGeneral.AspectesTecnics.nCiclat = 1;
    md->DescripcioGeneral.AspectesTecnics.Ciclat = ciclat;
    md->DescripcioGeneral.AspectesTecnics.columns = 0;

    // This time the path given is the ".rel" itself, and the same file is written, with no second
    // letter added.
    EXPECT_EQ(0u, DesaMetaDades(Nom("roadsA.rel").c_str(), md, nullptr, nullptr, 0));
    // The two lists live on the stack, so they are unhooked before anything releases the record;
    // freeing them would be an error.
    md->Identificacio.nAgregacions = 0;
    md->Identificacio.Agregacions = nullptr;
    md->DescripcioGeneral.AspectesTecnics.nCiclat = 0;
    md->DescripcioGeneral.AspectesTecnics.Ciclat = nullptr;

    const auto claus = Claus("roadsA.rel");
    for (const char *clau : {"DatasetTitle", "DatasetTitle_cat", "DatasetTitle_spa", "DatasetTitle_eng",
                             "DatasetTitle_alt"})
        EXPECT_EQ(0u, claus.count(std::string("[IDENTIFICATION]") + clau)) << clau;
    EXPECT_EQ(0u, claus.count("[METADADES]hierarchyLevel"));
    EXPECT_EQ(0u, claus.count("[METADADES]parentIdentifierFile1"));
    // The path is stored relative to the folder of the ".rel" with a backslash, and the
    // association type 3 is written as the three-digit code "003".
    EXPECT_EQ((std::map<std::string, std::string>{{"aggregateDatasetIdentifierFile", "sub\\full.rel"},
                                                  {"associationType", "003"},
                                                  {"EsRelDeSerie", "1"}}),
              DeSeccio(claus, "IDENTIFICATION:AGGREGATION_INFO1"));
    // The sections beyond the single aggregation of the record must be gone, not just left out of
    // a count.
    EXPECT_TRUE(DeSeccio(claus, "IDENTIFICATION:AGGREGATION_INFO2").empty());
    EXPECT_TRUE(DeSeccio(claus, "IDENTIFICATION:AGGREGATION_INFO3").empty());
    EXPECT_EQ((std::map<std::string, std::string>{{"Ciclat1", "poligons.pol"}}),
              DeSeccio(claus, "OVERVIEW:ASPECTES_TECNICS"));
    // The envelope of a new record is empty: no extent keys.
    EXPECT_TRUE(DeSeccio(claus, "EXTENT").empty());
    // Run for its own checks: the file must still be one that Python can parse.
    SeccionsPython("roadsA.rel");
}

TEST_F(EscriptorTest, TheExtentKeepsOnlyWhatDiffersFromThePixelFrameAndZero)
{
    // The value that marks a coordinate as unknown. An empty envelope has it as minimum and its
    // negative as maximum, and it reads 2.9E+301 when it is written next to a usable value.
    const double N = VALOR_SENSE_MD;
    struct Cas
    {
        uint8_t objects;
        ENVOLUPANT env;
        // Zero means that the envelope belongs to the layer itself. Any of the other values used
        // here marks it as taken over, and then the keys are deleted whatever the numbers are;
        // origen_toler does the same for the tolerance.
        uint8_t origen;
        // A tolerance this close to zero is taken as zero: 1e-15 is not written and 1e-14 is. The
        // sign doesn't matter, as -2.5 is written too.
        double toler;
        uint8_t origen_toler;
        const char *claus; // the keys of [EXTENT] that are present
    } casos[] = {
        // The pixel frame of a 4 x 3 raster is its default.
        {'I', {0, 4, 0, 3}, 0, 0, 0, ""},
        {'I', {0, 4, 0, 3.5}, 0, 0, 0, "MinX=0 MaxX=4 MinY=0 MaxY=3.5 "},
        // The same numbers are a real envelope for a vector layer.
        {'A', {0, 4, 0, 3}, 0, 0, 0, "MinX=0 MaxX=4 MinY=0 MaxY=3 "},
        // One usable value is enough; the others are written as they are.
        {'A', {N, N, 2.5, N}, 0, 0, 0, "MinX=2.9E+301 MaxX=2.9E+301 MinY=2.5 MaxY=2.9E+301 "},
        {'A', {N, -N, N, -N}, 0, 0, 0, ""},
        // A value taken from a parent is not written.
        {'A', {1, 2, 3, 4}, 1, 0, 0, ""},
        {'A', {431234.123456789, 4612345.5, -0.000125, 1e-300}, 0, 0, 0,
         "MinX=431234.123456789 MaxX=4612345.5 MinY=-1.25E-04 MaxY=1E-300 "},
        {'A', {N, -N, N, -N}, 0, 1e-15, 0, ""},
        {'A', {N, -N, N, -N}, 0, 1e-14, 0, "toler_env=1E-14 "},
        {'A', {N, -N, N, -N}, 0, -2.5, 0, "toler_env=-2.5 "},
        {'A', {N, -N, N, -N}, 0, 2.5, 3, ""},
    };
    const std::string rel = Nom("ambitA.rel");
    for (const Cas &c : casos)
    {
        ReiniciaCacheINI();
        // Every row starts with all five keys holding 9, so a key that should be absent has to be
        // deleted by the writer and not just skipped.
        Escriu("ambitA.rel", "[EXTENT]\nMinX=9\nMaxX=9\nMinY=9\nMaxY=9\ntoler_env=9\n");
        md->DescripcioGeneral.objects = c.objects;
        // Four columns and three rows make the pixel frame 0 to 4 by 0 to 3, the very envelope of
        // the first row; 3.5 in the second row is enough to make it a real one.
        md->DescripcioGeneral.AspectesTecnics.columns = 4;
        md->DescripcioGeneral.AspectesTecnics.rows = 3;
        md->Ambit.EXTENT = c.env;
        md->Ambit.NivellJerarquicEXTENT = c.origen;
        md->Ambit.toler_env = c.toler;
        md->Ambit.NivellJerarquicToler = c.origen_toler;
        ASSERT_EQ(0, EscriuAmbitREL(rel.c_str(), md));
        std::string obtingut;
        for (const char *clau : {"MinX", "MaxX", "MinY", "MaxY", "toler_env"})
        {
            char valor[64];
            // The marker for an absent key is passed as the default answer, which tells a key that
            // is missing from one that is present but empty.
            LlegeixCadenaINI("EXTENT", clau, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel.c_str());
            // The keys are joined in a fixed order, each followed by a space, which is why the
            // expected strings end in one.
            if (strcmp(valor, VALOR_CLAU_ABSENT_INI) != 0) obtingut += std::string(clau) + "=" + valor + " ";
        }
        EXPECT_EQ(c.claus, obtingut) << c.objects << " " << c.env.MinX << " " << c.toler;
    }
}

TEST_F(EscriptorTest, AThreeBandRasterIsWrittenUnderTheBandsCommonName)
{
    for (const char *f : {"b1.img", "b2.img", "b3.img"}) Toca(f);
    METADADES_CAPA *r = Raster({"b1.img", "b2.img", "b3.img"});
    ASSERT_NE(nullptr, r);
    // With this flag at zero the band table goes into the file; the ATTRIBUTE_DATA sections below
    // depend on it.
    r->TaulaBD.NoEscriureAlREL = 0;
    char rel[MIDA_CAMI] = "";
    // Any band can stand for the raster: "b2.img" leads to "bI.rel", made of what the three names
    // share and the letter of the raster kind.
    EXPECT_EQ(0u, DesaMetaDades(Nom("b2.img").c_str(), r, nullptr, rel, 0));
    EXPECT_EQ(Nom("bI.rel"), rel);
    // What the bands have in common, such as the type and the units, is written once in
    // [ATTRIBUTE_DATA], and each band's own section keeps only its file and its range. Unlike the
    // arc layer, a raster also gets Vers and SubVers in [VERSIO].
    EXPECT_EQ(CRLF(std::string("[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\nVers=4\nSubVers=3\n\n") +
                   METADADES_NOVES +
                   "FileIdentifier=bI_#\n"
                   "\n"
                   "[IDENTIFICATION]\n"
                   "code=\n"
                   "codeSpace=\n"
                   "\n"
                   "[OVERVIEW:ASPECTES_TECNICS]\n"
                   "columns=4\n"
                   "rows=3\n"
                   "\n"
                   "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                   "HorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                   "\n" +
                   ORGANISME_PER_DEFECTE +
                   "\n"
                   "[ATTRIBUTE_DATA]\n"
                   "TipusCompressio=byte\n"
                   "unitats=DN\n"
                   "MostrarUnitats=0\n"
                   "IndexsNomsCamps=1,2,3\n"
                   "NomCamp_1=1\n"
                   "NomCamp_2=2\n"
                   "NomCamp_3=3\n"
                   "TipusRelacio=RELACIO_1_1_DICC\n"
                   "\n"
                   "[ATTRIBUTE_DATA:1]\n"
                   "NomFitxer=b1.img\n"
                   "min=0\n"
                   "max=255\n"
                   "\n"
                   "[ATTRIBUTE_DATA:2]\n"
                   "NomFitxer=b2.img\n"
                   "min=0\n"
                   "max=255\n"
                   "\n"
                   "[ATTRIBUTE_DATA:3]\n"
                   "NomFitxer=b3.img\n"
                   "min=0\n"
                   "max=255\n"),
              Bytes("bI.rel"));
    // Seven sections for the layer, plus [ATTRIBUTE_DATA] and one for each of the three bands,
    // make eleven.
    EXPECT_EQ(11, SeccionsPython("bI.rel"));
    EXPECT_TRUE(Caixes().empty());
    // A data path that is not one of the bands is refused before anything is written.
    KxGravadoraBuida();
    // "b4.img" would fit the common name, but the record has no such band, so the result is 1 and
    // a single box explains it.
    EXPECT_EQ(1u, DesaMetaDades(Nom("b4.img").c_str(), r, nullptr, rel, 0));
    ASSERT_EQ(1u, Caixes().size());
    AlliberaMetaDades(r);
}

TEST_F(EscriptorTest, BandsTheFileOnDiskDescribesAreNotLostUnasked)
{
    for (const char *f : {"b1.img", "b2.img", "b3.img", "b4.img"}) Toca(f);
    // Both records share the common name "b" and so the same "bI.rel"; writing the three-band one
    // would drop what the file says about "b4.img".
    METADADES_CAPA *quatre = Raster({"b1.img", "b2.img", "b3.img", "b4.img"});
    METADADES_CAPA *tres = Raster({"b1.img", "b2.img", "b3.img"});
    ASSERT_TRUE(quatre && tres);
    quatre->TaulaBD.NoEscriureAlREL = 0;
    tres->TaulaBD.NoEscriureAlREL = 0;
    ASSERT_EQ(0u, DesaMetaDades(Nom("b1.img").c_str(), quatre, nullptr, nullptr, 0));
    const std::string abans = RelTest::Llegeix("bI.rel");
    // Makes sure that the file really describes the fourth band, as the question would otherwise
    // have nothing to ask about.
    ASSERT_NE(std::string::npos, abans.find("NomFitxer=b4.img"));

    // The text names by its full path just the band that would be lost.
    const std::string pregunta = Msg(msg_general::Bandes_no_descrites_a_escriure) + " " +
                                 Msg(msg_general::Informacio_bandes_es_perdra) + ":\n\n    " + Nom("b4.img") +
                                 "\n\n" + Msg(msg_general::Segur_q_vols_continuar);
    struct Cas
    {
        int resposta;
        uint32_t resultat;
        bool escrit;
    } casos[] = {{IDNO, BANDES_MD_NO_ESCRIURE, false}, {IDYES, 0, true}};
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        // The answer is queued before the save, since the question is asked inside DesaMetaDades.
        KxGravadoraResposta(c.resposta);
        char rel[MIDA_CAMI] = "";
        EXPECT_EQ(c.resultat, DesaMetaDades(Nom("b3.img").c_str(), tres, nullptr, rel, 0));
        // The path of the file is returned even when the user refuses the writing.
        EXPECT_EQ(Nom("bI.rel"), rel);
        ASSERT_EQ(1u, KxGravadoraCaixes().size());
        EXPECT_EQ(pregunta, KxGravadoraCaixes()[0].text);
        // The second button, No, is the default, so a hasty Enter does not lose the description of
        // the band.
        EXPECT_EQ(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, KxGravadoraCaixes()[0].estil);
        const std::string despres = RelTest::Llegeix("bI.rel");
        // After No the file must be identical to the earlier one, and after Yes it must differ and
        // no longer mention the fourth band.
        EXPECT_EQ(!c.escrit, despres == abans);
        EXPECT_EQ(!c.escrit, despres.find("b4.img") != std::string::npos);
    }
    AlliberaMetaDades(quatre);
    AlliberaMetaDades(tres);
}

TEST_F(EscriptorTest, TheBandCheckWithoutQuestion)
{
    for (const char *f : {"c1.img", "c2.img"}) Toca(f);
    METADADES_CAPA *r = Raster({"c1.img", "c2.img"});
    ASSERT_NE(nullptr, r);
    r->TaulaBD.NoEscriureAlREL = 0;
    ASSERT_EQ(0u, DesaMetaDades(Nom("c1.img").c_str(), r, nullptr, nullptr, 0));
    const std::string rel = Nom("cI.rel");
    const std::string c1 = Nom("c1.img"), c2 = Nom("c2.img"), c9 = Nom("c9.img");
    // The same two bands as in the file but in another order, which must make no difference.
    const char *totes[] = {c2.c_str(), c1.c_str()};
    const char *una[] = {c1.c_str()};
    // A band that the file does not know is no obstacle; only bands of the file that are absent
    // from the list would be lost.
    const char *altra[] = {c9.c_str(), c1.c_str(), c2.c_str()};
    // mode tells what dades points to: with 1 it is a whole record and n is not needed, with 2 it
    // is an array of n band paths. An empty array or any other mode used here is rejected as a
    // wrong argument.
    struct Cas
    {
        const std::string rel;
        int mode;
        const void *dades;
        uint32_t n;
        int resultat;
    } casos[] = {
        {rel, 2, totes, 2, BANDES_MD_CONTINUA},
        {rel, 2, altra, 3, BANDES_MD_CONTINUA},
        {rel, 2, una, 1, BANDES_MD_NO_ESCRIURE},
        {rel, 1, r, 0, BANDES_MD_CONTINUA},
        {rel, 2, una, 0, BANDES_MD_ARGUMENTS},
        {rel, 3, una, 1, BANDES_MD_ARGUMENTS},
        // Nothing on disk to lose.
        {Nom("capI.rel"), 2, una, 1, BANDES_MD_CONTINUA},
    };
    // The last argument turns the question off, so a band that would be lost gives
    // BANDES_MD_NO_ESCRIURE directly.
    for (const Cas &c : casos)
        EXPECT_EQ(c.resultat, ComprovaBandesNoDescrites(c.rel.c_str(), c.mode, c.dades, c.n, false))
            << c.mode << " " << c.n;
    EXPECT_TRUE(Caixes().empty());
    AlliberaMetaDades(r);
}

TEST_F(EscriptorTest, AWriteProtectedRelIsLeftAsItWas)
{
    const std::string text = Versio() + "[IDENTIFICATION]\ncode=vell\n";
    Escriu("roadsA.rel", text);
    // The file can still be read but not written, so the failure must come from the writing and
    // not from finding the file.
    ASSERT_TRUE(SetFileAttributes(Nom("roadsA.rel").c_str(), FILE_ATTRIBUTE_READONLY));
    md->DescripcioGeneral.objects = 'A';
    // Gives the record something that differs from the file, so that a partial writing would show.
    strcpy(md->Identificacio.codi.code, "nou");
    EXPECT_EQ(static_cast<uint32_t>(DESA_MD_ERROR_ESCRIPTURA),
              DesaMetaDades(Nom("roads.arc").c_str(), md, nullptr, nullptr, 0));
    // Exactly one box, with the path of the file and the reason, however many keys could not be
    // written.
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_escriure_a_s, Nom("roadsA.rel")) + ". " +
                                       Msg(msg_general::Protegit_escriptura)},
              Caixes());
    EXPECT_EQ(CRLF(text), RelTest::Llegeix("roadsA.rel"));
    // The read-only mark is taken away again because Windows refuses to delete a file that has it.
    SetFileAttributes(Nom("roadsA.rel").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(EscriptorTest, ASeriesDocumentIsAlwaysWrittenInTheCurrentLayout)
{
    // Asks for an old creation version, which a series document must ignore: the file still says
    // VersMetaDades=5.
    VersioCreacio("1");
    md->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
    md->hierarchyLevelName = NOM_NIVELL_SERIE;
    md->DescripcioGeneral.objects = 'P';
    strcpy(md->Identificacio.DatasetTitle[0], "Full 1:5000");
    // The name stays "serie.rel", without the letter that a data file of this kind would bring.
    EXPECT_EQ(0u, DesaMetaDades(Nom("serie.rel").c_str(), md, nullptr, nullptr, 0));
    const auto claus = Claus("serie.rel");
    EXPECT_EQ("006", claus.at("[METADADES]hierarchyLevel"));
    EXPECT_EQ("##Serie##", claus.at("[METADADES]hierarchyLevelName"));
    // A series has no data file to tell its kind, so objects is written here, while the arc layer
    // of the first test has no such key.
    EXPECT_EQ("P", claus.at("[OVERVIEW]objects"));
    EXPECT_EQ("Full 1:5000", claus.at("[IDENTIFICATION]DatasetTitle"));
    EXPECT_EQ("5", claus.at("[VERSIO]VersMetaDades"));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
