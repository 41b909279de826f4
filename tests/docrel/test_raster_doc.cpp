/*
 * Exercises the reading, writing and editing of raster ".doc" records through files in a test
 * directory. The reading tests usually start from one valid set of key lines, change a single
 * line, write the result to disk and parse it, so a refusal can be tied to that line. The writing
 * tests start from a record built in memory and check both the text on disk and what reads back.
 * Message boxes are recorded instead of answered by hand, and the tests check their number and
 * text, so the recording has to be emptied between reads that are expected to show one.
 */
#include "doc_files_fixture.h"

#include "docrel/category_lists.h"
#include "docrel/raster_doc.h"
#include "general/charsets.h"
#include "general/library_state.h"
#include "kx_test_full_disk.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kxdoc;

namespace
{
// Deleter that lets a unique_ptr own a record. A refused read gives a null pointer, for which
// unique_ptr does not call the deleter.
struct Allibera
{
    void operator()(DOC_RASTER *d) const { AlliberaDocRaster(d); }
};
using DocR = std::unique_ptr<DOC_RASTER, Allibera>;

// The key lines of a readable ".doc" (a byte band of 4 x 3 cells of 10 m), one per entry.
std::vector<std::string> LiniesBase()
{
    return {"file title  : Elevations", "data type   : byte",     "file type   : binary",
            "columns     : 4",          "rows        : 3",        "ref. system : plane",
            "ref. units  : m",          "unit dist.  : 1.000000", "min. X      : 1000",
            "max. X      : 1040",       "min. Y      : 2000",     "max. Y      : 2030",
            "pos'n error : unknown",    "resolution  : 10",       "min. value  : 1",
            "max. value  : 12",         "value units : metres",   "value error : unknown",
            "flag value  : 0",          "flag def'n  : none",     "legend cats : 2",
            "category  0 : water",      "category  1 : land",     "comment     : first line of the comment"};
}

std::string Junta(const std::vector<std::string> &linies)
{
    std::string t;
    for (const std::string &l : linies)
        t += l + "\n";
    return t;
}

// The lines with the one that begins with `clau` replaced (or removed when `nova` is empty).
std::vector<std::string> Canvia(std::vector<std::string> l, const std::string &clau, const std::string &nova)
{
    for (size_t i = 0; i < l.size(); i++)
        if (l[i].compare(0, clau.size(), clau) == 0)
        {
            if (nova.empty())
                l.erase(l.begin() + static_cast<long>(i));
            else
                l[i] = nova;
            // Only the first match is changed. Stopping here also matters after an erase, because
            // the following lines have moved down one index.
            break;
        }
    return l;
}

class RasterDoc : public DocTest
{
  protected:
    using DocTest::Llegeix;
    // Writes the lines to `nom` and parses them at once. The returned pointer is null when the
    // reader refuses the file, and callers test for that before looking at a field.
    DocR Llegeix(const std::vector<std::string> &linies, const std::string &nom = "band.doc")
    {
        Escriu(nom, Junta(linies));
        return DocR(LlegeixDocRaster(Nom(nom).c_str(), 0));
    }
    // A record as a band tool would build it.
    static DocR Nou()
    {
        // Zero-filled memory gives null category and comment pointers and a zero category count,
        // the empty state from which the setters below start. The record is later released through
        // AlliberaDocRaster by DocR.
        DOC_RASTER *d = static_cast<DOC_RASTER *>(calloc(1, sizeof(DOC_RASTER)));
        strcpy(d->file_title, "Title \xE0 \xE7");
        strcpy(d->data_type, "integer");
        // Derives the type code and byte sizes from the name, so data_type has to be filled in
        // first.
        AssignaTipusDadesDocRaster(d);
        d->file_type = 1;
        d->columns = 200;
        d->rows = 100;
        strcpy(d->ref_system, "plane");
        strcpy(d->ref_units, "m");
        d->unit_dist = 1;
        // The extent matches the cell size: 2000 / 200 columns and 1000 / 100 rows both give 10.
        // The half metre in X shows whether decimals survive the round trip.
        d->min_X = 400000.5;
        d->max_X = 402000.5;
        d->min_Y = 4600000;
        d->max_Y = 4601000;
        d->cell_X = d->cell_Y = 10;
        strcpy(d->posn_error, "unknown");
        // Neither limit suits an integer band: the first has decimals and the second is far beyond
        // any integer type. The round-trip test expects them to be written as -13 and 0.
        d->min_value = -12.6;
        d->max_value = 2.9e+301;
        strcpy(d->value_units, "m");
        strcpy(d->value_error, "0.5");
        strcpy(d->flag_value, "-32768");
        d->flag_defined = 1;
        strcpy(d->flag_defn, "no data");
        EXPECT_EQ(0, PosaNomCategoriaDoc(d, "sea", 0, 0));
        // Index 1 is skipped on purpose, leaving a hole between "sea" and "coast" that the writer
        // must still give a line.
        EXPECT_EQ(0, PosaNomCategoriaDoc(d, "coast", 2, 0));
        EXPECT_EQ(0, AfegeixComentariDocRaster(d, "made by hand"));
        return DocR(d);
    }
};

// Checks the values copied from the text and also the derived ones: "byte" gives one byte per
// cell, so 4 columns make a row of 4 bytes, and the cell sizes come out as 10.
TEST_F(RasterDoc, ReadsEveryKey)
{
    DocR d = Llegeix(LiniesBase());
    ASSERT_TRUE(d);
    EXPECT_STREQ("Elevations", d->file_title);
    EXPECT_STREQ("byte", d->data_type);
    EXPECT_EQ(1, d->type_code);
    EXPECT_EQ(1, d->value_bytes);
    EXPECT_EQ(1, d->cell_bytes);
    EXPECT_EQ(1, d->file_type);
    EXPECT_EQ(4, d->columns);
    EXPECT_EQ(3, d->rows);
    EXPECT_EQ(4, d->row_bytes);
    EXPECT_STREQ("plane", d->ref_system);
    EXPECT_STREQ("m", d->ref_units);
    EXPECT_FLOAT_EQ(1, d->unit_dist);
    EXPECT_DOUBLE_EQ(1000, d->min_X);
    EXPECT_DOUBLE_EQ(2030, d->max_Y);
    EXPECT_DOUBLE_EQ(10, d->cell_X);
    EXPECT_DOUBLE_EQ(10, d->cell_Y);
    EXPECT_DOUBLE_EQ(1, d->min_value);
    EXPECT_DOUBLE_EQ(12, d->max_value);
    EXPECT_STREQ("metres", d->value_units);
    EXPECT_EQ(1, d->flag_defined);
    EXPECT_EQ(2, d->legend_cats);
    EXPECT_STREQ("water", d->categories[0]);
    EXPECT_STREQ("land", d->categories[1]);
    // The array has one more entry than legend_cats, a null that closes it, so index 2 is valid to
    // read with two categories.
    EXPECT_EQ(nullptr, d->categories[2]);
    // Comment lines are kept whole, with their key and line feed, unlike the other keys, where
    // only the value is stored.
    EXPECT_STREQ("comment     : first line of the comment\n", d->comment);
    EXPECT_TRUE(Caixes().empty());
    // The name of the file being read is cleared once the read ends; KeyMatcherSyntax checks the
    // same after a refusal.
    EXPECT_STREQ("", DonaFitxerDocLlegint());
    // The band's own path, or no extension, reads the same ".doc".
    for (const char *nom : {"band.img", "band", "band.IMG"})
    {
        DocR e(LlegeixDocRaster(Nom(nom).c_str(), 0));
        ASSERT_TRUE(e) << nom;
        EXPECT_STREQ("Elevations", e->file_title);
    }
}

TEST_F(RasterDoc, WrittenFileReadsBackWithOnlyTheKnownDifferences)
{
    DocR d = Nou();
    ASSERT_EQ(0, EscriuDocRaster(d.get(), Nom("dem.img").c_str()));
    // Line ends are checked on the raw file, since the text compared below has bare line feeds.
    EXPECT_TRUE(TotCRLF("dem.doc"));
    std::string text = LlegeixText("dem.doc");
    EXPECT_EQ(0u, text.find("file title  : Title \xE0 \xE7\ndata type   : integer\nfile type   : binary\n"
                            "columns     : 200\nrows        : 100\nref. system : plane\nref. units  : m\n"
                            "unit dist.  : 1.000000\nmin. X      : 400000.500000000\n"));
    EXPECT_NE(std::string::npos, text.find("\nresolution  : 10.0000000000000\n"));
    // An integer band gets whole limits: -12.6 is rounded to -13, and 2.9e+301, which no integer
    // can hold, becomes 0.
    EXPECT_NE(std::string::npos, text.find("\nmin. value  : -13\nmax. value  : 0\n"));
    // The unset category 1 is written with an empty name, so the lines still run from 0 to 2 and
    // agree with the count of 3. After the record's own comment comes a second one, the trace that
    // starts with the Comanda message.
    EXPECT_NE(std::string::npos, text.find("\nlegend cats : 3\ncategory  0 : sea\ncategory  1 : \n"
                                           "category  2 : coast\ncomment     : made by hand\n"
                                           "comment     : " +
                                           Msg(msg_general::Comanda) + " "));
    EXPECT_EQ('\n', text.back());

    DocR r(LlegeixDocRaster(Nom("dem.img").c_str(), 0));
    ASSERT_TRUE(r);
    EXPECT_STREQ(d->file_title, r->file_title);
    EXPECT_EQ(d->type_code, r->type_code);
    // 200 columns of 2 bytes each.
    EXPECT_EQ(400, r->row_bytes);
    EXPECT_DOUBLE_EQ(d->min_X, r->min_X);
    EXPECT_DOUBLE_EQ(d->max_Y, r->max_Y);
    EXPECT_DOUBLE_EQ(10, r->cell_X);
    EXPECT_STREQ("10.0000000000000", r->resolution);
    EXPECT_DOUBLE_EQ(-13, r->min_value);
    EXPECT_DOUBLE_EQ(0, r->max_value);
    EXPECT_STREQ("-32768", r->flag_value);
    EXPECT_EQ(3, r->legend_cats);
    // The hole was a null pointer in the written record but comes back as an empty string, one of
    // the differences the test's name allows.
    EXPECT_STREQ("", r->categories[1]);
    EXPECT_STREQ("coast", r->categories[2]);
    // The comment of `d` is compared as it stands after the write, trace included. The reader ends
    // the last line with a line feed that the record in memory lacks.
    EXPECT_EQ(std::string(d->comment) + "\n", r->comment);
    EXPECT_TRUE(Caixes().empty());

    // A second record written in the same run whose comment holds the trace gets no other one.
    std::string comentari = r->comment;
    ASSERT_EQ(0, EscriuDocRaster(r.get(), Nom("copy.doc").c_str()));
    EXPECT_EQ(comentari, r->comment);
    // A real band keeps its decimals; a ".gif" path writes the ".doc"; an ".rdc" path that file.
    strcpy(r->data_type, "real");
    // Only the type's text has been changed, and type_code keeps the integer code from the read,
    // yet the limits are expected with decimals.
    r->min_value = -12.5;
    ASSERT_EQ(0, EscriuDocRaster(r.get(), Nom("pic.gif").c_str()));
    EXPECT_NE(std::string::npos, LlegeixText("pic.doc").find("min. value  : -12.500000\n"));
    ASSERT_EQ(0, EscriuDocRaster(r.get(), Nom("idr.rdc").c_str()));
    EXPECT_EQ(0u, LlegeixText("idr.rdc").find("file title  : "));
}

// Each case changes one line and says whether the file is still read or which key the message must
// name. Blank lines, text between key and colon, extra blanks before a number and leading zeros in
// a category number are accepted; a leading blank, another letter case or no blank after the colon
// is not. A trailing blank after the row count makes the reader fail on the following key, so
// "ref. system" is named there.
TEST_F(RasterDoc, KeyMatcherSyntax)
{
    struct
    {
        std::vector<std::string> linies;
        uint16_t missatge; // 0 read
        const char *clau;  // the key the message names
    } casos[] = {
        {Canvia(LiniesBase(), "rows", "\n\nrows        : 3"), 0, ""},
        {Canvia(LiniesBase(), "rows", "rows    (any text)    : 3"), 0, ""},
        {Canvia(LiniesBase(), "columns", "columns     :     4"), 0, ""},
        {Canvia(LiniesBase(), "category  1", "category  0000001  : land"), 0, ""},
        {Canvia(LiniesBase(), "rows", " rows        : 3"), msg_general::No_trobo_clau_doc_s, "rows"},
        {Canvia(LiniesBase(), "rows", "Rows        : 3"), msg_general::No_trobo_clau_doc_s, "rows"},
        {Canvia(LiniesBase(), "rows", ""), msg_general::No_trobo_clau_doc_s, "rows"},
        {Canvia(LiniesBase(), "file title", "file title  :Elevations"), msg_general::Falta_blanc_clau_doc_s,
         "file title"},
        {Canvia(LiniesBase(), "category  1", ""), msg_general::No_trobo_clau_doc_s, "category"},
        {Canvia(LiniesBase(), "rows", "rows        : 3 "), msg_general::No_trobo_clau_doc_s, "ref. system"},
    };
    int i = 0;
    for (const auto &c : casos)
    {
        SCOPED_TRACE(i++);
        // Without this, boxes from the previous case would be counted in the checks below.
        KxGravadoraBuida();
        DocR d = Llegeix(c.linies);
        if (!c.missatge)
        {
            ASSERT_TRUE(d);
            EXPECT_EQ(3, d->rows);
            EXPECT_STREQ("land", d->categories[1]);
            EXPECT_TRUE(Caixes().empty());
            continue;
        }
        EXPECT_FALSE(d);
        ASSERT_EQ(1u, Caixes().size());
        std::string caixa = Caixes()[0];
        EXPECT_EQ(0u, caixa.find(FormataMissatge(c.missatge, c.clau)));
        EXPECT_NE(std::string::npos, caixa.find(" (" + Nom("band.doc") + ")"));
        // The table of text limits is added to the message for a key that is not found, but this
        // check does not apply to a missing blank.
        if (c.missatge == msg_general::No_trobo_clau_doc_s)
        {
            EXPECT_NE(std::string::npos, caixa.find(DonaTaulaLimitsDoc()));
        }
        EXPECT_STREQ("", DonaFitxerDocLlegint());
    }
}

TEST_F(RasterDoc, LimitsTableAndTextLimits)
{
    std::string taula = DonaTaulaLimitsDoc();
    // Takes the table up to and including its first ":\n", which is the heading alone, before any
    // row of limits.
    EXPECT_EQ("\n\n" + Msg(msg_general::Limits_predefinits) + ":\n", taula.substr(0, taula.find(":\n") + 2));
    EXPECT_NE(std::string::npos, taula.find("  file title  :  254\t  |       flag value  :   24\n"));
    EXPECT_NE(std::string::npos, taula.find("  ref. units  :   65\t  |\n  pos'n error :   19"));
    EXPECT_NE(std::string::npos, taula.find("  value error :   24\t  |       Ciclat ###  :  260\n"));

    // 254 characters is the longest title that is read. One more makes the whole read fail with a
    // single box, rather than cutting the title.
    DocR d = Llegeix(Canvia(LiniesBase(), "file title", "file title  : " + std::string(254, 'T')));
    ASSERT_TRUE(d);
    EXPECT_EQ(254u, strlen(d->file_title));
    KxGravadoraBuida();
    d = Llegeix(Canvia(LiniesBase(), "file title", "file title  : " + std::string(255, 'T')));
    EXPECT_FALSE(d);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        FormataMissatge(msg_general::No_puc_llegir_clau_doc_s, "'file title' (" + Nom("band.doc") + ")") +
            taula,
        Caixes()[0]);
}

