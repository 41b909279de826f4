/*
 * Checks the routines that read, rewrite, copy and convert the documentation of map layers, which
 * is text made of "key : value" lines. The file tests write a small document with Escriu or a
 * binary stream, call a routine on the path Nom gives, and compare the result through LlegeixText,
 * which shows line ends as a bare line feed, or Llegeix, which keeps the raw bytes. Messages shown
 * to the user pile up in Caixes during a test, so a check on their count also covers the calls
 * made before it. The key tests pair EscriuClauDoc with LlegeixClauDoc, because what one writes
 * must be found by the other under the same limits on line length.
 */
#include "doc_files_fixture.h"

#include "docrel/doc_utilities.h"
#include "general/library_state.h"
#include "win32/ui_backend.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kxdoc;

namespace
{
// A minimal set of key lines shared by the layer tests. Keys are padded to 12 characters and
// followed by a colon and a space, so values start at the 15th character. It ends in a line feed
// so that a test can append its own lines directly.
const char COS[] = "file title  : Zones\n"
                   "ref. system : UTM-31N-ETRS89\n"
                   "ref. units  : m\n"
                   "unit dist.  : 1.000000\n"
                   "min. X      : 400000\n"
                   "max. X      : 410000\n"
                   "min. Y      : 4600000\n"
                   "max. Y      : 4610000\n"
                   "pos'n error : unknown\n"
                   "resolution  : 1\n"
                   "tolerance   : 0.5\n";

class DocUtilities : public DocTest
{
};

// The lookup ignores case and accepts the extension with or without its dot. A type with no
// documentation of its own, and the empty string, give an empty string and not a null pointer,
// since EXPECT_STREQ tells the two apart.
TEST_F(DocUtilities, DocumentationExtensions)
{
    struct
    {
        const char *ext, *doc;
    } casos[] = {{"arc", ".dva"},  {".ARC", ".dva"}, {"Arc", ".dva"}, {"pnt", ".dvt"}, {"nod", ".dvn"},
                 {".pol", ".dvp"}, {"IMG", ".doc"},  {"vec", ""},     {"tif", ""},     {"", ""}};
    for (const auto &c : casos)
        EXPECT_STREQ(c.doc, DonaExtensioDoc(c.ext)) << c.ext;
}

// A polygon layer's documentation copied one folder down, twice.
TEST_F(DocUtilities, CopyingPolygonDocumentation)
{
    // The two documents refer to each other: the arcs list zones as a cycle, and the polygons name
    // roads as their source. Copying the polygons must therefore update the arcs' document as
    // well.
    Escriu("data/roads.dva", std::string(COS) + "Nr Ciclats  : 1\nCiclat 1    : zones\n");
    Escriu("data/zones.dvp", std::string(COS) + "ARC source  : roads\ncomment     : polygons\n");
    fs::create_directories(dir / "data" / "sub");
    // Both names go in without an extension; the type passed beside each one selects the
    // documentation file, here .dvp.
    std::string desti = Nom("data/sub/zones2"), font = Nom("data/zones");
    // The second pass finds the destination already written and already listed by the arcs. The
    // count must stay at 2, which shows that copying again does not register the same cycle twice.
    for (int vegada = 0; vegada < 2; vegada++)
    {
        ASSERT_EQ(0, CopiaDocCapa(desti.c_str(), "pol", font.c_str(), "pol"));
        // The source is stored relative to the folder of the document. Seen from data/sub, roads
        // is one level up, so "roads" becomes "..\roads".
        EXPECT_NE(std::string::npos, LlegeixText("data/sub/zones2.dvp").find("\nARC source  : ..\\roads\n"));
        // The reader is given the name of the layer, roads.arc, and finds the text in roads.dva by
        // itself.
        DOC_VECTOR *a = LlegeixDocVector(Nom("data/roads.arc").c_str(), nullptr, 0);
        ASSERT_NE(nullptr, a);
        ASSERT_EQ(2, a->Nr_Ciclats);
        // The array counts from 0 while the file counts from "Ciclat 1". The entry was written as
        // plain "zones" and comes back with its .pol extension.
        EXPECT_STREQ("zones.pol", a->Ciclats[0]);
        EXPECT_STREQ("sub\\zones2.pol", a->Ciclats[1]);
        AlliberaDocVector(a);
    }
    EXPECT_TRUE(Caixes().empty());
    // Other kinds are copied as they are.
    Escriu("data/pts.dvt", "anything\n");
    // The text "anything" is no key line, so an exact copy shows that point documentation is not
    // parsed or rebuilt on the way.
    ASSERT_EQ(0, CopiaDocCapa(Nom("data/sub/pts").c_str(), "pnt", Nom("data/pts").c_str(), "pnt"));
    EXPECT_EQ("anything\n", LlegeixText("data/sub/pts.dvt"));
    EXPECT_EQ(1, CopiaDocCapa(Nom("data/sub/x").c_str(), "pnt", Nom("data/absent").c_str(), "pnt"));
}

// Node documentation becomes point documentation. Both names are layer names: net.nod leads to
// net.dvn, and the result is read back through pts.pnt.
TEST_F(DocUtilities, NodesToPoints)
{
    Escriu("net.dvn", std::string(COS) + "comment     : nodes\n");
    ASSERT_EQ(0, CopiaDocNodsAPunts(Nom("pts.pnt").c_str(), Nom("net.nod").c_str()));
    DOC_VECTOR *p = LlegeixDocVector(Nom("pts.pnt").c_str(), nullptr, 0);
    ASSERT_NE(nullptr, p);
    // The source text has no line for the object type, so "point" cannot have been carried over
    // from it, unlike the title checked next.
    EXPECT_STREQ("point", p->object_type);
    EXPECT_STREQ("Zones", p->file_title);
    AlliberaDocVector(p);
    EXPECT_EQ(1, CopiaDocNodsAPunts(Nom("pts.pnt").c_str(), Nom("absent.nod").c_str()));
    // A single message after both calls means that the successful copy showed none. It names the
    // .nod layer that was asked for, not its documentation file.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s_dvc, Nom("absent.nod")), Caixes()[0]);
}

// The reader returns 0 when the key is found, 2 when the file opens but the key is not among its
// key lines, and 1 when the file cannot be opened. In the last two cases the buffer receives the
// default.
TEST_F(DocUtilities, ReadingOneKey)
{
    Escriu("band.doc", "file title  : T\nref. system : UTM-31N-ETRS89\nref. units  : m\ncategory  0 : a\n"
                       "category  1 : b\n\ncomment     : after a blank line\n");
    char v[80];
    EXPECT_EQ(0, LlegeixClauDoc(Nom("band").c_str(), ".doc", "ref. system", v, sizeof v, "x", 1));
    EXPECT_STREQ("UTM-31N-ETRS89", v);
    // The last argument counts the lines that carry the key, starting at 1, and does not look at
    // the number written after it. Asking for 2 gives the line labelled "category  1".
    EXPECT_EQ(0, LlegeixClauDoc(Nom("band").c_str(), ".doc", "category", v, sizeof v, "x", 2));
    EXPECT_STREQ("b", v);
    EXPECT_EQ(2, LlegeixClauDoc(Nom("band").c_str(), ".doc", "category", v, sizeof v, "x", 3));
    EXPECT_STREQ("x", v);
    // The comment line exists but stands after the empty line, where the search has already
    // stopped, so the default comes back.
    EXPECT_EQ(2, LlegeixClauDoc(Nom("band").c_str(), ".doc", "comment", v, sizeof v, "def", 1));
    EXPECT_STREQ("def", v);
    // Four bytes hold three characters and the terminating NUL. The value is cut to "UTM" and the
    // call still returns 0, so a caller gets no notice of the cut.
    char petit[4];
    EXPECT_EQ(0, LlegeixClauDoc(Nom("band").c_str(), ".doc", "ref. system", petit, sizeof petit, "", 1));
    EXPECT_STREQ("UTM", petit);
    // A key that is not found is silent; the file that cannot be opened, just below, is what
    // brings up a message.
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, LlegeixClauDoc(Nom("none").c_str(), ".doc", "ref. system", v, sizeof v, "d", 1));
    EXPECT_STREQ("d", v);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("none.doc")), Caixes()[0]);
}

