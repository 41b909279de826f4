/*
 * Checks the editing and the comparison of lineage trees held in memory. A level holds an array of
 * processes and one of listed sources; a process holds tolerances and inputs or outputs, and an
 * input may own a source with a level of its own. The editing tests insert and delete at an index
 * and check the order, the counts, the adjusted index and the release of nested memory. The
 * comparison tests build two equal trees, change one of them and expect a result of 1, or 0 where
 * the flags leave marks out.
 */
#include "docrel/lineage.h"
#include "docrel/lineage_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// A process told apart by its purpose.
void PosaProposit(PROCES_LLINATGE *p, const char *text)
{
    // The old text is released first because the process owns its purpose; the copy is released
    // later along with the process.
    free(p->purpose);
    p->purpose = strdup(text);
}

// A level whose processes have the purposes "0", "1", "2" and so on, so their order can be read
// after an edit. It releases the whole level on destruction.
struct Nivell
{
    NIVELL_LLINATGE n{};
    explicit Nivell(int processos)
    {
        for (int i = 0; i < processos; i++)
        {
            // Inserting at the current count appends, so the new process is the one at position i.
            EXPECT_EQ(0, InsereixProcesNivell(&n, n.nProcessos));
            PosaProposit(&n.proces[i], std::to_string(i).c_str());
        }
    }
    ~Nivell() { AlliberaNivellLlinatge(&n); }
    // Joins the purposes into one text, with "-" for a process that has none. "-01" therefore
    // means a new process followed by the two original ones.
    std::string Propositos() const
    {
        std::string s;
        for (uint32_t i = 0; i < n.nProcessos; i++)
            s += n.proces[i].purpose ? n.proces[i].purpose : "-";
        return s;
    }
};
} // namespace

TEST(EdicioLlinatge, InsertingAProcessMovesTheOthersUpAndLeavesTheNewOneEmpty)
{
    Nivell v(2);
    // A second field is set to show that the whole process moves, not just its purpose: the year
    // goes from position 1 to position 2.
    v.n.proces[1].date.inici.any = 2001;
    ASSERT_EQ(0, InsereixProcesNivell(&v.n, 0));
    EXPECT_EQ("-01", v.Propositos());
    // The new process must hold zeros and not the remains of the one that was moved out of its
    // place.
    EXPECT_EQ(0, v.n.proces[0].date.inici.any);
    EXPECT_EQ(0, v.n.proces[0].date.fi.any);
    EXPECT_EQ(2001, v.n.proces[2].date.inici.any);
    // An index equal to the count, 3 here, is valid for inserting and adds at the end. For
    // deleting, the same index is an error.
    ASSERT_EQ(0, InsereixProcesNivell(&v.n, 3));
    EXPECT_EQ("-01-", v.Propositos());
}

TEST(EdicioLlinatge, DeletingProcessesFollowsTheIndex)
{
    struct Cas
    {
        uint32_t index;
        int resultat;
        std::string queden;
        uint32_t index_despres;
    } casos[] = {
        {2, LLINATGE_ESBORRAT_QUEDEN, "01", 1},        // the last: the index one lower
        {1, LLINATGE_ESBORRAT_QUEDEN, "02", 1},        // the middle one: it now names the former third
        {0, LLINATGE_ESBORRAT_QUEDEN, "12", 0},        //
        {3, LLINATGE_ESBORRAT_INDEX_ERRONI, "012", 0}, // equal to the count
        {7, LLINATGE_ESBORRAT_INDEX_ERRONI, "012", 0},
    };
    for (const Cas &c : casos)
    {
        // Deleting changes the level, so each case starts from three new processes.
        Nivell v(3);
        uint32_t index = c.index;
        EXPECT_EQ(c.resultat, EsborraProcesNivell(&v.n, &index)) << c.index;
        EXPECT_EQ(c.queden, v.Propositos()) << c.index;
        EXPECT_EQ(c.index_despres, index) << c.index;
    }

    Nivell u(1);
    uint32_t index = 0;
    EXPECT_EQ(LLINATGE_ESBORRAT_DARRER, EsborraProcesNivell(&u.n, &index));
    // Deleting the last remaining process also releases the array, leaving a null pointer with a
    // count of 0.
    EXPECT_EQ(nullptr, u.n.proces);
    EXPECT_EQ(0u, u.n.nProcessos);
    // The index is set again because its value after the last deletion is not checked. With a
    // count of 0, even index 0 is out of range.
    index = 0;
    EXPECT_EQ(LLINATGE_ESBORRAT_INDEX_ERRONI, EsborraProcesNivell(&u.n, &index));

    index = 5;
    // A null owner is reported as a wrong index and leaves the index as it was.
    EXPECT_EQ(LLINATGE_ESBORRAT_INDEX_ERRONI, EsborraProcesLlinatge(nullptr, &index));
    EXPECT_EQ(5u, index);
    EXPECT_EQ(LLINATGE_ESBORRAT_INDEX_ERRONI, EsborraToleranciaProces(nullptr, &index));
}

