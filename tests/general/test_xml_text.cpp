// Escaping, CDATA sections, XML names and the texts of nodes, documents and transformations.
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "general/xml_text.h"

#include "test_xml_support.h"
#include "messages/general.h"

#include <libxml/tree.h>

#include <cstring>

namespace kxxml
{
namespace
{
// Escapes, wraps, names and transforms texts and compares the results with fixed strings or with
// outside tools. LlegeixComElement is the common proof for the first two: it puts the produced
// text inside an element, has xmllint and the layer parse it and returns the content for
// comparison with the original. The transformations go through files in the private folder, and
// their failures are judged by return code, null result and recorded messages.
class XmlTextTest : public XmlTest
{
  protected:
    // The text of <e> after parsing "<e>" + contingut + "</e>" with the layer (UTF-8 bytes are
    // not involved: texts are Windows-1252) and with xmllint; "<mal format>" when either refuses.
    std::string LlegeixComElement(const std::string &contingut)
    {
        std::string xml = "<e>" + contingut + "</e>";
        // The file for xmllint declares windows-1252 because the texts have one byte per
        // character; the layer gets the same element as a string without declaration.
        EscriuBinari(dir / "e.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + xml);
        int estat = -1;
        Executa("xmllint --noout " + Cometes((dir / "e.xml").string()) + " 2>/dev/null", &estat);
        DocumentObert d;
        if (estat != 0 || ObreDocumentXML(&d.doc, nullptr, xml.c_str(), nullptr, 0) != 0)
            return "<mal format>";
        char *t = nullptr;
        xmlNodePtr e = d.doc.element_arrel;
        // The text as written: the layer trims element texts, so read the child nodes.
        std::string r;
        // The content may be spread over several text and CDATA nodes, for instance when a section
        // end had to be split, so the pieces are joined in order.
        for (xmlNodePtr n = e->children; n; n = n->next)
        {
            if (DonaXMLNodeXML(n, &t, 0) != 0) return "<error>";
            if (n->type == XML_CDATA_SECTION_NODE || n->type == XML_TEXT_NODE)
            {
                char *c = nullptr;
                LlegeixTextNodeXML(n, nullptr, 0);
                DonaTextNodeXML(n, &c);
                r += n->type == XML_CDATA_SECTION_NODE ? std::string(c) : std::string(c);
                free(c);
            }
            free(t);
        }
        return r;
    }
};

TEST_F(XmlTextTest, EscapingInPlaceWithinTheBuffer)
{
    struct CAS
    {
        const char *text;
        size_t mida; // 0: the size that CalculaMidaEscapatXML gives
        const char *esperat;
        // Counts the special characters dropped for lack of room. "a&b" needs 8 bytes once
        // escaped; with 5 the ampersand is left out and the result is "ab" with count 1.
        int eliminats;
    } casos[] = {
        {"a&b<c", 0, "a&amp;b&lt;c", 0}, {"a&b", 5, "ab", 1},
        {"a&b<c", 9, "ab&lt;c", 1},      {"a>b\"c'd", 0, "a>b\"c'd", 0},
        {"&amp;", 0, "&amp;amp;", 0},    {"x]]>y]>z>", 0, "x]]&gt;y]>z>", 0},
        {"]]]>", 0, "]]]&gt;", 0},       {"", 0, "", 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        size_t mida = c.mida ? c.mida : CalculaMidaEscapatXML(c.text);
        // The 8 extra bytes hold a known mark, so a write beyond the size passed would show.
        std::vector<char> buf(mida + 8, '#');
        strcpy(buf.data(), c.text);
        EXPECT_EQ(c.eliminats, EscapaTextXML(buf.data(), mida));
        EXPECT_STREQ(c.esperat, buf.data());
        EXPECT_EQ('#', buf[mida]); // nothing written past the size
        if (!c.mida)
        {
            EXPECT_EQ(strlen(c.esperat) + 1, mida);
        }
    }
    // The five characters grow by 4 for the ampersand and by 3 for the less-than sign; the
    // terminator makes 13.
    EXPECT_EQ(13u, CalculaMidaEscapatXML("a&b<c"));
    EXPECT_EQ(0, EscapaTextXML(nullptr, 10));
}

TEST_F(XmlTextTest, EscapedTextsParseBackToThemselves)
{
    for (const char *text : {"a & b < c > d", "]]>", "x]]>]]>y", "&lt; \x93q\x94 \xE0", "<![CDATA[z]]>"})
    {
        SCOPED_TRACE(text);
        size_t mida = CalculaMidaEscapatXML(text);
        // The buffer has exactly the computed size, so the escaping must fit without any reserve.
        std::vector<char> buf(mida);
        strcpy(buf.data(), text);
        ASSERT_EQ(0, EscapaTextXML(buf.data(), mida));
        EXPECT_EQ(text, LlegeixComElement(buf.data()));
        // Inside a CDATA section of a writer the escaped text cannot end it.
        EXPECT_EQ(nullptr, strstr(buf.data(), "]]>"));
    }
}

TEST_F(XmlTextTest, CompleteEscapingOfAllSixCharacters)
{
    const char *text = "\x92'\"<>&x";
    size_t mida = CalculaMidaEscapatComplertXML(text);
    // The terms follow the text: the byte 92, the apostrophe and the quote take 6 each, the angle
    // brackets 4 each, the ampersand 5, then the x and the terminator, 33 in total. Byte 92 and
    // the apostrophe give the same entity, so this escaping cannot be undone exactly.
    EXPECT_EQ(6 + 6 + 6 + 4 + 4 + 5 + 1 + 1u, mida);
    std::vector<char> buf(mida);
    strcpy(buf.data(), text);
    EXPECT_EQ(0, EscapaTextComplertXML(buf.data(), mida));
    EXPECT_STREQ("&apos;&apos;&quot;&lt;&gt;&amp;x", buf.data());
    // Escaped, this text needs 9 bytes: 6 for the quote, 2 for the letters and 1 for the
    // terminator. The buffer has 8, so the quote is dropped.
    char petit[8] = "a\"b";
    EXPECT_EQ(1, EscapaTextComplertXML(petit, sizeof petit));
    EXPECT_STREQ("ab", petit);
}

TEST_F(XmlTextTest, CdataSectionsKeepTheTextsOwnSectionsAndEscapeStrayEnds)
{
    struct CAS
    {
        const char *text;
        const char *esperat;
        // Differs from the input when it has a stray "]]>": that becomes "]]&gt;", and entities
        // are not resolved inside CDATA, so it is read back in that form. The end of a section
        // that the text itself opens is split over two sections and comes back unchanged.
        const char *llegit; // the content read back from the wrapped text
    } casos[] = {
        {"", "<![CDATA[]]>", ""},
        {"a]]>b", "<![CDATA[a]]&gt;b]]>", "a]]&gt;b"},
        {"x<![CDATA[in]]>y", "<![CDATA[x<![CDATA[in]]]]><![CDATA[>y]]>", "x<![CDATA[in]]>y"},
        {"<![cdata[1]]>]]>", "<![CDATA[<![cdata[1]]]]><![CDATA[>]]&gt;]]>", "<![cdata[1]]>]]&gt;"},
        {"a < b & c", "<![CDATA[a < b & c]]>", "a < b & c"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        size_t mida = strlen(c.text) + 1;
        // The call receives the addresses of the pointer and of the size, as the wrapped text
        // outgrows the block. The text therefore has to come from malloc and is freed through the
        // updated pointer.
        char *text = static_cast<char *>(malloc(mida));
        strcpy(text, c.text);
        ASSERT_EQ(0, EmbolcallaCDATAXML(&text, &mida));
        EXPECT_STREQ(c.esperat, text);
        EXPECT_GE(mida, strlen(text) + 1);
        EXPECT_EQ(c.llegit, LlegeixComElement(text));
        free(text);
    }
    size_t mida = 0;
    EXPECT_EQ(1, EmbolcallaCDATAXML(nullptr, &mida));
}

TEST_F(XmlTextTest, ValidXmlNames)
{
    struct CAS
    {
        const char *text;
        // The two expected names differ where a byte is a letter in one code page and not in the
        // other: E7 is kept by the ANSI form and 87 by the OEM form, and the other form puts an
        // underscore. A leading "xml" in any mix of case is removed, and a start that is not valid
        // gets an underscore before it.
        const char *ansi;
        const char *oem;
    } casos[] = {
        {"1abc", "_1abc", "_1abc"},
        {"a b:c/d", "a_b_c_d", "a_b_c_d"},
        {"xml", "_", "_"},
        {"XmLnom", "nom", "nom"},
        {"  Pla\xE7"
         "a",
         "Pla\xE7"
         "a",
         "Pla_a"},
        {"Pla\x87"
         "a",
         "Pla_a",
         "Pla\x87"
         "a"},
        {"", "_", "_"},
        {"-x.y_z", "_-x.y_z", "_-x.y_z"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        char *a = DonaNomXMLValid(c.text);
        char *o = DonaNomXMLValidOEM(c.text);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, o);
        EXPECT_STREQ(c.ansi, a);
        EXPECT_STREQ(c.oem, o);
        // Accepted by the parser as a name.
        std::string xml = std::string("<") + a + "/>";
        // The parser receives the ANSI name; the OEM name is compared as text alone.
        DocumentObert d;
        EXPECT_EQ(0, ObreDocumentXML(&d.doc, nullptr, xml.c_str(), nullptr, 0)) << xml;
        free(a);
        free(o);
    }
    EXPECT_EQ(nullptr, DonaNomXMLValid(nullptr));
    EXPECT_EQ('_', CorregeixCaracterNomXML(':'));
    EXPECT_EQ('\xE9', CorregeixCaracterNomXML('\xE9'));
    EXPECT_EQ('_', CorregeixCaracterNomXML('\x87'));
    EXPECT_EQ('\x87', CorregeixCaracterNomXMLOEM('\x87'));
    // The underscore is inserted in place, so the array must have a spare byte beyond the text.
    char t[8] = "9";
    EXPECT_STREQ("_9", CorregeixIniciNomXML(t));
    char u[8] = "\x82";
    EXPECT_STREQ("\x82", CorregeixIniciNomXMLOEM(u));
}

TEST_F(XmlTextTest, XmlTextOfNodesAndDocuments)
{
    DocumentObert d;
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, nullptr, "<?xml version=\"1.0\"?>\n<a b=\"1&amp;\">t\xE0<c/></a>",
                                 nullptr, 0));
    char *t = nullptr;
    ASSERT_EQ(0, DonaXMLNodeXML(d.doc.element_arrel, &t, 0));
    EXPECT_STREQ("<a b=\"1&amp;\">t\xE0<c/></a>", t);
    free(t);
    xmlNodePtr b = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(d.doc.element_arrel, &b, "@b", 0));
    ASSERT_EQ(0, DonaXMLNodeXML(b, &t, 0));
    // An attribute is written as name and value, without a space before it and with its entities
    // kept.
    EXPECT_STREQ("b=\"1&amp;\"", t);
    free(t);
    ASSERT_EQ(0, DonaXMLNodeXML(reinterpret_cast<xmlNodePtr>(d.doc.document), &t, 0));
    // The text of a whole document has CR LF line ends and a final one, although the input had a
    // single LF.
    EXPECT_STREQ("<?xml version=\"1.0\"?>\r\n<a b=\"1&amp;\">t\xE0<c/></a>\r\n", t);
    free(t);
    EXPECT_EQ(2, DonaXMLNodeXML(nullptr, &t, 0));
    EXPECT_EQ(nullptr, t);