TEST_F(DocUtilities, RewritingOneKeyKeepsEveryLine)
{
    const std::string original =
        "file title  : T\nref. system : plane\n\nok\ncategory  0 : a\ncomment     : end\n";
    Escriu("band.doc", original);
    // The first write replaces "plane" with a longer value, so the lines after it have to move;
    // the second replaces a value of equal length. Neither may add a second line for the key.
    ASSERT_EQ(0, EscriuClauDoc(Nom("band").c_str(), ".doc", "ref. system", "UTM-31N-ETRS89", 1));
    ASSERT_EQ(0, EscriuClauDoc(Nom("band").c_str(), ".doc", "ref. system", "UTM-30N-ETRS89", 1));
    // LlegeixText hides the kind of line end, so the CR LF pairs on disk need a check of their
    // own.
    EXPECT_TRUE(TotCRLF("band.doc"));
    EXPECT_EQ("file title  : T\nref. system : UTM-30N-ETRS89\n\nok\ncategory  0 : a\ncomment     : end\n",
              LlegeixText("band.doc"));
    // A new key joins the key lines, before the empty line that ends them.
    ASSERT_EQ(0, EscriuClauDoc(Nom("band").c_str(), ".doc", "flag value", "0", 1));
    EXPECT_EQ("file title  : T\nref. system : UTM-30N-ETRS89\nflag value  : 0\n\nok\ncategory  0 : a\n"
              "comment     : end\n",
              LlegeixText("band.doc"));
    // Nothing is left beside it, in its folder or in the current one.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "band.doc" || e.path().filename() == "tmp") << e.path();
    EXPECT_FALSE(fs::exists("$$$$0000.tmp"));
    // The writer changes existing documents only; for an absent one it returns 1.
    EXPECT_EQ(1, EscriuClauDoc(Nom("absent").c_str(), ".doc", "rows", "1", 1));
}