TEST(EdicioLlinatge, SourcesInputsAndTolerancesReleaseWhatTheyOwn)
{
    PROCES_LLINATGE p{};
    ASSERT_EQ(0, InsereixEntradaSortida(&p, 0));
    // Inserting twice at 0 pushes the first entry to position 1. The entry filled below is the one
    // at 0, and it is the one deleted.
    ASSERT_EQ(0, InsereixEntradaSortida(&p, 0));
    p.EntradaSortida[0].ValorLlarg = strdup(std::string(60, 'x').c_str());
    // The zeroed source is an empty one, ready to receive a process. Deleting the entry has to
    // release the long value, the source and that nested process.
    p.EntradaSortida[0].font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    ASSERT_EQ(0, InsereixProcesNivell(&p.EntradaSortida[0].font->nivell, 0));
    uint32_t index = 0;
    EXPECT_EQ(LLINATGE_ESBORRAT_QUEDEN, EsborraEntradaSortida(&p, &index)); // leak-free under the sanitizer
    EXPECT_EQ(1u, p.nEntradesSortides);

    // The starting value is not a valid position, so the 0 expected below shows that the call
    // reports where it added the tolerance.
    uint32_t t = 99;
    ASSERT_EQ(0, AfegeixToleranciaProces(&p, &t));
    EXPECT_EQ(0u, t);
    ASSERT_EQ(0, AfegeixToleranciaProces(&p, &t));
    EXPECT_EQ(1u, t);
    EXPECT_EQ(LLINATGE_ESBORRAT_QUEDEN, EsborraToleranciaProces(&p, &t));
    // Tolerances follow the rule of the processes: deleting position 1 of two moves the index down
    // to 0.
    EXPECT_EQ(0u, t);
    EXPECT_EQ(LLINATGE_ESBORRAT_DARRER, EsborraToleranciaProces(&p, &t));
    EXPECT_EQ(nullptr, p.tolerancia);

    NIVELL_LLINATGE n{};
    ASSERT_EQ(0, InsereixFontNivell(&n, 0));
    ASSERT_EQ(0, InsereixProcesNivell(&n.font[0].nivell, 0));
    index = 0;
    // This level has no release of its own at the end of the test, so deleting its one source must
    // also free the process inside it.
    EXPECT_EQ(LLINATGE_ESBORRAT_DARRER, EsborraFontNivell(&n, &index));
    AlliberaProcesLlinatge(&p);
}

namespace
{
// Two equal lineages with one process holding a tolerance, a long-valued input with a source
// and one listed source.
struct Parella
{
    LLINATGE a{}, b{};
    Parella()
    {
        // The two trees share no memory, so they can compare equal only by content, and a change
        // to one does not reach the other.
        for (LLINATGE *l : {&a, &b})
        {
            l->LineageStatement.text[0] = strdup("Statement");
            EXPECT_EQ(0, InsereixProcesLlinatge(l, 0));
            PROCES_LLINATGE &p = l->nivell.proces[0];
            p.history = strdup("prog /A");
            uint32_t t;
            EXPECT_EQ(0, AfegeixToleranciaProces(&p, &t));
            strcpy(p.tolerancia[t].nom, "Precision");
            p.tolerancia[t].valor = 0.5;
            EXPECT_EQ(0, InsereixEntradaSortida(&p, 0));
            ENTRADA_SORTIDA_PROCES &e = p.EntradaSortida[0];
            strcpy(e.identificador, "Param1");
            e.TipusValor = 'S';
            e.font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
            strcpy(e.font->NomFitxer, "c:\\a.arc");
            EXPECT_EQ(0, InsereixFontNivell(&l->nivell, 0));
            strcpy(l->nivell.font[0].NomFitxer, "c:\\b.arc");
        }
    }
    ~Parella()
    {
        AlliberaLlinatge(&a);
        AlliberaLlinatge(&b);
    }
};
} // namespace