// Each case breaks one value and expects a null record and exactly one box whose whole text
// matches, path included. The comparisons are against the base lines: a maximum of 0 lies below
// the minimum of 1, 256 is above what a byte holds, and a max. X of 1000 equals min. X. A row
// count too large for 32 bits gets the same message as a negative one.
TEST_F(RasterDoc, RefusedValues)
{
    const std::string cami = " (" + Nom("band.doc") + ")";
    struct
    {
        std::string clau, linia, caixa;
    } casos[] = {
        {"data type", "data type   : uinteger",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 1, "uinteger") + cami},
        {"data type", "data type   : byte-JPEG",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 1, "byte-JPEG") + cami},
        {"data type", "data type   : RGB24", Msg(msg_general::Tipus_raster_no_suportat) + cami},
        {"file type", "file type   : packet binary",
         FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 2, "packet binary") + cami},
        {"file type", "file type   : packed binary",
         Msg(msg_general::Format_packed_binary_no_suportat) + cami},
        {"columns", "columns     : four", Msg(msg_general::Columns_no_numeric) + cami},
        {"columns", "columns     : 0", Msg(msg_general::Columnes_negatiu_o_0) + cami},
        {"rows", "rows        : -3", Msg(msg_general::Files_negatiu_o_0) + cami},
        {"rows", "rows        : 99999999999", Msg(msg_general::Files_negatiu_o_0) + cami},
        {"unit dist.", "unit dist.  : 0", Msg(msg_general::Unit_dist_negativa_o_zero) + cami},
        {"max. X", "max. X      : 1000", Msg(msg_general::MaxX_menor_igual_MinX_metadades) + cami},
        {"max. Y", "max. Y      : 1990", Msg(msg_general::MaxY_menor_igual_MinY_metadades) + cami},
        {"min. Y", "min. Y      : south",
         FormataMissatge(msg_general::No_puc_llegir_camp_s, "min. Y") + cami},
        {"max. value", "max. value  : 0", Msg(msg_general::ValorMax_menor_ValorMin) + cami},
        {"max. value", "max. value  : 256", Msg(msg_general::ValorMin_ValorMax_fora_rang) + cami},
        {"legend cats", "legend cats : -1", Msg(msg_general::Legend_cats_negatiu) + cami},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.linia);
        KxGravadoraBuida();
        EXPECT_FALSE(Llegeix(Canvia(LiniesBase(), c.clau, c.linia)));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(c.caixa, Caixes()[0]);
    }
    // The boxes of the value checks carry their own caption.
    KxGravadoraBuida();
    EXPECT_FALSE(Llegeix(Canvia(LiniesBase(), "max. value", "max. value  : 0")));
    EXPECT_EQ("KeraXon: Error", KxGravadoraCaixes()[0].titol);
}

