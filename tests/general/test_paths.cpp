/*
 * Drives the path functions with Windows-style text and compares what they return, what they leave
 * in the caller's buffer and which message boxes they raise. Most tests walk a table of inputs and
 * expected answers, and three of them also ask Python's ntpath the same questions, so that the
 * tables are not the sole judge. The later tests need real files: they make them under q, which
 * the functions see as drive Q:, and look at the disk again after the call. Name counters, the
 * temporary folder and the current folder are state kept between calls, so inside those tests the
 * order of the calls is part of the expectation.
 */
#include "files_support.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/paths.h"
#include "win32/files.h"
#include "messages/general.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxfitxers;

namespace
{
// Adds nothing to FitxersTest; it gives these tests a suite name of their own, and googletest
// builds a new fixture object for each of them.
class CamisTest : public FitxersTest
{
};

// Building a std::string from a null pointer is undefined, so null becomes a visible text. No
// table expects "(null)", so an unexpected null shows up as an ordinary mismatch with its row
// named.
std::string Text(const char *p)
{
    return p ? std::string(p) : std::string("(null)");
}

// ntpath's answers for a list of expressions, one a line.
std::vector<std::string> Ntpath(const std::vector<std::string> &expressions)
{
    // All the expressions go into one program, so Python starts once for each list. Answer k
    // belongs to expression k only while each result prints as a single line.
    std::string programa = "import ntpath\n";
    for (const std::string &e : expressions)
        programa += "print(" + e + ")\n";
    std::istringstream sortida(Python(programa));
    std::vector<std::string> r;
    for (std::string linia; std::getline(sortida, linia);)
        r.push_back(linia);
    return r;
}
} // namespace

TEST_F(CamisTest, NamePartsOfAPath)
{
    // The columns are the path, its last name, the path without extension, the folder, and the
    // folder without its final separator. The last two differ at a root: "C:\roads.arc" gives
    // "C:\" and "C:", and a UNC share keeps its separator in the first and loses it in the second.
    // Both slashes and the drive colon end a folder part, and the dot of "a/b.d\c" lies in a
    // folder, so nothing is removed there as an extension.
    struct Cas
    {
        const char *cami, *nom, *sense_ext, *directori, *sense_sep;
    } casos[] = {
        {"C:\\data\\roads.arc", "roads.arc", "C:\\data\\roads", "C:\\data", "C:\\data"},
        {"C:\\roads.arc", "roads.arc", "C:\\roads", "C:\\", "C:"},
        {"C:roads.arc", "roads.arc", "C:roads", "C:", "C:"},
        {"C:\\data\\", "", "C:\\data\\", "C:\\data", "C:\\data"},
        {"\\\\srv\\share\\x.arc", "x.arc", "\\\\srv\\share\\x", "\\\\srv\\share\\", "\\\\srv\\share"},
        {"\\\\srv\\share", "share", "\\\\srv\\share", "\\\\srv\\share\\", "\\\\srv\\share"},
        {"roads.arc", "roads.arc", "roads", "", ""},
        {"\\x.arc", "x.arc", "\\x", "\\", ""},
        {"a/b.d\\c", "c", "a/b.d\\c", "a/b.d", "a/b.d"},
        {"C:\\d\\f.tar.gz", "f.tar.gz", "C:\\d\\f.tar", "C:\\d", "C:\\d"},
    };
    for (const Cas &c : casos)
    {
        // Each result is compared before the next call is made, so the loop asks nothing about how
        // long a returned text stays valid.
        EXPECT_STREQ(DonaNomFitxerDeCami(c.cami), c.nom) << c.cami;
        EXPECT_STREQ(DonaCamiSenseExtensio(c.cami), c.sense_ext) << c.cami;
        EXPECT_STREQ(DonaDirectoriDeCami(c.cami), c.directori) << c.cami;
        EXPECT_STREQ(DonaDirectoriSenseSeparador(c.cami), c.sense_sep) << c.cami;
    }
    // Six bytes hold five characters and the terminator: "roads" fits exactly, while the folder
    // "C:\data" is cut to "C:\da".
    char petit[6];
    EXPECT_STREQ(CopiaNomFitxerDeCami(petit, sizeof petit, "C:\\roads.arc"), "roads");
    // A null path gives null but still empties the buffer; the next check would find the "roads"
    // of the previous call otherwise.
    EXPECT_EQ(CopiaNomFitxerDeCami(petit, sizeof petit, nullptr), nullptr);
    EXPECT_STREQ(petit, "");
    EXPECT_STREQ(CopiaDirectoriDeCami(petit, sizeof petit, "C:\\data\\x"), "C:\\da");
    // A UNC path that does not fit with its separator is copied cut.
    EXPECT_STREQ(CopiaDirectoriDeCami(petit, sizeof petit, "\\\\s\\h\\x"), "\\\\s\\h");
    // The name comes back in a heap block that the caller frees.
    char *nom = treu_adreca("C:\\a\\b.txt");
    EXPECT_STREQ(nom, "b.txt");
    free(nom);
}

