#include "kxz_packages.h"
#include "kxz_zip.h"
#include "kx_test_syscall_filter.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "kxz/opc.h"
#include "kxz/unzip.h"
#include "win32/files.h"
#include "win32/library_loading.h"
#include "messages/general.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

using namespace kxztest;

namespace
{
// Reads the whole file into a string, so that contents, an empty file included, can be compared
// with plain string literals.
std::string Llegeix(const fs::path &p)
{
    return Text(LlegeixFitxer(p));
}

// The seed llavor lets a test ask for different contents of the same length, so that a mix-up
// between members shows up as a wrong file.
std::string TextLlarg(size_t n, unsigned llavor)
{
    return Text(Dades(DADES_TEXT, n, llavor));
}

// Starts from 0, zlib's initial value, which gives the CRC-32 that zip entries store. The length
// is narrowed to uInt, so the string must be shorter than 4 GiB.
uint32_t Crc(const std::string &s)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size())));
}

// Builds the text expected in the box for a read error: the package's Windows path replaces the
// first "%s", then a second line names the minizip error number and the function that returned it.
// The message must contain "%s", or replace() throws std::out_of_range.
std::string Missatge20(const fs::path &paquet, int error, const char *funcio)
{
    std::string t = TextMissatge(msg_general::Error_lectura_s_Corromput);
    t.replace(t.find("%s"), 2, Windows(paquet));
    return t + "\n(error " + std::to_string(error) + ", minizip " + funcio + "()";
}

// Builds the two-line box for a member that would leave the target folder: the name as the package
// stores it, slashes included, and then the line saying that it was ignored.
std::string MissatgeFora(const std::string &nom)
{
    std::string t = TextMissatge(msg_general::Membre_fora_directori_desti);
    t.replace(t.find("%s"), 2, nom);
    return t + "\n" + TextMissatge(msg_general::Ignorat);
}

// Today's local date as yyyymmdd.
int32_t Avui()
{
    // tm_year counts from 1900 and tm_mon from 0. For 4 July 2022 they are 122 and 6, which gives
    // 2022 * 10000 + 7 * 100 + 4 = 20220704, the form ENTRADA_DIRECTORI_KXZ keeps in Data.
    time_t ara = time(nullptr);
    struct tm t;
    localtime_r(&ara, &t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

// Overwrite callback that answers 0, which keeps the file already there. It counts its calls
// through dades, which must therefore point to an int.
int Refusa(ENTRADA_DIRECTORI_KXZ *, void *dades)
{
    ++*static_cast<int *>(dades);
    return 0;
}

// Fixture for the tests that unpack into desti. A test owns the directory it gets back and must
// release it with AlliberaDirectoriKXZ.
class DesempaquetaZip : public ZipKxzTest
{
  protected:
    // Calls DescomprimeixPaquet with Windows paths, as most tests need it. The progress callback
    // is passed only together with a record r to write to; dades goes to the overwrite callback,
    // not to the progress one. The result is null when the unpacking as a whole fails, so callers
    // check it before use.
    DIRECTORI_KXZ *Desempaqueta(const fs::path &paquet, uint32_t flags = 0, REGISTRE_PROGRES *r = nullptr,
                                FUNCIO_SOBREESCRIU_KXZ sobreescriu = nullptr, void *dades = nullptr)
    {
        return DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), 0, flags, r,
                                   r ? AnotaProgres : nullptr, dades, sobreescriu, nullptr, nullptr);
    }

    // Finds an entry by its exact name, for packages whose member order is not fixed. The name is
    // compared byte for byte with NomDesat, so accents must be given as single bytes. Entries
    // without a name are skipped. When nothing matches, the failure is recorded, the test goes on,
    // and the caller gets null.
    const ENTRADA_DIRECTORI_KXZ *Entrada(const DIRECTORI_KXZ *d, const std::string &nom)
    {
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            if (d->Entrada[i].NomDesat && nom == d->Entrada[i].NomDesat) return &d->Entrada[i];
        ADD_FAILURE() << "no entry " << nom;
        return nullptr;
    }
};

