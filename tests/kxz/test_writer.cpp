/*
 * Writes packages in the library's own format and as zip archives, then checks them against golden
 * bytes, with the library's reader and with outside tools. Most tests build a directory of
 * members, hand it to the writer and look at it again before freeing it, because the writer
 * changes it: unreadable members are removed and sizes filled in. Failures are judged by three
 * things together: the return code, the recorded message boxes and the files left in the folder.
 * The zip tests reuse the same fixture and small files, since the format follows from the
 * package's extension.
 */
#include "kx_test_full_disk.h"
#include "kxz_packages.h"

#include "kxz/unpack.h"
#include "kxz/unzip.h"
#include "general/library_state.h"
#include "win32/files.h"
#include "messages/general.h"

#include <algorithm>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <unzip.h>
#include <zlib.h>

using namespace kxztest;

namespace
{
fs::path Fixture(const char *nom) { return fs::path(KX_TEST_DATA) / "kxz" / nom; }

// Little-endian, with no range check. Calls can be nested to follow an offset stored in the
// package, as the version 4 test does.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

// Hexadecimal dump, 16 bytes a line, as the golden files hold it.
std::string Bolcat(const Bytes &b)
{
    std::ostringstream s;
    char linia[8];
    // A line ends after 16 bytes or at the last byte, so 17 bytes give a line of 16 and a line of
    // 1, with no blank at the end. An empty buffer gives an empty string, with no newline.
    for (size_t i = 0; i < b.size(); ++i)
    {
        snprintf(linia, sizeof linia, "%02x", b[i]);
        s << linia << ((i % 16 == 15 || i + 1 == b.size()) ? "\n" : " ");
    }
    return s.str();
}

class EscriptorKXZ : public KxzTest
{
  protected:
    // Three small files with known dates and contents.
    void FitxersPetits()
    {
        // Three lines of 15 bytes each, the 45 that the listings below expect.
        EscriuFitxer(dir / "font/simbols.dbf", std::string("SIMBOL;punt;1\r\nSIMBOL;punt;2\r\nSIMBOL;punt;3\r\n"));
        EscriuFitxer(dir / "font/buit.dat", std::string());
        // The byte E0 is "a" with grave accent in code page 1252. With it the text is 18 bytes
        // long.
        EscriuFitxer(dir / "font/llegeix.txt", std::string("Lleid\xE0 i Girona.\r\n"));
        // The seconds of the three dates are even, because packed DOS times cannot hold odd ones
        // and the dates must read back unchanged.
        PosaData(dir / "font/simbols.dbf", 2019, 2, 28, 23, 30, 10);
        PosaData(dir / "font/buit.dat", 2021, 3, 15, 12, 0, 0);
        PosaData(dir / "font/llegeix.txt", 2020, 1, 2, 3, 4, 6);
        // Set last, since a file that is already read-only could not be written or dated as usual.
        // Read-only is 1 and archive 32, hence the 33, 32 and 0 in the listings.
        ASSERT_TRUE(SetFileAttributes(Windows(dir / "font/llegeix.txt").c_str(),
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(SetFileAttributes(Windows(dir / "font/simbols.dbf").c_str(), FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(SetFileAttributes(Windows(dir / "font/buit.dat").c_str(), FILE_ATTRIBUTE_NORMAL));
    }

    std::vector<MEMBRE_PROVA> MembresPetits()
    {
        // The extra 2 and 1 of the last member come back as its ModeCami and DocumentPrincipal.
        return {{"Symbols\\topo\\simbols.dbf", dir / "font/simbols.dbf"},
                {"buit.dat", dir / "font/buit.dat"},
                {"Mapes\\Lleid\xE0.txt", dir / "font/llegeix.txt", 2, 1}};
    }

    void TearDown() override
    {
        // Only tests that called FitxersPetits have this file. Its read-only mark is taken off
        // while the file is still there, before the base class ends the test.
        if (fs::exists(dir / "font/llegeix.txt"))
            SetFileAttributes(Windows(dir / "font/llegeix.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        KxzTest::TearDown();
    }

    // Has the package checked by a separate program and returns what it prints, one line per
    // member: name, method, unpacked size, date and time, attributes. Method 8 is deflate and 0 is
    // stored. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    std::string VerificaPython(const fs::path &paquet)
    {
        std::string s;
        EXPECT_EQ(0, Executa(EinaZlib() + " kxz " + Cometes(paquet), &s)) << s;
        return s;
    }

    // Lists one level only and includes folders, so "font" appears in the results. A temporary
    // file left beside a package would show up here.
    std::vector<std::string> FitxersCarpeta(const fs::path &carpeta)
    {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(carpeta)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(EscriptorKXZ, SmallPackageMatchesTheGoldenDumpAndReadsBack)
{
    FitxersPetits();
    ASSERT_EQ(0, EscriuPaquet(dir / "petit.kxz", MembresPetits(), 9));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    Bytes b = LlegeixFitxer(dir / "petit.kxz");
    std::string esperat = Text(LlegeixFitxer(Fixture("petit.hex")));
    EXPECT_EQ(esperat, Bolcat(b));
    // An independent reader inflates every member and checks it.
    EXPECT_EQ("Symbols\\topo\\simbols.dbf|8|45|20190228 233010|32\n"
              "buit.dat|8|0|20210315 120000|0\n"
              "Mapes\\Lleid\u00e0.txt|8|18|20200102 030406|33\n",
              VerificaPython(dir / "petit.kxz"));

    FILE *f = Obre(dir / "petit.kxz", "rb");
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    // The directory is held in memory, so the file can be closed before the entries are looked at.
    fclose(f);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, d->nEntrades);
    // The name is kept as the single byte E0 it was given with, while the outside reader prints
    // the same letter in UTF-8.
    EXPECT_STREQ("Mapes\\Lleid\xE0.txt", d->Entrada[2].NomDesat);
    EXPECT_EQ(1, d->Entrada[2].DocumentPrincipal);
    EXPECT_EQ(2, d->Entrada[2].ModeCami);
    // In the default version the first member's data follow a header of 16 bytes; version 4 has
    // one of 40.
    EXPECT_EQ(16u, d->Entrada[0].OffsetDades);
    EXPECT_EQ(2u, d->Entrada[1].MidaComprimida); // 03 00
    AlliberaDirectoriKXZ(d);
}

TEST_F(EscriptorKXZ, WrittenPackagesUnpackToTheSameFiles)
{
    // Random bytes hardly shrink, so the two members take the compressor through opposite cases,
    // and both are large enough to need more than a trivial block.
    Bytes text = Dades(DADES_TEXT, 250000, 3), atzar = Dades(DADES_ATZAR, 70000, 4);
    EscriuFitxer(dir / "font/text.txt", text);
    EscriuFitxer(dir / "font/atzar.bin", atzar);
    for (int nivell : {1, 5, 9})
    {
        ASSERT_EQ(0, EscriuPaquet(dir / "p.kxz", {{"a\\text.txt", dir / "font/text.txt"},
                                                  {"b\\atzar.bin", dir / "font/atzar.bin"}},
                                  nivell, 4, 0));
        VerificaPython(dir / "p.kxz");
        // Removes the previous level's output, which would otherwise pass the comparisons even if
        // this round wrote nothing.
        fs::remove_all(dir / "out");
        DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(dir / "out").c_str(), Windows(dir / "p.kxz").c_str(), 0, 0,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(0u, d->nEntradesFallides);
        // Compared as a plain truth value, so that a mismatch doesn't print 250000 bytes.
        EXPECT_TRUE(LlegeixFitxer(dir / "out/a/text.txt") == text);
        EXPECT_TRUE(LlegeixFitxer(dir / "out/b/atzar.bin") == atzar);
        AlliberaDirectoriKXZ(d);
    }
}

TEST_F(EscriptorKXZ, ProgressTextsOfEachMember)
{
    EscriuFitxer(dir / "font/a.txt", Dades(DADES_IGUALS, 1000));
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"dir\\a.txt", dir / "font/a.txt"}});
    REGISTRE_PROGRES r;
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "p.kxz").c_str(), d, 9, &r, AnotaProgres));
    // The first and last reports are checked separately below, so there must be at least two.
    ASSERT_GE(r.textos.size(), 2u);
    // The first report carries the member's name with 0 of 1000 bytes done; the last carries the
    // saving with all 1000 done.
    EXPECT_EQ("dir\\a.txt", r.textos.front());
    EXPECT_EQ(0u, r.fets.front());
    EXPECT_EQ(1000u, r.totals.front());
    char final[16];
    // Uses the packed size that the writer stored in the entry, so the directory must still be
    // alive here.
    FormataEstalviKXZ(final, sizeof final, 1000, d->Entrada[0].MidaComprimida);
    EXPECT_EQ(final, r.textos.back());
    EXPECT_EQ(1000u, r.fets.back());
    AlliberaDirectoriKXZ(d);

    // 250 of 1000 bytes is a saving of 75%. A member that grew, 10 to 20, shows 0 and not a
    // negative figure, and an empty one also shows 0, where a plain division would be by zero.
    FormataEstalviKXZ(final, sizeof final, 1000, 250);
    EXPECT_STREQ("* 75%", final);
    FormataEstalviKXZ(final, sizeof final, 10, 20);
    EXPECT_STREQ("*  0%", final);
    FormataEstalviKXZ(final, sizeof final, 0, 2);
    EXPECT_STREQ("*  0%", final);
}

TEST_F(EscriptorKXZ, ThePackageItselfAndUnreadableFilesAreDropped)
{
    EscriuFitxer(dir / "font/a.txt", std::string("a"));
    EscriuFitxer(dir / "font/b.txt", std::string("b"));
    // The old package sits at the target path and is also listed as a member.
    EscriuFitxer(dir / "p.kxz", std::string("paquet antic"));
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"a.txt", dir / "font/a.txt"},
                                             {"p.kxz", dir / "p.kxz"},
                                             {"no1.txt", dir / "font/no1.txt"},
                                             {"no2.txt", dir / "font/no2.txt"},
                                             {"b.txt", dir / "font/b.txt"}});
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "p.kxz").c_str(), d, 6, nullptr, nullptr));
    // The five members shrink to two, and the kept ones are moved together in their original
    // order.
    ASSERT_EQ(2u, d->nEntrades);
    EXPECT_STREQ("a.txt", d->Entrada[0].NomDesat);
    EXPECT_STREQ("b.txt", d->Entrada[1].NomDesat);
    EXPECT_EQ(nullptr, d->Entrada[2].NomDesat); // the freed slots are cleared
    std::vector<std::string> esperat;
    for (const char *n : {"no1.txt", "no2.txt"})
    {
        std::string t = TextMissatge(msg_general::No_puc_obrir_s);
        // The expected text is built by hand from the message and its "%s", with the full path of
        // the file put in.
        t.replace(t.find("%s"), 2, Windows(dir / "font" / n));
        esperat.push_back(t + "\n" + TextMissatge(msg_general::Ignorat));
    }
    // Two boxes for three dropped members: leaving out the package itself is silent.
    EXPECT_EQ(esperat, TextsCaixes());
    AlliberaDirectoriKXZ(d);
    // Only the first 10 characters are compared, because the date that follows is the moment the
    // test ran.
    EXPECT_EQ("a.txt|8|1|", VerificaPython(dir / "p.kxz").substr(0, 10));
    EXPECT_EQ((std::vector<std::string>{"font", "p.kxz"}), FitxersCarpeta(dir));
}