TEST_F(CamisTest, Extensions)
{
    char ext[8];
    // The size counts the terminator, so "jpeg" needs five bytes. With 4 the answer is an empty
    // text, not a cut "jpe" that could pass for another extension.
    EXPECT_STREQ(DonaExtensio(ext, 4, "a.jpeg"), "");
    EXPECT_STREQ(DonaExtensio(ext, 6, "a.jpeg"), "jpeg");
    // A dot before the last separator belongs to a folder name, so this path has no extension.
    EXPECT_STREQ(DonaExtensio(ext, 6, "a.b\\c"), "");
    EXPECT_STREQ(DonaExtensio(ext, 6, "c"), "");
    // A null path and a buffer of size zero both give null, which keeps them apart from the empty
    // text of a path without extension.
    EXPECT_EQ(DonaExtensio(ext, 6, nullptr), nullptr);
    EXPECT_EQ(DonaExtensio(ext, 0, "a.b"), nullptr);
    // Three letters are accepted and four give an empty text; nothing is cut to fit.
    EXPECT_STREQ(DonaExtensioCurta("x.img"), "img");
    EXPECT_STREQ(DonaExtensioCurta("x.jpeg"), "");
    // The part from "#" on is not counted in the extension. Unlike DonaExtensio, this function
    // does cut a long one: "abcdefg" comes back as its first five letters.
    EXPECT_STREQ(DonaExtensioHipervincle("page.html#top"), "html");
    EXPECT_STREQ(DonaExtensioHipervincle("x.abcdefg"), "abcde");
    EXPECT_STREQ(DonaExtensioHipervincle("x.y/z"), "");

    // The extension may come bare, with its dot, or with letters before the dot. "rel" gets a dot
    // added, while "I.rel" is joined as it is and gives "C:\xI.rel". An extension already there is
    // recognised without regard to case and kept as written, a blank one adds nothing, and a
    // different one is not replaced: "x.img" becomes "x.img.rel".
    struct Cas
    {
        const char *cami, *extensio, *esperat;
    } afegeix[] = {
        {"C:\\x", ".rel", "C:\\x.rel"},        {"C:\\x.REL", "rel", "C:\\x.REL"},
        {"C:\\x", "I.rel", "C:\\xI.rel"},      {"C:\\x", "  ", "C:\\x"},
        {"C:\\x.img", "rel", "C:\\x.img.rel"},
    };
    for (const Cas &c : afegeix)
    {
        // A writable copy for each row: a literal must not be modified, and the result can be
        // longer than the text that went in, so the buffer has the full path size.
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        EXPECT_STREQ(AfegeixExtensioSiCal(buf, c.extensio), c.esperat) << c.cami << " " << c.extensio;
    }
    // Here the old extension goes away together with its dot before the new ending is joined, so
    // "a.img" with "I.rel" gives "aI.rel". A name without extension just gains one, and the dot in
    // the folder "d.x" is left alone.
    Cas canvia[] = {{"a.img", "rel", "a.rel"},
                    {"a.img", ".rel", "a.rel"},
                    {"a.img", "I.rel", "aI.rel"},
                    {"a", "txt", "a.txt"},
                    {"d.x\\a", "txt", "d.x\\a.txt"}};
    for (const Cas &c : canvia)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        EXPECT_STREQ(CanviaExtensio(buf, c.extensio), c.esperat) << c.cami;
    }
    // The filter is a run of zero-terminated pieces closed by an empty one, so it has to be an
    // array with inner zeros and cannot pass through functions that stop at the first zero. The
    // last piece has its pattern in quotes inside the description.
    const char filtre[] = "Images (*.img)\0*.img;*.bmp\0Text \"*.TXT2\"\0\0";
    // The middle column plays no part in this table. "x.BMP" and "x.txt2" keep their extensions
    // although the filter writes them in the other case, and "x.txt2" is matched by the quoted
    // pattern alone. "x.doc" matches nothing and loses its ending.
    Cas filtres[] = {{"x.img", "", "x.img"},
                     {"x.BMP", "", "x.BMP"},
                     {"x.doc", "", "x"},
                     {"x.txt2", "", "x.txt2"},
                     {"x", "", "x"}};
    for (const Cas &c : filtres)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        EXPECT_STREQ(TreuExtensioSiNoFiltre(buf, filtre), c.esperat) << c.cami;
    }
}

TEST_F(CamisTest, RootsSeparatorsAndQuotes)
{
    // The answer has three values: 1 for a root, 2 for a drive without separator, 0 for anything
    // else. The empty text counts as a root. A UNC share is a root without its final separator and
    // not with it, the reverse of a drive, where "C:\" gives 1 and "C:" gives 2.
    struct Arrel
    {
        const char *cami;
        int esperat;
    } arrels[] = {{"", 1},          {"\\", 1},
                  {"/", 1},         {"C:\\", 1},
                  {"C:/", 1},       {"ab\\", 1},
                  {"C:", 2},        {"\\\\srv\\share", 1},
                  {"\\\\a\\b", 1},  {"\\\\srv\\share\\", 0},
                  {"\\\\srv\\", 0}, {"C:\\x", 0},
                  {"abc", 0}};
    for (const Arrel &a : arrels)
        EXPECT_EQ(EsArrelCami(a.cami), a.esperat) << a.cami;

    char buf[MIDA_CAMI];
    // The root comes back without a final separator, for a drive as for a UNC share.
    EXPECT_STREQ(DonaArrelCami(buf, "C:\\x"), "C:");
    EXPECT_STREQ(DonaArrelCami(buf, "\\\\srv\\share\\x"), "\\\\srv\\share");
    // Without a root the answer is not written into buf, so a caller has to use the returned
    // pointer and not the buffer it passed.
    EXPECT_STREQ(DonaArrelCami(buf, "x"), "");
    EXPECT_NE(DonaArrelCami(buf, "x"), buf); // a static empty text
    EXPECT_EQ(DonaArrelCami(buf, nullptr), nullptr);
    // A server name alone is no UNC root; the share is needed too.
    EXPECT_STREQ(DonaArrelUNC(buf, "\\\\srv\\"), "");
    EXPECT_STREQ(DonaArrelUNC(buf, "\\\\srv\\share"), "\\\\srv\\share");
    strcpy(buf, "\\\\s\\sh");
    // Source and destination may be the same buffer. The result tells whether a separator was
    // added: 1 for the bare share here, 0 for the longer path below, which is still copied to the
    // destination.
    EXPECT_EQ(CompletaArrelUNC(buf, buf), 1);
    EXPECT_STREQ(buf, "\\\\s\\sh\\");
    char altre[MIDA_CAMI];
    EXPECT_EQ(CompletaArrelUNC(altre, "\\\\s\\sh\\x"), 0);
    EXPECT_STREQ(altre, "\\\\s\\sh\\x");
    EXPECT_EQ(TreuSeparadorArrelUNC(altre, "\\\\s\\sh\\"), 1);
    EXPECT_STREQ(altre, "\\\\s\\sh");
    // The second argument is the answer for a path that has no separator. Here it loses to the "/"
    // that comes first in the path, although a backslash follows.
    EXPECT_EQ(DonaSeparadorCami("a/b\\c", '\\'), '/');
    EXPECT_EQ(DonaSeparadorCami("abc", '|'), '|');

    // The separator a path already uses decides what counts as final. "a/b\" uses "/", so its last
    // backslash is not removed, and adding a separator gives "a/b\/". "C:\" keeps its separator on
    // removal, since "C:" would mean the current folder of the drive.
    struct Sep
    {
        const char *cami, *treu, *posa;
    } seps[] = {{"C:\\a\\", "C:\\a", "C:\\a\\"},
                {"C:\\", "C:\\", "C:\\"},
                {"a/b/", "a/b", "a/b/"},
                {"a/b\\", "a/b\\", "a/b\\/"},
                {"C:\\a", "C:\\a", "C:\\a\\"}};
    for (const Sep &s : seps)
    {
        strcpy(buf, s.cami);
        EXPECT_STREQ(TreuSeparadorFinal(buf), s.treu) << s.cami;
        // Loaded again so that the second function starts from the row's text and not from what
        // the first left in the buffer.
        strcpy(buf, s.cami);
        EXPECT_STREQ(PosaSeparadorFinal(buf), s.posa) << s.cami;
    }
    strcpy(buf, "a/b\\c");
    EXPECT_STREQ(PosaSeparadorsWindows(buf), "a\\b\\c");
    EXPECT_STREQ(PosaSeparadorsURL(buf), "a/b/c");

    strcpy(buf, "  C:\\Program Files\\x  ");
    // Outer blanks are trimmed first, and quotes are added only if a blank remains inside. The
    // call after this one works on the quoted text and must not quote it twice; " ab " has no
    // inner blank and is just trimmed.
    EXPECT_STREQ(PosaCometesSiCal(buf), "\"C:\\Program Files\\x\"");
    EXPECT_STREQ(PosaCometesSiCal(buf), "\"C:\\Program Files\\x\"");
    strcpy(buf, " ab ");
    EXPECT_STREQ(PosaCometesSiCal(buf), "ab");
    char *heap = strdup("a b");
    // The quotes need two bytes more than the block has, so the function takes the address of the
    // pointer, and the block to free is the one the pointer holds after the call.
    EXPECT_STREQ(PosaCometesSiCalHeap(&heap), "\"a b\"");
    free(heap);
    // All three quotes go, the one in the middle as well as the outer pair.
    strcpy(buf, "\"a\" b\"");
    EXPECT_STREQ(TreuCometes(buf), "a b");
}

