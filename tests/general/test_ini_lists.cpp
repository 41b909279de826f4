// Section and key lists, prefix and suffix selections, numbered keys and sections, copying and
// renaming sections and tidying files.
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <string>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

class IniListsTest : public IniTest
{
  protected:
    // Writes the file directly, past the INI layer, and returns the full name that the INI
    // functions take.
    std::string Escriu(const char *nom, const std::string &text)
    {
        kxini::EscriuBinari(dir / nom, AmbCRLF(text));
        return Nom(nom);
    }

    // An absent key gives VALOR_CLAU_ABSENT_INI, so it can be told from a key with an empty value.
    std::string Valor(const char *seccio, const char *clau, const std::string &fitxer)
    {
        char b[256];
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, fitxer.c_str());
        return b;
    }

    // Copies the names, so the result outlives the release of v. The count n sets the end, not a
    // terminator.
    static std::vector<std::string> Vector(char **v, size_t n)
    {
        std::vector<std::string> r;
        for (size_t i = 0; i < n; i++)
            r.push_back(v[i]);
        return r;
    }
};

TEST_F(IniListsTest, NameListsShareOneBlock)
{
    std::string f = Escriu("a.ini", "[Zeta]\nb=1\na=2\n[Alfa]\nx=1\n");
    // Starts at a wrong count, so the comparison holds only if the call stores the real one.
    size_t n = 9;
    char **s = DonaSeccionsINI(f.c_str(), &n);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(Vector(s, n), (std::vector<std::string>{"Zeta", "Alfa"}));
    AlliberaSeccionsINI(s);
    // The section is found whatever its case, and the keys keep the order of the file, b before a.
    char **k = DonaClausSeccioINI(f.c_str(), "zeta", &n);
    EXPECT_EQ(Vector(k, n), (std::vector<std::string>{"b", "a"}));
    AlliberaClausSeccioINI(k);
    // A missing section gives a list that is not null, with count 0 and an empty first string; it
    // is released like the others.
    k = DonaClausSeccioINI(f.c_str(), "Cap", &n);
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(0u, n);
    EXPECT_STREQ("", k[0]);
    AlliberaClausSeccioINI(k);

    // More names than the first block holds.
    std::string gran;
    // The names take 29 characters plus one to three digits; with their terminators the 200 of
    // them need 6490 bytes.
    for (int i = 0; i < 200; i++)
        gran += "[Seccio_amb_un_nom_prou_llarg_" + std::to_string(i) + "]\nk=1\n";
    f = Escriu("gran.ini", gran);
    s = DonaSeccionsINI(f.c_str(), &n);
    ASSERT_EQ(200u, n);
    EXPECT_STREQ("Seccio_amb_un_nom_prou_llarg_199", s[199]);
    AlliberaSeccionsINI(s);
}

TEST_F(IniListsTest, PrefixAndSuffixSelections)
{
    std::string f =
        Escriu("a.ini", "[CAPA_B]\nk=1\n[Altra]\nk=1\n[capa_a]\nk=1\n[x.REL]\nk=1\n[y.rel]\nk=1\n");
    size_t n;
    // The prefix matches in any case. With true it is cut off, so CAPA_B gives B; with false the
    // name stays whole, in the case the file has.
    char **v = DonaSeccionsAmbPrefixINI(f.c_str(), &n, "Capa_", true);
    EXPECT_EQ(Vector(v, n), (std::vector<std::string>{"B", "a"}));
    // The count goes in by address because the release also sets it to 0.
    AlliberaVectorCadenes(v, &n);
    EXPECT_EQ(0u, n);
    v = DonaSeccionsAmbPrefixINI(f.c_str(), &n, "capa_", false);
    EXPECT_EQ(Vector(v, n), (std::vector<std::string>{"CAPA_B", "capa_a"}));
    AlliberaVectorCadenes(v, &n);
    v = DonaSeccionsAmbSufixINI(f.c_str(), &n, ".REL", true);
    EXPECT_EQ(Vector(v, n), (std::vector<std::string>{"x", "y"}));
    AlliberaVectorCadenes(v, &n);
    // Without a match the vector still exists and holds a null first entry, unlike the empty
    // string that DonaClausSeccioINI puts there.
    v = DonaSeccionsAmbPrefixINI(f.c_str(), &n, "cap_res", true);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, v[0]);
    AlliberaVectorCadenes(v, &n);
    AlliberaVectorCadenes(nullptr, &n);

    // The caller owns the returned name and releases it with free.
    char *p = DonaPrimeraSeccioAmbPrefixINI(f.c_str(), "CAPA", false);
    EXPECT_STREQ("CAPA_B", p);
    free(p);
    p = DonaPrimeraSeccioAmbPrefixINI(f.c_str(), "capa_", true);
    EXPECT_STREQ("B", p);
    free(p);
    // The two failures differ: a file without a match gives null, while an absent file gives an
    // empty string that still has to be freed.
    EXPECT_EQ(nullptr, DonaPrimeraSeccioAmbPrefixINI(f.c_str(), "res", false));
    p = DonaPrimeraSeccioAmbPrefixINI(Nom("absent.ini").c_str(), "res", false);
    EXPECT_STREQ("", p);
    free(p);
}