TEST_F(DesempaquetaZip, PythonZipWithDatesAttributesFoldersAndStoredMembers)
{
    // Two long texts and a short one with its own line end: the long ones give deflate something
    // to shrink, and "\r\n" would show any line-end conversion on the way out.
    const std::string simbols = TextLlarg(30000, 3), llegeix = "KeraXon\r\n", lleida = TextLlarg(700, 5);
    // The values are name, contents, date as yyyymmddhhmmss, DOS attributes and whether the member
    // is stored instead of deflated. 0x10 is the folder attribute, 0x20 archive, 0x01 read-only
    // and 0x02 hidden. The seconds are even throughout, because zip keeps DOS times in steps of
    // two seconds.
    MEMBRE_ZIP m1{"Symbols/", "", "20200101000000", 0x10, true};
    MEMBRE_ZIP m2{"Symbols/topo/simbols.dbf", simbols, "20190228233010", 0x20};
    MEMBRE_ZIP m3{"llegeix.txt", llegeix, "20200102030406", 0x21, true};
    MEMBRE_ZIP m4{"Mapes/Lleid\u00e0.txt", lleida, "20220704081558", 0x22};
    MEMBRE_ZIP m5{"buit.dat", "", "20210315120000", 0x20, true};
    ASSERT_TRUE(FesZipPython(dir / "p.zip", {m1, m2, m3, m4, m5}, dir / "zip"));
    REGISTRE_PROGRES r;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "p.zip", 0, &r);
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ(4, d->VersioMajor);
    EXPECT_EQ(1, d->VersioMinor);
    // The folder member has no entry; one slot is kept for a map.
    ASSERT_EQ(4u, d->nEntrades);
    EXPECT_EQ(5u, d->nEntradesReservades);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ((std::vector<std::string>{"Mapes/Lleid\u00e0.txt", "Symbols/topo/simbols.dbf", "buit.dat",
                                        "llegeix.txt"}),
              FitxersSota(desti));
    EXPECT_EQ(simbols, Llegeix(desti / "Symbols/topo/simbols.dbf"));
    EXPECT_EQ(llegeix, Llegeix(desti / "llegeix.txt"));
    EXPECT_EQ(lleida, Llegeix(desti / "Mapes/Lleid\u00e0.txt"));
    EXPECT_EQ("", Llegeix(desti / "buit.dat"));

    // Entries follow the order of the members without the folder, so m2 is entry 0, m3 entry 1, m4
    // entry 2 and m5 entry 3.
    const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[0];
    EXPECT_STREQ("Symbols/topo/simbols.dbf", e.NomDesat);
    EXPECT_EQ(Windows(desti / "Symbols/topo/simbols.dbf"), e.CamiExtret);
    EXPECT_EQ(20190228, e.Data);
    EXPECT_EQ(23, e.Hora);
    EXPECT_EQ(30, e.Minut);
    // SegonsMeitat holds half the seconds, as DOS times do: 23:30:10 gives 5.
    EXPECT_EQ(5, e.SegonsMeitat);
    EXPECT_EQ(METODE_KXZ_DEFLATE, e.Metode);
    EXPECT_EQ(MODE_CAMI_FIX, e.ModeCami);
    EXPECT_EQ(Crc(simbols), e.CRC);
    EXPECT_EQ(30000u, e.MidaDescomprimida);
    EXPECT_LT(e.MidaComprimida, 30000u);
    EXPECT_EQ(METODE_KXZ_EMMAGATZEMAT, d->Entrada[1].Metode);
    // The directory keeps the name in one byte per letter, 0xE0 for the accented a, while the file
    // on disk has it in UTF-8.
    EXPECT_STREQ("Mapes/Lleid\xE0.txt", d->Entrada[2].NomDesat);
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        EXPECT_EQ(1, d->Entrada[i].Extret) << i;
        EXPECT_EQ(0, d->Entrada[i].DocumentPrincipal) << i;
    }

    // The stored date must reach the file unshifted, read back as local time: a zip date carries
    // no time zone.
    EXPECT_EQ("20190228 233010", DataLocalFitxer(desti / "Symbols/topo/simbols.dbf"));
    EXPECT_EQ("20200102 030406", DataLocalFitxer(desti / "llegeix.txt"));
    EXPECT_EQ("20220704 081558", DataLocalFitxer(desti / "Mapes/Lleid\u00e0.txt"));
    // The mask 0x27 keeps read-only (1), hidden (2), system (4) and archive (0x20), the bits a
    // member can bring, and drops others the system may report. Member m3 was made with 0x21 and
    // m4 with 0x22.
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
              GetFileAttributes(Windows(desti / "llegeix.txt").c_str()) & 0x27);
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
              GetFileAttributes(Windows(desti / "Mapes/Lleid\u00e0.txt").c_str()) & 0x27);

    // Progress: each member begins with its stored name and ends with "*"; then the whole.
    EXPECT_EQ("Symbols/topo/simbols.dbf", r.textos.front());
    EXPECT_EQ(30000u, r.totals.front());
    EXPECT_EQ("*", r.textos.back());
    EXPECT_EQ(4u, r.fets.back());
    // Four members, the empty one among them, and the whole package end with "*", which makes
    // five. The folder member reports nothing.
    EXPECT_EQ(5, std::count(r.textos.begin(), r.textos.end(), "*"));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaZip, NamesInUtf8AndInCodePage850)
{
    // Both names hold a lower-case and an upper-case accent, since the two code pages place these
    // letters differently. The first is written in UTF-8, the second in code page 850.
    MEMBRE_ZIP a{"Mapes/Lleid\u00e0 \u00c0.txt", "u", "20200101000000"};
    MEMBRE_ZIP b{"Mapes/Gir\u00f3 \u00c9s.txt", "o", "20200101000000"};
    b.cp850 = true;
    ASSERT_TRUE(FesZipPython(dir / "noms.zip", {a, b}, dir / "zip"));
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " names " + Cometes(dir / "noms.zip"), &s));
    // The tool prints after each name whether its UTF-8 flag is set, here 1. This confirms the
    // package is what the test needs before the reader is judged by it.
    EXPECT_EQ(s.find("Lleid\u00e0 \u00c0.txt 1"), s.find("Lleid")) << s;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "noms.zip");
    ASSERT_NE(nullptr, d);
    // Whatever the encoding in the package, NomDesat ends in the same single-byte form and the
    // file name on disk in UTF-8.
    EXPECT_STREQ("Mapes/Lleid\xE0 \xC0.txt", d->Entrada[0].NomDesat);
    EXPECT_STREQ("Mapes/Gir\xF3 \xC9s.txt", d->Entrada[1].NomDesat);
    EXPECT_EQ("u", Llegeix(desti / "Mapes/Lleid\u00e0 \u00c0.txt"));
    EXPECT_EQ("o", Llegeix(desti / "Mapes/Gir\u00f3 \u00c9s.txt"));
    AlliberaDirectoriKXZ(d);
}

// Info-ZIP's zip on Linux writes a name's own bytes: UTF-8, with the UTF-8 flag where a UTF-8
// locale lets it know, and without any mark otherwise (made on Unix all the same).
TEST_F(DesempaquetaZip, InfoZipNamesMadeOnLinuxKeepTheirAccents)
{
    EscriuFitxer(dir / "iz/\u00e0rea.txt", std::string("a"));
    EscriuFitxer(dir / "iz/Mapes/Gir\u00f3 \u00c9s.kxm", std::string("m"));
    std::string s;
    for (const char *locale : {"C", "C.UTF-8"})
    {
        SCOPED_TRACE(locale);
        // zip updates an archive that already exists, so the one from the previous locale must go,
        // or its member names could stay as they were first written.
        fs::remove(dir / "iz.zip");
        fs::remove_all(desti);
        // Changing into the folder first makes the member names relative to it. With -r, zip also
        // adds a member for the folder Mapes, which takes no entry, hence the two entries below.
        ASSERT_EQ(0, Executa(std::string("cd ") + Cometes(dir / "iz") + " && LC_ALL=" + locale +
                                 " zip -q -r " + Cometes(dir / "iz.zip") + " .",
                             &s))
            << s;
        DIRECTORI_KXZ *d = Desempaqueta(dir / "iz.zip");
        ASSERT_NE(nullptr, d);
        EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
        ASSERT_EQ(2u, d->nEntrades);
        // zip adds files in the order the system lists them, which is not fixed, so the entries
        // are looked up by name and not by index.
        EXPECT_NE(nullptr, Entrada(d, "\xE0rea.txt"));
        EXPECT_NE(nullptr, Entrada(d, "Mapes/Gir\xF3 \xC9s.kxm"));
        AlliberaDirectoriKXZ(d);
        // The expected list is in byte order: "M" comes before the first UTF-8 byte of the
        // accented letter, 0xC3.
        EXPECT_EQ((std::vector<std::string>{"Mapes/Gir\u00f3 \u00c9s.kxm", "\u00e0rea.txt"}),
                  FitxersSota(desti));
        EXPECT_EQ("a", Llegeix(desti / "\u00e0rea.txt"));
    }
}

// Names made on MS-DOS or Windows in their own code page, with Info-ZIP's Unicode Path extra field
// (0x7075): the field's UTF-8 name counts while its CRC is the raw name's; without the flag and a
// usable field the name is code page 850.
TEST_F(DesempaquetaZip, UnicodePathExtraFieldNamesTheMember)
{
    MEMBRE_ZIP a{"\u00e0rea.txt", "a", "20200101000000"}; // raw 0xE0: "O" with acute in 850
    a.codi_brut = "cp1252";
    a.nom_unicode = "\u00e0rea.txt";
    // The field's name differs from the raw one by " nou", so the result tells which of the two
    // was used. With a correct CRC it has to be the field's.
    MEMBRE_ZIP b{"Mapes/Lleid\u00e0.txt", "b", "20200101000000"};
    b.codi_brut = "cp850";
    b.nom_unicode = "Mapes/Lleid\u00e0 nou.txt";
    MEMBRE_ZIP c{"b\u00e9.txt", "c", "20200101000000"}; // renamed after the field was written
    c.codi_brut = "cp850";
    c.nom_unicode = "vell.txt";
    // The CRC no longer fits the raw name, so the field is stale and "vell.txt" must be ignored.
    // The raw name, read as code page 850, gives "b\xE9.txt".
    c.crc_unicode_bo = false;
    ASSERT_TRUE(FesZipPython(dir / "unicode.zip", {a, b, c}, dir / "zip"));
    // Python reads the raw names, without the flag.
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " names " + Cometes(dir / "unicode.zip"), &s));
    EXPECT_NE(std::string::npos, s.find(" 0\n")) << s;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "unicode.zip");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    ASSERT_EQ(3u, d->nEntrades);
    EXPECT_STREQ("\xE0rea.txt", d->Entrada[0].NomDesat);
    EXPECT_STREQ("Mapes/Lleid\xE0 nou.txt", d->Entrada[1].NomDesat);
    EXPECT_STREQ("b\xE9.txt", d->Entrada[2].NomDesat);
    AlliberaDirectoriKXZ(d);
    EXPECT_EQ((std::vector<std::string>{"Mapes/Lleid\u00e0 nou.txt", "b\u00e9.txt", "\u00e0rea.txt"}),
              FitxersSota(desti));
    EXPECT_EQ("b", Llegeix(desti / "Mapes/Lleid\u00e0 nou.txt"));
}

