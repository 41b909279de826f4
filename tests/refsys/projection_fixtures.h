// The fixtures of the projection tests that compare a family of projections with PROJ's cct
// over grids of points.
#pragma once

#include "proj_support.h"
#include "reference_points.h"
#include "refsys/projections_azimuthal.h"
#include "refsys/projections_conic.h"
#include "refsys/projections_cylindrical.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>
#include <string>
#include <vector>

namespace kxsr
{
const double PI = 3.14159265358979323846;
// Radians per degree: the grids and cct work in degrees, Directa and Inversa in radians, so angles
// are multiplied by G on the way in and divided by it on the way out.
const double G = PI / 180;
const double R = 6371000.0;
const double A_GRS80 = 6378137.0;
const double INV_F_GRS80 = 298.257222101;

class Azimutals : public SistRefTest
{
  protected:
    // Points of a world grid within `max_dist` degrees of arc of the centre, through PROJ and
    // back; tolerances in metres on the plane and on the ground.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double max_dist, double tol_directa,
                        double tol_inversa)
    {
        // A fatal assertion or a skip inside this helper returns from the helper alone; the
        // calling test goes on with its next statement.
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        // Both parameters are held in radians, so they enter the distance formula below without G.
        double lambda_0 = s.sr.projeccio.PARAMETRES[PAR_AZ_LAMBDA_0].valor,
               fi_1 = s.sr.projeccio.PARAMETRES[PAR_AZ_FI_1].valor;
        std::vector<Punt> punts;
        // 36 longitudes (-177.5 to 172.5) by 24 latitudes (-87.5 to 85) give 864 candidates, none
        // of them on a pole or on the 180 degree meridian.
        for (double lon = -177.5; lon <= 178; lon += 10)
            for (double lat = -87.5; lat <= 88; lat += 7.5)
            {
                // Cosine of the arc between the centre and the point, by the spherical law of
                // cosines.
                double cos_c = std::sin(fi_1) * std::sin(lat * G) +
                               std::cos(fi_1) * std::cos(lat * G) * std::cos(lon * G - lambda_0);
                // Rounding can lift the cosine just above 1 at the centre, where acos would give
                // NaN and the comparison would silently drop the point; fmin prevents that.
                if (std::acos(std::fmin(1.0, cos_c)) < max_dist * G) punts.push_back({lon, lat, 0});
            }
        // Without this a wrong centre or too small a max_dist would leave few points or none, and
        // the loop would pass having compared nothing.
        ASSERT_GT(punts.size(), 20u);
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        // ExecutaCct leaves out the lines it cannot read as numbers and returns nothing when cct
        // fails. The loop pairs points and answers by index, so one lost line would shift the
        // rest.
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            // The inverse starts from PROJ's plane point and not from p, so an error shared by
            // both of our steps cannot cancel out.
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // Takes the difference to the nearest turn: 182.5 against -177.5 is 360 degrees apart
            // and counts as 0.
            double dlon = std::remainder(g.x / G - punts[i][0], 360.0);
            // A degree of longitude shrinks with the cosine of the latitude: 0.001 degrees is
            // about 111 m at the equator and 56 m at latitude 60.
            double de = dlon * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - punts[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa) << operacio << " inverse at " << punts[i][0] << " "
                                                       << punts[i][1] << ": " << g.x / G << " " << g.y / G;
        }
    }
};