TEST_F(CamisTest, CharactersNamesAndUrls)
{
    // The last two are control characters, refused like the punctuation; on failure each character
    // is printed as a number because these have no visible form.
    for (char c : std::string("\\/:*?\"<>|\x01\x1F"))
        EXPECT_FALSE(EsCaracterNomFitxer(c)) << int(c);
    // Where char is signed this byte is negative, so a plain comparison with 32 would wrongly take
    // an accented letter for a control character.
    EXPECT_TRUE(EsCaracterNomFitxer('\xE0'));
    // The three functions differ in what they let through: a pattern may hold wildcards but no
    // colon, and a whole path may hold colons and separators but still no "|".
    EXPECT_TRUE(EsCaracterNomPatro('*'));
    EXPECT_TRUE(EsCaracterNomPatro('?'));
    EXPECT_FALSE(EsCaracterNomPatro(':'));
    EXPECT_TRUE(EsCaracterCami(':'));
    EXPECT_TRUE(EsCaracterCami('\\'));
    EXPECT_FALSE(EsCaracterCami('|'));

    // The device name is looked for in the last component without its extension and without regard
    // to case. It has to match whole: "console" merely begins with CON, and "com10" with COM1.
    EXPECT_EQ(EsNomDispositiuReservat("C:\\tmp\\CON.txt"), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "File name C:\\tmp\\CON.txt\nis a device reserved name. Use a different name.");
    EXPECT_EQ(EsNomDispositiuReservat("lpt1"), 1);
    EXPECT_EQ(EsNomDispositiuReservat("C:\\console.txt"), 0);
    EXPECT_EQ(EsNomDispositiuReservat("com10.txt"), 0);
    EXPECT_TRUE(EsNomFitxerValid("mapa.rel"));
    EXPECT_FALSE(EsNomFitxerValid("a?.rel"));
    EXPECT_FALSE(EsNomFitxerValid("aux.rel"));

    struct Url
    {
        const char *text;
        int estret, ampli;
    } urls[] = {{"http://x", 5, 5},
                {"HTTPS://x", 6, 6},
                {"www.keraxon.cat", 0, 4},
                {"joan@keraxon.cat", 0, -1},
                {"joan @keraxon.cat", 0, 0},
                {"ecwp://s/i.ecw", 5, 5},
                {"C:\\x", 0, 0},
                {"nom@servidor", 0, 0}};
    for (const Url &u : urls)
    {
        EXPECT_EQ(EsURL(u.text, false), u.estret) << u.text;
        EXPECT_EQ(EsURL(u.text, true), u.ampli) << u.text;
    }
    // A drive letter is enough, even in "C:x", which still depends on the current folder of that
    // drive. "\x" lacks a drive and does not count.
    EXPECT_TRUE(EsCamiAbsolut("C:x"));
    EXPECT_TRUE(EsCamiAbsolut("\\\\s"));
    EXPECT_FALSE(EsCamiAbsolut("\\x"));
    EXPECT_FALSE(EsCamiAbsolut("x"));
    EXPECT_FALSE(EsCamiAbsolut(nullptr));
    // Blanks at the ends are not counted, the same view that PosaCometesSiCal takes.
    EXPECT_TRUE(TeEspais(" a b "));
    EXPECT_FALSE(TeEspais("  ab  "));
    // Each component may have up to eight characters, one dot and three more. The refused rows
    // break this with a blank and a long name, a second dot, nine letters, and a four-letter
    // extension. Server and share names are exempt from the limit.
    EXPECT_TRUE(EsNomMSDOS("C:\\DADES\\ROADS.ARC"));
    EXPECT_FALSE(EsNomMSDOS("C:\\dades llargues\\x"));
    EXPECT_FALSE(EsNomMSDOS("C:\\A.B.C"));
    EXPECT_FALSE(EsNomMSDOS("C:\\ABCDEFGHI"));
    EXPECT_FALSE(EsNomMSDOS("C:\\A.ABCD"));
    EXPECT_TRUE(EsNomMSDOS("\\\\servidor_llarg\\recurs_llarg\\X.TXT"));
}

