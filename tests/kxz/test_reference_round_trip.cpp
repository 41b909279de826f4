// A map with its layers, tables, documentation files and an HTML page, rewritten for packing in
// one folder and rewritten again where it is unpacked: every reference leads to its file in the
// new folder. Checked with configparser, dbfdump and html.parser, by hand and through a package
// built by our writer.
#include "kxz_packages.h"
#include "kxz_references_fixture.h"

#include "general/sorting.h"

#include <algorithm>

using namespace kxztest;

namespace
{
// Root of the source tree. RecullFitxersDocument receives it as the folder that the packed
// references are written from, so a file below it is named by its path from here.
const char kCarpetaA[] = "C:\\work";

// One file of the set. The flag decides how it reaches C:\stage, rewritten as a document or copied
// byte for byte, and becomes the last field of its member when a package is built.
struct DOCUMENT_PROVA
{
    const char *nom_desat;
    bool document;
};

// The list drives the staging, the copy to the new folder, the table of places and the members of
// the package, so a file added here also has to be written in SetUp. Its order is not sorted.
const DOCUMENT_PROVA kFitxers[] = {
    {"maps\\m.kxm", true},        {"layers\\roads.arc", false}, {"layers\\roads.rel", true},
    {"layers\\roadsA.dbf", true}, {"layers\\roads.dva", true},  {"layers\\lakes.pol", false},
    {"layers\\lakes.dvp", true},  {"docs\\page.htm", true},     {"docs\\photo.jpg", false},
    {"pal\\a.pal", false},        {"img\\o.img", false},
};

// SetUp leaves the originals in C:\work and the rewritten copies in C:\stage. The tests start from
// the staged copies and differ in how these reach the new folder.
class IdaITornada : public ReferenciesKXZ
{
  protected:
    void SetUp() override
    {
        ReferenciesKXZ::SetUp();
        // "Color_Paleta=<Automatic>" names no file and has to come through both rewritings
        // unchanged.
        Text("C:\\work\\maps\\m.kxm", "[VECTOR_1]\nFitxer=..\\layers\\roads.arc\nPaleta=..\\pal\\a.pal\n"
                                      "[RASTER_1]\nFitxer=..\\img\\o.img\nColor_Paleta=<Automatic>\n");
        Text("C:\\work\\layers\\roads.arc", "arc");
        Text("C:\\work\\layers\\roads.rel",
             "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nNomFitxer=roadsA.dbf\n");
        // One row for each case: a file, a file with a fragment, and a file that does not exist.
        // The last keeps its text, since there is nothing to lead to.
        Taula("C:\\work\\layers\\roadsA.dbf", {{"ID", 3}, {"FOTO", 24}},
              {{"1", "..\\docs\\photo.jpg"}, {"2", "..\\docs\\page.htm#s"}, {"3", "none.jpg"}});
        // The texts are written with a bare "\n". The rewritten documents are expected with
        // "\r\n".
        Text("C:\\work\\layers\\roads.dva", "title       : Roads\nNr Ciclats  : 1\nCiclat 1    : lakes\n");
        Text("C:\\work\\layers\\lakes.pol", "pol");
        Text("C:\\work\\layers\\lakes.dvp", "title       : Lakes\nARC source  : roads\n");
        Text("C:\\work\\docs\\page.htm",
             "<html><body>\n<a href=\"photo.jpg\">p</a>\n<img src=\"..\\img\\o.img\">\n"
             "<a href=\"http://example.org/\">w</a>\n</body></html>\n");
        Text("C:\\work\\docs\\photo.jpg", "jpg");
        Text("C:\\work\\pal\\a.pal", "pal");
        Text("C:\\work\\img\\o.img", "img");
        // The packing copies: documents rewritten, other files as they are.
        for (const DOCUMENT_PROVA &f : kFitxers)
        {
            const std::string font = std::string(kCarpetaA) + "\\" + f.nom_desat;
            const std::string copia = std::string("C:\\stage\\") + f.nom_desat;
            // Copying a file does not create its folder, so the folder has to be there first.
            fs::create_directories(Lloc(copia).parent_path());
            if (f.document)
                ASSERT_EQ(0, RecullFitxersDocument(copia.c_str(), font.c_str(), font.c_str(), kCarpetaA,
                                                   nullptr, nullptr, nullptr, ReubicaReferenciaEmpaquetant))
                    << font;
            else
                fs::copy_file(Lloc(font), Lloc(copia));
        }
        // No message box may be left from the staging, because the tests check the same record
        // again after unpacking.
        ASSERT_TRUE(TextsCaixes().empty());
    }