TEST_F(EscriptorKXZ, EmptyDirectories)
{
    ASSERT_EQ(0, EscriuPaquet(dir / "buit.kxz", {}));
    EXPECT_EQ(LlegeixFitxer(Fixture("buit.kxz")), LlegeixFitxer(dir / "buit.kxz"));
    ASSERT_EQ(0, EscriuPaquet(dir / "buit4.kxz", {}, 6, 4, 0));
    Bytes b = LlegeixFitxer(dir / "buit4.kxz");
    // Forty bytes is the version 4 header alone. With no members, even the offset of the first
    // directory entry at byte 8 holds the null value, as do the three section offsets.
    ASSERT_EQ(40u, b.size());
    for (size_t p : {8, 16, 24, 32}) EXPECT_EQ(OFFSET_NUL_KXZ, U32(b, p));
}

TEST_F(EscriptorKXZ, Version4WithAndWithoutSections)
{
    FitxersPetits();
    ASSERT_EQ(0, EscriuPaquet(dir / "v40.kxz", MembresPetits(), 6, 4, 0));
    Bytes b = LlegeixFitxer(dir / "v40.kxz");
    EXPECT_EQ("KXz 4.0", std::string(b.begin(), b.begin() + 7));
    for (size_t p : {16, 24, 32}) EXPECT_EQ(OFFSET_NUL_KXZ, U32(b, p));
    // Follows two steps: byte 8 of the header gives the first directory entry, and 12 bytes into
    // that entry is the position of its data, 40, straight after the header.
    EXPECT_EQ(40u, U32(b, U32(b, 8) + 12)); // the first member's data
    VerificaPython(dir / "v40.kxz");

    DIRECTORI_KXZ *d = DirectoriPerEscriure(MembresPetits(), 4, 1);
    // All that hangs from the directory is allocated with calloc or strdup, because
    // AlliberaDirectoriKXZ is what releases it. The zeroed memory also gives the fields that are
    // not set here a count of 0, which nParellsC shows when read back.
    d->Seccions = static_cast<EXTENSIO_DIRECTORI_KXZ *>(calloc(1, sizeof(EXTENSIO_DIRECTORI_KXZ)));
    d->Seccions->TextA = strdup("a");
    d->Seccions->nVariablesPath = 2;
    d->Seccions->VariablesPath = static_cast<VARIABLE_PATH_KXZ *>(calloc(2, sizeof(VARIABLE_PATH_KXZ)));
    d->Seccions->VariablesPath[0].Nom = strdup("DADES");
    d->Seccions->VariablesPath[0].Descripcio = strdup("Carpeta");
    d->Seccions->VariablesPath[0].nCandidats = 1;
    d->Seccions->VariablesPath[0].Candidats = static_cast<char **>(calloc(1, sizeof(char *)));
    d->Seccions->VariablesPath[0].Candidats[0] = strdup("C:\\d\xE0");
    // The second variable has an empty description and no candidates, which covers the shortest
    // form of a record.
    d->Seccions->VariablesPath[1].Nom = strdup("X");
    d->Seccions->VariablesPath[1].Descripcio = strdup("");
    d->Seccions->ValorC1 = 3;
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "v41.kxz").c_str(), d, 6, nullptr, nullptr));
    AlliberaDirectoriKXZ(d);
    b = LlegeixFitxer(dir / "v41.kxz");
    EXPECT_EQ("KXz 4.1", std::string(b.begin(), b.begin() + 7));
    // With sections present, each of the three offsets is set, is a multiple of 8 and leads to a
    // block that starts with "KXz".
    for (size_t p : {16, 24, 32})
    {
        EXPECT_NE(OFFSET_NUL_KXZ, U32(b, p));
        EXPECT_EQ(0u, U32(b, p) % 8);
        EXPECT_EQ("KXz", std::string(b.begin() + U32(b, p), b.begin() + U32(b, p) + 3));
    }
    FILE *f = Obre(dir / "v41.kxz", "rb");
    d = LlegeixDirectoriKXZ(f);
    fclose(f);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->Seccions);
    EXPECT_STREQ("a", d->Seccions->TextA);
    ASSERT_EQ(2u, d->Seccions->nVariablesPath);
    EXPECT_STREQ("C:\\d\xE0", d->Seccions->VariablesPath[0].Candidats[0]);
    // The link from one variable to the next keeps the same alignment to 8 bytes as the sections.
    EXPECT_EQ(0u, d->Seccions->VariablesPath[0].OffsetSeguent % 8);
    EXPECT_STREQ("X", d->Seccions->VariablesPath[1].Nom);
    EXPECT_EQ(3u, d->Seccions->ValorC1);
    EXPECT_EQ(0u, d->Seccions->nParellsC);
    AlliberaDirectoriKXZ(d);
}

