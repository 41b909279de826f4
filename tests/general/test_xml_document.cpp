// Opening, reporting, saving and closing XML documents.
#include "general/xml_document.h"
#include "general/xml_edit.h"
#include "general/xml_query.h"
#include "general/xml_text.h"

#include "test_xml_support.h"
#include "messages/general.h"

#include <cstring>

namespace kxxml
{
namespace
{
// Drives a DOCUMENT_XML record through opening, reading, saving and closing, and compares the
// return codes, the record's fields and the messages with exact expectations. A document comes
// from a file name, from a text in memory or from a URL, and the flags decide whether errors are
// reported, validation is done and the user is asked. Messages end either in the box recorder,
// read through Caixes(), or in the caller's error buffer. The recorder keeps its boxes between
// calls, so a test empties it with KxGravadoraBuida before it counts again. A record is closed
// before it is used for another document, while a failed open already leaves it closed.
class XmlDocumentTest : public XmlTest
{
};

// Splits at each newline and keeps the last piece even when it is empty: "a\n" gives "a" and "",
// and an empty text gives one empty line. Counts of report lines therefore also notice a stray
// newline at the end.
std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> l;
    size_t inici = 0;
    while (true)
    {
        size_t fi = text.find('\n', inici);
        l.push_back(text.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici));
        if (fi == std::string::npos) break;
        inici = fi + 1;
    }
    return l;
}

// Each case runs twice on the same record, first with a null buffer so that the message goes to a
// box, then with a buffer so that no box may appear.
TEST_F(XmlDocumentTest, FailuresOfTheOpenAreReportedAndLeaveTheRecordClosed)
{
    // A folder that carries an .xml name exists but is no readable document, so it has to fail
    // with the same message as an absent file.
    fs::create_directories(dir / "carpeta.xml");
    // The 280 letters make the path too long, which earns a second paragraph in the box besides
    // the usual message.
    std::string llarg = Privat("x") + "\\" + std::string(280, 'n') + ".xml";
    struct CAS
    {
        std::string nom;
        // When set, a null pointer is passed instead of nom, since an empty string would be a
        // different input.
        bool sense_nom;
        std::string missatge;
        bool avis_llarg;
    } casos[] = {
        {"", true, Msg(msg_general::No_puc_obrir_origen), false},
        {Privat("absent.xml"), false, Msg(msg_general::No_puc_obrir_s, Privat("absent.xml")), false},
        {Privat("carpeta.xml"), false, Msg(msg_general::No_puc_obrir_s, Privat("carpeta.xml")), false},
        {llarg, false, Msg(msg_general::No_puc_obrir_s, llarg), true},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        // The record is not initialised here on purpose of the check: after the failure its three
        // pointers must be null whatever the open found in it.
        DOCUMENT_XML doc;
        EXPECT_EQ(1, ObreDocumentXML(&doc, c.sense_nom ? nullptr : c.nom.c_str(), nullptr, nullptr, 1));
        EXPECT_EQ(nullptr, doc.document);
        EXPECT_EQ(nullptr, doc.element_arrel);
        EXPECT_EQ(nullptr, doc.nom_fitxer);
        std::vector<std::string> caixes = Caixes();
        ASSERT_EQ(1u, caixes.size());
        // The note about the length is added after a blank line, and only in the box.
        if (c.avis_llarg)
            EXPECT_EQ(c.missatge + "\n\n" + Msg(msg_general::Nom_o_ruta_massa_llarga), caixes[0]);
        else
            EXPECT_EQ(c.missatge, caixes[0]);
        // Into the error buffer instead of a box.
        KxGravadoraBuida();
        char error[MIDA_ERROR_XML];
        EXPECT_EQ(1, ObreDocumentXML(&doc, c.sense_nom ? nullptr : c.nom.c_str(), nullptr, error, 1));
        EXPECT_TRUE(Caixes().empty());
        // The buffer holds the bare message, for the long path too: the paragraph about the length
        // is not expected here.
        EXPECT_EQ(c.missatge, std::string(error));
        TancaDocumentXML(&doc);
    }
}