TEST_F(RasterDoc, PathExtensions)
{
    // The ".rdc" form differs from the ".doc" one in two ways here: it opens with a "file format"
    // line and its category lines use "code" as key.
    Escriu("band.rdc", "file format : Idrisi Raster A.1\n" +
                           Junta(Canvia(Canvia(LiniesBase(), "category  0", "code      0 : water"),
                                        "category  1", "code      1 : land")));
    // 12 bytes are the 4 x 3 cells of one byte that the documentation describes.
    Escriu("band.rst", std::string(12, '\x01'));
    for (const char *nom : {"band.rdc", "band.rst"})
    {
        DocR d(LlegeixDocRaster(Nom(nom).c_str(), 0));
        ASSERT_TRUE(d) << nom;
        EXPECT_STREQ("land", d->categories[1]);
    }
    EXPECT_FALSE(LlegeixDocRaster(Nom("band.tif").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Extensio_incorrecta_no_obrir), Caixes()[0]);
    KxGravadoraBuida();
    // A documentation file that does not exist gives null without a box. The count of one after
    // both calls shows this, because the box found belongs to the empty path.
    EXPECT_FALSE(LlegeixDocRaster(Nom("absent.img").c_str(), 0));
    EXPECT_FALSE(LlegeixDocRaster("", 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Nom_de_fitxer_buit), Caixes()[0]);
}