// What the key writer writes, the key reader finds: keys appended to a file of key lines, the same
// keys rewritten, and a key appended to a file whose key lines are followed by free text.
TEST_F(DocUtilities, WrittenKeysAreReadBack)
{
    const std::string claus =
        "file title  : T\nref. system : UTM-31N-ETRS89\nref. units  : m\ncolumns     : 4\n";
    Escriu("band.doc", claus);
    const std::string band = Nom("band");
    // "min. value" is written twice: the first time it is appended, the second time its line is
    // replaced. It therefore stays ahead of "max. value" in the final text, with -1 in place of 0.
    struct
    {
        const char *clau, *valor;
    } escrits[] = {
        {"min. value", "0"}, {"max. value", "255"}, {"ref. system", "UTM-30N-ETRS89"}, {"min. value", "-1"}};
    for (const auto &e : escrits)
        ASSERT_EQ(0, EscriuClauDoc(band.c_str(), ".doc", e.clau, e.valor, 1)) << e.clau;
    struct
    {
        const char *clau, *valor;
    } llegits[] = {
        {"min. value", "-1"}, {"max. value", "255"}, {"ref. system", "UTM-30N-ETRS89"}, {"columns", "4"}};
    char v[80];
    for (const auto &l : llegits)
    {
        EXPECT_EQ(0, LlegeixClauDoc(band.c_str(), ".doc", l.clau, v, sizeof v, "x", 1)) << l.clau;
        EXPECT_STREQ(l.valor, v);
    }
    EXPECT_EQ("file title  : T\nref. system : UTM-30N-ETRS89\nref. units  : m\ncolumns     : 4\n"
              "min. value  : -1\nmax. value  : 255\n",
              LlegeixText("band.doc"));

    // A new key goes right after the lines the reader searches; what follows them stays as it was.
    // The reader takes a line in pieces of at most 254 characters, its line feed in the last one.
    const std::string llarga_254 = "comment     : " + std::string(240, 'c');
    // The prefix takes 14 characters, so 240 more make 254, and the line feed is left alone in the
    // next piece, where it looks like an empty line. With 286 the line has 300 characters: the
    // second piece holds 46 of them and the line feed, and the search goes on.
    const std::string llarga_300 = "comment     : " + std::string(286, 'c');
    const std::string clau = "flag value  : 0\n";
    // A line such as "ok" ends the key lines just as an empty line does. A last line without a
    // line feed must get one before the new key, or both would share a line, and an empty file
    // receives just the key.
    struct
    {
        std::string abans, despres;
    } casos[] = {
        {claus + "\nok\ncomment     : end\n", claus + clau + "\nok\ncomment     : end\n"},
        {claus + "ok\n", claus + clau + "ok\n"},
        {"file title  : T\ncolumns     : 4", "file title  : T\ncolumns     : 4\n" + clau},
        {"", clau},
        // The line feed after 254 characters is a piece of its own, which ends the search.
        {claus + llarga_254 + "\n", claus + clau + llarga_254 + "\n"},
        {claus + llarga_300 + "\n", claus + llarga_300 + "\n" + clau},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.abans);
        Escriu("text.doc", c.abans);
        ASSERT_EQ(0, EscriuClauDoc(Nom("text").c_str(), ".doc", "flag value", "0", 1));
        EXPECT_EQ(0, LlegeixClauDoc(Nom("text").c_str(), ".doc", "flag value", v, sizeof v, "x", 1));
        EXPECT_STREQ("0", v);
        EXPECT_EQ(c.despres, LlegeixText("text.doc"));
    }

    // A key that only follows an empty line is not read; written, it joins the key lines.
    Escriu("vell.doc", claus + "\nmin. value  : 0\n");
    EXPECT_EQ(2, LlegeixClauDoc(Nom("vell").c_str(), ".doc", "min. value", v, sizeof v, "x", 1));
    ASSERT_EQ(0, EscriuClauDoc(Nom("vell").c_str(), ".doc", "min. value", "7", 1));
    EXPECT_EQ(0, LlegeixClauDoc(Nom("vell").c_str(), ".doc", "min. value", v, sizeof v, "x", 1));
    EXPECT_STREQ("7", v);
    // The old line after the empty one is left alone. The document now holds the key twice, and
    // the reader reaches the first one.
    EXPECT_EQ(claus + "min. value  : 7\n\nmin. value  : 0\n", LlegeixText("vell.doc"));
    EXPECT_TRUE(Caixes().empty());
}