// The report is checked line by line: title, code, description, source, position, a heading, the
// quoted line and the caret under it.
TEST_F(XmlDocumentTest, MalformedFileGivesTheParseErrorReportWithCaret)
{
    std::string nom = Fixture("mal_format.xml");
    DocumentObert d;
    ASSERT_EQ(1, ObreDocumentXML(&d.doc, nom.c_str(), nullptr, nullptr, OBRE_XML_INFORMA_ERRORS));
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(1u, caixes.size());
    std::vector<std::string> l = Linies(caixes[0]);
    // Exactly eight lines also means that the parser's description may not bring newlines of its
    // own, which would shift the lines read below.
    ASSERT_EQ(8u, l.size()) << caixes[0];
    EXPECT_EQ(Msg(msg_general::Estructura_XML_no_esperat), l[0]);
    EXPECT_EQ(0u, l[1].find("Code = 0x"));
    // "Code = 0x" has 9 characters, so the rest is the number itself, expected in lower case
    // hexadecimal with no leading zero.
    std::string codi = l[1].substr(9);
    EXPECT_FALSE(codi.empty());
    EXPECT_EQ(std::string::npos, codi.find_first_not_of("0123456789abcdef"));
    EXPECT_NE('0', codi[0]);
    EXPECT_EQ(0u, l[2].find("Error Description = "));
    // The label alone is 20 characters long, so a greater size means that there is a description
    // behind it.
    EXPECT_GT(l[2].size(), 20u);
    // The source is given as a file URL, so the backslashes of the Windows path have to become
    // slashes before comparing.
    std::string url = "file:///" + nom;
    for (char &c : url)
        if (c == '\\') c = '/';
    EXPECT_EQ("Source = " + url, l[3]);
    long linia = 0, caracter = 0;
    ASSERT_EQ(2, sscanf(l[4].c_str(), "Line: %ld; Char: %ld", &linia, &caracter)) << l[4];
    EXPECT_EQ(4, linia);
    EXPECT_EQ("Source code:", l[5]);
    EXPECT_EQ("  <b>altre</c>", l[6]);
    ASSERT_GT(caracter, 0);
    // Char counts from 1, so the caret has one space fewer before it: for Char 5, four spaces and
    // then the caret. This holds because a short line is quoted from its beginning.
    EXPECT_EQ(std::string(static_cast<size_t>(caracter - 1), ' ') + "^", l[7]);
    EXPECT_EQ(nullptr, d.doc.document);

    // Silent without the flag; into the buffer when one is given.
    KxGravadoraBuida();
    // The record can be used again without closing it, as the failed open left it closed.
    EXPECT_EQ(1, ObreDocumentXML(&d.doc, nom.c_str(), nullptr, nullptr, 0));
    EXPECT_TRUE(Caixes().empty());
    char error[MIDA_ERROR_XML];
    EXPECT_EQ(1, ObreDocumentXML(&d.doc, nom.c_str(), nullptr, error, OBRE_XML_INFORMA_ERRORS));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(caixes[0], std::string(error));
}

TEST_F(XmlDocumentTest, ReportOfALongLineQuotesItAroundTheError)
{
    // The opening tag takes characters 1 to 3 and the x's 4 to 3003, so the mismatched end tag
    // starts at 3007, far beyond what the report quotes.
    std::string linia = "<a>" + std::string(3000, 'x') + "<b></c></a>";
    EscriuBinari(dir / "llarg.xml", linia);
    DocumentObert d;
    char error[MIDA_ERROR_XML];
    ASSERT_EQ(1,
              ObreDocumentXML(&d.doc, Privat("llarg.xml").c_str(), nullptr, error, OBRE_XML_INFORMA_ERRORS));
    std::vector<std::string> l = Linies(error);
    ASSERT_EQ(8u, l.size()) << error;
    long n, caracter;
    ASSERT_EQ(2, sscanf(l[4].c_str(), "Line: %ld; Char: %ld", &n, &caracter));
    EXPECT_GT(caracter, 3000);
    // Only a piece of the line is quoted, so Char no longer gives the caret's column and the two
    // have to be related through the character itself.
    EXPECT_LE(l[6].size(), 160u);
    // Without this an empty caret line would make size() - 1 wrap around to a huge index.
    ASSERT_FALSE(l[7].empty());
    size_t caret = l[7].size() - 1;
    ASSERT_EQ('^', l[7][caret]);
    // The caret stands on the character that the parser names.
    EXPECT_EQ(linia[static_cast<size_t>(caracter - 1)], l[6][caret]);
}