    // Every reference of the unpacked documents below `b`, checked to lead to its file there.
    void ComprovaReferencies(const std::string &b)
    {
        SCOPED_TRACE(b);
        // Maps and ".rel" files through configparser.
        std::string claus =
            Python("import configparser\n"
                   "for f in [r'" +
                   Lloc(b + "\\maps\\m.kxm").string() + "', r'" + Lloc(b + "\\layers\\roads.rel").string() +
                   "']:\n"
                   "    c = configparser.ConfigParser(interpolation=None)\n"
                   "    c.optionxform = str\n"
                   "    c.read(f)\n"
                   "    for s in c.sections():\n"
                   "        for k, v in c[s].items(): print(s + '/' + k + '=' + v)\n");
        // The key names keep their capitals because optionxform is replaced; configparser would
        // otherwise give "fitxer". Interpolation is off so that a "%" in a value is plain text.
        EXPECT_EQ("VECTOR_1/Fitxer=..\\layers\\roads.arc\nVECTOR_1/Paleta=..\\pal\\a.pal\n"
                  "RASTER_1/Fitxer=..\\img\\o.img\nRASTER_1/Color_Paleta=<Automatic>\n"
                  "VERSIO/Vers=4\nVERSIO/SubVers=3\nTAULA_PRINCIPAL/NomFitxer=roadsA.dbf\n",
                  claus);
        // The middle argument is the folder of the document that holds the reference: from "maps",
        // "..\layers\roads.arc" climbs to `b` and goes down into "layers".
        Existeix(b, "maps", "..\\layers\\roads.arc");
        Existeix(b, "maps", "..\\pal\\a.pal");
        Existeix(b, "maps", "..\\img\\o.img");
        Existeix(b, "layers", "roadsA.dbf");
        // The table through dbfdump.
        EXPECT_EQ("ID=1|FOTO=..\\docs\\photo.jpg\nID=2|FOTO=..\\docs\\page.htm#s\nID=3|FOTO=none.jpg",
                  Dbfdump(b + "\\layers\\roadsA.dbf"));
        // The fragment "#s" is no part of the file name, so it is left out here. "none.jpg" has no
        // file to look for.
        Existeix(b, "layers", "..\\docs\\photo.jpg");
        Existeix(b, "layers", "..\\docs\\page.htm");
        // The documentation files: the arc source and the cycled polygons, without extension.
        EXPECT_EQ("title       : Lakes\r\nARC source  : roads.arc\r\n", Llegeix(b + "\\layers\\lakes.dvp"));
        EXPECT_EQ("title       : Roads\r\nNr Ciclats  : 1\r\nCiclat 1    : lakes\r\n",
                  Llegeix(b + "\\layers\\roads.dva"));
        // The page through html.parser.
        std::string enllacos = Python("from html.parser import HTMLParser\n"
                                      "class P(HTMLParser):\n"
                                      "    def handle_starttag(self, tag, attrs):\n"
                                      "        for k, v in attrs: print(tag, k + '=' + v)\n"
                                      "P().feed(open(r'" +
                                      Lloc(b + "\\docs\\page.htm").string() + "').read())\n");
        // The page's own reference comes back with "/" although it was written with "\", and the
        // web address is untouched.
        EXPECT_EQ("a href=photo.jpg\nimg src=../img/o.img\na href=http://example.org/\n", enllacos);
        Existeix(b, "docs", "..\\img\\o.img");
    }

