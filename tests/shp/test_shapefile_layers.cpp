// Shapefiles treated as layers: their kind, heights, extent and the metadata record made from them
// with their ".dbf" and the reference system of their ".prj".
#include "helpers/topo_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "rel/metadata_record.h"
#include "shp/shapefile_layers.h"

#include <cmath>
#include <limits>

using namespace kxtopo_prova;

namespace
{
// Has pyshp write small shapefiles into the test's folder and checks what the library reads from
// them. Escriptor runs the Python text and ends in a fatal assertion if the script fails; the
// tests then pass paths built with Nom to the library. LlegeixInfoShapefile fills the
// CAPA_SHAPEFILE that TeZObjecteShape reads, so it has to run first. ObreShapefilePerTopologia
// goes further and hands back a metadata record that the caller frees. Caixes holds the message
// boxes raised, which shows whether a refusal was silent.
class ShapefileLayersTest : public TopoTest
{
  protected:
    // Shapefiles written by pyshp: `cos` runs with `d` the folder (a Python text) and shapefile
    // imported.
    void Escriptor(const std::string &cos)
    {
        // Starts at -1 so that a run that leaves the code unset fails the check instead of passing
        // as 0.
        int codi = -1;
        // The raw Python text ends in a slash, so scripts can join a name with d + nom.
        Python("import shapefile\nd = r'" + dir.string() + "/'\n" + cos, {}, &codi);
        ASSERT_EQ(0, codi);
    }
};
} // namespace

TEST_F(ShapefileLayersTest, KindsAndHeightsByShapeType)
{
    // Each file gets one shape and one record, as the .shp and .dbf must agree in number. For the
    // multipatch the script then writes the height range 1.0 to 2.0 at byte 68 of both headers,
    // where the format keeps the minimum and maximum Z; it matches the strip's heights 1, 1 and 2.
    Escriptor("def f(nom, tipus, afegeix):\n"
              "    w = shapefile.Writer(d + nom, shapeType=tipus)\n"
              "    w.field('A', 'N', 3)\n"
              "    afegeix(w)\n"
              "    w.record(1)\n"
              "    w.close()\n"
              "f('pz0', shapefile.POINTZ, lambda w: w.pointz(1, 2, 0))\n"
              "f('pz', shapefile.POINTZ, lambda w: w.pointz(1, 2, 5))\n"
              "f('lz', shapefile.POLYLINEZ, lambda w: w.linez([[[0, 0, 1], [1, 1, 2]]]))\n"
              "f('lm', shapefile.POLYLINEM, lambda w: w.linem([[[0, 0, 1], [1, 1, 2]]]))\n"
              "f('pol', shapefile.POLYGON, lambda w: w.poly([[[0, 0], [0, 1], [1, 1], [0, 0]]]))\n"
              "f('mp', shapefile.MULTIPOINT, lambda w: w.multipoint([[0, 0], [1, 1]]))\n"
              "f('mpz', shapefile.MULTIPATCH, lambda w: w.multipatch([[[0, 0, 1], [1, 0, 1], [0, 1, 2]]], "
              "partTypes=[shapefile.TRIANGLE_STRIP]))\n"
              "import struct\n"
              "for e in ('.shp', '.shx'):\n"
              "    f = open(d + 'mpz' + e, 'r+b')\n"
              "    f.seek(68)\n"
              "    f.write(struct.pack('<dd', 1.0, 2.0))\n"
              "    f.close()\n");
    struct
    {
        const char *fitxer;
        const char *tipus;
        // Expected height flag. A Z type is not enough: pz0 is POINTZ with height 0 and gives 0,
        // while pz with height 5 gives 1. Measures do not count as heights, so lm gives 0.
        int z;
    } casos[] = {{"pz0.shp", ".pnt", 0}, {"pz.SHP", ".pnt", 1}, {"lz.shp", ".arc", 1}, {"lm.shp", ".arc", 0},
                 {"pol.shp", ".pol", 0}, {"mp.shp", ".pnt", 0}, {"mpz.shp", "", 1}};
    // The upper-case extension has to be accepted twice: in the full name, and when
    // LlegeixInfoShapefile gets just the base "pz".
    fs::rename(dir / "pz.shp", dir / "pz.SHP");
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        EXPECT_STREQ(c.tipus, DonaTipusTopologicShapefile(Nom(c.fitxer).c_str()));
        CAPA_SHAPEFILE capa{};
        // Drops the four characters of the extension. The layer points into this string's buffer,
        // so base must outlive the calls that use capa.
        std::string base = Nom(c.fitxer).substr(0, Nom(c.fitxer).size() - 4);
        capa.nom_shapefile = base.data();
        ASSERT_EQ(0, LlegeixInfoShapefile(&capa));
        EXPECT_EQ(c.z, TeZObjecteShape(&capa));
        EXPECT_EQ(1, capa.n_objectes);
    }
    EXPECT_STREQ("", DonaTipusTopologicShapefile(Nom("cap.shp").c_str()));
    // lz.dbf exists, so it is the extension that gives the empty kind here, not a missing file.
    EXPECT_STREQ("", DonaTipusTopologicShapefile(Nom("lz.dbf").c_str()));
    EXPECT_EQ(0, TeZObjecteShape(nullptr));
    EXPECT_STREQ("", DonaExtensioTopologicaShape(nullptr));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ShapefileLayersTest, EnvelopesAndBoundsThatAreNotNumbers)
{
    CAPA_SHAPEFILE capa{};
    capa.minim[0] = 1;
    capa.minim[1] = 2;
    capa.maxim[0] = 3;
    capa.maxim[1] = 4;
    ENVOLUPANT e;
    // The corners are stored as points and come out by axis: minim (1, 2) and maxim (3, 4) give X
    // from 1 to 3 and Y from 2 to 4.
    EXPECT_EQ(0, DonaEnvolupantShapefile(&capa, &e));
    EXPECT_DOUBLE_EQ(1, e.MinX);
    EXPECT_DOUBLE_EQ(3, e.MaxX);
    EXPECT_DOUBLE_EQ(2, e.MinY);
    EXPECT_DOUBLE_EQ(4, e.MaxY);
    // One bad bound voids the whole envelope: MinX becomes the empty value although minim[0] is
    // still 1.
    capa.maxim[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(1, DonaEnvolupantShapefile(&capa, &e));
    EXPECT_DOUBLE_EQ(VALOR_ENVOLUPANT_BUIT, e.MinX);
    EXPECT_EQ(1, DonaEnvolupantShapefile(nullptr, &e));
    // A file that is not a shapefile: message 128 with its name.
    Escriu(dir / "x.shp", std::string(120, 'x'));
    // Clears the bounds set above. The 120 bytes of x.shp exceed the format's 100-byte header, so
    // the content is what gets refused, not the length.
    capa = CAPA_SHAPEFILE{};
    std::string base = Nom("x");
    capa.nom_shapefile = base.data();
    EXPECT_EQ(1, LlegeixInfoShapefile(&capa));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::FormatIncorrecte_s, base)}), Caixes());
}