// Archives without members, as zip writers make them: the end record alone, with or without a
// comment. minizip refuses them; they unpack to nothing.
TEST_F(DesempaquetaZip, AnEmptyArchiveUnpacksToNothing)
{
    std::string s;
    // Closing a ZipFile opened for writing with nothing added leaves only the end record. The
    // second archive carries a comment of four bytes behind it. The paths go between single quotes
    // in the Python code, so they must not contain one.
    ASSERT_EQ(0, Executa("/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('" +
                             (dir / "py.zip").string() + "', 'w').close(); z = zipfile.ZipFile('" +
                             (dir / "comentari.kxzx").string() + "', 'w'); z.comment = b'buit'; z.close()\"",
                         &s))
        << s;
    // Info-ZIP: the one member of an archive deleted.
    EscriuFitxer(dir / "iz/a.txt", std::string("a"));
    ASSERT_EQ(0, Executa("cd " + Cometes(dir / "iz") + " && zip -q " + Cometes(dir / "iz.zip") +
                             " a.txt && zip -q -d " + Cometes(dir / "iz.zip") + " a.txt",
                         &s))
        << s;
    // 22 bytes is the fixed length of a zip end record without a comment, so this shows that
    // nothing else was left behind by deleting the member.
    ASSERT_EQ(22u, fs::file_size(dir / "iz.zip"));
    for (const char *nom : {"py.zip", "comentari.kxzx", "iz.zip"})
    {
        SCOPED_TRACE(nom);
        REGISTRE_PROGRES r;
        DIRECTORI_KXZ *d = Desempaqueta(dir / nom, 0, &r);
        // An archive without members is a success with an empty directory, not a null result, and
        // it shows no box.
        ASSERT_NE(nullptr, d);
        EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
        EXPECT_EQ(0u, d->nEntrades);
        EXPECT_EQ(0u, d->nEntradesFallides);
        EXPECT_EQ(4, d->VersioMajor);
        EXPECT_EQ(1, d->VersioMinor);
        AlliberaDirectoriKXZ(d);
        // With no members there are no names to report, only the final "*" of the whole package.
        EXPECT_EQ(std::vector<std::string>{"*"}, r.textos);
        EXPECT_TRUE(FitxersSota(desti).empty());
    }
    PROPIETATS_NUCLI_OPC p;
    // A package without a core properties part is not an error: the call returns 0 and the title
    // stays null. The properties are released all the same.
    EXPECT_EQ(0, LlegeixPropietatsPaquetKXZX(&p, Windows(dir / "comentari.kxzx").c_str()));
    EXPECT_EQ(nullptr, p.Titol);
    AlliberaPropietatsNucli(&p);
    // An end record that counts members, or is followed by more than its comment, is no empty
    // archive: minizip decides, and refuses it.
    Bytes b = LlegeixFitxer(dir / "iz.zip");
    // The file is nothing but the end record, and bytes 10 and 11 of that record hold the total
    // number of members. Setting the low byte to 1 makes it promise a member that is not there.
    b[10] = 1;
    EscriuFitxer(dir / "compta.zip", b);
    b = LlegeixFitxer(dir / "iz.zip");
    // The record still declares a comment of length 0, so this 23rd byte belongs to nothing.
    b.push_back('x');
    EscriuFitxer(dir / "cua.zip", b);
    for (const char *nom : {"compta.zip", "cua.zip"})
    {
        // Emptied on each turn, so that the comparison below also proves that the refusal shows
        // exactly one box.
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, Desempaqueta(dir / nom)) << nom;
        std::string obrir = TextMissatge(msg_general::No_puc_obrir_s);
        obrir.replace(obrir.find("%s"), 2, Windows(dir / nom));
        EXPECT_EQ(std::vector<std::string>{obrir}, TextsCaixes());
    }
}

// minizip is linked: every program needs it from its start, and the first zip opens.
TEST_F(DesempaquetaZip, MinizipIsLinked)
{
    // Reads the libraries that the running test program itself needs. If minizip came under
    // another library name, the string below would have to follow it.
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    EXPECT_NE(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), "libminizip.so.1"));
    ASSERT_TRUE(FesZipPython(dir / "a.zip", {MEMBRE_ZIP{"a.txt", "a"}}, dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "a.zip");
    ASSERT_NE(nullptr, d);
    AlliberaDirectoriKXZ(d);
    EXPECT_EQ("a", Llegeix(desti / "a.txt"));
}

TEST_F(DesempaquetaZip, Zip64MembersFromPythonAndInfoZip)
{
    // Neither member is large enough to need Zip64. The records are there because the writers are
    // told to use them, so the 64-bit fields are tested without a package of over 4 GiB.
    const std::string gran = TextLlarg(200000, 9), petit = "petit";
    MEMBRE_ZIP a{"dades/gran.txt", gran};
    a.zip64 = true;
    MEMBRE_ZIP b{"petit.txt", petit, "20200101000000", 0x20, true};
    b.zip64 = true;
    ASSERT_TRUE(FesZipPython(dir / "py64.zip", {a, b}, dir / "zip"));
    // Info-ZIP with Zip64 records forced, folders included.
    EscriuFitxer(dir / "iz/dades/gran.txt", gran);
    EscriuFitxer(dir / "iz/petit.txt", petit);
    std::string s;
    // -fz forces Zip64 records, and -r adds a member for the folder dades. That member takes no
    // entry, so this package also counts two.
    ASSERT_EQ(0, Executa("cd " + Cometes(dir / "iz") + " && zip -q -r -fz " + Cometes(dir / "iz64.zip") +
                             " dades petit.txt",
                         &s))
        << s;
    for (const char *nom : {"py64.zip", "iz64.zip"})
    {
        SCOPED_TRACE(nom);
        // Without this, the files unpacked from the first package could satisfy the checks on the
        // second.
        fs::remove_all(desti);
        DIRECTORI_KXZ *d = Desempaqueta(dir / nom);
        ASSERT_NE(nullptr, d);
        EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
        EXPECT_EQ(2u, d->nEntrades);
        EXPECT_EQ(gran, Llegeix(desti / "dades/gran.txt"));
        EXPECT_EQ(petit, Llegeix(desti / "petit.txt"));
        AlliberaDirectoriKXZ(d);
    }
}

