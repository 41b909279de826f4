// The bytes of classic and extended tables: our writer against files built from the layout by an
// independent script, the reader's rules (long names, wide fields, field-count repair, zero
// widths, version bytes) and damaged headers.
#include "dbf_fixture.h"

#include "general/strings.h"
#include "messages/general.h"

#include <cstring>
#include <functional>

using namespace kxdbf;

namespace
{
struct ValorsData
{
    int any, mes, dia;
};

// Tests in this class compare bytes in both directions: what the engine writes is checked against
// a file made by the layout script, and what it reads comes from such a file, at times with single
// bytes changed. Both sides live in the test's own directory, dir.
class DbfFormatTest : public DbfTest
{
  protected:
    // Builds a table from a JSON spec with the layout script; returns its path.
    fs::path Fixture(const char *nom, const std::string &spec)
    {
        // The spec is kept next to the table under the same name, so a test that needs two
        // fixtures at once must give them different names; calling again with one name replaces
        // both files.
        fs::path json = dir / (std::string(nom) + ".json");
        fs::path dbf = dir / nom;
        Escriu(json, spec);
        // Starting from -1 makes the check below fail if the exit code is not filled in.
        int codi = -1;
        Executa({"/usr/bin/python3", std::string(KX_TEST_DATA) + "/dbf/dbf_layout.py", json.string(),
                 dbf.string()},
                &codi);
        // A non-fatal check is used because the ASSERT macros return without a value and cannot
        // stand in a function that returns a path. The spec is printed on failure.
        EXPECT_EQ(0, codi) << spec;
        return dbf;
    }

    static std::string Data(const BASE_DADES_XP *bd)
    {
        // The date goes into the JSON spec as an array, for example [2024,5,6]. Taking it from the
        // table in memory, not from the clock, keeps the expected header equal to the written one
        // on whatever day the test runs.
        return "[" + std::to_string(bd->any) + "," + std::to_string(bd->mes) + "," + std::to_string(bd->dia) +
               "]";
    }

    // Writes one cell through the engine (converted by the table's code page).
    static void PosaCella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const std::string &valor)
    {
        // Text is left-aligned and padded or cut to the field width.
        std::string v = valor;
        v.resize(bd->Camp[camp].BytesPerCamp, ' ');
        // Numbers are right-aligned, so "-3" in a field of 5 becomes three blanks and "-3". The
        // number must not be longer than the field, since the count of blanks is an unsigned
        // difference.
        if (bd->Camp[camp].TipusCamp == 'N')
            v = std::string(bd->Camp[camp].BytesPerCamp - valor.size(), ' ') + valor;
        // A failed ASSERT here leaves only this helper; the test goes on and its later comparison
        // of bytes shows the damage.
        ASSERT_EQ(1, EscriuCellaDBF(bd, camp, registre, v.data(), 1));
    }

    static std::string Cella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre)
    {
        // The result has the full width of the field, padding included, so expected values must
        // carry their blanks: "Pla" in a field of 20 comes back with 17 blanks after it.
        std::string v(bd->Camp[camp].BytesPerCamp, '\0');
        EXPECT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, camp, registre, v.data()));
        return v;
    }
};

// A table of two fields written through the engine, its records set cell by cell.
BASE_DADES_XP *TaulaPoblacio(const std::string &nom, bool llarg)
{
    // The flag changes only the first name. The long one has 14 characters, an accented letter and
    // a blank, none of which a classic name of at most 10 plain characters can hold; F3 is the
    // accented o in the program's own character set.
    BASE_DADES_XP *bd = CreaTaula({{llarg ? "Poblaci\xF3 total" : "POBLACIO", 'C', 20, 0}, {"X", 'N', 5, 0}});
    if (!bd) return nullptr;
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, nom.c_str(), 0) != 1) return bd;
    return bd;
}
} // namespace