    ASSERT_EQ(0, DonaTextDocumentXML(&t, Fixture("capes.xml").c_str(), 0));
    EXPECT_EQ(
        0u, std::string(t).find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<capes><capa tipus=\"vector\">"
                                "<nom>Rius</nom>"))
        << t;
    free(t);
    // A file that cannot be opened shows its message even though no flag asks for it.
    EXPECT_EQ(1, DonaTextDocumentXML(&t, Privat("absent.xml").c_str(), 0));
    EXPECT_EQ(nullptr, t);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, Privat("absent.xml")), Caixes()[0]);
}

TEST_F(XmlTextTest, TransformationMatchesXsltproc)
{
    int estat = -1;
    std::string esperat = Executa("xsltproc " + Cometes((FixturesXML() / "capes.xsl").string()) + " " +
                                      Cometes((FixturesXML() / "capes.xml").string()),
                                  &estat);
    ASSERT_EQ(0, estat);
    // Makes sure that the reference output really has the transformed rows before it serves as the
    // measure.
    ASSERT_NE(std::string::npos, esperat.find("<fila tipus=\"raster\">Relleu &amp; ombres (mdt.img)</fila>"));
    char *t = nullptr;
    ASSERT_EQ(0, TransformaXMLAmbXSL(&t, Fixture("capes.xml").c_str(), Fixture("capes.xsl").c_str(), 0));
    EXPECT_EQ(esperat, std::string(t));
    free(t);
    // The result comes in the library's code page.
    EscriuBinari(dir / "a.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Catal\xC3\xA0 \xE2\x82\xAC \xE2\x88\x9E</a>");
    EscriuBinari(dir / "t.xsl",
                 "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                 "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"a\"/>]"
                 "</xsl:template></xsl:stylesheet>");
    ASSERT_EQ(0, TransformaXMLAmbXSL(&t, Privat("a.xml").c_str(), Privat("t.xsl").c_str(), 0));
    // The accented a and the euro sign exist in Windows-1252 as E0 and 80; the infinity sign does
    // not and becomes a question mark.
    EXPECT_STREQ("[Catal\xE0 \x80 ?]", t);
    free(t);
}