// Uses two fixtures that are both well formed, one of which breaks its document type, so that only
// validation can tell them apart.
TEST_F(XmlDocumentTest, ValidationOnlyWhenAskedAndTheQuestionToLoadWithoutIt)
{
    std::string valid = Fixture("dtd_valid.xml"), invalid = Fixture("dtd_invalid.xml");
    DocumentObert d;
    EXPECT_EQ(0, ObreDocumentXML(&d.doc, valid.c_str(), nullptr, nullptr, OBRE_XML_VALIDA));
    TancaDocumentXML(&d.doc);
    // Without validation the invalid document opens; with validation alone it fails silently.
    EXPECT_EQ(0, ObreDocumentXML(&d.doc, invalid.c_str(), nullptr, nullptr, 0));
    TancaDocumentXML(&d.doc);
    EXPECT_EQ(1, ObreDocumentXML(&d.doc, invalid.c_str(), nullptr, nullptr, OBRE_XML_VALIDA));
    EXPECT_TRUE(Caixes().empty());

    // Flags 7: the report, then the question; OK loads it without validation.
    KxGravadoraResposta(IDOK);
    // The answer is set beforehand because the question is put inside this call. Flags 7 join
    // reporting, validating and asking, which gives two boxes in that order.
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, invalid.c_str(), nullptr, nullptr, 7));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ(0u, caixes[0].text.find(Msg(msg_general::Estructura_XML_no_esperat) + "\nCode = 0x"));
    EXPECT_EQ(Msg(msg_general::Vols_intenta_carregar_doc_error_parcejat), caixes[1].text);
    // The low four bits of a message box style hold its set of buttons; the mask leaves out icon
    // and other bits.
    EXPECT_EQ(MB_OKCANCEL, caixes[1].estil & 0xF);
    char nom[64];
    // Reading the root's name shows that the second, unvalidated load really filled the record and
    // did not just return 0.
    ASSERT_EQ(0, LlegeixNomNodeXML(d.doc.element_arrel, nom, sizeof nom));
    EXPECT_STREQ("llista", nom);
    TancaDocumentXML(&d.doc);

    // Cancel fails with the record closed.
    KxGravadoraBuida();
    KxGravadoraResposta(IDCANCEL);
    // 6 is 7 without the reporting bit, so the question comes alone, with no report before it.
    EXPECT_EQ(1, ObreDocumentXML(&d.doc, invalid.c_str(), nullptr, nullptr, 6));
    EXPECT_EQ(nullptr, d.doc.document);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Vols_intenta_carregar_doc_error_parcejat), Caixes()[0]);
}

TEST_F(XmlDocumentTest, AnOutsideDocumentIsALocalFileNeverValidated)
{
    // Validation is not asked of an outside document: its document type is never loaded.
    std::string invalid = Fixture("dtd_invalid.xml");
    DocumentObert d;
    // Validation and the question are both asked for, yet OBRE_XML_NOMES_LOCAL overrides them: the
    // invalid document opens and no box appears.
    EXPECT_EQ(0, ObreDocumentXML(&d.doc, invalid.c_str(), nullptr, nullptr,
                                 OBRE_XML_VALIDA | OBRE_XML_PREGUNTA | OBRE_XML_NOMES_LOCAL | 1));
    EXPECT_TRUE(Caixes().empty());
    TancaDocumentXML(&d.doc);
    // A URL is refused as a name that cannot be opened, without a transfer.
    const char *url = "http://127.0.0.1:9/metadata.xml";
    EXPECT_EQ(1, ObreDocumentXML(&d.doc, url, nullptr, nullptr, OBRE_XML_NOMES_LOCAL | 1));
    // The whole list is compared, so this must be the only box; a message from an attempted
    // transfer would make the lists differ.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, url)}, Caixes());
    EXPECT_EQ(nullptr, d.doc.document);
}