TEST_F(CamisTest, ResolvingAgainstABase)
{
    // Three dots climb two levels, so "...\x" leads from "C:\a\b" to "C:\x". "C:x" is joined to a
    // base on the same drive, while "D:x" stays as it is because the base says nothing about drive
    // D. "\x" keeps just the root of the base, which for a UNC base is server and share. With
    // normalitza false the dots remain in the joined text.
    struct Cas
    {
        const char *base, *cami;
        bool normalitza;
        const char *esperat;
    } casos[] = {
        {"C:\\a\\b", "x.txt", true, "C:\\a\\b\\x.txt"},
        {"C:\\a\\b", "\\x", true, "C:\\x"},
        {"C:\\a\\b", "..\\x", true, "C:\\a\\x"},
        {"C:\\a\\b", "...\\x", true, "C:\\x"},
        {"C:\\a\\b", ".", true, "C:\\a\\b"},
        {"C:\\a\\b", "D:\\x", true, "D:\\x"},
        {"C:\\a\\b", "C:x", true, "C:\\a\\b\\x"},
        {"C:\\a\\b", "D:x", true, "D:x"},
        {"C:\\a\\b", "\\", true, "C:\\"},
        {"C:\\a\\b", ".\\.\\x", true, "C:\\a\\b\\x"},
        {"C:\\a\\b", "..\\x", false, "C:\\a\\b\\..\\x"},
        {"C:\\a\\b", ".profile", true, "C:\\a\\b\\.profile"},
        {"C:\\a\\b\\", "x", true, "C:\\a\\b\\x"},
        {"C:\\a", "..\\..\\x", true, "x"},
        {"C:\\a\\b", "..\\..\\x", true, "C:\\x"},
        {"C:\\", "..\\x", true, "C:\\..\\x"},
        {"C:", "x", true, "C:x"},
        {"\\\\srv\\sh\\d", "\\x", true, "\\\\srv\\sh\\x"},
        {"\\\\srv\\sh\\d", "\\", true, "\\\\srv\\sh"},
        {"\\\\srv\\sh\\d", "..\\x", true, "\\\\srv\\sh\\x"},
        {"\\\\srv\\sh\\d", "\\\\o\\s\\x", true, "\\\\o\\s\\x"},
        {"a/b", "x", true, "a/b/x"},
        {"", "x", true, "x"},
    };
    for (const Cas &c : casos)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        EXPECT_EQ(Text(ResolCamiRelatiu(c.base, buf, c.normalitza)), c.esperat) << c.base << " + " << c.cami;
    }
    // Checked before the refused name below, so the one box counted there can come from that call
    // alone.
    EXPECT_TRUE(Caixes().empty());
    char buf[MIDA_CAMI] = "<mapa>";
    EXPECT_EQ(ResolCamiRelatiu("C:\\a\\b", buf, true), nullptr);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "This program cannot consider '<mapa>' as a valid file name.");
    // A URL keeps its prefix out of the resolution.
    strcpy(buf, "http://servidor/x");
    EXPECT_STREQ(ResolCamiRelatiu("C:\\a", buf, true), "//servidor/x");
    // A result beyond 259 characters is refused.
    std::string llarg(250, 'n');
    strcpy(buf, llarg.c_str());
    // "C:\carpeta" has 10 characters, the separator is one more and the name has 250: 261 in all.
    EXPECT_EQ(ResolCamiRelatiu("C:\\carpeta", buf, true), nullptr);

    // Where Windows' rules and the suite's agree, ntpath gives the same answers.
    std::vector<std::string> python = Ntpath({"ntpath.normpath(ntpath.join(r\"C:\\a\\b\", r\"x.txt\"))",
                                              "ntpath.normpath(ntpath.join(r\"C:\\a\\b\", r\"..\\x\"))",
                                              "ntpath.normpath(ntpath.join(r\"C:\\a\\b\", r\"\\x\"))",
                                              "ntpath.normpath(ntpath.join(r\"C:\\a\\b\", r\"D:\\x\"))",
                                              "ntpath.normpath(ntpath.join(r\"C:\\a\\b\", r\".\"))"});
    // ntpath.join leaves the dots in place, hence the normpath around it. The names have to be
    // listed in the order of the expressions above, because the two vectors are compared place by
    // place.
    std::vector<std::string> nostres;
    for (const char *p : {"x.txt", "..\\x", "\\x", "D:\\x", "."})
    {
        char b[MIDA_CAMI];
        strcpy(b, p);
        nostres.push_back(Text(ResolCamiRelatiu("C:\\a\\b", b, true)));
    }
    EXPECT_EQ(nostres, python);
}

TEST_F(CamisTest, RelativePathsAndLevels)
{
    // Whole components are compared, without regard to case: "vec" is no parent of "vector", so
    // that row climbs one level. A path on another drive cannot be relative and comes back
    // unchanged, and the folder itself gives ".".
    struct Cas
    {
        const char *carpeta, *cami, *esperat;
    } casos[] = {
        {"C:\\data\\vec", "C:\\data\\img\\x.img", "..\\img\\x.img"},
        {"D:\\data", "C:\\data\\img\\x.img", "C:\\data\\img\\x.img"},
        {"C:\\data", "C:\\data", "."},
        {"C:\\data", "C:\\data\\img\\x.img", "img\\x.img"},
        {"C:\\DATA\\Vec", "c:\\data\\vec\\x", "x"},
        {"C:\\data\\vec\\sub", "C:\\data", "..\\.."},
        {"C:\\data\\vec\\", "C:\\data\\vector\\x", "..\\vector\\x"},
    };
    std::vector<std::string> expressions, nostres;
    for (const Cas &c : casos)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        std::string r = Text(FesCamiRelatiu(c.carpeta, buf));
        EXPECT_EQ(r, c.esperat) << c.carpeta << " / " << c.cami;
        // ntpath.relpath raises an error for two drives, and a Python raw string cannot end in a
        // backslash, so those rows are not sent. The byte comparison also leaves out the row that
        // mixes "C:" and "c:".
        if (c.carpeta[0] == c.cami[0] && c.carpeta[strlen(c.carpeta) - 1] != '\\')
        {
            expressions.push_back(std::string("ntpath.relpath(r\"") + c.cami + "\", r\"" + c.carpeta + "\")");
            nostres.push_back(r);
        }
    }
    EXPECT_EQ(Ntpath(expressions), nostres);

    // "\\" and "/" are one separator: a drive path with slashes (a rooted "/..." made absolute)
    // is still made relative to a folder in the other form, and never glued onto it.
    Cas barreges[] = {
        {"Z:\\tmp\\kx_bench", "Z:/work/b/prog", "..\\..\\work/b/prog"},
        {"Z:\\work\\sortida", "Z:/work/sortida/prog", "prog"},
        {"Z:/work/sortida", "Z:\\work\\b\\prog", "../b\\prog"},
        {"Z:/work/sortida/sub", "Z:\\work\\sortida", ".."},
        {"Z:\\", "Z:/prog", "prog"},
        {"\\\\srv\\sh\\a", "\\\\srv\\sh/b/prog", "..\\b/prog"},
        {"\\\\srv\\sh\\a", "Z:/b/prog", "Z:/b/prog"},
    };
    for (const Cas &c : barreges)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        EXPECT_EQ(Text(FesCamiRelatiu(c.carpeta, buf)), c.esperat) << c.carpeta << " / " << c.cami;
    }
    char buf[MIDA_CAMI] = "";
    // An empty path stands for the folder itself, whereas a null folder gives null.
    EXPECT_STREQ(FesCamiRelatiu("C:\\data", buf), "C:\\data");
    EXPECT_EQ(FesCamiRelatiu(nullptr, buf), nullptr);

    // Each folder turns into ".." and the last name stays: "a\b\c" gives "..\..\c". The steps go
    // after a drive prefix, as in "C:..\b", and a rooted path is not touched.
    struct Puja
    {
        const char *cami, *esperat;
    } pujades[] = {{"vec\\", "..\\"},     {"a\\b\\c", "..\\..\\c"}, {"a/b", "../b"},
                   {"C:a\\b", "C:..\\b"}, {"C:\\a", "C:\\a"},       {"\\a\\b", "\\a\\b"}};
    for (const Puja &p : pujades)
        EXPECT_STREQ(PujaNivellsCami(buf, p.cami), p.esperat) << p.cami;
}