// A bit band's rows are padded to whole bytes or packed; the data file's length tells which.
TEST_F(RasterDoc, BitBandAgainstItsDataFile)
{
    // max. X grows along with the columns: 100 m / 10 columns keeps the cells at 10 m, so the
    // question about non-square cells does not appear. The value limits become 0 and 1 to fit a
    // bit.
    auto linies = Canvia(Canvia(Canvia(Canvia(Canvia(LiniesBase(), "data type", "data type   : bit"),
                                              "columns", "columns     : 10"),
                                       "max. X", "max. X      : 1100"),
                                "max. value", "max. value  : 1"),
                         "min. value", "min. value  : 0");
    struct
    {
        size_t bytes;
        bool llegit;
        int8_t codi;
        int32_t bytes_fila;
    } casos[] = {{6, true, 0, 2}, {4, true, TIPUS_DOC_BIT_EMPAQUETAT, 0}, {5, false, 0, 0}, {0, false, 0, 0}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.bytes);
        KxGravadoraBuida();
        Escriu("band.img", std::string(c.bytes, '\0'));
        DocR d = Llegeix(linies);
        EXPECT_EQ(c.llegit, d != nullptr);
        if (d)
        {
            EXPECT_EQ(c.codi, d->type_code);
            EXPECT_EQ(c.bytes_fila, d->row_bytes);
        }
        else
        {
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, "bit") + " (" + Nom("band.doc") + ")",
                      Caixes()[0]);
        }
    }
    fs::remove(dir / "band.img");
    // With no data file there is no length to compare, and the documentation is accepted by
    // itself.
    EXPECT_TRUE(Llegeix(linies));
}

