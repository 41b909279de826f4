// Selections, texts, names, attributes and the XML declaration, on the kinds of documents the
// library reads: package parts (core properties, relationships with a default namespace), SLD
// styles and WPS process descriptions, with the very selections that their readers pass.
#include "general/windows_wrappers.h"
#include "general/xml_document.h"
#include "general/xml_edit.h"
#include "general/xml_query.h"
#include "general/xml_xpath.h"

#include "test_xml_support.h"
#include "messages/general.h"

#include <cstring>

namespace kxxml
{
namespace
{
// Selects nodes, texts, names, prefixes, attributes and declarations from the fixture documents
// and compares return codes, output values and recorded messages. Tests open their main document
// through Obre into the shared d and pass its nodes to Text, Textos and Llista, which wrap the
// layer's calls for easy comparison. Selected nodes are pointers into the open document and are
// valid no longer than it is. Node lists and returned strings have to be released by the code that
// asked for them.
class XmlQueryTest : public XmlTest
{
  protected:
    DocumentObert d;

    // Before the layer's state is reset.
    void TearDown() override
    {
        TancaDocumentXML(&d.doc);
        XmlTest::TearDown();
    }

    // A fatal failure here leaves this helper but not the test that called it, which then goes on
    // with a document that did not open.
    void Obre(const char *fixture)
    {
        ASSERT_EQ(0, ObreDocumentXML(&d.doc, Fixture(fixture).c_str(), nullptr, nullptr, 1)) << fixture;
    }

    // A failure becomes part of the text, such as "<1>" for return code 1, so that one comparison
    // covers both the code and the content.
    static std::string Text(xmlNodePtr node, const char *xpath, int flags = XML_MOSTRA_ERRORS)
    {
        char buf[512];
        int r = LlegeixTextXPathXML(node, buf, sizeof buf, xpath, flags);
        return r == 0 ? std::string(buf) : "<" + std::to_string(r) + ">";
    }

    // Copies the strings into a vector and releases them together with their array. A failing call
    // gives an empty vector, just as a selection without nodes does, so this helper cannot tell
    // the two apart.
    static std::vector<std::string> Textos(xmlNodePtr node, const char *xpath, int flags = XML_MOSTRA_ERRORS)
    {
        char **t = nullptr;
        int n = 0;
        std::vector<std::string> v;
        if (DonaTextsXPathXML(node, &t, &n, xpath, flags) != 0) return v;
        for (int i = 0; i < n; i++)
        {
            v.push_back(t[i] ? t[i] : "<null>");
            free(t[i]);
        }
        free(t);
        return v;
    }

