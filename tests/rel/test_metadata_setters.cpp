// The setters of a record: band NODATA clamped and printed per data type, the NODATA an image
// band takes by default, the horizontal reference system from a name, the list of cycled polygon
// files, whether an identification holds anything, and new identifiers of copies.
#include "rel/md_keys_fixture.h"

#include "general/number_texts.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_setters.h"

#include <cstdlib>

using namespace kxrel;

namespace
{
// Fixture for the setters: UnaBanda must run before Text or any use of banda, because the band
// exists only once that call has made the table.
class SettersMDTest : public MDClausTest
{
  protected:
    // Points into the record's own band table, so it is not released here; it stays null until the
    // first UnaBanda of a test.
    BANDA_RASTER *banda = nullptr;

    // The record becomes a raster of one band of the given data type.
    void UnaBanda(int8_t codi)
    {
        // The table is made only once per test. Later calls just swap the data type, so the NODATA
        // left by an earlier call survives into the next one, and some tests build on that.
        if (md->TaulaBD.tipus != TAULA_BD_BANDES)
        {
            CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
            ASSERT_NE(nullptr, c);
            c->bandes = CreaBandes(1);
            ASSERT_NE(nullptr, c->bandes);
            c->n_bandes = 1;
            banda = &c->bandes[0];
        }
        const TIPUS_DADA_RASTER *tipus = nullptr;
        ASSERT_EQ(1, DonaTipusDadaDeCodi(&tipus, codi)) << int(codi);
        banda->TipusCompressio = tipus;
    }
    // A std::string can't be built from a null pointer, so a band without a NODATA text shows up
    // as "(null)" in comparisons and failure messages.
    std::string Text() const { return banda->TextNODATA ? banda->TextNODATA : "(null)"; }
};

TEST_F(SettersMDTest, NoDataValuesAreClampedAndPrintedPerType)
{
    // valor goes in, and desat and text are what the band must hold afterwards. With code 1, 300
    // is cut to 255; with code 2, 40000 is cut to 32767, while -40000 under code -2 stops at
    // -32768. Codes 4, -4 and 42 print nine significant digits and stop at the largest single
    // precision value; 8, -8 and 85 print seventeen and let 1e40 through.
    struct CAS
    {
        int8_t codi;
        double valor;
        double desat;
        const char *text;
    } casos[] = {
        {0, 2.5, 1, "1"},
        {10, -3, 0, "0"},
        {1, 300, 255, "255"},
        {-1, -1, 0, "0"},
        {14, 1000, 255, "255"},
        {2, 40000, 32767, "32767"},
        {-2, -40000, -32768, "-32768"},
        {25, 12, 12, "12"},
        {3, -3e9, -2147483648.0, "-2147483648"},
        {35, 3e9, 2147483647.0, "2147483647"},
        {5, -5, 0, "0"},
        {-5, 70000, 65535, "65535"},
        {4, 1e40, 3.4028234663852886e+38, "3.40282347E+38"},
        {-4, -1e40, -3.4028234663852886e+38, "-3.40282347E+38"},
        {42, 0.1, 0.1, "0.100000000"},
        {8, 1e300, 1e300, "1.0000000000000001E+300"},
        {-8, -0.1, -0.1, "-0.10000000000000001"},
        {85, 1e40, 1e40, "1.0000000000000000E+40"},
    };
    for (const CAS &c : casos)
    {
        UnaBanda(c.codi);
        ASSERT_EQ(0, AssignaNoDataBanda(md, 0, 1, c.valor, "missing")) << int(c.codi);
        EXPECT_EQ(1, banda->TeNODATA);
        // Exact comparison is right here, since the clamped limits are written as doubles with all
        // their digits.
        EXPECT_EQ(c.desat, banda->ValorNODATA) << int(c.codi);
        EXPECT_EQ(c.text, Text()) << int(c.codi);
        EXPECT_STREQ("missing", banda->NODATADef);
    }
    // Without the flag the band has no NODATA left.
    ASSERT_EQ(0, AssignaNoDataBanda(md, 0, 0, 7, "x"));
    EXPECT_EQ(0, banda->TeNODATA);
    // The text goes back to null, whereas the description becomes an empty string; the 7 and the
    // "x" passed along are not stored.
    EXPECT_EQ(nullptr, banda->TextNODATA);
    EXPECT_STREQ("", banda->NODATADef);
    // No band 1, and no band set at all.
    EXPECT_EQ(1, AssignaNoDataBanda(md, 1, 1, 7, nullptr));
    // The refused band index is reported by the return value alone, with no message box.
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(SettersMDTest, ATypeWithoutNoDataKeepsTheGivenFlagAndItsOldValue)
{
    // Leaves a complete NODATA of 9 with the description "old" on the band, which the change of
    // type on the next UnaBanda does not touch.
    UnaBanda(1);
    ASSERT_EQ(0, AssignaNoDataBanda(md, 0, 1, 9, "old"));
    UnaBanda(20); // four bits
    KxGravadoraBuida();
    // The call fails with 1 and a message box, and neither the 5 nor "new" reaches the band.
    EXPECT_EQ(1, AssignaNoDataBanda(md, 0, 1, 5, "new"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Cas_no_previst)}, Caixes());
    EXPECT_EQ(1, banda->TeNODATA);
    EXPECT_EQ(9, banda->ValorNODATA);
    EXPECT_EQ("9", Text());
    EXPECT_STREQ("old", banda->NODATADef);

    // From a text the band loses its NODATA instead.
    KxGravadoraBuida();
    EXPECT_EQ(1, AssignaNoDataBandaDeText(md, 0, 1, "5", "new"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Cas_no_previst)}, Caixes());
    EXPECT_EQ(0, banda->TeNODATA);
    EXPECT_EQ(0, banda->ValorNODATA);
    EXPECT_EQ(nullptr, banda->TextNODATA);
    EXPECT_STREQ("", banda->NODATADef);
}