TEST(ComparacioLlinatges, MarksCountUnlessFlagBitZero)
{
    Parella p;
    EXPECT_EQ(0, ComparaLlinatges(&p.a, &p.b, 0));
    p.b.nivell.proces[0].marca = 3;
    // The mark alone makes the trees differ with flags 0, while the same pair is equal once marks
    // are left out.
    EXPECT_EQ(1, ComparaLlinatges(&p.a, &p.b, 0));
    EXPECT_EQ(0, ComparaLlinatges(&p.a, &p.b, COMPARA_LLINATGE_SENSE_MARQUES));
    // A mark deep inside: the source of an input.
    p.b.nivell.proces[0].marca = 0;
    p.b.nivell.proces[0].EntradaSortida[0].font->marca = 2;
    EXPECT_EQ(1, SonDiferentsLlinatges(&p.a, &p.b, 0));
    EXPECT_EQ(0, SonDiferentsLlinatges(&p.a, &p.b, COMPARA_LLINATGE_SENSE_MARQUES));
    // The origin of the statement counts with any flags.
    p.b.nivell.proces[0].EntradaSortida[0].font->marca = 0;
    p.b.OrigenLineageStatement = 1;
    EXPECT_EQ(1, ComparaLlinatges(&p.a, &p.b, COMPARA_LLINATGE_SENSE_MARQUES));
}

TEST(ComparacioLlinatges, EachDifferenceIsSeen)
{
    struct Cas
    {
        const char *nom;
        // Lambdas without captures convert to this plain function pointer. Each one makes a single
        // change to one tree of the pair.
        void (*canvia)(LLINATGE *);
    } casos[] = {
        {"tolerance value", [](LLINATGE *l) { l->nivell.proces[0].tolerancia[0].valor = 0.5000001; }},
        {"statement case", [](LLINATGE *l) { l->LineageStatement.text[0][0] = 's'; }},
        {"statement slot", [](LLINATGE *l) { l->LineageStatement.text[2] = strdup("x"); }},
        {"history", [](LLINATGE *l) { l->nivell.proces[0].history[0] = 'P'; }},
        {"input source file",
         [](LLINATGE *l) { l->nivell.proces[0].EntradaSortida[0].font->NomFitxer[3] = 'z'; }},
        {"listed source", [](LLINATGE *l) { strcpy(l->nivell.font[0].AssociatRel, "c:\\bA.rel"); }},
        {"input direction", [](LLINATGE *l) { l->nivell.proces[0].EntradaSortida[0].sentit = 1; }},
        {"input without source",
         [](LLINATGE *l)
         {
             ENTRADA_SORTIDA_PROCES &e = l->nivell.proces[0].EntradaSortida[0];
             // The contents are released before the block that holds them. The pointer is then set
             // to null so that the destructor of the pair does not release the source again.
             AlliberaFontLlinatge(e.font);
             free(e.font);
             e.font = nullptr;
         }},
        {"software reference",
         [](LLINATGE *l)
         {
             l->nivell.proces[0].SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
             // malloc leaves the citation undefined, so it must be initialised before it is
             // compared or released. An initialised but unfilled citation already differs from
             // none.
             InicialitzaCitacioMD(l->nivell.proces[0].SoftwareReference);
         }},
    };
    for (const Cas &c : casos)
    {
        Parella p;
        c.canvia(&p.b);
        EXPECT_EQ(1, ComparaLlinatges(&p.a, &p.b, COMPARA_LLINATGE_SENSE_MARQUES)) << c.nom;
        // The second comparison swaps the trees, since a difference must be seen whichever side
        // holds the extra content.
        EXPECT_EQ(1, ComparaLlinatges(&p.b, &p.a, 0)) << c.nom;
    }
}

TEST(ComparacioLlinatges, LongAndShortValuesComparedByValue)
{
    ENTRADA_SORTIDA_PROCES a{}, b{};
    strcpy(a.valor, "c:\\dades\\capa.img");
    b.ValorLlarg = strdup("c:\\dades\\capa.img");
    // One text is in the fixed field and the other on the heap. They compare equal because the
    // text counts, not the place where it is stored.
    EXPECT_EQ(0, ComparaEntradaSortida(&a, &b, 0));
    b.ValorLlarg[0] = 'd';
    EXPECT_EQ(1, ComparaEntradaSortida(&a, &b, 0));
    free(b.ValorLlarg);
    EXPECT_EQ(0, SonDiferentsEntradesSortides(nullptr, 0, nullptr, 0, 0));
    // The counts match, so what decides here is that one array is missing.
    EXPECT_EQ(1, SonDiferentsEntradesSortides(&a, 1, nullptr, 1, 0));
}
