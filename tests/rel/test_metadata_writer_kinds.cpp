// The ".rel" writer by kind of layer: nodes and polygons whose reference system lives in their
// arcs' ".rel", a layer that takes its metadata from a point table, and the old documentation
// files that the creation version and the kind call for.
#include "rel/metadata_writer_fixture.h"

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "messages/general.h"
#include "win32/files.h"

using namespace kxrel;

namespace
{
// The fixture adds a single helper to EscriptorMDTest. Each test sets the kind of layer in
// `objects`, writes with DesaMetaDades under a data file's name, and then checks three things: the
// mask returned, the text of the files left in the folder and the messages gathered by Caixes().
// The first four tests write the shared record `md`; the last builds a new record for each row of
// its table.
class EscriptorTipusTest : public EscriptorMDTest
{
  protected:
    // Takes the record as a parameter instead of using `md` directly. Only the identifier is
    // looked for in the files: the exact text expected of roadsA.rel below has no key for the unit
    // "m".
    void SistemaUTM(METADADES_CAPA *r)
    {
        r->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        strcpy(r->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
        strcpy(r->SistRefHoritzontal.unitats, "m");
    }
};

// The layer's own file and its arcs' file are compared whole, so a system written to the wrong
// one, or to both, fails the test.
TEST_F(EscriptorTipusTest, ANodeLayerKeepsItsSystemInItsArcsRel)
{
    md->DescripcioGeneral.objects = 'N';
    SistemaUTM(md);
    const std::string arcs = Versio() + "[IDENTIFICATION]\ncode=arcs\n";
    Escriu("roadsA.rel", arcs);
    // The name given is that of the data; the writer derives roadsN.rel from it for the layer and,
    // because of the flag, roadsA.rel for the system.
    EXPECT_EQ(0u, DesaMetaDades(Nom("roads.nod").c_str(), md, nullptr, nullptr, DESA_MD_SIST_REF_ARCS));
    EXPECT_EQ(CRLF(std::string("[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n\n") + METADADES_NOVES +
                   "FileIdentifier=roadsN_#\n"
                   "\n"
                   "[IDENTIFICATION]\n"
                   "code=\n"
                   "codeSpace=\n"
                   "\n"
                   "[OVERVIEW]\n"
                   "nOrganismes=1\n"
                   "\n"
                   "[OVERVIEW:ORGANISME_1]\n"
                   "role=009\n"),
              Bytes("roadsN.rel"));
    // The arcs' file is edited, not replaced: `code=arcs` stays although the node record has an
    // empty code, and the one addition is the section of the system at the end.
    EXPECT_EQ(CRLF("[VERSIO]\n"
                   "Vers=4\n"
                   "SubVers=3\n"
                   "VersMetaDades=5\n"
                   "SubVersMetaDades=0\n"
                   "\n"
                   "[IDENTIFICATION]\n"
                   "code=arcs\n"
                   "\n"
                   "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                   "HorizontalSystemIdentifier=UTM-31N-ETRS89\n"),
              RelTest::Llegeix("roadsA.rel"));
    // Three sections are the version, the identification and the added system. The node file has
    // five because it carries its own metadata and overview sections and no system.
    EXPECT_EQ(3, SeccionsPython("roadsA.rel"));
    EXPECT_EQ(5, SeccionsPython("roadsN.rel"));
    EXPECT_TRUE(Caixes().empty());

    // Without the flag the arcs' file is not touched.
    Escriu("camisA.rel", arcs);
    // The result is still 0 although the system now ends up in neither file: the arcs' file stays
    // as it was and the node file has no key for it.
    EXPECT_EQ(0u, DesaMetaDades(Nom("camis.nod").c_str(), md, nullptr, nullptr, 0));
    EXPECT_EQ(CRLF(arcs), RelTest::Llegeix("camisA.rel"));
    EXPECT_EQ(0u, Claus("camisN.rel").count("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"));
}

// The arcs' file is a secondary target: failing to update it gives a message, while the mask stays
// 0 and the layer's own file is written in full view of the caller.
TEST_F(EscriptorTipusTest, AnArcsRelThatCannotBeWrittenLosesOnlyTheSystem)
{
    md->DescripcioGeneral.objects = 'N';
    SistemaUTM(md);
    const std::string arcs = Versio() + "[IDENTIFICATION]\ncode=arcs\n";
    Escriu("roadsA.rel", arcs);
    ASSERT_TRUE(SetFileAttributes(Nom("roadsA.rel").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, DesaMetaDades(Nom("roads.nod").c_str(), md, nullptr, nullptr, DESA_MD_SIST_REF_ARCS));
    const std::vector<std::string> caixes = Caixes();
    // Must stop the test here, since back() on an empty vector is undefined. Only the last message
    // is compared, so others may come before it.
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(Msg(msg_general::No_actualitzar_sist_ref_arcs), caixes.back());
    EXPECT_EQ(CRLF(arcs), RelTest::Llegeix("roadsA.rel"));
    EXPECT_NE(std::string::npos, RelTest::Llegeix("roadsN.rel").find("FileIdentifier=roadsN_"));
    // Windows refuses to delete a file with the read-only attribute, so it is cleared once the
    // checks are done.
    SetFileAttributes(Nom("roadsA.rel").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Unlike nodes, whose arcs share their base name (roads.nod, roadsA.rel), polygons name their arcs
// in ArcSource: writing illes.pol must therefore change xarxaA.rel.
TEST_F(EscriptorTipusTest, APolygonLayerWritesItsSystemIntoItsArcSource)
{
    Toca("xarxa.arc");
    Escriu("xarxaA.rel", Versio());
    md->DescripcioGeneral.objects = 'P';
    SistemaUTM(md);
    // The record holds the full path, while the key expected below is just `xarxa.arc`, the path
    // as seen from the folder of illesP.rel.
    strcpy(md->DescripcioGeneral.AspectesTecnics.ArcSource, Nom("xarxa.arc").c_str());
    EXPECT_EQ(0u, DesaMetaDades(Nom("illes.pol").c_str(), md, nullptr, nullptr, DESA_MD_SIST_REF_ARCS));
    const auto poligons = Claus("illesP.rel");
    EXPECT_EQ("xarxa.arc", poligons.at("[OVERVIEW:ASPECTES_TECNICS]ArcSource"));
    EXPECT_TRUE(DeSeccio(poligons, "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL").empty());
    EXPECT_EQ("UTM-31N-ETRS89", Claus("xarxaA.rel").at("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"));
    EXPECT_TRUE(Caixes().empty());

    // An arc source taken from a parent leaves no key.
    md->DescripcioGeneral.AspectesTecnics.OrigenArcSource = 1;
    // This writes over the illesP.rel of the first call, which does hold the key, so the check
    // below also proves that a stale ArcSource is removed.
    EXPECT_EQ(0u, DesaMetaDades(Nom("illes.pol").c_str(), md, nullptr, nullptr, 0));
    EXPECT_EQ(0u, Claus("illesP.rel").count("[OVERVIEW:ASPECTES_TECNICS]ArcSource"));
}

// The metadata is split over two files: pousT.rel keeps only a pointer to the table's ".rel", and
// the title, level and system go to taules/pous.rel.
TEST_F(EscriptorTipusTest, ALayerWhoseMetadataAPointTableHolds)
{
    md->DescripcioGeneral.objects = 'T';
    SistemaUTM(md);
    strcpy(md->Identificacio.DatasetTitle[0], "Pous");
    DONANT_MD donant{};
    strcpy(donant.NomFitxer, Nom("taules/pous.rel").c_str());
    // Type 1 is what comes out as `Tipus_BDPNT_f` in the pointer section.
    donant.TipusDonaMetaDades = 1;
    md->DonaMetaDades = &donant;
    fs::create_directories(dir / "taules");
    const uint32_t r = DesaMetaDades(Nom("pous.pnt").c_str(), md, nullptr, nullptr, 0);
    // `donant` is a local variable and `md` belongs to the fixture, so the pointer is taken out
    // before any check can leave the function and let the record keep an address on a dead stack
    // frame.
    md->DonaMetaDades = nullptr;
    EXPECT_EQ(0u, r);
    EXPECT_EQ(NOM_NIVELL_CAPA_FULL, md->hierarchyLevelName);
    EXPECT_EQ(CRLF("[VERSIO]\n"
                   "VersMetaDades=5\n"
                   "SubVersMetaDades=0\n"
                   "\n"
                   "[DONA_METADADES]\n"
                   "NomFitxer=taules\\pous.rel\n"
                   "TipusDonaMetaDades=Tipus_BDPNT_f\n"),
              RelTest::Llegeix("pousT.rel"));
    EXPECT_EQ(2, SeccionsPython("pousT.rel"));
    const auto taula = Claus("taules/pous.rel");
    EXPECT_EQ("##CapaFullPntDeTaula##", taula.at("[METADADES]hierarchyLevelName"));
    EXPECT_EQ("Pous", taula.at("[IDENTIFICATION]DatasetTitle"));
    EXPECT_EQ("UTM-31N-ETRS89", taula.at("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"));
    // The table's file must not carry the pointer section, which would name the file itself.
    EXPECT_EQ(0u, taula.count("[DONA_METADADES]NomFitxer"));
    SeccionsPython("taules/pous.rel");
    EXPECT_TRUE(Caixes().empty());
}

// Which files each creation version and kind gives.
TEST_F(EscriptorTipusTest, TheCreationVersionAndTheKindChooseTheFiles)
{
    // The data files are made once and stay for all the rows; only the written files are removed
    // between rows.
    for (const char *f : {"v1.img", "v2.img", "f.tif", "roads.arc", "roads.vec"}) Toca(f);
    struct Cas
    {
        const char *versio;
        const char *dades;
        char objects;
        bool amb_docs;
        uint32_t resultat;
        std::vector<const char *> escrits;
        // The two lists need not cover every file: a row names just those that its version and
        // kind could confuse.
        std::vector<const char *> absents;
    } casos[] = {
        {"4", "roads.arc", 'A', true, 0, {"roadsA.rel"}, {"roads.dva"}},
        {"1", "roads.arc", 'A', true, 0, {"roads.dva"}, {"roadsA.rel"}},
        // Both files are for IMG rasters only.
        {"4+doc", "roads.arc", 'A', true, 0, {"roadsA.rel"}, {"roads.dva"}},
        {"4", "roads.vec", 'A', true, 0, {"roads.dvc"}, {"roadsV.rel"}},
        {"4+doc", "v1.img", 'I', true, 0, {"vI.rel", "v1.doc", "v2.doc"}, {}},
        {"4", "v1.img", 'I', true, 0, {"vI.rel"}, {"v1.doc", "v2.doc"}},
        {"1", "v1.img", 'I', true, 0, {"v1.doc", "v2.doc"}, {"vI.rel"}},
        {"4+doc", "f.tif", 'I', true, 0, {"fF.rel"}, {"f.doc"}},
        {"1", "f.tif", 'I', true, 0, {"fF.rel"}, {"f.doc"}},
        // The old files are made only from records the caller gives.
        {"1", "roads.arc", 'A', false, DESA_MD_NO_ESCRIT, {}, {"roadsA.rel", "roads.dva"}},
    };
    for (const Cas &c : casos)
    {
        const std::string on = std::string(c.versio) + " " + c.dades;
        VersioCreacio(c.versio);
        ReiniciaCacheINI();
        KxGravadoraBuida();
        // Without this, the roadsA.rel of the first row would still be there in the second, which
        // expects it to be absent.
        for (const char *f : {"roadsA.rel", "roads.dva", "roadsV.rel", "roads.dvc", "vI.rel", "v1.doc", "v2.doc",
                              "fF.rel", "f.doc"})
            fs::remove(dir / f);
        METADADES_CAPA *r = nullptr;
        void *docs = nullptr;
        if (c.objects == 'I')
        {
            // The two-band record is written under the name v1.img alone, yet the table expects a
            // v2.doc too: the old documentation is one file per band.
            r = std::string(c.dades) == "f.tif" ? Raster({"f.tif"}) : Raster({"v1.img", "v2.img"});
            ASSERT_NE(nullptr, r);
            if (c.amb_docs) docs = calloc(NBandesProva(r), sizeof(DOC_RASTER));
        }
        else
        {
            r = CreaMetaDades();
            ASSERT_NE(nullptr, r);
            r->DescripcioGeneral.objects = c.objects;
            if (c.amb_docs)
            {
                DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
                strcpy(d->file_title, "Carreteres");
                d->file_type = 1;
                // The zeros from calloc would stand for an extent at the point 0,0; the minimum
                // and the maximum take VALOR_SENSE_MD with opposite signs instead.
                d->min_X = d->min_Y = VALOR_SENSE_MD;
                d->max_X = d->max_Y = -VALOR_SENSE_MD;
                docs = d;
            }
        }
        EXPECT_EQ(c.resultat, DesaMetaDades(Nom(c.dades).c_str(), r, docs, nullptr, 0)) << on;
        for (const char *f : c.escrits) EXPECT_TRUE(fs::exists(dir / f)) << on << ": " << f;
        for (const char *f : c.absents) EXPECT_FALSE(fs::exists(dir / f)) << on << ": " << f;
        const std::vector<std::string> caixes = Caixes();
        // The message expected in the other branch names roadsA.rel literally, so a new row
        // without records must be for that same layer or change this check.
        if (c.amb_docs)
            EXPECT_TRUE(caixes.empty()) << on << ": " << (caixes.empty() ? "" : caixes[0]);
        else
            EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Encara_no_implementat) + " (" + Nom("roadsA.rel") + ")."},
                      caixes);
        // For rasters `docs` is an array with one element per band: what each element owns is
        // released first, then the block. It must come before `r` is released, since the loop
        // takes its length from `r`.
        if (c.objects == 'I' && docs)
        {
            DOC_RASTER *d = static_cast<DOC_RASTER *>(docs);
            for (uint32_t i = 0; i < NBandesProva(r); i++)
            {
                AlliberaCategoriesDocRaster(&d[i]);
                AlliberaComentariDocRaster(&d[i]);
            }
            free(d);
        }
        else
            AlliberaDocVector(static_cast<DOC_VECTOR *>(docs));
        AlliberaMetaDades(r);
    }
}
} // namespace