TEST_F(SettersMDTest, NoDataFromATextTable)
{
    // resultat 2 means the text could not be read as a number, and the band then ends without
    // NODATA. "NaN" is accepted in either case: code 1 stores 255 and keeps the text as given,
    // while codes 8 and 4 store the largest single precision value and print it with seventeen or
    // nine digits. "300" under code 1 is stored as 255 but its text stays "300".
    struct CAS
    {
        int8_t codi;
        const char *text;
        int resultat;
        uint8_t te;
        double valor;
        const char *desat;
    } casos[] = {
        {1, "NaN", 0, 1, 255, "NaN"},
        {1, "nan", 0, 1, 255, "nan"},
        {8, "NaN", 0, 1, 3.4028234663852886e+38, "3.4028234663852886E+38"},
        {4, "NAN", 0, 1, 3.4028234663852886e+38, "3.40282347E+38"},
        {4, "12.5", 0, 1, 12.5, "12.5"},
        // A text that reads as a number is kept as the user wrote it.
        {1, "300", 0, 1, 255, "300"},
        {2, " -7", 0, 1, -7, " -7"},
        {1, "abc", 2, 0, 0, "(null)"},
        {1, nullptr, 2, 0, 0, "(null)"},
    };
    for (const CAS &c : casos)
    {
        UnaBanda(c.codi);
        // Gives the band a NODATA first, so that the rows with an unreadable text show it being
        // removed and not merely never set.
        ASSERT_EQ(0, AssignaNoDataBanda(md, 0, 1, 0, "before"));
        const std::string que = std::to_string(c.codi) + " " + (c.text ? c.text : "null");
        EXPECT_EQ(c.resultat, AssignaNoDataBandaDeText(md, 0, 1, c.text, "after")) << que;
        EXPECT_EQ(c.te, banda->TeNODATA) << que;
        // valor means something only when the band keeps a NODATA; the zeros in the failing rows
        // are fillers.
        if (c.te)
        {
            EXPECT_EQ(c.valor, banda->ValorNODATA) << que;
        }
        EXPECT_EQ(c.desat, Text()) << que;
        EXPECT_STREQ(c.te ? "after" : "", banda->NODATADef) << que;
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(SettersMDTest, DefaultNoDataOfEachType)
{
    // The expected texts of the two real types come from the number formatters, with 9 and 17
    // significant digits. The float literal is widened to double first, so its single precision
    // rounding is part of the expected text.
    char real[32], doble[32];
    FormataDouble9Xifres(real, static_cast<double>(-5.3e37f));
    FormataDoubleXifresSignificatives(doble, 17, -2.9e+301);
    // The integer types take the top of their range, such as 32767 for code 2 and 65535 for code
    // 52. The real types take a large negative number that is not the limit of the type.
    struct CAS
    {
        int8_t codi;
        double valor;
        std::string text;
    } casos[] = {
        {0, 1, "1"},          {-1, 255, "255"},       {12, 255, "255"},
        {2, 32767, "32767"},  {52, 65535, "65535"},   {-3, 2147483647.0, "2147483647"},
        {44, -5.3e37f, real}, {-8, -2.9e+301, doble},
    };
    // Starts on the heap because the function receives the address of the pointer and may replace
    // the string; the test frees whatever it holds at the end.
    char *text = strdup("previous");
    for (const CAS &c : casos)
    {
        double v = 0;
        ASSERT_EQ(0, DonaNoDataMaximTipus(c.codi, &v, &text)) << int(c.codi);
        EXPECT_EQ(c.valor, v) << int(c.codi);
        EXPECT_EQ(c.text, text) << int(c.codi);
    }
    // Codes with no default fail with 1 and must leave the caller's value alone, which the planted
    // 42 shows.
    for (int8_t codi : {20, -20, 127, 30, 6})
    {
        double v = 42;
        EXPECT_EQ(1, DonaNoDataMaximTipus(codi, &v, &text)) << int(codi);
        EXPECT_EQ(42, v);
    }
    // The text is still that of the last successful row, code -8, so the failed calls did not
    // change it either.
    EXPECT_STREQ(doble, text);
    free(text);
}

TEST_F(SettersMDTest, ReferenceSystemFromAName)
{
    // "before" in unitats means that the setter leaves the units as they were; only the
    // cartographic name brings its own. The graphic system is recognised by its name and leaves
    // the identifier empty, while an unknown name becomes a local system that keeps the name.
    struct CAS
    {
        const char *nom;
        uint8_t definicio;
        const char *id;
        const char *unitats;
    } casos[] = {
        {"UTM-31N-ETRS89", SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "m"},
        {"plane", SIST_REF_LOCAL, "plane", "before"},
        {"NoSuchSystem", SIST_REF_LOCAL, "NoSuchSystem", "before"},
        {"Grafic-KeraXon", SIST_REF_GRAFIC, "", "before"},
    };
    for (const CAS &c : casos)
    {
        SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
        // The same record serves all the rows, so the units and the distortion factor are planted
        // again before each call.
        strcpy(s.unitats, "before");
        s.FactorDistorsio = 0.5;
        AssignaSistRefMD(md, c.nom);
        EXPECT_EQ(c.definicio, s.HorizontalSystemDefinition) << c.nom;
        EXPECT_STREQ(c.id, s.HorizontalSystemIdentifier) << c.nom;
        EXPECT_STREQ(c.unitats, s.unitats) << c.nom;
        // unitatsY is looked at only for the cartographic row.
        EXPECT_STREQ(c.unitats, c.definicio == SIST_REF_CARTOGRAFIC ? s.unitatsY : c.unitats) << c.nom;
        EXPECT_EQ(c.definicio == SIST_REF_CARTOGRAFIC ? 1.0 : 0.5, s.FactorDistorsio) << c.nom;
    }
    AssignaUnitatsVerticalsMD(md, "m");
    EXPECT_STREQ("m", md->SistRefVertical.unitats);
}

TEST_F(SettersMDTest, CycledPolygonEntriesAreRemoved)
{
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    // Replaces the list with a fresh heap block, since EsborraCiclatMD works on the record's own
    // list and leaves it null once empty. The reference capture makes the changes land in the
    // record.
    auto Omple = [&a](std::initializer_list<const char *> noms)
    {
        free(a.Ciclat);
        a.Ciclat = static_cast<char(*)[MIDA_CAMI]>(calloc(noms.size(), MIDA_CAMI));
        a.nCiclat = 0;
        for (const char *n : noms)
            strcpy(a.Ciclat[a.nCiclat++], n);
    };
    Omple({"a.pol"});
    EXPECT_EQ(0, EsborraCiclatMD(md, 0));
    EXPECT_EQ(0u, a.nCiclat);
    EXPECT_EQ(nullptr, a.Ciclat);
    // Removing from an empty list is accepted and returns 0.
    EXPECT_EQ(0, EsborraCiclatMD(md, 0));

    Omple({"a.pol", "b.pol", "c.pol"});
    // With three entries the valid indexes are 0 to 2. Both 3 and -2 are ignored, still returning
    // 0, so the result does not tell whether something was removed.
    EXPECT_EQ(0, EsborraCiclatMD(md, 3));
    EXPECT_EQ(0, EsborraCiclatMD(md, -2));
    EXPECT_EQ(3u, a.nCiclat);
    // Taking out the middle entry moves "c.pol" down to index 1, which leaves no gap.
    EXPECT_EQ(0, EsborraCiclatMD(md, 1));
    ASSERT_EQ(2u, a.nCiclat);
    EXPECT_STREQ("a.pol", a.Ciclat[0]);
    EXPECT_STREQ("c.pol", a.Ciclat[1]);
    // An index of -1 empties the whole list.
    EXPECT_EQ(0, EsborraCiclatMD(md, -1));
    EXPECT_EQ(0u, a.nCiclat);
    EXPECT_EQ(nullptr, a.Ciclat);
}

TEST_F(SettersMDTest, WhetherAnIdentificationHoldsAnything)
{
    using CANVI = void (*)(IDENTIFICACIO_MD *);
    // idioma picks the title slot to look at: a title in slot 2 counts when 2 is asked for, not
    // when 0 is, and 7 looks in every slot. Category 19 is bit 18 because the bits count from
    // zero, and an origin without its category does not count as content.
    struct CAS
    {
        const char *que;
        CANVI canvi;
        int idioma;
        int esperat;
    } casos[] = {
        {"empty", [](IDENTIFICACIO_MD *) {}, -1, 0},
        {"blank code", [](IDENTIFICACIO_MD *i) { strcpy(i->codi.code, "  "); }, -1, 0},
        {"codeSpace", [](IDENTIFICACIO_MD *i) { strcpy(i->codi.codeSpace, "ICGC"); }, -1, 1},
        {"title in slot 2 asked for slot 2", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[2], "Roads"); },
         2, 1},
        {"title in slot 2 asked for slot 0", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[2], "Roads"); },
         0, 0},
        {"title in slot 2 asked for any", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[2], "Roads"); }, 7,
         1},
        {"topic category 19", [](IDENTIFICACIO_MD *i) { i->topicCategory.presencia = 1u << 18; }, -1, 1},
        {"origin marker only", [](IDENTIFICACIO_MD *i) { i->topicCategory.origen[2] = 3; }, -1, 0},
    };
    for (const CAS &c : casos)
    {
        IDENTIFICACIO_MD id;
        // All bytes zero is the empty identification, and starting from it in every row keeps one
        // change from reaching the next.
        memset(&id, 0, sizeof id);
        c.canvi(&id);
        EXPECT_EQ(c.esperat, TeIdentificacioMD(&id, c.idioma)) << c.que;
    }
    EXPECT_EQ(0, TeIdentificacioMD(nullptr, 0));

    IDENTIFICACIO_MD id;
    memset(&id, 0, sizeof id);
    AGREGACIO_MD ag;
    memset(&ag, 0, sizeof ag);
    // The aggregation lives on the stack and is only linked in. An entry whose fields are all zero
    // is not content, even though the count is 1.
    id.Agregacions = &ag;
    id.nAgregacions = 1;
    EXPECT_EQ(0, TeIdentificacioMD(&id, -1));
    ag.initiativeType = 4;
    EXPECT_EQ(1, TeIdentificacioMD(&id, -1));
    IDIOMA_MD llengua = {"cat", 0};
    // Clears the aggregation as well, so that the language list alone must give the 1.
    memset(&id, 0, sizeof id);
    id.language = &llengua;
    id.nLanguage = 1;
    EXPECT_EQ(1, TeIdentificacioMD(&id, -1));
}