TEST_F(DbfFormatTest, ExtendedTableWithALongNameMatchesTheLayout)
{
    BASE_DADES_XP *bd = TaulaPoblacio(Nom("llarg.dbf"), true);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    // A header without long names takes 32 + 2 * 32 + 1 = 97 bytes. The 14 characters of the long
    // name follow at offset 97, with no terminator, so the records start at 97 + 14 = 111.
    EXPECT_EQ(111u, bd->OffsetPrimerRegistre);
    EXPECT_EQ(97u, DonaOffsetNomLlargCamp(&bd->Camp[0]));
    // The short name is the first ten characters in capitals, with the accented letter and the
    // blank each replaced by an underscore: seven letters, two underscores and the T.
    EXPECT_STREQ("POBLACI__T", bd->Camp[0].NomCampClassic);
    // The mode must change before the table is opened again: "wb" empties an existing file, while
    // "r+b" updates it in place and keeps the header just written.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(0, ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0));
    // Both records are laid down before their cells. PosaCella touches field bytes only, so the
    // leading flag byte of each record comes from this call and is covered by the comparison of
    // whole files.
    ASSERT_EQ(1, EscriuBlocRegistresDBF(bd, 0, nullptr, 2));
    PosaCella(bd, 0, 0, "Cam\xED ral");
    PosaCella(bd, 1, 0, "12");
    PosaCella(bd, 0, 1, "Pla");
    PosaCella(bd, 1, 1, "-3");
    // The count in memory does not reach the header by itself; it is set here and then written as
    // a separate item.
    bd->nregistres = 2;
    ASSERT_EQ(1, EscriuNRegistresDBF(bd));
    // The file is closed before its bytes are compared, so that nothing is left in a buffer. The
    // table itself stays alive because Data(bd) still needs its date.
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);

    fs::path esperat = Fixture("esperat.dbf", R"({"version": 144, "date": )" + Data(bd) +
                                                  R"(, "driver": 20, "encoding": "cp850", "fields": [
        {"name": "Població total", "short": "POBLACI__T", "type": "C", "width": 20, "dec": 0},
        {"name": "X", "type": "N", "width": 5, "dec": 0}],
        "records": [["Camí ral", "12"], ["Pla", "-3"]]})");
    // Driver 20 goes with code page 850, so the accented i that the test passes as ED has to stand
    // in the file as A1.
    EXPECT_EQ(Llegeix(esperat), Llegeix(dir / "llarg.dbf"));
    AlliberaBDXP(bd);

    // The script's file is read here, not ours, so an error shared by our writer and our reader
    // cannot hide itself.
    BASE_DADES_XP *llegida = ObreDBF(Nom("esperat.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, llegida);
    EXPECT_STREQ("Poblaci\xF3 total", llegida->Camp[0].NomCamp);
    EXPECT_STREQ("POBLACI__T", llegida->Camp[0].NomCampClassic);
    EXPECT_STREQ("X", llegida->Camp[1].NomCamp);
    EXPECT_EQ(20u, llegida->Camp[0].BytesPerCamp);
    // Offsets within a record count the leading flag byte: 1 + 20 = 21 for the second field.
    EXPECT_EQ(21u, llegida->Camp[1].BytesAcumulats);
    EXPECT_EQ("Cam\xED ral            ", Cella(llegida, 0, 0));
    EXPECT_EQ("   -3", Cella(llegida, 1, 1));
    AlliberaBDXP(llegida);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfFormatTest, AWideCharacterFieldMakesTheWholeTableExtended)
{
    // A width of 300 does not fit in the single width byte of a classic descriptor. The other two
    // fields would fit, which shows that one wide field decides for the whole table.
    BASE_DADES_XP *bd = CreaTaula({{"TEXT", 'C', 300, 0}, {"CODI", 'C', 3, 0}, {"N", 'N', 4, 1}});
    ASSERT_NE(nullptr, bd);
    // The record is spelled out by hand as flag, 300 letters, "B1 " and " 2.5", which makes 1 +
    // 300 + 3 + 4 = 308 bytes.
    std::string registre = " " + std::string(300, 'a') + "B1 " + " 2.5";
    ASSERT_TRUE(EscriuTaula(bd, Nom("ampla.dbf"), {registre}));
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    fs::path esperat = Fixture("esperat.dbf", R"({"version": 144, "date": )" + Data(bd) +
                                                  R"(, "driver": 20, "encoding": "cp850", "fields": [
        {"name": "TEXT", "type": "C", "width": 300, "dec": 0},
        {"name": "CODI", "type": "C", "width": 3, "dec": 0},
        {"name": "N", "type": "N", "width": 4, "dec": 1}],
        "records": [[")" + std::string(300, 'a') + R"(", "B1", "2.5"]]})");
    std::string escrit = Llegeix(dir / "ampla.dbf");
    EXPECT_EQ(Llegeix(esperat), escrit);
    // Every 'C' descriptor has width byte 0 and its width at bytes 21-24; 'N' keeps its byte.
    EXPECT_EQ(0, escrit[32 + 16]);
    // CODI is 3 wide and would fit in the byte, yet it is written the extended way like TEXT.
    // Descriptors are 32 bytes long from offset 32, so its width byte is at 64 + 16.
    EXPECT_EQ(0, escrit[64 + 16]);
    EXPECT_EQ(4, escrit[96 + 16]);
    AlliberaBDXP(bd);

    BASE_DADES_XP *llegida = ObreDBF(Nom("ampla.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, llegida);
    EXPECT_EQ(300u, llegida->Camp[0].BytesPerCamp);
    EXPECT_EQ(3u, llegida->Camp[1].BytesPerCamp);
    EXPECT_EQ(308u, llegida->BytesPerRegistre);
    EXPECT_EQ(std::string(300, 'a'), Cella(llegida, 0, 0));
    AlliberaBDXP(llegida);
}

TEST_F(DbfFormatTest, FieldCountDecidesTheVariant)
{
    // DEFINICIO_CAMP is given pointers into the strings of noms. That vector is filled completely
    // first, because a later push_back could move the strings and leave the pointers dangling.
    std::vector<DEFINICIO_CAMP> camps;
    std::vector<std::string> noms;
    for (int i = 0; i < 256; i++)
        noms.push_back("F" + std::to_string(i));
    // This is the largest table here that stays classic: 255 fields of 254 give a record of 1 +
    // 255 * 254 = 64771 bytes, which still fits in 16 bits, and a header of 32 * 255 + 33 = 8193.
    for (int i = 0; i < 255; i++)
        camps.push_back({noms[i].c_str(), 'C', 254, 0});
    BASE_DADES_XP *classica = CreaTaula(camps);
    ASSERT_TRUE(EscriuTaula(classica, Nom("c255.dbf"), {}));
    EXPECT_EQ(VERSIO_DBF_CLASSICA, classica->versio);
    EXPECT_EQ(32u * 255 + 33, classica->OffsetPrimerRegistre);
    AlliberaBDXP(classica);

    camps.clear();
    // The fields are only 3 wide and their names short, so the count of 256 is the one reason left
    // for the extended variant.
    for (int i = 0; i < 256; i++)
        camps.push_back({noms[i].c_str(), 'N', 3, 0});
    BASE_DADES_XP *estesa = CreaTaula(camps);
    ASSERT_TRUE(EscriuTaula(estesa, Nom("c256.dbf"), {" " + std::string(256 * 3, '7')}));
    EXPECT_EQ(VERSIO_DBF_ESTESA, estesa->versio);
    AlliberaBDXP(estesa);
    BASE_DADES_XP *llegida = ObreDBF(Nom("c256.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, llegida);
    EXPECT_EQ(256u, llegida->ncamps);
    EXPECT_STREQ("F255", llegida->Camp[255].NomCamp);
    // The last field starts after the flag and 255 fields of 3 bytes, at 766. A field count kept
    // in one byte would have lost it.
    EXPECT_EQ(1u + 255 * 3, llegida->Camp[255].BytesAcumulats);
    AlliberaBDXP(llegida);
}

TEST_F(DbfFormatTest, HeaderGrowthMovesTheRecordsAndShrinksBackToClassic)
{
    // The same growth and shrinking is run with both values of ModeAcces, and the results must be
    // identical byte for byte.
    for (uint32_t mode : {0u, 1u})
    {
        SCOPED_TRACE(mode);
        BASE_DADES_XP *bd = CreaTaula({{"POBLACIO", 'C', 20, 0}, {"X", 'N', 5, 0}});
        std::string r1 = " Cami                   12", r2 = " Pla                    -3";
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {r1, r2}));
        EXPECT_EQ(97u, bd->OffsetPrimerRegistre);
        // The date is kept as text because the table is released on the next line, while both
        // expected files below still need it.
        const std::string data = Data(bd);
        AlliberaBDXP(bd);

        // A long name added to a table on disk: the header grows by its length.
        BASE_DADES_XP *t = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, t);
        CopiaCadenaLimitada(t->Camp[0].NomCamp, "Poblaci\xF3 total", sizeof t->Camp[0].NomCamp);
        // With the classic name emptied the writer has to derive a new one from the long name; the
        // expected file holds POBLACI__T.
        t->Camp[0].NomCampClassic[0] = '\0';
        CopiaCadenaLimitada(t->ModeLectura, "r+b", sizeof t->ModeLectura);
        t->ModeAcces = mode;
        // The records have to move 14 bytes up, from 97 to 111, inside the same file. The
        // comparison of whole files below fails if the move overwrites a record before it has been
        // copied.
        ASSERT_EQ(1, EscriuCapcaleraDBF(t, CAPCALERA_DBF_ACTUALITZA, 0));
        EXPECT_EQ(111u, t->OffsetPrimerRegistre);
        fs::path estesa = Fixture("estesa.dbf", R"({"version": 144, "date": )" + data +
                                                    R"(, "driver": 20, "encoding": "cp850", "fields": [
        {"name": "Població total", "short": "POBLACI__T", "type": "C", "width": 20, "dec": 0},
        {"name": "X", "type": "N", "width": 5, "dec": 0}],
        "records": [["Cami", "12"], ["Pla", "-3"]]})");
        EXPECT_EQ(Llegeix(estesa), Llegeix(dir / "t.dbf"));
        AlliberaBDXP(t);

        // The reasons gone, the table is written back as classic with header 32 n + 33.
        t = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, t);
        EXPECT_STREQ("Poblaci\xF3 total", t->Camp[0].NomCamp);
        // Only NomCamp is put back, and the short name read from the file is left as it is. The
        // result must still equal a file whose spec gives no short name.
        CopiaCadenaLimitada(t->Camp[0].NomCamp, "POBLACIO", sizeof t->Camp[0].NomCamp);
        CopiaCadenaLimitada(t->ModeLectura, "r+b", sizeof t->ModeLectura);
        t->ModeAcces = mode;
        ASSERT_EQ(1, EscriuCapcaleraDBF(t, CAPCALERA_DBF_ACTUALITZA, 0));
        EXPECT_EQ(VERSIO_DBF_CLASSICA, t->versio);
        EXPECT_EQ(97u, t->OffsetPrimerRegistre);
        fs::path classica = Fixture("classica.dbf", R"({"version": 3, "date": )" + data +
                                                        R"(, "driver": 20, "encoding": "cp850", "fields": [
        {"name": "POBLACIO", "type": "C", "width": 20, "dec": 0},
        {"name": "X", "type": "N", "width": 5, "dec": 0}],
        "records": [["Cami", "12"], ["Pla", "-3"]]})");
        // Here the records move down from 111 to 97. As whole files are compared, 14 stale bytes
        // left at the end would also fail.
        EXPECT_EQ(Llegeix(classica), Llegeix(dir / "t.dbf"));
        AlliberaBDXP(t);
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(DbfFormatTest, RoundTripKeepsReservedBytesDriverAndYear)
{
    fs::path f = Fixture("r.dbf", R"({"version": 3, "date": [2019, 5, 6], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "Nom", "type": "C", "width": 6, "dec": 3},
                   {"name": "DATA", "type": "D", "width": 8, "dec": 2},
                   {"name": "OK", "type": "L", "width": 1, "dec": 1},
                   {"name": "V", "type": "N", "width": 6, "dec": 2}],
        "records": [["abc", "20190506", "T", "1.25"]]})");
    std::string bytes = Llegeix(f);
    // Header bytes 12-28 and 30-31, descriptor bytes 12-15, 18-20, 30 and 31 with values of their own.
    for (int i = 12; i <= 28; i++)
        bytes[i] = static_cast<char>(0x40 + i);
    bytes[30] = 0x11;
    bytes[31] = 0x22;
    // Each descriptor gets its own block of eight values, 60 to 67 hexadecimal for the first field
    // and 78 to 7F for the fourth, so bytes copied from the wrong descriptor are noticed.
    for (int c = 0; c < 4; c++)
        for (int i : {12, 13, 14, 15, 18, 19, 20, 30, 31})
            bytes[32 + 32 * c + i] = static_cast<char>(0x60 + c * 8 + i % 8);
    // Decimals of 'C', 'D' and 'L' fields as some writers leave them.
    bytes[32 + 17] = 3;
    bytes[64 + 17] = 2;
    bytes[96 + 17] = 1;
    Escriu(f, bytes);

    BASE_DADES_XP *bd = ObreDBF(Nom("r.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(2019, bd->any);
    EXPECT_EQ(87, bd->JocCaracters);
    // The name keeps its case in NomCamp while NomCampClassic is in capitals. The descriptor in
    // the file must keep the mixed case too, which the comparison of its first 16 bytes checks
    // after the rewrite.
    EXPECT_STREQ("Nom", bd->Camp[0].NomCamp);
    EXPECT_STREQ("NOM", bd->Camp[0].NomCampClassic);
    EXPECT_EQ(3, bd->Camp[0].decimals);
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(1, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0));
    AlliberaBDXP(bd);

    std::string escrit = Llegeix(f);
    // The sizes must agree before going on, since substr throws when its start lies beyond the end
    // of the string.
    ASSERT_EQ(bytes.size(), escrit.size());
    // The year is stored as years since 1900: 2019 gives 119.
    EXPECT_EQ(119, static_cast<unsigned char>(escrit[1]));
    EXPECT_EQ(87, escrit[29]);
    EXPECT_EQ(bytes.substr(12, 20), escrit.substr(12, 20));
    for (int c = 0; c < 4; c++)
    {
        const size_t d = 32 + 32 * c;
        EXPECT_EQ(bytes.substr(d, 16), escrit.substr(d, 16)) << c;
        EXPECT_EQ(bytes.substr(d + 18, 3), escrit.substr(d + 18, 3)) << c;
        EXPECT_EQ(bytes.substr(d + 30, 2), escrit.substr(d + 30, 2)) << c;
    }
    // Decimals of 'C', 'D' and 'L' fields are written as 0; those of 'N' kept.
    EXPECT_EQ(0, escrit[32 + 17]);
    EXPECT_EQ(0, escrit[64 + 17]);
    EXPECT_EQ(0, escrit[96 + 17]);
    EXPECT_EQ(2, escrit[128 + 17]);
    // The records start at 32 * 4 + 33 = 161, and the rewrite of the header must leave them as
    // they were.
    EXPECT_EQ(bytes.substr(161), escrit.substr(161));

    bd = ObreDBF(Nom("r.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_STREQ("Nom", bd->Camp[0].NomCamp);
    EXPECT_EQ(0, bd->Camp[0].decimals);
    AlliberaBDXP(bd);
}

TEST_F(DbfFormatTest, DriverBytesChooseTheCodePage)
{
    // The one cell holds the raw byte 82. Drivers 87, 88 and 89 hand it over unchanged; with 20, 2
    // and 0 it is taken as code page 850, where 82 is an accented e, and becomes E9.
    struct Cas
    {
        int driver;
        const char *esperat; // the cell as the program reads it
    } casos[] = {{87, "\x82"}, {89, "\x82"}, {88, "\x82"}, {20, "\xE9"}, {2, "\xE9"}, {0, "\xE9"}};
    for (const Cas &c : casos)
    {
        fs::path f = Fixture(
            "d.dbf",
            R"({"version": 3, "date": [2020, 1, 2], "driver": )" + std::to_string(c.driver) +
                R"(, "encoding": "latin-1", "fields": [{"name": "T", "type": "C", "width": 1, "dec": 0}],
            "records": [["\u0082"]]})");
        BASE_DADES_XP *bd = ObreDBF(Nom("d.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        // The cell is one byte wide and the array is zeroed, so the second byte ends the string
        // for the comparison.
        char v[2] = {};
        ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 0, 0, v));
        EXPECT_EQ(std::string(c.esperat), v) << c.driver;
        EXPECT_EQ(c.driver, bd->JocCaracters);
        AlliberaBDXP(bd);
    }
    // A new table never gets 87 or 89: the default setting gives 20, "1252" gives 88.
    BASE_DADES_XP *nova = CreaBDXP(1);
    EXPECT_EQ(20, nova->JocCaracters);
    AlliberaBDXP(nova);
    JOC_CARAC_DBF_ANSI = 1;
    nova = CreaBDXP(1);
    EXPECT_EQ(88, nova->JocCaracters);
    AlliberaBDXP(nova);
}

TEST_F(DbfFormatTest, HeaderOneByteTooLongStillOpens)
{
    fs::path f = Fixture("h.dbf", R"({"version": 3, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 4, "dec": 0}, {"name": "B", "type": "N", "width": 3, "dec": 0}],
        "records": [["abcd", "7"]]})");
    std::string b = Llegeix(f);
    // One more byte before the records: header length 98 = 32 n + 34.
    b.insert(97, 1, '\0');
    b[8] = 98;
    Escriu(f, b);
    BASE_DADES_XP *bd = ObreDBF(Nom("h.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(2u, bd->ncamps);
    EXPECT_EQ(98u, bd->OffsetPrimerRegistre);
    EXPECT_EQ("abcd", Cella(bd, 0, 0));
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfFormatTest, FieldCountRepairFromTheHeaderLength)
{
    // A record longer than its fields: counting by widths runs into the record bytes, counting
    // by the header length finds the two fields.
    fs::path f = Fixture("p.dbf", R"({"version": 3, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 4, "dec": 0}, {"name": "B", "type": "C", "width": 4, "dec": 0}],
        "records": [["abcd", "efgh"], ["abcd", "efgh"], ["abcd", "efgh"]]})");
    std::string b = Llegeix(f);
    // The fields add up to 1 + 4 + 4 = 9 bytes and the record now claims 12.
    b[10] = 12;
    // The three extra bytes are inserted from the last record to the first, at 124, 115 and 106,
    // so that an insertion does not shift the places still to be used.
    for (int r = 2; r >= 0; r--)
        b.insert(97 + 9 * (r + 1), "xxx");
    Escriu(f, b);
    BASE_DADES_XP *bd = ObreDBF(Nom("p.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(2u, bd->ncamps);
    EXPECT_EQ(12u, bd->BytesPerRegistre);
    // Record 2 starts at 97 + 2 * 12 = 121 and field B at 126. Stepping by 9 instead of 12 would
    // return other bytes.
    EXPECT_EQ("efgh", Cella(bd, 1, 2));
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXP(bd);

    // Descriptors that claim more than the record length: message 9289, classic names only.
    b[10] = 9;
    // The widths now give 1 + 4 + 9 = 14 against a record of 9. The table still opens, with one
    // message.
    b[64 + 16] = 9;
    Escriu(f, b);
    bd = ObreDBF(Nom("p.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(2u, bd->ncamps);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Mida_registre_s_diferent_suma_camps, W(dir / "p.dbf")), Caixes()[0]);
    AlliberaBDXP(bd);
}

TEST_F(DbfFormatTest, ZeroWidthsAreRefusedWithTheirTexts)
{
    fs::path f = Fixture("z.dbf", R"({"version": 3, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 5, "dec": 0}, {"name": "B", "type": "N", "width": 5, "dec": 0}],
        "records": []})");
    std::string b = Llegeix(f);
    b[32 + 16] = 0;
    // The record length is lowered to 1 + 0 + 5 = 6 to agree with the damaged widths, so the zero
    // width is the only thing left to refuse.
    b[10] = 6;
    Escriu(f, b);
    EXPECT_EQ(nullptr, ObreDBF(Nom("z.dbf").c_str(), OBRE_DBF_SENSE_REL));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::FormatIncorrecte_s, W(dir / "z.dbf")) +
                  " Zero length field in classical DBF (field 1, A)",
              Caixes()[0]);

    // The recorder is emptied so that the count of one message below belongs to the second table
    // alone.
    KxGravadoraBuida();
    fs::path e =
        Fixture("e.dbf", R"({"version": 144, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 5, "dec": 0}, {"name": "B", "type": "N", "width": 5, "dec": 0}],
        "records": []})");
    b = Llegeix(e);
    b[64 + 16] = 0;
    // The numeric field gets its width in the extended place, and the record length 1 + 5 + 1 = 7
    // agrees with it. It is refused all the same, because that place counts for 'C' fields only.
    b[64 + 21] = 1;
    b[10] = 7;
    Escriu(e, b);
    EXPECT_EQ(nullptr, ObreDBF(Nom("e.dbf").c_str(), OBRE_DBF_SENSE_REL));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::FormatIncorrecte_s, W(dir / "e.dbf")) +
                  " Zero length field in extended DBF for non-extended field (field 2, B)",
              Caixes()[0]);
}

