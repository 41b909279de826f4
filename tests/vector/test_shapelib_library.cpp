// shapelib is loaded at the first shapefile a program opens, not at its start; without it a
// shapefile does not open, until it can be loaded.
#include "vector_fixture.h"

#include "vector/shapefile_hooks.h"
#include "vector/shapelib_library.h"
#include "win32/library_loading.h"

#include <algorithm>

using namespace kxvect;

namespace
{
class BibliotecaShapelib : public VectorTest
{
  protected:
    void TearDown() override
    {
        FixaBibliotecaShapelib(nullptr);
        VectorTest::TearDown();
    }
};

TEST_F(BibliotecaShapelib, ShapelibIsLoadedAtTheFirstShapefile)
{
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    ASSERT_FALSE(necessaries.empty());
    EXPECT_EQ(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), "libshp.so.2"));
    const std::string base = (dir / "arcs").string();
    int codi = -1;
    Executa({"/usr/bin/shpcreate", base, "arc"}, &codi);
    ASSERT_EQ(0, codi);

    FixaBibliotecaShapelib("libkx-absent.so.0");
    EXPECT_EQ(nullptr, ObreShapefileLectura(Nom("arcs.shp").c_str()));

    FixaBibliotecaShapelib(nullptr);
    SHPHandle h = ObreShapefileLectura(Nom("arcs.shp").c_str());
    ASSERT_NE(nullptr, h);
    int n = -1, tipus = 0;
    SHPGetInfo(h, &n, &tipus, nullptr, nullptr);
    EXPECT_EQ(0, n);
    EXPECT_EQ(SHPT_ARC, tipus);
    SHPClose(h);
}
} // namespace
