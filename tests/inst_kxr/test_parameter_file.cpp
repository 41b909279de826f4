// The parameter file: merge of an earlier installation's settings, the data folders proposed
// from an existing file, and the folder keys written after the copy.
#include "inst_kxr_fixture.h"

#include "inst_kxr/parameter_file.h"

#include "general/ini.h"
#include "general/paths.h"

using namespace insttest;

namespace
{
// These tests run the parameter-file functions against small INI files written below a private
// folder, which stands in for drives c: and d:. A test fills the fixture's path buffers, calls a
// function with the structure that points into them, and reads the same buffers back as the
// result. Written files are checked in two ways: Valor asks the INI layer for one value, Text
// reads the bytes on disk. The INI layer keeps a cache, so a test that changes or inspects a file
// directly may first have to flush it with an EscriuCadenaINI call whose first three arguments are
// null.
class ParameterFile : public InstKxrTest
{
  protected:
    char desti[MIDA_CAMI] = "", pal_serv[MIDA_CAMI] = "", simb_serv[MIDA_CAMI] = "", plant_serv[MIDA_CAMI] = "",
         dades[MIDA_CAMI] = "", img[MIDA_CAMI] = "", collec[MIDA_CAMI] = "", pal[MIDA_CAMI] = "",
         simb[MIDA_CAMI] = "", plant[MIDA_CAMI] = "";
    // Holds pointers into the buffers above, not copies, so what a function writes through d shows
    // up in img, pal and the rest. The leading 2 is the mode, which one test changes.
    KX_DIRECTORIS_INSTALACIO d{2, desti, pal_serv, simb_serv, plant_serv, dades, img, collec, pal, simb, plant};

