// Copies of an arc layer's six files through the shell's silent copy, with the sources' times.
#include "edit_fixture.h"

#include "edit/layer_copy.h"

using namespace kxedit;

namespace
{
// Checks a full copy, a copy reduced to the arc table by a last argument of 1, and a copy cut
// short by a missing source. Each test generates a layer, copies it into a new folder and looks at
// the files, the return value and the messages shown. The last test divides these six names at the
// missing one, so it depends on the order of copying.
const char *const kSufixos[] = {".arc", ".nod", "A.rel", "N.rel", "A.dbf", "N.dbf"};
}

TEST_F(EditTest, ArcLayerCopiedWithTimesOrOnlyItsTable)
{
    GeneraCapa("deu");
    // Old times on the sources (whole seconds: file times keep 100 ns), so that carrying them over shows.
    auto abans =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(50));
    for (const char *s : kSufixos)
        fs::last_write_time(Capa(std::string("rius") + s), abans);
    fs::create_directories(dir / "d");
    // A file already at the target has to be replaced; the content comparison below fails if it is
    // kept.
    Escriu(dir / "d" / "copiaA.dbf", "to be overwritten");
    // The source is given as rius.nod and all six files still follow: the shared stem counts, not
    // the extension passed.
    ASSERT_EQ(0, CopiaFitxersCapaArcs(Nom("d/copia.arc").c_str(), Nom("capa/rius.nod").c_str(), 0));
    for (const char *s : kSufixos)
    {
        fs::path font = Capa(std::string("rius") + s), copia = dir / "d" / (std::string("copia") + s);
        ASSERT_TRUE(fs::exists(copia)) << copia;
        EXPECT_EQ(Llegeix(font), Llegeix(copia)) << s;
        EXPECT_EQ(fs::last_write_time(font), fs::last_write_time(copia)) << s;
    }
    EXPECT_TRUE(Caixes().empty());

    fs::create_directories(dir / "e");
    ASSERT_EQ(0, CopiaFitxersCapaArcs(Nom("e/copia.arc").c_str(), Nom("capa/rius.arc").c_str(), 1));
    std::vector<std::string> fets;
    for (const auto &e : fs::directory_iterator(dir / "e"))
        fets.push_back(e.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"copiaA.dbf"}, fets);
}

TEST_F(EditTest, CopyStopsAtTheFirstMissingFileNamingIt)
{
    GeneraCapa("deu");
    fs::remove(Capa("riusN.rel"));
    fs::create_directories(dir / "d");
    EXPECT_EQ(1, CopiaFitxersCapaArcs(Nom("d/copia.arc").c_str(), Nom("capa/rius.arc").c_str(), 0));
    // Files copied before the missing one stay, so a caller that gets 1 may find a partial layer.
    for (const char *s : {".arc", ".nod", "A.rel"})
        EXPECT_TRUE(fs::exists(dir / "d" / (std::string("copia") + s))) << s;
    for (const char *s : {"N.rel", "A.dbf", "N.dbf"})
        EXPECT_FALSE(fs::exists(dir / "d" / (std::string("copia") + s))) << s;
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_puc_restaurar_copia_temporal_s, Nom("capa/riusN.rel")), Caixes()[0]);
}