TEST_F(EscriptorKXZ, AFailureLeavesNoPartialPackageAndTheOldOneAsItWas)
{
    EscriuFitxer(dir / "font/a.txt", Dades(DADES_TEXT, 5000));
    EscriuFitxer(dir / "p.kxz", std::string("paquet antic"));
    // A bad level fails the first member.
    EXPECT_EQ(1, EscriuPaquet(dir / "p.kxz", {{"a.txt", dir / "font/a.txt"}}, 0));
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Nivell_compressio_incorrecte)},
              TextsCaixes());
    // The old package keeps its content although the write had begun, so the target may be
    // replaced only once the new package is complete.
    EXPECT_EQ("paquet antic", Text(LlegeixFitxer(dir / "p.kxz")));
    EXPECT_EQ((std::vector<std::string>{"font", "p.kxz"}), FitxersCarpeta(dir));
}

TEST_F(EscriptorKXZ, AWriteErrorDeletesThePartialPackage)
{
    // Random data don't compress, so the packed member is sure to pass the limit set below.
    EscriuFitxer(dir / "font/a.bin", Dades(DADES_ATZAR, 300000));
    // Files of this process may not grow past 100000 bytes.
    KxDiscPle disc(100000);
    ASSERT_TRUE(disc.Actiu());
    // The result is kept and the limit lifted before anything is checked, because the limit holds
    // for the whole process, the test's own output included.
    int r = EscriuPaquet(dir / "p.kxz", {{"a.bin", dir / "font/a.bin"}});
    disc.Allibera();
    EXPECT_EQ(1, r);
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
    // There was no earlier package here, so after the failure the target must not exist at all.
    EXPECT_EQ(std::vector<std::string>{"font"}, FitxersCarpeta(dir));
}

