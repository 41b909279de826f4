/*
 * Checks the quality tree in memory, where parameters hold indicators and indicators hold
 * measures, together with the predefined names it recognises and the multilingual texts used as
 * names and as INI values. Many tests fill the fixture's tree through Afegeix, apply one operation
 * such as deleting, merging, comparing or copying, and then look at counts, names and origin
 * bytes; others work on table rows or single texts. The fixture's tree is released in TearDown,
 * and a second tree by the test that fills it. Predefined names are matched by their text in the
 * current language, so tests fetch them with Msg.
 */
#include "helpers/rel_fixture.h"

#include "general/multilingual_values.h"
#include "docrel/quality_table.h"
#include "docrel/quality_trees.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;
using namespace msg_general;

namespace
{
class Qualitat : public RelTest
{
  protected:
    ARBRE_QUALITAT arbre{};
    void TearDown() override
    {
        AlliberaArbreQualitat(&arbre);
        RelTest::TearDown();
    }
    // The English texts of the predefined names, as a user would type them.
    static std::string P() { return Msg(ExactitudPosicional); }
    static std::string I() { return Msg(ExactitudHoritzontalAbsoluta); }
    static std::string M() { return Msg(T_RMS); }

    // Passes the one origin as both the measure's and the value's origin, so a test can tell from
    // the result which of the two was stored. Value and units go through as pointers, which lets a
    // test hand over null.
    int Afegeix(ARBRE_QUALITAT *a, const std::string &p, const std::string &i, const std::string &m,
                char tipus, const char *valor, const char *unitats, uint8_t origen = 0, bool copia = false)
    {
        return AfegeixMesuraQualitat(a, p.c_str(), i.c_str(), m.c_str(), tipus, valor, unitats, origen,
                                     origen, copia);
    }
};

// Gives readable text for each type of name: a message in the current language, a key as the text
// of the message it names, and an own text as it is.
std::string Text(const TEXT_MULTILINGUE &t)
{
    return CopiaTextValorMultilingue(&t);
}
} // namespace

TEST_F(Qualitat, PredefinedNamesAreKeptAsMessagesAndFollowTheLanguage)
{
    // Typed in other capitals, the English text is still message 6000.
    std::string p = P();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char &c : p)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(0, Afegeix(&arbre, p, I(), M(), 'F', "1.5", "m"));
    ASSERT_EQ(1u, arbre.nParametres);
    const PARAMETRE_QUALITAT &par = arbre.parametre[0];
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, par.nom.tipus);
    EXPECT_EQ(ExactitudPosicional, par.nom.numero);
    EXPECT_EQ(ExactitudHoritzontalAbsoluta, par.indicador[0].nom.numero);
    EXPECT_EQ(T_RMS, par.indicador[0].mesura[0].nom.numero);
    EXPECT_EQ("Positional accuracy", Text(par.nom));

    // The tree stores message numbers and not texts, so a change of language alone changes what
    // the names read as; nothing in the tree is rebuilt.
    ASSERT_EQ(0, CanviaIdiomaStb(IDIOMA_CATALA));
    EXPECT_EQ("Exactitud posicional", Text(par.nom));
    EXPECT_STREQ("Exactitud posicional", TextDeValorMultilingue(&par.nom));
    // The value is found by the names of the new language.
    EXPECT_STREQ("1.5", DonaValorMesuraQualitat(&arbre, "exactitud posicional",
                                                "Exactitud horitzontal absoluta", "RMS"));
    // The English names no longer match once Catalan is current. A search that finds nothing gives
    // an empty string, not null.
    EXPECT_STREQ(
        "", DonaValorMesuraQualitat(&arbre, "Positional accuracy", "Absolute horizontal accuracy", "RMS"));
}

