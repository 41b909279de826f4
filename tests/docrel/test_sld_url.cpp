// A style document named by a URL: fetched from a local HTTP server like the file it serves,
// and only over http or https.
#include "sld_fixture.h"

#include "helpers/local_servers.h"

#include "general/internet.h"
#include "general/internet_transfer.h"
#include "messages/general.h"

using namespace kxsld;

namespace
{
// Adds a running HTTP server and the local internet set-up to the style import fixture. They are
// undone in reverse order, so the server, whose script and folders lie under dir, stops before the
// base class's TearDown runs.
class SldURL : public SldTest
{
  protected:
    kxsuport::ServidorLocal http;

    void SetUp() override
    {
        SldTest::SetUp();
        kxsuport::PreparaInternetLocal();
    }

    void TearDown() override
    {
        http.Atura();
        kxsuport::ReiniciaInternetLocal();
        SldTest::TearDown();
    }
};

TEST_F(SldURL, AStyleFromALocalServerImportsLikeTheFile)
{
    fs::create_directories(dir / "www");
    fs::copy_file(fs::path(KX_TEST_DATA) / "sld" / "estils_prefix.sld", dir / "www" / "estils.sld");
    ASSERT_TRUE(http.Inicia(dir / "servidor.py", kxsuport::kServidorHttp,
                            {(dir / "www").string(), (dir / "log").string()}));
    std::string url = http.Url("/files/estils.sld");

    PreparaREL("parceles", 'P');
    ASSERT_EQ(0, Importa(".pol", "parceles", url));
    EXPECT_TRUE(Caixes().empty());
    // The first import's results are held in memory because the second one writes the same file
    // names.
    std::vector<std::string> remot = ClausColorText("parcelesP.rel");
    std::string taula = Llegeix("parceles_DI.dbf");

    PreparaREL("parceles", 'P');
    // With the table removed, the second comparison can't read the one left by the import from the
    // server.
    fs::remove(dir / "parceles_DI.dbf");
    ASSERT_EQ(0, Importa(".pol", "parceles", CopiaSLD("estils_prefix.sld")));
    // Two empty lists would compare equal, so the remote one must hold something first.
    EXPECT_FALSE(remot.empty());
    EXPECT_EQ(ClausColorText("parcelesP.rel"), remot);
    // Same records; only the header's date could differ.
    ASSERT_EQ(Llegeix("parceles_DI.dbf").size(), taula.size());
    // A dBASE header keeps its last-update date within its first 32 bytes; what follows is the
    // field descriptors and the records. The size check above also protects the comparison from a
    // record count that differs.
    EXPECT_EQ(Llegeix("parceles_DI.dbf").substr(32), taula.substr(32));
    // The temporary copy is gone.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // A missing document on the server: the open fails with the URL.
    KxGravadoraBuida();
    std::string absent = http.Url("/files/absent.sld");
    EXPECT_EQ(1, Importa(".pol", "parceles", absent));
    EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, absent.c_str())}),
              Caixes());
}

TEST_F(SldURL, AnEntityOnAServerIsNotFetched)
{
    fs::create_directories(dir / "www");
    std::ofstream(dir / "www" / "ent.txt") << "REMOTE";
    ASSERT_TRUE(http.Inicia(dir / "servidor.py", kxsuport::kServidorHttp,
                            {(dir / "www").string(), (dir / "log").string()}));
    std::string url = http.Url("/files/ent.txt");
    // The entity points at a running server and is used as the filter's literal, so resolving it
    // would leave both a request in the log and REMOTE in the table.
    std::string sld = EscriuSLD(
        "e.sld",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE StyledLayerDescriptor [<!ENTITY ext SYSTEM \"" + url +
            "\">]>\n<StyledLayerDescriptor "
            "xmlns:ogc=\"http://www.opengis.net/ogc\"><NamedLayer><Name>capa</Name>"
            "<UserStyle><FeatureTypeStyle><Rule><ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>T"
            "</ogc:PropertyName><ogc:Literal>&ext;</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>"
            "<LineSymbolizer><Stroke><CssParameter name=\"stroke\">red</CssParameter></Stroke>"
            "</LineSymbolizer></Rule></FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>");
    PreparaREL("capa", 'A');
    EXPECT_EQ(0, Importa(".arc", "capa", sld));
    // A log that is absent and one that is empty both count as no request.
    EXPECT_FALSE(fs::exists(dir / "log") && fs::file_size(dir / "log") > 0);
    EXPECT_EQ(std::string::npos, Llegeix("capa_DC.dbf").find("REMOTE"));
}

TEST_F(SldURL, OtherSchemesAreRefused)
{
    PreparaREL("capa", 'A');
    // The last address has no scheme at all, yet it gets the same message as ftp and gopher
    // instead of being opened as a file name.
    for (const char *url :
         {"ftp://127.0.0.1/estil.sld", "gopher://127.0.0.1/estil.sld", "www.example.com/estil.sld"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, Importa(".arc", "capa", url)) << url;
        EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::Adreca_s_no_http_https, url)}),
                  Caixes())
            << url;
    }
}
} // namespace
