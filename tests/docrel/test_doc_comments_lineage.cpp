// Lineage processes, topology tolerances and technical comments read from the comment lines of
// an old documentation file, and the quality measures of its error texts.
#include "doc_files_fixture.h"

#include "docrel/doc_comments_lineage.h"
#include "docrel/lineage.h"
#include "docrel/quality_trees.h"
#include "rel/metadata_record.h"

#include <cstring>
#include <string>
#include <vector>

namespace kxdoc
{
namespace
{

// The label fills twelve columns and is followed by a colon and a blank, and the newline ends the
// record. Results can therefore be joined with + into a whole documentation text.
std::string Linia(const std::string &p)
{
    return "comment     : " + p + "\n";
}

// A tolerance line as the topology builder printed it: the label's colon in the 40th column.
std::string LiniaParametre(const std::string &etiqueta, const std::string &valor)
{
    // The padding puts the colon at index 39. "Weed tolerance: " has its colon at index 14, so 25
    // blanks go before it. The label has to bring its own colon within the first 40 characters,
    // because the subtraction is unsigned, and its own trailing blank, so that the value starts in
    // column 42.
    size_t dos_punts = etiqueta.find(':');
    return Linia(std::string(39 - dos_punts, ' ') + etiqueta + valor);
}

// A logged run takes two comment records: a heading with the date and time, then an arrow line
// with the command itself. Every command built here carries the same stamp, whose date part
// 19981020 is expected back as year 1998, month 10, day 20.
std::string Comanda(const char *comanda)
{
    return Linia("Comanda 19981020 10233000 :") + Linia(std::string("   -> ") + comanda);
}

// Holds one metadata record per test. Several tests read more than one text into it, so they also
// show what a new read clears and what it keeps.
class ComentarisDocTest : public DocTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    void SetUp() override
    {
        DocTest::SetUp();
        md = CreaMetaDades();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests use
        // md without checking it again.
        ASSERT_NE(nullptr, md);
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        DocTest::TearDown();
    }
    const NIVELL_LLINATGE &Nivell() const { return md->Qualitat.llinatge.nivell; }
    // Copies the tolerances of process p in their stored order, so a comparison covers names,
    // values and order at once. The index is not checked, which is why tests first assert the
    // number of processes.
    std::vector<std::pair<std::string, double>> Tolerancies(uint32_t p) const
    {
        std::vector<std::pair<std::string, double>> v;
        const PROCES_LLINATGE &proces = Nivell().proces[p];
        for (uint32_t i = 0; i < proces.nTolerancies; i++)
            v.emplace_back(proces.tolerancia[i].nom, proces.tolerancia[i].valor);
        return v;
    }
    std::string Comentari() const
    {
        const char *t = md->DescripcioGeneral.AspectesTecnics.comment.text[0];
        // A record without comments may have a null text, and a std::string cannot be built from
        // null. Both cases come out as an empty string.
        return t ? t : "";
    }
};

TEST_F(ComentarisDocTest, TopologyRunBecomesAProcessWithItsNonZeroTolerances)
{
    // The \xf3 is a single Latin-1 byte, so the colon of this label is at index 8 and the padding
    // is 31 blanks. With UTF-8 the accented letter would take two bytes.
    std::string text = Linia("Layer digitised from the 1:5000 sheets") +
                       LiniaParametre("Precisi\xf3: ", "0.500000") + Comanda("LINARC.EXE rius 0.5") +
                       Linia("Checked by hand");
    // The given tolerance is 0, so the 0.5 expected below can only come from the logged line. The
    // "\r\n" is the separator put after each comment line that is kept.
    ASSERT_EQ(0, LlegeixComentarisDoc(md, text.c_str(), 0, "\r\n", "Cartography unit"));

    ASSERT_EQ(1u, Nivell().nProcessos);
    const PROCES_LLINATGE &p = Nivell().proces[0];
    ASSERT_NE(nullptr, p.history);
    EXPECT_STREQ("LINARC.EXE rius 0.5", p.history);
    EXPECT_EQ(1998, p.date.inici.any);
    EXPECT_EQ(10, p.date.inici.mes);
    EXPECT_EQ(20, p.date.inici.dia);
    ASSERT_EQ(1u, p.nOrganismes);
    EXPECT_STREQ("Cartography unit", p.organisme[0].OrganisationName);
    EXPECT_EQ(ROL_RESPONSABLE_PROCESSADOR, p.organisme[0].rol);
    // Six entries were set; the five zero ones go when the scan ends.
    EXPECT_EQ((std::vector<std::pair<std::string, double>>{{"Precision", 0.5}}), Tolerancies(0));
    // Tolerance lines and the command are not comments.
    EXPECT_EQ("Layer digitised from the 1:5000 sheets\r\nChecked by hand\r\n", Comentari());
}

// A logged command of a program of the suite's folder takes the program's description: message
// 10001 of the program's own message table. A program without one leaves the purpose unset.
TEST_F(ComentarisDocTest, TheProgramsOwnMessageTableDescribesItsProcess)
{
    Escriu("prog/LINARC.EXE", "");
    // The description is found in two steps: this file ties the symbol to number 10001, and the
    // .STB file ties the same symbol to the text. Both files carry the program's base name.
    Escriu("prog/LINARC.DST", "#define Descripcio_programa 10001\n");
    Escriu("prog/LINARC.STB", "Descripcio_programa, \"Builds arcs from lines\"\n");
    Escriu("prog/VECPNT.EXE", "");
    // DIRECTORI_PROGRAMA is a heap string, so the old value is released before a strdup copy takes
    // its place.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(dir / "prog").c_str());
    const std::string text = Comanda("LINARC.EXE rius 0.5") + Comanda("VECPNT.EXE punts 0.5") +
                             Comanda("ALTRE.EXE x");
    ASSERT_EQ(0, LlegeixComentarisDoc(md, text.c_str(), 0, "\r\n", "Cartography unit"));
    ASSERT_EQ(3u, Nivell().nProcessos);
    ASSERT_NE(nullptr, Nivell().proces[0].purpose);
    EXPECT_STREQ("Builds arcs from lines", Nivell().proces[0].purpose);
    EXPECT_EQ(nullptr, Nivell().proces[1].purpose) << "a program without its table";
    EXPECT_EQ(nullptr, Nivell().proces[2].purpose) << "a program that is not in the folder";
    // The text after << is evaluated only when the expectation fails, that is, when there is at
    // least one box, so index 0 exists.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(ComentarisDocTest, ParameterValuesThatAreNotNonNegativeNumbersCountAsZero)
{
    struct Cas
    {
        const char *precisio;
        const char *weed;
        // The weed line is stored under the name "Pseudogen". Entries that end as zero are
        // dropped, so each list holds just the values above zero.
        std::vector<std::pair<std::string, double>> esperat;
    } casos[] = {
        {"-1", "0.300000", {{"Pseudogen", 0.3}}},
        {"abc", "0.300000", {{"Pseudogen", 0.3}}},
        {"+2.000000", "0.000000", {{"Precision", 2}}},
        // Nothing logged: precision and weed take the tolerance given (here 0: no entries).
        {"-1", "-1", {}},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(std::string(c.precisio) + " / " + c.weed);
        std::string text = LiniaParametre("Precision: ", c.precisio) +
                           LiniaParametre("Weed tolerance: ", c.weed) + Comanda("linarc.exe a b");
        // The same record is read again for each case. A tolerance of 0 selects reset mode, so the
        // processes of the case before are gone, and the assertion of exactly one process depends
        // on that.
        LlegeixComentarisDoc(md, text.c_str(), 0, "\n", nullptr);
        ASSERT_EQ(1u, Nivell().nProcessos);
        EXPECT_EQ(c.esperat, Tolerancies(0));
    }
}

TEST_F(ComentarisDocTest, ACommandLoggedTwiceInARowGivesOneProcess)
{
    // The two equal commands must be adjacent: three logged runs give two processes.
    std::string text = Comanda("LINARC.EXE a b") + Comanda("LINARC.EXE a b") + Comanda("VECPNT.EXE c");
    LlegeixComentarisDoc(md, text.c_str(), 1.5, "\n", "Org");
    ASSERT_EQ(2u, Nivell().nProcessos);
    EXPECT_STREQ("LINARC.EXE a b", Nivell().proces[0].history);
    EXPECT_STREQ("VECPNT.EXE c", Nivell().proces[1].history);
    // Nothing logged: precision and weed took the tolerance given.
    EXPECT_EQ((std::vector<std::pair<std::string, double>>{{"Precision", 1.5}, {"Pseudogen", 1.5}}),
              Tolerancies(0));
    // The point program gets the precision alone, while the arc program above also gets the weed
    // tolerance, although both runs were given the same 1.5.
    EXPECT_EQ((std::vector<std::pair<std::string, double>>{{"Precision", 1.5}}), Tolerancies(1));
}

TEST_F(ComentarisDocTest, LayerWithoutLoggedCommandsGetsOneProcessByItsObjects)
{
    struct Cas
    {
        // With no command in the text, this code decides the process: 'A' and 'N' get both
        // tolerances, 'T' only the precision, and 'P' no process. A tolerance of 0 gives no
        // process even for 'A'.
        uint8_t objects;
        double tolerancia;
        std::vector<std::pair<std::string, double>> esperat; // empty: no process
    } casos[] = {
        {'A', 2, {{"Precision", 2}, {"Pseudogen", 2}}},
        {'N', 2, {{"Precision", 2}, {"Pseudogen", 2}}},
        {'T', 2, {{"Precision", 2}}},
        {'P', 2, {}},
        {'A', 0, {}},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.objects)) + " " + std::to_string(c.tolerancia));
        // The object type has to be set before the read, because the reader takes it from the
        // record.
        md->DescripcioGeneral.objects = c.objects;
        LlegeixComentarisDoc(md, Linia("only a note").c_str(), c.tolerancia, "\n", "Org");
        if (c.esperat.empty())
        {
            EXPECT_EQ(0u, Nivell().nProcessos);
            continue;
        }
        ASSERT_EQ(1u, Nivell().nProcessos);
        EXPECT_EQ(c.esperat, Tolerancies(0));
        // The text logs no date, yet the process gets one. Only a year other than zero is
        // required, since the test does not fix the clock.
        EXPECT_NE(0, Nivell().proces[0].date.inici.any);
        ASSERT_EQ(1u, Nivell().proces[0].nOrganismes);
        EXPECT_STREQ("Org", Nivell().proces[0].organisme[0].OrganisationName);
    }
}

