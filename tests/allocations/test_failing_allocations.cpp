// The allocator that fails on request: what the other tests of this program stand on.
#include "allocations/failing_allocations.h"
#include "kx_test_rounds.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <shapefil.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
TEST(AssignacionsFallides, TheChosenAllocationFailsAndTheOthersSucceed)
{
    KxFallaAssignacio(1);
    void *a = malloc(16);
    errno = 0;
    char *b = strdup("ab");
    const int error = errno; // ENOMEM, as the C library's allocator sets it
    void *c = calloc(4, 4);
    const bool fallida = KxAssignacioFallida();
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(ENOMEM, error);
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(fallida);
    EXPECT_EQ(comptades, 3);
    free(a);
    free(c);
}

TEST(AssignacionsFallides, OperatorNewThrowsAndItsNothrowFormAnswersNull)
{
    KxFallaAssignacio(0);
    EXPECT_THROW((void)std::vector<int>(8), std::bad_alloc);
    KxFallaAssignacio(0);
    int *p = new (std::nothrow) int[4];
    KxFallaAssignacio(-1);
    EXPECT_EQ(p, nullptr);
    std::string s(100, 'x'); // nothing fails once disarmed
    EXPECT_EQ(s.size(), 100u);
}

TEST(AssignacionsFallides, CountsAndSpreadsRounds)
{
    const int64_t n = KxCompteAssignacions([] {
        std::vector<std::string> v;
        for (int i = 0; i < 5; ++i)
            v.emplace_back(50, 'a');
    });
    EXPECT_GE(n, 5);
    EXPECT_EQ(kxrondes::KxRondesRepartides(3, 10), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(kxrondes::KxRondesRepartides(101, 5), (std::vector<int64_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(kxrondes::KxRondesRepartides(7, 1), (std::vector<int64_t>{0}));
    EXPECT_TRUE(kxrondes::KxRondesRepartides(0, 5).empty());
}
// Shapelib opens and reads through what its allocations give without looking: they are left
// alone, so that a walk over an import fails only what the library can answer for.
TEST(AssignacionsFallides, ShapelibsOwnAllocationsAreLeftAlone)
{
    const std::string base = (std::filesystem::temp_directory_path() / ("kx_alloc_shp_" + std::to_string(getpid()))).string();
    SHPHandle h = SHPCreate(base.c_str(), SHPT_POINT);
    ASSERT_NE(nullptr, h);
    double x = 1, y = 2;
    SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
    SHPClose(h);
    h = SHPOpen(base.c_str(), "rb");
    ASSERT_NE(nullptr, h);
    KxFallaAssignacio(0);
    o = SHPReadObject(h, 0);
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(0, comptades);
    EXPECT_EQ(2.0, o->padfY[0]);
    SHPDestroyObject(o);
    SHPClose(h);
    std::filesystem::remove(base + ".shp");
    std::filesystem::remove(base + ".shx");
}
// Minizip's opening of a member keeps its read buffer when zlib fails under it: zlib's
// allocations on minizip's behalf are left alone, those the library asks of zlib are not.
TEST(AssignacionsFallides, ZlibFailsForTheLibraryButNotUnderMinizip)
{
    const std::string nom = (std::filesystem::temp_directory_path() / ("kx_alloc_zip_" + std::to_string(getpid()) + ".zip")).string();
    zipFile z = zipOpen(nom.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, z);
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(z, "a.txt", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, "text", 4));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    unzFile u = unzOpen(nom.c_str());
    ASSERT_NE(nullptr, u);
    ASSERT_EQ(UNZ_OK, unzGoToFirstFile(u));
    KxFallaAssignacio(0);
    const int obert = unzOpenCurrentFile(u);
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    EXPECT_EQ(UNZ_OK, obert);
    EXPECT_EQ(0, comptades);
    if (obert == UNZ_OK) unzCloseCurrentFile(u);
    unzClose(u);
    std::filesystem::remove(nom);

    z_stream s{};
    KxFallaAssignacio(0);
    const int r = inflateInit(&s);
    const bool fallida = KxAssignacioFallida();
    KxFallaAssignacio(-1);
    EXPECT_EQ(Z_MEM_ERROR, r);
    EXPECT_TRUE(fallida);
    if (r == Z_OK) inflateEnd(&s);
}
// libxml2 reads through a null pointer when an allocation of its XPath evaluation fails: its own
// allocations are left alone.
TEST(AssignacionsFallides, LibxmlsOwnAllocationsAreLeftAlone)
{
    const char text[] = "<a><b/><b/></a>";
    xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "a.xml", nullptr, 0);
    ASSERT_NE(nullptr, doc);
    xmlXPathContextPtr ctxt = xmlXPathNewContext(doc);
    ASSERT_NE(nullptr, ctxt);
    KxFallaAssignacio(0);
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST "//b", ctxt);
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    ASSERT_NE(nullptr, obj);
    EXPECT_EQ(0, comptades);
    EXPECT_EQ(2, obj->nodesetval ? obj->nodesetval->nodeNr : 0);
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctxt);
    xmlFreeDoc(doc);
}
} // namespace
