// INI texts kept in a node of an XML document: read through the INI layer, edited, written
// back into the node and saved with the document.
#include "../img/alloc_failures.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_xml.h"
#include "general/xml_document.h"
#include "general/xml_query.h"

#include "test_xml_support.h"

#include <cstring>

namespace kxxml
{
namespace
{
// Takes an INI text out of an XML node, works on it through the INI calls and follows it back into
// the document. SetUp writes config.xml into the private folder and opens it as the shared
// document d; ObreINIDeNodeXML puts a node's text in the INI cache and returns a path that stands
// for it. Reads and edits go by that path until a save puts the text back in the node. The node
// changes in memory, so the file changes when DesaDocumentXML runs afterwards. Tests free the
// returned path themselves.
class XmlIniTest : public XmlTest
{
  protected:
    // TearDown closes this document and the destructor closes it again, so TancaDocumentXML has to
    // accept a document that is already closed.
    DocumentObert d;

    // Before the layer's state is reset.
    void TearDown() override
    {
        TancaDocumentXML(&d.doc);
        XmlTest::TearDown();
    }

    void SetUp() override
    {
        XmlTest::SetUp();
        // With its entities resolved, the cdata node holds a literal CDATA frame around two
        // section ends: one split over two sections as "]]]]><![CDATA[>", the other written as
        // "]]&gt;". The 'a' after \xA7 is given as \x61 because a plain 'a' would be taken as
        // another hexadecimal digit.
        EscriuBinari(
            dir / "config.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<config>\n"
            "  <ini>\n[General]\nclau=valor\n; comentari\nnom=Pla\xC3\xA7\x61\n[Altres]\nx=1\n  </ini>\n"
            "  <pref>KX:  [S]\nk=v</pref>\n"
            "  <cdata>&lt;![CDATA[[S]\nk=a]]]]&gt;&lt;![CDATA[&gt;b\nj=c]]&amp;gt;d\n]]&gt;</cdata>\n"
            "  <buit/>\n"
            "</config>\n");
        ASSERT_EQ(0, ObreDocumentXML(&d.doc, Privat("config.xml").c_str(), nullptr, nullptr, 1));
    }

    static std::string Llegeix(const char *seccio, const char *clau, const char *cami)
    {
        char buf[256];
        // A missing key comes back as VALOR_CLAU_ABSENT_INI, which lets a test tell it from a key
        // with another value.
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, buf, sizeof buf, cami);
        return buf;
    }

    // The text of the node in the saved file, as Python reads it.
    std::string TextDesat(const char *element)
    {
        // A second parser reads the file, so an error common to the layer's reader and writer
        // would still show. The "or ''" covers an element without text, for which Python gives
        // None. The exit status is not asked for, so a failing script appears as missing text.
        std::string script =
            "import sys, xml.etree.ElementTree as E\n"
            "sys.stdout.write(E.parse(sys.argv[1]).getroot().find(sys.argv[2]).text or '')\n";
        EscriuBinari(dir / "llegeix.py", script);
        return Executa("/usr/bin/python3 " + Cometes((dir / "llegeix.py").string()) + " " +
                       Cometes((dir / "config.xml").string()) + " " + element);
    }
};

TEST_F(XmlIniTest, ReadEditWriteBackAndSave)
{
    char *cami = nullptr;
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, &cami));
    std::string esperat = ":" + Privat("config.xml") + "(/config/ini)";
    EXPECT_EQ(esperat, cami);
    EXPECT_EQ("valor", Llegeix("General", "clau", cami));
    // The two UTF-8 bytes C3 A7 of the file arrive as the single byte E7. The literal is split so
    // that the 'a' is not read as part of the escape.
    EXPECT_EQ("Pla\xE7"
              "a",
              Llegeix("General", "nom", cami));
    EXPECT_EQ("1", Llegeix("Altres", "x", cami));
    ASSERT_EQ(1, EscriuCadenaINI("General", "clau", "nou", cami));
    ASSERT_EQ(1, EscriuCadenaINI("Altres", "y", "\xE0", cami));

    FITXER_INI *f = CercaFitxerINIEnCache(cami);
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ(d.doc.nom_fitxer, DonaFitxerOrigenXMLINI(f));
    // This changes the document in memory; without it the save below would write the old text of
    // the node.
    EXPECT_EQ(0, DesaFitxerINIANodeXML(f));
    // The entry is found by its path, so the path is freed after this call. Dropping the entry
    // also makes the later open read the node again.
    OblidaFitxerINI(cami);
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    free(cami);
    ASSERT_EQ(0, DesaDocumentXML(d.doc.document, Privat("config.xml").c_str()));

    int estat = -1;
    Executa("xmllint --noout " + Cometes((dir / "config.xml").string()) + " 2>&1", &estat);
    EXPECT_EQ(0, estat);
    std::string desat = TextDesat("ini");
    // The edited key keeps its place, and the comment line and the key after it survive. The new
    // key y goes to the end of its section, its byte E0 saved as C3 A0.
    EXPECT_NE(std::string::npos, desat.find("[General]\nclau=nou\n; comentari\nnom=Pla\xC3\xA7"
                                            "a\n"));
    EXPECT_NE(std::string::npos, desat.find("[Altres]\nx=1\ny=\xC3\xA0"));
    // A node that was not opened as INI keeps its text exactly, with the two spaces after the
    // prefix.
    EXPECT_EQ("KX:  [S]\nk=v", TextDesat("pref"));

    // Read again from the saved document.
    DocumentObert nou;
    ASSERT_EQ(0, ObreDocumentXML(&nou.doc, Privat("config.xml").c_str(), nullptr, nullptr, 1));
    ASSERT_EQ(0, ObreINIDeNodeXML(&nou.doc, "/config/ini", nullptr, &cami));
    EXPECT_EQ("nou", Llegeix("General", "clau", cami));
    EXPECT_EQ("\xE0", Llegeix("Altres", "y", cami));
    free(cami);
}

