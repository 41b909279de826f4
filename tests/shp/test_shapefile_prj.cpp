// The reference system of a shapefile from its ".prj": the families recognised by their fragments,
// the UTM zone in its three forms, parameters, and text broken across the reader's chunks.
#include "helpers/topo_fixture.h"

#include "shp/shapefile_prj.h"

using namespace kxtopo_prova;

namespace
{
// Checks how the text of a .prj becomes a reference system identifier. Most cases go through Id,
// which overwrites a.prj with the text and asks DonaSistRefDePrj for the result; Utm and Projectat
// build such texts around one of the shared GEOGCS constants. ExtreuZonaUTM and the parameter
// readers are also called directly, with the pieces of text a chunked reader would give them. The
// last test takes its texts from projinfo, which must be on the path, and compares the forms with
// one another.
class ShapefilePrjTest : public TopoTest
{
  protected:
    std::string Id(const std::string &text, int *resultat = nullptr)
    {
        Escriu(dir / "a.prj", text);
        char id[MIDA_ID_SIST_REF_PRJ];
        int r = DonaSistRefDePrj(Nom("a.prj").c_str(), id);
        if (resultat) *resultat = r;
        // The buffer is read just when the call succeeds, as it starts uninitialised. An empty
        // result stands for failure, and resultat lets a test check the return value itself.
        return r ? id : "";
    }
};

// These constants serve both as a whole geographic .prj and as the GEOGCS part nested in a PROJCS.
const std::string GCS_ETRS89 =
    "GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
const std::string GCS_ED50 =
    "GEOGCS[\"GCS_European_1950\",DATUM[\"D_European_1950\",SPHEROID[\"International_1924\","
    "6378388.0,297.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
const std::string GCS_WGS84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
    "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The central meridian stays at 3, which is right for zone 31 alone, so the cases for zones 30 and
// 33 show that the zone is not taken from it. A false northing of 10000000 marks the southern
// hemisphere.
std::string Utm(const std::string &nom, const std::string &gcs, double fals_nord = 0.0)
{
    return "PROJCS[\"" + nom + "\"," + gcs +
           ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_"
           "Northing\"," +
           std::to_string(fals_nord) +
           "],PARAMETER[\"Central_Meridian\",3.0],PARAMETER[\"Scale_Factor\",0.9996],"
           "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
}

// The parametres text holds complete PARAMETER entries without a comma at either end, since the
// commas are added here.
std::string Projectat(const std::string &nom, const std::string &gcs, const std::string &projeccio,
                      const std::string &parametres)
{
    return "PROJCS[\"" + nom + "\"," + gcs + ",PROJECTION[\"" + projeccio + "\"]," + parametres +
           ",UNIT[\"Meter\",1.0]]";
}
} // namespace