// The key writer against the key reader on the bytes of the file: a written key reads back whole
// as the n-th, every other key reads as before, and every byte the write does not change stays.
// A write that cannot meet this is refused with a message and leaves the file as it was.
TEST_F(DocUtilities, KeyWriterAndReaderAgree)
{
    using namespace std::string_literals;
    // The lengths sit around the reader's piece of 254 characters. With the 14 before the value,
    // 239 leaves room for the line feed in the same piece. With 240 the line feed falls alone into
    // the next piece and hides any key below, so it is accepted only where no key line follows.
    // From 241 on, the value itself would be split.
    const std::string v239(239, 'v'), v240(240, 'v'), v241(241, 'v'), v245(245, 'v'), v251(251, 'v');
    const std::string dues = "ref. system : x\r\nref. units  : m\r\n";
    const std::string llarga_254 = "comment     : " + std::string(240, 'c');
    // A line whose second piece of 254 characters begins with a key.
    const std::string clau_a_254 = llarga_254 + "flag value  : 9\r\n";
    // Kept as a string of its own because a hexadecimal escape takes every hex digit that follows
    // it: written directly before "b", it would be read as one longer escape.
    const std::string z = "\x1A"; // Ctrl-Z
    // The reader's view stops inside the third line, after "title : a". A new key has to go before
    // that line; placed after it, the key would lie beyond the Ctrl-Z and never be read.
    const std::string cinc =
        "file title  : T\r\nref. system : x\r\ntitle : a" + z + "b\r\nref. units  : m\r\ncomment     : c\r\n";
    struct
    {
        // The texts are std::string, built with the s suffix where they hold a NUL, because a
        // plain C string would end at that byte.
        std::string abans;
        const char *clau;
        std::string valor;
        // n is the occurrence to write, counted from 1 as in the reader; resultat is 0 for a
        // completed write and 1 for a refused one.
        int n, resultat;
        std::string despres; // for a refused write, the file as it was
    } casos[] = {
        // A value the reader returns whole, on a line that ends no search before another key.
        {dues, "ref. system", v239, 1, 0, "ref. system : " + v239 + "\r\nref. units  : m\r\n"},
        {dues, "ref. system", v240, 1, 1, dues},
        {dues, "ref. system", v245, 1, 1, dues},
        {dues, "ref. system", v251, 1, 1, dues},
        {dues, "ref. units", v240, 1, 0, "ref. system : x\r\nref. units  : " + v240 + "\r\n"},
        {dues, "ref. units", v241, 1, 1, dues},
        {"ref. system : x\r\n\r\nok\r\n", "flag value", v240, 1, 0,
         "ref. system : x\r\nflag value  : " + v240 + "\r\n\r\nok\r\n"},
        {dues, "ref. system", "a\nb", 1, 1, dues},
        {dues, "ref. system", "a" + z + "b", 1, 1, dues},
        // The n-th line of a key, one past its last line, and none further.
        {"category  0 : a\r\n", "category", "b", 2, 0, "category  0 : a\r\ncategory    : b\r\n"},
        {"category  0 : a\r\n", "category", "b", 3, 1, "category  0 : a\r\n"},
        // A Ctrl-Z ends what the reader sees; the writer keeps it and all that follows it.
        {cinc, "ref. system", "y", 1, 0,
         "file title  : T\r\nref. system : y\r\ntitle : a" + z +
             "b\r\nref. units  : m\r\ncomment     : c\r\n"},
        {cinc, "flag value", "0", 1, 0,
         "file title  : T\r\nref. system : x\r\nflag value  : 0\r\ntitle : a" + z +
             "b\r\nref. units  : m\r\ncomment     : c\r\n"},
        {"file title  : a" + z + "b\r\nref. units  : m\r\n", "file title", "New", 1, 0,
         "file title  : New" + z + "b\r\nref. units  : m\r\n"},
        {"file title  : T\r\n" + z, "ref. units", "m", 1, 0, "file title  : T\r\nref. units  : m\r\n" + z},
        // A NUL byte is a character of its line.
        {"file\0title  : T\r\nref. system : x\r\n"s, "ref. units", "m", 1, 0,
         "file\0title  : T\r\nref. system : x\r\nref. units  : m\r\n"s},
        // A last line of 254 characters without a line feed would end the search once it has one.
        {"file title  : T\r\n" + llarga_254, "ref. units", "m", 1, 0,
         "file title  : T\r\nref. units  : m\r\n" + llarga_254},
        // Line ends are written as the text stream writes them; a last line without a line feed
        // gets one only when a line follows it.
        {"ref. system : x\nref. units  : m\n", "ref. system", "y", 1, 0,
         "ref. system : y\r\nref. units  : m\r\n"},
        {"ref. system : x\r\nref. units  : m", "ref. system", "y", 1, 0,
         "ref. system : y\r\nref. units  : m"},
        // A key only at character 254 of a line is no key line.
        {clau_a_254, "flag value", "0", 1, 0, clau_a_254 + "flag value  : 0\r\n"},
        // The reader takes the value from the 15th character: a key of 12 fills the column, a
        // longer one would push its value past it.
        {dues, "abcdefghijkl", "v12", 1, 0, dues + "abcdefghijkl: v12\r\n"},
        {dues, "abcdefghijklm", "v13", 1, 1, dues},
        {dues, "abcdefghijklmkey", "v16", 1, 1, dues},
        {dues, "abcdefghijklm", "", 1, 1, dues},
    };
    // Keys sampled before and after each write, two occurrences of each, to detect a write that
    // hides or shifts another line.
    const char *altres[] = {"file title", "ref. system", "ref. units", "flag value", "comment", "category"};
    const std::string base = Nom("k");
    // Joins the return code and the value, as in "0:x" or "2:<default>", so that one comparison
    // covers both. The 512 bytes leave room for the longest values here, so a cut can only come
    // from the reader's pieces.
    auto llegeix = [&](const char *clau, int n)
    {
        char v[512];
        int r = LlegeixClauDoc(base.c_str(), ".doc", clau, v, sizeof v, "<default>", n);
        return std::to_string(r) + ":" + v;
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::string(c.clau) + " = " + c.valor.substr(0, 20) + "... (" +
                     std::to_string(c.valor.size()) + ") in " + c.abans.substr(0, 40));
        // Messages pile up from row to row, and the checks below expect either none or exactly
        // one.
        KxBuidaCaixesGravadora();
        // Binary mode keeps CR, Ctrl-Z and NUL as given. The unnamed stream is closed at the end
        // of the statement, so the bytes are on disk before the first read.
        std::ofstream(dir / "k.doc", std::ios::binary) << c.abans;
        std::vector<std::string> llegits;
        for (const char *a : altres)
            for (int n = 1; n <= 2; n++)
                llegits.push_back(llegeix(a, n));
        EXPECT_EQ(c.resultat, EscriuClauDoc(base.c_str(), ".doc", c.clau, c.valor.c_str(), c.n));
        EXPECT_EQ(c.despres, Llegeix("k.doc"));
        if (c.resultat == 0)
        {
            EXPECT_TRUE(Caixes().empty());
            EXPECT_EQ("0:" + c.valor, llegeix(c.clau, c.n));
        }
        else
        {
            // A refusal shows one message, naming the key and the full name of the file.
            EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_escriure_clau_doc_s_s,
                                                               c.clau, base + ".doc")},
                      Caixes());
        }
        // i follows the order in which llegits was filled, two entries per key: "ref. system" with
        // n = 2 is entry 3. It advances in the loop header so that it also moves past the pair
        // just written, which is skipped only if the write succeeded.
        size_t i = 0;
        for (const char *a : altres)
            for (int n = 1; n <= 2; n++, i++)
                if (c.resultat != 0 || strcmp(a, c.clau) != 0 || n != c.n)
                {
                    EXPECT_EQ(llegits[i], llegeix(a, n)) << a << " " << n;
                }
    }
}