    void SetUp() override
    {
        // The base set-up has to come first, because dir is used right after it. Drive d: gives
        // the tests a folder that cannot be reached by a relative path from c:.
        InstKxrTest::SetUp();
        fs::create_directories(dir / "d");
        setenv("KX_DRIVE_D", (dir / "d").c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the variable would otherwise leak into
        // later tests.
        unsetenv("KX_DRIVE_D");
        InstKxrTest::TearDown();
    }
    // Cuts the text to fit and terminates it; b must have room for MIDA_CAMI characters, as the
    // fixture's buffers do.
    static void Posa(char *b, const char *text) { snprintf(b, MIDA_CAMI, "%s", text); }
    // Text of the file with CR LF turned into LF.
    std::string Text(const fs::path &p)
    {
        Bytes b = LlegeixFitxer(p);
        std::string t(b.begin(), b.end());
        std::string r;
        for (char c : t)
            if (c != '\r') r += c;
        return r;
    }
    static std::string Valor(const std::string &fitxer, const char *seccio, const char *clau)
    {
        // The value arrives in b or, when the call sets heap, in an allocated block that is this
        // method's to free. It is copied into r before that; free does nothing when heap stayed
        // null.
        char b[1024];
        char *heap = nullptr;
        GPPS_QL(seccio, clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, fitxer.c_str(), &heap);
        std::string r = heap ? heap : b;
        free(heap);
        return r;
    }
};

TEST_F(ParameterFile, MergeKeepsNewValuesAddsMissingKeysAndSections)
{
    const std::string llarg(700, 'x'); // longer than the 512-byte value buffers
    // The two files share sections whose names differ in case and keys whose values differ, so the
    // result shows both which value wins and whether sections are matched without regard to case.
    EscriuFitxer(dir / "c" / "old.PAK", "[KeraXon]\r\nImgDir=d:\\maps\r\nExtra=1\r\nLlarg=" + llarg +
                                            "\r\n[NomesVell]\r\nA=alfa\r\nB=beta\r\n[comu]\r\nk=vell\r\n");
    EscriuFitxer(dir / "c" / "new.par", "[keraxon]\r\nImgDir=Maps\r\n[Comu]\r\nk=nou\r\n[NomesNou]\r\nZ=1\r\n");
    const std::string vell = "c:\\old.PAK", nou = "c:\\new.par";
    EXPECT_EQ(0, FusionaFitxersPar(vell.c_str(), nou.c_str()));

    // Read back from disk, not from the cache.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nou.c_str());
    const std::string text = Text(dir / "c" / "new.par");
    EXPECT_EQ("Maps", Valor(nou, "KeraXon", "ImgDir"));
    EXPECT_EQ("1", Valor(nou, "KeraXon", "Extra"));
    EXPECT_EQ(llarg, Valor(nou, "KeraXon", "Llarg"));
    EXPECT_EQ("nou", Valor(nou, "Comu", "k"));
    EXPECT_EQ("alfa", Valor(nou, "NomesVell", "A"));
    EXPECT_EQ("beta", Valor(nou, "NomesVell", "B"));
    EXPECT_EQ("1", Valor(nou, "NomesNou", "Z"));
    // The new file's section names are kept: no second section under the old file's spelling.
    EXPECT_NE(std::string::npos, text.find("[keraxon]"));
    EXPECT_EQ(std::string::npos, text.find("[KeraXon]"));
    // The find call is case-sensitive, so it tells [comu] from the new file's [Comu], which a
    // lookup through Valor could not do.
    EXPECT_EQ(std::string::npos, text.find("[comu]"));
    // The old file is not changed.
    EXPECT_NE(std::string::npos, Text(dir / "c" / "old.PAK").find("ImgDir=d:\\maps"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(ParameterFile, MergeWithoutOldFileLeavesNewFile)
{
    EscriuFitxer(dir / "c" / "new.par", "[KeraXon]\r\nImgDir=Maps\r\n");
    // A missing old file is no error: the result is 0 and no message box appears.
    EXPECT_EQ(0, FusionaFitxersPar("c:\\absent.PAK", "c:\\new.par"));
    EXPECT_EQ("Maps", Valor("c:\\new.par", "KeraXon", "ImgDir"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(ParameterFile, DataFoldersFromExistingFile)
{
    fs::create_directories(dir / "c" / "Conf");
    // ImgDir relative, CollecDir absolute on another drive, PalDir absent, SimbolDir "*x" absent.
    EscriuFitxer(dir / "c" / "Conf" / "KeraXon.par",
                 "[KeraXon]\r\nImgDir=..\\MyMaps\r\nCollecDir=d:\\Coll\r\nSimbolDir=*x\r\nPlantillaDir=Tpl\r\n");
    Posa(desti, "c:\\Prog");
    Posa(dades, "c:\\Conf");
    Posa(pal, "keep");
    EXPECT_EQ(0, LlegeixDirectorisDadesPar(&d, false));
    // Relative values start from the folder of the parameter file: c:\Conf plus ..\MyMaps gives
    // c:\MyMaps.
    EXPECT_STREQ("c:\\MyMaps", img);
    EXPECT_STREQ("d:\\Coll", collec);
    EXPECT_STREQ("keep", pal); // without the flag the resource folders stay

    // With the flag, the missing PalDir and the starred SimbolDir get default names below c:\Conf,
    // and the earlier "keep" is overwritten.
    EXPECT_EQ(0, LlegeixDirectorisDadesPar(&d, true));
    EXPECT_STREQ("c:\\Conf\\Palettes", pal);
    EXPECT_STREQ("c:\\Conf\\Symbols", simb);
    EXPECT_STREQ("c:\\Conf\\Tpl", plant);
}

TEST_F(ParameterFile, DataFoldersDefaultsAndFallbackToProgramFolder)
{
    // The file in DirDesti is used when DirDades holds none; "*" values count as absent.
    fs::create_directories(dir / "c" / "Prog");
    EscriuFitxer(dir / "c" / "Prog" / "KeraXon.par", "[KeraXon]\r\nImgDir=*\r\nPalDir=P\r\n");
    Posa(desti, "c:\\Prog");
    Posa(dades, "c:\\Conf");
    EXPECT_EQ(0, LlegeixDirectorisDadesPar(&d, true));
    // The default map folder is c:\Maps, not a folder below c:\Prog; the symbol default does go
    // below c:\Prog, where the file was found.
    EXPECT_STREQ("c:\\Maps", img);
    EXPECT_STREQ("c:\\Maps\\FavoriteCollections", collec);
    EXPECT_STREQ("c:\\Prog\\P", pal);
    EXPECT_STREQ("c:\\Prog\\Symbols", simb);
}

TEST_F(ParameterFile, DataFoldersWithoutFileByMode)
{
    // Without a parameter file, mode 2 proposes folders below the program folder. Mode 1 proposes
    // the data folder with the flag set and the server folders without it.
    struct Cas
    {
        uint8_t mode;
        bool recursos;
        const char *pal;
    } casos[] = {{2, true, "c:\\Prog\\Palettes"},
                 {2, false, "c:\\Prog\\Palettes"},
                 {1, true, "c:\\Conf\\Palettes"},
                 {1, false, "c:\\Server\\Pal"}};
    for (const Cas &c : casos)
    {
        d.mode = c.mode;
        Posa(desti, "c:\\Prog");
        Posa(dades, "c:\\Conf");
        Posa(pal_serv, "c:\\Server\\Pal");
        Posa(simb_serv, "c:\\Server\\Sim");
        Posa(plant_serv, "c:\\Server\\Tpl");
        Posa(img, "c:\\KeepMaps");
        Posa(collec, "c:\\KeepColl");
        EXPECT_EQ(0, LlegeixDirectorisDadesPar(&d, c.recursos));
        EXPECT_STREQ(c.pal, pal) << int(c.mode) << c.recursos;
        EXPECT_STREQ("c:\\KeepMaps", img);
        EXPECT_STREQ("c:\\KeepColl", collec);
        if (c.mode == 1 && !c.recursos)
        {
            EXPECT_STREQ("c:\\Server\\Tpl", plant);
        }
    }
}

TEST_F(ParameterFile, CompareImgDir)
{
    Posa(desti, "c:\\Prog");
    Posa(dades, "c:\\Conf");
    // Upper case on purpose: ImgDir=Mapes resolves to c:\Conf\Mapes and must still count as the
    // same folder.
    Posa(img, "C:\\CONF\\MAPES");
    EXPECT_EQ(0, ComparaImgDirPar(&d)); // no file
    fs::create_directories(dir / "c" / "Conf");
    EscriuFitxer(dir / "c" / "Conf" / "KeraXon.par", "[KeraXon]\r\nPalDir=x\r\n");
    EXPECT_EQ(0, ComparaImgDirPar(&d)); // no key
    // Flushes the INI cache before the file is rewritten behind its back; otherwise the next
    // comparison could still see the contents without ImgDir.
    EscriuCadenaINI(nullptr, nullptr, nullptr, "c:\\Conf\\KeraXon.par");
    EscriuFitxer(dir / "c" / "Conf" / "KeraXon.par", "[KeraXon]\r\nImgDir=Mapes\r\n");
    EXPECT_EQ(1, ComparaImgDirPar(&d));
    Posa(img, "c:\\Conf\\Other");
    EXPECT_EQ(0, ComparaImgDirPar(&d));
}

TEST_F(ParameterFile, SaveFolderKeysRelativeOnSameDriveAbsoluteOtherwise)
{
    fs::create_directories(dir / "c" / "Conf");
    // From c:\Conf, c:\Conf\Maps is stored as Maps and c:\Other\Pal as ..\Other\Pal. No relative
    // path leads to another drive, so d:\Coll is stored whole.
    EXPECT_EQ(0, DesaDirectoriPar("c:\\Conf", "c:\\Conf\\Maps", "ImgDir"));
    EXPECT_EQ(0, DesaDirectoriPar("c:\\Conf", "c:\\Other\\Pal", "PalDir"));
    EXPECT_EQ(0, DesaDirectoriPar("c:\\Conf", "d:\\Coll", "CollecDir"));
    // Written out to disk already (the file is created).
    const std::string text = Text(dir / "c" / "Conf" / "KeraXon.par");
    EXPECT_NE(std::string::npos, text.find("[KeraXon]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("ImgDir=Maps\n")) << text;
    EXPECT_NE(std::string::npos, text.find("PalDir=..\\Other\\Pal\n")) << text;
    EXPECT_NE(std::string::npos, text.find("CollecDir=d:\\Coll\n")) << text;

    // And read back as the same folders.
    Posa(dades, "c:\\Conf");
    EXPECT_EQ(0, LlegeixDirectorisDadesPar(&d, true));
    EXPECT_STREQ("c:\\Conf\\Maps", img);
    EXPECT_STREQ("d:\\Coll", collec);
    EXPECT_STREQ("c:\\Other\\Pal", pal);
}
} // namespace
