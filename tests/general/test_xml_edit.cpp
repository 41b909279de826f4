// Editing the tree: texts, nodes, attributes and the ordered writers, checked through the
// document's own text and by parsing what is saved with outside tools.
#include "general/xml_document.h"
#include "general/xml_edit.h"
#include "general/xml_query.h"
#include "general/xml_text.h"

#include "test_xml_support.h"

#include <cstring>

namespace kxxml
{
namespace
{
// Changes small documents through the editing calls and compares the resulting XML text of the
// tree after each step. A test loads its text with Obre, edits below Arrel(), and reads the result
// with Xml or, for the saved form, with DesaIComprova, which relies on outside parsers. The
// ordered writers share the list Ordre, which decides where a new element goes among its siblings.
// Nodes belong to the document in d, so they must not be used after TearDown closes it.
class XmlEditTest : public XmlTest
{
  protected:
    DocumentObert d;

    // Before the layer's state is reset.
    void TearDown() override
    {
        TancaDocumentXML(&d.doc);
        XmlTest::TearDown();
    }

    // An ASSERT leaves only this helper, not the test that called it, and it needs a function
    // returning void. The text is added to the failure message to show which document did not
    // load.
    void Obre(const char *text) { ASSERT_EQ(0, ObreDocumentXML(&d.doc, nullptr, text, nullptr, 1)) << text; }

    xmlNodePtr Arrel() { return d.doc.element_arrel; }

    // The XML text of a node.
    static std::string Xml(xmlNodePtr node)
    {
        // The layer hands over a buffer that the caller must free, so it is copied first. A
        // failure gives a text that no test expects, which makes the comparison fail visibly.
        char *t = nullptr;
        if (DonaXMLNodeXML(node, &t, XML_MOSTRA_ERRORS) != 0) return "<error>";
        std::string s = t;
        free(t);
        return s;
    }