    // The return code is dropped and a failure shows as a null list. The caller releases the list
    // with AlliberaLlistaNodesXML.
    static xmlNodeSetPtr Llista(xmlNodePtr node, const char *xpath)
    {
        xmlNodeSetPtr l = nullptr;
        SeleccionaNodesXML(node, &l, xpath, XML_MOSTRA_ERRORS);
        return l;
    }
};

// Needs no fixture, since the translation works on strings alone and opens no document.
TEST(XmlSelectionLanguage, TranslatesTheCallersSelectionsIntoXPath)
{
    // Element names become tests on name(), so a prefix is compared as written and no namespace
    // has to be registered. Unprefixed attributes stay as they are. A whole number alone in
    // brackets counts from 0 for the callers and from 1 in XPath, so [0] becomes [1] and [10]
    // becomes [11], whereas [1.5] and [position()=2] are kept.
    struct CAS
    {
        const char *entrada;
        // The rows also separate names from look-alikes: "and", "or", "div" and "mod" between
        // operands stay operators, the star after count(a) stays a multiplication, function and
        // axis names are kept, and quoted text such as 'a:b' is not touched. "n-1.x" is one name,
        // not a subtraction.
        const char *xpath;
    } casos[] = {
        {"dc:title", "*[name()='dc:title']"},
        {"/Relationships/Relationship[@Type=\"http://x/rootKeraXon\"]/@Target",
         "/*[name()='Relationships']/*[name()='Relationship'][@Type=\"http://x/rootKeraXon\"]/@Target"},
        {"ogc:Filter[0]/ogc:PropertyIsEqualTo[0]/ogc:PropertyName[0]",
         "*[name()='ogc:Filter'][1]/*[name()='ogc:PropertyIsEqualTo'][1]/*[name()='ogc:PropertyName'][1]"},
        {"sld:OnlineResource/@xlink:href", "*[name()='sld:OnlineResource']/@*[name()='xlink:href']"},
        {"DataInputs/Input | ProcessOutputs/Output",
         "*[name()='DataInputs']/*[name()='Input'] | *[name()='ProcessOutputs']/*[name()='Output']"},
        {"ogc:Filter/*/*", "*[name()='ogc:Filter']/*/*"},
        {"ogc:*", "*[starts-with(name(),'ogc:')]"},
        {"@name", "@name"},
        {"child::p:n/attribute::p:a", "child::*[name()='p:n']/attribute::*[name()='p:a']"},
        {"a[@n > 2 and @m div 2 = 1 or b mod 3]",
         "*[name()='a'][@n > 2 and @m div 2 = 1 or *[name()='b'] mod 3]"},
        {"//x[last()]/text()", "//*[name()='x'][last()]/text()"},
        {"a[10][1.5][position()=2]", "*[name()='a'][11][1.5][position()=2]"},
        {"count(a)*2", "count(*[name()='a'])*2"},
        {"processing-instruction('xml')", "processing-instruction('xml')"},
        {"../n-1.x[$v = 'a:b']", "../*[name()='n-1.x'][$v = 'a:b']"},
    };
    for (const CAS &c : casos)
    {
        std::string x;
        ASSERT_TRUE(TradueixXPathXML(c.entrada, x)) << c.entrada;
        EXPECT_EQ(c.xpath, x) << c.entrada;
    }
    // The translator itself refuses an empty selection, a prefix with nothing after the colon, an
    // unclosed quote, a lone exclamation mark and an unknown character.
    for (const char *dolent : {"", "a:", "'sense tancar", "a ! b", "#"})
    {
        std::string x;
        EXPECT_FALSE(TradueixXPathXML(dolent, x)) << dolent;
    }
}

TEST_F(XmlQueryTest, CorePropertiesArePrefixedNamesReadLiterally)
{
    Obre("core.xml");
    xmlNodePtr arrel = d.doc.element_arrel;
    char prefix[512];
    ASSERT_EQ(0, DonaPrefixNodeXML2(arrel, prefix));
    EXPECT_STREQ("cp", prefix);
    // The fixture declares UTF-8, and the text arrives with one byte per character: E0 for the
    // accented a.
    EXPECT_EQ("Mapa de l'Alt Empord\xE0", Text(arrel, "dc:title"));
    EXPECT_EQ("Joan P\xE9rez", Text(arrel, "dc:creator"));
    EXPECT_EQ("7", Text(arrel, "cp:revision"));
    EXPECT_EQ("2.1.b", Text(arrel, "cp:version"));
    EXPECT_EQ("2013-05-02T10:00:00Z", Text(arrel, "dcterms:created"));
    EXPECT_EQ("hidrografia & relleu", Text(arrel, "cp:keywords"));
    EXPECT_EQ("Hidrografia", Text(arrel, "dc:subject"));
    EXPECT_EQ("<1>", Text(arrel, "dc:description"));
    // A prefix is matched as written, not through the namespace it stands for.
    EXPECT_EQ("<1>", Text(arrel, "title"));
    // The element is dc:title, so neither the bare name nor the same local name under another
    // prefix finds it.
    EXPECT_EQ("<1>", Text(arrel, "cp:title"));
    char *t = nullptr;
    // With XML_DONA_NOMS the same call gives the name of the selected node in place of its text.
    ASSERT_EQ(0, DonaTextXPathXML(arrel, &t, "dc:title", XML_MOSTRA_ERRORS | XML_DONA_NOMS));
    EXPECT_STREQ("dc:title", t);
    free(t);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(XmlQueryTest, RelationshipsOfADefaultNamespaceAnswerThePackageSelection)
{
    Obre("rels.xml");
    // In plain XPath 1.0 an unprefixed name means an element in no namespace, so this selection
    // would find nothing under a default namespace. The translated test on name() does find it.
    const char *xpath =
        "/Relationships/Relationship[@Type=\"http://www.keraxon.example/schemas/kxzDocument/2013/"
        "relationships/rootKeraXon\"]/@Target";
    char buf[512];
    ASSERT_EQ(0, LlegeixTextXPathDocXML(d.doc.document, buf, sizeof buf, xpath, XML_MOSTRA_ERRORS));
    EXPECT_STREQ("mapa/principal.kxm", buf);
    // The selection starts with a slash, so it begins at the document even when the node passed is
    // the root element. The result has to equal that of the call above.
    ASSERT_EQ(0, LlegeixTextXPathDocXML(d.doc.element_arrel, buf, sizeof buf, xpath, XML_MOSTRA_ERRORS));
    EXPECT_STREQ("mapa/principal.kxm", buf);
    // The values come in document order and are not sorted: rId2 stands first in the file.
    EXPECT_EQ((std::vector<std::string>{"rId2", "rId1"}), Textos(d.doc.element_arrel, "Relationship/@Id"));
    EXPECT_EQ((std::vector<std::string>{"Relationship", "Relationship"}),
              Textos(d.doc.element_arrel, "*", XML_DONA_NOMS));
}

TEST_F(XmlQueryTest, SldSelectionsOfTheStyleImport)
{
    Obre("sld.xml");
    xmlNodePtr arrel = d.doc.element_arrel;
    char prefix[512];
    ASSERT_EQ(0, DonaPrefixNodeXML(arrel, prefix));
    EXPECT_STREQ("sld", prefix);
    xmlNodeSetPtr capes = Llista(arrel, "*");
    ASSERT_EQ(2, NombreNodesLlistaXML(capes));
    xmlNodePtr capa = DonaNodeLlistaXML(capes, 0);
    EXPECT_EQ("rius", Text(capa, "sld:Name"));
    EXPECT_EQ("camins", Text(DonaNodeLlistaXML(capes, 1), "sld:Name"));
    // An index past the end gives null, so with two nodes index 2 is already outside.
    EXPECT_EQ(nullptr, DonaNodeLlistaXML(capes, 2));
    xmlNodeSetPtr regles = Llista(capa, "sld:UserStyle/sld:FeatureTypeStyle/sld:Rule");
    ASSERT_EQ(2, NombreNodesLlistaXML(regles));
    xmlNodePtr r0 = DonaNodeLlistaXML(regles, 0), r1 = DonaNodeLlistaXML(regles, 1);
    // The zeros are the callers' way of asking for the first node; they reach XPath as [1].
    EXPECT_EQ("TIPUS", Text(r0, "ogc:Filter[0]/ogc:PropertyIsEqualTo[0]/ogc:PropertyName[0]"));
    EXPECT_EQ("simbols/riu.bmp",
              Text(r0, "sld:PointSymbolizer/sld:Graphic/sld:ExternalGraphic/sld:OnlineResource/@xlink:href"));
    xmlNodePtr grafic = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(r0, &grafic, "sld:PointSymbolizer/sld:Graphic/sld:ExternalGraphic", 2));
    // A selected node can be the starting point of a shorter relative selection, which must give
    // the same value as the full path above.
    EXPECT_EQ("simbols/riu.bmp", Text(grafic, "sld:OnlineResource/@xlink:href"));
    EXPECT_EQ("12", Text(r0, "sld:PointSymbolizer/sld:Graphic/sld:Size"));
    EXPECT_EQ((std::vector<std::string>{"riu"}), Textos(r0, "ogc:Filter/ogc:PropertyIsEqualTo/ogc:Literal"));
    // The conditions of the second rule sit one level deeper, under ogc:And, so the direct path
    // finds none there.
    EXPECT_TRUE(Textos(r1, "ogc:Filter/ogc:PropertyIsEqualTo").empty());
    EXPECT_EQ((std::vector<std::string>{"TIPUS", "CABAL"}),
              Textos(r1, "ogc:Filter/ogc:And/ogc:PropertyIsEqualTo/ogc:PropertyName"));
    // The level-by-level scan of filter conditions.
    EXPECT_EQ((std::vector<std::string>{"ogc:And"}), Textos(r1, "ogc:Filter/*", XML_DONA_NOMS));
    // Each star stands for one level. The two equal names show that nodes are listed one by one
    // and that repeated names are not merged.
    EXPECT_EQ((std::vector<std::string>{"ogc:PropertyIsEqualTo", "ogc:PropertyIsEqualTo"}),
              Textos(r1, "ogc:Filter/*/*", XML_DONA_NOMS));
    EXPECT_EQ("NOM", Text(r1, "sld:TextSymbolizer/sld:Label/ogc:PropertyName"));
    xmlNodeSetPtr params = Llista(r1, "sld:TextSymbolizer/sld:Font/sld:CssParameter");
    ASSERT_EQ(2, NombreNodesLlistaXML(params));
    // An attribute can be selected straight from a node taken out of a list.
    EXPECT_EQ("font-size", Text(DonaNodeLlistaXML(params, 1), "@name"));
    EXPECT_EQ((std::vector<std::string>{"Arial", "10"}),
              Textos(r1, "sld:TextSymbolizer/sld:Font/sld:CssParameter"));
    xmlNodeSetPtr posicio = Llista(r1, "sld:TextSymbolizer/sld:LabelPlacement/sld:PointPlacement/*");
    ASSERT_EQ(2, NombreNodesLlistaXML(posicio));
    char nom[64];
    ASSERT_EQ(0, LlegeixNomNodeXML(DonaNodeLlistaXML(posicio, 1), nom, sizeof nom));
    EXPECT_STREQ("sld:Displacement", nom);
    EXPECT_EQ("2", Text(DonaNodeLlistaXML(posicio, 1), "sld:DisplacementX/ogc:Literal"));
    // Releasing a list does not release its nodes, which belong to the document. The lists go last
    // because the nodes above are fetched from them.
    for (xmlNodeSetPtr l : {capes, regles, params, posicio})
        AlliberaLlistaNodesXML(l);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(XmlQueryTest, WpsDescriptionSelections)
{
    Obre("wps.xml");
    xmlNodePtr descripcio = nullptr;
    // The prefixed root has children without a prefix, and the selection has to match each name
    // just as the file writes it.
    ASSERT_EQ(0, SeleccionaNodeDocXML(d.doc.document, &descripcio,
                                      "/wps:ProcessDescriptions/ProcessDescription", 2));
    EXPECT_EQ("KeraXon:Retalla:/MODE:1", Text(descripcio, "ows:Identifier"));
    EXPECT_EQ("Retalla una capa", Text(descripcio, "ows:Abstract"));
    // A union gives a single list in document order, here the two inputs followed by the one
    // output.
    EXPECT_EQ((std::vector<std::string>{"FITXER#", "MARGE", "SORTIDA"}),
              Textos(descripcio, "DataInputs/Input/ows:Identifier | ProcessOutputs/Output/ows:Identifier"));
    xmlNodeSetPtr parametres = Llista(descripcio, "DataInputs/Input | ProcessOutputs/Output");
    ASSERT_EQ(3, NombreNodesLlistaXML(parametres));
    xmlNodePtr fitxer = DonaNodeLlistaXML(parametres, 0), marge = DonaNodeLlistaXML(parametres, 1);
    EXPECT_EQ("Param1", Text(fitxer, "ows:Metadata/@xlink:title"));
    // The second input has no such title, which gives code 1 and not an empty text.
    EXPECT_EQ("<1>", Text(marge, "ows:Metadata/@xlink:title"));
    EXPECT_EQ("double", Text(marge, "LiteralData/ows:DataType"));
    EXPECT_EQ("m", Text(marge, "LiteralData/UOMs/Default/ows:UOM"));
    EXPECT_EQ("0", Text(marge, "LiteralData/ows:AllowedValues/ows:Value"));
    // Asking for both alternatives together with their names tells which of the two a parameter
    // contains.
    EXPECT_EQ((std::vector<std::string>{"ComplexData"}),
              Textos(fitxer, "ComplexData | ComplexOutput", XML_DONA_NOMS));
    EXPECT_EQ((std::vector<std::string>{"ComplexOutput"}),
              Textos(DonaNodeLlistaXML(parametres, 2), "ComplexData | ComplexOutput", XML_DONA_NOMS));
    AlliberaLlistaNodesXML(parametres);
}

TEST_F(XmlQueryTest, NotFoundIsSilentWithFlag2AndTwoLinesWithFlag1)
{
    Obre("capes.xml");
    // The pointer starts with an invalid value to prove that a failing call resets it to null and
    // leaves nothing that a caller might free.
    char *t = reinterpret_cast<char *>(1);
    EXPECT_EQ(1, DonaTextXPathXML(d.doc.element_arrel, &t, "capa/absent", XML_MOSTRA_ERRORS));
    EXPECT_EQ(nullptr, t);
    EXPECT_TRUE(Caixes().empty());
    // The flag changes the message but not the result: the code is 1 in both calls, and here one
    // box with two lines is shown.
    EXPECT_EQ(1, DonaTextXPathXML(d.doc.element_arrel, &t, "capa/absent", XML_MOSTRA_CONTINGUT));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Estructura_XML_no_esperat) + "\n" +
                  Msg(msg_general::Element_de_nom_s_ha_existir, "capa/absent"),
              Caixes()[0]);
    // An expression that is not one selects nothing.
    KxGravadoraBuida();
    xmlNodePtr n = reinterpret_cast<xmlNodePtr>(1);
    EXPECT_EQ(1, SeleccionaNodeXML(d.doc.element_arrel, &n, "capa[", 0));
    EXPECT_EQ(nullptr, n);
    // The expression is valid XPath but its value is a number, not a set of nodes, so it counts as
    // nothing selected.
    EXPECT_EQ(1, SeleccionaNodeXML(d.doc.element_arrel, &n, "count(capa)", 0));
    xmlNodeSetPtr l = reinterpret_cast<xmlNodeSetPtr>(1);
    EXPECT_EQ(1, SeleccionaNodesXML(d.doc.element_arrel, &l, "capa/absent", 0));
    EXPECT_EQ(nullptr, l);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(XmlQueryTest, BufferTooSmallGivesTwoAnEmptyBufferAndTheSystemText)
{
    Obre("capes.xml");
    char sistema[512];
    // The expected message is obtained from the system itself by setting the same error code, so
    // the comparison does not depend on its wording.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    DonaTextDarrerErrorSistema(sistema, sizeof sistema);
    // The old content makes it visible that the buffer is emptied on failure.
    char buf[4] = "abc";
    // The first name is "Rius", which needs 5 bytes with its terminator, one more than the buffer
    // has.
    EXPECT_EQ(2, LlegeixTextXPathXML(d.doc.element_arrel, buf, sizeof buf, "capa/nom", 0));
    EXPECT_STREQ("", buf);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(sistema, Caixes()[0]);
    // With flag 2 the not-found message follows.
    KxGravadoraBuida();
    EXPECT_EQ(2, LlegeixTextXPathXML(d.doc.element_arrel, buf, sizeof buf, "capa/nom", XML_MOSTRA_ERRORS));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Estructura_XML_no_esperat) + "\n" +
                  Msg(msg_general::Element_de_nom_s_ha_existir, "capa/nom"),
              Caixes()[1]);
    KxGravadoraBuida();
    EXPECT_EQ(2, LlegeixNomNodeXML(d.doc.element_arrel, buf, sizeof buf));
    // The codes differ between calls: a name that does not fit gives 2, whereas reading the text
    // of a node into the same small buffer gives 9, the code also given for a null buffer.
    EXPECT_EQ(9, LlegeixTextNodeXML(d.doc.element_arrel, buf, sizeof buf));
    EXPECT_EQ(9, LlegeixTextXPathXML(d.doc.element_arrel, nullptr, 10, "capa", 0));
}