TEST_F(CamisTest, TidyingDotComponents)
{
    // canvia is the expected return value. A ".." removes the folder before it, so with nothing to
    // remove it stays: at the start of a relative path, or right after a root. A final dot leaves
    // the separator, giving "a\" from "a\.", which still reads as a folder.
    struct Cas
    {
        const char *cami, *esperat;
        bool canvia;
    } casos[] = {
        {".", "", true},
        {".\\a", "a", true},
        {"a\\.\\b", "a\\b", true},
        {"a\\.", "a\\", true},
        {"a\\b\\..\\c", "a\\c", true},
        {"a\\b\\..", "a\\", true},
        {"C:\\a\\..\\b", "C:\\b", true},
        {"..\\..\\a\\..\\b", "..\\..\\b", true},
        {"C:.\\x", "C:x", true},
        {"C:\\..\\x", "C:\\..\\x", false},
        {"\\..\\x", "\\..\\x", false},
        {"a\\.git\\..\\x", "a\\.git\\..\\x", false},
        {"a\\b\\c", "a\\b\\c", false},
        {"a/./b/../c", "a/c", true},
    };
    std::vector<std::string> expressions, nostres;
    for (const Cas &c : casos)
    {
        char buf[MIDA_CAMI];
        strcpy(buf, c.cami);
        // The return value and the text are checked separately, since the function edits the
        // buffer in place.
        EXPECT_EQ(NetejaPuntsCami(buf), c.canvia) << c.cami;
        EXPECT_STREQ(buf, c.esperat) << c.cami;
    }
    // ntpath agrees on the ordinary cases.
    for (const char *p : {"a\\.\\b", "a\\b\\..\\c", "C:\\a\\..\\b", "..\\..\\a\\..\\b"})
    {
        // Paths ending in a dot component and a ".." after a root are not compared: normpath gives
        // "a" for "a\." and "C:\x" for "C:\..\x", while NetejaPuntsCami keeps "a\" and leaves the
        // second alone.
        expressions.push_back(std::string("ntpath.normpath(r\"") + p + "\")");
        char buf[MIDA_CAMI];
        strcpy(buf, p);
        NetejaPuntsCami(buf);
        nostres.push_back(buf);
    }
    EXPECT_EQ(Ntpath(expressions), nostres);
}

TEST_F(CamisTest, AbsolutePathsFromTheCurrentFolders)
{
    fs::create_directories(q / "a" / "b");
    // Every relative row below is resolved from this folder, so the test stops here if it cannot
    // be set.
    ASSERT_TRUE(SetCurrentDirectory("Q:\\a\\b"));
    // Each drive has its own current folder: "Q:" gives "Q:\a\b", but "C:y" gives "C:\y" because
    // drive C stands at its root. The drive letter keeps the case it was given in, and a path that
    // is already absolute passes through unchanged, slashes included.
    struct Cas
    {
        const char *cami, *esperat;
    } casos[] = {
        {"x.txt", "Q:\\a\\b\\x.txt"},
        {"\\x", "Q:\\x"},
        {"Q:", "Q:\\a\\b"},
        {"q:y", "q:\\a\\b\\y"},
        {"C:y", "C:\\y"},
        {"", "Q:\\a\\b"},
        {"..\\z", "Q:\\a\\z"},
        {"\\\\srv\\s", "\\\\srv\\s"},
        {"D:\\x", "D:\\x"},
        {"q:/a/b", "q:/a/b"},
    };
    for (const Cas &c : casos)
    {
        char buf[MIDA_CAMI];
        EXPECT_EQ(Text(DonaCamiAbsolut(buf, c.cami)), c.esperat) << c.cami;
    }
    char buf[MIDA_CAMI];
    // Two separators without a server, and a drive that is not a letter, cannot be completed and
    // give null.
    EXPECT_EQ(DonaCamiAbsolut(buf, "\\\\"), nullptr);
    EXPECT_EQ(DonaCamiAbsolut(buf, "1:\\x"), nullptr);
    EXPECT_EQ(DonaCamiAbsolut(buf, "K:"), nullptr); // a drive that is not there
    EXPECT_STREQ(DonaDirectoriActualUnitat(buf, 'q'), "Q:\\a\\b");
    // Zero asks for the current drive, which is Q since the folder was set.
    EXPECT_STREQ(DonaDirectoriActualUnitat(buf, 0), "Q:\\a\\b");
    EXPECT_STREQ(DonaDirectoriActualUnitat(buf, 'C'), "C:\\");
}