TEST_F(Qualitat, NamesOutsideThePredefinedRowsAreOwnTexts)
{
    // "RMS" is message 6009, but not under an indicator that no row holds.
    ASSERT_EQ(0, Afegeix(&arbre, P(), "My indicator", M(), 'F', "2", "m"));
    const INDICADOR_QUALITAT &ind = arbre.parametre[0].indicador[0];
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, arbre.parametre[0].nom.tipus);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, ind.nom.tipus);
    EXPECT_STREQ("My indicator", ind.nom.text);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, ind.mesura[0].nom.tipus);
    EXPECT_STREQ("RMS", ind.mesura[0].nom.text);
    // A measure of a row that belongs to another indicator is an own text too.
    ASSERT_EQ(0, Afegeix(&arbre, Msg(Completesa), Msg(T_Omissio), Msg(ErrorComissio), 'F', "1", "%"));
    // Parameter and indicator match the table and stay messages. Only the measure falls back to
    // its text, so one branch can mix both types of name.
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, arbre.parametre[1].indicador[0].nom.tipus);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, arbre.parametre[1].indicador[0].mesura[0].nom.tipus);
}

TEST_F(Qualitat, OriginBytesFollowChangesAndCopies)
{
    // The rows run in order on one and the same measure, each starting from what the row before
    // left, so their order matters.
    struct Cas
    {
        const char *descripcio;
        char tipus;
        const char *valor;
        const char *unitats;
        uint8_t origen;
        bool copia;
        // Row 1 creates the measure with 3 and 3. Row 2 changes nothing, as "?" and "unknown" are
        // equivalent, so the value's origin becomes 0 and the 5 is dropped. Rows 3 to 5 change
        // value, type or units and store 5, 4 and 6 there; null units count as different from
        // "unknown". The measure's own origin stays 3 until row 6, where the copy flag overwrites
        // both with 7.
        uint8_t origen_esperat, origen_valor_esperat;
    } casos[] = {
        {"new measure", 'F', "1", "?", 3, false, 3, 3},
        {"same value, equivalent units", 'F', "1", "unknown", 5, false, 3, 0},
        {"value changes", 'F', "2", "unknown", 5, false, 3, 5},
        {"type changes", 'N', "2", "unknown", 4, false, 3, 4},
        {"null units against unknown", 'N', "2", nullptr, 6, false, 3, 6},
        {"copy sets both", 'N', "2", "", 7, true, 7, 7},
    };
    for (const Cas &c : casos)
    {
        ASSERT_EQ(0, Afegeix(&arbre, P(), I(), M(), c.tipus, c.valor, c.unitats, c.origen, c.copia))
            << c.descripcio;
        const MESURA_QUALITAT &m = arbre.parametre[0].indicador[0].mesura[0];
        // Adding under names that already exist updates that measure instead of appending a second
        // one.
        EXPECT_EQ(1u, arbre.parametre[0].indicador[0].nMesures) << c.descripcio;
        EXPECT_EQ(c.origen_esperat, m.origen) << c.descripcio;
        EXPECT_EQ(c.origen_valor_esperat, m.OrigenValor) << c.descripcio;
    }
}

TEST_F(Qualitat, LongValuesAndUnitsAreCut)
{
    std::string valor(600, 'v'), unitats(80, 'u');
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m", 'C', valor.c_str(), unitats.c_str()));
    const MESURA_QUALITAT &m = arbre.parametre[0].indicador[0].mesura[0];
    // A value keeps 511 characters and units keep 65, so 89 and 15 are lost from the ends here.
    // The call still returns 0, so a caller gets no sign of the cut.
    EXPECT_EQ(valor.substr(0, 511), m.valor);
    EXPECT_EQ(unitats.substr(0, 65), m.unitats);
}

