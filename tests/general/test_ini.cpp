// Reading and writing values, key and section lists, raw sections and the argument rules.
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

class IniOperacionsTest : public IniTest
{
  protected:
    // Writes straight to disk, past the cache. A file that is already cached would not be read
    // again, so call it before the first use or after the file has been forgotten.
    std::string Escriu(const char *nom, const std::string &text)
    {
        kxini::EscriuBinari(dir / nom, AmbCRLF(text));
        return Nom(nom);
    }

    // Splits a list in which a NUL ends every entry and an empty entry ends the list. The buffer
    // must therefore close with two NULs, or start with one when there are no entries.
    static std::vector<std::string> Llista(const char *buffer)
    {
        std::vector<std::string> v;
        for (const char *p = buffer; *p; p += strlen(p) + 1)
            v.push_back(p);
        return v;
    }
};

TEST_F(IniOperacionsTest, LongValuesAreCutOrReadWhole)
{
    std::string llarg(300, 'v');
    // A running alphabet instead of one repeated letter makes a value cut or copied at the wrong
    // place compare as different.
    for (size_t i = 0; i < llarg.size(); i++)
        llarg[i] = static_cast<char>('a' + i % 26);
    std::string f = Escriu("llarg.ini", "[S]\nllarg=" + llarg + "\njust=" + llarg.substr(0, 99) + "\n");
    char b[100];
    size_t necessari = 0;
    // The return value counts the characters stored, 99 in a buffer of 100, while the needed size
    // counts the whole value and its NUL: 300 + 1.
    EXPECT_EQ(99u, LlegeixCadenaINIMida("S", "llarg", "", b, sizeof b, f.c_str(), &necessari));
    EXPECT_EQ(llarg.substr(0, 99), b);
    EXPECT_EQ(301u, necessari);

    char *heap = nullptr;
    // When the buffer may be too small, the whole value comes in a heap block that the caller must
    // free, and the length returned is that of the whole value.
    EXPECT_EQ(300u, GPPS_QL("S", "llarg", "", b, sizeof b, f.c_str(), &heap));
    ASSERT_NE(nullptr, heap);
    EXPECT_EQ(llarg, heap);
    free(heap);
    // 99 characters cannot be told from a cut value: a heap copy too.
    EXPECT_EQ(99u, GPPS_QL("S", "just", "", b, sizeof b, f.c_str(), &heap));
    ASSERT_NE(nullptr, heap);
    EXPECT_EQ(llarg.substr(0, 99), heap);
    free(heap);
    // A value that clearly fits sets the heap pointer to null, replacing the freed address left
    // from the call before, so the caller can test it every time.
    EXPECT_EQ(3u, GPPS_QL("S", "cap", "def", b, sizeof b, f.c_str(), &heap));
    EXPECT_EQ(nullptr, heap);
    EXPECT_STREQ("def", b);

    // Buffer sizes 1 and 0 are refused with a message box and a result of 0; the two calls produce
    // the two texts compared below, in this order.
    EXPECT_EQ(0u, GPPS_QL("S", nullptr, "", b, 1, f.c_str(), &heap));
    EXPECT_EQ(0u, GPPS_QL("S", "llarg", "", b, 0, f.c_str(), &heap));
    EXPECT_EQ(Caixes(), (std::vector<std::string>{
                            "<2? Strange nSize in GPPS_QL. Contact the technical support of KeraXon.",
                            "Strange nSize in GPPS_QL. Contact the technical support of KeraXon."}));
}

