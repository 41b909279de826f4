// The points each projection's test pins once with PROJ's cct, so that they run where cct is
// absent, and their check.
#pragma once

#include "refsys_manual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kxsr
{
// A point pinned once with PROJ's cct: the geographic point in degrees and PROJ's plane point.
struct PUNT_REFERENCIA
{
    double lon, lat;
    double x, y;
};

// What a projection test pins, as a .gie file of PROJ does: the operation the points came from
// (for the reader), the system built by hand, and the tolerances: metres on the plane for the
// forward step, metres on the ground for the inverse step of PROJ's plane point.
inline void ComprovaPuntsReferencia(SistemaManual &s, const char *operacio,
                                    const std::vector<PUNT_REFERENCIA> &punts, double tol_directa,
                                    double tol_inversa)
{
    const double graus = 3.14159265358979323846 / 180;
    ASSERT_EQ(0, s.preparat) << operacio;
    for (const PUNT_REFERENCIA &p : punts)
    {
        uint32_t c1 = 9, c2 = 9;
        PUNT_3D q = s.Directa(p.lon * graus, p.lat * graus, &c1);
        EXPECT_EQ(0u, c1) << operacio << " forward at " << p.lon << " " << p.lat;
        EXPECT_LE(std::hypot(q.x - p.x, q.y - p.y), tol_directa)
            << operacio << " forward at " << p.lon << " " << p.lat << ": " << q.x << " " << q.y;
        PUNT_3D g = s.Inversa(p.x, p.y, &c2);
        EXPECT_EQ(0u, c2) << operacio << " inverse at " << p.x << " " << p.y;
        double de = std::remainder(g.x / graus - p.lon, 360.0) * std::cos(p.lat * graus) * 111195.0;
        double dn = (g.y / graus - p.lat) * 111195.0;
        EXPECT_LE(std::hypot(de, dn), tol_inversa)
            << operacio << " inverse at " << p.x << " " << p.y << ": " << g.x / graus << " " << g.y / graus;
    }
}

} // namespace kxsr