// The package is read through buffers of the reader's own while minizip goes to and fro between
// its central directory and the members: a package many times larger than they are, with members
// small and large, stored and deflated, comes out byte for byte.
TEST_F(DesempaquetaZip, ManyMembersFarFromTheCentralDirectory)
{
    std::vector<MEMBRE_ZIP> membres;
    for (unsigned i = 0; i < 150; ++i)
    {
        // Every tenth member has 70,000 bytes and a little more; the others have from 10 to 9,009.
        // So member 1 has 10 + 977 = 987 bytes, member 3 has 2,941 and member 10 has 70,010.
        const size_t mida = i % 10 == 0 ? 70000 + i : 10 + (i * 977) % 9000;
        // Random data does not shrink, so it is stored, and the texts are deflated. One member in
        // three is random, which mixes both methods along the package.
        const bool atzar = i % 3 == 0;
        // The names spread the members over four folders, carpeta0 to carpeta3, and the seed i + 1
        // differs for each one.
        MEMBRE_ZIP m{"carpeta" + std::to_string(i % 4) + "/membre" + std::to_string(i) + ".dat",
                     Text(Dades(atzar ? DADES_ATZAR : DADES_TEXT, mida, i + 1))};
        m.emmagatzemat = atzar;
        membres.push_back(m);
    }
    ASSERT_TRUE(FesZipPython(dir / "molts.zip", membres, dir / "zip"));
    // Guards the premise of the test. The stored members alone carry most of this size: the five
    // large ones, 0, 30, 60, 90 and 120, add up to 350,300 bytes.
    ASSERT_GT(fs::file_size(dir / "molts.zip"), 500000u);
    DIRECTORI_KXZ *d = Desempaqueta(dir / "molts.zip");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ(membres.size(), d->nEntrades);
    EXPECT_EQ(0u, d->nEntradesFallides);
    // Compared with == inside EXPECT_TRUE, so that a failure prints the member's name and not tens
    // of thousands of bytes of data.
    for (const MEMBRE_ZIP &m : membres)
        EXPECT_TRUE(m.dades == Llegeix(desti / m.nom)) << m.nom;
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaZip, MemberWithAWrongCrcFailsTheUnpackingAndKeepsTheOldFile)
{
    const std::string dades = TextLlarg(5000, 4);
    MEMBRE_ZIP a{"primer.txt", "primer", "20200101000000", 0x20, true};
    // Stored on purpose: changed bytes still read back without a complaint from inflate, so only
    // the CRC can tell. minizip compares it when the member is closed, which is why the box names
    // unzCloseCurrentFile.
    MEMBRE_ZIP b{"dades.txt", dades, "20200101000000", 0x20, true};
    ASSERT_TRUE(FesZipPython(dir / "dolent.zip", {a, b}, dir / "zip"));
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " flip " + Cometes(dir / "dolent.zip") + " dades.txt 100", &s)) << s;
    // The old file must survive a failed member of the same name, so the new data may not replace
    // it before its CRC has been checked.
    EscriuFitxer(desti / "dades.txt", std::string("anterior"));
    // A bad CRC ends the unpacking with a null result, unlike a refused name, which only counts as
    // a failed entry. Members already unpacked stay on disk.
    EXPECT_EQ(nullptr, Desempaqueta(dir / "dolent.zip"));
    EXPECT_EQ(std::vector<std::string>{Missatge20(dir / "dolent.zip", UNZ_CRCERROR, "unzCloseCurrentFile")},
              TextsCaixes());
    // Nothing of the bad member is left; the member before it was unpacked.
    EXPECT_EQ("anterior", Llegeix(desti / "dades.txt"));
    EXPECT_EQ((std::vector<std::string>{"dades.txt", "primer.txt"}), FitxersSota(desti));
}

TEST_F(DesempaquetaZip, DamagedDeflateDataAndFilesThatAreNoZip)
{
    const std::string dades = TextLlarg(40000, 6);
    ASSERT_TRUE(FesZipPython(dir / "dolent.zip", {MEMBRE_ZIP{"dades.txt", dades}}, dir / "zip"));
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " flip " + Cometes(dir / "dolent.zip") + " dades.txt 20", &s)) << s;
    EXPECT_EQ(nullptr, Desempaqueta(dir / "dolent.zip"));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    const std::string caixa = TextsCaixes()[0];
    std::string llegir = TextMissatge(msg_general::Error_lectura_s_Corromput);
    llegir.replace(llegir.find("%s"), 2, Windows(dir / "dolent.zip"));
    EXPECT_EQ(0u, caixa.find(llegir + "\n(error ")) << caixa;
    // Whether inflate stumbles over the damaged data or decodes it to wrong bytes depends on where
    // the damage falls, so the error may come from reading or from the CRC check at closing. For
    // the same reason the error number is not compared.
    EXPECT_TRUE(caixa.find("minizip unzReadCurrentFile()") != std::string::npos ||
                caixa.find("minizip unzCloseCurrentFile()") != std::string::npos)
        << caixa;
    EXPECT_TRUE(FitxersSota(desti).empty());

    KxGravadoraBuida();
    // It begins with "PK" but has no end record, so the package cannot be opened, and the box is
    // the one for opening, not the one for damaged data.
    EscriuFitxer(dir / "fals.zip", std::string("PK no zip at all"));
    EXPECT_EQ(nullptr, Desempaqueta(dir / "fals.zip"));
    std::string obrir = TextMissatge(msg_general::No_puc_obrir_s);
    obrir.replace(obrir.find("%s"), 2, Windows(dir / "fals.zip"));
    EXPECT_EQ(std::vector<std::string>{obrir}, TextsCaixes());

    // A path of 260 characters or more adds the advice of message 902.
    KxGravadoraBuida();
    // The name alone has 274 characters, so the path passes 260 however short dir is.
    std::string llarg = Windows(dir) + "\\" + std::string(270, 'x') + ".zip";
    EXPECT_EQ(nullptr, DescomprimeixPaquet(Windows(desti).c_str(), llarg.c_str(), 0, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr));
    obrir = TextMissatge(msg_general::No_puc_obrir_s);
    obrir.replace(obrir.find("%s"), 2, llarg);
    EXPECT_EQ(std::vector<std::string>{obrir + "\n\n" + TextMissatge(msg_general::Nom_o_ruta_massa_llarga)},
              TextsCaixes());
}