TEST_F(Qualitat, DeletingAMeasureTakesTheLevelsItLeavesEmpty)
{
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m1", 'C', "a", nullptr));
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m2", 'C', "b", nullptr));
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m3", 'C', "c", nullptr));
    ASSERT_EQ(0, Afegeix(&arbre, "p", "j", "n", 'C', "d", nullptr));
    ASSERT_EQ(0, Afegeix(&arbre, "q", "k", "o", 'C', "e", nullptr));

    // The indices are passed by address because a deletion may move them. The call returns 0 when
    // the measure is gone and others remain, 1 when the tree is now empty, and 2 when nothing was
    // deleted. Index 5 of three measures gives 2 and leaves the count at 3.
    uint32_t p = 0, i = 0, m = 5;
    EXPECT_EQ(2, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    EXPECT_EQ(3u, arbre.parametre[0].indicador[0].nMesures);
    // The last of three measures: the measure index goes one lower.
    m = 2;
    EXPECT_EQ(0, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    EXPECT_EQ(1u, m);
    // A middle one: the later ones move down.
    m = 0;
    EXPECT_EQ(0, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    EXPECT_EQ("m2", Text(arbre.parametre[0].indicador[0].mesura[0].nom));
    // The only measure of the first indicator: the indicator goes and the next moves down.
    EXPECT_EQ(0, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    ASSERT_EQ(1u, arbre.parametre[0].nIndicadors);
    EXPECT_EQ("j", Text(arbre.parametre[0].indicador[0].nom));
    // The only measure of the first parameter: the parameter goes.
    EXPECT_EQ(0, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    ASSERT_EQ(1u, arbre.nParametres);
    EXPECT_EQ("q", Text(arbre.parametre[0].nom));
    // The last measure of the tree empties it.
    p = i = m = 0;
    // Result 1 tells the caller that no measure is left to show. The array pointer is null again
    // and the three indices are 0, so the tree can be filled anew.
    EXPECT_EQ(1, EsborraMesuraQualitat(&arbre, &p, &i, &m));
    EXPECT_EQ(0u, arbre.nParametres);
    EXPECT_EQ(nullptr, arbre.parametre);
    EXPECT_EQ(0u, p + i + m);
}

TEST_F(Qualitat, MergingKeepsTheLargerValue)
{
    // Measures are paired by name. The pairs cover a larger value in the second tree, a larger one
    // in the first, whole numbers, and units that do not match.
    ARBRE_QUALITAT segon{};
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), M(), 'F', "1.25", "m"));
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), Msg(T_RMS_X), 'F', "3", "m"));
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), Msg(ErrorMaxim90Punts), 'N', "4", "m"));
    ASSERT_EQ(0, Afegeix(&segon, P(), I(), M(), 'F', "2.5", "m"));
    ASSERT_EQ(0, Afegeix(&segon, P(), I(), Msg(T_RMS_X), 'F', "2.5", "m"));
    ASSERT_EQ(0, Afegeix(&segon, P(), I(), Msg(ErrorMaxim90Punts), 'N', "7", "m"));
    // Units that are not equivalent: the measure of that name takes the second tree's values.
    ASSERT_EQ(0, Afegeix(&segon, P(), I(), Msg(T_RMS_Y), 'F', "9", "km"));
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), Msg(T_RMS_Y), 'F', "1", "m"));
    // A parameter that the first tree lacks is not carried over.
    ASSERT_EQ(0, Afegeix(&segon, Msg(Completesa), Msg(T_Omissio), Msg(ErrorOmissio), 'F', "5", "%"));

    EXPECT_EQ(0, FusionaArbresQualitat(&arbre, &segon));
    // A larger F value from the second tree is written anew with six decimals: 2.5 becomes
    // "2.500000". Where the first tree's value is larger its text stays untouched, so 3 against
    // 2.5 remains "3".
    EXPECT_STREQ("2.500000", DonaValorMesuraQualitat(&arbre, P().c_str(), I().c_str(), M().c_str()));
    EXPECT_STREQ("3", DonaValorMesuraQualitat(&arbre, P().c_str(), I().c_str(), Msg(T_RMS_X).c_str()));
    EXPECT_STREQ("7",
                 DonaValorMesuraQualitat(&arbre, P().c_str(), I().c_str(), Msg(ErrorMaxim90Punts).c_str()));
    // With km against m the numbers are not compared; the second tree's value replaces the first
    // one and keeps its text, hence "9" without decimals.
    EXPECT_STREQ("9", DonaValorMesuraQualitat(&arbre, P().c_str(), I().c_str(), Msg(T_RMS_Y).c_str()));
    EXPECT_EQ(1u, arbre.nParametres);
    AlliberaArbreQualitat(&segon);
}