TEST_F(IniOperacionsTest, SectionAndKeyListsInFileOrder)
{
    std::string f = Escriu("llistes.ini", "[B]\nz=1\na=2\nm=3\n[A]\n[C]\nk=\n");
    char b[256];
    size_t necessari;
    size_t n = LlegeixCadenaINIMida(nullptr, nullptr, "", b, sizeof b, f.c_str(), &necessari);
    // "B", "A" and "C" with a NUL after each make 6; the needed size adds the NUL that closes the
    // list. Sections without keys are listed too.
    EXPECT_EQ(6u, n);
    EXPECT_EQ(7u, necessari);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"B", "A", "C"}));
    n = LlegeixCadenaINIMida("b", nullptr, "", b, sizeof b, f.c_str(), &necessari);
    EXPECT_EQ(6u, n);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(0u, LlegeixCadenaINI("A", nullptr, "", b, sizeof b, f.c_str()));
    EXPECT_EQ(0, b[0]);
    // A missing section gives the default.
    EXPECT_EQ(3u, LlegeixCadenaINIMida("X", nullptr, "def", b, sizeof b, f.c_str(), &necessari));
    EXPECT_STREQ("def", b);
    EXPECT_EQ(4u, necessari);

    // A list that does not fit ends with two NULs and returns size - 2.
    char petit[5];
    memset(petit, 'x', sizeof petit);
    EXPECT_EQ(3u, LlegeixCadenaINI("B", nullptr, "", petit, sizeof petit, f.c_str()));
    EXPECT_EQ(0, memcmp(petit, "z\0a\0\0", 5));
    char *heap = nullptr;
    // A list that does not fit is also given whole on the heap: 6 characters plus the closing NUL,
    // where the 5-byte buffer held two of the three keys.
    EXPECT_EQ(6u, GPPS_QL("B", nullptr, "", petit, sizeof petit, f.c_str(), &heap));
    ASSERT_NE(nullptr, heap);
    EXPECT_EQ(0, memcmp(heap, "z\0a\0m\0\0", 7));
    free(heap);

    EXPECT_TRUE(ExisteixSeccioINI("B", f.c_str()));
    EXPECT_FALSE(ExisteixSeccioINI("A", f.c_str())); // no keys
    EXPECT_FALSE(ExisteixSeccioINI("X", f.c_str()));
    // The key has an empty value and still exists.
    EXPECT_TRUE(ExisteixClauINI("C", "k", f.c_str()));
    EXPECT_FALSE(ExisteixClauINI("C", "j", f.c_str()));
    EXPECT_FALSE(ExisteixClauINI("X", "k", f.c_str()));
}

