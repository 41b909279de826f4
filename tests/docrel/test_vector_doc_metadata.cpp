// Metadata records from old vector documentation files, and documentation records made back from
// metadata records (vector and raster).
#include "doc_files_fixture.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "docrel/vector_doc_metadata.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kxdoc
{
namespace
{
// Metadata records are released through AlliberaMetaDades, and documentation records through
// AlliberaDocVector below, so a test that stops at a failed ASSERT does not leak them.
struct AlliberaMD
{
    void operator()(METADADES_CAPA *md) const { AlliberaMetaDades(md); }
};
struct AlliberaDV
{
    void operator()(DOC_VECTOR *d) const { AlliberaDocVector(d); }
};
using MD = std::unique_ptr<METADADES_CAPA, AlliberaMD>;
using DV = std::unique_ptr<DOC_VECTOR, AlliberaDV>;

// The position error and the resolution are numbers here, so the tests can follow them into the
// metadata record and back.
const char COS[] = "file title  : Rivers\n"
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

// Holds the two steps that start most tests, reading a documentation file and making a metadata
// record from it, plus access to the band of an ASCII layer.
class MDDesDeDocVectorTest : public DocTest
{
  protected:
    DV LlegeixDoc(const std::string &fitxer, const char *tipus = nullptr)
    {
        return DV(LlegeixDocVector(Nom(fitxer).c_str(), tipus, 0));
    }
    // An empty dades stands for a layer without a data file and is passed as a null pointer, not
    // as an empty path. The full path is kept in a local so that its characters outlive the call.
    MD Crea(const DOC_VECTOR *doc, char tipus, const std::string &dades, uint32_t flags = 0)
    {
        std::string cami = dades.empty() ? "" : Nom(dades);
        return MD(CreaMDVectorDesDeDoc(doc, tipus, dades.empty() ? nullptr : cami.c_str(), "\r\n", nullptr, flags));
    }
    // Gives the band when the record describes exactly one, and null otherwise. The table's tipus
    // is checked before the cast because it says what taula points to.
    static const BANDA_RASTER *Banda0(const METADADES_CAPA *md)
    {
        if (md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
        const auto *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
        return c && c->n_bandes == 1 ? &c->bandes[0] : nullptr;
    }
};

TEST_F(MDDesDeDocVectorTest, ObjectsLetterOfASuffixLetter)
{
    const struct
    {
        char sufix, lletra;
    } casos[] = {{'J', 'I'}, {'G', 'I'}, {'2', 'I'}, {'C', 'I'}, {'S', 'I'}, {'B', 'I'}, {'W', 'I'},
                 {'F', 'I'}, {'V', 0},   {'T', 'T'}, {'A', 'A'}, {'I', 'I'}, {0, 0}};
    for (const auto &c : casos)
        EXPECT_EQ(c.lletra, DonaLletraObjectesDeSufixRel(c.sufix)) << c.sufix;
}

TEST_F(MDDesDeDocVectorTest, ArcLayerWithCycledFilesAndBackToItsDocumentation)
{
    // One listed name has no extension and the other climbs a folder, to check both the added .pol
    // and the resolved path.
    Escriu("dades/rius.dva", std::string(COS) +
                                 "Nr Ciclats  : 2\nCiclat 1    : conques\nCiclat 2    : ..\\vell\\zones.pol\n"
                                 "comment     : drawn by hand\n");
    Toca("dades/rius.arc");
    DV doc = LlegeixDoc("dades/rius.arc");
    ASSERT_NE(nullptr, doc);
    MD md = Crea(doc.get(), 'A', "dades/rius.arc");
    ASSERT_NE(nullptr, md) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ("Rivers", md->Identificacio.DatasetTitle[0]);
    // The identifier starts with the base name of the data file. Without a data path nothing
    // precedes the underscore, as the point layer test shows.
    EXPECT_EQ(0, strncmp(md->FileIdentifier, "rius_", 5)) << md->FileIdentifier;
    EXPECT_EQ('A', md->DescripcioGeneral.objects);
    // The dates are filled because a data path was given; without one they stay at year 0.
    EXPECT_NE(0, md->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_NE(0, md->MetaMetaDades.dateStamp.inici.any);
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_EQ(400000, md->Ambit.EXTENT.MinX);
    EXPECT_EQ(410000, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(4600000, md->Ambit.EXTENT.MinY);
    EXPECT_EQ(4610000, md->Ambit.EXTENT.MaxY);
    const ASPECTES_TECNICS_MD &t = md->DescripcioGeneral.AspectesTecnics;
    // Names are resolved against the folder of the data file: "conques" becomes dades/conques.pol,
    // and "..\vell\zones.pol" from dades becomes vell/zones.pol.
    ASSERT_EQ(2u, t.nCiclat);
    EXPECT_EQ(Nom("dades/conques.pol"), t.Ciclat[0]);
    EXPECT_EQ(Nom("vell/zones.pol"), t.Ciclat[1]);
    // The plain comment line went to the technical comments.
    ASSERT_NE(nullptr, t.comment.text[0]);
    EXPECT_NE(nullptr, strstr(t.comment.text[0], "drawn by hand"));
    // An arc layer gets no band; that description is kept for ASCII layers.
    EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);

    // Back to a documentation record, names relative to the layer's folder.
    std::string rel = Nom("dades/riusA.rel");
    // The path of the .rel gives the folder from which the names are made relative again.
    DV torna(CreaDocVectorDesDeMD(md.get(), rel.c_str()));
    ASSERT_NE(nullptr, torna) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ("Rivers", torna->file_title);
    EXPECT_STREQ("long", torna->id_type);
    EXPECT_EQ(2, torna->id_type_code);
    // The way back is not an exact copy: reading a .dva gives "arc" as the object type, whereas
    // the objects letter 'A' gives "line".
    EXPECT_STREQ("line", torna->object_type);
    EXPECT_STREQ("UTM-31N-ETRS89", torna->ref_system);
    EXPECT_STREQ("m", torna->ref_units);
    EXPECT_EQ(1.0f, torna->unit_dist);
    EXPECT_EQ(400000, torna->min_X);
    EXPECT_EQ(4610000, torna->max_Y);
    EXPECT_STREQ("2.5", torna->posn_error);
    // Compared as a number because the text may be formatted differently from the "10" that was
    // read.
    EXPECT_EQ(10, atof(torna->resolution)) << torna->resolution;
    ASSERT_EQ(2, torna->Nr_Ciclats);
    EXPECT_STREQ("conques.pol", torna->Ciclats[0]);
    // In the record the names keep their .pol; it is the writing of the text file that takes it
    // off.
    EXPECT_STREQ("..\\vell\\zones.pol", torna->Ciclats[1]);
    ASSERT_NE(nullptr, torna->comment);
    EXPECT_NE(nullptr, strstr(torna->comment, "comment     : drawn by hand")) << torna->comment;
}

TEST_F(MDDesDeDocVectorTest, PolygonLayerArcSourceAbsoluteThenRelative)
{
    // From the folder pol, "..\arcs\vores" becomes arcs/vores.arc under the test folder, and the
    // .rel in that same folder pol turns it back into "..\arcs\vores.arc".
    Escriu("pol/parc.dvp", std::string(COS) + "ARC source  : ..\\arcs\\vores\ncomment     : \n");
    Toca("pol/parc.pol");
    DV doc = LlegeixDoc("pol/parc.pol");
    ASSERT_NE(nullptr, doc);
    MD md = Crea(doc.get(), 'P', "pol/parc.pol");
    ASSERT_NE(nullptr, md);
    EXPECT_EQ('P', md->DescripcioGeneral.objects);
    EXPECT_EQ(Nom("arcs/vores.arc"), md->DescripcioGeneral.AspectesTecnics.ArcSource);
    std::string rel = Nom("pol/parcP.rel");
    DV torna(CreaDocVectorDesDeMD(md.get(), rel.c_str()));
    ASSERT_NE(nullptr, torna);
    EXPECT_STREQ("polygon", torna->object_type);
    EXPECT_STREQ("..\\arcs\\vores.arc", torna->ARC_source);
}

TEST_F(MDDesDeDocVectorTest, PointLayerWithoutDataPath)
{
    Escriu("p.dvt", COS);
    // The path is that of the documentation file itself, and the kind is given as the data
    // extension.
    DV doc = LlegeixDoc("p.dvt", "pnt");
    ASSERT_NE(nullptr, doc);
    MD md = Crea(doc.get(), 'T', "");
    ASSERT_NE(nullptr, md);
    EXPECT_EQ('T', md->DescripcioGeneral.objects);
    EXPECT_EQ('_', md->FileIdentifier[0]) << md->FileIdentifier;
    EXPECT_EQ(0, md->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_EQ(0, md->MetaMetaDades.dateStamp.inici.any);
    // A point layer with a tolerance and no logged run gets one process with its precision.
    const NIVELL_LLINATGE &n = md->Qualitat.llinatge.nivell;
    ASSERT_EQ(1u, n.nProcessos);
    ASSERT_EQ(1u, n.proces[0].nTolerancies);
    // The 0.5 of the tolerance line has no field of its own for points, so it is carried as a
    // tolerance of a process.
    EXPECT_STREQ("Precision", n.proces[0].tolerancia[0].nom);
    EXPECT_EQ(0.5, n.proces[0].tolerancia[0].valor);
}

TEST_F(MDDesDeDocVectorTest, AsciiLayerIdentifiersBecomeOneBand)
{
    // Each case gives the texts to put in the file and what they should become. Integer and long
    // identifiers both end in code 30, reals in 40 and strings in 127. A resolution that is not a
    // number, "abc", gives 0 with no units, and the blank before " 2" does no harm.
    struct Cas
    {
        const char *nom;
        const char *object_type;
        const char *id_type;
        const char *resolucio;
        char lletra;
        int8_t codi;
        double resolucio_banda;
        const char *unitats_resolucio;
        bool missatge_id;
        bool missatge_objecte;
    } casos[] = {
        {"line of integers", "line", "integer", "10", 'A', 30, 10, "m", false, false},
        {"points of reals", "point", "real", "0.5", 'T', 40, 0.5, "m", false, false},
        {"nodes of strings", "node", "string", "abc", 'N', 127, 0, "", false, false},
        {"unknown object type", "area", "long", " 2", 0, 30, 2, "m", false, true},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        Escriu("xarxa.dvc", std::string("file title  : Net\nid type     : ") + c.id_type +
                                "\nfile type   : ascii\nobject type : " + c.object_type +
                                "\nref. system : UTM-31N-ETRS89\nref. units  : m\nunit dist.  : 1.0\n"
                                "min. X      : 1\nmax. X      : 2\nmin. Y      : 3\nmax. Y      : 4\n"
                                "pos'n error : 3\nresolution  : " +
                                c.resolucio + "\ntolerance   : 0\n");
        Toca("xarxa.vec");
        DV doc = LlegeixDoc("xarxa.vec");
        ASSERT_NE(nullptr, doc) << c.nom;
        // The same 'V' is passed for each case, so the objects letter can only come from the
        // object type in the text.
        MD md = Crea(doc.get(), 'V', "xarxa.vec");
        ASSERT_NE(nullptr, md) << c.nom;
        EXPECT_EQ(c.lletra, md->DescripcioGeneral.objects) << c.nom;
        // An object type that is not known is reported but does not stop the conversion: the
        // record is still made, with 0 as its objects letter.
        EXPECT_EQ(c.missatge_objecte, HiHaCaixaQueComenca(Msg(msg_general::Tipus_objecte_incorrecte_doc_vector)))
            << c.nom;
        EXPECT_EQ(2, md->DescripcioGeneral.AspectesTecnics.TipusEstructura) << c.nom;
        const BANDA_RASTER *b = Banda0(md.get());
        ASSERT_NE(nullptr, b) << c.nom;
        // The band and its field are both called "1", since the documentation has no name to offer
        // for the identifiers.
        EXPECT_STREQ("1", b->index) << c.nom;
        EXPECT_STREQ("1", b->NomCamp) << c.nom;
        EXPECT_EQ(Nom("xarxa.vec"), b->NomFitxer) << c.nom;
        ASSERT_NE(nullptr, b->TipusCompressio) << c.nom;
        EXPECT_EQ(c.codi, b->TipusCompressio->codi) << c.nom;
        EXPECT_EQ(c.resolucio_banda, b->resolution) << c.nom;
        EXPECT_EQ(c.resolucio_banda, b->ResolutionY) << c.nom;
        EXPECT_STREQ(c.unitats_resolucio, b->ResolutionUnits) << c.nom;
        EXPECT_EQ(1, b->ambit.EXTENT.MinX) << c.nom;
        EXPECT_EQ(4, b->ambit.EXTENT.MaxY) << c.nom;
        // The layer's extent is derived from the band.
        EXPECT_EQ(1, md->Ambit.EXTENT.MinX) << c.nom;
        EXPECT_EQ(4, md->Ambit.EXTENT.MaxY) << c.nom;

        // Without an objects letter there is no object type to write back, so that case ends here.
        if (c.lletra)
        {
            // Back to a documentation record: the band's type names the identifiers.
            std::string rel = Nom("xarxaV.rel");
            DV torna(CreaDocVectorDesDeMD(md.get(), rel.c_str()));
            ASSERT_NE(nullptr, torna) << c.nom;
            // The identifier code must survive the trip through the band's data type: a long
            // becomes 30 in the band and comes back as the code the reader gave.
            EXPECT_EQ(doc->id_type_code, torna->id_type_code) << c.nom;
        }
    }
}

TEST_F(MDDesDeDocVectorTest, UnknownIdTypeAndRefusedKinds)
{
    Escriu("xarxa.dvc", "file title  : Net\nid type     : long\nfile type   : ascii\nobject type : point\n"
                        "ref. system : UTM-31N-ETRS89\nref. units  : m\nunit dist.  : 1.0\nmin. X      : 1\n"
                        "max. X      : 2\nmin. Y      : 3\nmax. Y      : 4\npos'n error : 3\nresolution  : 1\n"
                        "tolerance   : 0\n");
    Toca("xarxa.vec");
    DV doc = LlegeixDoc("xarxa.vec", "vec");
    ASSERT_NE(nullptr, doc) << ::testing::PrintToString(Caixes());
    // The code is set by hand because the reader refuses a file whose id type it does not know.
    // The conversion reports it and falls back to 127, the code used for strings.
    doc->id_type_code = 8;
    MD md = Crea(doc.get(), 'V', "");
    ASSERT_NE(nullptr, md);
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Parametre_s_incorrecte, "IdType")));
    const BANDA_RASTER *b = Banda0(md.get());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(127, b->TipusCompressio->codi);
    // With no data path the band names no file, and the pointer stays null.
    EXPECT_EQ(nullptr, b->NomFitxer);

    // Without the band description.
    md = Crea(doc.get(), 'V', "", MD_DOC_VECTOR_SENSE_BANDA);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(nullptr, Banda0(md.get()));

    KxGravadoraBuida();
    // The letter 'I' is not a vector kind this conversion handles, so it returns null with a
    // message.
    EXPECT_EQ(nullptr, Crea(doc.get(), 'I', ""));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Encara_no_implementat)));
}

