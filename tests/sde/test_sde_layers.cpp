#include "sde_layers_fixture.h"

#include "helpers/configparser.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/table_handle_types.h"
#include "img/raster_bands.h"
#include "rel/metadata_compare.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "refsys/envelope.h"
#include "refsys/refsys_tables.h"
#include "sde/sde_columns.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_columns.h"
#include "settings/parameter_file.h"
#include "win32/ui_backend.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <iostream>

namespace
{
namespace fs = std::filesystem;

// Opens one vector link and one raster link, then runs a table of link texts that must each fail
// with a recognisable first message.
TEST_F(CapesSDE, LinksOpenVectorAndRasterLayersAndRefuseWhatIsNoLink)
{
    Capa(11, "GIS.ROADS", SE_LINE_TYPE_MASK);
    ColumnaRaster();
    fs::create_directories(dir / "sub");
    // The ".sds" relative to the link, opened from another current folder.
    EscriuTextWindows(dir / "sub" / "r.rel",
                      "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                      "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=../con.sds\nTaula=GIS.ROADS\n"
                      "AssociatRel=OBJECTID\n[EXTENT]\nMinX=1\nMaxX=inf\nMinY=nan\nMaxY=4\n");
    // With the root as current folder, "../con.sds" can only be found by resolving it against the
    // folder of the link, "sub". The former folder is put back before anything else uses relative
    // paths.
    const fs::path actual = fs::current_path();
    fs::current_path("/");
    CAPA_SDE v;
    ASSERT_EQ(ObreCapaSDE(Nom("sub/r.rel").c_str(), nullptr, 0, &v), 0);
    fs::current_path(actual);
    EXPECT_STREQ(v.Taula, "GIS.ROADS");
    EXPECT_STREQ(v.ColumnaEspacial, "SHAPE");
    EXPECT_STREQ(v.AssociatRel, "OBJECTID");
    EXPECT_EQ(v.IdCapa, 11);
    EXPECT_EQ(v.AmbitRel.MinX, 1);
    // An empty extent is an inverted one: minima hold VALOR_ENVOLUPANT_BUIT and maxima its
    // negative. Each side is judged alone, so MinX=1 and MaxY=4 survive next to "inf" and "nan".
    EXPECT_EQ(v.AmbitRel.MaxX, -VALOR_ENVOLUPANT_BUIT); // not finite: absent
    EXPECT_EQ(v.AmbitRel.MinY, VALOR_ENVOLUPANT_BUIT);
    EXPECT_EQ(v.AmbitRel.MaxY, 4);
    EXPECT_STREQ(DonaExtensioCapaSDE(&v), ".arc");
    Tanca(v);

    // Both sections: the raster column wins.
    CAPA_SDE r;
    // The extra text first completes the raster section with RasterId and then opens a second,
    // vector section in the same link.
    const std::string rel =
        EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\n");
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &r), 0);
    EXPECT_EQ(r.TipusCapa, 1);
    ASSERT_NE(r.InfoColumnaRaster, nullptr);
    EXPECT_EQ(r.InfoColumnaRaster->Raster.NBandes, 2);
    EXPECT_EQ(r.InfoCapa, nullptr);
    EXPECT_EQ(Crides("SE_layer_get_info_list"), 1); // only the vector layer asked for it
    EXPECT_STREQ(DonaExtensioCapaSDE(&r), ".img");
    Tanca(r);
    EXPECT_TRUE(Caixes().empty());

    // Each text breaks one condition: the hierarchy level is not the geodatabase one, NomFitxer is
    // absent, the ".sds" does not exist, the table differs from GIS.ROADS only in case, and
    // RasterId has text after its number.
    struct Cas
    {
        const char *rel_text, *taula;
        const char *missatge;
    } casos[] = {
        {"[METADADES]\nhierarchyLevelName=##CapaFull##\n[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\n", "",
         "is not the .rel file of a layer"},
        {"[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\n", "",
         "is not the .rel file of a layer"},
        {"[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer="
         "no.sds\n",
         "", "is not an SDE connection file"},
        {"[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer="
         "con.sds\n"
         "Taula=gis.roads\n",
         "", "not among the layers"},
        {"[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[ATTRIBUTE_DATA]\nvia=SDE\nNomFitxer="
         "con.sds\n"
         "Taula=GIS.DEM\nRasterId=3;drop\n",
         "", "is not the .rel file of a layer"},
    };
    for (const Cas &c : casos)
    {
        // Emptied in each pass so that Caixes()[0] is the message of this case and not one left by
        // the case before.
        KxBuidaCaixesGravadora();
        EscriuTextWindows(dir / "x.rel", c.rel_text);
        // "x.rel" is rewritten under the same name in each pass, so the INI cache must forget the
        // previous contents before the link is opened.
        ReiniciaCacheINI();
        CAPA_SDE x;
        EXPECT_EQ(ObreCapaSDE(Nom("x.rel").c_str(), nullptr, 0, &x), 1) << c.rel_text;
        ASSERT_FALSE(Caixes().empty()) << c.rel_text;
        EXPECT_NE(Caixes()[0].find(c.missatge), std::string::npos) << Caixes()[0];
        // A refused open is closed as well, so whatever it had already taken is given back.
        Tanca(x);
    }
}

// Covers the extension chosen from the shape mask, the check of a link file, and the search of a
// name in a list.
TEST_F(CapesSDE, ExtensionsFollowTheShapeMask)
{
    // With several bits set, points win over lines and lines over areas: point plus line gives
    // ".pnt", line plus area gives ".arc". A mask with only the nil bit gives an empty extension,
    // not a null pointer.
    const struct
    {
        int32_t mascara;
        const char *extensio;
    } casos[] = {{SE_POINT_TYPE_MASK | SE_LINE_TYPE_MASK, ".pnt"},
                 {SE_LINE_TYPE_MASK | SE_AREA_TYPE_MASK, ".arc"},
                 {SE_SIMPLE_LINE_TYPE_MASK, ".arc"},
                 {SE_AREA_TYPE_MASK, ".pol"},
                 {SE_NIL_TYPE_MASK, ""}};
    int32_t id = 1;
    for (const auto &c : casos)
    {
        // Each mask gets its own table, T1 to T5, with the matching layer id. T1 is used again
        // below for the link checks.
        const std::string taula = "T" + std::to_string(id);
        Capa(id, taula.c_str(), c.mascara);
        const std::string rel = Enllac((taula + ".rel").c_str(), taula.c_str());
        EXPECT_STREQ(DonaExtensioRelCapaSDE(rel.c_str(), nullptr), c.extensio) << c.mascara;
        id++;
    }
    // DonaExtensioRelCapaSDE takes only a link name, so the caller has nothing to close. The count
    // shows that it leaves no use of the connection behind.
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);
    // Null means that the file is no link at all, unlike the "" of a layer whose mask names no
    // usable shape.
    EXPECT_EQ(DonaExtensioRelCapaSDE(Nom("none.txt").c_str(), nullptr), nullptr);
    // The results are 0 for a complete link, 1 for a link without AssociatRel or with a ".sds"
    // that does not exist, and 2 for a file that is not a ".rel".
    EXPECT_EQ(ComprovaRelCapaSDE(Enllac("k.rel", "T1", "AssociatRel=OBJECTID\n").c_str()), 0);
    EXPECT_EQ(ComprovaRelCapaSDE(Enllac("k2.rel", "T1").c_str()), 1);
    EXPECT_EQ(ComprovaRelCapaSDE(Enllac("k3.rel", "T1", "AssociatRel=OBJECTID\n", "none.sds").c_str()), 1);
    EXPECT_EQ(ComprovaRelCapaSDE(Nom("con.sds").c_str()), 2);
    // "A" is there twice to show that the first index is returned. The comparison depends on case,
    // and a blank name gives -2, apart from the -1 of a name not found.
    const char *noms[] = {"A", "B", "A"};
    EXPECT_EQ(CercaNomEnLlista(3, noms, "A"), 0);
    EXPECT_EQ(CercaNomEnLlista(3, noms, "a"), -1);
    EXPECT_EQ(CercaNomEnLlista(0, noms, "A"), -1);
    EXPECT_EQ(CercaNomEnLlista(3, noms, " "), -2);
}