    // Saves the document and checks it with xmllint and with Python's parser; returns the text
    // that Python reads at the XPath (ElementTree syntax).
    std::string DesaIComprova(const char *cami_python)
    {
        std::string nom = Privat("desat.xml");
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(0, DesaDocumentXML(d.doc.document, nom.c_str()));
        std::string fitxer = (dir / "desat.xml").string();
        int estat = -1;
        // The errors of xmllint are joined to its output so that a failure can print them.
        std::string sortida = Executa("xmllint --noout " + Cometes(fitxer) + " 2>&1", &estat);
        EXPECT_EQ(0, estat) << sortida;
        // Tells a missing element from an empty one: find gives None for the first, printed as
        // <absent>, while an empty element has no text and prints nothing.
        std::string script = "import sys, xml.etree.ElementTree as E\n"
                             "t = E.parse(sys.argv[1]).getroot().find(sys.argv[2])\n"
                             "sys.stdout.write('<absent>' if t is None else (t.text or ''))\n";
        EscriuBinari(dir / "llegeix.py", script);
        return Executa("/usr/bin/python3 " + Cometes((dir / "llegeix.py").string()) + " " + Cometes(fitxer) +
                       " " + Cometes(cami_python));
    }
};

// The names stand without a prefix. Tests pass 3 with this list, or 0 and a null list when no
// order applies.
const NOM_ORDRE_XML Ordre[] = {"primer", "segon", "tercer"};

TEST_F(XmlEditTest, NodeTextIsKeptAsWrittenAndEscapedOnOutput)
{
    Obre("<a><b>vell<c/></b></a>");
    xmlNodePtr b = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(Arrel(), &b, "b", 0));
    // The text already contains "&amp;" and "]]>", to show that it is taken as characters and not
    // as markup.
    const char *text = "x < y & z ]]> \"q\" 'a' &amp; \xE0\x80";
    ASSERT_EQ(0, EscriuTextNodeXML(b, text));
    // The old text and the child c are both gone: writing replaces the whole content. The & of
    // "&amp;" is escaped again, giving "&amp;amp;", so that reading returns the same five
    // characters.
    EXPECT_EQ("<b>x &lt; y &amp; z ]]&gt; \"q\" 'a' &amp;amp; \xE0\x80</b>", Xml(b));
    char *llegit = nullptr;
    ASSERT_EQ(0, DonaTextNodeXML(b, &llegit));
    EXPECT_STREQ(text, llegit);
    free(llegit);
    // Python prints the two single-byte characters as UTF-8: \xE0 as C3 A0 and \x80, the euro
    // sign, as E2 82 AC.
    EXPECT_EQ("x < y & z ]]> \"q\" 'a' &amp; \xC3\xA0\xE2\x82\xAC", DesaIComprova("b"));
    EXPECT_EQ(0, EscriuTextNodeXML(b, ""));
    EXPECT_EQ("<b/>", Xml(b));
    // The two null arguments have different codes, 1 for the node and 2 for the text.
    EXPECT_EQ(1, EscriuTextNodeXML(nullptr, "x"));
    EXPECT_EQ(2, EscriuTextNodeXML(b, nullptr));
}

TEST_F(XmlEditTest, InsertReplaceCloneAndRemoveNodes)
{
    Obre("<a><b>1</b><c>2</c></a>");
    xmlNodePtr b = nullptr, c = nullptr, copia = nullptr, superficial = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(Arrel(), &b, "b", 0));
    ASSERT_EQ(0, SeleccionaNodeXML(Arrel(), &c, "c", 0));
    // The last argument chooses depth: 1 copies the children too, 0 leaves the text out and gives
    // an empty b.
    ASSERT_EQ(0, ClonaNodeXML(b, &copia, 1));
    ASSERT_EQ(0, ClonaNodeXML(b, &superficial, 0));
    EXPECT_EQ("<b>1</b>", Xml(copia));
    EXPECT_EQ("<b/>", Xml(superficial));
    // The third argument is the sibling that the node goes in front of; null, as used below, puts
    // it at the end.
    ASSERT_EQ(0, InsereixNodeXML(Arrel(), copia, b));
    EXPECT_EQ("<a><b>1</b><b>1</b><c>2</c></a>", Xml(Arrel()));
    // A node is moved, not copied; a node cannot go inside itself; one root only.
    ASSERT_EQ(0, InsereixNodeXML(Arrel(), b, nullptr));
    EXPECT_EQ("<a><b>1</b><c>2</c><b>1</b></a>", Xml(Arrel()));
    // All three refusals give 6: a parent inside its own child, a second root element, and a
    // reference that is not a child of the given parent. The refused node stays loose and usable,
    // as superficial is placed further down.
    EXPECT_EQ(6, InsereixNodeXML(b, Arrel(), nullptr));
    EXPECT_EQ(6, InsereixNodeXML(reinterpret_cast<xmlNodePtr>(d.doc.document), superficial, nullptr));
    EXPECT_EQ(6, InsereixNodeXML(Arrel(), superficial, b->children));

    // The old node comes before the new one in the arguments. c leaves the tree without being
    // freed and from here on is the caller's to free.
    ASSERT_EQ(0, SubstitueixNodeXML(Arrel(), c, superficial));
    EXPECT_EQ("<a><b>1</b><b/><b>1</b></a>", Xml(Arrel()));
    // c is no longer a child of the root, so replacing it again gives 8 and changes nothing.
    EXPECT_EQ(8, SubstitueixNodeXML(Arrel(), c, superficial));
    EXPECT_EQ(8, SubstitueixNodeXML(Arrel(), nullptr, c));
    AlliberaNodeXML(c);

    ASSERT_EQ(0, EsborraFillXML2(Arrel(), b));
    // b was unlinked by the line before but still exists, so it can be passed again; as it is no
    // child any more the answer is 5.
    EXPECT_EQ(5, EsborraFillXML(Arrel(), b));
    AlliberaNodeXML(b);
    AlliberaNodeXML(b);
    EXPECT_EQ("<a><b>1</b><b/></a>", Xml(Arrel()));
    // A failed clone clears the output pointer. The node that copia pointed to remains in the
    // tree.
    EXPECT_EQ(12, ClonaNodeXML(nullptr, &copia, 1));
    EXPECT_EQ(nullptr, copia);
}