TEST_F(Qualitat, ComparisonOfTrees)
{
    ARBRE_QUALITAT b{};
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), M(), 'F', "1.0", "m"));
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m", 'C', "Text", "?"));
    // The same measures in another order, names in other capitals.
    ASSERT_EQ(0, Afegeix(&b, "P", "I", "M", 'C', "Text", "?"));
    ASSERT_EQ(0, Afegeix(&b, P(), I(), M(), 'F', "1.000001", "m"));
    // The pairs are matched by name and not by position, and F values by number: 1.0 and 1.000001
    // differ by a millionth and count as equal. Both directions are tried because the walk over
    // one tree could miss measures that only the other has.
    EXPECT_EQ(1, SonIgualsQualitats(&arbre, &b));
    EXPECT_EQ(1, SonIgualsQualitats(&b, &arbre));

    // Each row overwrites the same measure of b, so the other measure keeps matching. A difference
    // of 0.00001 is too much and 0.0000001 is not. Another type fails even for the same number,
    // the case of the units counts, and "x" does not equal a number.
    struct Cas
    {
        char tipus;
        const char *valor;
        const char *unitats;
        int iguals;
    } casos[] = {
        {'F', "1.00001", "m", 0}, {'F', "1.0000001", "m", 1}, {'N', "1", "m", 0},
        {'F', "1", "M", 0},       {'F', "x", "m", 0},
    };
    for (const Cas &c : casos)
    {
        ASSERT_EQ(0, Afegeix(&b, P(), I(), M(), c.tipus, c.valor, c.unitats));
        EXPECT_EQ(c.iguals, SonIgualsQualitats(&arbre, &b)) << c.tipus << " " << c.valor << " " << c.unitats;
    }
    AlliberaArbreQualitat(&b);
    // Releasing b left it empty, so it differs from a tree with measures, while two empty trees
    // are equal.
    EXPECT_EQ(0, SonIgualsQualitats(&arbre, &b));
    EXPECT_EQ(1, SonIgualsQualitats(&b, &b));
}

TEST_F(Qualitat, AddingATreeCopiesEveryMeasureWithItsOrigins)
{
    ARBRE_QUALITAT copia{};
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), M(), 'F', "1", "m", 2));
    ASSERT_EQ(0, Afegeix(&arbre, "p", "i", "m", 'L', "1", nullptr, 5));
    // A null third argument keeps the origins of each source measure, 2 and 5 here. A pointer to a
    // byte, as used below, puts that byte into both origins of every measure copied.
    ASSERT_EQ(0, AfegeixArbreQualitat(&copia, &arbre, nullptr));
    EXPECT_EQ(1, SonIgualsQualitats(&arbre, &copia));
    // The predefined name arrives as a message number again, so the copy follows the language just
    // as its source does.
    EXPECT_EQ(ExactitudPosicional, copia.parametre[0].nom.numero);
    EXPECT_EQ(2, copia.parametre[0].indicador[0].mesura[0].origen);
    EXPECT_EQ(5, copia.parametre[1].indicador[0].mesura[0].OrigenValor);
    // The copy owns its own texts.
    EXPECT_NE(arbre.parametre[1].nom.text, copia.parametre[1].nom.text);
    // Releasing a tree leaves it ready for use, and the next AfegeixArbreQualitat fills the same
    // variable without any other preparation.
    AlliberaArbreQualitat(&copia);

    const uint8_t forcat = 7;
    ASSERT_EQ(0, AfegeixArbreQualitat(&copia, &arbre, &forcat));
    EXPECT_EQ(7, copia.parametre[0].indicador[0].mesura[0].origen);
    EXPECT_EQ(7, copia.parametre[1].indicador[0].mesura[0].OrigenValor);
    AlliberaArbreQualitat(&copia);
    AlliberaArbreQualitat(&copia); // an empty tree is left alone
    EXPECT_EQ(0u, copia.nParametres);
}