// This writer reports the other way round from EscriuClauDoc: 1 means success and 0 failure.
TEST_F(DocUtilities, SettingOneKeyInPlace)
{
    // An appended key gets no line end after it. Empty lines after the last key line are replaced
    // by the new key, but a file made only of empty lines keeps them. When "km" shrinks to "m",
    // the lines below close up with no bytes left over.
    struct
    {
        std::string antic, nou;
    } casos[] = {
        {"", "ref. units  : m"},
        {"ref. units  : km\r\nrows        : 3\r\n", "ref. units  : m\r\nrows        : 3\r\n"},
        {"rows        : 3\r\nref. units  : km", "rows        : 3\r\nref. units  : m"},
        {"rows        : 3\r\n\r\n\r\n", "rows        : 3\r\nref. units  : m"},
        {"rows        : 3", "rows        : 3\r\nref. units  : m"},
        {"\r\n\r\n", "\r\n\r\nref. units  : m"},
    };
    for (const auto &c : casos)
    {
        std::ofstream(dir / "k.doc", std::ios::binary) << c.antic;
        EXPECT_EQ(1, PosaClauDocBinari(Nom("k.doc").c_str(), "ref. units", "m", true));
        EXPECT_EQ(c.nou, Llegeix("k.doc")) << c.antic;
    }
    fs::remove(dir / "k.doc");
    // An absent file is created, with the key as its whole content. An absent folder is not, and
    // the next call returns 0 with one message.
    EXPECT_EQ(1, PosaClauDocBinari(Nom("k.doc").c_str(), "rows", "4", true));
    EXPECT_EQ("rows        : 4", Llegeix("k.doc"));
    EXPECT_EQ(0, PosaClauDocBinari(Nom("no/such/k.doc").c_str(), "rows", "4", true));
    ASSERT_EQ(1u, Caixes().size());
}