TEST_F(RasterDoc, CategoriesFlagsAndComments)
{
    // No categories: the comment starts right after the count.
    DocR d = Llegeix(Canvia(Canvia(Canvia(LiniesBase(), "legend cats", "legend cats : 0"), "category  0", ""),
                            "category  1", ""));
    ASSERT_TRUE(d);
    // With a count of zero no array exists at all, so code that walks the categories must look at
    // legend_cats or the pointer first.
    EXPECT_EQ(nullptr, d->categories);
    EXPECT_STREQ("comment     : first line of the comment\n", d->comment);

    // A long name is cut with a warning and the next one still read.
    KxGravadoraBuida();
    d = Llegeix(Canvia(LiniesBase(), "category  0", "category  0 : " + std::string(300, 'w')));
    ASSERT_TRUE(d);
    // The 300 characters are cut to 255. The rest of the long line has to be skipped as well,
    // otherwise "land" would not be found as the next category.
    EXPECT_EQ(std::string(255, 'w'), d->categories[0]);
    EXPECT_STREQ("land", d->categories[1]);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Categoria_llegenda_massa_llarga, 0, 256, 255) + " (" +
                  Nom("band.doc") + ")",
              Caixes()[0]);

    // A category line without the blank after its colon is accepted.
    KxGravadoraBuida();
    d = Llegeix(Canvia(LiniesBase(), "category  1", "category  1 :land"));
    ASSERT_TRUE(d);
    EXPECT_STREQ("land", d->categories[1]);
    EXPECT_TRUE(Caixes().empty());

    struct
    {
        const char *valor;
        uint8_t definit;
    } indicadors[] = {{"-32768", 1}, {"1.5e+3", 1}, {" 0", 0}, {"none", 0}, {"1x", 0}, {"", 0}};
    // flag_defined is 1 only when the value is a complete number. A second blank before the
    // number, trailing text as in "1x", a word or nothing gives 0, but the file is still read.
    for (const auto &c : indicadors)
    {
        d = Llegeix(Canvia(LiniesBase(), "flag value", std::string("flag value  : ") + c.valor));
        ASSERT_TRUE(d) << c.valor;
        EXPECT_EQ(c.definit, d->flag_defined) << c.valor;
    }

    // Short comment lines are dropped; "display" lines before the value units are skipped.
    auto linies = LiniesBase();
    // Index 16 is "value units" in the base lines, so both lines land between it and "max. value".
    linies.insert(linies.begin() + 16, {"display min : 1", "display max : 12"});
    linies.push_back("ok");
    linies.push_back("");
    linies.push_back("a longer free line of text");
    d = Llegeix(linies);
    ASSERT_TRUE(d);
    EXPECT_STREQ("metres", d->value_units);
    EXPECT_STREQ("comment     : first line of the comment\na longer free line of text\n", d->comment);
}

