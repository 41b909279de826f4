// Packages built from a pattern and from a document with its dependencies: the round trip from
// folder A to folder B through ".kxz" and ".kxzx", the zip and its parts checked by unzip,
// Python's zipfile and xmllint, a ".kxz" document repacked, failures that keep an earlier
// package, and deleting a document with its files.
#include "kxz_gather_fixture.h"
#include "kxz_packages.h"

#include "kxz/document_delete.h"
#include "kxz/package_build.h"
#include "kxz/thumbnail.h"
#include "messages/general.h"

#include <functional>
#include <set>

using namespace kxztest;

namespace
{
// Each test starts from the same small document in C:\A: a map with an image layer and a vector
// layer, whose table names a page that in turn shows a photo. The dependencies are therefore
// several steps deep, and one of them, the palette, lies outside C:\A. Temporary files go to a
// folder of their own, so anything left behind can be seen.
class ConstruccioPaquets : public RecollidaKXZ
{
  protected:
    void SetUp() override
    {
        RecollidaKXZ::SetUp();
        fs::create_directories(dir / "tmp");
        // The folder is given with a trailing backslash. Temporals() lists this same folder.
        FixaDirectoriTemporal((Windows(dir / "tmp") + "\\").c_str());
        Text("C:\\kx\\KeraXon.par", "[KeraXon]\nPalDir=C:\\kx\\pal\n");
        FITXER_PARAMETRES = strdup("C:\\kx\\KeraXon.par");
        // In the settings' palette folder, not below C:\A, so it has no path relative to the
        // document's folder and is stored under $$Palettes instead.
        Text("C:\\kx\\pal\\colors.pal", "palette");
        // The map has three file keys, two layers and a palette; ComprovaMapa counts on that
        // number.
        Text("C:\\A\\maps\\m.kxm", "[RASTER_1]\nFitxer=..\\img\\x.jpg\n"
                                   "[VECTOR_1]\nFitxer=..\\vec\\r.shp\nPaleta=C:\\kx\\pal\\colors.pal\n");
        Text("C:\\A\\img\\x.jpg", "jpeg");
        // The map does not name this file or the certificate below; they are gathered as
        // companions of x.jpg.
        Text("C:\\A\\img\\x.jgw", "1\n0\n0\n-1\n0\n0\n");
        Text("C:\\A\\img\\x.jpK", "certificate");
        fs::create_directories(Lloc("C:\\A\\vec"));
        const fs::path shp = Lloc("C:\\A\\vec\\r");
        // The order matters: shpcreate makes the .shp and .shx, dbfcreate the table with its DOC
        // field, and dbfadd needs both table and field. The single quotes keep the shell from
        // eating the backslashes of the 16-character path, which fits the field's 30.
        EXPECT_EQ(0, Executa("shpcreate " + Cometes(shp) + " arc"));
        EXPECT_EQ(0, Executa("dbfcreate " + Cometes(shp) + " -s DOC 30"));
        EXPECT_EQ(0, Executa("dbfadd " + Cometes(shp) + " '..\\docs\\page.htm'"));
        Text("C:\\A\\docs\\page.htm", "<html><body><img src=\"photo.jpg\"></body></html>\n");
        Text("C:\\A\\docs\\photo.jpg", "photo");
        Text("C:\\A\\thumb.jpg", "thumbnail");
    }

    void TearDown() override
    {
        // Undone in reverse order of SetUp, before the base fixture is taken down.
        OblidaDirectoriTemporal();
        RecollidaKXZ::TearDown();
    }