TEST_F(DesempaquetaZip, MemberNamesCannotEscapeTheTargetFolder)
{
    // The second name goes down one folder and up two, so it ends above the target. The last one
    // goes down one and up one, so it folds to bo2.txt inside the target and is unpacked. The
    // order matters: the checks below use the entry indexes.
    std::vector<MEMBRE_ZIP> membres = {{"../fora1.txt", "1"},        {"a/../../fora2.txt", "2"},
                                       {"/arrel/fora3.txt", "3"},    {"bo/dins.txt", "bo"},
                                       {"C:/dades/x.txt", "unitat"}, {"a/./../bo2.txt", "bo2"}};
    ASSERT_TRUE(FesZipPython(dir / "hostil.zip", membres, dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "hostil.zip");
    ASSERT_NE(nullptr, d);
    // Refused names do not fail the package: it still returns a directory, counts three failed
    // entries and unpacks the other three members.
    EXPECT_EQ(3u, d->nEntradesFallides);
    EXPECT_EQ((std::vector<std::string>{MissatgeFora("../fora1.txt"), MissatgeFora("a/../../fora2.txt"),
                                        MissatgeFora("/arrel/fora3.txt")}),
              TextsCaixes());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, d->Entrada[i].Extret) << i;
    // An absolute name is made safe below the target folder.
    EXPECT_EQ(MODE_CAMI_SEGUR_3, d->Entrada[4].ModeCami);
    // The drive "C:" becomes an ordinary folder "C$" below the target, so nothing may turn up in
    // drive_c.
    EXPECT_EQ(Windows(desti) + "\\C$\\dades\\x.txt", d->Entrada[4].CamiExtret);
    EXPECT_EQ((std::vector<std::string>{"C$/dades/x.txt", "bo/dins.txt", "bo2.txt"}), FitxersSota(desti));
    EXPECT_FALSE(fs::exists(dir / "fora1.txt"));
    EXPECT_FALSE(fs::exists(dir / "fora2.txt"));
    EXPECT_TRUE(FitxersSota(dir / "drive_c").empty());
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaZip, OverwriteCallbackKeepsTheFileAndTheUnpackingGoesOn)
{
    ASSERT_TRUE(FesZipPython(dir / "p.zip", {MEMBRE_ZIP{"a.txt", "nou a"}, MEMBRE_ZIP{"b.txt", "nou b"}},
                             dir / "zip"));
    EscriuFitxer(desti / "a.txt", std::string("vell"));
    // Refusa adds one for each question. Only a.txt exists beforehand, so b.txt must be written
    // without asking.
    int preguntes = 0;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "p.zip", 0, nullptr, Refusa, &preguntes);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, preguntes);
    EXPECT_EQ(0, d->Entrada[0].Extret);
    EXPECT_EQ(1, d->Entrada[1].Extret);
    // A file kept at the user's wish is not extracted, but it is not a failure either.
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ("vell", Llegeix(desti / "a.txt"));
    EXPECT_EQ("nou b", Llegeix(desti / "b.txt"));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaZip, ZipOfLayersGetsAMapBesideIt)
{
    // Three of the five members are layers: two ".shp", one of them in upper case, and one ".tif".
    // The ".dbf" and ".txt" files are not layers and must not reach the map.
    ASSERT_TRUE(FesZipPython(dir / "capes.zip",
                             {MEMBRE_ZIP{"rius.shp", "s1"}, MEMBRE_ZIP{"rius.dbf", "d1"},
                              MEMBRE_ZIP{"v/camins.SHP", "s2"}, MEMBRE_ZIP{"r/mdt.tif", "t1"},
                              MEMBRE_ZIP{"llegeix.txt", "x"}},
                             dir / "zip"));
    // The date is taken before and after, because the unpacking may run across midnight. The map's
    // date must be one of the two.
    const int32_t abans = Avui();
    DIRECTORI_KXZ *d = Desempaqueta(dir / "capes.zip");
    const int32_t despres = Avui();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    ASSERT_EQ(6u, d->nEntrades);
    // The written map takes the slot after the five members. It has no name inside the package, so
    // NomDesat and CamiExtret both hold its full path, beside the zip and not in the target
    // folder.
    const ENTRADA_DIRECTORI_KXZ &mapa = d->Entrada[5];
    const std::string cami_mapa = Windows(dir / "capes_tmp.kxm");
    EXPECT_EQ(cami_mapa, mapa.NomDesat);
    EXPECT_EQ(cami_mapa, mapa.CamiExtret);
    EXPECT_EQ(1, mapa.DocumentPrincipal);
    EXPECT_EQ(MODE_CAMI_FIX, mapa.ModeCami);
    EXPECT_EQ(0, mapa.Metode);
    EXPECT_TRUE(mapa.Data == abans || mapa.Data == despres) << mapa.Data;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(0, d->Entrada[i].DocumentPrincipal) << i;
    std::string text = Llegeix(dir / "capes_tmp.kxm");
    // The map lies in dir, so its paths go through desti relative to it. Vectors and rasters are
    // numbered apart, each from 1 and in the order of the members, and the case of "SHP" is kept.
    EXPECT_NE(std::string::npos, text.find("[VECTOR_1]\r\nFitxer=desti\\rius.shp\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[VECTOR_2]\r\nFitxer=desti\\v\\camins.SHP\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[RASTER_1]\r\nFitxer=desti\\r\\mdt.tif\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("VECTOR_3")) << text;
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaZip, OneLayerOrAMapIsTheMainDocument)
{
    // A single layer needs no map: the layer itself is the main document, even when another file
    // comes before it, and no "_tmp.kxm" is written.
    ASSERT_TRUE(FesZipPython(dir / "una.zip", {MEMBRE_ZIP{"rius.dbf", "d"}, MEMBRE_ZIP{"rius.shp", "s"}},
                             dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "una.zip");
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(2u, d->nEntrades);
    EXPECT_EQ(0, d->Entrada[0].DocumentPrincipal);
    EXPECT_EQ(1, d->Entrada[1].DocumentPrincipal);
    EXPECT_FALSE(fs::exists(dir / "una_tmp.kxm"));
    AlliberaDirectoriKXZ(d);

    // Two layers would call for a written map, but the package brings its own, which wins although
    // a layer comes before it. The folder m/ takes no entry, so the map is entry 1.
    ASSERT_TRUE(FesZipPython(dir / "mapa.zip",
                             {Carpeta("m/"), MEMBRE_ZIP{"a.shp", "a"},
                              MEMBRE_ZIP{"m/mapa.kxm", "[KeraXon]\r\n"}, MEMBRE_ZIP{"b.tif", "b"}},
                             dir / "zip2"));
    d = Desempaqueta(dir / "mapa.zip");
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, d->nEntrades);
    EXPECT_EQ((std::vector<int>{0, 1, 0}),
              (std::vector<int>{d->Entrada[0].DocumentPrincipal, d->Entrada[1].DocumentPrincipal,
                                d->Entrada[2].DocumentPrincipal}));
    EXPECT_FALSE(fs::exists(dir / "mapa_tmp.kxm"));
    AlliberaDirectoriKXZ(d);
}

TEST(ClassificaPartOPC, PartNames)
{
    // The numbers are 1 for the content types, 2 for the package relationships, 3 for other
    // relationships parts, 4 for the core properties, 5 for the thumbnail and 0 for the rest.
    // Upper and lower case and both slashes count as the same. The folder matters:
    // "[Content_Types].xml" below "a/" is an ordinary member, and so is a ".rels" outside "_rels".
    const std::pair<const char *, int> casos[] = {{"[Content_Types].xml", 1},
                                                  {"[content_types].XML", 1},
                                                  {"_rels/.rels", 2},
                                                  {"_RELS\\.rels", 2},
                                                  {"mapes/_rels/m.kxm.rels", 3},
                                                  {"_rels/x.RELS", 3},
                                                  {"kxzProps/core.xml", 4},
                                                  {"KXZPROPS\\Core.xml", 4},
                                                  {"kxzProps/thumbnail.jpeg", 5},
                                                  {"kxzProps/thumbnail.jpg", 0},
                                                  {"core.xml", 0},
                                                  {".rels", 0},
                                                  {"_rels/notes.txt", 0},
                                                  {"mapes/m.kxm", 0},
                                                  {"a/[Content_Types].xml", 0}};
    for (const auto &c : casos)
        EXPECT_EQ(c.second, ClassificaPartOPC(c.first)) << c.first;
}

// A ".kxzx" package as an OPC writer lays it out.
class DesempaquetaKxzx : public DesempaquetaZip
{
  protected:
    // Builds the package relationships part with desti_arrel as the root's target. The core
    // properties relationship comes first, so a reader that took the first one instead of looking
    // at its Type would fail. The target goes in unescaped, so callers write "&" as "&amp;".
    std::string Rels(const std::string &desti_arrel)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId3\" "
               "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
               "metadata/core-properties\" Target=\"kxzProps/core.xml\"/>"
               "<Relationship Id=\"rId1\" Type=\"" TIPUS_RELACIO_ARREL_KXZX "\" Target=\"" +
               desti_arrel + "\"/></Relationships>\r\n";
    }

    // The tests rely on this order: 1 is the relationships part, 2 the image, 3 the map and 5 the
    // core properties. A new member belongs at the end, or the indexes in the tests must change
    // with it.
    std::vector<MEMBRE_ZIP> Membres(const std::string &desti_arrel)
    {
        return {MEMBRE_ZIP{"[Content_Types].xml", "<Types/>"},
                MEMBRE_ZIP{"_rels/.rels", Rels(desti_arrel)},
                MEMBRE_ZIP{"capes/rius.img", "img"},
                MEMBRE_ZIP{"mapes/Mapa R&D \u00e0.kxm", "[KeraXon]\r\n"},
                MEMBRE_ZIP{"mapes/_rels/Mapa R&D \u00e0.kxm.rels", "<Relationships/>"},
                MEMBRE_ZIP{"kxzProps/core.xml", "<cp:coreProperties/>"},
                MEMBRE_ZIP{"kxzProps/thumbnail.jpeg", "jpeg"}};
    }
};

TEST_F(DesempaquetaKxzx, PartsStayPackedAndTheRootIsMarked)
{
    // The target is escaped XML in UTF-8, while the entry holds a plain "&" and a single-byte
    // accent. Entry 3 is marked only if both are converted before the names are compared.
    ASSERT_TRUE(FesZipPython(dir / "p.kxzx", Membres("mapes/Mapa R&amp;D \u00e0.kxm"), dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "p.kxzx");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    ASSERT_EQ(7u, d->nEntrades);
    EXPECT_EQ((std::vector<std::string>{"capes/rius.img", "mapes/Mapa R&D \u00e0.kxm"}), FitxersSota(desti));
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(i == 3 ? 1 : 0, d->Entrada[i].DocumentPrincipal) << i;
        // The package's own parts keep their entries but are not extracted, so the directory lists
        // seven members while only two files reach the target.
        EXPECT_EQ(i == 2 || i == 3 ? 1 : 0, d->Entrada[i].Extret) << i;
    }
    // The relationships part was read from a temporary copy, now deleted.
    EXPECT_TRUE(FitxersSota(temporal).empty());
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKxzx, Flag1ExtractsThePartsToo)
{
    // The target differs from the member "capes/rius.img" in case only and must still be matched
    // to it, as entry 2.
    ASSERT_TRUE(FesZipPython(dir / "p.kxzx", Membres("capes/RIUS.img"), dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "p.kxzx", 1);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(7u, FitxersSota(desti).size());
    EXPECT_EQ(Rels("capes/RIUS.img"), Llegeix(desti / "_rels/.rels"));
    EXPECT_EQ(1, d->Entrada[2].DocumentPrincipal);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(1, d->Entrada[i].Extret) << i;
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKxzx, WithoutAUsableRootTheFirstMemberIsTaken)
{
    // Three ways to have no root: no relationships part at all, a target that names no member, and
    // XML that cannot be parsed. Each one falls back on entry 0 without showing a box.
    std::vector<MEMBRE_ZIP> sense = Membres("x");
    sense.erase(sense.begin() + 1);
    std::vector<MEMBRE_ZIP> cap = Membres("mapes/no_hi_es.kxm");
    std::vector<MEMBRE_ZIP> trencat = Membres("x");
    trencat[1].dades = "<Relationships";
    int k = 0;
    for (const auto &membres : {sense, cap, trencat})
    {
        SCOPED_TRACE(k);
        // k goes up here, between its two uses: the first package is p0.kxzx with the working
        // folder zip1. The names only have to differ from turn to turn.
        fs::path p = dir / ("p" + std::to_string(k++) + ".kxzx");
        ASSERT_TRUE(FesZipPython(p, membres, dir / ("zip" + std::to_string(k))));
        DIRECTORI_KXZ *d = Desempaqueta(p);
        ASSERT_NE(nullptr, d);
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            EXPECT_EQ(i == 0 ? 1 : 0, d->Entrada[i].DocumentPrincipal) << i;
        EXPECT_TRUE(FitxersSota(temporal).empty());
        AlliberaDirectoriKXZ(d);
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
}

TEST_F(DesempaquetaKxzx, RootRelationshipsOfAListedPackage)
{
    ASSERT_TRUE(FesZipPython(dir / "p.kxzx", Membres("capes/rius.img"), dir / "zip"));
    // Takes the steps one by one: open, list, then mark the root. Both later calls read through
    // the same handle, so it is closed only after them; the directory outlives it and is released
    // apart.
    unzFile zip = ObrePaquetZipKXZ(Windows(dir / "p.kxzx").c_str());
    ASSERT_NE(nullptr, zip);
    DIRECTORI_KXZ *d =
        LlegeixDirectoriZip(zip, Windows(dir / "p.kxzx").c_str(), Windows(desti).c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, ExtreuRelacionsArrelZip(Windows(dir / "p.kxzx").c_str(), d, zip));
    unzClose(zip);
    EXPECT_EQ(1, d->Entrada[2].DocumentPrincipal);
    // Listing and marking extract nothing into the target, and the copy of the relationships part
    // is gone from the temporary folder.
    EXPECT_TRUE(FitxersSota(desti).empty());
    EXPECT_TRUE(FitxersSota(temporal).empty());
    AlliberaDirectoriKXZ(d);
}

// Our own writer's ".kxzx" package, with the parts written by the package-part writers.
TEST_F(DesempaquetaKxzx, OurPackageReadsBackWithItsRoot)
{
    EscriuFitxer(dir / "font/m.kxm", std::string("[KeraXon]\r\n"));
    EscriuFitxer(dir / "font/c.img", std::string("img"));
    // Backslashes, a bare "&" and a single-byte accent, as the program holds a name. The writers
    // must turn them into forward slashes, escaped XML and UTF-8 for the root to be found again on
    // reading.
    const std::string arrel = "mapes\\Mapa R&D \xE0.kxm";
    ASSERT_EQ(0, EscriuRelacionsPaquetOPC(Windows(dir / "font/rels").c_str(), arrel.c_str()));
    const char *fitxers[] = {"c.img", "m.kxm"};
    ASSERT_EQ(0, EscriuTipusContingutOPC(Windows(dir / "font/tipus").c_str(), fitxers, 2));
    // The relationships part comes last here, after the root it names. The root must therefore be
    // marked after its own entry has been read, not only when the relationships come first, as in
    // Membres.
    std::vector<MEMBRE_PROVA> membres = {{NOM_PART_TIPUS_CONTINGUT, dir / "font/tipus"},
                                         {"capes\\c.img", dir / "font/c.img"},
                                         {arrel, dir / "font/m.kxm"},
                                         {NOM_PART_RELACIONS_PAQUET, dir / "font/rels"}};
    ASSERT_EQ(0, EscriuPaquet(dir / "nou.kxzx", membres));
    // Python sees the accented name in UTF-8.
    std::string s;
    ASSERT_EQ(0, Executa(EinaZlib() + " names " + Cometes(dir / "nou.kxzx"), &s));
    EXPECT_NE(std::string::npos, s.find("mapes/Mapa R&D \u00e0.kxm 1\n")) << s;
    // The UTF-8 flag is set only for the name that needs it: the accented one shows 1, the plain
    // ASCII one 0.
    EXPECT_NE(std::string::npos, s.find("capes/c.img 0\n")) << s;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "nou.kxzx");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    ASSERT_EQ(4u, d->nEntrades);
    EXPECT_STREQ("mapes/Mapa R&D \xE0.kxm", d->Entrada[2].NomDesat);
    EXPECT_EQ(1, d->Entrada[2].DocumentPrincipal);
    EXPECT_EQ((std::vector<std::string>{"capes/c.img", "mapes/Mapa R&D \u00e0.kxm"}), FitxersSota(desti));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKxzx, CorePropertiesOfAPackage)
{
    std::vector<MEMBRE_ZIP> membres = Membres("capes/rius.img");
    // Member 5 is the core properties part. Its title has an accent in UTF-8, which has to come
    // back as the single byte 0xE9's neighbour 0xE0 in Titol.
    membres[5].dades =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
        "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title>Rius de Lleid\u00e0</dc:title><cp:revision>7</cp:revision></cp:coreProperties>";
    ASSERT_TRUE(FesZipPython(dir / "p.kxzx", membres, dir / "zip"));
    PROPIETATS_NUCLI_OPC p;
    ASSERT_EQ(0, LlegeixPropietatsPaquetKXZX(&p, Windows(dir / "p.kxzx").c_str()));
    EXPECT_STREQ("Rius de Lleid\xE0", p.Titol);
    EXPECT_EQ(7u, p.Revisio);
    AlliberaPropietatsNucli(&p);
    EXPECT_TRUE(FitxersSota(temporal).empty());

    // With the part taken out, the call still returns 0, and the same p must come back empty: the
    // title and revision 7 of the first package may not linger in it.
    membres.erase(membres.begin() + 5);
    ASSERT_TRUE(FesZipPython(dir / "q.kxzx", membres, dir / "zip2"));
    ASSERT_EQ(0, LlegeixPropietatsPaquetKXZX(&p, Windows(dir / "q.kxzx").c_str()));
    EXPECT_EQ(nullptr, p.Titol);
    EXPECT_EQ(0u, p.Revisio);

    // No such package exists. This is the case that returns 1, and it shows one box.
    EXPECT_EQ(1, LlegeixPropietatsPaquetKXZX(&p, Windows(dir / "cap.kxzx").c_str()));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
}
} // namespace

// Components of dots or of dots and blanks, which lose them on the way to the file, and links
// already in the target cannot carry a member outside it.
TEST_F(DesempaquetaZip, DotComponentsAndLinksCannotCarryMembersOutOfTheTarget)
{
    // The target lies two folders below desti, so a member that climbed out of it by a level or
    // two would still show up in the listing of desti.
    const fs::path fons = desti / "p/q";
    fs::create_directories(fons);
    fs::create_directories(dir / "altre");
    fs::create_directory_symlink(dir / "altre", fons / "link");
    // Read literally, "a/..." is two folders deep and two ".." lead back to the target. Once "..."
    // loses its dots only "a" is left, and the second ".." leads out. The ".. " with a blank works
    // in the same way. "LINK" must be taken for the existing "link" in spite of its case.
    std::vector<MEMBRE_ZIP> membres = {{"a/.../../../x1.txt", "1"}, {"a/.. /../../x2.txt", "2"},
                                       {"link/x3.txt", "3"},         {"LINK/sub/x4.txt", "4"},
                                       {"bo.txt", "bo"}};
    ASSERT_TRUE(FesZipPython(dir / "punts.zip", membres, dir / "zip"));
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(fons).c_str(), Windows(dir / "punts.zip").c_str(), 0, 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(4u, d->nEntradesFallides);
    EXPECT_EQ((std::vector<std::string>{MissatgeFora("a/.../../../x1.txt"), MissatgeFora("a/.. /../../x2.txt"),
                                        MissatgeFora("link/x3.txt"), MissatgeFora("LINK/sub/x4.txt")}),
              TextsCaixes());
    // Only the harmless member is left, and the folder behind the link stays empty.
    EXPECT_EQ((std::vector<std::string>{"p/q/bo.txt"}), FitxersSota(desti));
    EXPECT_TRUE(FitxersSota(dir / "altre").empty());
    AlliberaDirectoriKXZ(d);
}


// The ways out that links give: a link's ".." folded with the name (whatever the target's form),
// a link named as a folder but for its case, a folder that becomes a link while the package is
// unpacked; and the ways inside: links to the target itself.
TEST_F(DesempaquetaZip, LinksInTheTargetLeadNoMemberOut)
{
    const fs::path fora = dir / "fora";
    fs::create_directories(fora / "deep1/deep2");
    // The system would follow "deep" to fora/deep1/deep2 and take ".." from there, which puts
    // x.txt in fora/deep1. Folding the name first drops "deep/.." and leaves x.txt in the target.
    fs::create_directory_symlink(fora / "deep1/deep2", desti / "deep");
    fs::create_directories(desti / "x");
    // A folder "x" and a link "X" side by side: an exact match of case must win, so "x/a.txt"
    // lands in the folder, and "X/b.txt" meets the link and is refused.
    fs::create_directory_symlink(fora, desti / "X");
    fs::create_directories(desti / "real");
    // Both links lead to the target itself: "self" points to its own folder, and "back" goes up
    // from real. Members that pass through them stay inside and must be unpacked.
    fs::create_directory_symlink(".", desti / "self");
    fs::create_directory_symlink("..", desti / "real/back");
    std::vector<MEMBRE_ZIP> membres = {{"deep/../x.txt", "1"},   {"x/a.txt", "2"},
                                       {"X/b.txt", "3"},         {"self/c.txt", "4"},
                                       {"real/back/d.txt", "5"}, {"self/real/e.txt", "6"}};
    ASSERT_TRUE(FesZipPython(dir / "enllacos.zip", membres, dir / "zip"));
    for (bool posix : {true, false})
    {
        SCOPED_TRACE(posix ? "POSIX" : "Windows");
        KxGravadoraBuida();
        // Only the files of the previous turn are removed, not the whole target, since the links
        // have to stay for the second one.
        for (const char *f : {"x.txt", "x/a.txt", "c.txt", "d.txt", "real/e.txt"})
            fs::remove(desti / f);
        const std::string carpeta = posix ? desti.string() : Windows(desti);
        DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), Windows(dir / "enllacos.zip").c_str(), 0, 0,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(1u, d->nEntradesFallides);
        EXPECT_EQ((std::vector<std::string>{MissatgeFora("X/b.txt")}), TextsCaixes());
        // EntradesSota lists folders too, so an empty folder made outside the target would also be
        // noticed.
        EXPECT_EQ((std::vector<std::string>{"deep1", "deep1/deep2"}), EntradesSota(fora));
        // Where each member must land once its links are followed, by entry index; null stands for
        // the refused one. "self/real/e.txt", for example, ends in real/e.txt.
        const char *llocs[] = {"x.txt", "x/a.txt", nullptr, "c.txt", "d.txt", "real/e.txt"};
        for (uint32_t i = 0; i < d->nEntrades; ++i)
        {
            EXPECT_EQ(llocs[i] ? 1 : 0, d->Entrada[i].Extret) << i;
            if (llocs[i])
            {
                EXPECT_EQ(membres[i].dades, Llegeix(desti / llocs[i])) << llocs[i];
            }
        }
        AlliberaDirectoriKXZ(d);
    }
}