// The unit is recognised whatever its letter case or its listed spelling, with \xED as the
// accented i, and is replaced by the library's own T_pixels text.
TEST_F(RasterDoc, PixelUnitsInAnyLanguage)
{
    for (const char *unitat : {"Pixels", "PIXELS", "P\xEDxels", "p\xEDxeles"})
    {
        DocR d = Llegeix(Canvia(LiniesBase(), "ref. units", std::string("ref. units  : ") + unitat));
        ASSERT_TRUE(d) << unitat;
        EXPECT_EQ(Msg(msg_general::T_pixels), d->ref_units) << unitat;
    }
}

TEST_F(RasterDoc, NonSquareCellsAsk)
{
    // 60 m over 3 rows gives cells 20 m high against 10 m wide. The reader then asks: accepting
    // keeps the two sizes, and cancelling discards the record.
    auto linies = Canvia(LiniesBase(), "max. Y", "max. Y      : 2060");
    KxGravadoraResposta(IDOK);
    DocR d = Llegeix(linies);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(20, d->cell_Y);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Mida_pixel_X_Y_Continuar, 8, 10.0, 8, 20.0) + " (" +
                  Nom("band.doc") + ")",
              Caixes()[0]);
    KxGravadoraResposta(IDCANCEL);
    EXPECT_FALSE(Llegeix(linies));
    // A silenced box goes on.
    SENSE_MISSATGES = 1;
    // A non-fatal check, so the global below is put back to 0 even when the read fails.
    EXPECT_TRUE(Llegeix(linies));
    SENSE_MISSATGES = 0;
}