TEST_F(ShapefilePrjTest, RecognisedFamilies)
{
    std::string ed50;
    {
        // The official form is asked of the library instead of being written out, so this case
        // follows its table. The conversion works in place, hence the buffer of full identifier
        // size.
        char id[MIDA_ID_SIST_REF_PRJ] = "UTM-31N";
        DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
        ed50 = id;
    }
    // Pairs of cases differ in one value to show what decides. "ETRS89_TM30" gives zone 30N with
    // false northing 0 and 30S with 10000000. The azimuthal projection gives the 1052 identifier
    // at meridian 10, but one spelling out the meridian at 9. Mercator changes its identifier when
    // the standard parallel is 0.
    struct
    {
        const char *cas;
        std::string text;
        std::string esperat;
    } casos[] = {
        {"UTM 31N ETRS89", Utm("ETRS_1989_UTM_Zone_31N", GCS_ETRS89), "UTM-31N-ETRS89"},
        {"UTM 31N ED50, official form", Utm("ED_1950_UTM_Zone_31N", GCS_ED50), ed50},
        {"UTM 33N ED50 keeps its datum", Utm("ED_1950_UTM_Zone_33N", GCS_ED50), "UTM-33N-ED50"},
        {"zone after 'UTM Zone '", Utm("WGS 84 / UTM Zone 30N", GCS_WGS84), "UTM-30N-WGS84"},
        {"zone from TM and false northing 0", Utm("ETRS89_TM30", GCS_ETRS89, 0.0), "UTM-30N-ETRS89"},
        {"zone from TM and false northing 1e7", Utm("ETRS89_TM30", GCS_ETRS89, 10000000.0), "UTM-30S-ETRS89"},
        {"geographic WGS 84", GCS_WGS84, "lat/long-WGS84"},
        {"lower case", "geogcs[\"gcs_wgs_1984\",datum[\"d_wgs_1984\"]]", "lat/long-WGS84"},
        {"Andorra",
         "PROJCS[\"NTF_Lambert_III_Andorre\",GEOGCS[\"GCS_NTF\"],PROJECTION[\"Lambert_Conformal_Conic\"]]",
         "Lambert_Conformal_Conic-AND01"},
        {"LAEA at 10",
         Projectat("ETRS_LAEA", GCS_ETRS89, "Lambert_Azimuthal_Equal_Area",
                   "PARAMETER[\"Central_Meridian\",10.0]"),
         "Lambert_Azimuthal_Equal_Area-1052-ETRS89"},
        {"LAEA elsewhere",
         Projectat("ETRS_LAEA", GCS_ETRS89, "Lambert_Azimuthal_Equal_Area",
                   "PARAMETER[\"Central_Meridian\",9.0]"),
         "Lambert_Azimuthal_Equal_Area-9-48-ETRS89"},
        {"Mercator WGS84", Projectat("M", GCS_WGS84, "Mercator", "PARAMETER[\"Standard_Parallel_1\",41.0]"),
         "Mercator-IHM-486-60k-WGS84"},
        {"Mercator WGS84 at the equator",
         Projectat("M", GCS_WGS84, "Mercator", "PARAMETER[\"Standard_Parallel_1\",0.0]"),
         "Mercator-Equator-WGS84"},
        {"Greece", Utm("GGRS_1987_Greek_Grid", "GEOGCS[\"GCS_GGRS_1987\",DATUM[\"D_GGRS_1987\"]]"),
         "TransverseMercator-Greece-GGRS87"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.cas);
        // Reset for each case, so the 1 expected below has to come from this call.
        int r = 0;
        EXPECT_EQ(c.esperat, Id(c.text, &r));
        EXPECT_EQ(1, r);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ShapefilePrjTest, TextsThatGiveNoIdentifier)
{
    int r = 1;
    // The same Mercator text is recognised with WGS84 in the test above; changing the datum alone
    // leaves it without an identifier.
    EXPECT_EQ("", Id(Projectat("M", GCS_ETRS89, "Mercator", "PARAMETER[\"Standard_Parallel_1\",41.0]"), &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ("", Id("GEOGCS[\"GCS_Tokyo\",DATUM[\"D_Tokyo\"]]", &r));
    EXPECT_EQ(0, r);
    // A UTM projection whose zone is in no form.
    EXPECT_EQ("",
              Id(Projectat("X", GCS_ETRS89, "Transverse_Mercator", "PARAMETER[\"False_Northing\",5.0]"), &r));
    // The name "X" carries no zone, and 5.0 is neither of the false northings, 0 and 10000000,
    // used by the recognised cases.
    EXPECT_EQ(0, r);
    // No file: no identifier and no message.
    char id[MIDA_ID_SIST_REF_PRJ];
    // Called directly because Id would create the file. The return values run opposite ways: for a
    // missing file DonaSistRefDePrj gives 0 and DonaSistRefShapefile gives 1.
    EXPECT_EQ(0, DonaSistRefDePrj(Nom("cap.prj").c_str(), id));
    EXPECT_EQ(1, DonaSistRefShapefile(Nom("cap.shp").c_str(), id));
    EXPECT_EQ(1, DonaSistRefShapefile("  ", id));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ShapefilePrjTest, FragmentsAcrossTheChunksOfALongLine)
{
    // The datum fragment straddles the end of the first 511-character chunk.
    std::string prefix = "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",";
    // The padding brings the text to 501 characters. DATUM[" takes 7 more, so D_ETRS_1989 starts
    // at 508 and is cut after "D_E", with "TRS_1989" opening the next chunk.
    std::string text = prefix + std::string(511 - prefix.size() - 10, ' ') +
                       "DATUM[\"D_ETRS_1989\"]],"
                       "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]";
    EXPECT_EQ("UTM-31N-ETRS89", Id(text));
    // A zone cut by the end of the chunk continues in the next one.
    std::string nom = "ETRS_1989_UTM_Zone_3";
    // PROJCS[" takes 8 characters and nom 20, so 483 spaces put the digit 3 at position 510, the
    // last of the chunk.
    std::string zona = "PROJCS[\"" + std::string(511 - 8 - nom.size(), ' ') + nom + "1N\"," + GCS_ETRS89 +
                       ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]";
    // Guards the layout: were "1N" elsewhere, the next check could pass without a cut zone.
    EXPECT_EQ(511u, zona.find("1N"));
    EXPECT_EQ("UTM-31N-ETRS89", Id(zona));
}

TEST_F(ShapefilePrjTest, UtmZonesAndParameters)
{
    // The zone is the n characters after the prefix, and seguent supplies those the first text
    // lacks: "3" and then "1N" make "31N", but "3" and then "1" are one short and fail. A line end
    // between the two is skipped. The prefix matches in either case while the zone keeps its own,
    // as in "29n". A length of 4 is refused.
    struct
    {
        const char *text, *seguent;
        int n;
        const char *prefix;
        int resultat;
        const char *zona;
    } casos[] = {
        {"xx UTM_Zone_31N\",", "", 3, "UTM_Zone_", 1, "31N"},
        {"xx UTM_Zone_31N", "\",", 3, "UTM_Zone_", 1, "31N"},
        {"xx UTM_Zone_31", "N\"", 3, "UTM_Zone_", 1, "31N"},
        {"xx UTM_Zone_3", "1N", 3, "UTM_Zone_", 1, "31N"},
        {"xx UTM_Zone_", "31N", 3, "UTM_Zone_", 1, "31N"},
        {"xx UTM_Zone_3", "1", 3, "UTM_Zone_", 0, ""},
        {"xx UTM_Zone_31", "", 3, "UTM_Zone_", 0, ""},
        {"xx utm_zone_29n,", "", 3, "UTM_Zone_", 1, "29n"},
        {"ETRS89_TM30\"", "", 2, "TM", 1, "30"},
        {"no zone here", "", 3, "UTM_Zone_", 0, ""},
        {"xx UTM_Zone_31N", "", 4, "UTM_Zone_", 0, ""},
        {"xx UTM_Zone_31\n", "N,", 3, "UTM_Zone_", 1, "31N"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.text);
        // Room for three characters and the terminator. The filler makes a success that writes
        // nothing fail the comparison.
        char zona[4] = "???";
        EXPECT_EQ(c.resultat, ExtreuZonaUTM(c.text, c.seguent, c.n, c.prefix, zona));
        if (c.resultat)
        {
            EXPECT_STREQ(c.zona, zona);
        }
    }
    char valor[64];
    // Blanks around the value are dropped.
    EXPECT_EQ(1, ExtreuParametreWKT("PARAMETER[\"False_Northing\",  10000000.0 ]]", "False_Northing", valor,
                                    sizeof valor));
    EXPECT_STREQ("10000000.0", valor);
    EXPECT_EQ(
        1, ExtreuParametreWKT("parameter[\"central_meridian\",3]", "Central_Meridian", valor, sizeof valor));
    EXPECT_STREQ("3", valor);
    // Without the closing bracket the value may be incomplete, so nothing is returned and the "3"
    // left by the previous call is cleared.
    EXPECT_EQ(0,
              ExtreuParametreWKT("PARAMETER[\"False_Northing\",0.0", "False_Northing", valor, sizeof valor));
    EXPECT_STREQ("", valor);
    // A ".prj" of one line gives its parameters.
    Escriu(dir / "p.prj", Utm("x", GCS_WGS84, 10000000.0));
    EXPECT_EQ(1, CercaParametrePrj(Nom("p.prj").c_str(), "false_northing", valor, sizeof valor));
    // Compared as a number because std::to_string writes the value as 10000000.000000.
    EXPECT_DOUBLE_EQ(10000000.0, strtod(valor, nullptr));
    EXPECT_EQ(0, CercaParametrePrj(Nom("p.prj").c_str(), "Azimuth", valor, sizeof valor));
}

// ".prj" texts written by PROJ's projinfo in both dialects, single-line and pretty-printed, and
// the same texts in lower case, with CR LF line ends and folded at 37 columns: every form of one
// system gives the identifier of its single-line ESRI form.
TEST_F(ShapefilePrjTest, FormsOfTheSameTextGiveOneIdentifier)
{
    const char *codis[] = {"25831", "23031", "32631", "4326", "3035", "2154"};
    // Every text of every system from one run of the shell: blocks ended by a line "@@@".
    std::string ordre;
    // The order of the forms fixes the indexes used below: for system k, block 4k is single-line
    // ESRI, 4k+1 ESRI on several lines, 4k+2 GDAL on several lines and 4k+3 single-line GDAL. The
    // commands are joined with semicolons, so a failed one still prints its mark and the later
    // blocks keep their places.
    for (const char *codi : codis)
        for (const char *forma :
             {"--single-line -o WKT1_ESRI", "-o WKT1_ESRI", "-o WKT1_GDAL", "--single-line -o WKT1_GDAL"})
            ordre += std::string("projinfo -q ") + forma + " EPSG:" + codi + "; echo @@@; ";
    std::string tot = Executa({"sh", "-c", ordre});
    std::vector<std::string> blocs;
    // The step of 4 passes over "@@@" and its line end, which stay out of the block.
    for (size_t i = 0, j; (j = tot.find("@@@\n", i)) != std::string::npos; i = j + 4)
        blocs.push_back(tot.substr(i, j - i));
    // Six systems in four forms make 24 blocks. The check is fatal because the indexing below
    // relies on it.
    ASSERT_EQ(4 * std::size(codis), blocs.size()) << tot;
    for (size_t k = 0; k < std::size(codis); k++)
    {
        const char *codi = codis[k];
        SCOPED_TRACE(codi);
        std::string esri = blocs[4 * k];
        // Stops when projinfo printed no usable text, as an empty identifier would otherwise match
        // other empty ones.
        ASSERT_NE(std::string::npos, esri.find("GEOGCS")) << esri;
        std::string esperat = Id(esri);
        std::vector<std::string> formes = {blocs[4 * k + 1], blocs[4 * k + 2], blocs[4 * k + 3]};
        std::string minuscules = esri;
        for (char &c : minuscules)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        formes.push_back(minuscules);
        std::string crlf, plegat;
        // formes[1] is the GDAL text on several lines, so it has line ends to convert.
        for (char c : formes[1])
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        formes.push_back(crlf);
        // The cut falls wherever column 37 does, even inside a quoted name, so fragments have to
        // be found across line ends.
        for (size_t i = 0; i < esri.size(); i += 37)
            plegat += esri.substr(i, 37) + "\n";
        formes.push_back(plegat);
        for (size_t i = 0; i < formes.size(); i++)
            EXPECT_EQ(esperat, Id(formes[i])) << i << "\n" << formes[i];
        // Equality alone would also hold if no form were recognised, so one system is pinned to a
        // known identifier. Here formes[2] is the single-line GDAL text.
        if (std::string(codi) == "25831")
        {
            EXPECT_EQ("UTM-31N-ETRS89", esperat);
            EXPECT_EQ("UTM-31N-ETRS89", Id(formes[2]));
        }
    }
    // Not a ".prj": larger than any can be.
    int r = -1;
    EXPECT_EQ("", Id(std::string(70000, ' '), &r));
    EXPECT_EQ(0, r);
    // Just the first 20 characters of the message are compared, so the rest of its text is left
    // unchecked.
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(128, Nom("a.prj")).substr(0, 20)));
}