// Follows the ownership of the connection and of the temporary files through DuplicaCapaSDE,
// without and with the move, and then the deletion of converted files.
TEST_F(CapesSDE, DuplicatesMoveTheConnectionOnlyWhenAskedAndOnlyTheCopyDeletesTemporaryFiles)
{
    Capa(5, "GIS.P", SE_POINT_TYPE_MASK);
    for (uint8_t mou : {0, 1})
    {
        const std::string rel = Enllac("t.rel", "GIS.P");
        // "t.sds" has the base name of the link, while the link itself names "con.sds". Deleting
        // must take "t.rel" and "t.sds" and leave the connection file that other links share.
        fs::copy_file(dir / "con.sds", dir / "t.sds", fs::copy_options::overwrite_existing);
        CAPA_SDE font, copia;
        ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &font), 0);
        // Marks the link files as temporary. Without this mark they are not deleted, as the link
        // "u.rel" shows further down.
        font.FitxerTemporal = 1;
        InicialitzaCapaSDE(&copia);
        ASSERT_EQ(DuplicaCapaSDE(&copia, &font, mou), 0);
        // Exactly one of the two structures holds the connection after the call: the copy when mou
        // is 1, the source when it is 0. InfoCapa goes with the connection, so a copy made without
        // the move has none.
        EXPECT_EQ(copia.Connexio.Connexio != nullptr, mou == 1);
        EXPECT_EQ(font.Connexio.Connexio != nullptr, mou == 0);
        EXPECT_EQ(copia.InfoCapa != nullptr, mou == 1);
        // The right to delete passes to the copy in both modes. The source answers -1 and the
        // files stay, then the copy answers 0 and they are gone, so the same files are never
        // deleted on behalf of two owners.
        EXPECT_EQ(EsborraFitxersConnexioSDE(&font), -1);
        EXPECT_TRUE(fs::exists(dir / "t.rel"));
        EXPECT_EQ(EsborraFitxersConnexioSDE(&copia), 0);
        EXPECT_FALSE(fs::exists(dir / "t.rel"));
        EXPECT_FALSE(fs::exists(dir / "t.sds"));
        EXPECT_TRUE(fs::exists(dir / "con.sds"));
        // Whoever holds the handle gives the use back.
        Tanca(mou ? copia : font);
        // The structure without the handle is closed too, and this must not take a second use off
        // the pool: the count ends at exactly 0.
        TancaCapaSDE(mou ? &font : &copia);
        EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);
    }
    // The converted layer's files and then its folder, once empty.
    fs::create_directories(dir / "conv");
    Escriu(dir / "conv" / "punts.pnt", "x");
    Escriu(dir / "conv" / "puntsT.dbf", "x");
    CAPA_SDE sortida;
    InicialitzaCapaSDE(&sortida);
    // The output name is all that the deletion needs, so the structure is initialised but never
    // connected. From "punts.pnt" it also finds the companion table "puntsT.dbf", and the folder
    // can go because nothing else is in it.
    strcpy(sortida.NomFitxerSortida, Nom("conv/punts.pnt").c_str());
    EXPECT_EQ(EsborraFitxersCapaSDE(&sortida), 0);
    EXPECT_FALSE(fs::exists(dir / "conv"));
    // A user's link is never deleted.
    CAPA_SDE u;
    ASSERT_EQ(ObreCapaSDE(Enllac("u.rel", "GIS.P").c_str(), nullptr, 0, &u), 0);
    EXPECT_EQ(EsborraFitxersConnexioSDE(&u), -1);
    EXPECT_TRUE(fs::exists(dir / "u.rel"));
    Tanca(u);
}

// GIS.A has a shape column and a raster column at once, so the same open layer serves for both the
// envelope and the raster question.
TEST_F(CapesSDE, EnvelopeIsCutTo15DigitsAndRasterTablesAreToldOnce)
{
    // The envelope goes as min x, min y, max x, max y. Cut to 15 significant digits,
    // 123456.70000000001 and 123456.70000000003 both become 123456.7 and 20.000000000000004
    // becomes 20, hence the exact comparisons below.
    Capa(2, "GIS.A", SE_AREA_TYPE_MASK, 0, {123456.70000000001, 10, 123456.70000000003, 20.000000000000004});
    Columna("GIS.A", "OBJECTID", SE_INTEGER_TYPE, 10, 0, 1);
    Columna("GIS.A", "IMG", SE_RASTER_TYPE, 0);
    Columna("GIS.A", "SHAPE", SE_SHAPE_TYPE, 0);
    CAPA_SDE c;
    ASSERT_EQ(ObreCapaSDE(Enllac("a.rel", "GIS.A").c_str(), nullptr, 0, &c), 0);
    ENVOLUPANT e;
    DonaAmbitCapaSDE(&c, &e);
    EXPECT_EQ(e.MinX, 123456.7);
    EXPECT_EQ(e.MaxX, 123456.7);
    EXPECT_EQ(e.MaxY, 20.0);
    // Asked twice on purpose: the answer stays 1 each time, but the message about the raster
    // column is shown only once for the layer.
    EXPECT_EQ(EsCapaRasterSDE(&c), 1);
    EXPECT_EQ(EsCapaRasterSDE(&c), 1);
    EXPECT_EQ(c.TipusCapa, 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "The table of the layer is an SDE raster column.");
    // No envelope from the server: the extent is empty, not the previous one.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_layerinfo_get_envelope", 0, -51);
    // The variable e still holds the extent of the call above, so values left untouched by a
    // failure would show up here.
    DonaAmbitCapaSDE(&c, &e);
    EXPECT_EQ(e.MinX, VALOR_ENVOLUPANT_BUIT);
    EXPECT_EQ(e.MaxX, -VALOR_ENVOLUPANT_BUIT);
    Tanca(c);
}