TEST_F(RasterDoc, FilesMadeByGdal)
{
    // The corner and cell size give the extents checked below: 1000 + 4 x 10 = 1040 and 2000 + 3 x
    // 10 = 2030. The last value is negative so that the types can be told apart by their minimum.
    Escriu("a.asc", "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 10\nNODATA_value -9999\n"
                    "1 2 3 4\n5 6 7 8\n9 10 11 -12\n");
    Escriu("v.vrt", "");
    struct
    {
        const char *tipus, *nom;
        int8_t codi;
        double minim;
    } casos[] = {{"Byte", "byte", 1, 1}, {"Int16", "integer", 2, -12}, {"Float32", "real", 4, -12}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.tipus);
        std::string rst = (dir / (std::string(c.tipus) + ".rst")).string();
        // Starts as a failure code, so a command that never sets it cannot pass for a success.
        int codi = -1;
        KxExecutaOrdreProva(
            {"gdal_translate", "-q", "-of", "RST", "-ot", c.tipus, (dir / "a.asc").string(), rst}, &codi);
        ASSERT_EQ(0, codi);
        DocR d(LlegeixDocRaster(W(rst).c_str(), 0));
        ASSERT_TRUE(d);
        EXPECT_STREQ(c.nom, d->data_type);
        EXPECT_EQ(c.codi, d->type_code);
        EXPECT_EQ(4, d->columns);
        EXPECT_EQ(3, d->rows);
        EXPECT_DOUBLE_EQ(1000, d->min_X);
        EXPECT_DOUBLE_EQ(1040, d->max_X);
        EXPECT_DOUBLE_EQ(2000, d->min_Y);
        EXPECT_DOUBLE_EQ(2030, d->max_Y);
        EXPECT_DOUBLE_EQ(10, d->cell_X);
        // A byte cannot hold the grid's -12, so the byte band is expected to start at 1, while the
        // signed types keep -12.
        EXPECT_DOUBLE_EQ(c.minim, d->min_value);
        EXPECT_DOUBLE_EQ(11, d->max_value);
        EXPECT_EQ(0, d->legend_cats);
    }
    // Category names through a virtual raster.
    int codi = -1;
    KxExecutaOrdreProva({"gdal_translate", "-q", "-of", "VRT", "-ot", "Byte", (dir / "a.asc").string(),
                         (dir / "v.vrt").string()},
                        &codi);
    ASSERT_EQ(0, codi);
    std::string vrt = KxLlegeixFitxerProva(dir / "v.vrt");
    // The names go just before the NoDataValue element. If that element were absent, find would
    // return npos and insert would throw.
    vrt.insert(vrt.find("<NoDataValue>"),
               "<CategoryNames><Category>zero</Category><Category>one</Category><Category>two</Category>"
               "</CategoryNames>");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next command opens it.
    std::ofstream(dir / "v.vrt", std::ios::binary) << vrt;
    KxExecutaOrdreProva(
        {"gdal_translate", "-q", "-of", "RST", (dir / "v.vrt").string(), (dir / "cat.rst").string()}, &codi);
    ASSERT_EQ(0, codi);
    DocR d(LlegeixDocRaster(Nom("cat.rdc").c_str(), 0));
    ASSERT_TRUE(d);
    ASSERT_EQ(3, d->legend_cats);
    EXPECT_STREQ("zero", d->categories[0]);
    EXPECT_STREQ("two", d->categories[2]);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RasterDoc, TextsInCodePage850)
{
    // Switches text files to the OEM character set. Both directions of the table are needed: the
    // first is used when writing the record and the second when reading it back.
    JOC_CARAC_TXT_ANSI = 0;
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text = ConverteixTextANSIaOEM;
    TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text = ConverteixOEMaANSI;
    DocR d = Nou();
    ASSERT_EQ(0, EscriuDocRaster(d.get(), Nom("oem.doc").c_str()));
    // Decodes the first line with Python's own cp850 table instead of the library's, so an error
    // made equally in both conversions would still show. The result is printed as cp1252
    // hexadecimal, which keeps the output plain ASCII.
    std::string titol = Python("import sys\n"
                               "t = open(sys.argv[0].replace('script.py', 'oem.doc'), 'rb').read()\n"
                               "l = t.split(b'\\r\\n')[0].decode('cp850')\n"
                               "print(l.encode('cp1252').hex())\n");
    std::string esperat;
    // The bytes are taken as unsigned. A signed \xE0 would be widened to ffffffe0, and the
    // three-byte buffer would keep only "ff" of it.
    for (unsigned char c : std::string("file title  : ") + d->file_title)
    {
        char h[3];
        snprintf(h, sizeof h, "%02x", c);
        esperat += h;
    }
    EXPECT_EQ(esperat + "\n", titol);
    DocR r(LlegeixDocRaster(Nom("oem.doc").c_str(), 0));
    ASSERT_TRUE(r);
    EXPECT_STREQ(d->file_title, r->file_title);
}

TEST_F(RasterDoc, FailedWriteKeepsThePreviousFile)
{
    // The new content must not replace the old until it has been written in full. The failure
    // returns 4, the previous file stays the same, and the directory listing shows that no partial
    // file remains beside it.
    DocR d = Nou();
    Escriu("keep.doc", "previous content\n");
    std::string abans = Llegeix("keep.doc");
    {
        // The full disk lasts for this block only, so the file is read again under normal
        // conditions.
        KxDiscPle ple(64);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(4, EscriuDocRaster(d.get(), Nom("keep.doc").c_str()));
    }
    EXPECT_EQ(abans, Llegeix("keep.doc"));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, Nom("keep.doc")), Caixes().back());
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "keep.doc" || e.path().filename() == "tmp") << e.path();
    // A file type that cannot be written ends with the same code 4 and also leaves the file alone,
    // while an empty path returns 1.
    d->file_type = 7;
    KxGravadoraBuida();
    EXPECT_EQ(4, EscriuDocRaster(d.get(), Nom("keep.doc").c_str()));
    EXPECT_EQ(abans, Llegeix("keep.doc"));
    EXPECT_EQ(1, EscriuDocRaster(d.get(), ""));
}