TEST_F(EscriptorKXZ, MembersOf4GiBOrMoreAreRefused)
{
    EscriuFitxer(dir / "font/a.txt", std::string("petit"));
    {
        std::ofstream(dir / "font/gran.img").put('x');
    }
    std::error_code error;
    // 0x100000000 is 4294967296 bytes, one more than a 32-bit size can hold.
    fs::resize_file(dir / "font/gran.img", 0x100000000ull, error); // sparse: nothing is written
    if (error) GTEST_SKIP() << "no sparse files here";
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"gran.img", dir / "font/gran.img"}, {"a.txt", dir / "font/a.txt"}});
    // A member that is too large is dropped with a box and does not fail the package: the call
    // returns 0 and the small file is kept.
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "p.kxz").c_str(), d, 6, nullptr, nullptr));
    ASSERT_EQ(1u, d->nEntrades);
    EXPECT_STREQ("a.txt", d->Entrada[0].NomDesat);
    AlliberaDirectoriKXZ(d);
    EXPECT_EQ(std::vector<std::string>{Windows(dir / "font/gran.img") + " -> " +
                                       TextMissatge(msg_general::Prog_compilat_sense_suport_fitx_grans) +
                                       "\n" + TextMissatge(msg_general::Ignorat)},
              TextsCaixes());
    EXPECT_EQ(1, FitxerMassaGran(Windows(dir / "font/gran.img").c_str()));
    // This check has a lower limit than the size used above: 0x7FFFFFFF bytes, one short of 2 GiB,
    // passes and one byte more does not. A missing file counts as not too large.
    fs::resize_file(dir / "font/gran.img", 0x7FFFFFFFull);
    EXPECT_EQ(0, FitxerMassaGran(Windows(dir / "font/gran.img").c_str()));
    fs::resize_file(dir / "font/gran.img", 0x80000000ull);
    EXPECT_EQ(1, FitxerMassaGran(Windows(dir / "font/gran.img").c_str()));
    EXPECT_EQ(0, FitxerMassaGran(Windows(dir / "font/no_hi_es").c_str()));
    fs::remove(dir / "font/gran.img");
}

