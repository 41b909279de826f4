// Round trips of INI files through the cache, byte for byte, and the text model's parsing and
// written form.
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <string>

namespace
{
using kxini::AmbCRLF;
using kxini::FixturesINI;
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

class IniTextTest : public IniTest
{
  protected:
    // Copies a fixture into the test folder and returns its Windows name.
    std::string Copia(const char *fixture, const char *nom = nullptr)
    {
        fs::copy_file(FixturesINI() / fixture, dir / (nom ? nom : fixture),
                      fs::copy_options::overwrite_existing);
        return Nom(nom ? nom : fixture);
    }

    std::string Valor(const char *seccio, const char *clau, const std::string &fitxer)
    {
        char b[512];
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, fitxer.c_str());
        return b;
    }

    // Writes the text (line feeds become CR LF) and returns the file's Windows name.
    std::string Escriu(const char *nom, const std::string &text)
    {
        kxini::EscriuBinari(dir / nom, AmbCRLF(text));
        return Nom(nom);
    }

    // Forces a write-back of an unchanged model: a key added and deleted again.
    void ForcaReescriptura(const std::string &fitxer, const char *seccio)
    {
        ASSERT_EQ(1, EscriuCadenaINI(seccio, "zzz_temporal", "1", fitxer.c_str()));
        ASSERT_EQ(1, EscriuCadenaINI(seccio, "zzz_temporal", nullptr, fitxer.c_str()));
        ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer.c_str()));
    }
};