// Checks which reference system a raster column gets from its SRID, then how the extent of a band
// is derived from its cell centres.
TEST_F(CapesSDE, RasterSystemAndBandExtents)
{
    struct
    {
        int32_t srid;
        const char *esperat;
    } casos[] = {{0, "plane"}, {-278, "plane"}, {999999, "plane"}, {23031, "UTM-31N-ED50"}};
    for (const auto &c : casos)
    {
        Funcio<PFN_sdestub_reset>("sdestub_reset")();
        Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151",
                                                                       "cartography", "gisuser", "");
        ColumnaRaster(c.srid);
        CAPA_SDE r;
        ASSERT_EQ(ObreCapaSDE(EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n").c_str(), nullptr, 0, &r), 0);
        char sr[41];
        DonaSistemaReferenciaRasterSDE(&r, sr);
        EXPECT_STREQ(sr, c.esperat) << c.srid;
        EXPECT_EQ(r.SRID, c.srid > 0 ? c.srid : 0);
        Tanca(r);
        TancaPoolConnexionsSDE();
    }
    Funcio<PFN_sdestub_reset>("sdestub_reset")();
    Funcio<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis.example.org", "5151", "cartography",
                                                                   "gisuser", "");
    ColumnaRaster();
    CAPA_SDE r;
    ASSERT_EQ(ObreCapaSDE(EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n").c_str(), nullptr, 0, &r), 0);
    ENVOLUPANT e;
    ASSERT_EQ(DonaAmbitBandaRasterSDE(&r, 0, &e), 0);
    // The server gives the centres of the outer cells, and the extent adds half a cell on each
    // side. For 11 columns with centres from 0 to 100 the cell is 100 / (11 - 1) = 10, so X runs
    // from -5 to 105; 21 rows from 0 to 200 give -5 to 205.
    EXPECT_DOUBLE_EQ(e.MinX, -5);
    EXPECT_DOUBLE_EQ(e.MaxX, 105);
    EXPECT_DOUBLE_EQ(e.MinY, -5);
    EXPECT_DOUBLE_EQ(e.MaxY, 205);
    // The raster has two bands, so index 2 is out of range. The call fails and empties e instead
    // of leaving the extent of band 0 in it.
    EXPECT_EQ(DonaAmbitBandaRasterSDE(&r, 2, &e), 1);
    EXPECT_EQ(e.MinX, VALOR_ENVOLUPANT_BUIT);
    // One column: the cell height stands for the width; one cell: the centres alone.
    BANDA_RASTER_SDE &b = r.InfoColumnaRaster->Raster.Bandes[1];
    // A single column has no distance between centres to divide. The height, 200 / (21 - 1) = 10,
    // is used instead, and 50 plus or minus 5 gives 45 to 55.
    b.Columnes = 1;
    b.Ambit = {50, 0, 50, 200};
    ASSERT_EQ(DonaAmbitBandaRasterSDE(&r, 1, &e), 0);
    EXPECT_DOUBLE_EQ(e.MinX, 45);
    EXPECT_DOUBLE_EQ(e.MaxX, 55);
    b.Files = 1;
    b.Ambit = {50, 60, 50, 60};
    ASSERT_EQ(DonaAmbitBandaRasterSDE(&r, 1, &e), 0);
    EXPECT_EQ(e.MinX, 50);
    EXPECT_EQ(e.MaxY, 60);
    // With one column and one row, both cell sizes would come from 0 / 0. Only the centres can be
    // returned, and no NaN may reach the extent.
    EXPECT_TRUE(std::isfinite(e.MaxX));
    // Band facts from the server; statistics only where the band has them.
    EXPECT_EQ(r.InfoColumnaRaster->Raster.Bandes[0].Maxim, 900.0);
    EXPECT_EQ(r.InfoColumnaRaster->Raster.Bandes[1].Minim, VALOR_ENVOLUPANT_BUIT);
    EXPECT_DOUBLE_EQ(r.InfoColumnaRaster->Raster.Bandes[0].MidaCella, 10);
    // The properties of a raster column come from the column.
    char sr[80];
    // A raster column answers 4, where the vector layers of the next test answer 0, so a result
    // other than 0 is not in itself a failure. The 3D output may be null.
    EXPECT_EQ(LlegeixPropietatsCapaSDE(&r, nullptr, sr), 4);
    EXPECT_STREQ(sr, "plane");
    // Still the extent of band 0, although band 1 was reduced by hand to a single cell at 50, 60.
    EXPECT_DOUBLE_EQ(r.AmbitCapa.MaxX, 105);
    // Loaded once.
    const int32_t n = Crides("SE_raster_get_bands");
    // LlegeixRasterSDE succeeds without asking for the bands again. A new request would also
    // overwrite the changes made to band 1 above.
    EXPECT_EQ(LlegeixRasterSDE(&r), 0);
    EXPECT_EQ(Crides("SE_raster_get_bands"), n);
    Tanca(r);
}

// The order is the identifier in the link, then the SRID of the server layer, then RefSystem of
// the parameter file, and "plane" when none of them gives a system.
TEST_F(CapesSDE, ReferenceSystemPrecedence)
{
    Capa(1, "GIS.A", SE_AREA_TYPE_MASK, 23031);
    Capa(2, "GIS.B", SE_AREA_TYPE_MASK, 0);
    for (const char *t : {"GIS.A", "GIS.B"})
    {
        Columna(t, "OBJECTID", SE_INTEGER_TYPE, 10, 0, 1);
        Columna(t, "SHAPE", SE_SHAPE_TYPE, 0);
    }
    EscriuTextWindows(dir / "kx.par", "[Metrica]\nRefSystem=UTM-31N-ETRS89\n");
    EscriuTextWindows(dir / "pla.par", "[Metrica]\nRefSystem=plane\n");
    struct
    {
        const char *taula, *seccio, *parametres, *esperat;
    } casos[] = {
        {"GIS.A", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=LINK-ID\n", nullptr,
         "LINK-ID"},
        {"GIS.A", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier= \n", nullptr,
         "UTM-31N-ED50"},
        {"GIS.B", "", nullptr, "plane"},
        {"GIS.B", "", "kx.par", "UTM-31N-ETRS89"},
        {"GIS.B", "", "pla.par", "plane"},
    };
    for (const auto &c : casos)
    {
        // FITXER_PARAMETRES owns a heap string. It is freed before each replacement, and the new
        // value must come from strdup because the next pass frees it in turn.
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(c.parametres ? Nom(c.parametres).c_str() : Nom("none.par").c_str());
        // "s.rel" is rewritten for each case, so cached keys of the previous one must not answer
        // for it.
        ReiniciaCacheINI();
        CAPA_SDE capa;
        ASSERT_EQ(ObreCapaSDE(Enllac("s.rel", c.taula, c.seccio).c_str(), nullptr, 0, &capa), 0);
        char sr[80] = "";
        ASSERT_EQ(DonaSistemaReferenciaCapaSDE(&capa, sr), 0);
        // A second call frees the first coordinate reference.
        ASSERT_EQ(DonaSistemaReferenciaCapaSDE(&capa, sr), 0);
        EXPECT_STREQ(sr, c.esperat);
        // Starts at 9, a value the function does not give here, so the 0 expected below proves
        // that it was written.
        uint8_t es_3d = 9;
        EXPECT_EQ(LlegeixPropietatsCapaSDE(&capa, &es_3d, sr), 0);
        EXPECT_EQ(es_3d, 0);
        EXPECT_EQ(capa.AmbitCapa.MinX, 400000);
        EXPECT_EQ(capa.AmbitCapa.MaxX, 401000);
        EXPECT_EQ(capa.AmbitCapa.MinY, 4500000);
        Tanca(capa);
    }
    free(FITXER_PARAMETRES);
    // Set to null after the free so that later tests do not read or free a dead pointer.
    FITXER_PARAMETRES = nullptr;
}

// Checks how the columns of a server table become DBF fields, first on a complete table for three
// output names and then on tables with columns left out or without a shape.
TEST_F(CapesSDE, ColumnsGiveShapePositionTypesAndTheTable)
{
    Capa(1, "GIS.M", SE_AREA_TYPE_MASK);
    Columna("GIS.M", "OBJECTID", SE_INTEGER_TYPE, 10, 0, 1);
    Columna("GIS.M", "NOM", SE_STRING_TYPE, 40);
    Columna("GIS.M", "AREA", SE_DOUBLE_TYPE, 25, 3);
    Columna("GIS.M", "PERIMETER", SE_DOUBLE_TYPE, 15, 2);
    Columna("GIS.M", "SHAPE", SE_SHAPE_TYPE, 0);
    CAPA_SDE c;
    ASSERT_EQ(ObreCapaSDE(Enllac("m.rel", "GIS.M").c_str(), nullptr, 0, &c), 0);
    // The output name decides how AREA and PERIMETER are offered: they can be seen and symbolised
    // only when the output is a ".pol". For an ".arc" or no output the fields are still described,
    // with those flags at 0.
    for (const char *sortida : {"out.pol", "out.arc", ""})
    {
        strcpy(c.NomFitxerSortida, sortida);
        BASE_DADES_XP *bd = nullptr;
        int32_t posicio = 0;
        uint32_t *tipus = nullptr, amplada = 0;
        ASSERT_EQ(DescriuColumnesTaulaSDE(&c, &bd, &posicio, &tipus, &amplada, true), 0);
        // The position counts from 1, and SHAPE is the fifth column. It is left out of the fields,
        // so tipus has four entries, in field order.
        EXPECT_EQ(posicio, 5);
        ASSERT_NE(tipus, nullptr);
        EXPECT_EQ(tipus[0], 2u);
        EXPECT_EQ(tipus[1], 5u);
        EXPECT_EQ(tipus[2], 4u);
        EXPECT_EQ(tipus[3], 4u);
        // The widest column is NOM, with 40, which gives callers a size for their value buffer.
        EXPECT_EQ(amplada, 40u);
        ASSERT_EQ(bd->ncamps, 4u);
        const bool pol = strcmp(sortida, "out.pol") == 0;
        EXPECT_EQ(bd->Camp[2].visible, pol ? 1 : 0) << sortida;
        EXPECT_EQ(bd->Camp[3].simbolitzable, pol ? 1 : 0) << sortida;
        // The server declares 25 digits for AREA, but the field is limited to 20 bytes. PERIMETER,
        // with 15, keeps its width.
        EXPECT_EQ(bd->Camp[2].BytesPerCamp, 20u);
        EXPECT_EQ(bd->Camp[2].decimals, 3);
        EXPECT_EQ(bd->Camp[1].TipusCamp, 'C');
        // The leading 1 is the deletion mark that starts each DBF record, so the record takes 86
        // bytes. For the same reason the second field starts at 1 + 10 = 11.
        EXPECT_EQ(bd->BytesPerRegistre, 1u + 10 + 40 + 20 + 15);
        EXPECT_EQ(bd->Camp[1].BytesAcumulats, 11u);
        EXPECT_STREQ(bd->ModeLectura, "wb");
        // The caller owns both outputs and they are released differently: the types with free, the
        // table with AlliberaBDXP.
        free(tipus);
        AlliberaBDXP(bd);
    }
    // Here 1 means found. The link had no AssociatRel, so the name comes from the column
    // registered as the row id of the server.
    ASSERT_EQ(TrobaColumnaIdentificadorSDE(&c), 1);
    EXPECT_STREQ(c.AssociatRel, "OBJECTID");
    char **noms = nullptr;
    uint16_t n = 0;
    ASSERT_EQ(LlistaCampsCapaSDE(&c, &noms, &n, nullptr), 1);
    ASSERT_EQ(n, 4);
    EXPECT_STREQ(noms[1], "NOM");
    AlliberaLlistaCampsSDE(&noms, &n);
    EXPECT_EQ(noms, nullptr);
    BASE_DADES_XP *taula = nullptr;
    ASSERT_EQ(DonaTaulaCapaSDE(&c, &taula), 0);
    EXPECT_STREQ(taula->NomFitxer, "GIS.M");
    AlliberaBDXP(taula);
    Tanca(c);

    // The position counts only the columns that are kept. In the second case the XML, the UUID and
    // the string of size 0 are skipped, so A is 1 and SHAPE is 2, although SHAPE is the fifth
    // column of the table. Without a shape column the description fails.
    struct
    {
        std::vector<std::pair<const char *, int32_t>> columnes; // name, type (size 10, size 0 for type 99)
        int32_t posicio;
        const char *error;
    } casos[] = {
        {{{"A", SE_INTEGER_TYPE}, {"SHAPE", SE_SHAPE_TYPE}, {"B", SE_STRING_TYPE}}, 2, nullptr},
        {{{"X", SE_XML_TYPE},
          {"U", SE_UUID_TYPE},
          {"Z", 99},
          {"A", SE_INTEGER_TYPE},
          {"SHAPE", SE_SHAPE_TYPE}},
         2,
         nullptr},
        {{{"A", SE_INTEGER_TYPE}, {"B", SE_STRING_TYPE}}, -1, "Cannot determine the geometry"},
    };
    int32_t id = 10;
    for (const auto &cas : casos)
    {
        const std::string t = "T" + std::to_string(id);
        Capa(id++, t.c_str(), SE_AREA_TYPE_MASK);
        for (const auto &[nom, tipus] : cas.columnes)
            Columna(t.c_str(), nom, tipus == 99 ? SE_STRING_TYPE : tipus, tipus == 99 ? 0 : 10);
        CAPA_SDE k;
        ASSERT_EQ(ObreCapaSDE(Enllac((t + ".rel").c_str(), t.c_str()).c_str(), nullptr, 0, &k), 0);
        KxBuidaCaixesGravadora();
        int32_t posicio = -1;
        BASE_DADES_XP *bd = nullptr;
        const int r = DescriuColumnesTaulaSDE(&k, &bd, &posicio, nullptr, nullptr, true);
        if (cas.error)
        {
            EXPECT_EQ(r, 1);
            // On failure no table is handed back, so there is nothing to release.
            EXPECT_EQ(bd, nullptr);
            ASSERT_EQ(Caixes().size(), 1u);
        }
        else
        {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(posicio, cas.posicio);
            AlliberaBDXP(bd);
        }
        Tanca(k);
    }
    // "ObjectId" without a row id of the server serves no one.
    Capa(30, "GIS.O", SE_AREA_TYPE_MASK);
    Columna("GIS.O", "ObjectId", SE_INTEGER_TYPE, 10);
    Columna("GIS.O", "SHAPE", SE_SHAPE_TYPE, 0);
    CAPA_SDE o;
    ASSERT_EQ(ObreCapaSDE(Enllac("o.rel", "GIS.O").c_str(), nullptr, 0, &o), 0);
    KxBuidaCaixesGravadora();
    EXPECT_EQ(TrobaColumnaIdentificadorSDE(&o), 0);
    EXPECT_EQ(Caixes().size(), 1u);
    EXPECT_STREQ(o.AssociatRel, "");
    Tanca(o);
}

// A DBF written by hand around records that OmpleCampValorSDE fills.
TEST_F(CapesSDE, ValuesFillDbfRecordsThatOtherReadersRead)
{
    Capa(1, "GIS.V", SE_POINT_TYPE_MASK);
    const char *t = "GIS.V";
    Columna(t, "I", SE_INTEGER_TYPE, 5);
    Columna(t, "D", SE_DOUBLE_TYPE, 6, 2);
    Columna(t, "DT", SE_DATE_TYPE, 0);
    Columna(t, "S", SE_STRING_TYPE, 6);
    Columna(t, "W", SE_NSTRING_TYPE, 8);
    Columna(t, "NEXT", SE_STRING_TYPE, 3);
    Columna(t, "B", SE_BLOB_TYPE, 4000);
    Columna(t, "SHAPE", SE_SHAPE_TYPE, 0);
    auto valor = Funcio<PFN_sdestub_set_value>("sdestub_set_value");
    Funcio<PFN_sdestub_add_row>("sdestub_add_row")(t, 1);
    valor(t, 1, "I", "7");
    valor(t, 1, "D", "2.5");
    valor(t, 1, "DT", "2011-03-03 14:05:09");
    valor(t, 1, "S", "abcde");
    valor(t, 1, "W", "wide");
    valor(t, 1, "NEXT", "nx");
    valor(t, 1, "B", "xy");
    Funcio<PFN_sdestub_add_row>("sdestub_add_row")(t, 2);
    // Row 2 collects the awkward values: a null integer, fields that are never set, and two
    // strings that do not fit. The second value given to S replaces the null, so S holds "abcdef".
    valor(t, 2, "I", nullptr);
    valor(t, 2, "S", nullptr);
    valor(t, 2, "W", "too long");
    valor(t, 2, "S", "abcdef");
    valor(t, 2, "NEXT", "ok");

    CAPA_SDE c;
    ASSERT_EQ(ObreCapaSDE(Enllac("v.rel", t).c_str(), nullptr, 0, &c), 0);
    BASE_DADES_XP *bd = nullptr;
    uint32_t *tipus = nullptr;
    ASSERT_EQ(DescriuColumnesTaulaSDE(&c, &bd, nullptr, &tipus, nullptr, true), 0);
    ASSERT_EQ(bd->ncamps, 7u);
    // A blob described without a row: its column's size, at most 254.
    EXPECT_EQ(bd->Camp[6].BytesPerCamp, 254u);
    // The blob is narrowed to 4 bytes, which still leaves room to see "xy" padded with spaces.
    bd->Camp[6].BytesPerCamp = 4;
    // The string field one byte narrower than the column: its value may not fit.
    bd->Camp[3].BytesPerCamp = 5;
    bd->Camp[4].BytesPerCamp = 5;
    // The widths were changed by hand, so the offsets and the record length have to be worked out
    // again. They start at 1, after the deletion mark, and end at 1 + 5 + 6 + 23 + 5 + 5 + 3 + 4 =
    // 52.
    uint32_t offset = 1;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        bd->Camp[i].BytesAcumulats = offset;
        offset += bd->Camp[i].BytesPerCamp;
    }
    bd->BytesPerRegistre = offset;

    SE_STREAM s = nullptr;
    SE_QUERYINFO q = nullptr;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    // The same order as the fields of bd, without SHAPE: field i is read from query column i + 1,
    // so a different order would put values in the wrong fields.
    const char *columnes[] = {"I", "D", "DT", "S", "W", "NEXT", "B"};
    const char *taules[] = {t};
    ASSERT_EQ(f.pSE_stream_create(c.Connexio.Connexio, &s), 0);
    ASSERT_EQ(f.pSE_queryinfo_create(&q), 0);
    ASSERT_EQ(f.pSE_queryinfo_set_tables(q, 1, taules, nullptr), 0);
    ASSERT_EQ(f.pSE_queryinfo_set_columns(q, 7, columnes), 0);
    ASSERT_EQ(f.pSE_stream_query_with_info(s, q), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);

    std::string dades;
    std::vector<int> resultats;
    char text[64];
    SE_WCHAR wide[64];
    while (f.pSE_stream_fetch(s) == SE_SUCCESS)
    {
        // Filled with '#' so that any byte OmpleCampValorSDE fails to write shows in the dumps.
        // The first byte is a space, which marks the record as not deleted.
        std::string registre(bd->BytesPerRegistre, '#');
        registre[0] = ' ';
        for (uint32_t i = 0; i < bd->ncamps; i++)
            resultats.push_back(OmpleCampValorSDE(i, static_cast<int32_t>(tipus[i]), s,
                                                  static_cast<int16_t>(i + 1), bd, registre.data(), text,
                                                  wide, 0));
        dades += registre;
    }
    f.pSE_queryinfo_free(q);
    f.pSE_stream_free(s);
    // The two strings that are too long behave differently. S has 6 characters for 5 bytes: it is
    // cut, a message is shown and the result is 0. W has 8 for 5 bytes: the result is 2, the field
    // stays blank and nothing is shown.
    EXPECT_EQ(resultats, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Bytes per Camp (5) i long (6)");

    // The header: version 3, two records, then one descriptor a field.
    std::string dbf(32, '\0');
    dbf[0] = 3;
    dbf[4] = 2;
    // The header length covers the 32 fixed bytes, 32 for each of the 7 fields and the closing
    // '\r', 257 in all. The numbers are copied as they lie in memory, which matches the
    // little-endian DBF format on a little-endian machine.
    const uint16_t capcalera = static_cast<uint16_t>(32 + 32 * bd->ncamps + 1);
    memcpy(&dbf[8], &capcalera, 2);
    const uint16_t longitud = static_cast<uint16_t>(bd->BytesPerRegistre);
    memcpy(&dbf[10], &longitud, 2);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        std::string d(32, '\0');
        // The name in its 10 bytes; the descriptor's zeros end a shorter one.
        memcpy(&d[0], bd->Camp[i].NomCamp, strnlen(bd->Camp[i].NomCamp, 10));
        // The date field holds 23 characters with the time, not the 8 digits of a DBF date, so it
        // is declared as text for the other readers.
        d[11] = bd->Camp[i].TipusCamp == 'D' ? 'C' : bd->Camp[i].TipusCamp;
        d[16] = static_cast<char>(bd->Camp[i].BytesPerCamp);
        d[17] = static_cast<char>(bd->Camp[i].decimals);
        dbf += d;
    }
    dbf += '\r';
    dbf += dades;
    dbf += '\x1a';
    Escriu(dir / "v.dbf", dbf);
    const std::string volcat = Executa({"dbfdump", (dir / "v.dbf").string()});
    EXPECT_NE(volcat.find("03-03-2011 14:05:09.000"), std::string::npos) << volcat;
    int codi = 0;
    // Only tries the import: its exit code tells whether the module is there. When it is not, the
    // test releases what it holds and ends early, with the dbfdump check already done.
    Python("import dbfread\n", &codi);
    if (codi != 0)
    {
        std::cout << "python3-dbfread is not installed (tools/install-deps.sh): its check is left out\n";
        free(tipus);
        AlliberaBDXP(bd);
        Tanca(c);
        return;
    }
    // Raw mode hands over the bytes with their padding, so alignment and field width are compared
    // as well as the values.
    const std::string py = Python("import sys\nfrom dbfread import DBF\n"
                                  "for r in DBF(sys.argv[1], raw=True):\n"
                                  "    print('|'.join(v.decode('cp1252') for v in r.values()))\n",
                                  {(dir / "v.dbf").string()});
    // Numbers are aligned to the right and text to the left. In the second record the missing
    // numbers become 0 and 0.00, while the missing date and blob are all spaces.
    EXPECT_EQ(py, "    7|  2.50|03-03-2011 14:05:09.000|abcde|wide |nx |xy  \n"
                  "    0|  0.00|                       |abcde|     |ok |    \n");
    free(tipus);
    AlliberaBDXP(bd);
    Tanca(c);
}

// Covers the search of a raster column by name and by id, the list of its rasters, the refusal of
// an unusable table name, and the names of tile files.
TEST_F(CapesSDE, RasterColumnsByNameAndIdTheirRastersAndTileNames)
{
    // The lower-case table is registered first and must not match "GIS.DEM". Columns 5 and 6 share
    // that table, and a search by name returns the first, 5.
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(4, "gis.dem", "lower", "");
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(
        5, "GIS.DEM", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "");
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(6, "GIS.DEM", "SECOND", "");
    for (int32_t i = 1; i <= 25; i++)
        Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(5, 100 + i, "r");
    CAPA_SDE c;
    InicialitzaCapaSDE(&c);
    ASSERT_EQ(ObreCapaSDE(Enllac("c.rel", "NONE").c_str(), nullptr, 0, &c), 1); // a table of no layer
    KxBuidaCaixesGravadora();
    char taula[MIDA_TAULA_SDE] = "GIS.DEM", columna[MIDA_COLUMNA_ESPACIAL_SDE] = "";
    int32_t id = -1;
    SE_RASCOLINFO info = nullptr;
    ASSERT_EQ(CercaColumnaRasterSDE(&c, taula, columna, &id, &info), 0);
    EXPECT_EQ(id, 5);
    // The registered name has 32 characters and comes back with 31, cut to leave room for the
    // terminator.
    EXPECT_STREQ(columna, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    // The id from the first search is still 5 and wins over the table name: "x" is not looked up
    // but replaced by the table of that column.
    strcpy(taula, "x");
    ASSERT_EQ(CercaColumnaRasterSDE(&c, taula, columna, &id, &info), 0); // by id
    EXPECT_STREQ(taula, "GIS.DEM");
    TaulaFuncionsSDE.pSE_rascolinfo_free(info);
    info = nullptr;
    // With the id back at -1 the search goes by name again, and "Gis.Dem" matches neither spelling
    // because case counts.
    id = -1;
    strcpy(taula, "Gis.Dem");
    EXPECT_EQ(CercaColumnaRasterSDE(&c, taula, columna, &id, &info), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("\nGis.Dem"), std::string::npos);

    LLISTA_RASTERS_SDE llista{};
    strcpy(llista.Taula, "GIS.DEM");
    // An id of -1 asks for the column to be found from the table name, which gives column 5 and
    // its 25 rasters, 101 to 125.
    llista.IdColumnaRaster = -1;
    ASSERT_EQ(LlistaRastersColumnaSDE(&c, &llista), 0);
    EXPECT_EQ(llista.NRasters, 25);
    // The reserved size is the capacity of the array and may exceed the count; only the first
    // NRasters entries are filled.
    EXPECT_EQ(llista.NRastersReservats, 30);
    EXPECT_EQ(llista.Rasters[24].IdRaster, 125);
    AlliberaLlistaRastersSDE(&llista);
    free(llista.Rasters);

    // A table name that would change the query is refused.
    KxBuidaCaixesGravadora();
    // The column is registered under this name, so the refusal cannot come from a column that was
    // not found.
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(8, "T; drop x", "R", "");
    LLISTA_RASTERS_SDE mala{};
    strcpy(mala.Taula, "T; drop x");
    mala.IdColumnaRaster = -1;
    EXPECT_EQ(LlistaRastersColumnaSDE(&c, &mala), 1);
    // The one prepared statement is that of the good list above: the bad name was refused before
    // any SQL reached the server.
    EXPECT_EQ(Crides("SE_stream_prepare_sql"), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("T; drop x"), std::string::npos);
    AlliberaLlistaRastersSDE(&mala);
    free(mala.Rasters);
    Tanca(c);

    char nom[MIDA_CAMI];
    // The dot of the table name becomes an underscore, and the numbers 7, 0, 0, 3, 2 go in that
    // order after r, b, l, i and j.
    NomFitxerTesselaSDE(nom, (W(dir) + "\\").c_str(), "RSDE_", "GIS.DEM", 7, 0, 0, 3, 2, ".img");
    EXPECT_EQ(std::string(nom), W(dir / "RSDE_GIS_DEM_r7_b0_l0_i3_j2.img"));
}
} // namespace

namespace
{
// The layers of the server as the metadata reader and writer meet them.
class MetadadesCapesSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        Capa(1, "GIS.M", SE_AREA_TYPE_MASK, 23031);
        Columna("GIS.M", "OBJECTID", SE_INTEGER_TYPE, 10, 0, 1);
        Columna("GIS.M", "NOM", SE_STRING_TYPE, 40);
        Columna("GIS.M", "AREA", SE_DOUBLE_TYPE, 25, 3);
        Columna("GIS.M", "SHAPE", SE_SHAPE_TYPE, 0);
        ColumnaRaster(23031);
    }

    // Returns the keys of a written file as "[section]key", the form in which the tests below look
    // them up.
    std::map<std::string, std::string> Claus(const char *nom)
    {
        return kxsuport::ClausConfigparser(dir, dir / nom);
    }
};