TEST_F(XmlEditTest, CreatedNamesTakeThePrefixWithOrWithoutItsColon)
{
    Obre("<r xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>");
    struct CAS
    {
        const char *nom, *prefix, *esperat;
    } casos[] = {
        {"title", "dc", "dc:title"}, {"title", "dc:", "dc:title"}, {"title", nullptr, "title"},
        {"title", " \t", "title"},   {"title", "", "title"},       {"t", ":", ":t"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.esperat);
        xmlNodePtr e = nullptr, a = nullptr;
        if (strcmp(c.esperat, ":t") == 0)
        {
            // A lone colon is no prefix to join, and ":t" is no XML name.
            EXPECT_EQ(10, CreaElementXML(d.doc.document, c.nom, c.prefix, &e));
            continue;
        }
        ASSERT_EQ(0, CreaElementXML(d.doc.document, c.nom, c.prefix, &e));
        // Attributes go through the same joining of prefix and name, so the same cases serve for
        // both.
        ASSERT_EQ(0, CreaAtributXML(d.doc.document, c.nom, c.prefix, &a));
        char nom[64];
        LlegeixNomNodeXML(e, nom, sizeof nom);
        EXPECT_STREQ(c.esperat, nom);
        LlegeixNomNodeXML(a, nom, sizeof nom);
        EXPECT_STREQ(c.esperat, nom);
        // Neither node was attached to the tree, so each is freed here by hand.
        AlliberaNodeXML(e);
        AlliberaNodeXML(a);
    }
    xmlNodePtr e = nullptr;
    // One code, 10, covers a name that starts with a digit, a name with a space, a null document
    // and a null name.
    EXPECT_EQ(10, CreaElementXML(d.doc.document, "1a", nullptr, &e));
    EXPECT_EQ(10, CreaElementXML(d.doc.document, "a b", nullptr, &e));
    EXPECT_EQ(10, CreaElementXML(nullptr, "a", nullptr, &e));
    EXPECT_EQ(10, CreaElementXML(d.doc.document, nullptr, nullptr, &e));
    // An element made and never attached is freed with its document.
    ASSERT_EQ(0, CreaElementXML(d.doc.document, "solt", nullptr, &e));
    ASSERT_EQ(0, EscriuTextNodeXML(e, "text"));
}

