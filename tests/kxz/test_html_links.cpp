// Links of HTML pages: gathered and rewritten by the tag scanner; the copies read by Python's
// html.parser.
#include "kxz_references_fixture.h"

using namespace kxztest;

namespace
{
class EnllacosHTML : public ReferenciesKXZ
{
  protected:
    LLISTA_DEPENDENCIES llista{};

    void TearDown() override
    {
        AlliberaLlistaDependencies(&llista);
        ReferenciesKXZ::TearDown();
    }

    // The links of the five tags as html.parser sees them, "tag attribute=value" per line.
    std::string Enllacos(const std::string &windows)
    {
        return Python("from html.parser import HTMLParser\n"
                      "class P(HTMLParser):\n"
                      "    def handle_starttag(self, tag, attrs):\n"
                      "        noms = {'a': 'href', 'link': 'href', 'script': 'src', 'img': 'src', 'body': "
                      "'background'}\n"
                      "        for k, v in attrs:\n"
                      "            if noms.get(tag) == k: print(tag, k + '=' + v)\n"
                      "p = P()\n"
                      "p.feed(open(r'" +
                      Lloc(windows).string() + "', encoding='cp1252').read())\n");
    }

    std::vector<std::string> Llistats() const
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            v.push_back(llista.Noms[i]);
        return v;
    }
};

const char kPagina[] =
    "<html>\n"
    "<body background=\"img\\fons.gif\">\n"
    "<a href=photo.jpg>photo</a> <A HREF=\"dir\\map.htm\">map</a>\n"
    "<a href=\"file://C:/docs/a.htm\">docs</a>\n"
    "<a href=\"ftp://server/x.zip\">x</a><a href=\"javascript:go()\">go</a><a href=\"#top\">t</a>\n"
    "<!-- an old picture:\n"
    "<img src=\"old.jpg\">\n"
    "still the comment -->\n"
    "<img\n"
    "src=\"split.png\" alt=\"a > b\">\n"
    "<p title=\"<img src=no.jpg>\">text </p>   \n"
    "<script src=\"js\\s.js\"></script><link rel=stylesheet href=\"s.css\">\n"
    "<a href=\"missing.htm#x\">m</a>\n"
    "</body></html>";

TEST_F(EnllacosHTML, GatheringFollowsTheLocalLinks)
{
    Text("C:\\p\\index.htm", kPagina);
    for (const char *f : {"C:\\p\\img\\fons.gif", "C:\\p\\photo.jpg", "C:\\docs\\a.htm", "C:\\p\\old.jpg",
                          "C:\\p\\split.png", "C:\\p\\no.jpg", "C:\\p\\js\\s.js", "C:\\p\\s.css"})
        Text(f, "x");
    Text("C:\\p\\dir\\map.htm", "<img src=\"..\\photo.jpg\"><img src=\"m.png\">");
    Text("C:\\p\\dir\\m.png", "x");
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\p\\index.htm", -1, TIPUS_DEP_ALTRES));
    EXPECT_EQ((std::vector<std::string>{"C:\\p\\index.htm", "C:\\p\\img\\fons.gif", "C:\\p\\photo.jpg",
                                        "C:\\p\\dir\\map.htm", "C:\\p\\dir\\m.png", "C:\\docs\\a.htm",
                                        "C:\\p\\split.png", "C:\\p\\js\\s.js", "C:\\p\\s.css"}),
              Llistats());
    // Every link is a hyperlink of the page, whatever the kind of the file it names (the kind
    // names the role of the file for the page).
    ASSERT_EQ(7u, llista.nDependenciesFitxer[0]);
    std::vector<uint32_t> tipus;
    for (uint32_t k = 0; k < 7; ++k)
        tipus.push_back(llista.Dependencies[k].Tipus);
    EXPECT_EQ(std::vector<uint32_t>(7, TIPUS_DEP_HIPERVINCLE), tipus);
    EXPECT_EQ(2u, llista.nDependenciesFitxer[3]);
    // A missing linked file is no failure and shows nothing.
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(EnllacosHTML, CopyingRewritesTheLocalLinksAndKeepsTheRest)
{
    Text("C:\\work\\p\\index.htm", kPagina);
    for (const char *f :
         {"C:\\work\\p\\img\\fons.gif", "C:\\work\\p\\photo.jpg", "C:\\docs\\a.htm", "C:\\work\\p\\split.png",
          "C:\\work\\p\\dir\\map.htm", "C:\\work\\p\\js\\s.js", "C:\\work\\p\\s.css"})
        Text(f, "x");
    fs::create_directories(Lloc("C:\\out"));
    ASSERT_EQ(0,
              RecullFitxersDocument("C:\\out\\index.htm", "C:\\work\\p\\index.htm", "C:\\work\\p\\index.htm",
                                    "C:\\work", nullptr, nullptr, nullptr, ReubicaReferenciaEmpaquetant));
    EXPECT_EQ("body background=*p/img/fons.gif\n"
              "a href=*p/photo.jpg\n"
              "a href=*p/dir/map.htm\n"
              "a href=file://*../docs/a.htm\n"
              "a href=ftp://server/x.zip\n"
              "a href=javascript:go()\n"
              "a href=#top\n"
              "img src=*p/split.png\n"
              "script src=*p/js/s.js\n"
              "link href=*p/s.css\n"
              "a href=missing.htm#x\n",
              Enllacos("C:\\out\\index.htm"));
    const std::string copia = Llegeix("C:\\out\\index.htm");
    // The comment is copied as it was, across its three lines; a tag split over two lines keeps
    // its line end; a line's last blank gives way to the line end.
    EXPECT_NE(std::string::npos,
              copia.find("<!-- an old picture:\r\n<img src=\"old.jpg\">\r\nstill the comment -->\r\n"));
    EXPECT_NE(std::string::npos, copia.find("<img\r\nsrc=\"*p/split.png\" alt=\"a > b\">\r\n"));
    EXPECT_NE(std::string::npos, copia.find("<p title=\"<img src=no.jpg>\">text </p>  \r\n"));
    EXPECT_NE(std::string::npos, copia.find("<A href=\"*p/dir/map.htm\">"));
    // The last line had no line break and gets none.
    EXPECT_EQ("</body></html>", copia.substr(copia.size() - 14));
}

TEST_F(EnllacosHTML, UnpackingAPageBringsItsLinksToTheExtractedFiles)
{
    // A page packed against C:\work and unpacked in D:\u: its members are named by their stored
    // names in the location table.
    Text("D:\\u\\p\\index.htm", "<a href=\"*p/dir/map.htm#s2\">m</a>\n<img src=\"?C:/abs/x.png\">\n"
                                "<a href=\"*p/none.htm\">n</a>");
    Text("D:\\u\\p\\dir\\map.htm", "x");
    TAULA_UBICACIONS t{};
    t.n = 1;
    t.Claus = static_cast<char **>(calloc(1, sizeof(char *)));
    t.Valors = static_cast<char **>(calloc(1, sizeof(char *)));
    t.Claus[0] = strdup("p\\dir\\map.htm");
    t.Valors[0] = strdup("D:\\u\\p\\dir\\map.htm");
    ASSERT_EQ(0, ReescriuDocumentDesempaquetat("D:\\u\\p\\index.htm", &t, nullptr, nullptr, nullptr));
    AlliberaTaulaUbicacions(&t);
    EXPECT_EQ(
        "<a href=\"dir/map.htm#s2\">m</a>\r\n<img src=\"C:/abs/x.png\">\r\n<a href=\"p/none.htm\">n</a>",
        Llegeix("D:\\u\\p\\index.htm"));
}
} // namespace