TEST_F(MDDesDeDocVectorTest, ShortLayerNameAndGraphicSystem)
{
    MD md(CreaMetaDades());
    ASSERT_NE(nullptr, md);
    md->DescripcioGeneral.objects = 'T';
    // A layer name that can't be taken for a .rel is refused with a message that repeats it on its
    // second line.
    EXPECT_EQ(nullptr, CreaDocVectorDesDeMD(md.get(), "aT.rl"));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Nom_fitxer_incorrecte) + "\naT.rl"));

    // With the record's own .rel path filled in, even "x" as the name passed is accepted.
    strcpy(md->FitxerRELPropi, Nom("puntsT.rel").c_str());
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_GRAFIC;
    DV doc(CreaDocVectorDesDeMD(md.get(), "x"));
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("point", doc->object_type);
    // Without a position error or a resolution in the metadata, both fields are empty strings, not
    // null pointers.
    EXPECT_STREQ("", doc->posn_error);
    EXPECT_STREQ("", doc->resolution);
}

// Adds nothing to the fixture; it gives the raster cases a suite name of their own.
class DocsRasterDesDeMDTest : public MDDesDeDocVectorTest
{
};

TEST_F(DocsRasterDesDeMDTest, OneRecordPerBandWithItsNodataAndLegend)
{
    MD md(CreaMetaDades());
    ASSERT_NE(nullptr, md);
    md->DescripcioGeneral.objects = 'I';
    strcpy(md->Identificacio.DatasetTitle[0], "Soils");
    strcpy(md->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    strcpy(md->SistRefHoritzontal.unitats, "m");
    // The band table is built by hand inside the record: first the set, then its array, and the
    // count once the array exists.
    CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
    ASSERT_NE(nullptr, c);
    c->bandes = CreaBandes(3);
    ASSERT_NE(nullptr, c->bandes);
    c->n_bandes = 3;
    const char *noms[] = {"r", "g", "b"};
    for (uint32_t i = 0; i < 3; i++)
    {
        BANDA_RASTER &b = c->bandes[i];
        b.NomCamp = strdup(noms[i]);
        DonaTipusDadaDeCodi(&b.TipusCompressio, 1);
        b.columns = 20;
        b.rows = 10;
        b.BytesFila = 20;
        b.CellX = b.CellY = 5;
        // The extent agrees with the cells: 20 columns of 5 make the 100 of X, and 10 rows of 5
        // make the 50 of Y.
        b.ambit.EXTENT = {400000, 400100, 4600000, 4600050};
        // The statistics differ from band to band, 0 to 200, 1 to 201 and 2 to 202, so a record
        // filled from the wrong band would show.
        b.estadistiques.minim = i;
        b.estadistiques.maxim = 200 + i;
    }
    // Covers the three states of nodata: the first band has none, the second has a value and a
    // definition, and the third has just the value.
    c->bandes[1].TeNODATA = 1;
    c->bandes[1].TextNODATA = strdup("255");
    strcpy(c->bandes[1].NODATADef, "outside the survey");
    c->bandes[2].TeNODATA = 1;
    c->bandes[2].TextNODATA = strdup("0");

    // The result is one block with a record for each band, in band order.
    DOC_RASTER *docs = CreaDocsRasterDesDeMD(md.get(), Nom("solsI.rel").c_str());
    ASSERT_NE(nullptr, docs) << ::testing::PrintToString(Caixes());
    for (uint32_t i = 0; i < 3; i++)
    {
        const DOC_RASTER &d = docs[i];
        // The title joins the dataset's title and the band's field name, so the first one is
        // "Soils (r)".
        EXPECT_EQ(std::string("Soils (") + noms[i] + ")", d.file_title) << i;
        EXPECT_EQ(20, d.columns);
        EXPECT_EQ(10, d.rows);
        EXPECT_EQ(20, d.row_bytes);
        EXPECT_EQ(1, d.type_code);
        EXPECT_STREQ("UTM-31N-ETRS89", d.ref_system);
        EXPECT_EQ(1.0f, d.unit_dist);
        EXPECT_EQ(400000, d.min_X);
        EXPECT_EQ(4600050, d.max_Y);
        EXPECT_EQ(5, d.cell_X);
        EXPECT_EQ(i, d.min_value);
        EXPECT_EQ(200 + i, d.max_value);
        // These bands have no legend, which shows as a count of 0 and a null list.
        EXPECT_EQ(0, d.legend_cats);
        EXPECT_EQ(nullptr, d.categories);
    }
    EXPECT_EQ(0, docs[0].flag_defined);
    // What is missing is written as the word "none", both for a band without nodata and for the
    // third band, which has a value but no definition.
    EXPECT_STREQ("none", docs[0].flag_value);
    EXPECT_STREQ("none", docs[0].flag_defn);
    EXPECT_EQ(1, docs[1].flag_defined);
    EXPECT_STREQ("255", docs[1].flag_value);
    EXPECT_STREQ("outside the survey", docs[1].flag_defn);
    EXPECT_STREQ("0", docs[2].flag_value);
    EXPECT_STREQ("none", docs[2].flag_defn);

    // Each record written as a ".doc" file.
    EXPECT_EQ(0, EscriuDocRaster(&docs[1], Nom("sols_g.img").c_str()));
    EXPECT_NE(std::string::npos, LlegeixText("sols_g.doc").find("flag def'n  : outside the survey\n"))
        << LlegeixText("sols_g.doc");
    for (uint32_t i = 0; i < 3; i++)
    {
        // The categories and the comment of each record are released one by one before the block
        // that holds the records; after that free their pointers would be lost.
        AlliberaCategoriesDocRaster(&docs[i]);
        AlliberaComentariDocRaster(&docs[i]);
    }
    free(docs);
}
} // namespace
} // namespace kxdoc