TEST_F(XmlQueryTest, TextsOfEverySelectedNode)
{
    Obre("wps.xml");
    xmlNodePtr arrel = d.doc.element_arrel;
    int n = -1;
    // Without an array to fill, the call just counts the nodes. Finding none is then a success
    // with count 0, while the same selection with an array below returns 1.
    EXPECT_EQ(0, DonaTextsXPathXML(arrel, nullptr, &n,
                                   "ProcessDescription/DataInputs/Input | "
                                   "ProcessDescription/ProcessOutputs/Output",
                                   0));
    EXPECT_EQ(3, n);
    EXPECT_EQ(0, DonaTextsXPathXML(arrel, nullptr, &n, "absent", 0));
    EXPECT_EQ(0, n);
    char **t = reinterpret_cast<char **>(1);
    EXPECT_EQ(1, DonaTextsXPathXML(arrel, &t, &n, "absent", 0));
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(0, n);
    EXPECT_EQ((std::vector<std::string>{"0", "10"}), Textos(arrel, "//ows:Value"));
    // Code 3 reports that there is no document to select from, as opposed to a selection without
    // result.
    EXPECT_EQ(3, DonaTextsXPathDocXML(static_cast<xmlNodePtr>(nullptr), &t, &n, "x", 0));
}

TEST_F(XmlQueryTest, NodeTextsNamesPrefixesAttributesAndParents)
{
    Obre("sld.xml");
    xmlNodePtr recurs = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(d.doc.element_arrel, &recurs, "//sld:OnlineResource", 0));
    char buf[64];
    ASSERT_EQ(0, LlegeixAtributXML(recurs, "xlink:href", buf, sizeof buf));
    EXPECT_STREQ("simbols/riu.bmp", buf);
    // An attribute is looked up by its full written name, so "href" does not find "xlink:href".
    // The code is 2, the same as for a value that does not fit the buffer.
    EXPECT_EQ(2, LlegeixAtributXML(recurs, "href", buf, sizeof buf));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(2, LlegeixAtributXML(recurs, "xlink:href", buf, 4));
    // A null name gives 9 and a null node gives 1, so the two kinds of bad argument can be told
    // apart.
    EXPECT_EQ(9, LlegeixAtributXML(recurs, nullptr, buf, sizeof buf));
    EXPECT_EQ(1, LlegeixAtributXML(nullptr, "a", buf, sizeof buf));
    EXPECT_TRUE(Caixes().empty());

    char *nom = nullptr;
    ASSERT_EQ(0, DonaNomNodeXML(recurs, &nom));
    EXPECT_STREQ("sld:OnlineResource", nom);
    free(nom);
    EXPECT_EQ(1, DonaNomNodeXML(nullptr, &nom));
    EXPECT_EQ(9, DonaNomNodeXML(recurs, nullptr));
    // The variable still holds the address freed above, so the null expected next shows that the
    // call cleared it.
    EXPECT_EQ(1, DonaTextNodeXML(nullptr, &nom));
    EXPECT_EQ(nullptr, nom);

    xmlNodePtr atribut = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(recurs, &atribut, "@xlink:href", 0));
    ASSERT_EQ(0, DonaPrefixNodeXML(atribut, buf));
    EXPECT_STREQ("xlink", buf);
    ASSERT_EQ(0, LlegeixNomNodeXML(atribut, buf, sizeof buf));
    EXPECT_STREQ("xlink:href", buf);
    xmlNodePtr pare = reinterpret_cast<xmlNodePtr>(1);
    // An attribute is reported as having no parent, although libxml2 links it to the element that
    // carries it. A caller that needs that element must keep it from before.
    EXPECT_EQ(1, DonaPareNodeXML(atribut, &pare, 0));
    EXPECT_EQ(nullptr, pare);
    ASSERT_EQ(0, DonaPareNodeXML(recurs, &pare, 0));
    ASSERT_EQ(0, LlegeixNomNodeXML(pare, buf, sizeof buf));
    EXPECT_STREQ("sld:ExternalGraphic", buf);
    // The parent of the root element is the document itself, named "#document". One step further
    // up there is nothing, and the call fails.
    ASSERT_EQ(0, DonaPareNodeXML(d.doc.element_arrel, &pare, 0));
    ASSERT_EQ(0, LlegeixNomNodeXML(pare, buf, sizeof buf));
    EXPECT_STREQ("#document", buf);
    // The same variable is both input and output. That works because the node is passed by value
    // before the result is stored over it.
    EXPECT_EQ(1, DonaPareNodeXML(pare, &pare, XML_MOSTRA_CONTINGUT));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Estructura_XML_no_esperat) + "\n" +
                  Msg(msg_general::Contingut_elem_s_incorrecte, ""),
              Caixes()[0]);

    DocumentObert w;
    ASSERT_EQ(0, ObreDocumentXML(&w.doc, Fixture("wps.xml").c_str(), nullptr, nullptr, 0));
    xmlNodePtr desc = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(w.doc.element_arrel, &desc, "ProcessDescription", 0));
    // The buffer starts with some text so that the empty string must come from the call: a node
    // without prefix is a success with an empty result.
    strcpy(buf, "x");
    EXPECT_EQ(0, DonaPrefixNodeXML(desc, buf));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(1, DonaPrefixNodeXML(nullptr, buf));
}

