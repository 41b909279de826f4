// shapelib is linked: every program needs it from its start, and the first shapefile opens.
#include "vector_fixture.h"

#include "vector/shapefile_hooks.h"
#include "win32/library_loading.h"

#include <algorithm>

using namespace kxvect;

namespace
{
TEST_F(VectorTest, ShapelibIsLinked)
{
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    EXPECT_NE(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), "libshp.so.2"));
    const std::string base = (dir / "arcs").string();
    int codi = -1;
    Executa({"/usr/bin/shpcreate", base, "arc"}, &codi);
    ASSERT_EQ(0, codi);
    SHPHandle h = ObreShapefileLectura(Nom("arcs.shp").c_str());
    ASSERT_NE(nullptr, h);
    int n = -1, tipus = 0;
    SHPGetInfo(h, &n, &tipus, nullptr, nullptr);
    EXPECT_EQ(0, n);
    EXPECT_EQ(SHPT_ARC, tipus);
    SHPClose(h);
}
} // namespace
