/*
 * Checks the searches and content tests over a lineage tree. Processes hold inputs and outputs,
 * which may own a source, while a level also lists sources directly; both kinds of source have a
 * level of their own, so the tree nests. The first tests share one tree and ask where a node sits,
 * which source owns it and whether it belongs to the layer's own file or to that of a source. The
 * later ones start from empty structures and set one field at a time to learn what counts as
 * content.
 */
#include "helpers/rel_fixture.h"

#include "docrel/lineage.h"
#include "docrel/lineage_queries.h"

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace kxrel;

namespace
{
class ConsultesLlinatge : public RelTest
{
};

// Sets the count and allocates zeroed processes, which is the empty state the tests rely on. The
// level owns the array and an earlier one is not released, so call it once for a level.
PROCES_LLINATGE *Processos(NIVELL_LLINATGE *nivell, uint32_t n)
{
    nivell->nProcessos = n;
    nivell->proces = static_cast<PROCES_LLINATGE *>(calloc(n, sizeof(PROCES_LLINATGE)));
    return nivell->proces;
}

FONT_LLINATGE *Fonts(NIVELL_LLINATGE *nivell, uint32_t n)
{
    nivell->nFonts = n;
    nivell->font = static_cast<FONT_LLINATGE *>(calloc(n, sizeof(FONT_LLINATGE)));
    return nivell->font;
}

ENTRADA_SORTIDA_PROCES *Entrades(PROCES_LLINATGE *p, uint32_t n)
{
    p->nEntradesSortides = n;
    p->EntradaSortida = static_cast<ENTRADA_SORTIDA_PROCES *>(calloc(n, sizeof(ENTRADA_SORTIDA_PROCES)));
    return p->EntradaSortida;
}

// Makes the entry own a new source and marks its value type to match. The names are copied into
// fixed fields and must fit in them.
FONT_LLINATGE *FontDe(ENTRADA_SORTIDA_PROCES *e, const char *associat, const char *fitxer)
{
    e->TipusValor = TIPUS_VALOR_ES_FONT;
    e->font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    strcpy(e->font->AssociatRel, associat);
    strcpy(e->font->NomFitxer, fitxer);
    return e->font;
}

// For listed sources, which are elements of an array made by Fonts and so are not allocated one by
// one.
void PosaFont(FONT_LLINATGE *f, const char *associat, const char *fitxer)
{
    strcpy(f->AssociatRel, associat);
    strcpy(f->NomFitxer, fitxer);
}

// The tree of the searches:
//   top: P0 (E00 -> source A "a.rel": PA0 (EA); lists AL: PAL0
//            E01 -> source B: PB0 (EB0 -> source C: PC0))
//        P1
//        lists L0 "l.rel": PL0 (EL0); lists LL0: PLL0
//              L1: PL1 (EL1 -> source D "d.rel": PD0)
struct Arbre
{
    // Owns the whole tree. The pointers below refer into its arrays, so they hold as long as no
    // array is reallocated, and the destructor releases the tree through this member alone.
    LLINATGE ll{};
    PROCES_LLINATGE *P0, *P1, *PA0, *PAL0, *PB0, *PC0, *PL0, *PLL0, *PL1, *PD0;
    ENTRADA_SORTIDA_PROCES *E00, *E01, *EA, *EB0, *EL0, *EL1;
    FONT_LLINATGE *A, *AL, *B, *C, *L0, *LL0, *L1, *D;