TEST_F(XmlQueryTest, DocEntriesRefuseWhatIsNotANode)
{
    char buf[16];
    // A null buffer is reported before the missing document, hence 9 and not 3. The cast gives the
    // null pointer a type, as the call accepts documents as well as nodes.
    EXPECT_EQ(9, LlegeixTextXPathDocXML(static_cast<xmlNodePtr>(nullptr), nullptr, 0, "a", 2));
    EXPECT_EQ(3, LlegeixTextXPathDocXML(static_cast<xmlNodePtr>(nullptr), buf, sizeof buf, "a", 0));
    EXPECT_TRUE(Caixes().empty());
    // The missing document is silent without flags and shows one box with XML_MOSTRA_ERRORS; the
    // code is 3 both times.
    EXPECT_EQ(
        3, LlegeixTextXPathDocXML(static_cast<xmlNodePtr>(nullptr), buf, sizeof buf, "a", XML_MOSTRA_ERRORS));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_detectat_suport_XML_en_aquest_PC) + " " +
                  Msg(msg_general::Per_tenir_XML_cal_IE5_o_MDAC_25),
              Caixes()[0]);
    char *t = reinterpret_cast<char *>(1);
    EXPECT_EQ(9, DonaTextXPathDocXML(static_cast<xmlNodePtr>(nullptr), nullptr, "a", 0));
    EXPECT_EQ(3, DonaTextXPathDocXML(static_cast<xmlNodePtr>(nullptr), &t, "a", 0));
    EXPECT_EQ(nullptr, t);
    // The output pointers of the remaining calls start invalid as well and have to be null after
    // the failure.
    xmlNodePtr n = reinterpret_cast<xmlNodePtr>(1);
    EXPECT_EQ(3, SeleccionaNodeDocXML(static_cast<xmlNodePtr>(nullptr), &n, "a", 0));
    EXPECT_EQ(nullptr, n);
    xmlNodeSetPtr l = reinterpret_cast<xmlNodeSetPtr>(1);
    EXPECT_EQ(3, SeleccionaLlistaNodesDocXML(static_cast<xmlNodePtr>(nullptr), &l, "a", 0));
    EXPECT_EQ(nullptr, l);
}

