// Deleting the files of one raster layer: the data file, its ".rel" (never written back by the
// settings cache afterwards) and, for IMG rasters, a ".doc" that may be written.
#include "img_fixture.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "img/raster_file_deletion.h"

#include <algorithm>
#include <functional>

using namespace kximg;

namespace
{
// Fixture whose tests compare the exact names left in the test folder, so a file deleted by
// mistake and one wrongly kept both show up.
class EsborratRaster : public ImgTest
{
  protected:
    std::vector<std::string> Entrades() const
    {
        std::vector<std::string> n;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename() != "tmp") n.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted; the expected lists must
        // be in sorted order too.
        std::sort(n.begin(), n.end());
        return n;
    }
};
} // namespace

TEST_F(EsborratRaster, EachKindDeletesItsDataFileAndItsRel)
{
    struct Cas
    {
        std::function<int(const char *)> esborra;
        const char *cami; // as given
        std::vector<std::string> fitxers;
        std::vector<std::string> queden;
    } casos[] = {
        {EsborraFitxersIMG,
         "orto.img",
         {"orto.img", "orto.doc", "ortoI.rel", "orto.jp2", "orto2.rel"},
         {"orto.jp2", "orto2.rel"}},
        // Without its extension.
        {EsborraFitxersIMG, "orto", {"orto.img", "ortoI.rel"}, {}},
        {EsborraFitxersJP2,
         "foto.jp2",
         {"foto.jp2", "foto2.rel", "foto.doc", "fotoI.rel"},
         {"foto.doc", "fotoI.rel"}},
        {EsborraFitxersJ2C, "foto.j2c", {"foto.j2c", "fotoC.rel", "foto.jpc"}, {"foto.jpc"}},
        {EsborraFitxersSID, "foto.sid", {"foto.sid", "fotoS.rel", "foto.img"}, {"foto.img"}},
        // Missing files are skipped.
        {EsborraFitxersIMG, "sol.img", {"solI.rel"}, {}},
        {EsborraFitxersSID, "res.sid", {}, {}},
    };
    for (const Cas &c : casos)
    {
        for (const std::string &f : c.fitxers)
            Toca(f);
        // Finding nothing to delete is also a success: the last case creates no files and still
        // expects 0.
        EXPECT_EQ(0, c.esborra(Nom(c.cami).c_str())) << c.cami;
        EXPECT_EQ(c.queden, Entrades()) << c.cami;
        // Survivors must go before the next case: a leftover orto.jp2 would appear in the listing
        // of the "orto" case, which expects none.
        for (const std::string &f : c.queden)
            fs::remove(dir / f);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EsborratRaster, AReadOnlyDocIsKept)
{
    for (const char *f : {"orto.img", "orto.doc", "ortoI.rel"})
        Toca(f);
    // On POSIX systems a file without write bits can still be removed from a writable folder, so
    // the ".doc" survives only if the deletion checks those bits itself.
    fs::permissions(dir / "orto.doc",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(0, EsborraFitxersIMG(Nom("orto.img").c_str()));
    EXPECT_EQ(std::vector<std::string>{"orto.doc"}, Entrades());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EsborratRaster, ACachedRelDoesNotComeBack)
{
    Toca("orto.img");
    // A change that the settings cache still holds for the ".rel".
    ASSERT_NE(0, EscriuCadenaINI("METADADES", "language", "eng", Nom("ortoI.rel").c_str()));
    // The call with three nulls puts the first change on disk, so the ".rel" exists there while
    // the next write is still pending in the cache.
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("ortoI.rel").c_str()));
    ASSERT_NE(0, EscriuCadenaINI("METADADES", "MDIdiom", "eng", Nom("ortoI.rel").c_str()));
    EXPECT_EQ(0, EsborraFitxersIMG(Nom("orto").c_str()));
    // Forces out whatever the cache still holds. Had the deletion left the pending "MDIdiom"
    // there, ortoI.rel would be created again here.
    DesaIOblidaFitxersINI();
    EXPECT_TRUE(Entrades().empty());
}