// The extent goes in as minimum and maximum X, then minimum and maximum Y. An extent of 0 to 512
// gives a plane in pixels; one around 400000 and 4600000 gives a UTM system in metres.
TEST_F(DocUtilities, DefaultReferenceSystem)
{
    char sistema[80], unitats[66];
    ASSERT_EQ(0, PosaSistRefPerDefecteDoc(sistema, unitats, 0, 512, 0, 512));
    EXPECT_STREQ("plane", sistema);
    EXPECT_STREQ("pixels", unitats);
    ASSERT_EQ(0, PosaSistRefPerDefecteDoc(sistema, unitats, 400000, 400512, 4600000, 4600512));
    EXPECT_STREQ("UTM-31N-ETRS89", sistema);
    EXPECT_STREQ("m", unitats);
    Escriu("KeraXon.par", "[Metrica]\nRefSystem=UTM-30N-ETRS89\nRefUnits=km\n");
    // The global keeps a bare pointer, and the string returned by Nom is gone at the end of the
    // statement, so it is given a copy on the heap.
    FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    // The same extent gave "plane" and "pixels" in the first call, so the change comes from the
    // parameter file, whose values take precedence over the extent.
    ASSERT_EQ(0, PosaSistRefPerDefecteDoc(sistema, unitats, 0, 512, 0, 512));
    EXPECT_STREQ("UTM-30N-ETRS89", sistema);
    EXPECT_STREQ("km", unitats);
}

