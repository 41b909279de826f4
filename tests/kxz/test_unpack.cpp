/*
 * Unpacks KXZ packages into a folder of the test and checks the files written, the entries of the
 * returned DIRECTORI_KXZ and the message boxes recorded on the way. A package is a fixture, a
 * fixture damaged in memory through the byte helpers, or one built by EscriuPaquet from small
 * source files; it goes through DescomprimeixPaquet, mostly by way of Desempaqueta. The directory
 * that comes back belongs to the test and is released with AlliberaDirectoriKXZ after its last
 * use. Boxes pile up in a shared recorder, so loops that count them empty it at the start of each
 * round. Path, date and containment functions are also called directly on tables of cases.
 */
#include "kxz_packages.h"

#include "general/file_system.h"
#include "kxz/unpack.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "messages/general.h"

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <zlib.h>

using namespace kxztest;

namespace
{
fs::path Fixture(const char *nom) { return fs::path(KX_TEST_DATA) / "kxz" / nom; }

// The members of the hand-built fixtures (see make_fixtures.py).
std::string TextSimbols()
{
    // Has to equal the unpacked member byte for byte. A line has 26 bytes (12 for the word and its
    // five digits, 5 for ";topo", 5 for ";punt", 2 for the last field, 2 for the line end), so the
    // 400 lines make 10400. The progress totals and the wrong-size case below rest on that number,
    // and i % 7 keeps the last field at one digit.
    std::string s;
    char linia[64];
    for (int i = 0; i < 400; ++i)
    {
        snprintf(linia, sizeof linia, "SIMBOL %05d;topo;punt;%d\r\n", i, i % 7);
        s += linia;
    }
    return s;
}

std::string TextLleida()
{
    // The accented letters are single bytes of code page 1252, since member contents are compared
    // raw. The name of the same member is expected in UTF-8, as the file system of the tests shows
    // it.
    std::string s;
    for (int i = 0; i < 20; ++i) s += "Lleid\xE0 \xE9s a Catalunya.\r\n";
    return s;
}

std::string Llegeix(const fs::path &p) { return Text(LlegeixFitxer(p)); }

// Local last-write time of a file, as "yyyymmdd hhmmss".
std::string DataLocal(const fs::path &p)
{
    struct stat st;
    // A missing file gives a word that no date can equal, so the comparison fails with a readable
    // text instead of a date made from an unset struct.
    if (stat(p.c_str(), &st) != 0) return "absent";
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    char s[32];
    snprintf(s, sizeof s, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return s;
}

// Little-endian read. The last byte is widened to uint32_t before the shift because a byte of 0x80
// or more, promoted to int, would be shifted into the sign bit. There is no bounds check: p + 3
// must lie inside b.
uint32_t U32(const Bytes &b, size_t p) { return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24); }

void PosaU32(Bytes &b, size_t p, uint32_t v)
{
    // Counterpart of U32: the lowest byte goes first, so 10399 (0x289F) is stored as 9F 28 00 00.
    // It overwrites four bytes in place and never makes the buffer grow.
    for (int i = 0; i < 4; ++i) b[p + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<size_t> Entrades(const Bytes &b)
{
    std::vector<size_t> v;
    // The directory is a chain: the word at 8 leads to the first entry, the word at +4 of an entry
    // leads to the next, and OFFSET_NUL_KXZ ends it. Offsets come out in chain order, so the same
    // index serves here and in DIRECTORI_KXZ::Entrada. A damaged chain could run out of the buffer
    // or go round for ever, so this is called on the intact fixture before anything is changed.
    for (uint32_t o = U32(b, 8); o != OFFSET_NUL_KXZ; o = U32(b, o + 4)) v.push_back(o);
    return v;
}

// Gives a test an empty target folder and a short way to unpack into it. The tests at the end of
// the document that need flags, a POSIX target or another callback call DescomprimeixPaquet
// themselves with the same desti.
class DesempaquetaKXZ : public KxzTest
{
  protected:
    // Set afresh for each test, but not fixed: the test of dots and blanks points it at a deeper
    // folder before unpacking.
    fs::path desti;

    void SetUp() override
    {
        // The base goes first, since the lines after it use its dir and unitats.
        KxzTest::SetUp();
        // Drive C: of the tests lies in the test's folder: nothing may land there.
        unitats.Unitat('C', dir / "drive_c");
        // The unpacking keeps state for the whole process, such as the document rewriter that one
        // test installs, so a test starts from a reset whatever ran before it.
        ReiniciaDescompressioKXZ();
        desti = dir / "desti";
        fs::create_directories(desti);
    }

    // Calls the general entry without flags. The progress function is handed over only together
    // with a record to write in, and dades reaches the overwrite function, not the progress one.
    // The result may be null; otherwise the caller releases it.
    DIRECTORI_KXZ *Desempaqueta(const fs::path &paquet, uint8_t mode = 0, REGISTRE_PROGRES *r = nullptr,
                               FUNCIO_SOBREESCRIU_KXZ sobreescriu = nullptr, void *dades = nullptr)
    {
        return DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), mode, 0, r,
                                   r ? AnotaProgres : nullptr, dades, sobreescriu, nullptr, nullptr);
    }

    // Every file below the folder, relative, sorted.
    std::vector<std::string> Fitxers(const fs::path &carpeta)
    {
        // The folder must exist, or the iterator throws. Linked folders are not entered, so what
        // lies behind a link is not listed; the tests look at the link's destination separately.
        std::vector<std::string> v;
        for (const auto &e : fs::recursive_directory_iterator(carpeta))
            if (e.is_regular_file()) v.push_back(fs::relative(e.path(), carpeta).string());
        // The iterator gives no fixed order. The sort goes by bytes, so capitals come before small
        // letters: "Symbols/..." stands before "buit.dat" in the expected lists.
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Follows one intact package through everything the unpacking leaves behind: contents, paths in
// the entries, dates, attributes and the sequence of progress calls.
TEST_F(DesempaquetaKXZ, MembersWithTheirDatesAndAttributes)
{
    REGISTRE_PROGRES r;
    DIRECTORI_KXZ *d = Desempaqueta(Fixture("v10.kxz"), 0, &r);
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ(0u, d->nEntradesFallides);
    // No common folder: the members keep their folders below the target.
    EXPECT_EQ((std::vector<std::string>{"Mapes/Lleid\u00e0.txt", "Symbols/topo/simbols.dbf", "buit.dat", "llegeix.txt"}),
              Fitxers(desti));
    EXPECT_EQ(TextSimbols(), Llegeix(desti / "Symbols/topo/simbols.dbf"));
    EXPECT_EQ("KeraXon: fitxer de prova emmagatzemat.\r\n", Llegeix(desti / "llegeix.txt"));
    EXPECT_EQ("", Llegeix(desti / "buit.dat"));
    EXPECT_EQ(TextLleida(), Llegeix(desti / "Mapes/Lleid\u00e0.txt"));
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        EXPECT_EQ(1, d->Entrada[i].Extret);
        // Compares pointers, not texts: an unpacked entry must have a path string of its own and
        // not share the stored name's.
        EXPECT_NE(d->Entrada[i].CamiExtret, d->Entrada[i].NomDesat);
    }
    // Entries keep the order of the package, not the sorted order of the file list above: 0 is
    // simbols.dbf and 1 is llegeix.txt.
    EXPECT_EQ(Windows(desti / "llegeix.txt"), d->Entrada[1].CamiExtret);

    // Dates are read back as local time, so they hold in any time zone if the package's date is
    // taken as local too. The seconds are even because an entry keeps them halved, in
    // SegonsMeitat.
    EXPECT_EQ("20190228 233010", DataLocal(desti / "Symbols/topo/simbols.dbf"));
    EXPECT_EQ("20200102 030406", DataLocal(desti / "llegeix.txt"));
    EXPECT_EQ("20220704 081558", DataLocal(desti / "Mapes/Lleid\u00e0.txt"));
    // The mask 0x27 keeps read-only, hidden, system and archive, so other bits that the system
    // reports do not disturb the comparison.
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
              GetFileAttributes(Windows(desti / "llegeix.txt").c_str()) & 0x27);
    EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributes(Windows(desti / "buit.dat").c_str()) & 0x27);