TEST_F(DbfFormatTest, NonZeroWidthByteOfAnExtendedCharacterFieldIsTheWidth)
{
    fs::path f =
        Fixture("w.dbf", R"({"version": 144, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 6, "dec": 0}], "records": [["abcdef"]]})");
    std::string b = Llegeix(f);
    // The script leaves this byte at 0 for an extended 'C' field. Setting it gives the field two
    // widths, 6 and 99, and the byte has to win.
    b[32 + 16] = 6;
    b[32 + 21] = 99; // ignored while the width byte is set
    Escriu(f, b);
    BASE_DADES_XP *bd = ObreDBF(Nom("w.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(6u, bd->Camp[0].BytesPerCamp);
    AlliberaBDXP(bd);
}

TEST_F(DbfFormatTest, TablesWithoutFieldsAndOtherVersionBytes)
{
    // The smallest table is a header of 32 bytes and its terminator: header length 33, record
    // length 1 for the flag, no records. The date bytes stay zero and do not prevent opening.
    std::string h(32, '\0');
    h[0] = 3;
    h[8] = 33;
    h[10] = 1;
    Escriu(dir / "buida.dbf", h + "\x0d");
    BASE_DADES_XP *bd = ObreDBF(Nom("buida.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(0u, bd->ncamps);
    EXPECT_EQ(nullptr, bd->Camp);
    AlliberaBDXP(bd);

    // Our own table without fields reads back without a message.
    BASE_DADES_XP *nova = CreaBDXP(0);
    ASSERT_TRUE(EscriuTaula(nova, Nom("nova.dbf"), {}));
    AlliberaBDXP(nova);
    bd = ObreDBF(Nom("nova.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(0u, bd->ncamps);
    AlliberaBDXP(bd);

    // A dBASE file with a memo flag reads as classic.
    fs::path f =
        Fixture("m.dbf", R"({"version": 131, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 3, "dec": 0}], "records": [["xyz"]]})");
    bd = ObreDBF(Nom("m.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The version byte 131 is kept as it was read and is not replaced by the classic one.
    EXPECT_EQ(0x83, bd->versio);
    EXPECT_EQ("xyz", Cella(bd, 0, 0));
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfFormatTest, DamagedHeadersAreRefusedCleanly)
{
    fs::path f =
        Fixture("bo.dbf", R"({"version": 144, "date": [2020, 1, 2], "driver": 87, "encoding": "cp1252",
        "fields": [{"name": "A", "type": "C", "width": 4, "dec": 0}, {"name": "B", "type": "N", "width": 3, "dec": 0}],
        "records": [["abcd", "7"], ["efgh", "8"]]})");
    // The undamaged file has a header of 97 bytes and two records of 1 + 4 + 3 = 8. Each case
    // below starts from a fresh copy, so damages do not add up.
    const std::string bo = Llegeix(f);
    struct Cas
    {
        const char *nom;
        // Bytes 4 to 7 hold the record count, 8 and 9 the header length and 10 and 11 the record
        // length, low byte first. In an extended table 30 and 31 extend the header length and 12
        // and 13 the record length. A 7F in byte 9 thus claims a header of 32609 bytes.
        std::function<void(std::string &)> danya;
    } casos[] = {
        {"short file", [](std::string &b) { b.resize(20); }},
        {"header beyond the end", [](std::string &b) { b[9] = 0x7F; }},
        {"huge header length", [](std::string &b) { b[30] = b[31] = '\xFF'; }},
        {"record count beyond the end",
         [](std::string &b) { b[4] = '\xFF', b[5] = '\xFF', b[6] = '\xFF', b[7] = '\x7F'; }},
        {"huge record length", [](std::string &b) { b[12] = b[13] = '\xFF'; }},
        {"records cut short", [](std::string &b) { b.resize(b.size() - 1); }},
        {"descriptors past the end",
         [](std::string &b)
         {
             // With no records and a header length equal to the file size, the space for records
             // gives no reason to refuse. The second descriptor, at 64 to 95, runs past the 70
             // bytes of the file.
             b[4] = 0;
             b[10] = 0x7F;
             b[11] = 0x7F;
             b.resize(70);
             b[8] = 70;
         }},
    };
    for (const Cas &c : casos)
    {
        std::string b = bo;
        c.danya(b);
        Escriu(f, b);
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, ObreDBF(Nom("bo.dbf").c_str(), OBRE_DBF_SENSE_REL)) << c.nom;
        ASSERT_EQ(1u, Caixes().size()) << c.nom;
        EXPECT_TRUE(HiHaCaixaQueComenca(MsgS(msg_general::FormatIncorrecte_s, W(f))))
            << c.nom << ": " << Caixes()[0];
    }

    // Widths beyond the record length are reported after the repair; nothing reads past them.
    std::string b = bo;
    // Field A now claims 2147483647 bytes in its extended width, which puts field B far beyond the
    // record and the file.
    b[32 + 21] = b[32 + 22] = b[32 + 23] = '\xFF';
    b[32 + 24] = '\x7F';
    Escriu(f, b);
    KxGravadoraBuida();
    BASE_DADES_XP *bd = ObreDBF(Nom("bo.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Mida_registre_s_diferent_suma_camps, W(f)), Caixes()[0]);
    char v[4];
    // Opening succeeded, so the check has to come from the cell read itself: it fails with a
    // message and does not fetch anything from the impossible offset.
    EXPECT_EQ(0, LlegeixCellaDBFObrintFitxer(bd, 1, 1, v));
    EXPECT_EQ(MsgS(msg_general::Error_lectura_s_Corromput, W(f)), Caixes().back());
    AlliberaBDXP(bd);
}

TEST_F(DbfFormatTest, SingleHeaderItemsAndTheirReaders)
{
    BASE_DADES_XP *bd = CreaTaula({{"A", 'C', 4, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("i.dbf"), {" abcd", " efgh"}));
    // Only the values in memory change here. The calls below write their own header items, opening
    // and closing the file themselves, and the second record stays on disk although the count says
    // 1.
    bd->nregistres = 1;
    bd->any = 2001;
    bd->mes = 2;
    bd->dia = 3;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    EXPECT_EQ(1, EscriuNRegistresDBF(bd));
    EXPECT_EQ(1, EscriuDataDBF(bd));
    EXPECT_EQ(1, EscriuBytesPerRegistreDBF(bd));
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    AlliberaBDXP(bd);
    // The name is given without extension and ".dbf" is added to it; the message for the missing
    // file further down shows the completed name too.
    EXPECT_EQ(1u, DonaNRegistresDBFDeNom(Nom("i").c_str()));
    EXPECT_EQ(5u, DonaBytesPerRegistreDBFDeNom(Nom("i.dbf").c_str()));
    EXPECT_EQ(20, DonaDriverIdiomaDBFDeNom(Nom("i.dbf").c_str(), 1));
    std::string b = Llegeix(dir / "i.dbf");
    // 2001 is stored as 101, which is 65 hexadecimal, followed by the month and the day.
    EXPECT_EQ(std::string("\x65\x02\x03", 3), b.substr(1, 3));
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(0u, DonaNRegistresDBFDeNom(Nom("cap").c_str()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::No_puc_obrir_s, W(dir / "cap.dbf")), Caixes()[0]);
    KxGravadoraBuida();
    // With 0 as last argument a missing file gives 0 and no message.
    EXPECT_EQ(0, DonaDriverIdiomaDBFDeNom(Nom("cap.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
}