// Saves one layer filled in by hand and one opened from a link, then reads the keys back from the
// files.
TEST_F(MetadadesCapesSDE, LinksWrittenForAVectorAndARasterLayerReadBack)
{
    // A layer known by its connection and table only: the link and a ".sds" of its own.
    CAPA_SDE v;
    InicialitzaCapaSDE(&v);
    strcpy(v.Connexio.Servidor, "gis.example.org");
    strcpy(v.Connexio.Instancia, "5151");
    strcpy(v.Connexio.Database, "cartography");
    strcpy(v.Connexio.Usuari, "gisuser");
    strcpy(v.Taula, "GIS.M");
    strcpy(v.NomFitxer, Nom("out/roads.rel").c_str());
    fs::create_directories(dir / "out");
    // AssociatRel was never set, so the saving itself has to find OBJECTID on the server. As the
    // layer has no ".sds" yet, one is created beside the link with the same base name.
    ASSERT_EQ(DesaRelCapaSDE(&v), 0);
    std::map<std::string, std::string> k = Claus("out/roads.rel");
    EXPECT_EQ(k["[METADADES]hierarchyLevelName"], "##CapaFullDeGeoDatabase##");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]via"], "SDE");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]NomFitxer"], "roads.sds");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]Taula"], "GIS.M");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]AssociatRel"], "OBJECTID");
    EXPECT_EQ(k["[OVERVIEW]objects"], "P");
    // No key of the reference system section may be written, whatever its name, so all the keys
    // are gone through.
    for (const auto &[clau, valor] : k)
        EXPECT_EQ(clau.find("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]"), std::string::npos) << clau;
    std::map<std::string, std::string> sds = kxsuport::ClausConfigparser(dir, dir / "out/roads.sds");
    EXPECT_EQ(sds["[SDE]Usuari"], "gisuser");
    // The user is saved but not the password, and only the owner of the file may read or write it.
    EXPECT_EQ(sds.count("[SDE]Contrasenya"), 0u);
    EXPECT_EQ(fs::status(dir / "out/roads.sds").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    Tanca(v);

    CAPA_SDE r;
    ASSERT_EQ(ObreCapaSDE(EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n").c_str(), nullptr, 0, &r), 0);
    strcpy(r.NomFitxer, Nom("dem.rel").c_str());
    ASSERT_EQ(DesaRelCapaSDE(&r), 0);
    k = Claus("dem.rel");
    EXPECT_EQ(k["[ATTRIBUTE_DATA]via"], "SDE");
    // This layer was opened through "con.sds", so the new link names that file instead of creating
    // "dem.sds". A raster link keeps its connection under ATTRIBUTE_DATA, where a vector one uses
    // TAULA_PRINCIPAL.
    EXPECT_EQ(k["[ATTRIBUTE_DATA]NomFitxer"], "con.sds");
    EXPECT_EQ(k["[ATTRIBUTE_DATA]Taula"], "GIS.DEM");
    EXPECT_EQ(k["[ATTRIBUTE_DATA]RasterId"], "3");
    EXPECT_EQ(k["[OVERVIEW]objects"], "I");
    EXPECT_EQ(k.count("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"), 0u);
    Tanca(r);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}
} // namespace

namespace
{
// Follows the pool count while a metadata record is read, duplicated, written and released: the
// record holds one use until AlliberaMetaDades gives it back.
TEST_F(MetadadesCapesSDE, TheMetadataReaderOpensVectorAndRasterLinks)
{
    const std::string rel_v = Enllac("m.rel", "GIS.M", "AssociatRel=OBJECTID\n");
    METADADES_CAPA *md = nullptr;
    const uint32_t mascara = LlegeixMetaDades(rel_v.c_str(), &md, nullptr, 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(mascara & (MD_LLEGIDA_NO_USABLE | MD_LLEGIDA_CAPA_BD), 0u)
        << mascara << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_NE(md->CapaBD, nullptr);
    EXPECT_EQ(md->CapaBD->tipus, CAPA_BD_MD_SDE);
    EXPECT_EQ(md->DescripcioGeneral.objects, 'P');
    EXPECT_EQ(md->Ambit.EXTENT.MinX, 400000);
    EXPECT_EQ(md->Ambit.EXTENT.MaxY, 4501000);
    EXPECT_STREQ(md->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ED50");
    // The type says what the untyped pointer taula refers to, so it is checked before each cast: a
    // DBF description for the vector layer, a set of bands for the raster.
    ASSERT_EQ(md->TaulaBD.tipus, TAULA_BD_DBF);
    const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(md->TaulaBD.taula);
    ASSERT_NE(bd, nullptr);
    ASSERT_EQ(bd->ncamps, 3u);
    EXPECT_STREQ(bd->Camp[1].NomCamp, "NOM");
    EXPECT_EQ(bd->Camp[1].TipusCamp, 'C');
    EXPECT_EQ(bd->Camp[2].TipusCamp, 'N');
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 1u);

    // Duplicated, compared and released: the copy holds no connection and takes no use.
    METADADES_CAPA *copia = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(copia, nullptr);
    // The copy has no handle of its own, yet it must compare equal to the original. Releasing it
    // leaves the count at 1, so the original can still use its connection.
    EXPECT_EQ(static_cast<CAPA_SDE *>(copia->CapaBD->capa)->Connexio.Connexio, nullptr);
    EXPECT_EQ(ComparaCapaSDE(static_cast<CAPA_SDE *>(md->CapaBD->capa),
                             static_cast<CAPA_SDE *>(copia->CapaBD->capa)),
              0);
    EXPECT_EQ(ComparaMetaDades(md, copia, 0), 0);
    AlliberaMetaDades(copia);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 1u);

    // Written back, the link still names the layer on its server.
    ASSERT_EQ(DesaMetaDades(Nom("back.rel").c_str(), md, nullptr, nullptr, DESA_MD_NOMES_REL4) &
                  DESA_MD_NO_ESCRIT,
              0u);
    std::map<std::string, std::string> k = Claus("back.rel");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]via"], "SDE");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]Taula"], "GIS.M");
    EXPECT_EQ(k["[TAULA_PRINCIPAL]NomFitxer"], "con.sds");
    AlliberaMetaDades(md);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);

    // The raster column: its bands with sizes, types, extents and statistics.
    md = nullptr;
    const uint32_t m =
        LlegeixMetaDades(EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n").c_str(), &md, nullptr, 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(m & MD_LLEGIDA_NO_USABLE, 0u) << m;
    EXPECT_EQ(md->DescripcioGeneral.objects, 'I');
    EXPECT_EQ(md->DescripcioGeneral.AspectesTecnics.columns, 11);
    EXPECT_EQ(md->DescripcioGeneral.AspectesTecnics.rows, 21);
    EXPECT_DOUBLE_EQ(md->Ambit.EXTENT.MinX, -5);
    EXPECT_DOUBLE_EQ(md->Ambit.EXTENT.MaxY, 205);
    EXPECT_STREQ(md->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ED50");
    ASSERT_EQ(md->TaulaBD.tipus, TAULA_BD_BANDES);
    const CONJUNT_BANDES *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    ASSERT_NE(conjunt, nullptr);
    ASSERT_EQ(conjunt->n_bandes, 2u);
    EXPECT_STREQ(conjunt->bandes[0].NomCamp, "1");
    EXPECT_EQ(conjunt->bandes[0].columns, 11);
    EXPECT_EQ(conjunt->bandes[0].rows, 21);
    EXPECT_EQ(conjunt->bandes[0].estadistiques.maxim, 900.0);
    EXPECT_DOUBLE_EQ(conjunt->bandes[1].ambit.EXTENT.MaxX, 105);
    ASSERT_NE(conjunt->bandes[1].TipusCompressio, nullptr);
    // Compares addresses, not texts: each band must have its own block.
    EXPECT_NE(conjunt->bandes[0].TipusCompressio, conjunt->bandes[1].TipusCompressio);
    METADADES_CAPA *copia_r = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(copia_r, nullptr);
    EXPECT_EQ(ComparaMetaDades(md, copia_r, 0), 0);
    AlliberaMetaDades(copia_r);
    AlliberaMetaDades(md);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);
}
} // namespace