    // Progress: each member begins with its path and ends with "*"; then the closing texts.
    ASSERT_GE(r.textos.size(), 10u);
    // A member is announced with nothing done yet and its unpacked size as the total: 10400 is the
    // length of TextSimbols.
    EXPECT_EQ(d->Entrada[0].CamiExtret, r.textos[0]);
    EXPECT_EQ(0u, r.fets[0]);
    EXPECT_EQ(10400u, r.totals[0]);
    const size_t n = r.textos.size();
    // The number of calls made while a member is being unpacked is not fixed, so the closing part
    // is located by its text. If the text never comes, the index equals n and the assertion below
    // stops the test before the vectors are read out of range.
    const size_t completant = static_cast<size_t>(
        std::find(r.textos.begin(), r.textos.end(), TextMissatge(msg_general::Completant_descompressio)) -
        r.textos.begin());
    ASSERT_LT(completant, n);
    EXPECT_EQ(0u, r.fets[completant]);
    EXPECT_EQ(4u, r.totals[completant]);
    // The main document (Mapes\Lleid\xE0.txt) is gathered for the rewriting: 10 of 100, then one
    // step per listed file.
    EXPECT_EQ((std::vector<uint32_t>{10, 3}), std::vector<uint32_t>(r.fets.begin() + completant + 1, r.fets.end() - 1));
    EXPECT_EQ("*", r.textos[n - 1]);
    EXPECT_EQ(4u, r.fets[n - 1]);
    // One "*" for each of the four members and one for the closing phase.
    EXPECT_EQ(std::count(r.textos.begin(), r.textos.end(), "*"), 5);
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, Version41PackageUnpacksToo)
{
    DIRECTORI_KXZ *d = Desempaqueta(Fixture("v41.kxz"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ(TextSimbols(), Llegeix(desti / "Symbols/topo/simbols.dbf"));
    // Besides the members, this package must give a non-null Seccions, which the test of v10.kxz
    // does not look at.
    ASSERT_NE(nullptr, d->Seccions);
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, AKXZPackageUnderAZipNameIsUnpackedByTheKXZEntry)
{
    // The general entry goes by the name; the KXZ one reads the package as KXZ whatever its name.
    for (const char *nom : {"paquet.kxz", "paquet.zip", "paquet.KXZX"})
    {
        SCOPED_TRACE(nom);
        KxGravadoraBuida();
        // The target is emptied in each round, since files left by the previous name would satisfy
        // the checks even if nothing were unpacked.
        fs::remove_all(desti);
        fs::create_directories(desti);
        fs::copy_file(Fixture("v10.kxz"), dir / nom, fs::copy_options::overwrite_existing);
        DIRECTORI_KXZ *d = DescomprimeixPaquetKXZ(Windows(desti).c_str(), Windows(dir / nom).c_str(), 0, 0, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(0u, d->nEntradesFallides);
        EXPECT_EQ(TextSimbols(), Llegeix(desti / "Symbols/topo/simbols.dbf"));
        EXPECT_EQ(TextLleida(), Llegeix(desti / "Mapes/Lleid\u00e0.txt"));
        EXPECT_TRUE(KxGravadoraCaixes().empty());
        AlliberaDirectoriKXZ(d);
    }
}

TEST_F(DesempaquetaKXZ, PackageThatCannotBeOpened)
{
    // A package that does not open gives null instead of an empty directory, so there is nothing
    // to release, and the user sees a single box naming the path in Windows form.
    EXPECT_EQ(nullptr, Desempaqueta(dir / "no_hi_es.kxz"));
    std::string esperat = TextMissatge(msg_general::No_puc_obrir_s);
    esperat.replace(esperat.find("%s"), 2, Windows(dir / "no_hi_es.kxz"));
    EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
}

TEST_F(DesempaquetaKXZ, PathModes)
{
    EscriuFitxer(dir / "font/x.img", std::string("imatge"));
    EscriuFitxer(dir / "font/y.txt", std::string("text"));
    // The third value of a member is its own path mode, which applies here because the call passes
    // mode 0. The first two names have mode 0 and are altered at the start, "C:" to "C$" and ".."
    // to "$.", which turns an absolute or climbing name into plain folders below the target. The
    // names of modes 3 and 1 need no change and keep their folders.
    ASSERT_EQ(0, EscriuPaquet(dir / "modes.kxz", {{"C:\\data\\x.img", dir / "font/x.img", 0},
                                                  {"..\\x.img", dir / "font/x.img", 0},
                                                  {"docs\\sub\\y.txt", dir / "font/y.txt", 3},
                                                  {"docs\\y.txt", dir / "font/y.txt", 1}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "modes.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    const std::string base = Windows(desti) + "\\";
    const char *esperats[] = {"C$\\data\\x.img", "$.\\x.img", "docs\\sub\\y.txt", "docs\\y.txt"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(base + esperats[i], d->Entrada[i].CamiExtret);
        EXPECT_TRUE(fs::exists(Posix(d->Entrada[i].CamiExtret))) << esperats[i];
    }
    EXPECT_EQ(4u, Fitxers(desti).size());
    AlliberaDirectoriKXZ(d);
    // If the drive letter of "C:\data\x.img" had been obeyed, the file would have appeared here.
    EXPECT_TRUE(Fitxers(dir / "drive_c").empty());
}

TEST_F(DesempaquetaKXZ, CommonFolderIsDroppedInMode2)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    // The members give no mode, so the default of MEMBRE_PROVA applies. The three names share
    // their first folder and nothing more: "Projecte" is dropped, while "mapes" and "capes" differ
    // and stay.
    ASSERT_EQ(0, EscriuPaquet(dir / "comu.kxz", {{"Projecte\\mapes\\m.kxm", dir / "font/a"},
                                                 {"Projecte\\capes\\c.img", dir / "font/a"},
                                                 {"Projecte\\capes\\c.rel", dir / "font/a"}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "comu.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ((std::vector<std::string>{"capes/c.img", "capes/c.rel", "mapes/m.kxm"}), Fitxers(desti));
    char comu[260];
    // The common folder is worked out from the directory and returned without a trailing
    // separator, in a buffer that the caller supplies.
    EXPECT_STREQ("Projecte", DonaDirectoriComuKXZ(comu, d));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, Mode4KeepsFileNamesApartWithTheirFolders)
{
    for (const char *n : {"a", "b", "c", "d"}) EscriuFitxer(dir / "font" / n, std::string("fitxer ") + n);
    // A member gets its bare file name if that is free, and otherwise takes on folders from the
    // right, one at a time. So a becomes x.txt; b finds it taken and becomes v\x.txt; c finds both
    // taken and becomes z\v\x.txt; d has no folder to add.
    ASSERT_EQ(0, EscriuPaquet(dir / "m4.kxz", {{"u\\v\\x.txt", dir / "font/a"},
                                               {"w\\v\\x.txt", dir / "font/b"},
                                               {"z\\v\\x.txt", dir / "font/c"},
                                               {"x.txt", dir / "font/d"}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "m4.kxz", MODE_CAMI_NOM_FITXER);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ("fitxer a", Llegeix(desti / "x.txt"));
    EXPECT_EQ("fitxer b", Llegeix(desti / "v/x.txt"));
    EXPECT_EQ("fitxer c", Llegeix(desti / "z/v/x.txt"));
    // The whole stored name clashes too: a new name in the target folder.
    fs::path nou = Posix(d->Entrada[3].CamiExtret);
    // The name chosen for d is not fixed by the test, only that it lies directly in the target and
    // differs from "x.txt". Its real path is therefore taken from the entry.
    EXPECT_EQ(desti, nou.parent_path());
    EXPECT_NE("x.txt", nou.filename());
    EXPECT_EQ("fitxer d", Llegeix(nou));
    AlliberaDirectoriKXZ(d);
}

// A member of its own mode 4 keeps apart from the members before it whatever their modes.
TEST_F(DesempaquetaKXZ, Mode4OfOneMemberKeepsApartFromMembersOfOtherModes)
{
    for (const char *n : {"a", "b"}) EscriuFitxer(dir / "font" / n, std::string("fitxer ") + n);
    // The first member takes x.txt under mode 1. The second, under mode 4, would take the same
    // name and has to move to u\x.txt, so names taken must be remembered for members of other
    // modes too.
    ASSERT_EQ(0, EscriuPaquet(dir / "m4sol.kxz", {{"x.txt", dir / "font/a", 1}, {"u\\x.txt", dir / "font/b", 4}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "m4sol.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ(Windows(desti) + "\\u\\x.txt", d->Entrada[1].CamiExtret);
    EXPECT_EQ("fitxer a", Llegeix(desti / "x.txt"));
    EXPECT_EQ("fitxer b", Llegeix(desti / "u/x.txt"));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, NamesThatLeadOutsideTheTargetAreRefused)
{
    EscriuFitxer(dir / "font/a", std::string("dolent"));
    EscriuFitxer(dir / "font/b", std::string("bo"));
    // Seven ways out and one that stays in: "dins\..\bo.txt" goes down one folder and up again,
    // ending in the target itself. In the names of fora4 and fora5 the climb comes after an
    // ordinary folder, where changing only the start of a name, as with "..\x.img", would not stop
    // it. The Z: name spells out a real folder of this test, so a file written there would be
    // found.
    const std::vector<MEMBRE_PROVA> membres = {
        {"..\\..\\fora1.txt", dir / "font/a", 1},   {"C:\\fora2.txt", dir / "font/a", 1},
        {"\\fora3.txt", dir / "font/a", 5},          {"a\\..\\..\\fora4.txt", dir / "font/a", 0},
        {"b\\..\\..\\..\\fora5.txt", dir / "font/a", 3}, {"\\\\servidor\\recurs\\fora6.txt", dir / "font/a", 1},
        {"dins\\..\\bo.txt", dir / "font/b", 1},     {"Z:" + dir.string() + "/fora7.txt", dir / "font/a", 1},
    };
    ASSERT_EQ(0, EscriuPaquet(dir / "hostil.kxz", membres));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "hostil.kxz");
    ASSERT_NE(nullptr, d);
    // Refusals are counted per member and do not end the unpacking: bo.txt, seventh in the
    // package, is still written after six refusals.
    EXPECT_EQ(7u, d->nEntradesFallides);
    EXPECT_EQ(std::vector<std::string>{"bo.txt"}, Fitxers(desti));
    EXPECT_EQ("bo", Llegeix(desti / "bo.txt"));
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        EXPECT_EQ(i == 6 ? 1 : 0, d->Entrada[i].Extret) << d->Entrada[i].NomDesat;
    std::vector<std::string> caixes = TextsCaixes();
    EXPECT_EQ(7u, caixes.size());
    for (const std::string &c : caixes)
        EXPECT_NE(std::string::npos, c.find(TextMissatge(msg_general::Ignorat))) << c;
    EXPECT_TRUE(Fitxers(dir / "drive_c").empty());
    // Both folders are searched because the climbs differ in height: from desti, "a\..\..\" leads
    // to dir, and "..\..\" leads to its parent.
    for (const char *nom : {"fora1.txt", "fora4.txt", "fora5.txt", "fora7.txt"})
    {
        EXPECT_FALSE(fs::exists(dir / nom)) << nom;
        EXPECT_FALSE(fs::exists(dir.parent_path() / nom)) << nom;
    }
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, AMemberThatFailsItsChecksIsDeletedAndCounted)
{
    Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    std::vector<size_t> e = Entrades(b);
    // One way of damaging the fixture: entrada is the index of the member expected to fail, and
    // dany changes a copy of the whole package in place.
    struct CAS
    {
        const char *nom;
        size_t entrada;
        uint16_t missatge;
        std::function<void(Bytes &)> dany;
    };
    // Offsets used in an entry: +12 leads to the packed data, +28 is the method, +32 the CRC and
    // +44 the unpacked size. Flipping a bit of a stored member leaves its length right, so the CRC
    // alone can notice it. The size 10399 is one less than the real 10400. A first deflate byte of
    // 0xFF has both bits of the block type set, a type that deflate reserves, so zlib rejects the
    // data.
    const std::vector<CAS> casos = {
        {"stored member with a wrong byte", 1, msg_general::CRC_descomprimit_invalid,
         [&](Bytes &p) { p[U32(p, e[1] + 12)] ^= 0x20; }},
        {"wrong CRC", 0, msg_general::CRC_descomprimit_invalid,
         [&](Bytes &p) { PosaU32(p, e[0] + 32, U32(p, e[0] + 32) ^ 1); }},
        {"wrong unpacked size", 0, msg_general::Longitud_descomprimida_invalida,
         [&](Bytes &p) { PosaU32(p, e[0] + 44, 10399); }},
        {"damaged deflate data", 0, msg_general::Dades_comprimides_invalides,
         [&](Bytes &p) { p[U32(p, e[0] + 12)] = 0xFF; }},
        {"unknown method", 2, msg_general::Metode_compressio_desconegut, [&](Bytes &p) { p[e[2] + 28] = 5; }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        fs::remove_all(desti);
        fs::create_directories(desti);
        // Each case starts from the intact bytes, so a package never carries two damages and the
        // message can be tied to one cause.
        Bytes p = b;
        c.dany(p);
        EscriuFitxer(dir / "danyat.kxz", p);
        DIRECTORI_KXZ *d = Desempaqueta(dir / "danyat.kxz");
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(1u, d->nEntradesFallides);
        EXPECT_EQ(0, d->Entrada[c.entrada].Extret);
        // The path stays filled in for a member that failed, which is how the test knows where its
        // file must not be.
        EXPECT_FALSE(fs::exists(Posix(d->Entrada[c.entrada].CamiExtret)));
        EXPECT_EQ(std::vector<std::string>{TextMissatge(c.missatge)}, TextsCaixes());
        // The other members are there, and no provisional file is left.
        EXPECT_EQ(3u, Fitxers(desti).size());
        AlliberaDirectoriKXZ(d);
    }
}

// Overwrite callback that gives the same answer for any member, read from dades: 0 keeps the
// existing file and 1 lets the member replace it.
int Respon(ENTRADA_DIRECTORI_KXZ *, void *dades) { return *static_cast<int *>(dades); }

TEST_F(DesempaquetaKXZ, OverwriteCallback)
{
    EscriuFitxer(desti / "llegeix.txt", std::string("meu"));
    int resposta = 0;
    DIRECTORI_KXZ *d = Desempaqueta(Fixture("v10.kxz"), 0, nullptr, Respon, &resposta);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("meu", Llegeix(desti / "llegeix.txt"));
    // A file that was kept has Extret at 0, like a failure, so nEntradesFallides is what tells the
    // two apart. The same mark spares the file when the unpacked files are deleted below.
    EXPECT_EQ(0, d->Entrada[1].Extret);
    EXPECT_EQ(0u, d->nEntradesFallides); // kept by choice, not a failure
    EXPECT_EQ(TextSimbols(), Llegeix(desti / "Symbols/topo/simbols.dbf"));
    // Deleting the unpacked files leaves the file that was kept.
    EXPECT_EQ(0, EsborraFitxersDescomprimits(d, Windows(desti).c_str()));
    EXPECT_EQ(std::vector<std::string>{"llegeix.txt"}, Fitxers(desti));
    AlliberaDirectoriKXZ(d);

    // The earlier deletion left llegeix.txt alone in the target, so in this second run it is again
    // the one member with a file in its way.
    resposta = 1;
    d = Desempaqueta(Fixture("v10.kxz"), 0, nullptr, Respon, &resposta);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("KeraXon: fitxer de prova emmagatzemat.\r\n", Llegeix(desti / "llegeix.txt"));
    AlliberaDirectoriKXZ(d);
}

TEST_F(DesempaquetaKXZ, AFailedMemberLeavesAnExistingFileUntouched)
{
    Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    std::vector<size_t> e = Entrades(b);
    PosaU32(b, e[1] + 32, 0); // CRC of llegeix.txt
    EscriuFitxer(dir / "danyat.kxz", b);
    EscriuFitxer(desti / "llegeix.txt", std::string("meu"));
    // The answer allows overwriting, so the user's "meu" can only survive if the member passes its
    // checks before it takes the place of the file.
    int resposta = 1;
    DIRECTORI_KXZ *d = Desempaqueta(dir / "danyat.kxz", 0, nullptr, Respon, &resposta);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1u, d->nEntradesFallides);
    EXPECT_EQ("meu", Llegeix(desti / "llegeix.txt"));
    AlliberaDirectoriKXZ(d);
}

// A file whose name differs from the member's in case alone is the member's file: a member is
// written over it (or, damaged, leaves it as it was), and never beside it under a second name.
TEST_F(DesempaquetaKXZ, AFileNamedInAnotherCaseIsTheMembersFile)
{
    Bytes b = LlegeixFitxer(Fixture("v10.kxz"));
    std::vector<size_t> e = Entrades(b);
    PosaU32(b, e[1] + 32, 0); // CRC of llegeix.txt
    EscriuFitxer(dir / "danyat.kxz", b);
    const struct
    {
        fs::path paquet;
        uint32_t fallides;
        std::string contingut;
    } casos[] = {{Fixture("v10.kxz"), 0, "KeraXon: fitxer de prova emmagatzemat.\r\n"},
                 {dir / "danyat.kxz", 1, "meu"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.paquet.filename().string());
        fs::remove_all(desti);
        fs::create_directories(desti);
        EscriuFitxer(desti / "LLEGEIX.TXT", std::string("meu"));
        // No overwrite function is given, and then an existing file is replaced without a
        // question; with the intact package "meu" must be gone.
        DIRECTORI_KXZ *d = Desempaqueta(c.paquet);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.fallides, d->nEntradesFallides);
        // The test does not settle which spelling the file ends up with. It gathers the names that
        // match without regard to case and asks for exactly one, then reads the file by the name
        // found.
        std::vector<std::string> llegeix;
        for (const std::string &f : Fitxers(desti))
            if (KxIgualsSenseCas1252(f, "llegeix.txt")) llegeix.push_back(f);
        ASSERT_EQ(1u, llegeix.size());
        EXPECT_EQ(c.contingut, Llegeix(desti / llegeix[0]));
        // The file in question and the other three members; a second spelling or a leftover
        // provisional file would make five.
        EXPECT_EQ(4u, Fitxers(desti).size());
        AlliberaDirectoriKXZ(d);
    }
}

TEST_F(DesempaquetaKXZ, DeletingUnpackedFilesRemovesTheEmptyFolders)
{
    DIRECTORI_KXZ *d = Desempaqueta(Fixture("v10.kxz"));
    ASSERT_NE(nullptr, d);
    // A file that is not in the package keeps its folder from being empty. Deletion must take
    // Symbols with its subfolder topo, leave Mapes because of this file, and leave the target.
    EscriuFitxer(desti / "Mapes/altre.txt", std::string("no és del paquet"));
    EXPECT_EQ(0, EsborraFitxersDescomprimits(d, Windows(desti).c_str()));
    EXPECT_TRUE(fs::exists(desti));
    EXPECT_FALSE(fs::exists(desti / "Symbols"));
    EXPECT_EQ(std::vector<std::string>{"Mapes/altre.txt"}, Fitxers(desti));
    AlliberaDirectoriKXZ(d);
}

TEST(CamiKXZ, SafePathsAndPathEnds)
{
    struct
    {
        const char *entrada, *segur;
    } casos[] = {{"C:\\data\\x.img", "C$\\data\\x.img"}, {"..\\x.img", "$.\\x.img"},
                 {"\\\\srv\\share\\x", "$\\srv\\share\\x"}, {".x", "$x"},
                 {"dir\\x", "dir\\x"},                     {"x", "x"}};
    for (const auto &c : casos)
    {
        // FesCamiSegur takes a writable buffer, so the literal is copied first. In these cases a
        // result is as long as its input: one character becomes "$", or none changes.
        char buf[64];
        strcpy(buf, c.entrada);
        EXPECT_STREQ(c.segur, FesCamiSegur(buf)) << c.entrada;
    }
    // The number says how many folders are kept before the file name. Asking for more than there
    // are gives the whole path, with either separator left as it was.
    EXPECT_STREQ("c.txt", DonaFinalCami("a\\b\\c.txt", 0));
    EXPECT_STREQ("b\\c.txt", DonaFinalCami("a\\b\\c.txt", 1));
    EXPECT_STREQ("a\\b\\c.txt", DonaFinalCami("a\\b\\c.txt", 2));
    EXPECT_STREQ("a/b\\c.txt", DonaFinalCami("a/b\\c.txt", 5));
}

TEST(CamiKXZ, InsideTheTargetFolder)
{
    // Judged with ".." folded, whole components compared and case ignored: "C:\t\x\..\a.txt" folds
    // to a file of C:\t, while "C:\tt" merely begins with the same letters. The folder does not
    // count as inside itself, and a final separator on it makes no difference. With a null folder
    // the name is judged alone: it must be relative and must not climb above its start.
    struct
    {
        const char *cami, *carpeta;
        bool dins;
    } casos[] = {
        {"C:\\t\\a.txt", "C:\\t", true},          {"c:\\T\\sub\\a.txt", "C:\\t\\", true},
        {"C:\\t\\..\\a.txt", "C:\\t", false},     {"C:\\t\\x\\..\\..\\a.txt", "C:\\t", false},
        {"C:\\t\\x\\..\\a.txt", "C:\\t", true},   {"C:\\tt\\a.txt", "C:\\t", false},
        {"D:\\t\\a.txt", "C:\\t", false},         {"C:\\t", "C:\\t", false},
        {"\\\\s\\r\\t\\a", "\\\\s\\r\\t", true},  {"\\\\s\\r\\a", "\\\\s\\r\\t", false},
        {"/tmp/t/a", "/tmp/t", true},             {"/tmp/t/../u/a", "/tmp/t", false},
        {"a\\b.txt", nullptr, true},              {"..\\b.txt", nullptr, false},
        {"C:\\b.txt", nullptr, false},            {"a\\..\\..\\b.txt", nullptr, false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.dins, EsCamiDinsCarpetaKXZ(c.cami, c.carpeta)) << c.cami << " in " << (c.carpeta ? c.carpeta : "-");
}

ENTRADA_DIRECTORI_KXZ Data(int32_t data, uint8_t hora, uint8_t minut, uint8_t segons = 0)
{
    ENTRADA_DIRECTORI_KXZ e{};
    e.Data = data;
    e.Hora = hora;
    e.Minut = minut;
    // Halved as in the packages, so an odd second is lost: 59 is kept as 29 and stands for 58.
    e.SegonsMeitat = segons / 2;
    return e;
}

TEST(DatesKXZ, OneHourOfDifferenceCountsAsEqual)
{
    // The result is -1 when a is earlier, 1 when it is later, and 0 when they are equal or exactly
    // one hour apart in either direction. The hour has to carry through the calendar, because Data
    // is a number of the form yyyymmdd: 20200228 at 23:30 plus an hour is 20200229 at 0:30, so
    // 20200301 at 0:30 is a day further and gives -1. The year 2100, divisible by 100 and not by
    // 400, has no 29 February.
    struct
    {
        ENTRADA_DIRECTORI_KXZ a, b;
        int resultat;
    } casos[] = {
        {Data(20190301, 10, 0), Data(20190301, 11, 0), 0},
        {Data(20190301, 11, 0), Data(20190301, 10, 0), 0},
        {Data(20190228, 23, 30), Data(20190301, 0, 30), 0},
        {Data(20190128, 23, 30), Data(20190129, 0, 30), 0},
        {Data(20200228, 23, 30), Data(20200229, 0, 30), 0}, // leap year
        {Data(20200228, 23, 30), Data(20200301, 0, 30), -1},
        {Data(21000228, 23, 30), Data(21000301, 0, 30), 0}, // not a leap year
        {Data(20191231, 23, 0), Data(20200101, 0, 0), 0},
        {Data(20190430, 23, 0), Data(20190501, 0, 0), 0},
        {Data(20190301, 10, 0), Data(20190301, 10, 30), -1}, // half an hour is not forgiven
        {Data(20190301, 10, 0), Data(20190301, 12, 0), -1},
        {Data(20190301, 12, 0, 2), Data(20190301, 10, 0), 1},
        {Data(20190301, 10, 0, 4), Data(20190301, 10, 0, 4), 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.resultat, ComparaDatesEntradesKXZ(&c.a, &c.b))
            << c.a.Data << " " << int(c.a.Hora) << ":" << int(c.a.Minut) << " vs " << c.b.Data << " "
            << int(c.b.Hora);
    // The carry passes through day, month and year at once: 23:59 on 31 December becomes 0:59 on 1
    // January. The entry is changed in place.
    ENTRADA_DIRECTORI_KXZ e = Data(20191231, 23, 59, 58);
    SumaUnaHoraEntradaKXZ(&e);
    EXPECT_EQ(20200101, e.Data);
    EXPECT_EQ(0, e.Hora);
    EXPECT_EQ(59, e.Minut);
}

// What the rewriting function below saw, kept outside it for the test to read. The first two add
// up over calls and are cleared by the test; g_claus is cleared in each call and holds the keys of
// the last one.
int g_reescrits = 0;
std::vector<std::string> g_documents;
std::vector<std::string> g_claus;

int ReescriuDocument(const char *cami, const TAULA_UBICACIONS *t, EXTENSIO_DIRECTORI_KXZ *, void *, FUNCIO_INTERACTIVA_KXZ)
{
    ++g_reescrits;
    // The path and the keys are copied into strings, so the test can compare them after the call
    // without relying on how long the library keeps its own.
    g_documents.push_back(cami);
    g_claus.clear();
    for (uint32_t i = 0; i < t->n; ++i) g_claus.push_back(t->Claus[i]);
    return 0;
}

TEST_F(DesempaquetaKXZ, MainDocumentsAreHandedToTheRewriting)
{
    // The function is installed for the whole process, not for one call, hence the reset at the
    // end of the test.
    EstableixReescripturaDocumentsKXZ(ReescriuDocument, nullptr);
    g_reescrits = 0;
    g_documents.clear();
    EscriuFitxer(dir / "font/m.kxm", std::string("[KeraXon]\r\n"));
    EscriuFitxer(dir / "font/c.img", std::string("img"));
    // The fourth value marks a main document. One member has it, so one call is expected, although
    // the table passed to that call lists all three members.
    ASSERT_EQ(0, EscriuPaquet(dir / "doc.kxz", {{"mapes\\m.kxm", dir / "font/m.kxm", 2, 1},
                                                {"capes\\c.img", dir / "font/c.img", 2, 0},
                                                {"Capes\\B.img", dir / "font/c.img", 5, 0}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "doc.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, g_reescrits);
    EXPECT_EQ(std::vector<std::string>{Windows(desti / "mapes/m.kxm")}, g_documents);
    // The location table holds the stored names sorted without regard to case.
    EXPECT_EQ((std::vector<std::string>{"Capes\\B.img", "capes\\c.img", "mapes\\m.kxm"}), g_claus);
    AlliberaDirectoriKXZ(d);
    // Removes this test's function. An assertion that fails earlier skips this line, and the reset
    // in SetUp then does the work for the next test of the class.
    ReiniciaDescompressioKXZ();
}
} // namespace

// Components of dots, or of dots and blanks, lose their trailing dots and blanks on the way to
// the file (as on Windows) and become empty: the ".." after them then climbs from one level
// higher than the name says. Nothing is written outside the target, in any path mode, with or
// without the whole-package flag.
TEST_F(DesempaquetaKXZ, ComponentsOfDotsAndBlanksCannotClimbOutOfTheTarget)
{
    EscriuFitxer(dir / "font/a", std::string("dolent"));
    // Deep enough that every climb stays inside the test's folder.
    const fs::path arrel = dir / "u/v/w";
    // Four levels below dir, where the highest climb among the names is two. Whatever got out
    // would still be under "u", the folder searched at the end of a round.
    desti = arrel / "desti";
    fs::create_directories(desti);
    // Read literally, these names come back to the target and no further. In the first, "a" and
    // "..." go down two levels and the two ".." come up two. Once "..." has become empty, "a" goes
    // down one and the ".." lead one level above the target. The fourth does this twice and ends
    // two levels above.
    const std::vector<std::string> noms = {
        "a\\...\\..\\..\\x1.txt",        "a\\.. \\..\\..\\x2.txt", "a\\. \\..\\..\\x3.txt",
        "a\\...\\..\\..\\b\\...\\..\\..\\fora\\x4.txt", "a/.../../../x5.txt", "a\\ ..\\..\\..\\x6.txt",
    };
    // Mode 4 is not in the list: it starts from the bare file name, which has nothing to climb
    // with.
    for (uint8_t mode : {0, 1, 2, 3, 5})
        for (uint32_t flags : {0u, DESCOMPRIMEIX_KXZ_SENCER})
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + " flags " + std::to_string(flags));
            KxGravadoraBuida();
            std::vector<MEMBRE_PROVA> membres;
            for (const std::string &n : noms)
                membres.push_back({n, dir / "font/a", mode});
            // Written again in each round because the members carry the mode themselves, the same
            // one that the call passes.
            ASSERT_EQ(0, EscriuPaquet(dir / "punts.kxz", membres));
            DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(dir / "punts.kxz").c_str(),
                                                   mode, flags, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ(noms.size(), d->nEntradesFallides);
            for (uint32_t i = 0; i < d->nEntrades; ++i)
                EXPECT_EQ(0, d->Entrada[i].Extret) << d->Entrada[i].NomDesat;
            const std::vector<std::string> caixes = TextsCaixes();
            EXPECT_EQ(noms.size(), caixes.size());
            // Boxes are matched by position, so the refusals must be reported in the order of the
            // package and each must name its own member as stored.
            for (size_t i = 0; i < caixes.size(); ++i)
                EXPECT_NE(std::string::npos, caixes[i].find(FormataMissatge(msg_general::Membre_fora_directori_desti,
                                                                            noms[i].c_str())))
                    << caixes[i];
            EXPECT_TRUE(Fitxers(dir / "u").empty());
            AlliberaDirectoriKXZ(d);
        }
    EXPECT_TRUE(Fitxers(dir / "drive_c").empty());
}

// A name whose dots only end a component's name, not climb, still lands where it says.
TEST_F(DesempaquetaKXZ, DotsInsideNamesAreKept)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    // "v1.0" holds a dot in the middle, and "..b" begins with two dots but is a name of its own
    // and not the parent folder. A check that looked for dots anywhere, or for a leading "..",
    // would refuse them wrongly.
    ASSERT_EQ(0, EscriuPaquet(dir / "bons.kxz", {{"v1.0\\x.y.txt", dir / "font/a", 1}, {"..b\\c", dir / "font/a", 1}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "bons.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->nEntradesFallides);
    EXPECT_EQ((std::vector<std::string>{"..b/c", "v1.0/x.y.txt"}), Fitxers(desti));
    AlliberaDirectoriKXZ(d);
}

// A link already in the target folder does not carry members outside it, whatever the case of
// the name that reaches it.
TEST_F(DesempaquetaKXZ, MembersAreNotWrittenThroughALinkToAnotherFolder)
{
    EscriuFitxer(dir / "font/a", std::string("dolent"));
    EscriuFitxer(dir / "font/b", std::string("bo"));
    fs::create_directories(dir / "altre");
    // The members ask for this link as "link", "LINK" and "Link". Names are matched without regard
    // to case on the way to the file, so a check of the exact spelling would miss two of them.
    fs::create_directory_symlink(dir / "altre", desti / "link");
    // A link to a folder inside the target is harmless.
    fs::create_directories(desti / "dins");
    fs::create_directory_symlink(desti / "dins", desti / "curt");
    ASSERT_EQ(0, EscriuPaquet(dir / "enllac.kxz", {{"link\\x.txt", dir / "font/a", 1},
                                                   {"LINK\\y.txt", dir / "font/a", 1},
                                                   {"Link\\nova\\z.txt", dir / "font/a", 1},
                                                   {"curt\\w.txt", dir / "font/b", 1},
                                                   {"bo\\v.txt", dir / "font/b", 1}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "enllac.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(3u, d->nEntradesFallides);
    EXPECT_TRUE(Fitxers(dir / "altre").empty());
    // Creating the missing folder of "Link\nova\z.txt" would already be a write outside the
    // target, and the list of files above would not show an empty folder.
    EXPECT_FALSE(fs::exists(dir / "altre/nova"));
    EXPECT_EQ("bo", Llegeix(desti / "dins/w.txt"));
    EXPECT_EQ("bo", Llegeix(desti / "bo/v.txt"));
    const std::vector<std::string> caixes = TextsCaixes();
    ASSERT_EQ(3u, caixes.size());
    const char *refusats[] = {"link\\x.txt", "LINK\\y.txt", "Link\\nova\\z.txt"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(std::string::npos,
                  caixes[i].find(FormataMissatge(msg_general::Membre_fora_directori_desti, refusats[i])))
            << caixes[i];
    AlliberaDirectoriKXZ(d);

    // The whole-package flag refuses the package before anything is written.
    KxGravadoraBuida();
    d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(dir / "enllac.kxz").c_str(), 0,
                            DESCOMPRIMEIX_KXZ_SENCER, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A package refused as a whole still gives a directory, unlike one that cannot be opened, and
    // it has to be released too.
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(Fitxers(dir / "altre").empty());
    AlliberaDirectoriKXZ(d);
}

// A member refused for the length of its path says so, not that it would leave the target.
TEST_F(DesempaquetaKXZ, AMemberTooLongForAPathIsRefusedForItsLength)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    std::string fondo;
    // Two different ways of being too long: 200 folders of two characters and the final "x.txt"
    // make 405 characters in short components, while the second name is a single component of 255.
    for (int i = 0; i < 200; ++i)
        fondo += "a\\";
    fondo += "x.txt";
    const std::string llarg = std::string(255, 'n');
    ASSERT_EQ(0, EscriuPaquet(dir / "llarg.kxz", {{fondo, dir / "font/a", 1}, {llarg, dir / "font/a", 1}}));
    DIRECTORI_KXZ *d = Desempaqueta(dir / "llarg.kxz");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2u, d->nEntradesFallides);
    const std::vector<std::string> caixes = TextsCaixes();
    ASSERT_EQ(2u, caixes.size());
    const std::string massa_llarg = TextMissatge(msg_general::Nom_o_ruta_massa_llarga);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_NE(std::string::npos, caixes[i].find(massa_llarg)) << caixes[i];
        EXPECT_NE(std::string::npos, caixes[i].find(i == 0 ? fondo : llarg)) << caixes[i];
        // The template is cut to its beginning because a box holds the formatted text, in which
        // the member's name has taken the place of the template's mark.
        const std::string fora = TextMissatge(msg_general::Membre_fora_directori_desti).substr(0, 20);
        EXPECT_EQ(std::string::npos, caixes[i].find(fora)) << caixes[i];
    }
    EXPECT_TRUE(Fitxers(desti).empty());
    AlliberaDirectoriKXZ(d);
}

namespace
{
// The target given as the file layer takes it: in Windows form, or as a POSIX path.
std::string FormaDesti(const fs::path &p, bool posix)
{
    return posix ? p.string() : Windows(p);
}

// A file read by the path the library hands back, through the file layer.
std::string LlegeixPerCami(const char *cami)
{
    // Opened through the library's file layer, which takes Windows and POSIX forms alike, so the
    // path in an entry can be tried exactly as it was handed back.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return "absent";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

} // namespace

// A link's ".." is folded with the rest of the name, as the full form of the path folds it,
// whichever form the target was given in: the member stays in the target.
TEST_F(DesempaquetaKXZ, DotsAfterALinkAreFoldedAsTextWhateverTheTargetsForm)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    const fs::path fora = dir / "fora";
    fs::create_directories(fora / "deep1/deep2");
    // The two readings of "deep\..\x.txt" differ here. Folded as text, it is x.txt in the target;
    // followed link by link, ".." would be the parent of deep2, and the file would land in
    // fora/deep1.
    fs::create_directory_symlink(fora / "deep1/deep2", desti / "deep");
    for (bool posix : {true, false})
        for (uint8_t mode : {0, 1, 3, 5})
        {
            SCOPED_TRACE(std::string(posix ? "POSIX" : "Windows") + " mode " + std::to_string(mode));
            KxGravadoraBuida();
            // Without this, the file of the previous round would pass for the one of this round.
            fs::remove(desti / "x.txt");
            ASSERT_EQ(0, EscriuPaquet(dir / "punts.kxz", {{"deep\\..\\x.txt", dir / "font/a", mode}}));
            DIRECTORI_KXZ *d =
                DescomprimeixPaquet(FormaDesti(desti, posix).c_str(), Windows(dir / "punts.kxz").c_str(),
                                    mode, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ(0u, d->nEntradesFallides);
            EXPECT_TRUE(TextsCaixes().empty());
            EXPECT_EQ("a", Llegeix(desti / "x.txt"));
            // Both the names and their number matter: an x.txt anywhere below fora would be one
            // entry too many.
            EXPECT_TRUE(EntradesSota(fora) == std::vector<std::string>({"deep1", "deep1/deep2"}));
            // The path handed back names the file written.
            EXPECT_EQ("a", LlegeixPerCami(d->Entrada[0].CamiExtret));
            AlliberaDirectoriKXZ(d);
        }
}

// A link whose name differs from a folder's only in case does not share the folder's way: the
// exact entry is the one opened.
TEST_F(DesempaquetaKXZ, ALinkThatDiffersFromAFolderInCaseAloneIsNotFollowedOut)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    const fs::path fora = dir / "fora";
    fs::create_directories(fora);
    fs::create_directories(desti / "x");
    // The folder and the link can stand side by side only where the file system tells case apart,
    // so the test needs such a system. An unpacking that looked up "X" without regard to case, or
    // reused the folder already opened for "x", would not treat the second member as going through
    // the link.
    fs::create_directory_symlink(fora, desti / "X");
    ASSERT_EQ(
        0, EscriuPaquet(dir / "cas.kxz", {{"x\\a.txt", dir / "font/a", 1}, {"X\\b.txt", dir / "font/a", 1}}));
    // The target is not emptied between rounds, so in the second one x/a.txt already exists and is
    // written over.
    for (bool posix : {true, false})
    {
        SCOPED_TRACE(posix ? "POSIX" : "Windows");
        KxGravadoraBuida();
        DIRECTORI_KXZ *d =
            DescomprimeixPaquet(FormaDesti(desti, posix).c_str(), Windows(dir / "cas.kxz").c_str(), 0, 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(1u, d->nEntradesFallides);
        EXPECT_EQ(1, d->Entrada[0].Extret);
        EXPECT_EQ(0, d->Entrada[1].Extret);
        EXPECT_EQ("a", Llegeix(desti / "x/a.txt"));
        EXPECT_TRUE(EntradesSota(fora).empty());
        const std::vector<std::string> caixes = TextsCaixes();
        ASSERT_EQ(1u, caixes.size());
        EXPECT_NE(std::string::npos,
                  caixes[0].find(FormataMissatge(msg_general::Membre_fora_directori_desti, "X\\b.txt")))
            << caixes[0];
        AlliberaDirectoriKXZ(d);
    }
}

// A folder of the target replaced by a link after the first member went into it: no member after
// it is written through the link. Those of the same folder go on into the folder they went into
// (opened once, below the target), and those of folders reached through the link are refused.
TEST_F(DesempaquetaKXZ, AFolderReplacedByALinkWhileUnpackingCarriesNoMemberOut)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    const fs::path fora = dir / "fora";
    fs::create_directories(fora);
    for (uint32_t flags : {0u, DESCOMPRIMEIX_KXZ_SENCER})
    {
        SCOPED_TRACE("flags " + std::to_string(flags));
        KxGravadoraBuida();
        fs::remove_all(desti);
        fs::create_directories(desti / "sub");
        ASSERT_EQ(0, EscriuPaquet(dir / "canvi.kxz", {{"sub\\a.txt", dir / "font/a", 1},
                                                      {"sub\\b.txt", dir / "font/a", 1},
                                                      {"sub\\nova\\c.txt", dir / "font/a", 1}}));
        // Passed where other tests pass their progress record, with CanviaCarpetaPerEnllac as the
        // progress function. Its first path is the one announced for the first member, so the swap
        // happens in the middle of the unpacking, after any check made beforehand. For this reason
        // the whole-package flag gives the same result here.
        CANVI_CARPETA canvi{Windows(desti) + "\\sub\\a.txt", desti / "sub", fora};
        DIRECTORI_KXZ *d =
            DescomprimeixPaquet(Windows(desti).c_str(), Windows(dir / "canvi.kxz").c_str(), 0, flags, &canvi,
                                CanviaCarpetaPerEnllac, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, d);
        EXPECT_TRUE(canvi.fet);
        EXPECT_EQ(1u, d->nEntradesFallides);
        EXPECT_EQ(0, d->Entrada[2].Extret);
        EXPECT_TRUE(EntradesSota(fora).empty());
        // The original folder now goes by "apartada" and holds both a.txt and b.txt: b.txt
        // followed the folder that was already open, not its name. "sub" is the link itself, and
        // nothing is listed below it.
        EXPECT_EQ((std::vector<std::string>{"apartada", "apartada/a.txt", "apartada/b.txt", "sub"}),
                  EntradesSota(desti));
        const std::vector<std::string> caixes = TextsCaixes();
        ASSERT_EQ(1u, caixes.size());
        EXPECT_NE(std::string::npos, caixes[0].find(FormataMissatge(msg_general::Membre_fora_directori_desti,
                                                                    "sub\\nova\\c.txt")))
            << caixes[0];
        AlliberaDirectoriKXZ(d);
    }
}

// Links to the target itself and to its folders are ways inside it.
TEST_F(DesempaquetaKXZ, LinksToTheTargetItselfAreFollowed)
{
    EscriuFitxer(dir / "font/a", std::string("a"));
    fs::create_directories(desti / "real");
    // A relative link counts from the folder that holds it: "." here is the target, and ".." in
    // real/back is the target again.
    fs::create_directory_symlink(".", desti / "self");
    fs::create_directory_symlink("..", desti / "real/back");
    fs::create_directory_symlink(desti / "real", desti / "abs");
    // Traced, the last name goes abs to real, back to the target, abs to real again, and ends as
    // real/d.txt; the third ends as real/c.txt in the same manner. Counting components would not
    // tell where these land, only following the links does.
    ASSERT_EQ(0, EscriuPaquet(dir / "self.kxz", {{"self\\a.txt", dir / "font/a", 1},
                                                 {"real\\back\\b.txt", dir / "font/a", 1},
                                                 {"self\\real\\back\\real\\c.txt", dir / "font/a", 1},
                                                 {"abs\\back\\abs\\d.txt", dir / "font/a", 1}}));
    for (bool posix : {true, false})
        for (uint32_t flags : {0u, DESCOMPRIMEIX_KXZ_SENCER})
        {
            SCOPED_TRACE(std::string(posix ? "POSIX" : "Windows") + " flags " + std::to_string(flags));
            KxGravadoraBuida();
            // Removed from their final places, so the contents read below must come from this
            // round.
            for (const char *f : {"a.txt", "b.txt", "real/c.txt", "real/d.txt"})
                fs::remove(desti / f);
            DIRECTORI_KXZ *d =
                DescomprimeixPaquet(FormaDesti(desti, posix).c_str(), Windows(dir / "self.kxz").c_str(), 0,
                                    flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ(0u, d->nEntradesFallides);
            EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
            for (const char *f : {"a.txt", "b.txt", "real/c.txt", "real/d.txt"})
                EXPECT_EQ("a", Llegeix(desti / f)) << f;
            AlliberaDirectoriKXZ(d);
        }
}

// What is judged inside a folder for reading: the links' ways, as the unpacking's opening.
TEST_F(DesempaquetaKXZ, PathsInsideATargetHoldingLinks)
{
    const fs::path fora = dir / "fora";
    fs::create_directories(fora / "deep1/deep2");
    EscriuFitxer(fora / "g.txt", std::string("g"));
    fs::create_directories(desti / "x");
    fs::create_directories(desti / "real");
    fs::create_directory_symlink(fora / "deep1/deep2", desti / "deep");
    fs::create_directory_symlink(fora, desti / "X");
    fs::create_directory_symlink(".", desti / "self");
    fs::create_directory_symlink("..", desti / "real/back");
    fs::create_symlink(fora / "g.txt", desti / "g.txt");
    const std::string w = Windows(desti), p = desti.string();
    // A link is judged by where it leads: "deep", "X" and the file link g.txt end in fora and are
    // outside, while "self" and "real\back" come back to the target. The ".." after "deep" is
    // folded first, so that link is never entered. A folder that does not exist yet, "nou", counts
    // as inside. So does "self" taken alone, though it leads to the target and the plain folder's
    // own path is not inside itself.
    struct
    {
        std::string cami, carpeta;
        bool dins;
    } casos[] = {
        {p + "\\deep\\..\\x.txt", p, true},
        {w + "\\deep\\..\\x.txt", w, true},
        {p + "/deep/x.txt", p, false},
        {w + "\\x\\a.txt", w, true},
        {w + "\\X\\a.txt", w, false},
        {w + "\\self\\a.txt", w, true},
        {w + "\\real\\back\\a.txt", w, true},
        {w + "\\self", w, true},
        {w + "\\g.txt", w, false},
        {w + "\\nou\\a.txt", w, true},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.dins, EsCamiDinsCarpetaKXZ(c.cami.c_str(), c.carpeta.c_str())) << c.cami;
}