TEST_F(DesempaquetaZip, AFolderReplacedByALinkWhileUnpackingCarriesNoMemberOut)
{
    const fs::path fora = dir / "fora";
    fs::create_directories(fora);
    fs::create_directories(desti / "sub");
    ASSERT_TRUE(FesZipPython(dir / "canvi.zip",
                             {{"sub/a.txt", "a"}, {"sub/b.txt", "b"}, {"sub/nova/c.txt", "c"}}, dir / "zip"));
    // Names the member whose progress sets off the change, the folder to move aside and the place
    // the new link leads to. The progress callback makes the change in the middle of the
    // unpacking.
    CANVI_CARPETA canvi{"sub/a.txt", desti / "sub", fora};
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(dir / "canvi.zip").c_str(), 0, 0,
                                           &canvi, CanviaCarpetaPerEnllac, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, d);
    // Without this check the test would pass for nothing if the change had not taken place.
    EXPECT_TRUE(canvi.fet);
    EXPECT_EQ(1u, d->nEntradesFallides);
    EXPECT_EQ((std::vector<std::string>{MissatgeFora("sub/nova/c.txt")}), TextsCaixes());
    EXPECT_TRUE(EntradesSota(fora).empty());
    // Both a.txt and b.txt end in the folder that was moved aside, not behind the link that now
    // bears the name "sub". The member in sub/nova needs a folder still to be made, and its way
    // now leads through the link, so it is refused.
    EXPECT_EQ((std::vector<std::string>{"apartada", "apartada/a.txt", "apartada/b.txt", "sub"}),
              EntradesSota(desti));
    AlliberaDirectoriKXZ(d);
}

