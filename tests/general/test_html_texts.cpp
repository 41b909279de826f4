// HTML entities, titles, line-break markers, plain text, tags, colours and canonical extensions.
#include "general/html_texts.h"

#include "test_xml_support.h"

#include <cstring>
#include <sstream>

namespace kxxml
{
namespace
{
class HtmlTextsTest : public XmlTest
{
};

TEST_F(HtmlTextsTest, EntityTableAgreesWithPythonsHtmlEntities)
{
    // Every name of HTML 4.01 for ISO 8859-1 with its code, as Python knows them.
    std::string sortida = Executa("/usr/bin/python3 -c \"import html.entities as h\n"
                                  "for c, n in sorted(h.codepoint2name.items()):\n"
                                  "    print(n, c)\"");
    std::istringstream in(sortida);
    std::string nom;
    int codi, vists = 0;
    while (in >> nom >> codi)
    {
        SCOPED_TRACE(nom);
        // The table is compared for codes 161 to 255 and the four ASCII names below. Code 160
        // (nbsp) falls outside on purpose: the function answers -1 for it, as checked after the
        // loop.
        if (codi < 161 || codi > 255)
        {
            if (nom == "quot" || nom == "amp" || nom == "lt" || nom == "gt")
            {
                EXPECT_EQ(codi, CodiEntitatHTML(nom.c_str()));
            }
            continue;
        }
        // Codes come back as signed char values: eacute, 233, is -23 and Uuml, 220, is -36. For
        // yuml, 255, that gives -1, the same value as for an unknown name.
        EXPECT_EQ(static_cast<signed char>(codi), CodiEntitatHTML(nom.c_str()));
        vists++;
    }
    // 161 to 255 inclusive is 95 codes. The count also makes the test fail if Python printed
    // nothing and the loop did not run.
    EXPECT_EQ(95, vists);
    EXPECT_EQ(39, CodiEntitatHTML("apos"));
    EXPECT_EQ(-1, CodiEntitatHTML("nbsp"));
    EXPECT_EQ(-23, CodiEntitatHTML("eacute"));
    EXPECT_EQ(-36, CodiEntitatHTML("Uuml"));
    EXPECT_EQ(65, CodiEntitatHTML("#65"));
    EXPECT_EQ(-1, CodiEntitatHTML("eacute "));
    EXPECT_EQ(-1, CodiEntitatHTML("#x41"));
    EXPECT_EQ(-1, CodiEntitatHTML("EACUTE"));
    EXPECT_EQ(-1, CodiEntitatHTML(nullptr));
}

TEST_F(HtmlTextsTest, EntitiesPutInPlace)
{
    char text[32] = "a \xE9";
    EXPECT_EQ(0, PosaEntitatsHTML(text, sizeof text));
    EXPECT_STREQ("a&nbsp;&eacute;", text);
    char petit[12] = "a \xE9";
    // "a&nbsp;" takes 7 characters; "&eacute;" would bring it to 15 plus the NUL, over the 12
    // given. The entity is left out whole, not cut in the middle, and the result is 1.
    EXPECT_EQ(1, PosaEntitatsHTML(petit, sizeof petit));
    EXPECT_STREQ("a&nbsp;", petit);
    char ascii[8] = "a<b>";
    EXPECT_EQ(0, PosaEntitatsHTML(ascii, sizeof ascii));
    EXPECT_STREQ("a<b>", ascii);
}

TEST_F(HtmlTextsTest, TitleOfAnHtmlFile)
{
    EscriuBinari(dir / "a.htm",
                 "<html>\n<head><TITLE>Mapa &eacute;s &nbsp;bo &amp; &yuml; &xx; &#65;</TITLE>\n</head>");
    EscriuBinari(dir / "b.htm", "<html><head><title>Primera\nsegona\ntercera</title></head>");
    EscriuBinari(dir / "c.htm", "<html><body>res</body></html>");
    char out[64];
    // The tag is found in capitals too. &nbsp; becomes a plain space, which gives the two spaces
    // before "bo", and both &yuml; and the unknown &xx; become an underscore.
    ASSERT_EQ(0, DonaTitolHTML(Privat("a.htm").c_str(), out, "def", sizeof out));
    EXPECT_STREQ("Mapa \xE9s  bo & _ _ A", out);
    ASSERT_EQ(0, DonaTitolHTML(Privat("b.htm").c_str(), out, "def", sizeof out));
    EXPECT_STREQ("Primera segona tercera", out);
    // With 12 bytes there is room for 11 characters: 8 of the title, "Primera ", and three dots
    // that mark the cut.
    ASSERT_EQ(0, DonaTitolHTML(Privat("b.htm").c_str(), out, "def", 12));
    EXPECT_STREQ("Primera ...", out);
    strcpy(out, "sense canvis");
    // The two failures differ: a file without a title returns 1 and leaves the buffer alone, while
    // a file that cannot be found returns 1 and puts the default there.
    EXPECT_EQ(1, DonaTitolHTML(Privat("c.htm").c_str(), out, "def", sizeof out));
    EXPECT_STREQ("sense canvis", out);
    EXPECT_EQ(1, DonaTitolHTML(Privat("absent.htm").c_str(), out, "def", sizeof out));
    EXPECT_STREQ("def", out);
}

TEST_F(HtmlTextsTest, LineBreakMarkersOfRelValues)
{
    char text[64] = "u <br REL>dos <BR rel>tres \\\"q\\\"";
    // The marker matches in any case and takes the blank before it along, so "u <br REL>dos" has
    // no trailing blank on its first line. A backslash before a quote is removed as well.
    EXPECT_STREQ("u\ndos\ntres \"q\"", ConverteixBrRELASaltLinia(text));
    char invers[64] = "u\ndos\n";
    EXPECT_STREQ("u <br REL>dos <br REL>", ConverteixSaltLiniaABrREL(invers, sizeof invers));
    // Never past the size: what does not fit is cut.
    char petit[24] = "a\nb\nc\nd";
    // The size passed is 16 although the buffer has 24. "a", a 9-character marker and "b" make 11;
    // a second marker would reach 20, so the text ends there.
    ConverteixSaltLiniaABrREL(petit, 16);
    EXPECT_STREQ("a <br REL>b", petit);
    EXPECT_LT(strlen(petit), 16u);
}

TEST_F(HtmlTextsTest, UnwrappingHtmlOrEscapingPlainText)
{
    char pagina[64] = "<HTML><pre>x < y</pre>\r\n</html>\n";
    // A page loses its html and pre wrapping and keeps the inner "<" as it is. Text without that
    // wrapping, as in the next case, is escaped in place instead, growing here from 11 to 18
    // characters, hence the size argument.
    EXPECT_EQ(0, DesembolcallaHTML(pagina, sizeof pagina));
    EXPECT_STREQ("x < y", pagina);
    char text[32] = "a & b ]]> c";
    EXPECT_EQ(0, DesembolcallaHTML(text, sizeof text));
    EXPECT_STREQ("a &amp; b ]]&gt; c", text);
}

TEST_F(HtmlTextsTest, HtmlAndXmlAsPlainText)
{
    // Without flags an opening p gives two line breaks, a br gives one and closing tags give none.
    // The row that starts with an XML declaration gets no break from its br. A "<" without its ">"
    // stays as text, and the flags add breaks after closing tags or list the attributes without
    // their quotes.
    struct CAS
    {
        const char *text;
        int flags;
        const char *esperat;
    } casos[] = {
        {"<p>Hello<br>world</p>", 0, "\r\n\r\nHello\r\nworld"},
        {"<P class=\"x\">a<BR />b", 0, "\r\n\r\na\r\nb"},
        {"<b>a</b><i>b</i>", HTML_TEXT_SALT_TANCAMENT, "a\r\nb\r\n"},
        {"<?xml version=\"1.0\"?>\r\n<a><br>x</a>", 0, "x"},
        {"a<b>>c", 0, "ac"},
        {"a<b", 0, "a<b"},
        {"a<", 0, "a<"},
        {"<a href=\"x.htm\" target=_top>t</a>", HTML_TEXT_ATRIBUTS | HTML_TEXT_SALT_ATRIBUT,
         "href=x.htm\r\ntarget=_top\r\nt"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        char buf[128];
        strcpy(buf, c.text);
        EXPECT_STREQ(c.esperat, ConverteixHTMLATextPla(buf, c.flags));
    }
}

TEST_F(HtmlTextsTest, AttributesOfATag)
{
    char text[64] = "x <IMG src=\"a>>b.png\" w=2> y";
    EXPECT_TRUE(ConteEtiqueta(text, "<img"));
    // A doubled ">>" inside a tag stands for one ">" of the attribute and does not end the tag.
    // The blank after the tag name is kept at the front of the result.
    EXPECT_STREQ(" src=\"a>b.png\" w=2", ExtreuAtributsEtiqueta(text, "<img"));
    char sense[16] = "<img src=a";
    EXPECT_FALSE(ConteEtiqueta(sense, "<img"));
    EXPECT_STREQ("", ExtreuAtributsEtiqueta(sense, "<img"));
    char altre[16] = "<a>";
    EXPECT_FALSE(ConteEtiqueta(altre, "<img"));
    EXPECT_STREQ("", ExtreuAtributsEtiqueta(altre, "<img"));
    // The final ">>" is read as an escaped ">", so this tag has no end and does not count.
    EXPECT_FALSE(ConteEtiqueta("<img a>>", "<img"));
}

TEST_F(HtmlTextsTest, ColoursByNameAndByHexText)
{
    // Every name of the table against the CSS 3 list of Python's webcolors.
    std::string sortida = Executa("/usr/bin/python3 -c \"import webcolors\n"
                                  "for n, h in sorted(webcolors.CSS3_NAMES_TO_HEX.items()):\n"
                                  "    print(n, h)\"");
    std::istringstream in(sortida);
    std::string nom, hex;
    int n = 0;
    while (in >> nom >> hex)
    {
        SCOPED_TRACE(nom);
        uint32_t color = 1;
        // Of the grey spellings the table has lightgrey alone, and for that colour it lacks the
        // "gray" form. These names must fail and set the colour to 0; it starts at 1 so that the
        // write can be seen.
        bool absent = nom == "rebeccapurple" || nom == "lightgray" ||
                      (nom.find("grey") != std::string::npos && nom != "lightgrey");
        if (absent)
        {
            EXPECT_EQ(1, ConverteixColorCSS(&color, nom.c_str()));
            EXPECT_EQ(0u, color);
            continue;
        }
        ASSERT_EQ(0, ConverteixColorCSS(&color, nom.c_str()));
        char text[8];
        FormataColorHTML(text, color);
        std::string esperat = nom == "darkseagreen" ? "#8FBC8B" : hex;
        for (char &c : esperat)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(esperat, text);
        n++;
    }
    // The CSS 3 list has 147 names; six "grey" forms and lightgray are absent from the table,
    // which leaves 140. rebeccapurple is skipped too if the installed Python module lists it.
    EXPECT_EQ(140, n);
    uint32_t color = 1;
    ASSERT_EQ(0, ConverteixColorCSS(&color, "AliceBlue"));
    // Red is in the low byte: AliceBlue is #F0F8FF in HTML and 0xFFF8F0 here. The last two digits
    // of an eight-digit text, checked below, do not change the colour.
    EXPECT_EQ(0xFFF8F0u, color);
    ASSERT_EQ(0, ConverteixColorCSS(&color, "#ff8000"));
    EXPECT_EQ(0x0080FFu, color);
    ASSERT_EQ(0, ConverteixColorCSS(&color, "#ff8000ff"));
    EXPECT_EQ(0x0080FFu, color);
    EXPECT_EQ(1, ConverteixColorCSS(&color, "#12"));
    EXPECT_EQ(0u, color);
    EXPECT_EQ(1, ConverteixColorCSS(&color, "#gg0000"));
    EXPECT_EQ(1, ConverteixColorCSS(&color, "blau"));
    EXPECT_EQ(255, ValorParellHex("fF"));
    EXPECT_EQ(-1, ValorParellHex("f"));
}

TEST_F(HtmlTextsTest, CanonicalExtensions)
{
    // One leading dot is optional, two are not accepted, and case is ignored. Names with an inner
    // dot, such as "I.rel", come back without a leading one; unknown, empty and null inputs give
    // an empty text.
    struct CAS
    {
        const char *text;
        const char *esperat;
    } casos[] = {
        {"JPEG", ".jpeg"},   {".jpeg", ".jpeg"}, {"jpeg", ".jpeg"}, {"i.rel", "I.rel"},
        {".i.rel", "I.rel"}, {"xyz", ""},        {"..jpeg", ""},    {"TIF", ".tif"},
        {"accdb", ".accdb"}, {"2.REL", "2.rel"}, {"", ""},
    };
    for (const CAS &c : casos)
        EXPECT_STREQ(c.esperat, DonaExtensioCanonica(c.text)) << c.text;
    EXPECT_STREQ("", DonaExtensioCanonica(nullptr));
}
} // namespace
} // namespace kxxml