TEST_F(CamisTest, ShorteningAndLongPathAdvice)
{
    char buf[MIDA_CAMI];
    // n is the greatest length allowed, and the path has 23 characters. "C:\[...]\ccc\file.txt"
    // has 21, so a limit of 22 keeps "ccc" and 20 drops it. With 10 even the shortest form is too
    // long, and its last ten characters are what remains.
    struct Cas
    {
        int n;
        const char *esperat;
    } casos[] = {{20, "C:\\[...]\\file.txt"},
                 {22, "C:\\[...]\\ccc\\file.txt"},
                 {10, "]\\file.txt"},
                 {23, "C:\\aaa\\bbb\\ccc\\file.txt"},
                 {-1, "C:\\aaa\\bbb\\ccc\\file.txt"}};
    for (const Cas &c : casos)
    {
        strcpy(buf, "C:\\aaa\\bbb\\ccc\\file.txt");
        EXPECT_STREQ(EscurcaCami(buf, c.n), c.esperat) << c.n;
        // A negative n means no limit, and cast to size_t it would turn into a huge number, so
        // there is no length to check.
        if (c.n > 0)
        {
            EXPECT_LE(strlen(buf), static_cast<size_t>(c.n));
        }
    }
    strcpy(buf, "\\\\servidor\\recurs\\aaaa\\b\\c.txt");
    // The result has exactly 29 characters. Three fewer are allowed further down, and there the
    // share name gives them up: "recurs" with its separator becomes "recu".
    EXPECT_STREQ(EscurcaCami(buf, 29), "\\\\servidor\\recurs\\[...]\\c.txt");
    strcpy(buf, "\\\\servidor_llarg\\recurs");
    // "[...]\recurs" fills the 12 characters; two more make room for the leading "\\" in the next
    // call.
    EXPECT_STREQ(EscurcaCami(buf, 12), "[...]\\recurs");
    strcpy(buf, "\\\\servidor_llarg\\recurs");
    EXPECT_STREQ(EscurcaCami(buf, 14), "\\\\[...]\\recurs");
    // A root that does not fit is cut.
    strcpy(buf, "\\\\servidor\\recurs\\aaaa\\b\\c.txt");
    EXPECT_STREQ(EscurcaCami(buf, 26), "\\\\servidor\\recu[...]\\c.txt");

    char missatge[1024] = "Cannot open x file.";
    std::string llarg(300, 'a');
    AfegeixAvisCamiLlarg(llarg.c_str(), missatge, sizeof missatge);
    EXPECT_EQ(std::string(missatge),
              std::string("Cannot open x file.\n\n") + stb(0, msg_general::Nom_o_ruta_massa_llarga, 3));
    // The comparison above would also hold if the message text were empty on both sides, so some
    // of its words are looked for as well.
    EXPECT_NE(std::string(missatge).find("too long"), std::string::npos);
    // A short path must leave the caller's message as it was.
    strcpy(missatge, "x");
    AfegeixAvisCamiLlarg("C:\\curt.txt", missatge, sizeof missatge);
    EXPECT_STREQ(missatge, "x");
}

TEST_F(CamisTest, UniqueNamesCountPerBaseAndExtension)
{
    fs::create_directories(q / "t");
    Escriu(q / "t" / "x0001.img", "");
    // The made names are heap blocks owned by the caller; this copies the text, frees the block
    // and turns null into a visible word.
    auto nom = [](char *p)
    {
        std::string s = p ? p : "(null)";
        free(p);
        return s;
    };
    // The first name takes number 0 and its counter moves on. "X.IMG" shares that counter in spite
    // of its case and finds number 1 taken by the file made above, so it gets 2, while "y" starts
    // from 0.
    EXPECT_EQ(nom(CreaNomFitxerUnic("Q:\\t", "x.img", nullptr, 0, 0)), "Q:\\t\\x0000.img");
    EXPECT_EQ(nom(CreaNomFitxerUnic("Q:\\t", "X.IMG", nullptr, 0, 0)), "Q:\\t\\X0002.IMG"); // 0001 exists
    EXPECT_EQ(nom(CreaNomFitxerUnic("Q:\\t\\", "y.img", nullptr, 0, 0)), "Q:\\t\\y0000.img");
    EXPECT_EQ(nom(DonaNomFitxerUnic("Q:\\t", "TMP_")), "Q:\\t\\TMP_0000");
    // Names without extension share one counter.
    EXPECT_EQ(nom(DonaNomFitxerUnic("", "fitxer.")), "fitxer0001");
    // With an ending such as "I.rel" the number goes before the whole ending and not just before
    // the dot.
    EXPECT_EQ(nom(CreaNomFitxerUnic("Q:/t", "abcdI.rel", "I.rel", 0, 0)), "Q:/t/abcd0000I.rel");
    EXPECT_FALSE(fs::exists(q / "t" / "x0000.img")); // names only, nothing created

    std::string atzar = nom(CreaNomFitxerUnic("Q:\\t", "r.img", nullptr, 6, 1));
    // The length is the 6 characters of "Q:\t\r", the 6 random ones asked for and the 4 of ".img";
    // the loop then looks at characters 6 to 11, which must be digits or capitals.
    ASSERT_EQ(atzar.size(), strlen("Q:\\t\\r") + 6 + 4);
    for (char c : atzar.substr(6, 6))
        EXPECT_TRUE(isdigit(static_cast<unsigned char>(c)) || isupper(c)) << atzar;
    // With no random characters every try is the same taken name: null, without a message.
    Escriu(q / "t" / "r.img", "");
    EXPECT_EQ(CreaNomFitxerUnic("Q:\\t", "r.img", nullptr, 0, 1), nullptr);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CamisTest, TemporaryNamesAreCreatedInTheTemporaryFolder)
{
    fs::create_directories(q / "tmp");
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\tmp\\"), 0);
    EXPECT_STREQ(DIRECTORI_TEMPORAL, "Q:\\tmp\\");
    // The stored length includes the final separator, so it has to change together with the folder
    // text.
    EXPECT_EQ(LONGITUD_DIRECTORI_TEMPORAL, strlen("Q:\\tmp\\"));
    // A null stem stands for "TMP".
    char *a = CreaNomFitxerTemporal(nullptr, ".tmp");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "Q:\\tmp\\TMP0000.tmp");
    EXPECT_TRUE(fs::exists(q / "tmp" / "TMP0000.tmp")); // taken at once
    // Number 0 is free again on disk, yet the next name is 0001: the counter does not go back.
    fs::remove(q / "tmp" / "TMP0000.tmp");
    char *b = CreaNomFitxerTemporal(nullptr, ".tmp");
    EXPECT_STREQ(b, "Q:\\tmp\\TMP0001.tmp");
    // A name someone else took is skipped, not shared.
    Escriu(q / "tmp" / "TMP0002.tmp", "d'alg\xFA altre");
    char *c = CreaNomFitxerTemporal(nullptr, ".tmp");
    EXPECT_STREQ(c, "Q:\\tmp\\TMP0003.tmp");
    EXPECT_EQ(Llegeix(q / "tmp" / "TMP0002.tmp"), "d'alg\xFA altre");
    free(a);
    free(b);
    free(c);
    // The folder is compared without regard to case.
    EXPECT_TRUE(EsDirectoriTemporal("q:\\TMP\\x.txt"));
    EXPECT_FALSE(EsDirectoriTemporal("Q:\\x.txt"));

    char *nom = nullptr;
    FILE *f = ObreFitxerTemporal(&nom);
    ASSERT_NE(f, nullptr);
    // A name without extension has a counter apart from the ".tmp" one, so it starts at 0; stem
    // TMP0000 is free because its file was removed above.
    EXPECT_STREQ(nom, "Q:\\tmp\\TMP0000");
    fputs("x", f);
    EXPECT_EQ(TancaIEsborraFitxerTemporal(f, nom), 0);
    EXPECT_FALSE(fs::exists(q / "tmp" / "TMP0000"));

    // A folder that does not exist is accepted here; the failure comes when a file has to be made
    // in it, with null and one message.
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\falta"), 0);
    EXPECT_EQ(CreaNomFitxerTemporal("K", ".x"), nullptr);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Cannot create a temporary file Q:\\falta");

    // Without a configured folder, the private folder of the system.
    OblidaDirectoriTemporal();
    EXPECT_EQ(DIRECTORI_TEMPORAL, nullptr);
    char buf[MIDA_CAMI];
    EXPECT_EQ(std::string(DonaDirectoriTemporalConfigurat(buf)),
              W(tmp / ("keraxon-" + std::to_string(getuid()))) + "\\");
    // Null selects the system's private folder, the same text that the call above left in buf.
    ASSERT_EQ(FixaDirectoriTemporal(nullptr), 0);
    EXPECT_STREQ(DIRECTORI_TEMPORAL, buf);
}