TEST_F(EscriptorKXZ, MembersCopiedFromAnotherPackage)
{
    FILE *origen = Obre(Fixture("v10.kxz"), "rb");
    DIRECTORI_KXZ *font = LlegeixDirectoriKXZ(origen);
    ASSERT_NE(nullptr, font);
    FILE *f = Obre(dir / "copia.kxz", "w+b");
    // Leaves room for the 16 bytes of the header, which can be written only at the end, when the
    // position of the directory is known.
    fseek(f, 16, SEEK_SET);
    // No file "res" is ever created: the entries supply the new names, and the contents come from
    // the other package.
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"nou\\simbols.dbf", dir / "res"}, {"nou\\llegeix.txt", dir / "res"}});
    REGISTRE_PROGRES r;
    // The source file and its directory must both stay open until the last copy is done, as the
    // entry describes the member and the file holds its data.
    EXPECT_EQ(0, AfegeixMembreKXZDesDePaquet(&d->Entrada[0], f, 6, &font->Entrada[0], origen, &r, AnotaProgres));
    EXPECT_EQ(0, AfegeixMembreKXZDesDePaquet(&d->Entrada[1], f, 6, &font->Entrada[1], origen, nullptr, nullptr));
    EXPECT_EQ("nou\\simbols.dbf", r.textos.front());
    EXPECT_EQ(font->Entrada[0].CRC, d->Entrada[0].CRC);
    // The method is taken over from the source. The second member stays stored, shown as 0 in the
    // listing below, although level 6 is passed.
    EXPECT_EQ(font->Entrada[1].Metode, d->Entrada[1].Metode);
    EXPECT_EQ(font->Entrada[0].Data, d->Entrada[0].Data);
    // Comes after all members, because it writes the header and the directory from the entries
    // filled in by the copies.
    ASSERT_EQ(0, EscriuCapcaleraIDirectoriKXZ(f, d));
    fclose(f);
    fclose(origen);
    AlliberaDirectoriKXZ(d);
    AlliberaDirectoriKXZ(font);
    EXPECT_EQ("nou\\simbols.dbf|8|10400|20190228 233010|32\nnou\\llegeix.txt|0|40|20200102 030406|33\n",
              VerificaPython(dir / "copia.kxz"));
}