TEST_F(XmlDocumentTest, ExternalEntitiesAndTheNetworkAreNeverReached)
{
    EscriuBinari(dir / "secret.txt", "SECRET");
    EscriuBinari(dir / "dtd.dtd", "<!ELEMENT a (#PCDATA)>");
    // The document points outside in three ways: an external document type, an entity on a local
    // file and an entity on the network.
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"dtd.dtd\" [\n<!ENTITY s SYSTEM \"secret.txt\">\n"
        "<!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">\n]>\n<a>[&s;&n;]</a>\n";
    EscriuBinari(dir / "xxe.xml", xml);
    for (int flags : {0, OBRE_XML_VALIDA})
    {
        SCOPED_TRACE(flags);
        DocumentObert d;
        // A refusal to open is an accepted outcome too. Only when the document opens is there a
        // content to search for the file's text.
        if (ObreDocumentXML(&d.doc, Privat("xxe.xml").c_str(), nullptr, nullptr, flags) != 0) continue;
        char *text = nullptr;
        ASSERT_EQ(0, DonaTextNodeXML(d.doc.element_arrel, &text));
        EXPECT_EQ(nullptr, strstr(text, "SECRET"));
        free(text);
        char *xml_text = nullptr;
        // A libxml2 document starts with the same fields as a node, so it can be passed as one;
        // this gives the whole document, declarations included. The entity's declaration names
        // secret.txt in lower case, which the case-sensitive search does not take for the content.
        ASSERT_EQ(0, DonaXMLNodeXML(reinterpret_cast<xmlNodePtr>(d.doc.document), &xml_text, 0));
        EXPECT_EQ(nullptr, strstr(xml_text, "SECRET"));
        free(xml_text);
    }
}

TEST_F(XmlDocumentTest, TextLoadKeepsTheDeclarationAsFirstChildAndConvertsTheText)
{
    DocumentObert d;
    // The last letter of the attribute is written \x61 because a plain a after \xE7 would be read
    // as another digit of the escape.
    const char *text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a b=\"Pla\xE7\x61\">Catal\xE0 \x80</a>";
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, nullptr, text, nullptr, 1));
    EXPECT_EQ(nullptr, d.doc.nom_fitxer);
    char buf[64];
    ASSERT_EQ(0, LlegeixTextNodeXML(d.doc.element_arrel, buf, sizeof buf));
    // The text comes back in the same single-byte form in which it was given, including \x80,
    // although the parser holds UTF-8 inside.
    EXPECT_STREQ("Catal\xE0 \x80", buf);
    ASSERT_EQ(0, LlegeixAtributXML(d.doc.element_arrel, "b", buf, sizeof buf));
    EXPECT_STREQ("Pla\xE7\x61", buf);
    // libxml2 keeps the declaration in fields of the document and not as a node, so finding a
    // first child named "xml" is the work of this layer. Its text is what stands between "xml" and
    // the closing mark.
    xmlNodePtr primer = d.doc.document->children;
    ASSERT_NE(nullptr, primer);
    ASSERT_EQ(0, LlegeixNomNodeXML(primer, buf, sizeof buf));
    EXPECT_STREQ("xml", buf);
    ASSERT_EQ(0, LlegeixTextNodeXML(primer, buf, sizeof buf));
    EXPECT_STREQ("version=\"1.0\" encoding=\"ISO-8859-1\"", buf);

    // A name is used before a text.
    TancaDocumentXML(&d.doc);
    // Both a file and a text are given; the root "capes" instead of "x" shows which one was read.
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, Fixture("capes.xml").c_str(), "<x/>", nullptr, 0));
    ASSERT_EQ(0, LlegeixNomNodeXML(d.doc.element_arrel, buf, sizeof buf));
    EXPECT_STREQ("capes", buf);
}