TEST_F(ComentarisDocTest, KeepModeAppendsToWhatTheRecordHolds)
{
    LlegeixComentarisDoc(md, (Linia("first") + Comanda("LINARC.EXE x")).c_str(), 0, "\n", "Org");
    ASSERT_EQ(1u, Nivell().nProcessos);
    std::string segon = Linia("second") + LiniaParametre("Precision: ", "9.000000") + Comanda("OTHER.EXE y");
    // TOLERANCIA_DOC_MANTE goes in the place of the tolerance and selects keep mode: the process
    // and the comment of the first read stay, and the new ones follow them.
    LlegeixComentarisDoc(md, segon.c_str(), TOLERANCIA_DOC_MANTE, "\n", "Org");
    ASSERT_EQ(2u, Nivell().nProcessos);
    EXPECT_STREQ("OTHER.EXE y", Nivell().proces[1].history);
    EXPECT_EQ(0u, Nivell().proces[1].nTolerancies);
    // In keep mode a tolerance line is an ordinary comment.
    EXPECT_EQ(0u, Comentari().find("first\nsecond\n"));
    // Only the end of the line is searched for, because the blanks that align the label are in
    // front of it in the comment.
    EXPECT_NE(std::string::npos, Comentari().find("Precision: 9.000000\n"));
    // A later read in reset mode starts again.
    LlegeixComentarisDoc(md, Linia("third").c_str(), 0, "\n", nullptr);
    EXPECT_EQ(0u, Nivell().nProcessos);
    EXPECT_EQ("third\n", Comentari());
}