TEST_F(EscriptorKXZ, AnEmptyStoredMemberIsCopiedFromAnotherPackage)
{
    FILE *origen = Obre(Fixture("membre_buit.kxz"), "rb");
    DIRECTORI_KXZ *font = LlegeixDirectoriKXZ(origen);
    ASSERT_NE(nullptr, font);
    FILE *f = Obre(dir / "copia.kxz", "w+b");
    fseek(f, 16, SEEK_SET);
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"buit.txt", dir / "res"}, {"ple.txt", dir / "res"}});
    EXPECT_EQ(0,
              AfegeixMembreKXZDesDePaquet(&d->Entrada[0], f, 6, &font->Entrada[0], origen, nullptr, nullptr));
    EXPECT_EQ(0,
              AfegeixMembreKXZDesDePaquet(&d->Entrada[1], f, 6, &font->Entrada[1], origen, nullptr, nullptr));
    EXPECT_EQ(0u, d->Entrada[0].MidaComprimida);
    // Nothing packed for a file that had something is damage.
    ENTRADA_DIRECTORI_KXZ malmesa = font->Entrada[1];
    malmesa.MidaComprimida = 0;
    ENTRADA_DIRECTORI_KXZ desti{};
    // A packed size of 0 is accepted for the empty member above but gives 2 and one box here,
    // where 9 bytes are expected. The separate target entry keeps this failure out of the
    // directory written next.
    EXPECT_EQ(2, AfegeixMembreKXZDesDePaquet(&desti, f, 6, &malmesa, origen, nullptr, nullptr));
    EXPECT_EQ(1u, TextsCaixes().size());
    ASSERT_EQ(0, EscriuCapcaleraIDirectoriKXZ(f, d));
    fclose(f);
    fclose(origen);
    AlliberaDirectoriKXZ(d);
    AlliberaDirectoriKXZ(font);
    EXPECT_EQ("buit.txt|0|0|20230405 060708|32\nple.txt|0|9|20230405 060708|32\n",
              VerificaPython(dir / "copia.kxz"));
}

// Adds nothing to the fixture; it only groups the zip tests under a name of their own.
class EscriptorZip : public EscriptorKXZ
{
};