// Checks the conversion from name to code and sizes, and back. The compressed types in the table
// have a negative cell_bytes with the size of the value, such as -4 for "long-RLE", because their
// cells have no fixed place in the file.
TEST_F(RasterDoc, TypeTable)
{
    DOC_RASTER d{};
    struct
    {
        const char *nom;
        int8_t codi;
        uint8_t bytes_valor;
        int16_t bytes_cella;
    } taula[] = {{"bit", 0, 0, 0},           {"long", 3, 4, 4},          {"uinteger", 5, 2, 2},
                 {"integer-RLE", -2, 2, -2}, {"long-RLE", -3, 4, -4},    {"byte-JPEG", 11, 1, -1},
                 {"real-TIFF", 45, 4, -4},   {"uinteger-ECW", 54, 2, -2}};
    for (const auto &t : taula)
    {
        strcpy(d.data_type, t.nom);
        ASSERT_EQ(0, AssignaTipusDadesDocRaster(&d)) << t.nom;
        EXPECT_EQ(t.codi, d.type_code) << t.nom;
        EXPECT_EQ(t.bytes_valor, d.value_bytes) << t.nom;
        EXPECT_EQ(t.bytes_cella, d.cell_bytes) << t.nom;
        // Emptied so that the name compared below can only come from the reverse conversion. Code
        // 0 is left out, since that conversion refuses it, as the last loop shows.
        d.data_type[0] = '\0';
        if (t.codi != 0)
        {
            EXPECT_EQ(0, DonaNomTipusDadesDocRaster(&d));
            EXPECT_STREQ(t.nom, d.data_type);
        }
    }
    // Names are case-sensitive, so this one is refused. It then stays in data_type through the
    // loop below, showing that a refused code does not touch the text.
    strcpy(d.data_type, "Byte");
    EXPECT_EQ(1, AssignaTipusDadesDocRaster(&d));
    for (int8_t codi : {0, 10, 6, -11})
    {
        d.type_code = codi;
        EXPECT_EQ(1, DonaNomTipusDadesDocRaster(&d));
        EXPECT_STREQ("Byte", d.data_type);
    }
}

TEST_F(RasterDoc, SettersAndCopy)
{
    DOC_RASTER *d = static_cast<DOC_RASTER *>(calloc(1, sizeof(DOC_RASTER)));
    PosaTitolDocRaster(d, std::string(300, 'a').c_str());
    // 251 characters and three dots make 254, the longest title the reader accepts; a title of
    // exactly 254 is kept whole.
    EXPECT_EQ(std::string(251, 'a') + "...", d->file_title);
    PosaTitolDocRaster(d, std::string(254, 'b').c_str());
    EXPECT_EQ(std::string(254, 'b'), d->file_title);

    EXPECT_EQ(1, PosaNomCategoriaDoc(d, "x", -1, 0));
    EXPECT_EQ(0, PosaNomCategoriaDoc(d, "A", 1, 0));
    // Setting index 1 on an empty record raises the count to 2 and leaves index 0 null.
    EXPECT_EQ(2, d->legend_cats);
    EXPECT_EQ(nullptr, d->categories[0]);
    EXPECT_EQ(0, PosaNomCategoriaDoc(d, "B", 1, 1));
    // With a last argument of 1 the new name goes in front of the old one, joined by " / ". Giving
    // the text already held changes nothing, and with 0 the name is replaced.
    EXPECT_STREQ("B / A", d->categories[1]);
    EXPECT_EQ(0, PosaNomCategoriaDoc(d, "B / A", 1, 1));
    EXPECT_STREQ("B / A", d->categories[1]);
    EXPECT_EQ(0, PosaNomCategoriaDoc(d, "C", 1, 0));
    EXPECT_STREQ("C", d->categories[1]);
    EXPECT_EQ(0, PosaNomCategoriaDoc(d, "far", 299, 0));
    EXPECT_EQ(300, d->legend_cats);
    // Growing the array from 2 to 300 entries must carry over the names already set.
    EXPECT_STREQ("C", d->categories[1]);
    EXPECT_STREQ("far", d->categories[299]);

    EXPECT_EQ(0, AfegeixComentariDocRaster(d, std::string(256, 'c').c_str()));
    EXPECT_EQ(0, AfegeixComentariDocRaster(d, "second"));
    // Each call adds a line with its own key, cut to 254 characters in the same way as a title.
    // The line feed goes between lines, not after the last one.
    EXPECT_EQ("comment     : " + std::string(251, 'c') + "...\ncomment     : second", d->comment);

    DOC_RASTER *c = DuplicaDocRaster(d);
    ASSERT_NE(nullptr, c);
    // The copy has its own array and comment. If it shared them, the two releases below would free
    // the same memory twice.
    EXPECT_NE(d->categories, c->categories);
    EXPECT_STREQ("far", c->categories[299]);
    EXPECT_NE(d->comment, c->comment);
    EXPECT_STREQ(d->comment, c->comment);
    AlliberaDocRaster(d);
    AlliberaDocRaster(c);
    AlliberaDocRaster(nullptr);
}
} // namespace