TEST_F(ShapefileLayersTest, AMetadataRecordMadeFromTheShapefile)
{
    // Layer p is a copy of l plus a .prj, so differences between the two records come from that
    // file or from the open option.
    Escriptor(
        "w = shapefile.Writer(d + 'l')\nw.field('NOM', 'C', 8)\n"
        "w.line([[[430000, 4580000], [431000, 4581000]]])\nw.record('a')\nw.close()\n"
        "import shutil\nfor e in ('.shp', '.shx', '.dbf'):\n    shutil.copy(d + 'l' + e, d + 'p' + e)\n"
        "open(d + 'p.prj', 'w').write('PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\","
        "DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]')\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0, ObreShapefilePerTopologia(Nom("l.shp").c_str(), &md, 0));
    ASSERT_NE(nullptr, md);
    EXPECT_EQ('A', md->DescripcioGeneral.objects);
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, md->SistRefHoritzontal.HorizontalSystemDefinition);
    // Without a .prj the kind of system is still set, but the identifier stays empty and the units
    // are "?".
    EXPECT_STREQ("", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_STREQ("?", md->SistRefHoritzontal.unitats);
    EXPECT_DOUBLE_EQ(431000, md->Ambit.EXTENT.MaxX);
    // Fatal on purpose: the cast of taula below is valid just for a DBF table.
    ASSERT_EQ(TAULA_BD_DBF, md->TaulaBD.tipus);
    EXPECT_EQ(4, md->TaulaBD.TipusRelacio);
    EXPECT_STREQ("NOM", static_cast<BASE_DADES_XP *>(md->TaulaBD.taula)->Camp[0].NomCamp);
    AlliberaMetaDades(md);
    // With its ".prj", the system and its units; without the table when asked.
    md = nullptr;
    ASSERT_EQ(0, ObreShapefilePerTopologia(Nom("p.shp").c_str(), &md, OBRE_SHAPEFILE_SENSE_TAULA));
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    // The .prj written above has no UNIT entry, so the metres come with the recognised system and
    // not from the text.
    EXPECT_STREQ("m", md->SistRefHoritzontal.unitats);
    EXPECT_STREQ("m", md->SistRefHoritzontal.unitatsY);
    // p.dbf exists, so the empty table is the effect of the option.
    EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);
    AlliberaMetaDades(md);
    EXPECT_TRUE(Caixes().empty());
    // Not a shapefile by its extension: refused without a message; a missing one with message 3.
    md = reinterpret_cast<METADADES_CAPA *>(1);
    EXPECT_EQ(1, ObreShapefilePerTopologia(Nom("l.dbf").c_str(), &md, 0));
    // The pointer held a non-null value before the call, so null here proves that a refusal clears
    // it.
    EXPECT_EQ(nullptr, md);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, ObreShapefilePerTopologia(Nom("cap.shp").c_str(), &md, 0));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_EQ(1, ObreShapefilePerTopologia(Nom("l.shp").c_str(), nullptr, 0));
}