// A made name stands for every file of its stem (a layer's "B.arc", "B.nod", "BA.dbf"...): a stem
// any file of which exists, of any case, is passed over whatever extension is asked for.
TEST_F(CamisTest, AMadeNamePassesOverAStemAnotherFileHolds)
{
    // Two folders, so that the temporary and the reserved names do not meet each other's files.
    fs::create_directories(q / "tmp");
    fs::create_directories(q / "capes");
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\tmp\\"), 0);
    // The rows depend on their order, because files and counters carry over. TMP0000.pol pushes
    // the first name to 0001, "tmp0002a.DBF" blocks 0002 in spite of its case and its extra
    // letter, and TMP0004.nod turns the third into 0005. The ETI rows repeat this in the other
    // folder.
    struct Cas
    {
        const char *existent; // a file of another layer, in the folder of the name
        const char *esperat;  // the name made next
        bool temporal;        // CreaNomFitxerTemporal("TMP", ".arc"), else a reserved "ETI.PNT"
    } casos[] = {
        {"TMP0000.pol", "Q:\\tmp\\TMP0001.arc", true},
        {"tmp0002a.DBF", "Q:\\tmp\\TMP0003.arc", true}, // TMP0002 by the case it was given
        {"TMP0004.nod", "Q:\\tmp\\TMP0005.arc", true},
        {"ETI0000T.dbf", "Q:\\capes\\ETI0001.PNT", false},
        {"ETI0002.dvt", "Q:\\capes\\ETI0003.PNT", false},
    };
    for (const Cas &c : casos)
    {
        Escriu(q / (c.temporal ? "tmp" : "capes") / c.existent, "d'un altre");
        char *nom = c.temporal ? CreaNomFitxerTemporal("TMP", ".arc")
                               : CreaNomFitxerUnicReservat("Q:\\capes", "ETI.PNT");
        EXPECT_EQ(Text(nom), c.esperat) << c.existent;
        free(nom);
        // The other layer's file must still have its content: passing over a stem includes not
        // opening its files for writing.
        EXPECT_EQ(Llegeix(q / (c.temporal ? "tmp" : "capes") / c.existent), "d'un altre");
    }
    EXPECT_TRUE(Caixes().empty());
}

// Two programs of one user making temporary layers at once, one of arcs and one of polygons, from
// the same counters: no stem is made by both.
TEST_F(CamisTest, TwoProcessesMakeTemporaryNamesOfDisjointStems)
{
    fs::create_directories(q / "tmp");
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\tmp\\"), 0);
    const int NOMS = 25;
    // The pipe is a starting gate: both children block on it until the parent has forked them, so
    // that they really compete for the same numbers.
    int allibera[2];
    ASSERT_EQ(0, pipe(allibera));
    pid_t fills[2];
    const char *extensions[2] = {".arc", ".pol"};
    for (int i = 0; i < 2; i++)
    {
        // Text still in the buffer would be copied into the child by fork.
        fflush(stdout);
        fills[i] = fork();
        if (fills[i] == 0)
        {
            // The child drops its copy of the writing end; holding it would keep the pipe open,
            // and its read would wait forever if the parent ended without writing.
            close(allibera[1]);
            char c;
            // The child leaves by _exit, so the exit handlers and the fixture's TearDown run in
            // the parent alone. The codes 10, 11 and 12 tell which step failed.
            if (read(allibera[0], &c, 1) != 1) _exit(10);
            std::string fets;
            for (int k = 0; k < NOMS; k++)
            {
                char *nom = CreaNomFitxerTemporal("TMP", extensions[i]);
                if (!nom) _exit(11);
                // Just the stem is recorded: with ".arc" and ".pol" the full names would differ
                // even if both children had taken the same number.
                fets += std::string(DonaCamiSenseExtensio(nom)) + "\n";
                free(nom);
            }
            FILE *f = fopen((q / ("fets" + std::to_string(i))).c_str(), "wb");
            // The result of fclose counts too, because buffered data may fail to reach the disk
            // only then.
            if (!f || fwrite(fets.data(), 1, fets.size(), f) != fets.size() || fclose(f) != 0) _exit(12);
            _exit(0);
        }
    }
    close(allibera[0]);
    // Two bytes, one for each child, written together to release both.
    ASSERT_EQ(2, write(allibera[1], "gg", 2));
    close(allibera[1]);
    for (pid_t fill : fills)
    {
        int estat = 0;
        ASSERT_EQ(fill, waitpid(fill, &estat, 0));
        ASSERT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    }
    std::set<std::string> troncs[2];
    for (int i = 0; i < 2; i++)
    {
        std::istringstream fets(Llegeix(q / ("fets" + std::to_string(i))));
        for (std::string linia; std::getline(fets, linia);)
            troncs[i].insert(linia);
        // A set drops duplicates, so 25 entries also prove that the child never made the same stem
        // twice.
        EXPECT_EQ(troncs[i].size(), static_cast<size_t>(NOMS));
    }
    for (const std::string &t : troncs[0])
        EXPECT_EQ(troncs[1].count(t), 0u) << t << " made by both";
}