TEST_F(XmlQueryTest, TheXmlDeclarationIsReadAndReplaced)
{
    Obre("core.xml");
    // The structures of a document and of a node begin with the same fields in libxml2, which is
    // what allows a document to be passed as a node.
    xmlNodePtr doc = reinterpret_cast<xmlNodePtr>(d.doc.document);
    char *text = nullptr;
    ASSERT_EQ(0, DonaDeclaracioXML(doc, &text, 0));
    EXPECT_STREQ("version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"", text);
    free(text);
    char buf[32];
    ASSERT_EQ(0, LlegeixCodificacioXML(doc, buf, sizeof buf, 0));
    EXPECT_STREQ("UTF-8", buf);
    ASSERT_EQ(0, EscriuDeclaracioXML(d.doc.document, "version=\"1.0\" encoding=\"windows-1252\"", 0));
    int declaracions = 0;
    // The layer keeps the declaration as a processing instruction among the children of the
    // document. A count of one shows that the new declaration replaced the old one, and it must
    // also remain the first child.
    for (xmlNodePtr n = doc->children; n; n = n->next)
        if (n->type == XML_PI_NODE) declaracions++;
    EXPECT_EQ(1, declaracions);
    EXPECT_EQ(XML_PI_NODE, doc->children->type);
    ASSERT_EQ(0, LlegeixCodificacioXML(doc, buf, sizeof buf, 0));
    EXPECT_STREQ("windows-1252", buf);
    // The document is written in the encoding it now declares.
    ASSERT_EQ(0, DesaDocumentXML(d.doc.document, Privat("core.xml").c_str()));
    std::string bytes = LlegeixBinari(dir / "core.xml");
    EXPECT_EQ(0u, bytes.find("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<cp:coreProperties"));
    // The accented a is the single byte E0 in windows-1252; a file still written in UTF-8 would
    // have C3 A0 here.
    EXPECT_NE(std::string::npos, bytes.find("Empord\xE0"));
    int estat = -1;
    // An outside parser confirms that the bytes agree with the declared encoding.
    Executa("xmllint --noout " + Cometes((dir / "core.xml").string()) + " 2>&1", &estat);
    EXPECT_EQ(0, estat);

    // A document without declaration: none to read, encoding absent, a new one goes first.
    DocumentObert s;
    ASSERT_EQ(0, ObreDocumentXML(&s.doc, nullptr, "<!--c--><a/>", nullptr, 0));
    xmlNodePtr sd = reinterpret_cast<xmlNodePtr>(s.doc.document);
    xmlNodePtr decl = nullptr;
    EXPECT_EQ(1, CercaDeclaracioXML(sd, &decl, 0));
    // The search above, without flags, is not meant to show anything; after this call with
    // XML_MOSTRA_CONTINGUT two messages are expected.
    EXPECT_EQ(1, DonaDeclaracioXML(sd, &text, XML_MOSTRA_CONTINGUT));
    EXPECT_EQ(2u, Caixes().size());
    EXPECT_EQ(1, LlegeixCodificacioXML(sd, buf, sizeof buf, 0));
    // The document starts with a comment, so the new declaration has to go before it and not
    // merely before the root element.
    ASSERT_EQ(0, EscriuDeclaracioXML(s.doc.document, "version=\"1.0\"", 0));
    ASSERT_EQ(0, CercaDeclaracioXML(sd, &decl, 0));
    EXPECT_EQ(sd->children, decl);
    // A declaration exists now, but it names no encoding, and the code is the same as when there
    // is no declaration.
    EXPECT_EQ(1, LlegeixCodificacioXML(sd, buf, sizeof buf, 0));
    EXPECT_EQ(1, EscriuDeclaracioXML(nullptr, "version=\"1.0\"", 0));
}
} // namespace
} // namespace kxxml