TEST_F(Qualitat, AMessageOutsideThePredefinedTableArrivesAsText)
{
    // A parameter named by a message number that no row holds ("Thematic accuracy").
    ARBRE_QUALITAT font{};
    font.nParametres = 1;
    font.parametre = static_cast<PARAMETRE_QUALITAT *>(calloc(1, sizeof(PARAMETRE_QUALITAT)));
    font.parametre[0].nom.tipus = TEXT_MULTILINGUE_MISSATGE;
    font.parametre[0].nom.numero = ExactitudTematica;
    font.parametre[0].nIndicadors = 1;
    font.parametre[0].indicador = static_cast<INDICADOR_QUALITAT *>(calloc(1, sizeof(INDICADOR_QUALITAT)));
    font.parametre[0].indicador[0].nom.tipus = TEXT_MULTILINGUE_MISSATGE;
    font.parametre[0].indicador[0].nom.numero = ExactitudClassificacio;
    font.parametre[0].indicador[0].nMesures = 1;
    font.parametre[0].indicador[0].mesura =
        static_cast<MESURA_QUALITAT *>(calloc(1, sizeof(MESURA_QUALITAT)));
    font.parametre[0].indicador[0].mesura[0].nom.tipus = TEXT_MULTILINGUE_MISSATGE;
    font.parametre[0].indicador[0].mesura[0].nom.numero = EncertGlobal;
    // The element is found from the message numbers alone, so it is known even though the
    // predefined table lacks this parameter.
    EXPECT_EQ(4, DonaIndexElementDQ(&font.parametre[0], 0));

    // Copying goes through the lookup of names, so a message that no row holds loses its number
    // and is fixed as text in the language of the moment. It no longer follows a later change of
    // language.
    ASSERT_EQ(0, AfegeixArbreQualitat(&arbre, &font, nullptr));
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, arbre.parametre[0].nom.tipus);
    EXPECT_STREQ("Thematic accuracy", arbre.parametre[0].nom.text);
    AlliberaArbreQualitat(&font);
}

TEST_F(Qualitat, DataQualityElements)
{
    // The element depends on parameter and indicator together: T_RMS gives 4 under
    // ExactitudSemantica but 0 under ExactitudPosicional. Element 0 means none, and its name is an
    // empty string.
    struct Cas
    {
        uint16_t parametre, indicador;
        int element;
        const char *nom;
    } casos[] = {
        {ExactitudPosicional, ExactitudHoritzontalAbsoluta, 1, "DQ_AbsoluteExternalPositionalAccuracy"},
        {ExactitudPosicional, ExactitudVerticalRelativa, 2, "DQ_RelativeInternalPositionalAccuracy"},
        {ExactitudPosicional, ExactitudPosicionalDadesRaster, 3, "DQ_GriddedDataPositionalAccuracy"},
        {ExactitudSemantica, T_RMS, 4, "DQ_ThematicClassificationCorrectness"},
        {Exactitud, ExactitudRelativa, 6, "DQ_QuantitativeAttributeAccuracy"},
        {Completesa, T_Omissio, 8, "DQ_CompletenessOmmission"},
        {ExactitudTemporal, ExactitudMesuraTemps, 9, "DQ_AccuracyOfATimeMeasurement"},
        {ConsistenciaLogica, ConsitenciaTopologica, 15, "DQ_TopologicalConsistency"},
        {ExactitudPosicional, T_RMS, 0, ""},
    };
    for (const Cas &c : casos)
    {
        // Both levels live on the stack and own nothing, so they must not be given to
        // AlliberaArbreQualitat.
        INDICADOR_QUALITAT ind{};
        ind.nom.tipus = TEXT_MULTILINGUE_MISSATGE;
        ind.nom.numero = c.indicador;
        PARAMETRE_QUALITAT p{};
        p.nom.tipus = TEXT_MULTILINGUE_MISSATGE;
        p.nom.numero = c.parametre;
        p.nIndicadors = 1;
        p.indicador = &ind;
        EXPECT_EQ(c.element, DonaIndexElementDQ(&p, 0)) << c.parametre << "/" << c.indicador;
        EXPECT_STREQ(c.nom, DonaNomElementDQ(&p, 0));
        // Index 1 lies past the only indicator and gives 0, like a pair without an element.
        EXPECT_EQ(0, DonaIndexElementDQ(&p, 1));
    }
    // An indicator of its own name gives no element, even under a parameter of any indicator.
    ASSERT_EQ(0,
              AfegeixMesuraQualitat(&arbre, Msg(Exactitud).c_str(), "own", "m", 'F', "1", "", 0, 0, false));
    EXPECT_EQ(0, DonaIndexElementDQ(&arbre.parametre[0], 0));
    EXPECT_EQ(0, DonaIndexElementDQ(nullptr, 0));
}