TEST_F(IniTextTest, WrittenFormRoundTripsByteForByte)
{
    std::string f = Copia("canonical.ini");
    std::string abans = LlegeixBinari(dir / "canonical.ini");
    EXPECT_EQ("Bernat Metge i L\xF3pez", Valor("KeraXon", "Nom", f));
    EXPECT_EQ("  dos espais  ", Valor("KeraXon", "Espais", f));
    EXPECT_EQ("\"dins\"", Valor("KeraXon", "Cometes", f));
    EXPECT_EQ("'a'", Valor("KeraXon", "Simples", f));
    EXPECT_EQ("", Valor("KeraXon", "Buit", f));
    EXPECT_EQ("a=b", Valor("KeraXon", "Igual", f));
    ForcaReescriptura(f, "KeraXon");
    EXPECT_EQ(abans, LlegeixBinari(dir / "canonical.ini"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniTextTest, ChangesKeepEverythingElseInPlace)
{
    std::string f = Copia("canonical.ini");
    ASSERT_EQ(1, EscriuCadenaINI("keraxon", "idioma", "eng", f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("Finestres", "Nova", " \xE0 la fi ", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(LlegeixBinari(FixturesINI() / "canonical_changed.ini"), LlegeixBinari(dir / "canonical.ini"));
}

TEST_F(IniTextTest, UnchangedFileIsNeverRewritten)
{
    std::string f = Copia("canonical.ini");
    EXPECT_EQ("cat", Valor("KeraXon", "Idioma", f));
    ASSERT_EQ(1, EscriuCadenaINI("KeraXon", "Idioma", "cat", f.c_str())); // the same value
    fs::remove(dir / "canonical.ini");
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_FALSE(fs::exists(dir / "canonical.ini")); // nothing was written, no question asked
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniTextTest, OddLayoutIsNormalisedOnceAndThenStable)
{
    std::string f = Copia("odd.ini");
    std::string cami = f;
    EXPECT_EQ("valor amb espais", Valor("espaiat", "CLAU1", f));
    EXPECT_EQ("x", Valor("Espaiat", "clau2", f));
    EXPECT_EQ("26", Valor("Altra", "z", f));
    EXPECT_EQ("1", Valor("REPETIDA", "a", f));
    EXPECT_EQ("2", Valor("Repetida", "b", f));
    // The repeated key with another value was reported once; the merged section's were equal.
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Wrong file format found in " + cami +
                                                 " Duplicate key (clau1) in the section Espaiat. First key "
                                                 "ocurrence will be assumed."});
    // Repairs made while loading make the file dirty: forgetting it writes the tidy form.
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    std::string escrit = LlegeixBinari(dir / "odd.ini");
    EXPECT_EQ(LlegeixBinari(FixturesINI() / "odd_written.ini"), escrit);
    // Read again and written again: the same bytes.
    ForcaReescriptura(f, "Altra");
    EXPECT_EQ(escrit, LlegeixBinari(dir / "odd.ini"));
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(IniTextTest, PythonConfigParserReadsOurFile)
{
    std::string f = Copia("canonical.ini");
    ASSERT_EQ(1, EscriuCadenaINI("KeraXon", "Idioma", "eng", f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("Nova secci\xF3", "Clau", "valor \xE9s", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    std::string script = dir / "llegeix.py";
    kxini::EscriuBinari(script,
                        "import configparser, sys\n"
                        "c = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',),\n"
                        "    comment_prefixes=(';',), empty_lines_in_values=False)\n"
                        "c.optionxform = str\n"
                        "c.read(sys.argv[1], encoding='cp1252')\n"
                        "for s in c.sections():\n"
                        "    for k, v in c.items(s):\n"
                        "        print(f'{s}|{k}|{v}')\n");
    std::string ordre = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script + "' '" +
                        (dir / "canonical.ini").string() + "' > '" + (dir / "sortida.txt").string() + "'";
    ASSERT_EQ(0, system(ordre.c_str()));
    std::string sortida = LlegeixBinari(dir / "sortida.txt");
    auto conte = [&](const std::string &linia) { return sortida.find(linia + "\n") != std::string::npos; };
    EXPECT_TRUE(conte("KeraXon|Idioma|eng")) << sortida;
    EXPECT_TRUE(conte("KeraXon|DirectoriDades|C:\\KeraXon\\dades")) << sortida;
    EXPECT_TRUE(conte("KeraXon|Nom|Bernat Metge i L\xC3\xB3pez")) << sortida;
    EXPECT_TRUE(conte("KeraXon|Igual|a=b")) << sortida;
    EXPECT_TRUE(conte("Finestres|Principal|10,20,300,400")) << sortida;
    EXPECT_TRUE(conte("Nova secci\xC3\xB3|Clau|valor \xC3\xA9s")) << sortida;
}

TEST_F(IniTextTest, ParsingEdgeCases)
{
    // Only comments and no header: a file without sections whose comments are not kept.
    std::string f = Escriu("comentaris.ini", "; one\n; two\n");
    EXPECT_EQ("@#&%$|``|$%&#@", Valor("a", "b", f));
    ASSERT_EQ(1, EscriuCadenaINI("Nova", "k", "v", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[Nova]\nk=v\n"), LlegeixBinari(dir / "comentaris.ini"));

    // An empty file likewise.
    f = Escriu("buit.ini", "");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=v\n"), LlegeixBinari(dir / "buit.ini"));

    // Quotes: two double quotes stay two characters and are protected when written; a letter in
    // single quotes with blanks around loses them; a line that begins with ';' is a comment even
    // with '='; a blank and then ';' starts a key name.
    f = Escriu("cometes.ini", "[S]\ndos=\"\"\nlletra=  'q'  \n;no=clau\n ;si=clau\n#hash=1\nfi=1\n");
    EXPECT_EQ("\"\"", Valor("S", "dos", f));
    EXPECT_EQ("q", Valor("S", "lletra", f));
    EXPECT_EQ("@#&%$|``|$%&#@", Valor("S", ";no", f));
    EXPECT_EQ("clau", Valor("S", ";si", f));
    EXPECT_EQ("1", Valor("S", "#hash", f));
    ASSERT_EQ(1, EscriuCadenaINI("S", "fi", "2", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\ndos=\"\"\"\"\nlletra=q\n;no=clau\n ;si=clau\n#hash=1\nfi=2\n"),
              LlegeixBinari(dir / "cometes.ini"));
    EXPECT_EQ("\"\"", Valor("S", "dos", f));
    EXPECT_EQ("clau", Valor("S", ";si", f));

    // Equal repeated keys give no warning; "-SEPARA-" keys and "ASSOCIAT" sections all stay.
    f = Escriu("repetits.ini", "[S]\nk=1\nK=1\n-SEPARA-=a\n-SEPARA-=b\n[ASSOCIAT]\nx=1\n[ASSOCIAT]\nx=2\n");
    EXPECT_EQ("1", Valor("S", "k", f));
    size_t n = 0;
    char **claus = DonaClausSeccioINI(f.c_str(), "S", &n);
    ASSERT_NE(nullptr, claus);
    EXPECT_EQ(3u, n);
    AlliberaClausSeccioINI(claus);
    char **seccions = DonaSeccionsINI(f.c_str(), &n);
    EXPECT_EQ(3u, n);
    AlliberaSeccionsINI(seccions);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniTextTest, HeaderErrorsMakeTheLoadFail)
{
    std::string f = Escriu("obert.ini", "[Bona]\na=1\n[Dolenta\nb=2\n");
    EXPECT_EQ("defecte",
              [&]
              {
                  char b[64];
                  LlegeixCadenaINI("Bona", "a", "defecte", b, sizeof b, f.c_str());
                  return std::string(b);
              }());
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(0, EscriuCadenaINI("Bona", "a", "2", f.c_str()));
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Section name is not closed in file " + f + ".",
                                                  "Section name is not closed in file " + f + "."}));

    KxGravadoraBuida();
    f = Escriu("sense.ini", "a=1\nb]=2\n");
    EXPECT_EQ("@#&%$|``|$%&#@", Valor("x", "a", f));
    EXPECT_EQ(Caixes(), std::vector<std::string>{"No section name found in file " + f + "."});
}

TEST_F(IniTextTest, DeletingKeysAndSectionsHandsCommentsOn)
{
    std::string f =
        Escriu("esborra.ini", "; head\n\n[A]\n; of b\nb=1\nc=2\n\n; of B\n\n[B]\nx=1\n\n; tail\n");
    // The comment of a deleted key passes to the key after it in name order.
    ASSERT_EQ(1, EscriuCadenaINI("A", "b", nullptr, f.c_str()));
    // The last section's leading text goes before the file's trailing text.
    ASSERT_EQ(1, EscriuCadenaINI("B", nullptr, nullptr, f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("B", nullptr, nullptr, f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("Cap", "cap", nullptr, f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("; head\n\n[A]\n; of b\nc=2\n\n; of B\n; tail\n"), LlegeixBinari(dir / "esborra.ini"));

    // Deleting the first section hands its leading text to the next one in file order.
    f = Escriu("primera.ini", "; head\n\n[A]\na=1\n\n[B]\nb=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("A", nullptr, nullptr, f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("; head\n\n[B]\nb=1\n"), LlegeixBinari(dir / "primera.ini"));
}

TEST_F(IniTextTest, WindowsCodePageTextsPassUnchanged)
{
    std::string f = Nom("nou.ini");
    const char *valor = "\x80 \xC0\xC9\xCD\xD1\xD3\xDA \xE0\xE8\xE9\xED\xF2\xF3\xFA\xFC\xE7\xB7";
    ASSERT_EQ(1, EscriuCadenaINI("Secci\xF3", "Cl\xE0u", valor, f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF(std::string("[Secci\xF3]\nCl\xE0u=") + valor + "\n"), LlegeixBinari(dir / "nou.ini"));
    EXPECT_EQ(valor, Valor("Secci\xF3", "Cl\xE0u", f));
}

// Header lines with text after their ']' that is no key keep it where it was read: a rewrite
// changes only the key written, the file stays readable and no key moves to another section.
TEST_F(IniTextTest, TextAfterAHeaderStaysOnItsLine)
{
    const struct
    {
        const char *abans, *despres;
    } casos[] = {
        {"[A][B]\nx=1\n[C]\ny=2\n", "[A][B]\nx=1\n\n[C]\ny=3\n"},
        {"[A][\nx=1\n[C]\ny=2\n", "[A][\nx=1\n\n[C]\ny=3\n"},
        {"[A]  ; note\nx=1\n[C]\ny=2\n", "[A]  ; note\nx=1\n\n[C]\ny=3\n"},
        {"[A]]\n[C]\ny=2\n", "[A]]\n\n[C]\ny=3\n"},
        // A key after the ']' is a key: written on a line of its own, as before.
        {"[A] x=1\n[C]\ny=2\n", "[A]\nx=1\n\n[C]\ny=3\n"},
    };
    for (const auto &c : casos)
    {
        ReiniciaCacheINI();
        std::string f = Escriu("capcalera.ini", c.abans);
        ASSERT_EQ(1, EscriuCadenaINI("C", "y", "3", f.c_str())) << c.abans;
        ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str())) << c.abans;
        EXPECT_EQ(AmbCRLF(c.despres), LlegeixBinari(dir / "capcalera.ini")) << c.abans;
        ReiniciaCacheINI();
        EXPECT_EQ(std::string(c.abans).find("x=1") != std::string::npos ? "1" : VALOR_CLAU_ABSENT_INI,
                  Valor("A", "x", f))
            << c.abans;
        EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("B", "x", f)) << c.abans;
        EXPECT_EQ("3", Valor("C", "y", f)) << c.abans;
    }
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

// Kept lines that would begin with '[' once their blanks are trimmed, and keys whose names begin
// so, never turn into headers when the file is written back or a section is rewritten.
TEST_F(IniTextTest, NoKeptLineOrKeyReadsBackAsAHeader)
{
    std::string f = Escriu("linies.ini", "  [fals\n[A]\n  [x\nk=v\n[A2][B]=1\n[C]\ny=2\n   [final\n");
    ASSERT_EQ(1, EscriuCadenaINI("C", "y", "3", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF(" [fals\n\n[A]\n [x\nk=v\n\n[A2]\n [B]=1\n\n[C]\ny=3\n\n [final\n"),
              LlegeixBinari(dir / "linies.ini"));
    ReiniciaCacheINI();
    EXPECT_EQ("v", Valor("A", "k", f));
    EXPECT_EQ("1", Valor("A2", "[B]", f));
    // A whole section rewritten from its entries, as a rename does.
    ASSERT_EQ(0, CanviaNomSeccioINI("A3", "A2", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    ReiniciaCacheINI();
    EXPECT_EQ("1", Valor("A3", "[B]", f));
    size_t n = 0;
    char **seccions = DonaSeccionsINI(f.c_str(), &n);
    EXPECT_EQ(3u, n);
    AlliberaSeccionsINI(seccions);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

// Key names that begin with the comment or header character read back as the same keys.
TEST_F(IniTextTest, KeyNamesThatBeginWithACommentOrHeaderCharacterRoundTrip)
{
    std::string f = Nom("claus.ini");
    const char *noms[] = {";comentari", "[capcalera", ";", "["};
    for (const char *nom : noms)
        ASSERT_EQ(1, EscriuCadenaINI("S", nom, nom, f.c_str())) << nom;
    ASSERT_EQ(1, EscriuCadenaINI("S", "despres", "1", f.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\n ;comentari=;comentari\n [capcalera=[capcalera\n ;=;\n [=[\ndespres=1\n"),
              LlegeixBinari(dir / "claus.ini"));
    for (const char *nom : noms)
        EXPECT_EQ(nom, Valor("S", nom, f)) << nom;
    EXPECT_EQ("1", Valor("S", "despres", f));
    size_t n = 0;
    char **seccions = DonaSeccionsINI(f.c_str(), &n);
    EXPECT_EQ(1u, n);
    AlliberaSeccionsINI(seccions);
    // Written again from what was read: the same bytes.
    std::string escrit = LlegeixBinari(dir / "claus.ini");
    ForcaReescriptura(f, "S");
    EXPECT_EQ(escrit, LlegeixBinari(dir / "claus.ini"));
    EXPECT_TRUE(Caixes().empty());
}

// Files that editors save with the UTF-8 byte-order mark, written here by Python.
TEST_F(IniTextTest, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting)
{
    std::string script = dir / "escriu.py";
    kxini::EscriuBinari(script, "import sys\n"
                                "with open(sys.argv[1], 'w', encoding='utf-8-sig', newline='\\r\\n') as f:\n"
                                "    f.write('[Primera]\\nclau=1\\naltra=dos\\n\\n[Segona]\\nk=v\\n')\n"
                                "with open(sys.argv[2], 'w', encoding='utf-8-sig', newline='\\r\\n') as f:\n"
                                "    f.write('[Sola]\\nclau=valor\\n')\n");
    std::string ordre = "/usr/bin/python3 '" + script + "' '" + (dir / "dues.ini").string() + "' '" +
                        (dir / "una.ini").string() + "'";
    ASSERT_EQ(0, system(ordre.c_str()));
    ASSERT_EQ("\xEF\xBB\xBF[Primera]\r\n", LlegeixBinari(dir / "dues.ini").substr(0, 14));
    std::string dues = Nom("dues.ini"), una = Nom("una.ini");
    EXPECT_EQ("1", Valor("Primera", "clau", dues));
    EXPECT_EQ("dos", Valor("Primera", "altra", dues));
    EXPECT_EQ("v", Valor("Segona", "k", dues));
    EXPECT_EQ("valor", Valor("Sola", "clau", una));
    EXPECT_TRUE(Caixes().empty());

    ASSERT_EQ(1, EscriuCadenaINI("Primera", "clau", "2", dues.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("Sola", "nova", "x", una.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, dues.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, una.c_str()));
    EXPECT_EQ("\xEF\xBB\xBF" + AmbCRLF("[Primera]\nclau=2\naltra=dos\n\n[Segona]\nk=v\n"),
              LlegeixBinari(dir / "dues.ini"));
    EXPECT_EQ("\xEF\xBB\xBF" + AmbCRLF("[Sola]\nclau=valor\nnova=x\n"), LlegeixBinari(dir / "una.ini"));

    // Python's reader of such files sees the keys we wrote; a file without the mark gets none.
    kxini::EscriuBinari(dir / "llegeix.py",
                        "import configparser, sys\n"
                        "for nom in sys.argv[1:]:\n"
                        "    c = configparser.ConfigParser(interpolation=None)\n"
                        "    c.optionxform = str\n"
                        "    c.read(nom, encoding='utf-8-sig')\n"
                        "    print('|'.join(f'{s}.{k}={v}' for s in c.sections() for k, v in c.items(s)))\n");
    std::string sortida;
    ordre = "/usr/bin/python3 '" + (dir / "llegeix.py").string() + "' '" + (dir / "dues.ini").string() +
            "' '" + (dir / "una.ini").string() + "' > '" + (dir / "sortida.txt").string() + "'";
    ASSERT_EQ(0, system(ordre.c_str()));
    EXPECT_EQ("Primera.clau=2|Primera.altra=dos|Segona.k=v\nSola.clau=valor|Sola.nova=x\n",
              LlegeixBinari(dir / "sortida.txt"));
    std::string nou = Nom("nou.ini");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", nou.c_str()));
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, nou.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=v\n"), LlegeixBinari(dir / "nou.ini"));
}
} // namespace