TEST_F(IniListsTest, NumberedKeysAndSections)
{
    std::string f = Escriu("n.ini", "[S]\nfitxer1=a\nfitxer2=b\nfitxer4=d\n[T]\nk1=a\nk2=\nk3=c\n"
                                    "[capa0]\nk=1\n[capa1]\nk=1\n[capa2]\nk=1\n[capa3]\n[capa4]\nk=1\n");
    // Counting starts at 1 and stops at the first gap: fitxer3 is missing, so fitxer4 is not
    // counted.
    EXPECT_EQ(2, ComptaClausNumeradesINI("S", "fitxer", f.c_str(), 0));
    // With 0 as the last argument the empty k2 ends the count at 1; with 1 empty values count too,
    // giving 3.
    EXPECT_EQ(1, ComptaClausNumeradesINI("T", "k", f.c_str(), 0));
    EXPECT_EQ(3, ComptaClausNumeradesINI("T", "k", f.c_str(), 1));
    EXPECT_EQ(0, ComptaClausNumeradesINI("X", "k", f.c_str(), 1));
    // A section without keys ends the count: capa3 is empty, so capa1 and capa2 give 2, and
    // starting from capa0 gives 3.
    EXPECT_EQ(2, ComptaSeccionsNumeradesINI("capa", f.c_str()));
    EXPECT_EQ(3, ComptaSeccionsNumeradesDesDeZeroINI("capa", f.c_str()));

    EXPECT_EQ(0, EsborraClausNumeradesINI("S", "fitxer", f.c_str(), 1, 10));
    EXPECT_EQ(0, ComptaClausNumeradesINI("S", "fitxer", f.c_str(), 1));
    EXPECT_EQ("d", Valor("S", "fitxer4", f)); // the deletion stopped at the missing third
    // A range whose first number is above its last deletes nothing and still returns 0.
    EXPECT_EQ(0, EsborraClausNumeradesINI("T", "k", f.c_str(), 3, 2));
    EXPECT_EQ("c", Valor("T", "k3", f));
    // The range reaches 4, but deletion stops at the empty capa3, so capa4 survives and only capa0
    // is left to count.
    EXPECT_EQ(0, EsborraSeccionsNumeradesINI("capa", f.c_str(), 1, 4));
    EXPECT_EQ(1, ComptaSeccionsNumeradesDesDeZeroINI("capa", f.c_str()));
    EXPECT_EQ("1", Valor("capa4", "k", f));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniListsTest, CopyAndRenameSections)
{
    std::string font = Escriu("font.ini", "[S]\n; c\na=1\nb=\"  2  \"\nc=\"\"x\"\"\n[T]\nz=1\n");
    std::string desti = Escriu("desti.ini", "[S]\na=0\nd=4\n");
    // The destination comes before the source. The final true makes it a move: S leaves the source
    // file, while in the destination a is replaced and d, which the source lacks, stays.
    CopiaSeccioINI("S", desti.c_str(), font.c_str(), true);
    EXPECT_EQ("1", Valor("S", "a", desti));
    // Reading strips one pair of quotes, so the copy has to keep the blanks inside b and the inner
    // pair around x.
    EXPECT_EQ("  2  ", Valor("S", "b", desti));
    EXPECT_EQ("\"x\"", Valor("S", "c", desti));
    EXPECT_EQ("4", Valor("S", "d", desti));
    EXPECT_FALSE(ExisteixSeccioINI("S", font.c_str()));
    CopiaSeccioINI("Cap", desti.c_str(), font.c_str(), false);

    // Renaming: the section goes last under its new name; a section of that name is replaced.
    std::string f = Escriu("r.ini", "[A]\nx=1\ny=2\n[B]\nold=1\n[C]\nz=3\n");
    // The new name comes first: A becomes B, and the former B with its key old disappears.
    EXPECT_EQ(0, CanviaNomSeccioINI("B", "A", f.c_str()));
    // Renaming a section that does not exist returns 0 and creates no D.
    EXPECT_EQ(0, CanviaNomSeccioINI("D", "Cap", f.c_str()));
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[B]\nx=1\ny=2\n\n[C]\nz=3\n"), LlegeixBinari(dir / "r.ini"));

    // A file that is only in the cache can have its sections renamed too.
    std::string g = Nom("nomes_cache.ini");
    ASSERT_EQ(1, EscriuCadenaINI("Vell", "k", "v", g.c_str()));
    EXPECT_EQ(0, CanviaNomSeccioINI("Nou", "Vell", g.c_str()));
    EXPECT_EQ("v", Valor("Nou", "k", g));
    EXPECT_FALSE(ExisteixSeccioINI("Vell", g.c_str()));
}