    Arbre()
    {
        PROCES_LLINATGE *top = Processos(&ll.nivell, 2);
        P0 = &top[0];
        P1 = &top[1];
        ENTRADA_SORTIDA_PROCES *e = Entrades(P0, 2);
        E00 = &e[0];
        E01 = &e[1];
        A = FontDe(E00, "a.rel", "a.img");
        PA0 = Processos(&A->nivell, 1);
        EA = Entrades(PA0, 1);
        AL = Fonts(&A->nivell, 1);
        PosaFont(AL, "", "al.img");
        PAL0 = Processos(&AL->nivell, 1);
        // The associated ".rel" is blank, not empty. The tests on own files expect it to count as
        // having none.
        B = FontDe(E01, "  ", "b.img");
        PB0 = Processos(&B->nivell, 1);
        EB0 = Entrades(PB0, 1);
        C = FontDe(EB0, "", "c.img");
        PC0 = Processos(&C->nivell, 1);
        FONT_LLINATGE *llistades = Fonts(&ll.nivell, 2);
        L0 = &llistades[0];
        L1 = &llistades[1];
        // This listed source does have a ".rel", which lets the tests tell listed sources apart
        // from those owned by an input.
        PosaFont(L0, "l.rel", "l.img");
        PL0 = Processos(&L0->nivell, 1);
        EL0 = Entrades(PL0, 1);
        LL0 = Fonts(&L0->nivell, 1);
        PosaFont(LL0, "", "ll.img");
        PLL0 = Processos(&LL0->nivell, 1);
        PosaFont(L1, "", "l1.img");
        PL1 = Processos(&L1->nivell, 1);
        EL1 = Entrades(PL1, 1);
        D = FontDe(EL1, "d.rel", "d.img");
        PD0 = Processos(&D->nivell, 1);
    }
    ~Arbre() { AlliberaLlinatge(&ll); }
};

TEST_F(ConsultesLlinatge, LevelsOfProcessesAndSources)
{
    Arbre a;
    // These two nodes are outside the tree, for the searches that must fail.
    PROCES_LLINATGE alie{};
    FONT_LLINATGE font_aliena{};
    struct Cas
    {
        const PROCES_LLINATGE *proces;
        NIVELL_LLINATGE *nivell;
        uint32_t index;
    } processos[] = {
        {a.P1, &a.ll.nivell, 1},     {a.PB0, &a.B->nivell, 0},   {a.PC0, &a.C->nivell, 0},
        {a.PLL0, &a.LL0->nivell, 0}, {a.PAL0, &a.AL->nivell, 0}, {&alie, nullptr, 77},
    };
    for (const Cas &c : processos)
    {
        // 77 is no position in this tree. A search that finds nothing must leave it as it was, and
        // one that succeeds must replace it.
        uint32_t index = 77;
        EXPECT_EQ(c.nivell, CercaNivellDeProces(&a.ll, c.proces, &index));
        EXPECT_EQ(c.index, index);
    }
    // The search can also start at an inner level. PD0 is reached through the source of EL1, and
    // the index may be left out by passing null.
    EXPECT_EQ(&a.D->nivell, CercaNivellDeProces(&a.L1->nivell, a.PD0, nullptr));

    uint32_t index = 77;
    EXPECT_EQ(&a.ll.nivell, CercaNivellDeFont(&a.ll, a.L1, &index));
    EXPECT_EQ(1u, index);
    EXPECT_EQ(&a.L0->nivell, CercaNivellDeFont(&a.ll, a.LL0, &index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(&a.A->nivell, CercaNivellDeFont(&a.ll, a.AL, nullptr));
    // A source owned by an input or output is in no list.
    EXPECT_EQ(nullptr, CercaNivellDeFont(&a.ll, a.C, &index));
    EXPECT_EQ(nullptr, CercaNivellDeFont(&a.ll, &font_aliena, &index));
    // The cast chooses between the form that takes a lineage and the one that takes a level, which
    // a bare nullptr would leave ambiguous.
    EXPECT_EQ(nullptr, CercaNivellDeProces(static_cast<LLINATGE *>(nullptr), a.P0, &index));
}

TEST_F(ConsultesLlinatge, OwnersOfProcessesInputsAndSources)
{
    Arbre a;
    PROCES_LLINATGE alie{};
    struct Cas
    {
        const PROCES_LLINATGE *proces;
        FONT_LLINATGE *pare;
        uint32_t index;
    } casos[] = {
        {a.P1, nullptr, 1},  {a.PA0, a.A, 0},      {a.PAL0, a.A, 0}, {a.PB0, a.B, 0},      {a.PC0, a.C, 0},
        {a.PL0, nullptr, 0}, {a.PLL0, nullptr, 0}, {a.PD0, a.D, 0},  {&alie, nullptr, 77},
    };
    for (const Cas &c : casos)
    {
        uint32_t index = 77;
        EXPECT_EQ(c.pare, CercaFontPareDeProces(&a.ll, c.proces, &index));
        EXPECT_EQ(c.index, index);
    }
    // The level form starts from the owner it is given.
    EXPECT_EQ(a.B, CercaFontPareDeProces(&a.B->nivell, a.B, a.PB0, nullptr));

    uint32_t index = 77;
    EXPECT_EQ(a.PB0, CercaProcesDeEntradaSortida(&a.ll, a.EB0, &index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(a.P0, CercaProcesDeEntradaSortida(&a.ll, a.E01, &index));
    EXPECT_EQ(1u, index);
    EXPECT_EQ(a.PL1, CercaProcesDeEntradaSortida(&a.ll, a.EL1, nullptr));
    ENTRADA_SORTIDA_PROCES aliena{};
    EXPECT_EQ(nullptr, CercaProcesDeEntradaSortida(&a.ll, &aliena, &index));
    EXPECT_EQ(1, IndexEntradaSortida(a.P0, a.E01));
    // -1 tells that the entry is not in that process. A null process gives the same answer.
    EXPECT_EQ(-1, IndexEntradaSortida(a.P1, a.E01));
    EXPECT_EQ(-1, IndexEntradaSortida(nullptr, a.E01));

    // C hangs from an input inside the source of another input, so the search has to go down
    // through nested sources.
    EXPECT_EQ(a.EB0, CercaEntradaSortidaDeFont(&a.ll, a.C));
    EXPECT_EQ(a.E00, CercaEntradaSortidaDeFont(&a.ll, a.A));
    EXPECT_EQ(a.EL1, CercaEntradaSortidaDeFont(&a.ll, a.D));
    // L1 is in a list, so no input or output owns it.
    EXPECT_EQ(nullptr, CercaEntradaSortidaDeFont(&a.ll, a.L1));
}

TEST_F(ConsultesLlinatge, OwnFileOrSourceFile)
{
    Arbre a;
    PROCES_LLINATGE alie{};
    struct CasProces
    {
        const char *nom;
        const PROCES_LLINATGE *proces;
        // 1 is a process described in the layer's own file, 0 one described in the ".rel" of a
        // source, and 2 one that is not in the tree. PA0 gives 0 because an input's source with a
        // ".rel" holds it; PB0 gives 1 because that name is blank; PL0 gives 1 because its source
        // is a listed one.
        int esperat;
    } processos[] = {
        {"P0", a.P0, 1},
        {"PA0 under an input's source with a .rel", a.PA0, 0},
        {"PAL0", a.PAL0, 0},
        {"PB0 (blank associated .rel)", a.PB0, 1},
        {"PC0", a.PC0, 1},
        {"PL0 under a listed source with a .rel", a.PL0, 1},
        {"PLL0", a.PLL0, 1},
        {"PD0", a.PD0, 0},
        {"not in the tree", &alie, 2},
    };
    for (const CasProces &c : processos)
        EXPECT_EQ(c.esperat, EsProcesPropi(&a.ll, c.proces)) << c.nom;

    // An entry gets the answer of the process that holds it: EA follows PA0, and EB0 follows PB0.
    EXPECT_EQ(0, EsEntradaSortidaPropia(&a.ll, a.EA));
    EXPECT_EQ(1, EsEntradaSortidaPropia(&a.ll, a.EB0));
    EXPECT_EQ(1, EsEntradaSortidaPropia(&a.ll, a.EL0));
    EXPECT_EQ(1, EsEntradaSortidaPropia(&a.ll, a.E00));

    struct CasFont
    {
        const char *nom;
        const FONT_LLINATGE *font;
        int esperat;
    } fonts[] = {
        {"A, met at the top", a.A, 1},
        {"AL, below A's .rel", a.AL, 0},
        {"C", a.C, 1},
        {"L0", a.L0, 1},
        {"LL0, below L0's .rel", a.LL0, 0},
        {"D", a.D, 1},
        {"L1", a.L1, 1},
    };
    for (const CasFont &c : fonts)
        EXPECT_EQ(c.esperat, EsFontPropia(&a.ll, c.font)) << c.nom;
    FONT_LLINATGE aliena{};
    EXPECT_EQ(2, EsFontPropia(&a.ll, &aliena));
    EXPECT_EQ(2, EsFontPropia(nullptr, a.A));

    const char *propi = "c:\\dades\\capa.img";
    // Entries at the top belong to the layer, so the very pointer passed in comes back, not a copy
    // of its text.
    EXPECT_EQ(propi, DonaFitxerDeEntradaSortida(&a.ll, a.E00, propi));
    EXPECT_STREQ("a.img", DonaFitxerDeEntradaSortida(&a.ll, a.EA, propi));
    EXPECT_STREQ("b.img", DonaFitxerDeEntradaSortida(&a.ll, a.EB0, propi));
    // The file is that of the nearest source above the entry, listed or not. EL0 therefore gives
    // l.img, although its process counts as the layer's own.
    EXPECT_STREQ("l.img", DonaFitxerDeEntradaSortida(&a.ll, a.EL0, propi));
    EXPECT_STREQ("l1.img", DonaFitxerDeEntradaSortida(&a.ll, a.EL1, propi));
    ENTRADA_SORTIDA_PROCES aliena_es{};
    // An entry outside the tree gives null and does not fall back to the layer's file.
    EXPECT_EQ(nullptr, DonaFitxerDeEntradaSortida(&a.ll, &aliena_es, propi));
}

TEST_F(ConsultesLlinatge, ContentTests)
{
    LLINATGE ll{};
    ll.LineageStatement.text[0] = strdup("Catalan statement");
    // The text is in slot 0, so asking for slot 1 finds nothing. The values 7 and -1 below still
    // find it.
    EXPECT_EQ(0, LlinatgeTeContingut(&ll, 1));
    EXPECT_EQ(1, LlinatgeTeContingut(&ll, 0));
    EXPECT_EQ(1, LlinatgeTeContingut(&ll, 7));
    EXPECT_EQ(1, LlinatgeTeContingut(&ll, -1));
    free(ll.LineageStatement.text[0]);
    ll.LineageStatement.text[0] = strdup("");
    ll.DescripcioFonts.text[3] = strdup(" ");
    EXPECT_EQ(0, LlinatgeTeContingut(&ll, 0));
    // A single space counts as a statement here, whereas EsCadenaMultiidiomaBuida takes blank text
    // as empty.
    EXPECT_EQ(1, LlinatgeTeContingut(&ll, 3)); // not empty, though blank
    EXPECT_EQ(0, LlinatgeTeContingut(nullptr, 7));

    // A process whose only content is a run-time parameter or a software reference is empty.
    PROCES_LLINATGE *p = Processos(&ll.nivell, 1);
    p->runTimeParameters = strdup("-x 1");
    p->SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
    InicialitzaCitacioMD(p->SoftwareReference);
    strcpy(p->SoftwareReference->Titol[0], "Tool");
    strcpy(p->NomFitxer, "  ");
    p->history = strdup("");
    // A start year of 9999 does not count as a date, so the process is still empty. The end year
    // of 2005 set below is enough to change that.
    p->date.inici.any = 9999;
    EXPECT_EQ(0, ProcesTeContingut(p));
    EXPECT_EQ(0, LlinatgeTeContingut(&ll, 0));
    p->date.fi.any = 2005;
    EXPECT_EQ(1, ProcesTeContingut(p));
    EXPECT_EQ(1, LlinatgeTeContingut(&ll, 0));
    // Each field that gave content is cleared again, so that the next check depends on the new
    // field alone.
    p->date.fi.any = 0;
    // A party counts only when it holds something.
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    AfegeixResponsable(&p->organisme, &p->nOrganismes, &r);
    EXPECT_EQ(0, ProcesTeContingut(p));
    // A role is enough to make the party count. Setting it back to unknown below empties the party
    // again, though it stays in the list.
    p->organisme[0].rol = ROL_RESPONSABLE_PROCESSADOR;
    EXPECT_EQ(1, ProcesTeContingut(p));
    p->organisme[0].rol = ROL_RESPONSABLE_DESCONEGUT;
    p->nTolerancies = 1;
    // The tolerance is all zeros and still counts, so its presence decides and not its values.
    p->tolerancia = static_cast<TOLERANCIA_PROCES *>(calloc(1, sizeof(TOLERANCIA_PROCES)));
    EXPECT_EQ(1, ProcesTeContingut(p));
    free(p->tolerancia);
    p->tolerancia = nullptr;
    // The count goes back to 0 together with the pointer, otherwise the process would still claim
    // a tolerance that has been released.
    p->nTolerancies = 0;

    // Inputs and outputs: units "?" (read from a file without them) count.
    ENTRADA_SORTIDA_PROCES *e = Entrades(p, 1);
    EXPECT_EQ(0, EntradaSortidaTeContingut(e));
    EXPECT_EQ(0, ProcesTeContingut(p));
    strcpy(e->unitats, "?");
    EXPECT_EQ(1, EntradaSortidaTeContingut(e));
    EXPECT_EQ(1, ProcesTeContingut(p));
    // Blank units do not count, which leaves the long value as the one reason for the result
    // below.
    strcpy(e->unitats, " ");
    e->ValorLlarg = strdup("long value");
    EXPECT_EQ(1, EntradaSortidaTeContingut(e));
    free(e->ValorLlarg);
    e->ValorLlarg = nullptr;
    // Owning a source is not content in itself: this one has empty names and no processes, so the
    // entry stays empty.
    FONT_LLINATGE *f = FontDe(e, "", "");
    EXPECT_EQ(0, FontTeContingut(f));
    EXPECT_EQ(0, EntradaSortidaTeContingut(e));
    PROCES_LLINATGE *dins = Processos(&f->nivell, 1);
    // Content deep in the tree counts upwards: the purpose fills the process, which fills the
    // source, which fills the entry that owns it.
    dins->purpose = strdup("inner");
    EXPECT_EQ(1, FontTeContingut(f));
    EXPECT_EQ(1, EntradaSortidaTeContingut(e));
    free(dins->purpose);
    dins->purpose = nullptr;
    FONT_LLINATGE *llistada = Fonts(&f->nivell, 1);
    // An empty listed source adds nothing to the source that lists it, until it gets an associated
    // ".rel" below.
    EXPECT_EQ(0, FontTeContingut(f));
    strcpy(llistada->AssociatRel, "x.rel");
    EXPECT_EQ(1, FontTeContingut(f));
    EXPECT_EQ(0, FontTeContingut(nullptr));
    EXPECT_EQ(0, EntradaSortidaTeContingut(nullptr));
    EXPECT_EQ(0, ProcesTeContingut(nullptr));
    AlliberaLlinatge(&ll);
}
// The content tests of a party, its contact and its address: only what is not blank counts.
TEST_F(ConsultesLlinatge, PartyContactAndAddressContent)
{
    struct Cas
    {
        const char *que;
        std::function<void(RESPONSABLE &)> posa;
        // The three expected answers go from the widest to the narrowest. In these rows, an
        // address with content also gives content to the contact, and a contact with content gives
        // it to the party.
        int responsable, contacte, adreca;
    } casos[] = {
        {"empty", [](RESPONSABLE &) {}, 0, 0, 0},
        {"a role", [](RESPONSABLE &r) { r.rol = ROL_RESPONSABLE_PUBLICADOR; }, 1, 0, 0},
        {"a blank organisation", [](RESPONSABLE &r) { strcpy(r.OrganisationName, " \t"); }, 0, 0, 0},
        {"a position", [](RESPONSABLE &r) { strcpy(r.PositionName, "Director"); }, 1, 0, 0},
        {"a blank phone",
         [](RESPONSABLE &r)
         {
             r.contacte.nPhoneVoice = 1;
             // The phones are one block of fixed-size texts, so a single allocation holds the
             // entire list.
             r.contacte.phoneVoice =
                 static_cast<char(*)[MIDA_TELEFON_RESPONSABLE]>(calloc(1, MIDA_TELEFON_RESPONSABLE));
             strcpy(r.contacte.phoneVoice[0], "  ");
         },
         0, 0, 0},
        {"a fax",
         [](RESPONSABLE &r)
         {
             r.contacte.nPhoneFacsimile = 1;
             r.contacte.phoneFacsimile =
                 static_cast<char(*)[MIDA_TELEFON_RESPONSABLE]>(calloc(1, MIDA_TELEFON_RESPONSABLE));
             strcpy(r.contacte.phoneFacsimile[0], "93");
         },
         1, 1, 0},
        {"blank and missing delivery points",
         [](RESPONSABLE &r)
         {
             r.contacte.nDeliveryPoint = 2;
             // The first of the two pointers stays null and the second is blank text, so the test
             // has to get past a missing entry without reading it.
             r.contacte.deliveryPoint = static_cast<char **>(calloc(2, sizeof(char *)));
             r.contacte.deliveryPoint[1] = strdup(" ");
         },
         0, 0, 0},
        {"a delivery point",
         [](RESPONSABLE &r)
         {
             r.contacte.nDeliveryPoint = 1;
             r.contacte.deliveryPoint = static_cast<char **>(calloc(1, sizeof(char *)));
             r.contacte.deliveryPoint[0] = strdup("Carrer 1");
         },
         1, 1, 1},
        {"a postal code", [](RESPONSABLE &r) { strcpy(r.contacte.postalCode, "17001"); }, 1, 1, 1},
        {"an e-mail",
         [](RESPONSABLE &r)
         {
             r.contacte.nElectronicMailAddress = 1;
             r.contacte.electronicMailAddress =
                 static_cast<char(*)[MIDA_EMAIL_RESPONSABLE]>(calloc(1, MIDA_EMAIL_RESPONSABLE));
             strcpy(r.contacte.electronicMailAddress[0], "a@b.c");
         },
         1, 1, 1},
        {"an empty online resource",
         [](RESPONSABLE &r)
         {
             r.contacte.nOnlineResource = 1;
             r.contacte.onlineResource = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
             // A listed resource with a blank protocol is not content, while in the next case a
             // function code of 1 is enough.
             strcpy(r.contacte.onlineResource[0].protocol, " ");
         },
         0, 0, 0},
        {"a resource's function",
         [](RESPONSABLE &r)
         {
             r.contacte.nOnlineResource = 1;
             r.contacte.onlineResource = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
             r.contacte.onlineResource[0].function = 1;
         },
         1, 1, 0},
        {"blank hours", [](RESPONSABLE &r) { r.contacte.hoursOfService.text[3] = strdup(" \t"); }, 0, 0, 0},
        {"instructions", [](RESPONSABLE &r) { r.contacte.contactInstructions.text[2] = strdup("call"); }, 1,
         1, 0},
    };
    for (const Cas &c : casos)
    {
        RESPONSABLE r;
        // The party must be initialised before the case fills it. What the case allocates then
        // belongs to the party and is released at the end of the round.
        InicialitzaResponsable(&r);
        c.posa(r);
        EXPECT_EQ(c.responsable, ResponsableTeContingut(&r)) << c.que;
        EXPECT_EQ(c.contacte, ContacteTeContingut(&r.contacte)) << c.que;
        EXPECT_EQ(c.adreca, AdrecaTeContingut(&r.contacte)) << c.que;
        AlliberaResponsable(&r);
    }
    CADENA_MULTIIDIOMA m{};
    EXPECT_EQ(1, EsCadenaMultiidiomaBuida(&m));
    m.text[2] = strdup(" \t ");
    EXPECT_EQ(1, EsCadenaMultiidiomaBuida(&m));
    // One slot with visible text is enough for the whole text to stop being empty, although slot 2
    // is still blank.
    m.text[3] = strdup("a");
    EXPECT_EQ(0, EsCadenaMultiidiomaBuida(&m));
    AlliberaCadenaMultiidioma(&m);
    EXPECT_EQ(1, EsCadenaMultiidiomaBuida(nullptr));
}
} // namespace