    // Hides the fixture's function of the same name, which takes one path; hence the qualified
    // call at the end.
    void Existeix(const std::string &b, const char *carpeta, const char *referencia)
    {
        char r[MIDA_CAMI];
        strcpy(r, referencia);
        const std::string base = b + "\\" + carpeta;
        const char *resolt = ResolCamiRelatiu(base.c_str(), r, true);
        ASSERT_NE(nullptr, resolt) << referencia;
        // Existence is not enough: the originals in C:\work are still there, and a reference
        // leading back to them would pass the next check.
        EXPECT_EQ(1, EsCamiDinsDirectori(resolt, b.c_str())) << resolt;
        EXPECT_TRUE(ReferenciesKXZ::Existeix(resolt)) << resolt;
    }
};

// The staged form is "*" and the path from the root, not from the document: "..\layers\roads.arc"
// in maps\m.kxm becomes "*layers\roads.arc".
TEST_F(IdaITornada, ThePackedReferencesAreRelativeAndSigned)
{
    EXPECT_EQ("[VECTOR_1]\r\nFitxer=*layers\\roads.arc\r\nPaleta=*pal\\a.pal\r\n"
              "[RASTER_1]\r\nFitxer=*img\\o.img\r\nColor_Paleta=<Automatic>\r\n",
              Llegeix("C:\\stage\\maps\\m.kxm"));
    // The fragment survives the rewriting, and the missing file gets no sign.
    EXPECT_EQ("ID=1|FOTO=*docs\\photo.jpg\nID=2|FOTO=*docs\\page.htm#s\nID=3|FOTO=none.jpg",
              Dbfdump("C:\\stage\\layers\\roadsA.dbf"));
    EXPECT_NE(std::string::npos, Llegeix("C:\\stage\\docs\\page.htm").find("<img src=\"*img/o.img\">"));
}

// Does the unpacking step by step: copy the files, build the table from packed name to new place,
// rewrite the documents, then the cycled polygons.
TEST_F(IdaITornada, UnpackingInAnotherFolderLeadsToTheFilesThere)
{
    const std::string b = "D:\\dest";
    std::vector<std::string> claus;
    for (const DOCUMENT_PROVA &f : kFitxers)
    {
        const std::string copia = b + "\\" + f.nom_desat;
        fs::create_directories(Lloc(copia).parent_path());
        fs::copy_file(Lloc(std::string("C:\\stage\\") + f.nom_desat), Lloc(copia));
        claus.push_back(f.nom_desat);
    }
    // The keys enter the table in an order that ignores case, so "docs\page.htm" comes first and
    // "pal\a.pal" last, unlike in kFitxers.
    std::sort(claus.begin(), claus.end(),
              [](const std::string &x, const std::string &y)
              { return ComparaInsensible(x.c_str(), y.c_str()) < 0; });
    TAULA_UBICACIONS t{};
    t.n = static_cast<uint32_t>(claus.size());
    t.Claus = static_cast<char **>(calloc(t.n, sizeof(char *)));
    t.Valors = static_cast<char **>(calloc(t.n, sizeof(char *)));
    // Key and value share an index: "layers\roads.arc" goes with "D:\dest\layers\roads.arc".
    for (uint32_t i = 0; i < t.n; ++i)
    {
        t.Claus[i] = strdup(claus[i].c_str());
        t.Valors[i] = strdup((b + "\\" + claus[i]).c_str());
    }
    for (const DOCUMENT_PROVA &f : kFitxers)
        if (f.document)
        {
            const std::string cami = b + "\\" + f.nom_desat;
            EXPECT_EQ(0, ReescriuDocumentDesempaquetat(cami.c_str(), &t, nullptr, nullptr, nullptr)) << cami;
        }
    // The cycled polygons have a step of their own after the general rewriting; its expected
    // result is 1, not 0.
    EXPECT_EQ(1, ReescriuCiclatsDVA((b + "\\layers\\roads.dva").c_str()));
    AlliberaTaulaUbicacions(&t);
    EXPECT_TRUE(TextsCaixes().empty());
    ComprovaReferencies(b);
}

TEST_F(IdaITornada, ThroughAPackageBuiltByOurWriter)
{
    std::vector<MEMBRE_PROVA> membres;
    // The contents come from C:\stage, so the package carries references that are already signed.
    for (const DOCUMENT_PROVA &f : kFitxers)
        membres.push_back({f.nom_desat, Lloc(std::string("C:\\stage\\") + f.nom_desat),
                           MODE_CAMI_SENSE_DIRECTORI_COMU, static_cast<uint8_t>(f.document ? 1 : 0)});
    ASSERT_EQ(0, EscriuPaquet(dir / "doc.kxz", membres));
    // The layers here carry only the files whose references this test follows, not the whole
    // set of companions that their own gatherers require.
    for (GESTOR_DEPENDENCIES g : {GESTOR_DEP_ARC, GESTOR_DEP_POL, GESTOR_DEP_IMG})
        EstableixGestorDependencies(g, nullptr);
    const std::string b = "D:\\pkg";
    fs::create_directories(Lloc(b));
    // Unlike the test above, nothing is rewritten by hand here: this one call has to extract the
    // files and correct their references, those of the ".dva" included.
    DIRECTORI_KXZ *d = DescomprimeixPaquet(b.c_str(), Windows(dir / "doc.kxz").c_str(), 0, 0, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    AlliberaDirectoriKXZ(d);
    ReiniciaGestorsDependencies();
    EXPECT_TRUE(TextsCaixes().empty());
    ComprovaReferencies(b);
}
} // namespace