TEST_F(IniListsTest, EmptySectionsAndLeadingComments)
{
    // A counts as empty, and so does C, whose one line has no key name before the equals sign.
    std::string f = Escriu("buides.ini", "[A]\n[B]\nk=1\n[C]\n=sense nom\n");
    EsborraSeccionsBuidesINI(f.c_str());
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[B]\nk=1\n"), LlegeixBinari(dir / "buides.ini"));

    std::string g = Escriu("comentaris.ini", "; one\n;two\n \t\n[S]\n; kept\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", g.c_str())); // pending: written first
    // The result shows both changes: the pending k=2, and the loss of all lines before the first
    // section, the blank one included. The comment inside S stays.
    EXPECT_EQ(0, EsborraComentarisInicialsINI(g.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\n; kept\nk=2\n"), LlegeixBinari(dir / "comentaris.ini"));
    // The file has left the cache, so the next access loads the shortened version.
    EXPECT_EQ(0u, NombreFitxersINIEnCache());

    // With no section to end the leading comments, the file stays as it is and the call still
    // returns 0.
    std::string h = Escriu("nomes.ini", "; one\n\n; two\n");
    EXPECT_EQ(0, EsborraComentarisInicialsINI(h.c_str()));
    EXPECT_EQ(AmbCRLF("; one\n\n; two\n"), LlegeixBinari(dir / "nomes.ini"));

    EXPECT_EQ(1, EsborraComentarisInicialsINI(Nom("absent.ini").c_str()));
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot open " + Nom("absent.ini") + " file."});
}

TEST_F(IniListsTest, KeyAndValueOfALine)
{
    char b[16];
    // The line splits at the first equals sign, whose index is returned, so the value may contain
    // further ones.
    EXPECT_EQ(1, DonaValorDeLiniaINI(b, "a=b=c", sizeof b));
    EXPECT_STREQ("b=c", b);
    // Without an equals sign the result is -1 and the buffer is not touched.
    strcpy(b, "intacte");
    EXPECT_EQ(-1, DonaValorDeLiniaINI(b, "sense", sizeof b));
    EXPECT_STREQ("intacte", b);
    // A size of 6 leaves room for five characters and the terminator; the result is still the
    // index, 4.
    EXPECT_EQ(4, DonaValorDeLiniaINI(b, "clau=un valor llarg", 6));
    EXPECT_STREQ("un va", b);

    EXPECT_EQ(4u, DonaClauDeLiniaINI(b, "clau=valor", sizeof b));
    EXPECT_STREQ("clau", b);
    // Here a line without an equals sign is copied whole, and the unsigned result has all its bits
    // set.
    EXPECT_EQ(0xFFFFFFFFu, DonaClauDeLiniaINI(b, "sense", sizeof b));
    EXPECT_STREQ("sense", b);
    // The result is the length copied, 3, not the 11 characters of the full key.
    EXPECT_EQ(3u, DonaClauDeLiniaINI(b, "clau_llarga=1", 4));
    EXPECT_STREQ("cla", b);
    // An empty key gives 0, which keeps it apart from a line with no equals sign.
    EXPECT_EQ(0u, DonaClauDeLiniaINI(b, "=1", sizeof b));
}
} // namespace
