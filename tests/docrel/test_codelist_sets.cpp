/*
 * Checks the conversions between metadata values and their text forms: topic categories and
 * restrictions kept as bit sets, maintenance frequencies found by name, and ISO 8601 periods. It
 * also checks the comparison of horizontal reference systems. Categories and Presents translate
 * between code numbers and bits, so the cases can be written with codes. Most conversions are
 * tried both ways, reading a text and writing it back, and periods are compared with Python's
 * isodate as well. Message boxes pile up in a shared recorder, which has to be emptied before a
 * test counts them for one input.
 */
#include "helpers/rel_fixture.h"

#include "docrel/codelist_sets.h"
#include "docrel/iso_code_lists.h"
#include "general/messages.h"
#include "messages/general.h"

#include <cmath>
#include <sstream>

using namespace kxrel;

namespace
{
class ConjuntsCodis : public RelTest
{
};

// A null list becomes "(null)", since building a std::string from a null pointer is undefined. A
// missing list then shows up as an ordinary mismatch. The result is also a copy, independent of
// the buffer behind t.
std::string Text(const char *t)
{
    return t ? t : "(null)";
}

CATEGORIES_TEMATIQUES_MD Categories(std::initializer_list<int> codis)
{
    CATEGORIES_TEMATIQUES_MD c;
    // The struct has no defined content before this call, and the |= below needs presencia to
    // start at 0.
    AssignaBitsCodisMD(&c, 0);
    // Code k is kept in bit k - 1, so code 13 sets 1 << 12 = 4096. Code 0 must not be passed: it
    // would shift by -1.
    for (int k : codis)
        c.presencia |= 1u << (k - 1);
    return c;
}

// Codes come out in ascending order whatever order they were set in, so the expected vectors have
// to be ascending too.
std::vector<int> Presents(const CATEGORIES_TEMATIQUES_MD &c)
{
    std::vector<int> v;
    for (int k = 1; k <= N_CATEGORIES_TEMATIQUES_MD; k++)
        if (c.presencia & (1u << (k - 1))) v.push_back(k);
    return v;
}

// A bad item makes the result 1 but does not stop the reading: "4,abc,7" returns 1 and still
// stores 4 and 7. An empty item, as in "3,,6", counts as bad.
TEST_F(ConjuntsCodis, TopicCategoriesAreReadFromCodeLists)
{
    struct Cas
    {
        const char *text;
        int resultat;
        std::vector<int> categories;
    } casos[] = {
        {"4, 7 ,19", 0, {4, 7, 19}},
        {"4,abc,7", 1, {4, 7}},
        {"001,\t013", 0, {1, 13}},
        {"0,5", 1, {5}},
        {"20", 1, {}},
        {"3,,6", 1, {3, 6}},
        {"-2,2", 1, {2}},
    };
    for (const Cas &c : casos)
    {
        // The set starts with codes 1, 2 and 3 and a marker, so a reader that only added bits
        // would be caught. For "20" the result is an empty set, not the old one.
        CATEGORIES_TEMATIQUES_MD set = Categories({1, 2, 3});
        set.origen[0] = 2;
        EXPECT_EQ(c.resultat, LlegeixCategoriesTematiques(c.text, &set)) << c.text;
        EXPECT_EQ(c.categories, Presents(set)) << c.text;
        EXPECT_EQ(0, set.origen[0]) << c.text; // the set was cleared, markers too
    }
    // A missing or blank text, or no set, leaves the set alone.
    CATEGORIES_TEMATIQUES_MD set = Categories({9});
    // The result is 1 here as well, so it does not tell a blank text from one with a bad item;
    // only the set does, being kept here and cleared there.
    EXPECT_EQ(1, LlegeixCategoriesTematiques(" \t", &set));
    EXPECT_EQ(1, LlegeixCategoriesTematiques(nullptr, &set));
    EXPECT_EQ(1, LlegeixCategoriesTematiques("4", nullptr));
    EXPECT_EQ(std::vector<int>{9}, Presents(set));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ConjuntsCodis, TopicCategoriesAreListedAsCodesAndNames)
{
    // The codes are written with three digits, and a null separator means ", ". The variant
    // without a language argument gives English names here.
    CATEGORIES_TEMATIQUES_MD set = Categories({2, 13});
    EXPECT_EQ("002,013", Text(DonaCodisCategoriesTematiques(&set)));
    EXPECT_EQ("Biota, Location", Text(DonaNomsCategoriesTematiques(&set, nullptr)));
    EXPECT_EQ("Biota / Location", Text(DonaNomsCategoriesTematiquesIdioma(&set, IDIOMA_ANGLES, " / ")));
    EXPECT_EQ("Biota; Localitzaci\xF3", Text(DonaNomsCategoriesTematiquesIdioma(&set, IDIOMA_CATALA, "; ")));
    EXPECT_EQ("Biota, Localizaci\xF3n",
              Text(DonaNomsCategoriesTematiquesIdioma(&set, IDIOMA_CASTELLA, nullptr)));
    // A category taken over from a parent is named but not stored.
    set.origen[12] = 3;
    EXPECT_EQ("002", Text(DonaCodisCategoriesTematiques(&set)));
    EXPECT_EQ("Biota, Location", Text(DonaNomsCategoriesTematiques(&set, nullptr)));
    // The same set with a true last argument lists the inherited category too, where the plain
    // code list gave only "002".
    EXPECT_EQ("002,013", Text(DonaLlistaCategoriesTematiques(&set, LLISTA_CODIS_ISO, 0, ",", true)));
    // Now both categories carry a marker. Nothing is left to store, so the result is null although
    // presencia still has two bits.
    set.origen[1] = 1;
    EXPECT_EQ(nullptr, DonaCodisCategoriesTematiques(&set));
    // An empty set, or a mode that does not exist, gives no list: the writer deletes the key.
    CATEGORIES_TEMATIQUES_MD buit = Categories({});
    EXPECT_EQ(nullptr, DonaCodisCategoriesTematiques(&buit));
    EXPECT_EQ(nullptr, DonaNomsCategoriesTematiques(&buit, ", "));
    EXPECT_EQ(nullptr, DonaLlistaCategoriesTematiques(&set, 4, 0, ",", true));
    EXPECT_EQ(nullptr, DonaLlistaCategoriesTematiques(nullptr, 1, 0, ",", true));
    // Read back, the code list gives the same set.
    CATEGORIES_TEMATIQUES_MD tots = Categories({1, 5, 19});
    // Copied at once, because the list functions return a pointer to a buffer of their own.
    std::string codis = DonaCodisCategoriesTematiques(&tots);
    EXPECT_EQ("001,005,019", codis);
    // Left without initial values on purpose: the reader has to clear the set before adding to it.
    CATEGORIES_TEMATIQUES_MD llegit;
    EXPECT_EQ(0, LlegeixCategoriesTematiques(codis.c_str(), &llegit));
    EXPECT_EQ(tots.presencia, llegit.presencia);
}

TEST_F(ConjuntsCodis, RestrictionSets)
{
    // All bits start set, so the first read must replace the value. "1, 8" gives 0x01 + 0x80 =
    // 0x81.
    uint8_t r = 0xFF;
    EXPECT_EQ(0, LlegeixRestriccions("1, 8", &r));
    EXPECT_EQ(0x81, r);
    EXPECT_EQ("001,008", Text(DonaCodisRestriccions(r)));
    EXPECT_EQ("Copyright, Other restrictions", Text(DonaNomsRestriccionsIdioma(r, IDIOMA_ANGLES, nullptr)));
    EXPECT_EQ("Drets d'autor", Text(DonaNomsRestriccionsIdioma(0x01, IDIOMA_CATALA, nullptr)));
    // Code 7 is bit 6, hence 0x40; code 9 would need a ninth bit and is refused.
    EXPECT_EQ(1, LlegeixRestriccions("7,9", &r));
    EXPECT_EQ(0x40, r);
    EXPECT_EQ(1, LlegeixRestriccions("0", &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ(nullptr, DonaCodisRestriccions(0));
    // The two lists have buffers of their own.
    CATEGORIES_TEMATIQUES_MD set = Categories({3});
    // Both pointers are taken before either is compared. With one shared buffer, categories would
    // read "002" by then.
    const char *categories = DonaCodisCategoriesTematiques(&set);
    const char *restriccions = DonaCodisRestriccions(0x02);
    EXPECT_EQ("003", Text(categories));
    EXPECT_EQ("002", Text(restriccions));
}

// Names are accepted in English, Catalan and Spanish, without regard to case, and shortened as in
// "M" or "as". Row 12 means no match, which keeps it apart from row 0, the real answer for
// "Unknown".
TEST_F(ConjuntsCodis, MaintenanceFrequencyByName)
{
    struct Cas
    {
        const char *text;
        uint8_t fila;
    } casos[] = {
        {"monthly", 5},  {"MONTH", 5}, {"M", 5},           {"Mensual", 5}, {"setmanal", 3}, {"semanal", 3},
        {"asNeeded", 9}, {"as", 9},    {"Quan calgui", 9}, {"anual", 8},   {"Unknown", 0},  {"desconegut", 0},
        {"xyz", 12},     {"", 12},     {" \t", 12},        {nullptr, 12},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.fila, CercaFrequenciaMantenimentPerNom(c.text)) << Text(c.text);
}

TEST_F(ConjuntsCodis, SameHorizontalReferenceSystem)
{
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    strcpy(md->SistRefHoritzontal.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    strcpy(md->SistRefHoritzontal.unitats, "m");
    // A copy of the struct, so the changes to s leave md as the reference. It is copied again
    // before later cases, so that only one field differs in each.
    SIST_REF_HORITZONTAL s = md->SistRefHoritzontal;
    strcpy(s.unitats, "M");
    // Units compare without case, "m" against "M", but the identifier below must match in case
    // too.
    EXPECT_EQ(1, EsMateixSistRefHoritzontal(md, &s));
    strcpy(s.HorizontalSystemIdentifier, "utm-31n-etrs89");
    EXPECT_EQ(0, EsMateixSistRefHoritzontal(md, &s));
    s = md->SistRefHoritzontal;
    s.HorizontalSystemDefinition = SIST_REF_LOCAL;
    EXPECT_EQ(0, EsMateixSistRefHoritzontal(md, &s));
    s = md->SistRefHoritzontal;
    strcpy(s.unitats, "ft");
    EXPECT_EQ(0, EsMateixSistRefHoritzontal(md, &s));
    EXPECT_EQ(0, EsMateixSistRefHoritzontal(md, nullptr));
    AlliberaMetaDades(md);
}

std::string TextPeriode(const PERIODE_ISO8601 &p)
{
    char text[64];
    return EscriuPeriodeISO8601(text, sizeof text, &p);
}

TEST_F(ConjuntsCodis, PeriodsAreReadAndWritten)
{
    struct Cas
    {
        const char *text;
        PERIODE_ISO8601 periode;
        // The canonical form: parts that are zero are left out, and a period with none left is
        // "PT0S". Fractional seconds get six decimals, so 1e-10 is written as zero. Hours are not
        // carried over into days: 36 stays "PT36H".
        const char *escrit;
    } casos[] = {
        {"P1Y2M10DT2H30M", {1, 2, 10, 2, 30, 0}, "P1Y2M10DT2H30M"},
        {"PT0S", {0, 0, 0, 0, 0, 0}, "PT0S"},
        {"P1M", {0, 1, 0, 0, 0, 0}, "P1M"},
        {"PT1M", {0, 0, 0, 0, 1, 0}, "PT1M"},
        {" P3D ", {0, 0, 3, 0, 0, 0}, "P3D"},
        {"PT1.5S", {0, 0, 0, 0, 0, 1.5}, "PT1.500000S"},
        {"P2Y3M4DT5H6M7.25S", {2, 3, 4, 5, 6, 7.25}, "P2Y3M4DT5H6M7.250000S"},
        {"PT36H", {0, 0, 0, 36, 0, 0}, "PT36H"},
        {"P1Y6M", {1, 6, 0, 0, 0, 0}, "P1Y6M"},
        {"PT0.0000000001S", {0, 0, 0, 0, 0, 1e-10}, "PT0S"},
    };
    for (const Cas &c : casos)
    {
        PERIODE_ISO8601 *p = LlegeixPeriodeISO8601(c.text);
        ASSERT_NE(nullptr, p) << c.text;
        EXPECT_EQ(c.periode.anys, p->anys) << c.text;
        EXPECT_EQ(c.periode.mesos, p->mesos) << c.text;
        EXPECT_EQ(c.periode.dies, p->dies) << c.text;
        EXPECT_EQ(c.periode.hores, p->hores) << c.text;
        EXPECT_EQ(c.periode.minuts, p->minuts) << c.text;
        EXPECT_DOUBLE_EQ(c.periode.segons, p->segons) << c.text;
        EXPECT_EQ(c.escrit, TextPeriode(*p)) << c.text;
        // What is written reads back as the same period.
        PERIODE_ISO8601 *q = LlegeixPeriodeISO8601(TextPeriode(*p).c_str());
        ASSERT_NE(nullptr, q) << c.text;
        // Texts are compared, not fields: 1e-10 seconds is written "PT0S" and reads back as 0, a
        // different number with the same text.
        EXPECT_EQ(TextPeriode(*p), TextPeriode(*q));
        // The reader returns memory from the C heap, and the caller has to release it with free.
        free(p);
        free(q);
    }
    EXPECT_TRUE(Caixes().empty());
    // A text cut to a small buffer stays terminated.
    char petit[4];
    // Four bytes hold three characters and the terminator, so only "P1Y" fits.
    PERIODE_ISO8601 llarg = {1, 2, 3, 4, 5, 6};
    EXPECT_STREQ("P1Y", EscriuPeriodeISO8601(petit, sizeof petit, &llarg));
}

TEST_F(ConjuntsCodis, WrongPeriodsShowTheDurationMessage)
{
    // The blank in " p1Y" is not what makes it wrong, as " P3D " is read above; the lower-case p
    // is.
    for (const char *text : {"P", "1Y", "PT", "X1Y", " p1Y"})
    {
        // Emptied for each text, so the count of one below belongs to this text alone.
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, LlegeixPeriodeISO8601(text)) << text;
        ASSERT_EQ(1u, Caixes().size()) << text;
        EXPECT_EQ(Msg(msg_general::Format_durada_no_valid), Caixes()[0]);
    }
    // Blank or null input also gives null, but silently: it means no period, not a wrong one.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, LlegeixPeriodeISO8601(""));
    EXPECT_EQ(nullptr, LlegeixPeriodeISO8601("  "));
    EXPECT_EQ(nullptr, LlegeixPeriodeISO8601(nullptr));
    EXPECT_TRUE(Caixes().empty());
}

// Python's isodate reads the same texts, and what we write, as the same durations (weeks are
// not part of the format).
TEST_F(ConjuntsCodis, PeriodsAgreeWithIsodate)
{
    const char *textos[] = {"P1Y2M10DT2H30M", "P1M",   "PT1M",        "P3D",   "PT1.5S", "P2Y3M4DT5H6M7.25S",
                            "PT36H",          "P1Y6M", "P10DT0.125S", "PT90M", "P0D"};
    std::string programa = "import isodate\n"
                           "for t in [";
    // Holds two entries for each text, the original and our rewriting of it, so the 11 texts make
    // 22 entries.
    std::vector<std::string> entrades;
    for (const char *t : textos)
    {
        PERIODE_ISO8601 *p = LlegeixPeriodeISO8601(t);
        ASSERT_NE(nullptr, p) << t;
        entrades.push_back(t);
        entrades.push_back(TextPeriode(*p));
        free(p);
    }
    for (const std::string &e : entrades)
        programa += "'" + e + "',";
    // isodate returns an object with years, months and tdelta when the period has years or months,
    // and a plain timedelta otherwise; the getattr defaults and the hasattr test cover both. repr
    // keeps the full precision of the seconds.
    programa += "]:\n"
                "    d = isodate.parse_duration(t)\n"
                "    y = getattr(d, 'years', 0); m = getattr(d, 'months', 0)\n"
                "    td = d.tdelta if hasattr(d, 'tdelta') else d\n"
                "    print(t, int(y), int(m), repr(td.total_seconds()))\n";
    int codi = -1;
    std::string sortida = Python(programa, &codi);
    ASSERT_EQ(0, codi) << sortida;
    std::istringstream linies(sortida);
    // Python prints one line per entry in the same order. The texts contain no blanks, so >> can
    // split each line into its four fields.
    for (const std::string &e : entrades)
    {
        std::string text;
        int anys, mesos;
        double segons;
        ASSERT_TRUE(static_cast<bool>(linies >> text >> anys >> mesos >> segons)) << sortida;
        EXPECT_EQ(e, text);
        PERIODE_ISO8601 *p = LlegeixPeriodeISO8601(e.c_str());
        ASSERT_NE(nullptr, p) << e;
        EXPECT_EQ(anys, p->anys) << e;
        EXPECT_EQ(mesos, p->mesos) << e;
        // Years and months have no fixed length and are compared apart; the rest is added up in
        // seconds. "P10DT0.125S" gives 10 * 86400 + 0.125 = 864000.125.
        double nostres = p->dies * 86400.0 + p->hores * 3600.0 + p->minuts * 60.0 + p->segons;
        EXPECT_NEAR(segons, nostres, 1e-9) << e;
        free(p);
    }
}
} // namespace
