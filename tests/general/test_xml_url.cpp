// Documents named by a URL: read from a temporary copy fetched from a local HTTP server.
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "general/xml_text.h"

#include "test_internet_support.h"
#include "messages/general.h"

namespace kxinet
{
namespace
{
// The XML state is reset inside the base fixture's life, after its SetUp and before its TearDown,
// so each test starts from a clean state and leaves none to the next.
class XmlUrlTest : public InternetTest
{
  protected:
    void SetUp() override
    {
        InternetTest::SetUp();
        ReiniciaXML();
    }
    void TearDown() override
    {
        ReiniciaXML();
        InternetTest::TearDown();
    }
};

TEST_F(XmlUrlTest, DocumentOfAUrlIsReadFromATemporaryCopyDeletedAtClose)
{
    Escriu(arrel_http / "capes.xml", "<?xml version=\"1.0\"?><capes><capa>Rius</capa></capes>");
    IniciaHttp();
    DOCUMENT_XML doc;
    std::string url = Url("/files/capes.xml");
    ASSERT_EQ(0, ObreDocumentXML(&doc, url.c_str(), nullptr, nullptr, 1));
    ASSERT_NE(nullptr, doc.nom_fitxer);
    EXPECT_EQ(1u, doc.esborrar_en_tancar);
    std::string copia;
    // The document holds a Windows path, so it is turned into a POSIX one for the file checks. The
    // copy in `copia` is needed because the name is used again after the close.
    ASSERT_TRUE(KxRutaAPosix(doc.nom_fitxer, copia));
    EXPECT_TRUE(fs::exists(copia));
    EXPECT_EQ(".xml", fs::path(copia).extension().string());
    // Position 0 means that the name starts with "GC"; a "GC" further on, or none at all, fails.
    EXPECT_EQ(0u, fs::path(copia).filename().string().find("GC"));
    char buf[32];
    ASSERT_EQ(0, LlegeixTextXPathXML(doc.element_arrel, buf, sizeof buf, "capa", 0));
    EXPECT_STREQ("Rius", buf);
    TancaDocumentXML(&doc);
    EXPECT_FALSE(fs::exists(copia));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(TEMPS_ESPERA_DESCARREGA_XML_INICIAL, TempsEsperaDescarregaXML);

    char *text = nullptr;
    ASSERT_EQ(0, DonaTextDocumentXML(&text, url.c_str(), 0));
    // The text is not the served bytes: a CR LF follows the declaration and the root element,
    // though the file written above has no line ends. The caller owns the buffer and releases it
    // with free.
    EXPECT_STREQ("<?xml version=\"1.0\"?>\r\n<capes><capa>Rius</capa></capes>\r\n", text);
    free(text);
}

TEST_F(XmlUrlTest, RefusedUrlReportsTheUrlAndLeavesNoTemporaryFile)
{
    IniciaHttp();
    std::string url = Url("/status/404");
    DOCUMENT_XML doc;
    EXPECT_EQ(1, ObreDocumentXML(&doc, url.c_str(), nullptr, nullptr, 0));
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    // The expected text is the message with the two characters of its "%s" replaced by the URL.
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s).replace(Msg(msg_general::No_puc_obrir_s).find("%s"), 2, url),
              caixes.back());
    EXPECT_EQ(nullptr, doc.nom_fitxer);
    EXPECT_EQ(0u, doc.esborrar_en_tancar);
    // Closing after a failed open is part of the test: the temporary folder must be empty
    // afterwards.
    TancaDocumentXML(&doc);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}
} // namespace
} // namespace kxinet