TEST_F(DocUtilities, RasterFromVectorAndBack)
{
    // Zeroed first, so the fields not set below are 0, empty or null.
    DOC_VECTOR v{};
    strcpy(v.file_title, "Parcels");
    v.id_type_code = 4;
    strcpy(v.ref_system, "plane");
    strcpy(v.ref_units, "m");
    v.unit_dist = 1;
    v.min_X = 3, v.max_X = 27, v.min_Y = -12, v.max_Y = 19;
    strcpy(v.posn_error, "1 m");
    char comentari[] = "comment     : vector\n";
    v.comment = comentari;
    // A null type lets the vector's own type decide, in compressed form. The extent grows outwards
    // to multiples of the cell size 10: X from 3..27 to 0..30 and Y from -12..19 to -20..20, which
    // gives 3 columns and 4 rows.
    DOC_RASTER *r = DocRasterDesDeDocVector(&v, 10, nullptr);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("real-RLE", r->data_type);
    // The sign marks the compressed form: 4 is real and -4 is real-RLE. Compressed rows differ in
    // length, hence the 0 in row_bytes.
    EXPECT_EQ(-4, r->type_code);
    EXPECT_EQ(0, r->row_bytes);
    EXPECT_DOUBLE_EQ(0, r->min_X);
    EXPECT_DOUBLE_EQ(30, r->max_X);
    EXPECT_DOUBLE_EQ(-20, r->min_Y);
    EXPECT_DOUBLE_EQ(20, r->max_Y);
    EXPECT_EQ(3, r->columns);
    EXPECT_EQ(4, r->rows);
    EXPECT_STREQ("10", r->resolution);
    EXPECT_STREQ("none", r->flag_value);
    EXPECT_STREQ(comentari, r->comment);
    // The text must be a copy; with a shared pointer the raster would depend on a local array.
    EXPECT_NE(comentari, r->comment);

    DOC_VECTOR *l = DocVectorDesDeDocRaster(r);
    ASSERT_NE(nullptr, l);
    EXPECT_STREQ("real", l->id_type);
    EXPECT_STREQ("line", l->object_type);
    EXPECT_EQ(2, l->file_type);
    EXPECT_STREQ("0.0", l->tolerance);
    // The way back keeps the widened extent: 30, not the 27 the first vector had.
    EXPECT_DOUBLE_EQ(30, l->max_X);
    AlliberaDocVector(l);
    AlliberaDocRaster(r);

    v.id_type_code = 2;
    r = DocRasterDesDeDocVector(&v, 10, "byte");
    ASSERT_NE(nullptr, r);
    // Three columns of one byte each; an uncompressed type has a fixed row length.
    EXPECT_EQ(3, r->row_bytes);
    AlliberaDocRaster(r);
    r = DocRasterDesDeDocVector(&v, 10, nullptr);
    EXPECT_STREQ("long-RLE", r->data_type);
    AlliberaDocRaster(r);
    r = DocRasterDesDeDocVector(&v, 10, "auto");
    EXPECT_EQ(0, r->type_code);
    AlliberaDocRaster(r);
    EXPECT_TRUE(Caixes().empty());
    // An unsupported type gives a null pointer and a message, so there is nothing to release.
    EXPECT_EQ(nullptr, DocRasterDesDeDocVector(&v, 10, "RGB"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Tipus_raster_no_suportat), Caixes()[0]);
}