// Only the first package relationships part is read; none of them is left in the temporary folder.
TEST_F(DesempaquetaKxzx, SeveralRelationshipsPartsLeaveNoTemporaryFile)
{
    std::vector<MEMBRE_ZIP> membres = Membres("capes/rius.img");
    // This part names the map as the root. Entry 2, the root named by the first part, must stay
    // the marked one.
    membres.push_back(MEMBRE_ZIP{"capes/_rels/.rels", Rels("mapes/Mapa R&amp;D \u00e0.kxm")});
    membres.push_back(MEMBRE_ZIP{"altres/_RELS/.RELS", "<Relationships/>"});
    ASSERT_TRUE(FesZipPython(dir / "p.kxzx", membres, dir / "zip"));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "p.kxzx");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ(1, d->Entrada[2].DocumentPrincipal);
    EXPECT_EQ((std::vector<std::string>{"capes/rius.img", "mapes/Mapa R&D \u00e0.kxm"}), FitxersSota(desti));
    EXPECT_TRUE(FitxersSota(temporal).empty());
    AlliberaDirectoriKXZ(d);
}

namespace
{
// The read calls this thread has made, as the kernel counts them.
uint64_t LecturesDelFil()
{
    // The file has lines such as "syscr: 42", a label and a number, so they are read in pairs
    // until the one that counts read calls. The result is 0 if the file cannot be opened or lacks
    // that line. Reading it takes a read call too, so a difference between two results includes
    // some of this function's own.
    std::ifstream io("/proc/thread-self/io");
    std::string clau;
    uint64_t n = 0;
    while (io >> clau >> n)
        if (clau == "syscr:") return n;
    return 0;
}
} // namespace