TEST_F(XmlTextTest, TransformationCannotWriteFilesNorReachTheNetwork)
{
    EscriuBinari(dir / "escriu.xsl",
                 "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                 "<xsl:template match=\"/\"><xsl:document href=\"" +
                     (dir / "fet.txt").string() +
                     "\" method=\"text\">x</xsl:document></xsl:template></xsl:stylesheet>");
    EscriuBinari(dir / "xarxa.xsl",
                 "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                 "<xsl:template match=\"/\"><xsl:copy-of select=\"document('http://127.0.0.1:9/x.xml')\"/>"
                 "</xsl:template></xsl:stylesheet>");
    char *t = nullptr;
    // Trying to write a second output file makes the whole transformation fail, with a null result
    // and no file created. Without flags it does so silently.
    EXPECT_EQ(4, TransformaXMLAmbXSL(&t, Fixture("capes.xml").c_str(), Privat("escriu.xsl").c_str(), 0));
    EXPECT_EQ(nullptr, t);
    EXPECT_FALSE(fs::exists(dir / "fet.txt"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(4, TransformaXMLAmbXSL(&t, Fixture("capes.xml").c_str(), Privat("escriu.xsl").c_str(),
                                     XML_MOSTRA_ERRORS));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Transform_Tipus_Camps_Incorrec) + " (XML+XSL)", Caixes()[0]);
    // Two outcomes are accepted: the transformation fails with 4, or it succeeds without any
    // content from the address.
    int r = TransformaXMLAmbXSL(&t, Fixture("capes.xml").c_str(), Privat("xarxa.xsl").c_str(), 0);
    if (r == 0)
    {
        // The document that cannot be read contributes nothing.
        EXPECT_EQ(nullptr, strstr(t, "<a"));
        free(t);
    }
    else
        EXPECT_EQ(4, r);
}

TEST_F(XmlTextTest, TransformationWithAMissingStylesheet)
{
    char *t = reinterpret_cast<char *>(1);
    EXPECT_EQ(1, TransformaXMLAmbXSL(&t, Fixture("capes.xml").c_str(), Privat("absent.xsl").c_str(), 0));
    EXPECT_EQ(nullptr, t);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, Privat("absent.xsl")), Caixes()[0]);
    // The recorder is emptied so that the last count refers to the missing source document alone.
    KxGravadoraBuida();
    EXPECT_EQ(1, TransformaXMLAmbXSL(&t, Privat("absent.xml").c_str(), Fixture("capes.xsl").c_str(), 0));
    EXPECT_EQ(1u, Caixes().size());
}
} // namespace
} // namespace kxxml