class Coniques : public SistRefTest
{
  protected:
    // Compares both steps with PROJ over 17 meridians, up to 60 degrees each side of the central
    // one, and 11 parallels from lat_min to lat_max. lat_max must be greater than lat_min: if they
    // were equal the latitude step would be 0 and the loop would not end. Tolerances are in
    // metres, on the plane and on the ground.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double lat_min, double lat_max,
                        double tol_directa, double tol_inversa)
    {
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        // Turned into degrees here, because the grid is built around it in the units cct reads.
        double lambda_0 = s.sr.projeccio.PARAMETRES[PAR_CON_LAMBDA_0].valor / G;
        std::vector<Punt> punts;
        for (double dl = -60; dl <= 60; dl += 7.5)
            for (double lat = lat_min; lat <= lat_max + 1e-9; lat += (lat_max - lat_min) / 10)
                punts.push_back({lambda_0 + dl, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // lambda_0 + dl may pass 180, for instance 150 + 60 = 210, which an inverse may return
            // as -150; the remainder makes the two equal.
            double de = std::remainder(g.x / G - punts[i][0], 360.0) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - punts[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
        }
    }
};

class Cilindriques : public SistRefTest
{
  protected:
    // Forward and inverse against PROJ over a world grid (latitudes within +-max_lat), and the
    // round trip of every point; tolerances in metres on the plane and on the ground. Longitudes
    // stay within half a turn of the central meridian, which these projections do not reduce.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double max_lat, double tol_directa,
                        double tol_inversa)
    {
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        std::vector<Punt> punts;
        const double lon_0 = s.sr.projeccio.PARAMETRES[PAR_CIL_LAMBDA_0].valor / G;
        for (double lon = -175; lon <= 175; lon += 12.5)
            for (double lat = -max_lat; lat <= max_lat + 1e-9; lat += max_lat / 8)
                if (std::fabs(lon - lon_0) < 179) punts.push_back({lon, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        // The inverse is judged against PROJ's own inverse of the same plane points, so both sides
        // start from identical input.
        std::vector<Punt> ref_inv = ExecutaCct(operacio, ref, true, dir);
        ASSERT_EQ(punts.size(), ref_inv.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            // The height must come out of the forward step as 7, although the call passes only the
            // two angles.
            EXPECT_EQ(7.0, p.z);
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // Not reduced by whole turns, unlike in the azimuthal and conic checks: a longitude
            // that is off by 360 degrees fails here.
            double de = (g.x / G - ref_inv[i][0]) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - ref_inv[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
            // Goes back from our own plane point, independently of PROJ. The 1e-10 is in radians,
            // about 0.6 mm on the Earth.
            PUNT_3D t = s.Inversa(p.x, p.y);
            EXPECT_NEAR(punts[i][0] * G, t.x, 1e-10) << operacio << " round trip";
            EXPECT_NEAR(punts[i][1] * G, t.y, 1e-10) << operacio << " round trip";
        }
    }
};

class Pseudocilindriques : public SistRefTest
{
  protected:
    // Forward and inverse against PROJ over a world grid that avoids the lobe boundaries, and the
    // round trip of every point. The Mollweide constants are rounded to 12 or 13 digits, about
    // a millimetre on the Earth, a little more where the arcsine of the inverse nears the pole.
    void ComparaGraella(SistemaManual &s, const std::string &operacio)
    {
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        std::vector<Punt> punts;
        // Longitudes run -177.5, -167.5 and so on to 172.5, so none falls on a whole degree. The
        // 85.1 leaves room for rounding, so that the last of the 21 parallels, 85, is kept.
        for (double lon = -177.5; lon <= 178; lon += 10)
            for (double lat = -85; lat <= 85.1; lat += 8.5)
                punts.push_back({lon, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        std::vector<Punt> ref_inv = ExecutaCct(operacio, ref, true, dir);
        ASSERT_EQ(punts.size(), ref_inv.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1);
            // The tolerances are fixed here and not passed in, so they hold for whichever
            // projection a test hands over: 2 mm on the plane, 3 mm on the ground for the inverse.
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), 2e-3)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
            double de = (g.x / G - ref_inv[i][0]) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - ref_inv[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), 3e-3)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
            PUNT_3D t = s.Inversa(p.x, p.y);
            EXPECT_NEAR(punts[i][0] * G, t.x, 1e-10) << operacio << " round trip";
            EXPECT_NEAR(punts[i][1] * G, t.y, 1e-10) << operacio << " round trip";
        }
    }
};
} // namespace kxsr