TEST_F(Qualitat, NameCopies)
{
    ASSERT_EQ(0, Afegeix(&arbre, P(), I(), M(), 'F', "1", "m"));
    // The calls run while the array is being initialised, and each one returns a new string that
    // the loop frees. A null parent or an index past the end still gives an allocated empty
    // string, so callers can free the result in every case.
    struct Cas
    {
        char *copia;
        std::string esperat;
    } casos[] = {
        {DonaCopiaNomParametre(&arbre.parametre[0].nom), P()},
        {DonaCopiaNomParametre(nullptr), ""},
        {DonaCopiaNomIndicadorDeParametre(&arbre.parametre[0], 0), I()},
        {DonaCopiaNomIndicadorDeParametre(&arbre.parametre[0], 1), ""},
        {DonaCopiaNomMesuraDIndicador(&arbre.parametre[0].indicador[0], 0), M()},
        {DonaCopiaNomMesuraDeParametre(&arbre.parametre[0], 0, 0), M()},
        {DonaCopiaNomMesuraDeParametre(&arbre.parametre[0], 0, 1), ""},
        {DonaCopiaNomMesuraDeParametre(nullptr, 0, 0), ""},
    };
    for (Cas &c : casos)
    {
        ASSERT_NE(nullptr, c.copia);
        EXPECT_EQ(c.esperat, c.copia);
        free(c.copia);
    }
}

TEST_F(Qualitat, PredefinedTableRows)
{
    int n = 0;
    // The table carries no count: a row with classe 0 ends it, so a real row must not use that
    // value.
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        n++;
    EXPECT_EQ(103, n);
    // Fixes the first row, one in the middle and the last, index 102 of 103, so that a row added,
    // dropped or moved is noticed.
    EXPECT_EQ(ExactitudPosicional, TAULA_QUALITAT_PREDEFINIDA[0].parametre);
    EXPECT_EQ(Exactitud90PuntsFotogramTeoric, TAULA_QUALITAT_PREDEFINIDA[17].mesura);
    EXPECT_EQ(ErrorComissio, TAULA_QUALITAT_PREDEFINIDA[102].mesura);
    // Every number of the table is a message of the tables.
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        EXPECT_FALSE(Msg(f->mesura).empty()) << f->mesura;
    // Looking up all the measure numbers raised no message.
    EXPECT_TRUE(Caixes().empty());
}

// ---- Values in INI files

