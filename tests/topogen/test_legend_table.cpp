// The category table of a raster legend, byte for byte and as dbfdump reads it, and the value range
// of raw raster files in the old numbering of types (bit, byte, integer, real, long, count-byte runs).
#include "topogen_fixture.h"

#include "docrel/raster_doc.h"
#include "topogen/generated_tables.h"
#include "topogen/legend_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kxtopogen
{
namespace
{
// Builds a legend record in memory, has it written as a DBF in the test folder and compares the
// file with literal bytes. The records it hands out borrow the fixture's pointer array, so the
// fixture has to outlive them.
class TaulaCategoriesTest : public GeneracioTest
{
  protected:
    // A record with the categories (null: a category without name) and, when `flag` is given, a
    // flag value with its definition.
    DOC_RASTER Doc(std::vector<const char *> noms, const char *flag = nullptr, const char *definicio = "NoDades")
    {
        // The record points into this vector instead of copying it, so a second call to Doc
        // invalidates the categories of the record returned before.
        noms_.assign(noms.begin(), noms.end());
        DOC_RASTER d{};
        d.legend_cats = static_cast<int32_t>(noms_.size());
        d.categories = const_cast<char **>(noms_.data());
        if (flag)
        {
            strcpy(d.flag_value, flag);
            d.flag_defined = 1;
            strcpy(d.flag_defn, definicio);
        }
        return d;
    }
    // Holds the pointers only; the characters belong to the caller, here string literals.
    std::vector<const char *> noms_;
};

// The records after the header (97 bytes: 32 + two descriptors + terminator), checked with the
// header's count and lengths.
struct CAS_LLEGENDA
{
    const char *nom;
    std::vector<const char *> categories;
    const char *flag;
    uint8_t amplada_valor;
    // All records run together, each starting with its deletion byte, a blank.
    std::string registres;
    uint32_t n_registres;
    // One deletion byte plus both field widths: 1 + 3 + 6 = 10 when "Forest" is the longest text,
    // 1 + 3 + 7 = 11 once "NoDades" is.
    uint16_t longitud;
};

TEST_F(TaulaCategoriesTest, LegendCasesByteForByte)
{
    // Without a flag a wholly blank record comes first, so three categories give four records.
    // With a flag that blank record is gone: flag 1 falls on the nameless category and gives it
    // the definition, leaving three records, while 255 matches no category and is appended as a
    // fourth.
    const CAS_LLEGENDA casos[] = {
        {"no flag", {"Water", nullptr, "Forest"}, nullptr, 3,
         "          " "   0Water " "   1      " "   2Forest", 4, 10},
        {"flag inside", {"Water", nullptr, "Forest"}, "1", 3, "   0Water  " "   1NoDades" "   2Forest ", 3, 11},
        {"flag outside", {"Water", nullptr, "Forest"}, "255", 3,
         "   0Water  " "   1       " "   2Forest " " 255NoDades", 4, 11},
    };
    for (const CAS_LLEGENDA &c : casos)
    {
        SCOPED_TRACE(c.nom);
        DOC_RASTER d = Doc(c.categories, c.flag);
        const std::string nom = Nom("llegenda.dbf");
        ASSERT_EQ(0, EscriuTaulaCategoriesDoc(&d, nom.c_str(), nullptr, nullptr, nullptr, c.amplada_valor));
        const std::string t = Llegeix(dir / "llegenda.dbf");
        // An exact size also shows that no end-of-file byte follows the last record.
        ASSERT_EQ(97u + c.registres.size(), t.size());
        EXPECT_EQ(c.registres, t.substr(97));
        uint32_t n;
        uint16_t capcalera, longitud;
        // The header stores the record count at byte 4, the header length at 8 and the record
        // length at 10, little-endian, so copying them straight into integers relies on a
        // little-endian host.
        memcpy(&n, t.data() + 4, 4);
        memcpy(&capcalera, t.data() + 8, 2);
        memcpy(&longitud, t.data() + 10, 2);
        EXPECT_EQ(c.n_registres, n);
        EXPECT_EQ(97, capcalera);
        EXPECT_EQ(c.longitud, longitud);
        // The explicit length keeps the embedded zeros: a descriptor starts with an 11-byte name
        // padded with zeros, then the type letter. The second descriptor begins 32 bytes later,
        // and byte 16 of each is the field width.
        EXPECT_EQ(std::string("VALUE\0\0\0\0\0\0N", 12), t.substr(32, 12));
        EXPECT_EQ(c.amplada_valor, static_cast<uint8_t>(t[32 + 16]));
        EXPECT_EQ(std::string("CATEGORY\0\0\0C", 12), t.substr(64, 12));
        EXPECT_EQ(c.longitud - 1 - c.amplada_valor, static_cast<uint8_t>(t[64 + 16]));
        if (TeEina("dbfdump"))
        {
            const std::string v = Executa({"dbfdump", (dir / "llegenda.dbf").string()});
            EXPECT_NE(std::string::npos, v.find("Forest")) << v;
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

// Checks that an index wider than VALUE gives a message yet still returns 0 with a complete file,
// and that the field descriptions passed back match that file.
TEST_F(TaulaCategoriesTest, FieldsHandedOverAndValueTooWide)
{
    // Eleven categories in a VALUE of one digit: the record of 10 is reported and cut.
    DOC_RASTER d = Doc({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "kk"});
    strcpy(d.value_units, "land use");
    DESCRIPTOR_CAMP_DBF *camps = nullptr;
    DESCRIPCIO_CAMP *descripcions = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0, EscriuTaulaCategoriesDoc(&d, Nom("u.dbf").c_str(), &camps, &descripcions, &n, 1));
    EXPECT_EQ(std::vector<std::string>{"\n\aERROR: La fitxa 10 del fitxer DBF de categories \xe9s massa llarga."},
              Caixes());
    const std::string t = Llegeix(dir / "u.dbf");
    // Twelve records, the blank one and eleven categories, of 1 + 1 + 2 = 4 bytes each.
    ASSERT_EQ(97u + 12 * 4, t.size());
    EXPECT_EQ(" 9j ", t.substr(97 + 40, 4));
    // The two digits of 10 spill over VALUE into the category's first byte, which leaves room for
    // one k of "kk". The record keeps its 4 bytes, so the file stays aligned.
    EXPECT_EQ(" 10k", t.substr(97 + 44, 4));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("VALUE", camps[0].nom);
    EXPECT_EQ(2, camps[1].amplada);
    EXPECT_STREQ("Value", descripcions[0].descripcio);
    EXPECT_STREQ("land use", descripcions[1].descripcio);
    // Offsets count from the deletion byte, so VALUE starts at 1 and CATEGORY at 1 + 1 = 2.
    EXPECT_EQ(1, descripcions[0].offset);
    EXPECT_EQ(2, descripcions[1].offset);
    // Both arrays now belong to the caller. They must be released before the next call, which
    // overwrites the pointers, and the descriptions need the count n for that.
    AlliberaDescripcionsCamps(descripcions, n);
    free(camps);
    // Without units the description is the word for a category.
    d.value_units[0] = 0;
    ASSERT_EQ(0, EscriuTaulaCategoriesDoc(&d, Nom("u.dbf").c_str(), &camps, &descripcions, &n, 2));
    EXPECT_STREQ("Category", descripcions[1].descripcio);
    AlliberaDescripcionsCamps(descripcions, n);
    free(camps);
}

class RangRasterTest : public GeneracioTest
{
  protected:
    // Range of the bytes as a file of the type; the result, and the range in `r`.
    int Rang(const std::string &bytes, int32_t tipus, int32_t cols, int32_t files, double nodata,
             std::pair<double, double> *r)
    {
        Escriu(dir / "r.raw", bytes);
        FILE *f = fopen((dir / "r.raw").c_str(), "rb");
        EXPECT_NE(nullptr, f);
        fseek(f, 0, SEEK_END); // the stream is rewound first
        // A value that no case has as its result, so a call that fails without touching the range
        // can be recognised.
        r->first = r->second = -77;
        const int res = CalculaMinMaxFitxerRaster(f, tipus, cols, files, nodata, &r->first, &r->second);
        fclose(f);
        return res;
    }
};

// Lays the values out in the host's byte order, as they would lie in a raw raster file.
template <typename T> std::string Bytes(std::initializer_list<T> v)
{
    std::string s;
    for (T x : v)
        s.append(reinterpret_cast<const char *>(&x), sizeof x);
    return s;
}

TEST_F(RangRasterTest, TypesRunsAndNodata)
{
    // Bits are taken from the lowest up: in a 3 x 3 raster the ninth pixel is bit 0 of the second
    // byte, so 0xfe there still counts as zero. Runs are a count byte and a value, so 3,7,2,9
    // means three sevens and two nines, filling five columns. When NODATA covers everything the
    // range is 0 to 0, and a bit raster without pixels gives 1 to 1.
    struct CAS
    {
        const char *nom;
        std::string bytes;
        int32_t tipus, cols, files;
        double nodata;
        int resultat;
        double minim, maxim;
    } casos[] = {
        {"bit 3 x 3 all ones", "\xff\x01", 0, 3, 3, 0, 0, 1, 1},
        {"bit first byte mixed", std::string("\x0f", 1), 0, 4, 4, 0, 0, 0, 1},
        {"bit all zero, extra bits beyond the pixels ignored", std::string("\x00\xfe", 2), 0, 3, 3, 1, 0, 0, 0},
        {"bit without pixels", "", 0, 0, 0, 0, 0, 1, 1},
        {"byte with NODATA", std::string("\x00\x05\x03\x00", 4), 1, 2, 2, 0, 0, 3, 5},
        {"byte all NODATA", std::string(4, '\0'), 1, 2, 2, 0, 0, 0, 0},
        {"byte runs", std::string("\x03\x07\x02\x09", 4), 5, 5, 1, 0, 0, 7, 9},
        {"integer", Bytes<int16_t>({-300, 12, -9999, 7}), 2, 4, 1, -9999, 0, -300, 12},
        {"real", Bytes<float>({2.5f, -1.25f, 8.0f}), 3, 3, 1, -9999, 0, -1.25, 8},
        {"long", Bytes<int32_t>({100000, -5, 70000}), 4, 1, 3, 0, 0, -5, 100000},
        {"integer runs", std::string("\x02", 1) + Bytes<int16_t>({-4}) + "\x01" + Bytes<int16_t>({6}), 6, 3, 1,
         0, 0, -4, 6},
        {"short read", std::string("\x01\x02", 2), 1, 2, 2, 0, 1, -77, -77},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::pair<double, double> r;
        EXPECT_EQ(c.resultat, Rang(c.bytes, c.tipus, c.cols, c.files, c.nodata, &r));
        EXPECT_EQ(c.minim, r.first);
        EXPECT_EQ(c.maxim, r.second);
    }
    EXPECT_TRUE(Caixes().empty());
    // A run of literal values (count 0) is not read here.
    std::pair<double, double> r;
    // The result 2 tells an unsupported run apart from the 1 of a short read.
    EXPECT_EQ(2, Rang(std::string("\x00\x07", 2), 5, 2, 1, 0, &r));
    EXPECT_EQ(std::vector<std::string>{"This RLE compression is not supported."}, Caixes());
}

TEST_F(RangRasterTest, UnknownTypeEndsTheProcess)
{
    // The statement runs in a child process, so its exit does not end the suite. The pattern is
    // searched in the child's error output, and whatever prepares that output has to be called
    // inside the statement.
    EXPECT_EXIT(
        {
            MostraCaixesEnAcabar();
            double a = 0;
            double b = 0;
            CalculaMinMaxFitxerRaster(stdin, 9, 1, 1, 0, &a, &b);
        },
        testing::ExitedWithCode(1), "arcodef");
}
} // namespace
} // namespace kxtopogen