TEST_F(XmlIniTest, CacheWriteBackGoesIntoTheNode)
{
    char *cami = nullptr;
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, &cami));
    ASSERT_EQ(1, EscriuCadenaINI("General", "clau", "des de la cache", cami));
    // Clears the recorded messages so that the check after the save sees those of the save alone.
    KxGravadoraBuida();
    // The cache's general save is used here, not the node-specific one; it must recognise the path
    // and write into the node.
    ASSERT_EQ(0, DesaFitxerINI(CercaFitxerINIEnCache(cami)));
    EXPECT_TRUE(KxGravadoraCaixes().empty()); // the document has not changed on disk
    char buf[256];
    ASSERT_EQ(0, LlegeixTextXPathDocXML(d.doc.document, buf, sizeof buf, "/config/ini", 0));
    EXPECT_NE(nullptr, strstr(buf, "clau=des de la cache"));
    // No file is made from the pseudo path.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find('(')) << e.path();
    OblidaFitxerINI(cami);
    free(cami);
}

TEST_F(XmlIniTest, PrefixIsRequiredAndKeptOnWriteBack)
{
    char *cami = nullptr;
    EXPECT_EQ(1, ObreINIDeNodeXML(&d.doc, "/config/pref", "INI:", &cami));
    EXPECT_EQ(nullptr, cami);
    // The prefix is compared without regard to case: "kx:" opens a node that starts with "KX:",
    // while "INI:" above is refused and leaves the path null.
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/pref", "kx:", &cami));
    EXPECT_EQ("v", Llegeix("S", "k", cami));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "w", cami));
    ASSERT_EQ(0, DesaFitxerINIANodeXML(CercaFitxerINIEnCache(cami)));
    char buf[64];
    ASSERT_EQ(0, LlegeixTextXPathDocXML(d.doc.document, buf, sizeof buf, "/config/pref", 0));
    // The prefix returns as passed to the open, and the spaces that followed it are gone: "KX:
    // [S]" becomes "kx:[S]".
    EXPECT_STREQ("kx:[S]\nk=w", buf);
    free(cami);
}

TEST_F(XmlIniTest, CdataFrameAndCarriedSectionEndsAreUndone)
{
    char *cami = nullptr;
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/cdata", nullptr, &cami));
    // Joining the split sections turns "a]]]]><![CDATA[>b" into "a]]>b"; resolving the remaining
    // entity turns "c]]&gt;d" into "c]]>d".
    EXPECT_EQ("a]]>b", Llegeix("S", "k", cami));
    EXPECT_EQ("c]]>d", Llegeix("S", "j", cami));
    free(cami);
}

