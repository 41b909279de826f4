// File keys of maps: read and written against the map's folder, relocated when a map is copied
// (checked against Python's ntpath), and field-number keys re-indexed.
#include "kxz_references_fixture.h"

#include "general/ini.h"

using namespace kxztest;

namespace
{
// Checks the map files through Python's configparser, so that what the INI functions write is
// judged by a reader independent of them.
class ClausMapa : public ReferenciesKXZ
{
  protected:
    // "section/key=value" of every key, as configparser reads the file.
    std::string Claus(const std::string &windows)
    {
        // Interpolation is off so that a percent sign in a value stays as it is, and optionxform
        // is replaced because configparser would otherwise turn the keys into lower case. Sections
        // and keys come out in file order, so the expected texts depend on that order too.
        return Python("import configparser\n"
                      "c = configparser.ConfigParser(interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(r'" +
                      Lloc(windows).string() +
                      "', encoding='cp1252')\n"
                      "for s in c.sections():\n"
                      "    for k, v in c[s].items(): print(s + '/' + k + '=' + v)\n");
    }
};

TEST_F(ClausMapa, PathKeysAreReadAgainstTheMapsFolder)
{
    Text("C:\\m\\m.kxm", "[CAPA]\nFitxer=roads.arc\nBuit=   \nColor_Paleta=<Automatic>\nPaleta=..\\p\\a.pal\n"
                         "[CAPA:BANDA]\nPaleta=b.pal\n");
    // One call in each row and its outcome: 0 when a key was found, even with an empty value, and
    // 1 when none was. A null `esperat` means the buffer is not examined. The section for a `sub`
    // is "CAPA:" followed by its name, and a subsection that does not exist, as ALTRA, falls back
    // on CAPA.
    struct
    {
        const char *sub, *prefix, *clau;
        bool sense_prefix, mante;
        int resultat;
        const char *esperat;
    } casos[] = {
        {nullptr, nullptr, "Fitxer", false, false, 0, "C:\\m\\roads.arc"},
        {nullptr, nullptr, "Buit", false, false, 0, ""},
        {nullptr, nullptr, "Absent", false, false, 1, nullptr},
        {nullptr, "Color_", "Paleta", false, true, 0, "<Automatic>"},
        // Without the prefixed key, the key alone when asked.
        {nullptr, "Trames_", "Paleta", true, false, 0, "C:\\p\\a.pal"},
        {nullptr, "Trames_", "Paleta", false, false, 1, nullptr},
        // The subsection first.
        {"BANDA", nullptr, "Paleta", false, false, 0, "C:\\m\\b.pal"},
        {"ALTRA", nullptr, "Paleta", false, false, 0, "C:\\p\\a.pal"},
    };
    for (const auto &c : casos)
    {
        // Starting from a text that is not empty shows that the blank key "Buit" really stores an
        // empty string instead of leaving the buffer alone.
        char sortida[MIDA_CAMI] = "unchanged";
        EXPECT_EQ(c.resultat, LlegeixClauFitxerKXM(sortida, "CAPA", c.sub, c.prefix, c.clau, c.sense_prefix,
                                                   c.mante, "C:\\m\\m.kxm"))
            << c.clau;
        if (c.esperat)
        {
            EXPECT_STREQ(c.esperat, sortida) << c.clau;
        }
    }
    char v[MIDA_CAMI];
    // The line reader answers the other way round from the file reader: 1 is a match and 0 is
    // none. It trims the blanks and the line end but does not join the value to a folder. The name
    // must match whole and in the same case, so "fitxer" and "Fitxer1" are both refused.
    EXPECT_EQ(1, LlegeixClauLiniaKXM(v, "Color_", "Paleta", false, "Color_Paleta= x.pal \r\n"));
    EXPECT_STREQ("x.pal", v);
    EXPECT_EQ(0, LlegeixClauLiniaKXM(v, "Color_", "Paleta", true, "Color_Paleta=<Automatic>"));
    EXPECT_EQ(0, LlegeixClauLiniaKXM(v, nullptr, "Fitxer", false, "fitxer=a"));
    EXPECT_EQ(0, LlegeixClauLiniaKXM(v, nullptr, "Fitxer", false, "Fitxer1=a"));
}

TEST_F(ClausMapa, PathKeysAreWrittenRelativeToTheMap)
{
    Text("C:\\m\\sub\\m.kxm", "[CAPA]\n");
    const char *mapa = "C:\\m\\sub\\m.kxm";
    EXPECT_EQ(0,
              EscriuClauFitxerKXM("C:\\m\\sub\\roads.arc", "CAPA", nullptr, nullptr, "Fitxer", false, mapa));
    // From C:\m\sub the palette in C:\m\p is reached as ..\p\a.pal, and "B1" with "Color_" puts it
    // under Color_Paleta in [CAPA:B1]. A path on another drive has no relative form and stays
    // absolute, and <Automatic> is written unchanged.
    EXPECT_EQ(0, EscriuClauFitxerKXM("C:\\m\\p\\a.pal", "CAPA", "B1", "Color_", "Paleta", true, mapa));
    EXPECT_EQ(0, EscriuClauFitxerKXM("D:\\x\\b.pal", "CAPA", nullptr, nullptr, "Paleta", true, mapa));
    EXPECT_EQ(0, EscriuClauFitxerKXM("<Automatic>", "CAPA", nullptr, "Trames_", "Paleta", true, mapa));
    // This has to come before Claus, because Python reads the file on disk and sees nothing that
    // the INI functions still hold in memory.
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    EXPECT_EQ("CAPA/Fitxer=roads.arc\nCAPA/Paleta=D:\\x\\b.pal\nCAPA/Trames_Paleta=<Automatic>\n"
              "CAPA:B1/Color_Paleta=..\\p\\a.pal\n",
              Claus(mapa));
}

TEST_F(ClausMapa, ACopiedMapLeadsToTheSameFiles)
{
    // Each copy is compared with what ntpath.relpath gives from the new map's folder (a path on
    // another drive stays absolute).
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"C:\\m1\\m.kxm", "D:\\x\\m.kxm"},
        {"C:\\m1\\m.kxm", "C:\\a\\b\\c\\m.kxm"},
        {"C:\\a\\b\\c\\m.kxm", "C:\\m1\\m.kxm"},
        {"C:\\m1\\m.kxm", "C:\\m1\\deeper\\m.kxm"},
    };
    for (const auto &c : casos)
    {
        // The rounds reuse the same paths with new files, so cached contents of the previous round
        // must be dropped before the folders standing for drives C and D are removed and written
        // again.
        ReiniciaCacheINI();
        fs::remove_all(dir / "c");
        fs::remove_all(dir / "d");
        // Titol holds a text that looks like a path but must come through untouched, as must
        // <Automatic> and the empty value: only keys known to name files are relocated.
        Text(c.first, "[RASTER_1]\n"
                      "Fitxer=..\\data\\r.img\n"
                      "Paleta=pal\\a.pal\n"
                      "Color_Paleta=<Automatic>\n"
                      "TaulaSimbols=D:\\simb\\s.dbf\n"
                      "Titol=pal\\a.pal\n"
                      "[VECTOR_1]\n"
                      "FitxerSimbol=s\\x.sym\n"
                      "SerieColorTextVisuLlegenda=\n");
        fs::create_directories(Lloc(c.second).parent_path());
        ASSERT_EQ(0, CopiaMapa(c.second.c_str(), c.first.c_str())) << c.second;
        // The expected text joins each value to the old folder and makes it relative to the new
        // one. From C:\m1 to C:\a\b\c, ..\data\r.img is C:\data\r.img and becomes
        // ..\..\..\data\r.img. relpath raises ValueError across drives, which is where the
        // absolute path is kept. A file already on the new drive turns relative: D:\simb\s.dbf
        // seen from D:\x is ..\simb\s.dbf.
        const std::string esperat = Python("import ntpath\n"
                                           "vell = ntpath.dirname(r'" +
                                           c.first +
                                           "')\n"
                                           "nou = ntpath.dirname(r'" +
                                           c.second +
                                           "')\n"
                                           "def rel(v):\n"
                                           "    p = ntpath.normpath(ntpath.join(vell, v))\n"
                                           "    try: return ntpath.relpath(p, nou)\n"
                                           "    except ValueError: return p\n"
                                           "print('RASTER_1/Fitxer=' + rel(r'..\\data\\r.img'))\n"
                                           "print('RASTER_1/Paleta=' + rel(r'pal\\a.pal'))\n"
                                           "print('RASTER_1/Color_Paleta=<Automatic>')\n"
                                           "print('RASTER_1/TaulaSimbols=' + rel(r'D:\\simb\\s.dbf'))\n"
                                           "print('RASTER_1/Titol=pal\\\\a.pal')\n"
                                           "print('VECTOR_1/FitxerSimbol=' + rel(r's\\x.sym'))\n"
                                           "print('VECTOR_1/SerieColorTextVisuLlegenda=')\n");
        EXPECT_EQ(esperat, Claus(c.second)) << c.second;
        // The palette of C:\m1 seen from D:\x.
        if (c.second == "D:\\x\\m.kxm")
        {
            // Checks one literal result on the raw bytes, which also fixes the CR LF line end that
            // configparser would hide.
            EXPECT_NE(std::string::npos, Llegeix(c.second).find("Paleta=C:\\m1\\pal\\a.pal\r\n"));
        }
    }
}