TEST_F(SettersMDTest, ACopyReplacesOnlyTheMadeSuffixOfItsIdentifier)
{
    // tronc is the part the copy keeps. Only an underscore followed by exactly five digits at the
    // end is a made suffix: "layer_12345" keeps "layer_", but "ab_1234" has four digits, so it is
    // kept whole and gets a new underscore.
    struct CAS
    {
        const char *id;
        const char *tronc;
    } casos[] = {
        {"layer_12345", "layer_"},
        {"_12345", "_"},
        {"", "_"},
        {"abc", "abc_"},
        {"ab_1234", "ab_1234_"},
        {"roads_1234x", "roads_1234x_"},
        {"roads-12345", "roads-12345_"},
        {"a_b_00001", "a_b_"},
    };
    for (const CAS &c : casos)
    {
        strcpy(md->FileIdentifier, c.id);
        METADADES_CAPA *copia = DuplicaMetaDades(md, 0);
        ASSERT_NE(nullptr, copia) << c.id;
        const std::string nou = copia->FileIdentifier, tronc = c.tronc;
        // Five digits follow the kept part: "layer_" has 6 characters, so the new identifier has
        // 11. The size is checked first because substr would throw if the identifier were shorter
        // than the search position.
        ASSERT_EQ(tronc.size() + 5, nou.size()) << c.id << " -> " << nou;
        EXPECT_EQ(tronc, nou.substr(0, tronc.size())) << c.id;
        EXPECT_EQ(std::string::npos, nou.find_first_not_of("0123456789", tronc.size())) << nou;
        AlliberaMetaDades(copia);
    }
}
} // namespace