// A temporary folder below a folder that has no Windows name of its own is refused with its
// message and never used under another name: "\xC0\xAE\xC0\xAE" was once taken for "..", and the
// library named a folder two levels up, which it had neither made nor checked.
TEST_F(CamisTest, ATemporaryFolderWithoutAWindowsNameIsNotUsed)
{
    const fs::path estranya = dir / "a" / "b" / "\xC0\xAE\xC0\xAE";
    const std::string propi = "keraxon-" + std::to_string(getuid());
    fs::create_directories(estranya / "t");
    // The variable has to be set before the folder is forgotten and asked for again, because the
    // choice is made anew from the environment at that point.
    setenv("TMPDIR", (estranya / "t").c_str(), 1);
    OblidaDirectoriTemporal();
    char buf[MIDA_CAMI];
    const std::string temporal = DonaDirectoriTemporalConfigurat(buf);
    EXPECT_EQ(std::string::npos, temporal.find(propi)) << temporal;
    // Refusing the name is not enough; the private folder must not have been made on disk either.
    EXPECT_FALSE(fs::exists(estranya / "t" / propi));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("The temporary folder " + W(estranya / "t" / propi) +
                  " has a name that cannot be written in Windows characters, so it is not used.",
              Caixes()[0]);
}

TEST_F(CamisTest, CompanionNames)
{
    fs::create_directories(q / "d");
    Escriu(q / "d" / "mapa.img", "i");
    Escriu(q / "d" / "mapa.vell", "v");
    // No mapa.nou exists at this point, so the answer is the plain companion name with the
    // extension replaced.
    char *r = DonaNomFitxerCompanyEscrivible("Q:\\d\\mapa.img", ".nou", ".vell");
    EXPECT_STREQ(r, "Q:\\d\\mapa.nou");
    EXPECT_FALSE(fs::exists(q / "d" / "mapa.nou")); // the test leaves nothing
    free(r);
    // A companion that already exists is kept as it was.
    Escriu(q / "d" / "mapa.nou", "dades");
    r = DonaNomFitxerCompanyEscrivible("Q:\\d\\mapa.img", ".nou", ".vell");
    EXPECT_STREQ(r, "Q:\\d\\mapa.nou");
    EXPECT_EQ(Llegeix(q / "d" / "mapa.nou"), "dades");
    free(r);
    // Neither mapaI.rel nor mapa.no exists here, and the answer is a numbered name, with the
    // number before the whole ending.
    r = DonaNomFitxerCompanyEscrivible("Q:\\d\\mapa.img", "I.rel", ".no");
    EXPECT_STREQ(r, "Q:\\d\\mapa0000I.rel");
    free(r);
}

TEST_F(CamisTest, QuestionsToTheFileSystem)
{
    // Folder and file have capitals on disk while the questions below use other cases, so a plain
    // lookup on a case-sensitive disk would miss them.
    fs::create_directories(q / "Dades");
    Escriu(q / "Dades" / "Rius.arc", "r");
    EXPECT_TRUE(ComprovaNomLlargFitxer("Q:\\dades\\RIUS.ARC"));
    EXPECT_FALSE(ComprovaNomLlargFitxer("Q:\\dades\\falta.arc"));
    char buf[MIDA_CAMI] = "Q:\\DADES\\RIUS~1.ARC";
    EXPECT_STREQ(DonaCamiLlarg(buf), "Q:\\DADES\\RIUS~1.ARC"); // no such name
    strcpy(buf, "Q:\\dades\\rius.arc");
    // The text comes back as it was given, not in the case of the disk.
    EXPECT_STREQ(DonaCamiCurt(buf), "Q:\\dades\\rius.arc");

    EXPECT_TRUE(AdmetNomsLlargs("Q:\\Dades"));
    EXPECT_EQ(fs::directory_iterator(q / "Dades")->path().filename(), "Rius.arc"); // nothing left
    EXPECT_FALSE(AdmetNomsLlargs("Q:\\falta"));
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Invalid directory: Q:\\falta");

    fs::create_directories(unc / "srv" / "sh");
    // The variable maps drive N: to the folder of a share, which makes "N:\x" a network path
    // although it has a drive letter.
    setenv("KX_DRIVE_N", (unc / "srv" / "sh").c_str(), 1);
    EXPECT_TRUE(EsCamiXarxa("\\\\srv\\sh\\x"));
    EXPECT_TRUE(EsCamiXarxa("N:\\x"));
    EXPECT_FALSE(EsCamiXarxa("Q:\\x"));
    EXPECT_FALSE(EsCamiXarxa("x.txt"));

    // 0 means that the first two are the same file, 1 that the last two are, and -1 that all three
    // differ; case does not count.
    EXPECT_EQ(ComparaTresFitxers("Q:\\a", "q:\\A", "x"), 0);
    EXPECT_EQ(ComparaTresFitxers("a", "b", "B"), 1);
    EXPECT_EQ(ComparaTresFitxers("a", "b", "c"), -1);

    // The check also tidies the caller's buffer: outer blanks and quotes go and slashes become
    // backslashes, but the name keeps the case it was typed in.
    strcpy(buf, " \"Q:/Dades/rius.arc\" ");
    EXPECT_TRUE(EsCamiExistentValid(buf, true));
    EXPECT_STREQ(buf, "Q:\\Dades\\rius.arc");
    strcpy(buf, "Q:\\Dades");
    // With true a folder is not accepted, with false it is.
    EXPECT_FALSE(EsCamiExistentValid(buf, true));
    EXPECT_TRUE(EsCamiExistentValid(buf, false));
    strcpy(buf, "http://x/y.z");
    EXPECT_FALSE(EsCamiExistentValid(buf, false));
    strcpy(buf, "Q:\\a|b");
    EXPECT_FALSE(EsCamiExistentValid(buf, false));
}

TEST_F(CamisTest, PatternMatchingThroughTheShellLibrary)
{
    // Case is ignored, patterns are separated by semicolons, and a blank after the semicolon does
    // not count.
    EXPECT_EQ(CoincideixPatro("x.TXT", "*.txt"), 1);
    EXPECT_EQ(CoincideixPatro("x.doc", "*.txt;*.rel"), 0);
    EXPECT_EQ(CoincideixPatro("x.rel", "*.txt; *.rel"), 1);
    EXPECT_TRUE(Caixes().empty());
    // Registering null takes the function away. CoincideixPatro then reports it and answers 1, so
    // a file is accepted when its name cannot be compared.
    KxRegistraFuncioSistema("Shlwapi.dll", "PathMatchSpecA", nullptr);
    EXPECT_EQ(CoincideixPatro("x.doc", "*.txt"), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    // Just the start of the message is compared, because the system's error text follows it.
    EXPECT_EQ(Caixes()[0].rfind("GetProcAddress(hLib, PathMatchSpec):\n", 0), 0u) << Caixes()[0];
}