TEST_F(ClausMapa, FieldKeysFollowTheirFieldsToTheNewTable)
{
    // The keys hold positions counted from 0. The old table has A, B, C and the new one C, A, so 2
    // becomes 0 and 0 becomes 1. B has no place in the new table and its 1 stays, as do the values
    // that name no field of the old one: 7, x and -1.
    Taula("C:\\v\\lA.dbf", {{"A", 4}, {"B", 4}, {"C", 4}}, {});
    Taula("C:\\v\\nA.dbf", {{"C", 4}, {"A", 4}}, {});
    Text("C:\\v\\m.kxm", "[VECTOR_1]\n"
                         "CampTextOQueIndexaColor=2\n"
                         "Color_CampTextOQueIndexaColor=0\n"
                         "ColorVores_CampTextOQueIndexaColor=1\n"
                         "Trames_CampTextOQueIndexaColor=7\n"
                         "Font_CampTextOQueIndexaColor=x\n"
                         "MidaSimbols_CampTextOQueIndexaColor=-1\n");
    // The new layer is passed before the old one; swapped, the positions would be translated in
    // the wrong direction. Each layer leads to its table by name, n.arc to nA.dbf and l.arc to
    // lA.dbf.
    ASSERT_EQ(0, ReindexaCampsSimbolitzacio("VECTOR_1", "C:\\v\\m.kxm", "C:\\v\\n.arc", "C:\\v\\l.arc"));
    EscriuCadenaINI(nullptr, nullptr, nullptr, "C:\\v\\m.kxm");
    EXPECT_EQ("VECTOR_1/CampTextOQueIndexaColor=0\n"
              "VECTOR_1/Color_CampTextOQueIndexaColor=1\n"
              "VECTOR_1/ColorVores_CampTextOQueIndexaColor=1\n"
              "VECTOR_1/Trames_CampTextOQueIndexaColor=7\n"
              "VECTOR_1/Font_CampTextOQueIndexaColor=x\n"
              "VECTOR_1/MidaSimbols_CampTextOQueIndexaColor=-1\n",
              Claus("C:\\v\\m.kxm"));
    // A new layer whose table ".rel" is of version 4 keeps its keys; a raster is no vector layer;
    // a missing table is a failure.
    Text("C:\\v\\nA.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    Text("C:\\v\\m2.kxm", "[V]\nCampTextOQueIndexaColor=2\n");
    // Re-indexing would turn the 2 into 0, as above, so finding 2 afterwards shows that both calls
    // returned success without touching the key.
    EXPECT_EQ(0, ReindexaCampsSimbolitzacio("V", "C:\\v\\m2.kxm", "C:\\v\\n.arc", "C:\\v\\l.arc"));
    EXPECT_EQ(0, ReindexaCampsSimbolitzacio("V", "C:\\v\\m2.kxm", "C:\\v\\n.img", "C:\\v\\l.img"));
    EscriuCadenaINI(nullptr, nullptr, nullptr, "C:\\v\\m2.kxm");
    EXPECT_EQ("V/CampTextOQueIndexaColor=2\n", Claus("C:\\v\\m2.kxm"));
    KxGravadoraBuida();
    // No tables were made for the .pol layers, so here the result is 1, unlike the two cases above
    // that are skipped with 0.
    EXPECT_EQ(1, ReindexaCampsSimbolitzacio("V", "C:\\v\\m2.kxm", "C:\\v\\n.pol", "C:\\v\\l.pol"));
}
} // namespace