TEST_F(XmlIniTest, TwoNodesAreTwoFilesAndAnOpenNodeIsNotReadAgain)
{
    char *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, &a));
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/buit", nullptr, &b));
    EXPECT_STRNE(a, b);
    EXPECT_EQ(2u, NombreFitxersINIEnCache());
    // An empty node opens as an INI text without sections, so a lookup gives the absent value.
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Llegeix("S", "k", b));
    ASSERT_EQ(1, EscriuCadenaINI("General", "clau", "canviat", a));
    // The edit has not been written to the node yet. Reading the node again would lose "canviat",
    // so the open has to answer from the cache, with a path string of its own to free.
    ASSERT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, &c));
    EXPECT_STREQ(a, c);
    EXPECT_EQ(2u, NombreFitxersINIEnCache());
    EXPECT_EQ("canviat", Llegeix("General", "clau", c));
    // The empty node gets its first section on write-back.
    ASSERT_EQ(1, EscriuCadenaINI("Nova", "k", "1", b));
    ASSERT_EQ(0, DesaFitxerINIANodeXML(CercaFitxerINIEnCache(b)));
    char buf[64];
    ASSERT_EQ(0, LlegeixTextXPathDocXML(d.doc.document, buf, sizeof buf, "/config/buit", 0));
    EXPECT_STREQ("[Nova]\nk=1", buf);
    free(a);
    free(b);
    free(c);
}

TEST_F(XmlIniTest, FailuresOfTheOpen)
{
    // A non-null start value proves that the failing call itself sets the path to null.
    char *cami = reinterpret_cast<char *>(1);
    EXPECT_EQ(1, ObreINIDeNodeXML(nullptr, "/config/ini", nullptr, &cami));
    EXPECT_EQ(nullptr, cami);
    EXPECT_EQ(1, ObreINIDeNodeXML(&d.doc, " \t", nullptr, &cami));
    EXPECT_EQ(1, ObreINIDeNodeXML(&d.doc, "/config/absent", nullptr, &cami));
    EXPECT_EQ(1, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, nullptr));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_TRUE(Caixes().empty());
    // A node whose text is no INI text (a ']' without its section) is not cached.
    DocumentObert mal;
    // This document comes from a string and has no file name.
    ASSERT_EQ(0, ObreDocumentXML(&mal.doc, nullptr, "<a><b>x]\n</b></a>", nullptr, 0));
    EXPECT_EQ(1, ObreINIDeNodeXML(&mal.doc, "/a/b", nullptr, &cami));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(0, DesaFitxerINIANodeXML(nullptr));
}
// The write-back into the node with each allocation failing in turn: it fails, or the node holds
// the text of a write-back without failures; never bytes that the text was not given.
TEST_F(XmlIniTest, AWriteBackShortOfMemoryFailsOrWritesTheWholeText)
{
    int64_t comptades = 0;
    // Each run starts from a freshly opened document and an empty cache, so that one failed run
    // cannot affect the next. The checks inside are EXPECT because the fatal ones need a function
    // that returns void.
    auto Desa = [&](int64_t falla, int *resultat) -> std::string
    {
        TancaDocumentXML(&d.doc);
        ReiniciaCacheINI();
        EXPECT_EQ(0, ObreDocumentXML(&d.doc, Privat("config.xml").c_str(), nullptr, nullptr, 1));
        char *cami = nullptr;
        EXPECT_EQ(0, ObreINIDeNodeXML(&d.doc, "/config/ini", nullptr, &cami));
        if (!cami) return "";
        EXPECT_EQ(1, EscriuCadenaINI("General", "clau", "nou", cami));
        EXPECT_EQ(1, EscriuCadenaINI("Altres", "y", "afegit", cami));
        FITXER_INI *f = CercaFitxerINIEnCache(cami);
        EXPECT_NE(nullptr, f);
        // Counting starts after the edits and stops before the node is read, so the failure can
        // hit nothing but the write-back.
        KxIniciaComptaAssignacions(falla);
        *resultat = DesaFitxerINIANodeXML(f);
        comptades = KxAcabaComptaAssignacions();
        free(cami);
        char *text = nullptr;
        EXPECT_EQ(0, DonaTextXPathDocXML(d.doc.document, &text, "/config/ini", 0));
        std::string s = text ? text : "";
        free(text);
        return s;
    };
    int r = -1;
    const std::string complet = Desa(-1, &r);
    ASSERT_EQ(0, r);
    ASSERT_NE(std::string::npos, complet.find("y=afegit"));
    // The lambda overwrites comptades on each run, so the count of the undisturbed run is kept
    // apart as the loop's limit.
    const int64_t n = comptades;
    ASSERT_GT(n, 0);
    // The allocations are numbered from 0: a count of 5 would give runs with k from 0 to 4.
    for (int64_t k = 0; k < n; k++)
    {
        const std::string text = Desa(k, &r);
        // A run may succeed in spite of the failed allocation, but then the text must be complete.
        if (r == 0)
        {
            EXPECT_EQ(complet, text) << k;
        }
        // The texts used here do not contain the byte BE, so finding it would mean that the node
        // received bytes nobody wrote. This holds for failed runs too.
        EXPECT_EQ(std::string::npos, text.find('\xBE')) << k;
    }
}
} // namespace
} // namespace kxxml