TEST_F(EscriptorZip, ZipAndKxzxPackagesPassUnzipAndPythonZipfile)
{
    FitxersPetits();
    Bytes gran = Dades(DADES_BINARI, 200000, 8);
    EscriuFitxer(dir / "font/gran.bin", gran);
    PosaData(dir / "font/gran.bin", 2018, 12, 31, 22, 59, 58);
    // Both extensions must give a zip archive with the same listing.
    for (const char *nom : {"p.zip", "p.kxzx"})
    {
        SCOPED_TRACE(nom);
        std::vector<MEMBRE_PROVA> membres = MembresPetits();
        // An ASCII name replaces the accented one, so the result doesn't depend on how a tool
        // decodes names.
        membres[2].nom_desat = "Mapes\\Lleida.txt";
        membres.push_back({"Dades\\gran.bin", dir / "font/gran.bin"});
        DIRECTORI_KXZ *d = DirectoriPerEscriure(membres);
        REGISTRE_PROGRES r;
        ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / nom).c_str(), d, 6, &r, AnotaProgres));
        // The last progress text is "?" and not a percentage: for zip the entry ends with its
        // packed size equal to the unpacked one and a CRC of 0, so it offers nothing to work out a
        // saving from.
        EXPECT_EQ("?", r.textos.back());
        ASSERT_EQ(4u, d->nEntrades);
        EXPECT_EQ(200000u, d->Entrada[3].MidaComprimida);
        EXPECT_EQ(200000u, d->Entrada[3].MidaDescomprimida);
        EXPECT_EQ(0u, d->Entrada[3].CRC);
        AlliberaDirectoriKXZ(d);
        std::string s;
        EXPECT_EQ(0, Executa("unzip -t " + Cometes(dir / nom), &s)) << s;
        EXPECT_EQ(0, Executa(EinaZlib() + " zip " + Cometes(dir / nom), &s)) << s;
        // The backslashes of the given names have become the forward slashes that zip uses.
        EXPECT_EQ("Symbols/topo/simbols.dbf 45 20190228 233010\n"
                  "buit.dat 0 20210315 120000\n"
                  "Mapes/Lleida.txt 18 20200102 030406\n"
                  "Dades/gran.bin 200000 20181231 225958\n",
                  s);
        // Without this the second round would find the first round's files, and unzip would ask
        // whether to overwrite them.
        fs::remove_all(dir / "unzip");
        ASSERT_EQ(0, Executa("unzip -q " + Cometes(dir / nom) + " -d " + Cometes(dir / "unzip"), &s)) << s;
        EXPECT_TRUE(LlegeixFitxer(dir / "unzip/Dades/gran.bin") == gran);
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// The DOS attributes in the low byte of the external attributes and the Unix mode in the high
// half, as Info-ZIP writes them: a read-only file comes back read-only from our reader and from
// Info-ZIP's unzip.
TEST_F(EscriptorZip, AttributesComeBackFromTheArchive)
{
    FitxersPetits();
    std::vector<MEMBRE_PROVA> membres = MembresPetits();
    membres[2].nom_desat = "Mapes\\Lleida.txt"; // unzip's names follow the locale
    DIRECTORI_KXZ *d = DirectoriPerEscriure(membres);
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "p.zip").c_str(), d, 6, nullptr, nullptr));
    AlliberaDirectoriKXZ(d);
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " attributes " + Cometes(dir / "p.zip"), &s)) << s;
    // After the name come the system, 3 for Unix, the mode in octal and the DOS attributes in
    // hexadecimal. The read-only file has 21, read-only 1 plus archive 20, and a mode of 444 with
    // no write bits.
    EXPECT_EQ("Symbols/topo/simbols.dbf 3 100644 20\n"
              "buit.dat 3 100644 00\n"
              "Mapes/Lleida.txt 3 100444 21\n",
              s);

    ASSERT_EQ(0, Executa("unzip -q " + Cometes(dir / "p.zip") + " -d " + Cometes(dir / "unzip"), &s)) << s;
    const auto escriptura = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    EXPECT_EQ(fs::perms::none, fs::status(dir / "unzip/Mapes/Lleida.txt").permissions() & escriptura);
    EXPECT_NE(fs::perms::none,
              fs::status(dir / "unzip/Symbols/topo/simbols.dbf").permissions() & fs::perms::owner_write);

    d = DescomprimeixPaquet(Windows(dir / "desti").c_str(), Windows(dir / "p.zip").c_str(), 0, 0, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    AlliberaDirectoriKXZ(d);
    const DWORD llegeix = GetFileAttributes(Windows(dir / "desti/Mapes/Lleida.txt").c_str());
    const DWORD simbols = GetFileAttributes(Windows(dir / "desti/Symbols/topo/simbols.dbf").c_str());
    // Needed before the next line: INVALID_FILE_ATTRIBUTES has all bits set, so a missing file
    // would pass as read-only.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, llegeix);
    EXPECT_NE(0u, llegeix & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0u, simbols & FILE_ATTRIBUTE_READONLY);
    // Both read-only copies are made writable again before the test ends.
    SetFileAttributes(Windows(dir / "desti/Mapes/Lleida.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::permissions(dir / "unzip/Mapes/Lleida.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// A program whose texts are in code page 850 names its packages in 850: the archive is written
// and read under the one Windows name of that text.
TEST_F(EscriptorZip, PackageNamesOfAnOemProgramAreConvertedOnce)
{
    EscriuFitxer(dir / "font/a.txt", std::string("a"));
    // The flag is global and takes effect once the conversion is initialised again, so the two
    // lines go together, both here and when it is put back.
    JOC_CARAC_INTERN_OEM = 1;
    InicialitzaConversioJocCaracters();
    std::string paquet = Windows(dir) + "\\p\x82.zip"; // "e" with acute accent in 850
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"a.txt", dir / "font/a.txt"}});
    int escrit = CreaPaquetKXZ(paquet.c_str(), d, 6, nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    // The archive is opened under the same 850 name while the flag is still on, and only if it was
    // written.
    unzFile zip = escrit == 0 ? ObrePaquetZipKXZ(paquet.c_str()) : nullptr;
    if (zip) unzClose(zip);
    // Put back before any expectation. The results wait in variables, so a failure cannot leave
    // the setting on for later tests.
    JOC_CARAC_INTERN_OEM = 0;
    InicialitzaConversioJocCaracters();
    EXPECT_EQ(0, escrit);
    EXPECT_NE(nullptr, zip);
    // The name on disk is "é" in UTF-8. The byte 82 in 850 becomes E9 in 1252; converting that
    // again as 850 would give "Ú" instead.
    EXPECT_EQ((std::vector<std::string>{"font", "p\xC3\xA9.zip"}), FitxersCarpeta(dir));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(EscriptorZip, UnreadableFilesAreDroppedAndTheArchiveStaysValid)
{
    EscriuFitxer(dir / "font/a.txt", std::string("a"));
    DIRECTORI_KXZ *d = DirectoriPerEscriure({{"no.txt", dir / "font/no.txt"}, {"a\\a.txt", dir / "font/a.txt"}});
    ASSERT_EQ(0, CreaPaquetKXZ(Windows(dir / "p.zip").c_str(), d, 6, nullptr, nullptr));
    ASSERT_EQ(1u, d->nEntrades);
    AlliberaDirectoriKXZ(d);
    // The missing file's date cannot be read either.
    std::string no = Windows(dir / "font/no.txt");
    std::string obrir = TextMissatge(msg_general::No_puc_obrir_s);
    obrir.replace(obrir.find("%s"), 2, no);
    // Zip reports a missing file twice, first for its date and attributes and then for opening it,
    // whereas the library's own format showed one box per file.
    EXPECT_EQ(
        (std::vector<std::string>{no + " -> " + TextMissatge(msg_general::No_llegits_atributs_ni_data_fitxer),
                                  obrir + "\n" + TextMissatge(msg_general::Ignorat)}),
        TextsCaixes());
    std::string s;
    EXPECT_EQ(0, Executa(EinaZlib() + " zip " + Cometes(dir / "p.zip"), &s)) << s;
    // The line must come first in the output, which shows that the dropped member left no entry
    // before it. The date after the size is not compared, as it is the time of the run.
    EXPECT_EQ(0u, s.find("a/a.txt 1 "));
}
} // namespace