namespace
{
// Failures of single calls must still give a record, with empty or default values, while a failed
// connection must mark it as not usable.
TEST_F(MetadadesCapesSDE, ServerFailuresLeaveTheReaderNoStaleValues)
{
    // No envelope and no coordinate reference from the server.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_layerinfo_get_envelope", 0, -51);
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_coordref_get_id", 0, -51);
    METADADES_CAPA *md = nullptr;
    const uint32_t mascara =
        LlegeixMetaDades(Enllac("m.rel", "GIS.M", "AssociatRel=OBJECTID\n").c_str(), &md, nullptr, 0);
    ASSERT_NE(md, nullptr);
    // The layer has SRID 23031, but its identifier cannot be read. The reader reports this in the
    // mask and falls back to "plane".
    EXPECT_NE(mascara & MD_LLEGIDA_SIST_REF, 0u) << mascara;
    EXPECT_STREQ(md->SistRefHoritzontal.HorizontalSystemIdentifier, "plane");
    EXPECT_EQ(md->Ambit.EXTENT.MinX, VALOR_ENVOLUPANT_BUIT);
    EXPECT_EQ(md->Ambit.EXTENT.MaxX, -VALOR_ENVOLUPANT_BUIT);
    AlliberaMetaDades(md);
    EXPECT_EQ(DonaNUsosConnexioPoolSDE(0), 0u);

    // A server that cannot be reached: the record keeps its block and is not usable.
    md = nullptr;
    // The pool is emptied first: a connection still kept there could serve the new link, and the
    // failure set for SE_connection_create would never be met.
    TancaPoolConnexionsSDE();
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_connection_create", 0, SE_SDE_NOT_STARTED);
    const uint32_t m = LlegeixMetaDades(Enllac("n.rel", "GIS.M").c_str(), &md, nullptr, 0);
    EXPECT_EQ(m & (MD_LLEGIDA_NO_USABLE | MD_LLEGIDA_CAPA_BD), MD_LLEGIDA_NO_USABLE | MD_LLEGIDA_CAPA_BD);
    if (md)
    {
        EXPECT_NE(md->CapaBD, nullptr);
        AlliberaMetaDades(md);
    }
}

// Calls the two steps of opening separately, reading the link and then loading the raster column,
// so that the fields can be changed between them.
TEST_F(CapesSDE, RasterColumnsWithNothingToLoad)
{
    ColumnaRaster();
    CAPA_SDE c;
    InicialitzaCapaSDE(&c);
    c.Connexio.NomFitxerSDS[0] = '\0';
    strcpy(c.NomFitxer, EnllacRaster("d.rel", "GIS.DEM", "RasterId=3\n").c_str());
    // Here 1 is no failure: the raster link has been read and InfoColumnaRaster, used below, is in
    // place.
    ASSERT_EQ(LlegeixRelCapaSDE(&c), 1);
    // A blank table: nothing to load while the column is unknown; a known column with a blank
    // table is refused without a message.
    c.Taula[0] = '\0';
    EXPECT_EQ(ObreCapaRasterSDE(&c), 0);
    EXPECT_EQ(c.InfoColumnaRaster->Raster.NBandes, 0);
    // Any known id changes the outcome for the same blank table: from 0 with no bands to a silent
    // 1.
    c.InfoColumnaRaster->IdColumnaRaster = 7;
    EXPECT_EQ(ObreCapaRasterSDE(&c), 1);
    EXPECT_TRUE(Caixes().empty());
    // A vector table is no raster column.
    strcpy(c.Taula, "GIS.DEM");
    // Type 2 stands for a vector table. This refusal does show a message, and it names the table.
    c.TipusCapa = 2;
    EXPECT_EQ(ObreCapaRasterSDE(&c), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("GIS.DEM"), std::string::npos);
    Tanca(c);
}
} // namespace