TEST_F(XmlDocumentTest, WhiteSpaceOnlyTextIsDroppedUnlessPreserved)
{
    DocumentObert d;
    ASSERT_EQ(
        0, ObreDocumentXML(&d.doc, nullptr,
                           "<a>\n  <b>  x y \n</b>\n  <c xml:space=\"preserve\">  </c>\n  <!-- n -->\n</a>",
                           nullptr, 0));
    xmlNodePtr a = d.doc.element_arrel;
    int fills = 0;
    // Were the white space kept, there would be seven children: the three nodes and the four gaps
    // around them.
    for (xmlNodePtr n = a->children; n; n = n->next)
        fills++;
    EXPECT_EQ(3, fills); // b, c and the comment
    xmlNodePtr c = nullptr;
    // Positions count from 0, so 1 is c, whose two spaces must survive as a text node because of
    // xml:space.
    ASSERT_EQ(0, DonaFillElementXML(a, &c, 1, 0));
    ASSERT_NE(nullptr, c->children);
    EXPECT_EQ(XML_TEXT_NODE, c->children->type);
    char buf[32];
    ASSERT_EQ(0, LlegeixTextXPathXML(a, buf, sizeof buf, "b", 0));
    // The ends are trimmed but the space between x and y stays.
    EXPECT_STREQ("x y", buf);
}

TEST_F(XmlDocumentTest, RootAndElementChildren)
{
    DocumentObert d;
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, nullptr, "<a><!--c--><b/>t<c/></a>", nullptr, 0));
    xmlNodePtr e = nullptr;
    // Only elements are counted: the comment and the text t are skipped, so b is 0 and c is 1.
    ASSERT_EQ(0, DonaFillElementXML(d.doc.element_arrel, &e, 1, 0));
    char nom[16];
    LlegeixNomNodeXML(e, nom, sizeof nom);
    EXPECT_STREQ("c", nom);
    EXPECT_EQ(1, DonaFillElementXML(d.doc.element_arrel, &e, 2, 0));
    // A position past the last element also clears the pointer, which still held c from the call
    // before.
    EXPECT_EQ(nullptr, e);
    EXPECT_TRUE(Caixes().empty());
    // The return value is the same with or without the flag; the flag only adds the box.
    EXPECT_EQ(1, DonaFillElementXML(d.doc.element_arrel, &e, 2, XML_MOSTRA_CONTINGUT));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Estructura_XML_no_esperat) + "\n" +
                  Msg(msg_general::Contingut_elem_s_incorrecte, ""),
              Caixes()[0]);

    KxGravadoraBuida();
    xmlNodePtr arrel = nullptr;
    // A null document has its own code, 3, and with XML_MOSTRA_ERRORS its own message.
    EXPECT_EQ(3, DonaElementArrelXML(nullptr, &arrel, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(3, DonaElementArrelXML(nullptr, &arrel, XML_MOSTRA_ERRORS));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_detectat_suport_XML_en_aquest_PC) + " " +
                  Msg(msg_general::Per_tenir_XML_cal_IE5_o_MDAC_25),
              Caixes()[0]);
}

TEST_F(XmlDocumentTest, ClosingIsSafeOnAnyRecord)
{
    TancaDocumentXML(nullptr);
    DOCUMENT_XML doc;
    // A record that was never opened has to be initialised before closing, since the close reads
    // its fields.
    InicialitzaDocXML(&doc);
    TancaDocumentXML(&doc);
    ASSERT_EQ(0, ObreDocumentXML(&doc, Fixture("capes.xml").c_str(), nullptr, nullptr, 0));
    EXPECT_NE(nullptr, doc.nom_fitxer);
    TancaDocumentXML(&doc);
    // The second close finds the fields already cleared by the first and has nothing left to free.
    TancaDocumentXML(&doc);
    EXPECT_EQ(nullptr, doc.document);
    EXPECT_EQ(nullptr, doc.nom_fitxer);
    EXPECT_EQ(0u, doc.esborrar_en_tancar);
    // The fixture is never the layer's to delete.
    EXPECT_TRUE(fs::exists(FixturesXML() / "capes.xml"));
}