TEST_F(IniOperacionsTest, MissingFileGivesDefaultsAndCachesNothing)
{
    std::string f = Nom("absent.ini");
    char b[32];
    size_t necessari = 7;
    EXPECT_EQ(3u, LlegeixCadenaINIMida("S", "k", "  def  ", b, sizeof b, f.c_str(), &necessari));
    EXPECT_STREQ("def", b);
    // For a missing file the needed size is set to 0, unlike a missing section in an existing
    // file, where it is the size of the default with its NUL.
    EXPECT_EQ(0u, necessari);
    EXPECT_EQ(0u, LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, f.c_str()));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    // Forgetting a file never used has nothing to do.
    EXPECT_EQ(1, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_FALSE(fs::exists(dir / "absent.ini"));
    // A write creates it in the cache, and on disk at write-back.
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", f.c_str()));
    EXPECT_EQ(1u, NombreFitxersINIEnCache());
    EXPECT_FALSE(fs::exists(dir / "absent.ini"));
    // With section, key and value null the call writes the file back and drops it from the cache.
    // It returns 0 here because the file was cached, and 1 above, where there was nothing to drop.
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(AmbCRLF("[S]\nk=v\n"), LlegeixBinari(dir / "absent.ini"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniOperacionsTest, ArgumentsAreTrimmedAndUnquoted)
{
    std::string f = Nom("args.ini");
    ASSERT_EQ(1, EscriuCadenaINI("  S  ", " num ", "  42  ", f.c_str()));
    // Outer blanks are trimmed unless quotes enclose them. The quotes go to the file and are taken
    // off on reading; single quotes are accepted as well but stored as double ones.
    ASSERT_EQ(1, EscriuCadenaINI("S", "blancs", "\"  x  \"", f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("S", "simples", "'  y'", f.c_str()));
    char protegit[16] = "\"z\"";
    // Reading takes one pair of quotes off, so a value with quotes of its own needs a second pair
    // around it. The text is changed in place and grows by two characters, for which the buffer
    // must have room; text without quotes is left alone.
    ASSERT_EQ(1, EscriuCadenaINI("S", "cometes", ProtegeixCometesINI(protegit), f.c_str()));
    EXPECT_STREQ("\"\"z\"\"", protegit);
    char sol[8] = "\"";
    EXPECT_STREQ("\"\"\"", ProtegeixCometesINI(sol));
    char res[8] = "abc";
    EXPECT_STREQ("abc", ProtegeixCometesINI(res));
    // A value of just two quotes is stored as four and reads back as two, not as an empty value.
    ASSERT_EQ(1, EscriuCadenaINI("S", "dos", "\"\"", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nnum=42\nblancs=\"  x  \"\nsimples=\"  y\"\ncometes=\"\"z\"\"\ndos=\"\"\"\"\n"),
              LlegeixBinari(dir / "args.ini"));
    char b[32];
    LlegeixCadenaINI("S", "blancs", "", b, sizeof b, f.c_str());
    EXPECT_STREQ("  x  ", b);
    LlegeixCadenaINI("S", "cometes", "", b, sizeof b, f.c_str());
    EXPECT_STREQ("\"z\"", b);
    LlegeixCadenaINI("S", "dos", "", b, sizeof b, f.c_str());
    EXPECT_STREQ("\"\"", b);
    // The default passes through the same rules.
    LlegeixCadenaINI("S", "cap", " \" d \" ", b, sizeof b, f.c_str());
    EXPECT_STREQ(" d ", b);
}

TEST_F(IniOperacionsTest, AbsentKeyDefaultTellsMissingFromEmpty)
{
    std::string f = Escriu("buit.ini", "[S]\nbuida=\n");
    char b[32];
    // An empty value does not bring in the default, so getting this special default back means
    // that the key is not there.
    LlegeixCadenaINI("S", "buida", VALOR_CLAU_ABSENT_INI, b, sizeof b, f.c_str());
    EXPECT_STREQ("", b);
    LlegeixCadenaINI("S", "absent", VALOR_CLAU_ABSENT_INI, b, sizeof b, f.c_str());
    EXPECT_STREQ("@#&%$|``|$%&#@", b);
}

TEST_F(IniOperacionsTest, DeletesAndNoChangeWrites)
{
    std::string f = Escriu("del.ini", "[S]\na=1\nb=2\n[T]\nc=3\n");
    // Deleting what does not exist, or writing the value already there, succeeds with 1 but does
    // not make the file due for writing.
    EXPECT_EQ(1, EscriuCadenaINI("S", "x", nullptr, f.c_str()));
    EXPECT_EQ(1, EscriuCadenaINI("X", "x", nullptr, f.c_str()));
    EXPECT_EQ(1, EscriuCadenaINI("X", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(1, EscriuCadenaINI("S", "a", "1", f.c_str()));
    // Nothing changed: the file is not written (it is removed here to show it).
    fs::remove(dir / "del.ini");
    // A null section is enough to ask for the write-back: the key and value given here are not
    // used.
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, "k", "v", f.c_str()));
    EXPECT_FALSE(fs::exists(dir / "del.ini"));

    // The call above dropped the file from the cache, so this new content will be read from disk.
    f = Escriu("del.ini", "[S]\na=1\nb=2\n[T]\nc=3\n");
    EXPECT_EQ(1, EscriuCadenaINI("S", "a", nullptr, f.c_str()));
    // A null key deletes the whole section, and its name matches in any case.
    EXPECT_EQ(1, EscriuCadenaINI("t", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nb=2\n"), LlegeixBinari(dir / "del.ini"));
}

// A line break in a section, key or value would read back as keys of its own: refused with the
// file named, and the file left as it was.
TEST_F(IniOperacionsTest, LineBreaksCannotAddKeysOrSections)
{
    const std::string text = "[S]\na=1\n";
    std::string f = Escriu("salt.ini", text);
    // The cases put CR LF, a lone LF and a lone CR in a value, then a line break in a key and in a
    // section name. Each form would end the line in the file and let the rest be read as a line of
    // its own.
    const struct
    {
        const char *seccio, *clau, *valor;
    } casos[] = {{"S", "Servidor", "s\r\nContrasenya=ABAB"},
                 {"S", "Layer1", "GIS.ROADS\nContrasenya=ABAB"},
                 {"S", "a", "1\r[T]"},
                 {"S", "k\nContrasenya", "x"},
                 {"S\r\n[T]", "k", "x"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.valor);
        // Emptying the recorder for every case makes the comparison below ask for exactly one box,
        // the one of this case.
        KxGravadoraBuida();
        EXPECT_EQ(0, EscriuCadenaINI(c.seccio, c.clau, c.valor, f.c_str()));
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Salt_linia_valor_INI_s, f.c_str())},
                  Caixes());
    }
    KxGravadoraBuida();
    // The literal's own terminator follows the written \0, which gives the two NULs that end a
    // list of raw lines. The line break is inside the second entry, so the call is refused whole,
    // with a=1 not taken either.
    EXPECT_EQ(0, EscriuSeccioINI("S", "a=1\0Servidor=s\r\nContrasenya=ABAB\0", f.c_str()));
    EXPECT_EQ(0, EscriuSeccioINI("S\n[T]", "a=1\0", f.c_str()));
    EXPECT_EQ(2u, Caixes().size());
    // Nothing was taken into the cache: the write-back has nothing to do.
    EXPECT_EQ(1, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF(text), LlegeixBinari(dir / "salt.ini"));
    char v[16];
    EXPECT_EQ(0u, LlegeixCadenaINI("S", "Contrasenya", "", v, sizeof v, f.c_str()));
    EXPECT_EQ(0u, LlegeixCadenaINI("T", nullptr, "", v, sizeof v, f.c_str()));
}

TEST_F(IniOperacionsTest, RawSectionLinesRoundTrip)
{
    std::string f = Escriu("raw.ini", "[S]\n; c\nb=2\na=\"  1 \"\nbuida=\n[T]\n");
    char b[64];
    size_t necessari;
    // Raw lines keep the quotes of the value and leave out the comment line. "b=2" takes 4 with
    // its NUL, the quoted a takes 9 and "buida=" takes 7: 20 in all, and 21 with the closing NUL.
    size_t n = LlegeixSeccioINI("S", b, sizeof b, f.c_str(), &necessari);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"b=2", "a=\"  1 \"", "buida="}));
    EXPECT_EQ(4u + 9u + 7u, n);
    EXPECT_EQ(n + 1, necessari);

    // Written back under the same name, the keys and values are as they were.
    ASSERT_EQ(1, EscriuSeccioINI("S", b, f.c_str()));
    char v[16];
    LlegeixCadenaINI("S", "a", "", v, sizeof v, f.c_str());
    EXPECT_STREQ("  1 ", v);
    // A new section from raw lines goes last.
    ASSERT_EQ(1, EscriuSeccioINI("Nova", "x=1\0y=\"2\"\0", f.c_str()));
    // The write-back settles the form of the file: y loses quotes it does not need, a keeps those
    // that protect its blanks, and sections are parted by an empty line. The file is then dropped,
    // so the reads below load it from disk again.
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    // Raw lines carry no comments: the keys' own comments go with the old keys.
    EXPECT_EQ(AmbCRLF("[S]\nb=2\na=\"  1 \"\nbuida=\n\n[T]\n\n[Nova]\nx=1\ny=2\n"),
              LlegeixBinari(dir / "raw.ini"));

    // Cut: two NULs at the end, size - 2, and the needed size.
    char petit[8];
    n = LlegeixSeccioINI("S", petit, sizeof petit, f.c_str(), &necessari);
    // Of the 8 bytes two go to the closing NULs, which leaves "b=2", its NUL and the start of the
    // next line, "a=". Entries can thus be cut in the middle; the needed size, still 21, tells the
    // caller so.
    EXPECT_EQ(6u, n);
    EXPECT_EQ(0, memcmp(petit, "b=2\0a=\0\0", 8));
    EXPECT_EQ(21u, necessari);
    // Empty results.
    EXPECT_EQ(0u, LlegeixSeccioINI("T", b, sizeof b, f.c_str(), &necessari));
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(0u, LlegeixSeccioINI("X", b, sizeof b, f.c_str(), &necessari));
    EXPECT_EQ(0, memcmp(b, "\0\0", 2));
    EXPECT_EQ(0u, LlegeixSeccioINI(nullptr, b, sizeof b, f.c_str(), &necessari));
    b[0] = 'q';
    // One byte cannot hold the two closing NULs, so the buffer is not touched; the 'q' put there
    // before shows it.
    EXPECT_EQ(0u, LlegeixSeccioINI("S", b, 1, f.c_str(), &necessari));
    EXPECT_EQ('q', b[0]);
}
} // namespace