// A package of 725 bytes whose first central entry declares an extra field of 64,831 bytes, past
// its end: minizip walks the field a byte or two at a time, and a read that starts past the known
// end of the package fails without asking the system, so the package costs the reads its size
// justifies (before, a seek and a read for every byte walked: over a million).
TEST_F(DesempaquetaZip, AnExtraFieldPastTheEndCostsNoReadForEachByte)
{
    const fs::path paquet =
        fs::path(KX_SOURCE_DIR) / "fuzz/regressions/zip/first_central_extra_field_past_the_end.zip";
    // The size ties the test to the exact package the limit below was chosen for.
    ASSERT_EQ(725u, fs::file_size(paquet));
    // The paths are converted before the counting starts, so that only the unpacking lies between
    // the two counts.
    const std::string nom = Windows(paquet), carpeta = Windows(desti);
    // Where the kernel gives no count, both results would be 0, and the limit below would hold
    // without proving anything.
    ASSERT_NE(0u, LecturesDelFil()) << "the kernel counts no reads of a thread";
    const uint64_t abans = LecturesDelFil();
    DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), nom.c_str(), 0, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
    const uint64_t lectures = LecturesDelFil() - abans;
    // The package fits in one window, which minizip going to and fro fills a few times (4 here).
    EXPECT_GT(16u, lectures);
    // The package is refused as a whole, with a single box and nothing in the target.
    EXPECT_EQ(nullptr, d);
    AlliberaDirectoriKXZ(d);
    EXPECT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_TRUE(FitxersSota(desti).empty());
}

// Where a system-call filter refuses openat2 with EPERM (as container runtimes answer the calls
// they do not know), members are unpacked, and those whose way leads out refused, as where the
// call is served: the cases of links above, in a child under such a filter.
TEST(DesempaquetaZipSenseOpenat2, MembersLandAndWaysOutAreRefusedAsWithIt)
{
    // The two tests are named by their full names as strings, so renaming either of them means
    // changing it here too.
    KxProvesAmbCridesRefusades({"openat2=" + std::to_string(EPERM)},
                               {"DesempaquetaZip.LinksInTheTargetLeadNoMemberOut",
                                "DesempaquetaZip.AFolderReplacedByALinkWhileUnpackingCarriesNoMemberOut"});
}

// Members whose names end in dots or blanks lose them on the way to the file, as on Windows,
// whatever the form the target was given in.
TEST_F(DesempaquetaZip, TrailingDotsAndBlanksOfAMemberFollowOneRuleInBothForms)
{
    // The folder "dir. " loses both its blank and its dot, so the rule holds for folders inside a
    // name as well as for the last component.
    const std::vector<MEMBRE_ZIP> membres = {{"plain.txt.", "dot"}, {"blank.txt ", "blank"}, {"dir. /in.txt", "in"}};
    ASSERT_TRUE(FesZipPython(dir / "finals.zip", membres, dir / "zip"));
    for (bool posix : {true, false})
    {
        SCOPED_TRACE(posix ? "POSIX" : "Windows");
        KxGravadoraBuida();
        // The target starts empty for each form, so files of the first turn cannot stand in for
        // those of the second.
        fs::remove_all(desti);
        fs::create_directories(desti);
        const std::string carpeta = posix ? desti.string() : Windows(desti);
        DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), Windows(dir / "finals.zip").c_str(), 0, 0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        // The boxes are printed with the failure, since this check ends the test and they hold the
        // reason for a refusal.
        ASSERT_NE(nullptr, d) << ::testing::PrintToString(TextsCaixes());
        EXPECT_EQ(0u, d->nEntradesFallides) << ::testing::PrintToString(TextsCaixes());
        EXPECT_EQ((std::vector<std::string>{"blank.txt", "dir/in.txt", "plain.txt"}), FitxersSota(desti));
        AlliberaDirectoriKXZ(d);
    }
}