TEST_F(XmlEditTest, WritingAnElementWithAnEmptyText)
{
    Obre("<r><primer>1</primer><segon>2</segon></r>");
    // The 0 after the document lets an empty text remove the element. A single space counts as
    // empty, so primer disappears.
    EXPECT_EQ(0, EscriuElementXML("primer", nullptr, " ", nullptr, 0, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><segon>2</segon></r>", Xml(Arrel()));
    // With 1 in that place the element is kept and only its content is emptied; a null text counts
    // as empty too.
    EXPECT_EQ(0,
              EscriuElementXML("segon", nullptr, nullptr, nullptr, 0, Arrel(), d.doc.document, 1, 3, Ordre));
    EXPECT_EQ("<r><segon/></r>", Xml(Arrel()));
    // There is nothing to remove and nothing is created, which still counts as success.
    EXPECT_EQ(0, EscriuElementXML("absent", nullptr, "", nullptr, 0, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><segon/></r>", Xml(Arrel()));
    // With attributes, an empty text writes the element empty with them.
    ATRIBUT_XML atr = {"", "codi", "7"};
    EXPECT_EQ(0, EscriuElementXML("tercer", nullptr, "", &atr, 1, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><segon/><tercer codi=\"7\"/></r>", Xml(Arrel()));
    // 11 means that there is something to write, so the element is not removed. The second call
    // shows that the count of attributes decides this, as its array is null.
    EXPECT_EQ(11, EsborraElementSiBuitXML(Arrel(), "segon", "x", nullptr, 0));
    EXPECT_EQ(11, EsborraElementSiBuitXML(Arrel(), "segon", "", nullptr, 1));
    EXPECT_EQ(1, EscriuElementXML("a", nullptr, "x", nullptr, 0, nullptr, d.doc.document, 0, 0, nullptr));
}

TEST_F(XmlEditTest, NewElementsTakeTheirPlaceInTheOrder)
{
    Obre("<r><tercer/></r>");
    // primer comes first in the list, so it is placed in front of tercer even though it is written
    // later.
    ASSERT_EQ(0, EscriuElementXML("primer", nullptr, "1", nullptr, 0, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><primer>1</primer><tercer/></r>", Xml(Arrel()));
    ASSERT_EQ(0, EscriuElementXML("segon", nullptr, "2", nullptr, 0, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><primer>1</primer><segon>2</segon><tercer/></r>", Xml(Arrel()));
    // altre is not in the list and goes after everything else.
    ASSERT_EQ(0, EscriuElementXML("altre", nullptr, "x", nullptr, 0, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><primer>1</primer><segon>2</segon><tercer/><altre>x</altre></r>", Xml(Arrel()));
    // An existing element changes in place.
    ATRIBUT_XML atr = {"", "n", "v"};
    ASSERT_EQ(0, EscriuElementXML("primer", nullptr, "u", &atr, 1, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><primer n=\"v\">u</primer><segon>2</segon><tercer/><altre>x</altre></r>", Xml(Arrel()));

    // No element that follows segon in the list is present here, so it is added at the end, after
    // primer.
    DocumentObert buit;
    ASSERT_EQ(0, ObreDocumentXML(&buit.doc, nullptr, "<r><primer/></r>", nullptr, 0));
    ASSERT_EQ(0, EscriuElementXML("segon", nullptr, "2", nullptr, 0, buit.doc.element_arrel,
                                  buit.doc.document, 0, 3, Ordre));
    EXPECT_EQ("<r><primer/><segon>2</segon></r>", Xml(buit.doc.element_arrel));

    // A value that is neither null nor a node, so that a result left unset would not pass for a
    // null one. It must never be followed as a pointer.
    xmlNodePtr ref = reinterpret_cast<xmlNodePtr>(1);
    EXPECT_EQ(1, CercaPosicioElementXML(&ref, Arrel(), "absent", nullptr, 3, Ordre));
    // The name is found in the list without regard to case. The answer is the node to insert in
    // front of: for primer, that is segon.
    EXPECT_EQ(0, CercaPosicioElementXML(&ref, Arrel(), "PRIMER", nullptr, 3, Ordre));
    char nom[16];
    LlegeixNomNodeXML(ref, nom, sizeof nom);
    EXPECT_STREQ("segon", nom);
    // With no list there is no order to keep: the call succeeds and null stands for the end of the
    // parent.
    EXPECT_EQ(0, CercaPosicioElementXML(&ref, Arrel(), "primer", nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, ref);
    EXPECT_EQ(1, CercaPosicioElementXML(nullptr, Arrel(), "primer", nullptr, 3, Ordre));
}

TEST_F(XmlEditTest, PrefixedElementsInOrderAndAValidSavedDocument)
{
    Obre(
        "<gmd:MD xmlns:gmd=\"http://www.isotc211.org/2005/gmd\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
        "<gmd:tercer/></gmd:MD>");
    // One attribute has a prefix and the other has none, and both values hold characters that need
    // escaping in XML.
    ATRIBUT_XML atr[2] = {{"xlink", "href", "http://x/?a=1&b=2"}, {"", "codi", "<7>"}};
    // The list has plain names, yet gmd:primer lands before gmd:tercer: the prefix given for the
    // element also serves to find its siblings.
    ASSERT_EQ(0,
              EscriuElementXML("primer", "gmd", "Catal\xE0", atr, 2, Arrel(), d.doc.document, 0, 3, Ordre));
    EXPECT_EQ(
        "<gmd:MD xmlns:gmd=\"http://www.isotc211.org/2005/gmd\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
        "<gmd:primer xlink:href=\"http://x/?a=1&amp;b=2\" codi=\"&lt;7&gt;\">Catal\xE0</gmd:primer>"
        "<gmd:tercer/></gmd:MD>",
        Xml(Arrel()));
    // ElementTree names an element by its namespace in braces and not by its prefix, so this also
    // shows that the new element was bound to the right namespace in the saved file.
    EXPECT_EQ("Catal\xC3\xA0", DesaIComprova("{http://www.isotc211.org/2005/gmd}primer"));
    char buf[64];
    ASSERT_EQ(0, LlegeixTextXPathXML(Arrel(), buf, sizeof buf, "gmd:primer/@xlink:href", 0));
    EXPECT_STREQ("http://x/?a=1&b=2", buf);
    // Written again with the prefix's colon: the same element and attribute.
    ATRIBUT_XML nou = {"xlink", "href", "y"};
    ASSERT_EQ(0, EscriuElementXML("primer", "gmd", "u", &nou, 1, Arrel(), d.doc.document, 0, 3, Ordre));
    // Two children less one: primer and tercer. A second gmd:primer would give 2.
    EXPECT_EQ(1, static_cast<int>(xmlChildElementCount(Arrel())) - 1);
    ASSERT_EQ(0, LlegeixTextXPathXML(Arrel(), buf, sizeof buf, "gmd:primer/@xlink:href", 0));
    EXPECT_STREQ("y", buf);
}

TEST_F(XmlEditTest, AttributeRecordsRemoveAndAddBack)
{
    Obre("<r><e a=\"1\" p:b=\"2\" xmlns:p=\"urn:p\"/></r>");
    xmlNodePtr e = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(Arrel(), &e, "e", 0));
    // For this writer a blank or null value means removal, with or without a prefix.
    ATRIBUT_XML buit = {"", "a", " \t"};
    ASSERT_EQ(0, EscriuAtributXML(&buit, e, d.doc.document));
    ATRIBUT_XML buit_p = {"p", "b", nullptr};
    ASSERT_EQ(0, EscriuAtributXML(&buit_p, e, d.doc.document));
    // The namespace declaration stays, even though the attribute that used it is gone.
    EXPECT_EQ("<e xmlns:p=\"urn:p\"/>", Xml(e));
    ATRIBUT_XML ple = {"", "a", "3"};
    ASSERT_EQ(0, EscriuAtributXML(&ple, e, d.doc.document));
    // Writing the same record again changes the value in place, with no second attribute.
    ple.valor = "4";
    ASSERT_EQ(0, EscriuAtributXML(&ple, e, d.doc.document));
    EXPECT_EQ("<e xmlns:p=\"urn:p\" a=\"4\"/>", Xml(e));
    // Removing what is not there succeeds; only a null node is an error.
    EXPECT_EQ(0, EsborraAtributXML(e, "absent", nullptr));
    EXPECT_EQ(1, EsborraAtributXML(nullptr, "a", nullptr));
    EXPECT_EQ(1, EscriuAtributXML(nullptr, e, d.doc.document));
    // Adding over an attribute of the same name replaces it.
    ASSERT_EQ(0, AfegeixAtributXML(d.doc.document, e, "a", nullptr, nullptr));
    EXPECT_EQ("<e xmlns:p=\"urn:p\" a=\"\"/>", Xml(e));
    // ple still holds "4", so the empty value of the line above is overwritten together with the
    // text.
    ASSERT_EQ(0, EscriuTextIAtributsXML(e, "t", &ple, 1, d.doc.document));
    EXPECT_EQ("<e xmlns:p=\"urn:p\" a=\"4\">t</e>", Xml(e));
}

TEST_F(XmlEditTest, AddedElementsAndOuterInnerPairs)
{
    Obre("<r><tercer/></r>");
    xmlNodePtr e = nullptr;
    ATRIBUT_XML atr = {"", "n", nullptr};
    ASSERT_EQ(0,
              AfegeixElementXML(&e, "primer", nullptr, nullptr, &atr, 1, Arrel(), d.doc.document, 3, Ordre));
    // Adding does not look for an existing element as EscriuElementXML does: a second primer
    // appears, behind the first and still before tercer. The output pointer may be null.
    ASSERT_EQ(
        0, AfegeixElementXML(nullptr, "primer", nullptr, "b", nullptr, 0, Arrel(), d.doc.document, 3, Ordre));
    EXPECT_EQ("<r><primer n=\"\"/><primer>b</primer><tercer/></r>", Xml(Arrel()));
    EXPECT_EQ("<primer n=\"\"/>", Xml(e));
    // "1x" is no XML name, so nothing is added, and e is cleared so that it does not keep pointing
    // at the earlier element.
    EXPECT_EQ(1, AfegeixElementXML(&e, "1x", nullptr, "b", nullptr, 0, Arrel(), d.doc.document, 3, Ordre));
    EXPECT_EQ(nullptr, e);

    xmlNodePtr interior = nullptr;
    // The pointer returned is the inner element, i, and the order applies to the outer one, segon.
    ASSERT_EQ(0, AfegeixElementDobleXML(&interior, "segon", nullptr, "i", nullptr, "v", nullptr, 0, Arrel(),
                                        d.doc.document, 3, Ordre));
    EXPECT_EQ("<i>v</i>", Xml(interior));
    EXPECT_EQ("<r><primer n=\"\"/><primer>b</primer><segon><i>v</i></segon><tercer/></r>", Xml(Arrel()));
    // The outer element stays when the inner one fails.
    EXPECT_EQ(1, AfegeixElementDobleXML(nullptr, "quart", nullptr, "1x", nullptr, "v", nullptr, 0, Arrel(),
                                        d.doc.document, 0, nullptr));
    EXPECT_NE(std::string::npos, Xml(Arrel()).find("<quart/>"));

    // Written again, the outer element ends holding the one inner element.
    DocumentObert altre;
    ASSERT_EQ(0, ObreDocumentXML(&altre.doc, nullptr, "<r><segon><x/><y>1</y></segon></r>", nullptr, 0));
    xmlNodePtr r = altre.doc.element_arrel;
    // Both x and y are dropped: segon keeps its place and ends with i alone.
    ASSERT_EQ(0, EscriuElementDobleXML("segon", nullptr, "i", nullptr, "w", nullptr, 0, r, altre.doc.document,
                                       0, 3, Ordre));
    EXPECT_EQ("<r><segon><i>w</i></segon></r>", Xml(r));
    // With an empty text the inner element goes, and the outer one, left with nothing inside, goes
    // as well.
    ASSERT_EQ(0, EscriuElementDobleXML("segon", nullptr, "i", nullptr, "", nullptr, 0, r, altre.doc.document,
                                       0, 3, Ordre));
    EXPECT_EQ("<r/>", Xml(r));
}

TEST_F(XmlEditTest, RemovingTheChildrenThatASelectionPicks)
{
    Obre("<r><a>1</a><b/><a>2</a><c><a>3</a></c></r>");
    // A selection that finds nothing is a success.
    EXPECT_EQ(0, EsborraNodesXPathXML(Arrel(), "absent"));
    // The path a reaches only direct children, so the a inside c is untouched.
    EXPECT_EQ(0, EsborraNodesXPathXML(Arrel(), "a"));
    EXPECT_EQ("<r><b/><c><a>3</a></c></r>", Xml(Arrel()));
    // Here the selection finds the a inside c, which is not a child of the given node, and the
    // call answers 5. Null arguments give the same code.
    EXPECT_EQ(5, EsborraNodesXPathXML(Arrel(), "//a"));
    EXPECT_EQ(5, EsborraNodesXPathXML(nullptr, "a"));
    EXPECT_EQ(5, EsborraNodesXPathXML(Arrel(), nullptr));
}
} // namespace
} // namespace kxxml