TEST_F(DocUtilities, SameGridValueWidthsAndNoData)
{
    DOC_RASTER a{}, b{};
    a.columns = b.columns = 100;
    a.rows = b.rows = 50;
    a.min_X = b.min_X = 400000;
    // A thousandth of a metre over an extent of 1000 still counts as the same grid, and the names
    // of system and units are compared without regard to case.
    a.max_X = 401000, b.max_X = 401000.001;
    a.max_Y = b.max_Y = 500;
    strcpy(a.ref_system, "UTM-31N-ETRS89");
    strcpy(b.ref_system, "utm-31n-etrs89");
    strcpy(a.ref_units, "m");
    strcpy(b.ref_units, "M");
    a.unit_dist = b.unit_dist = 1;
    a.cell_X = 10, b.cell_X = 10.00001;
    a.cell_Y = b.cell_Y = 10;
    EXPECT_EQ(1, MateixaGeometriaDocRaster(&a, &b, true));
    // The last argument makes the comparison of cell sizes strict: a difference of 0.00001 passes
    // with true, while 0.001 passes only with false.
    b.cell_X = 10.001;
    EXPECT_EQ(1, MateixaGeometriaDocRaster(&a, &b, false));
    EXPECT_EQ(0, MateixaGeometriaDocRaster(&a, &b, true));
    // 100 metres are ten whole cells, too much even for the looser comparison.
    b.max_X = 401100;
    EXPECT_EQ(0, MateixaGeometriaDocRaster(&a, &b, false));

    DOC_RASTER d{};
    d.min_value = -1000, d.max_value = 10;
    // The width counts the sign, the point and the decimals: "255.00" takes 6 and "-1000" takes 5.
    // The row with 2.9e+301 also gives 5, the width of the document's own range of -1000 to 10.
    // 1e30 with three decimals would take 35 characters, but the result is 20.
    struct
    {
        double minim, maxim;
        int decimals, amplada;
    } casos[] = {
        {0, 255, 0, 3}, {0, 255, 2, 6}, {-1000, 10, 0, 5}, {2.9e+301, 2.9e+301, 0, 5}, {0, 1e30, 3, 20}};
    for (const auto &c : casos)
        EXPECT_EQ(c.amplada, AmpladaValorsDocRaster(&d, c.minim, c.maxim, c.decimals))
            << c.minim << " " << c.maxim;
    // The legend can ask for more room than the values: 10 needs two characters, but with 1001
    // categories the last one has four digits, counted from 0 or from 1.
    d.legend_cats = 1001;
    EXPECT_EQ(4, AmpladaValorsDocRaster(&d, 0, 10, 0));

    d.type_code = 4;
    PosaValorSenseDadaDocRaster(&d, -3.25);
    EXPECT_STREQ("-3.25000000", d.flag_value);
    EXPECT_EQ(1, d.flag_defined);
    // For an integer type the value is cut towards zero: -3.75 becomes "-3", where rounding would
    // give -4. The real type above keeps eight decimals.
    d.type_code = -2;
    PosaValorSenseDadaDocRaster(&d, -3.75);
    EXPECT_STREQ("-3", d.flag_value);
}

TEST_F(DocUtilities, ToleranceLines)
{
    // Accepts a null comment and starts a new one. The five tolerances of zero add no lines, so
    // the result is a single line without a line feed.
    char *c = AfegeixToleranciesComentariDoc(nullptr, 0.5f, 0, 0, 0, 0, 0);
    ASSERT_NE(nullptr, c);
    std::string una = c;
    EXPECT_EQ(std::string::npos, una.find('\n'));
    EXPECT_NE(std::string::npos, una.find(Msg(msg_general::El_programa_ha_usat)));
    EXPECT_NE(std::string::npos, una.find(Msg(msg_general::Precisio) + ": 0.500000"));
    free(c);

    // The comment passed in is on the heap and is not used again; from here on only the returned
    // pointer is valid, and the test releases that one.
    c = AfegeixToleranciesComentariDoc(strdup("comment     : before"), 0.5f, 1, 2, 3, 4, 5);
    ASSERT_NE(nullptr, c);
    std::vector<std::string> linies;
    // Splits the text at its line feeds. After the last piece q is the full length, so p goes past
    // the end and the loop stops.
    for (size_t p = 0, q; p < strlen(c); p = q + 1)
    {
        q = std::string(c).find('\n', p);
        if (q == std::string::npos) q = strlen(c);
        linies.push_back(std::string(c).substr(p, q - p));
    }
    // The line that was there plus one for each of the six values; that first line had no line
    // feed, so one had to be added after it.
    ASSERT_EQ(7u, linies.size());
    // The search begins after the prefix so that a colon inside it is not taken. The other lines
    // must have theirs in this same column.
    size_t columna = linies[1].find(':', strlen(PREFIX_COMENTARI_DOC));
    for (size_t i = 1; i < 7; i++)
    {
        EXPECT_EQ(0u, linies[i].find(PREFIX_COMENTARI_DOC)) << linies[i];
        EXPECT_EQ(columna, linies[i].find(':', strlen(PREFIX_COMENTARI_DOC))) << linies[i];
    }
    EXPECT_NE(std::string::npos, linies[2].find(Msg(msg_general::Tolerancia_weed) + ": 1.000000"));
    EXPECT_NE(std::string::npos, linies[3].find(Msg(msg_general::Tolerancia_arc_snap) + ": 2.000000"));
    EXPECT_NE(std::string::npos, linies[5].find(Msg(msg_general::Tolerancia_node_snap) + ": 4.000000"));
    free(c);
}
} // namespace