TEST_F(Qualitat, ValuesReadFromAndWrittenToAFile)
{
    Escriu("q.rel", "[Q]\n"
                    "a=STB#ExactitudPosicional\n"
                    "b=stb#T_RMS\n"
                    "c=STB#\n"
                    "d=STB#NoSuchDescriptor\n"
                    "e=Free text\n");
    std::string rel = Nom("q.rel");
    TEXT_MULTILINGUE v{};
    ASSERT_EQ(0, InicialitzaTextMultilingue(&v));
    // A known descriptor gives a message, and the prefix may be in small letters. A bare prefix
    // gives an empty own text, and an unknown descriptor keeps the whole entry, prefix included.
    // An absent key reads as an empty own text and is no error, since the call still returns 0.
    struct Cas
    {
        const char *clau;
        uint8_t tipus;
        std::string text;
    } casos[] = {
        {"a", TEXT_MULTILINGUE_MISSATGE, "Positional accuracy"},
        {"b", TEXT_MULTILINGUE_MISSATGE, "RMS"},
        {"c", TEXT_MULTILINGUE_PROPI, ""},
        {"d", TEXT_MULTILINGUE_PROPI, "STB#NoSuchDescriptor"},
        {"e", TEXT_MULTILINGUE_PROPI, "Free text"},
        {"absent", TEXT_MULTILINGUE_PROPI, ""},
    };
    for (const Cas &c : casos)
    {
        // Emptied before each read, so the box that "d" raises is not counted again for "e".
        KxGravadoraBuida();
        // The same value is read into six times without a release in between; it is released once
        // after the loop.
        ASSERT_EQ(0, LlegeixTextMultilingueINI(rel.c_str(), "Q", c.clau, &v)) << c.clau;
        EXPECT_EQ(c.tipus, v.tipus) << c.clau;
        EXPECT_EQ(c.text, Text(v)) << c.clau;
        // Only the unknown descriptor is reported, by the message tables.
        EXPECT_EQ(std::string(c.clau) == "d" ? 1u : 0u, Caixes().size()) << c.clau;
    }
    AlliberaTextMultilingue(&v);

    // One value of each type: a message has a number, a key has the descriptor's name as text, and
    // an own text has the words themselves. The last two point to local arrays, so none of the
    // three may be given to AlliberaTextMultilingue.
    TEXT_MULTILINGUE missatge{};
    missatge.tipus = TEXT_MULTILINGUE_MISSATGE;
    missatge.numero = ConsitenciaTopologica;
    char clau_text[] = "T_RMS_X";
    TEXT_MULTILINGUE clau{};
    clau.tipus = TEXT_MULTILINGUE_CLAU;
    clau.text = clau_text;
    char text[] = "Own name";
    TEXT_MULTILINGUE propi{};
    propi.tipus = TEXT_MULTILINGUE_PROPI;
    propi.text = text;
    std::string sortida = Nom("w.rel");
    EXPECT_EQ(0, EscriuTextMultilingueINI(sortida.c_str(), "W", "m", &missatge));
    EXPECT_EQ(0, EscriuTextMultilingueINI(sortida.c_str(), "W", "k", &clau));
    EXPECT_EQ(0, EscriuTextMultilingueINI(sortida.c_str(), "W", "p", &propi));
    EXPECT_EQ("RMS on X", Text(clau));
    EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
    // A message number is turned back into its descriptor. Message and key are both written with
    // the STB# prefix, so both read back as messages, while the own text is written bare.
    EXPECT_EQ("[W]\r\nm=STB#ConsitenciaTopologica\r\nk=STB#T_RMS_X\r\np=Own name\r\n", Llegeix("w.rel"));
}

TEST_F(Qualitat, CopiesAndComparisonsOfValues)
{
    char text[] = "positional ACCURACY";
    TEXT_MULTILINGUE propi{};
    propi.tipus = TEXT_MULTILINGUE_PROPI;
    propi.text = text;
    TEXT_MULTILINGUE missatge{};
    missatge.tipus = TEXT_MULTILINGUE_MISSATGE;
    missatge.numero = ExactitudPosicional;
    // The comparison is by text and ignores case, even between an own text and a message. Here 0
    // means the same, the reverse of SonIgualsQualitats.
    EXPECT_EQ(0, SonDiferentsTextsMultilingues(&propi, &missatge));
    missatge.numero = Exactitud;
    EXPECT_EQ(1, SonDiferentsTextsMultilingues(&propi, &missatge));

    TEXT_MULTILINGUE copia{};
    ASSERT_EQ(0, CopiaTextMultilingue(&copia, &propi));
    // The copy has its own buffer, so releasing it leaves the local array of propi alone.
    EXPECT_NE(propi.text, copia.text);
    EXPECT_STREQ(text, copia.text);
    AlliberaTextMultilingue(&copia);
    // A released value is an empty own text, not a leftover pointer, so it can take the next copy
    // at once.
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, copia.tipus);
    EXPECT_EQ(nullptr, copia.text);
    ASSERT_EQ(0, CopiaTextMultilingue(&copia, &missatge));
    EXPECT_EQ(Exactitud, copia.numero);
    AlliberaTextMultilingue(&copia); // a message owns nothing
    EXPECT_EQ(Exactitud, copia.numero);
}