TEST_F(ComentarisDocTest, ErrorTextsBecomeQualityMeasuresOnlyWhenTheyAreNumbers)
{
    struct Cas
    {
        const char *text;
        bool afegeix;
    } casos[] = {{"2.5", true},      {" 3", true},  {"+1", true}, {"0", true},
                 {"unknown", false}, {"-1", false}, {"", false}};
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.text);
        // Both trees start zeroed, so whatever the lookups find was added in this case.
        ARBRE_QUALITAT posicional{}, valors{};
        // A text that is not a non-negative number is skipped without an error, so 0 is returned
        // in every case. The lookup then gives an empty string.
        EXPECT_EQ(0, AfegeixPrecisioPosicional(&posicional, c.text, "m"));
        EXPECT_EQ(0, AfegeixPrecisioValors(&valors, c.text, "?"));
        std::string rms = Msg(msg_general::T_RMS);
        // The value is kept as the text it was given, not as a number printed again: " 3" comes
        // back with its blank and "+1" with its sign.
        EXPECT_EQ(c.afegeix ? c.text : "",
                  std::string(DonaValorMesuraQualitat(
                      &posicional, Msg(msg_general::ExactitudPosicional).c_str(),
                      Msg(msg_general::ExactitudHoritzontalRelativa).c_str(), rms.c_str())));
        EXPECT_EQ(c.afegeix ? c.text : "", std::string(DonaValorMesuraQualitat(
                                               &valors, Msg(msg_general::Exactitud).c_str(),
                                               Msg(msg_general::ExactitudRelativa).c_str(), rms.c_str())));
        if (c.afegeix)
        {
            // The entries are indexed directly only when a measure was added, because otherwise
            // there may be no element to index.
            EXPECT_STREQ("m", posicional.parametre[0].indicador[0].mesura[0].unitats);
            EXPECT_EQ('F', posicional.parametre[0].indicador[0].mesura[0].TipusValor);
        }
        AlliberaArbreQualitat(&posicional);
        AlliberaArbreQualitat(&valors);
    }
}

TEST_F(ComentarisDocTest, TopologicalPrecisionReplacesTheLastProcessList)
{
    // A lineage that has no process yet is accepted and the call still returns 0.
    EXPECT_EQ(0, DesaPrecisioTopologica(&md->Qualitat.llinatge, 3));
    LlegeixComentarisDoc(md,
                         (LiniaParametre("Precision: ", "1.000000") +
                          LiniaParametre("Dangle length: ", "4.000000") + Comanda("LINARC.EXE z"))
                             .c_str(),
                         0, "\n", nullptr);
    ASSERT_EQ(1u, Nivell().nProcessos);
    EXPECT_EQ((std::vector<std::pair<std::string, double>>{{"Precision", 1}, {"Dangle", 4}}), Tolerancies(0));
    // The whole tolerance list of the process is replaced, not merged: Precision 1 and Dangle 4
    // give way to a single Precision 3.
    EXPECT_EQ(0, DesaPrecisioTopologica(&md->Qualitat.llinatge, 3));
    EXPECT_EQ((std::vector<std::pair<std::string, double>>{{"Precision", 3}}), Tolerancies(0));
}

} // namespace
} // namespace kxdoc