TEST_F(XmlDocumentTest, UrlThatCannotBeFetchedReportsTheUrlAndLeavesNoFile)
{
    const char *url = "http://127.0.0.1:9/no/hi/es.xml";
    DOCUMENT_XML doc;
    EXPECT_EQ(1, ObreDocumentXML(&doc, url, nullptr, nullptr, 0));
    // The internet layer tells what failed; the open then names the URL.
    ASSERT_FALSE(Caixes().empty());
    // Other boxes may come before, so only the last one is compared; the check above keeps back()
    // from being called on an empty list.
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, url), Caixes().back());
    // Nothing of the failed transfer may remain in the temporary folder, and the record holds no
    // file name to delete later.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(nullptr, doc.nom_fitxer);
    TancaDocumentXML(&doc);
}

TEST_F(XmlDocumentTest, SaveWritesTheDeclaredEncodingAndReadsBack)
{
    DocumentObert d;
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, Fixture("sld.xml").c_str(), nullptr, nullptr, 0));
    xmlNodePtr nom = nullptr;
    ASSERT_EQ(0, SeleccionaNodeXML(d.doc.element_arrel, &nom, "sld:NamedLayer[1]/sld:Name", 0));
    // Three kinds of character: \xED exists in ISO-8859-1 and is saved as one byte, & must be
    // escaped, and \x80 is the euro sign, which that encoding lacks, so it is saved as the
    // reference 8364, its Unicode number (0x20AC).
    ASSERT_EQ(0, EscriuTextNodeXML(nom, "cam\xED & \x80"));
    std::string desti = Privat("desat.sld");
    ASSERT_EQ(0, DesaDocumentXML(d.doc.document, desti.c_str()));
    std::string bytes = LlegeixBinari(dir / "desat.sld");
    EXPECT_EQ(0u, bytes.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<sld:StyledLayerDescriptor"));
    EXPECT_NE(std::string::npos, bytes.find("cam\xED &amp; &#8364;"));
    int estat = -1;
    Executa("xmllint --noout " + Cometes((dir / "desat.sld").string()) + " 2>&1", &estat);
    EXPECT_EQ(0, estat);
    // The file in place of an older one, and nothing else left in the folder.
    ASSERT_EQ(0, DesaDocumentXML(d.doc.document, desti.c_str()));
    // Counts only files directly in the folder, so tmp does not count. A working file left behind
    // by either save would make it 2.
    int fitxers = 0;
    for (auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) fitxers++;
    EXPECT_EQ(1, fitxers);

    DocumentObert relleg;
    ASSERT_EQ(0, ObreDocumentXML(&relleg.doc, desti.c_str(), nullptr, nullptr, 0));
    char buf[64];
    ASSERT_EQ(
        0, LlegeixTextXPathXML(relleg.doc.element_arrel, buf, sizeof buf, "sld:NamedLayer[1]/sld:Name", 0));
    // Reading back undoes both the escape and the numeric reference, giving the bytes that were
    // written into the node.
    EXPECT_STREQ("cam\xED & \x80", buf);

    // A null document, a null name and a folder that does not exist all give 1.
    EXPECT_EQ(1, DesaDocumentXML(nullptr, desti.c_str()));
    EXPECT_EQ(1, DesaDocumentXML(d.doc.document, nullptr));
    EXPECT_EQ(1, DesaDocumentXML(d.doc.document, Privat("no\\hi\\es\\x.xml").c_str()));
}

TEST_F(XmlDocumentTest, DocumentWithoutDeclarationIsSavedAsUtf8WithoutOne)
{
    DocumentObert d;
    ASSERT_EQ(0, ObreDocumentXML(&d.doc, nullptr, "<a>\xE9</a>", nullptr, 0));
    ASSERT_EQ(0, DesaDocumentXML(d.doc.document, Privat("u.xml").c_str()));
    // With no declaration to name an encoding the save uses UTF-8: \xE9 becomes the two bytes C3
    // A9. The line break at the end is added by the save.
    EXPECT_EQ("<a>\xC3\xA9</a>\n", LlegeixBinari(dir / "u.xml"));
}
} // namespace
} // namespace kxxml