    // Packs the sample map with names relative to C:\A, so C:\A\maps\m.kxm is stored as
    // maps\m.kxm. With OPC parts, a null miniatura asks the main program for a thumbnail, while an
    // empty text means none at all.
    int Empaqueta(const std::string &paquet, const char *miniatura, uint32_t opcions)
    {
        return CreaPaquetDocument(paquet.c_str(), "C:\\A\\maps\\m.kxm", "tester", NOMS_PAQUET_EMMAGATZEMATS,
                                  "C:\\A", MODE_CAMI_SENSE_DIRECTORI_COMU, 6, miniatura, opcions, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    std::vector<std::string> Temporals() const
    {
        std::vector<std::string> v;
        // Recursive and including folders, so an emptied temporary folder left behind counts as
        // well.
        for (const auto &e : fs::recursive_directory_iterator(dir / "tmp"))
            v.push_back(e.path().string());
        return v;
    }

    // Every file key of the unpacked map leads to an unpacked file below `b`.
    void ComprovaMapa(const std::string &b)
    {
        const std::string valors = Python("import configparser\n"
                                          "c = configparser.ConfigParser(interpolation=None)\n"
                                          "c.optionxform = str\n"
                                          "c.read(r'" +
                                          Lloc(b + "\\maps\\m.kxm").string() +
                                          "')\n"
                                          "for s in c.sections():\n"
                                          "    for k, v in c[s].items(): print(v)\n");
        size_t n = 0, inici = 0;
        // Takes one value per line; the last line also ends with a line end, so no value is lost.
        for (size_t fi; (fi = valors.find('\n', inici)) != std::string::npos; inici = fi + 1, ++n)
        {
            char r[MIDA_CAMI];
            CopiaCadenaLimitada(r, valors.substr(inici, fi - inici).c_str(), sizeof r);
            const std::string base = b + "\\maps";
            const char *resolt = ResolCamiRelatiu(base.c_str(), r, true);
            ASSERT_NE(nullptr, resolt) << r;
            // Existence alone would prove little: a palette key still pointing to
            // C:\kx\pal\colors.pal also exists. Only the check against b shows that the key was
            // led to the unpacked copy, as ..\img\x.jpg read from D:\B\maps leads to
            // D:\B\img\x.jpg.
            EXPECT_EQ(1, EsCamiDinsDirectori(resolt, b.c_str())) << resolt;
            EXPECT_TRUE(Existeix(resolt)) << resolt;
        }
        // Also guards against an empty loop, since configparser silently skips a file it cannot
        // open.
        EXPECT_EQ(3u, n);
    }
};

TEST_F(ConstruccioPaquets, RoundTripThroughAKxzPackage)
{
    const std::string paquet = Windows(dir / "out" / "m.kxz");
    fs::create_directories(dir / "out");
    ASSERT_EQ(0, Empaqueta(paquet, nullptr, OPCIO_AMB_DEPENDENCIES));
    // The streamed text is evaluated only when the expectation fails, so taking element 0 of the
    // list is fine here: there is at least one box then.
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_TRUE(Temporals().empty());
    // The sources are untouched.
    EXPECT_EQ("[RASTER_1]\r\nFitxer=..\\img\\x.jpg\r\n[VECTOR_1]\r\nFitxer=..\\vec\\r.shp\r\n"
              "Paleta=C:\\kx\\pal\\colors.pal\r\n",
              Llegeix("C:\\A\\maps\\m.kxm"));

    fs::create_directories(Lloc("D:\\B"));
    // Unpacked to another drive, so that a path still leading to C:\A would be noticed by
    // ComprovaMapa.
    DIRECTORI_KXZ *d = DescomprimeixPaquet("D:\\B", paquet.c_str(), 0, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    std::set<std::string> noms;
    // The set serves only to ask whether names are present; the order matters just for the first
    // entry, checked below.
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        noms.insert(d->Entrada[i].NomDesat);
    // The map first and marked; the certificate beside its image; the settings palette under
    // its folder's stored name.
    EXPECT_STREQ("maps\\m.kxm", d->Entrada[0].NomDesat);
    EXPECT_EQ(1, d->Entrada[0].DocumentPrincipal);
    for (const char *n : {"img\\x.jpg", "img\\x.jgw", "img\\x.jpK", "vec\\r.shp", "vec\\r.shx", "vec\\r.dbf",
                          "docs\\page.htm", "docs\\photo.jpg"})
        EXPECT_EQ(1u, noms.count(n)) << n;
    // The map, the eight files listed above and the palette.
    EXPECT_EQ(10u, d->nEntrades);
    AlliberaDirectoriKXZ(d);
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    ComprovaMapa("D:\\B");
    // The table's reference leads to the unpacked page, which keeps its own link.
    EXPECT_EQ("DOC=..\\docs\\page.htm", Dbfdump("D:\\B\\vec\\r.dbf"));
    EXPECT_TRUE(Existeix("D:\\B\\docs\\photo.jpg"));
}

TEST_F(ConstruccioPaquets, KxzxPackageWithItsPartsPassesIndependentReaders)
{
    const std::string paquet = Windows(dir / "m.kxzx");
    // Same document as above, now with the OPC parts and a thumbnail given by the caller.
    ASSERT_EQ(0, Empaqueta(paquet, "C:\\A\\thumb.jpg", OPCIO_AMB_DEPENDENCIES | OPCIO_PARTS_OPC));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_TRUE(Temporals().empty());
    std::string sortida;
    EXPECT_EQ(0, Executa("unzip -t " + Cometes(dir / "m.kxzx"), &sortida)) << sortida;
    // testzip reads each member and checks its CRC; None means that no bad one was found.
    const std::string noms = Python("import zipfile\n"
                                    "z = zipfile.ZipFile(r'" + (dir / "m.kxzx").string() +
                                    "')\n"
                                    "assert z.testzip() is None\n"
                                    "print('\\n'.join(sorted(z.namelist())))\n");
    // The ten files of the plain package plus nine parts. Only members that depend on something
    // get a .rels of their own: the map, the image, the shape file, its table and the page, but
    // not the photo.
    EXPECT_EQ("$$Palettes/colors.pal\n[Content_Types].xml\n_rels/.rels\ndocs/_rels/page.htm.rels\ndocs/page.htm\n"
              "docs/photo.jpg\nimg/_rels/x.jpg.rels\nimg/x.jgw\nimg/x.jpK\nimg/x.jpg\nkxzProps/core.xml\n"
              "kxzProps/thumbnail.jpeg\nmaps/_rels/m.kxm.rels\nmaps/m.kxm\nvec/_rels/r.dbf.rels\n"
              "vec/_rels/r.shp.rels\nvec/r.dbf\nvec/r.shp\nvec/r.shx\n",
              noms);
    fs::create_directories(dir / "x");
    // Unpacked by unzip and not by the code under test, so the parts are examined as another
    // program would find them.
    EXPECT_EQ(0, Executa("cd " + Cometes(dir / "x") + " && unzip -q " + Cometes(dir / "m.kxzx")));
    for (const char *part : {"[Content_Types].xml", "_rels/.rels", "kxzProps/core.xml", "img/_rels/x.jpg.rels",
                             "maps/_rels/m.kxm.rels"})
        EXPECT_EQ(0, Executa("xmllint --noout " + Cometes(dir / "x" / part), &sortida)) << part << sortida;
    // The certificate is a "certification" relationship of its image; the map names its root.
    EXPECT_NE(std::string::npos, kxztest::Text(LlegeixFitxer(dir / "x" / "img/_rels/x.jpg.rels")).find("certification\" Target=\"x.jpK\""));
    EXPECT_NE(std::string::npos, kxztest::Text(LlegeixFitxer(dir / "x" / "_rels/.rels")).find("Target=\"maps/m.kxm\""));
    // The caller's file is copied byte for byte: its content is plain text, not a picture, and is
    // not examined.
    EXPECT_EQ("thumbnail", kxztest::Text(LlegeixFitxer(dir / "x" / "kxzProps/thumbnail.jpeg")));
    // Unpacked elsewhere, the map leads to its files there.
    fs::create_directories(Lloc("D:\\B"));
    DIRECTORI_KXZ *d = DescomprimeixPaquet("D:\\B", paquet.c_str(), 0, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    AlliberaDirectoriKXZ(d);
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    ComprovaMapa("D:\\B");

    // An empty thumbnail text: no thumbnail member.
    ASSERT_EQ(0, Empaqueta(paquet, "", OPCIO_AMB_DEPENDENCIES | OPCIO_PARTS_OPC));
    // The package was rebuilt over the one with a thumbnail, so a member left from it would show
    // up here.
    EXPECT_EQ("False\n", Python("import zipfile\nprint('kxzProps/thumbnail.jpeg' in zipfile.ZipFile(r'" +
                                (dir / "m.kxzx").string() + "').namelist())\n"));
    EXPECT_TRUE(Temporals().empty());
}

// Without a thumbnail of the caller the main program is asked for one. When it is not installed
// (message 519), or when it leaves no capture, the package has no thumbnail and no temporary file
// is left: the empty file the request was prepared in is no capture.
TEST_F(ConstruccioPaquets, WithoutACaptureOfTheMainProgramThereIsNoThumbnail)
{
    const std::string paquet = Windows(dir / "m.kxzx");
    // The global is kept aside and put back at the end, after the copy made for this test is
    // freed.
    char *directori_programa = DIRECTORI_PROGRAMA;
    fs::create_directories(dir / "programa");
    DIRECTORI_PROGRAMA = strdup((Windows(dir / "programa") + "\\").c_str());
    FixaEscalaEsperesDO32(0);
    // Opens the package again at each call, as it is rebuilt between the two uses.
    auto te_miniatura = [&]
    {
        return Python("import zipfile\nprint('kxzProps/thumbnail.jpeg' in zipfile.ZipFile(r'" +
                      (dir / "m.kxzx").string() + "').namelist())\n");
    };
    // Returns 0 although the program folder is empty: a missing thumbnail is told in a box but
    // does not fail the build.
    ASSERT_EQ(0, Empaqueta(paquet, nullptr, OPCIO_AMB_DEPENDENCIES | OPCIO_PARTS_OPC));
    std::string text = TextMissatge(519);
    // Checked first because replace throws when the position is npos.
    ASSERT_NE(std::string::npos, text.find("%s"));
    text.replace(text.find("%s"), 2, Windows(dir / "programa" / "do32.exe"));
    EXPECT_EQ(std::vector<std::string>{text}, TextsCaixes());
    EXPECT_EQ("False\n", te_miniatura());
    EXPECT_TRUE(Temporals().empty()) << Temporals()[0];

    // A main program that ends without capturing.
    EscriuFitxer(dir / "programa" / "do32.exe", std::string("#!/bin/sh\nexit 0\n"));
    fs::permissions(dir / "programa" / "do32.exe", fs::perms::owner_all);
    KxGravadoraBuida();
    ASSERT_EQ(0, Empaqueta(paquet, nullptr, OPCIO_AMB_DEPENDENCIES | OPCIO_PARTS_OPC));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ("False\n", te_miniatura());
    // Looks only for names with OPC!, so other files in the temporary folder are allowed here,
    // unlike in the checks above.
    for (const std::string &t : Temporals())
        EXPECT_EQ(std::string::npos, t.find("OPC!")) << t;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = directori_programa;
    ReiniciaMiniaturaDO32();
}

TEST_F(ConstruccioPaquets, AKxzDocumentIsRepackedWithItsMainMemberFirst)
{
    const std::string primer = Windows(dir / "first.kxz"), segon = Windows(dir / "second.kxz");
    ASSERT_EQ(0, Empaqueta(primer, nullptr, OPCIO_AMB_DEPENDENCIES));
    // The document is itself a package, and no dependency option is set: the ten members come from
    // its contents, not from following the map's references.
    ASSERT_EQ(0, CreaPaquetDocument(segon.c_str(), primer.c_str(), nullptr, NOMS_PAQUET_DIRECTORI_COMU, nullptr,
                                    MODE_CAMI_SENSE_DIRECTORI_COMU, 6, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_TRUE(Temporals().empty());
    FILE *f = Obre(dir / "second.kxz", "rb");
    ASSERT_NE(nullptr, f);
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    fclose(f);
    ASSERT_NE(nullptr, d);
    // The main member is recognised by its mark in the first package and must be both first and
    // marked in the second.
    EXPECT_STREQ("maps\\m.kxm", d->Entrada[0].NomDesat);
    EXPECT_EQ(1, d->Entrada[0].DocumentPrincipal);
    EXPECT_EQ(10u, d->nEntrades);
    AlliberaDirectoriKXZ(d);

    // Repacked as a ".kxzx" with the caller's thumbnail, which stays where it was.
    const std::string tercer = Windows(dir / "third.kxzx");
    ASSERT_EQ(0, CreaPaquetDocument(tercer.c_str(), primer.c_str(), nullptr, NOMS_PAQUET_DIRECTORI_COMU, nullptr,
                                    MODE_CAMI_SENSE_DIRECTORI_COMU, 6, "C:\\A\\thumb.jpg", OPCIO_PARTS_OPC,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Temporary files are deleted after the build, and the caller's thumbnail must not be taken
    // for one of them.
    EXPECT_TRUE(Existeix("C:\\A\\thumb.jpg"));
    EXPECT_TRUE(Temporals().empty());
    EXPECT_NE(std::string::npos,
              Python("import zipfile\nprint(zipfile.ZipFile(r'" + (dir / "third.kxzx").string() +
                     "').read('_rels/.rels').decode())\n")
                  .find("Target=\"maps/m.kxm\""));

    // A package without a marked member cannot be repacked.
    std::vector<MEMBRE_PROVA> membres = {{"a.txt", Lloc("C:\\A\\thumb.jpg"), 2, 0}};
    ASSERT_EQ(0, EscriuPaquet(dir / "plain.kxz", membres));
    const std::string pla = Windows(dir / "plain.kxz");
    EXPECT_EQ(1, CreaPaquetDocument(segon.c_str(), pla.c_str(), nullptr, 0, nullptr, 2, 6, nullptr, 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, TextsCaixes().size());
    std::string t = TextMissatge(msg_general::Fitxer_comprimit_s_sense_principal);
    // The box names the package being read, not the one to be written.
    EXPECT_EQ(t.replace(t.find("%s"), 2, pla), TextsCaixes()[0]);
    EXPECT_TRUE(Temporals().empty());
}

TEST_F(ConstruccioPaquets, AFailedBuildKeepsTheEarlierPackage)
{
    const std::string paquet = Windows(dir / "m.kxz");
    ASSERT_EQ(0, Empaqueta(paquet, nullptr, OPCIO_AMB_DEPENDENCIES));
    // The bytes of a good package, compared after each failed build to the same path.
    const Bytes abans = LlegeixFitxer(dir / "m.kxz");
    struct
    {
        const char *nom;
        // Damages the sources before the build. The cases run in order on the same tree: the
        // second removes the map that the first has rewritten.
        std::function<void()> trenca;
    } casos[] = {
        // A missing layer is reported and the map packed without it; a missing table is not.
        {"a table of the map is missing",
         [&] { Text("C:\\A\\maps\\m.kxm", "[VECTOR_1]\nFitxer=..\\vec\\r.shp\nPaleta=gone.dbf\n"); }},
        {"the document is missing", [&] { fs::remove(Lloc("C:\\A\\maps\\m.kxm")); }},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // Starts the recording anew, so the boxes found below belong to this case.
        KxGravadoraInicia();
        c.trenca();
        EXPECT_EQ(1, Empaqueta(paquet, nullptr, OPCIO_AMB_DEPENDENCIES));
        EXPECT_FALSE(TextsCaixes().empty());
        EXPECT_EQ(abans, LlegeixFitxer(dir / "m.kxz"));
        EXPECT_TRUE(Temporals().empty());
    }
    // No other plain file may lie beside the package, such as a half-written one under another
    // name.
    EXPECT_EQ((std::vector<std::string>{"m.kxz"}), [&] {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) v.push_back(e.path().filename().string());
        return v;
    }());
}

TEST_F(ConstruccioPaquets, ADatabaseLayerThatCannotBeConvertedIsNotPacked)
{
    // The layer's table lives in a database, which cannot be reached here, so its export must fail
    // and with it the whole build.
    Text("C:\\A\\sde.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n"
                            "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\n");
    const std::string paquet = Windows(dir / "sde.kxz");
    EXPECT_EQ(1, CreaPaquetDocument(paquet.c_str(), "C:\\A\\sde.rel", nullptr, 0, nullptr, 2, 6, nullptr,
                                    OPCIO_AMB_DEPENDENCIES | OPCIO_EXPORTA_BASES_DADES, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr));
    ASSERT_FALSE(TextsCaixes().empty());
    // The final box; the conversion may have shown others before it.
    EXPECT_EQ(TextMissatge(msg_general::Error_important) + ": \"C:\\A\\sde.rel\"", TextsCaixes().back());
    EXPECT_FALSE(fs::exists(dir / "sde.kxz"));
    EXPECT_TRUE(Temporals().empty());
}

TEST_F(ConstruccioPaquets, PatternsAndReferenceFolders)
{
    // Nothing but the package itself: no file.
    const std::string paquet = "C:\\A\\img\\all.kxz";
    // The output already exists and is the pattern's only match. A package never takes itself in,
    // so nothing is left to pack, and the old content must survive.
    Text(paquet, "old");
    EXPECT_EQ(1, CreaPaquet(paquet.c_str(), "C:\\A\\img\\*.kxz", 0, nullptr, 2, 6, nullptr, false, nullptr, nullptr));
    ASSERT_EQ(1u, TextsCaixes().size());
    std::string t = TextMissatge(msg_general::No_trobo_cap_fitxer_s);
    // One box made of two messages set one after the other.
    EXPECT_EQ(t.replace(t.find("%s"), 2, "C:\\A\\img\\*.kxz") +
                  TextMissatge(msg_general::Cal_afegir_tots_fitxers),
              TextsCaixes()[0]);
    EXPECT_EQ("old", Llegeix(paquet));

    KxGravadoraInicia();
    ASSERT_EQ(0, CreaPaquet(paquet.c_str(), "C:\\A\\img\\*.*", 0, nullptr, 2, 6, nullptr, false, nullptr, nullptr));
    FILE *f = Obre(Lloc(paquet), "rb");
    ASSERT_NE(nullptr, f);
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    fclose(f);
    ASSERT_NE(nullptr, d);
    std::set<std::string> noms;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        noms.insert(d->Entrada[i].NomDesat);
    // The pattern *.* also matches all.kxz in the same folder, which is again left out. Names are
    // stored without a folder.
    EXPECT_EQ((std::set<std::string>{"x.jgw", "x.jpK", "x.jpg"}), noms);
    AlliberaDirectoriKXZ(d);

    struct
    {
        // Passed by address, so a call may change it; mode_final is the value expected afterwards.
        uint32_t mode;
        const char *carpeta;
        std::vector<const char *> fitxers;
        uint32_t mode_final;
        const char *referencia;
        bool missatge;
    } casos[] = {
        {1, "C:\\DATA", {"C:\\DATA\\MAPS\\a.kxm", "C:\\DATA\\MAPS\\b\\c.img"}, 1, "C:\\DATA", false},
        {1, "C:\\DATA", {"D:\\X\\a.kxm", "D:\\X\\y\\c.img"}, 1, "D:\\X", true},
        {1, nullptr, {"D:\\X\\a.kxm", "D:\\X\\y\\c.img"}, 0, "D:\\X", false},
        {2, "C:\\DATA", {"D:\\X\\a.kxm"}, 2, nullptr, false},
        {3, nullptr, {"D:\\X\\a.kxm", "D:\\X\\y\\c.img"}, 3, "D:\\X", false},
    };
    // Row by row: files below the given folder keep it; files elsewhere get their own common
    // folder, D:\X, and a box says so; without a given folder, mode 1 turns into 0 with the common
    // folder and no box; mode 2 uses no reference folder, so the result is null even though one is
    // given; mode 3 takes the common folder and stays 3.
    for (const auto &c : casos)
    {
        KxGravadoraInicia();
        uint32_t mode = c.mode;
        char *r = DonaDirectoriReferenciaPaquet(c.carpeta, &mode, c.fitxers.data(),
                                                static_cast<uint32_t>(c.fitxers.size()));
        EXPECT_EQ(c.mode_final, mode);
        if (c.referencia)
        {
            ASSERT_NE(nullptr, r) << c.referencia;
            EXPECT_STREQ(c.referencia, r);
        }
        else
            EXPECT_EQ(nullptr, r);
        // The result belongs to the caller; free accepts the null of mode 2.
        free(r);
        EXPECT_EQ(c.missatge ? 1u : 0u, TextsCaixes().size());
    }
}

TEST_F(ConstruccioPaquets, DeletingADocumentKeepsSharedFiles)
{
    // Declares C:\A\docs a shared folder, so the page must survive the deletion although the
    // document depends on it.
    Text("C:\\kx\\KeraXon.par", "[KeraXon]\nPalDir=C:\\kx\\pal\n[VARIABLES_PATH]\nSHARED=C:\\A\\docs\n");
    // The settings file was just rewritten, and the cache could still answer with its earlier
    // content.
    ReiniciaCacheINI();
    // With true the document itself stays and only its files go; with false, as further down, it
    // is deleted too.
    ASSERT_EQ(0, EsborraDocumentIDependencies("C:\\A\\maps\\m.kxm", true));
    EXPECT_TRUE(Existeix("C:\\A\\maps\\m.kxm"));
    // Spared as well: the palette lies in the folder named by PalDir, which serves other
    // documents.
    EXPECT_TRUE(Existeix("C:\\kx\\pal\\colors.pal"));
    EXPECT_TRUE(Existeix("C:\\A\\docs\\page.htm"));
    for (const char *f : {"C:\\A\\img\\x.jpg", "C:\\A\\img\\x.jgw", "C:\\A\\vec\\r.shp", "C:\\A\\vec\\r.dbf"})
        EXPECT_FALSE(Existeix(f)) << f;
    EXPECT_FALSE(fs::exists(Lloc("C:\\A\\vec"))); // emptied folders go too
    EXPECT_TRUE(Existeix("C:\\A\\img\\x.jpK")); // not gathered without a location table

    // Its layers are already gone, which is no failure for this call.
    ASSERT_EQ(0, EsborraDocumentIDependencies("C:\\A\\maps\\m.kxm", false));
    EXPECT_FALSE(Existeix("C:\\A\\maps\\m.kxm"));
    // The document no longer exists, and that is a failure.
    EXPECT_EQ(1, EsborraDocumentIDependencies("C:\\A\\maps\\m.kxm", false));
}
} // namespace
