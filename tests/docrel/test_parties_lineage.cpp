/*
 * Checks how responsible parties and lineages are copied, compared, ordered, marked and freed. The
 * builders fill the structures by hand with blocks from calloc, malloc and strdup, which the
 * Allibera functions later release, so counts and pointers must agree. LlinatgeNiat joins two
 * processes from ProcesNiat, each with a party from PartPlena and an input whose source holds a
 * further process, so that the functions have to recurse. Two of the copy tests free the source
 * before they read the copy, which would expose a block shared by both.
 */
#include "helpers/rel_fixture.h"

#include "docrel/lineage.h"
#include "settings/responsible_parties.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;

namespace
{
class Responsables : public RelTest
{
};
class Llinatge : public RelTest
{
};

// A party with a full contact: phones, delivery points, e-mails, resources and language texts.
RESPONSABLE PartPlena(uint8_t rol, const char *organisme)
{
    // Declared without a value, so InicialitzaResponsable must run before the fields are set. The
    // return by value hands the pointers over: the caller owns the blocks and releases them with
    // AlliberaResponsable.
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    r.rol = rol;
    strcpy(r.OrganisationName, organisme);
    strcpy(r.IndividualName, "Anna");
    CONTACTE_RESPONSABLE &c = r.contacte;
    c.nPhoneVoice = 2;
    c.phoneVoice = static_cast<char(*)[MIDA_TELEFON_RESPONSABLE]>(calloc(2, MIDA_TELEFON_RESPONSABLE));
    strcpy(c.phoneVoice[0], "+34 1");
    strcpy(c.phoneVoice[1], "+34 2");
    c.nDeliveryPoint = 2;
    // Two entries are counted but one is filled; calloc leaves the second pointer null. Copies
    // have to keep such a gap, and the comparison test fills it to make a difference.
    c.deliveryPoint = static_cast<char **>(calloc(2, sizeof(char *)));
    c.deliveryPoint[0] = strdup("Street 1");
    c.nElectronicMailAddress = 1;
    c.electronicMailAddress = static_cast<char(*)[MIDA_EMAIL_RESPONSABLE]>(calloc(1, MIDA_EMAIL_RESPONSABLE));
    strcpy(c.electronicMailAddress[0], "a@b.c");
    c.nOnlineResource = 1;
    c.onlineResource = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
    strcpy(c.onlineResource[0].linkage, "http://x");
    c.onlineResource[0].description = strdup("site");
    c.hoursOfService.text[2] = strdup("9-17");
    c.contactInstructions.text[0] = strdup("call");
    return r;
}

// A process with one party, a tolerance, a software reference and an input of type 'S' whose
// source has a lineage of its own (one process with an input that is the layer itself).
PROCES_LLINATGE ProcesNiat(const char *historia)
{
    PROCES_LLINATGE p{};
    RESPONSABLE r = PartPlena(6, "Lab");
    // The list stores a copy with blocks of its own, so r is released straight away; without that
    // its phones and texts would leak.
    AfegeixResponsable(&p.organisme, &p.nOrganismes, &r);
    AlliberaResponsable(&r);
    p.history = strdup(historia);
    p.nTolerancies = 1;
    p.tolerancia = static_cast<TOLERANCIA_PROCES *>(calloc(1, sizeof(TOLERANCIA_PROCES)));
    strcpy(p.tolerancia[0].nom, "Precision");
    p.tolerancia[0].valor = 0.5;
    // malloc leaves the block unset, so InicialitzaCitacioMD has to come before any field is
    // written. The structures from calloc start as zeros and need no such call.
    p.SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
    InicialitzaCitacioMD(p.SoftwareReference);
    strcpy(p.SoftwareReference->Titol[0], "Tool");
    p.SoftwareReference->OtherCitationDetails.text[1] = strdup("details");
    p.nEntradesSortides = 2;
    p.EntradaSortida = static_cast<ENTRADA_SORTIDA_PROCES *>(calloc(2, sizeof(ENTRADA_SORTIDA_PROCES)));
    ENTRADA_SORTIDA_PROCES &e = p.EntradaSortida[0];
    strcpy(e.identificador, "in");
    e.TipusValor = TIPUS_VALOR_ES_FONT;
    // This source has its own nivell, the same structure as the top of a lineage. Copying, marking
    // and freeing must therefore go down through the inputs as well as along the process array.
    e.font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    strcpy(e.font->NomFitxer, "c:\\data\\source.img");
    e.font->nivell.nProcessos = 1;
    e.font->nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(1, sizeof(PROCES_LLINATGE)));
    e.font->nivell.proces[0].purpose = strdup("inner step");
    e.font->nivell.proces[0].nEntradesSortides = 1;
    e.font->nivell.proces[0].EntradaSortida =
        static_cast<ENTRADA_SORTIDA_PROCES *>(calloc(1, sizeof(ENTRADA_SORTIDA_PROCES)));
    e.font->nivell.proces[0].EntradaSortida[0].TipusValor = TIPUS_VALOR_ES_FONT; // the layer itself
    ENTRADA_SORTIDA_PROCES &s = p.EntradaSortida[1];
    strcpy(s.identificador, "out");
    s.sentit = 1;
    s.TipusValor = TIPUS_VALOR_ES_TEXT;
    // The text value is a separate heap string of 60 characters, so a copy must duplicate it and
    // not just the structure that points to it.
    s.ValorLlarg = strdup(std::string(60, 'x').c_str());
    return p;
}

LLINATGE LlinatgeNiat()
{
    LLINATGE ll{};
    ll.LineageStatement.text[0] = strdup("Statement");
    ll.OrigenLineageStatement = 2;
    ll.DescripcioFonts.text[3] = strdup("Sources");
    ll.OrigenDescripcioFonts = 1;
    ll.nivell.nProcessos = 2;
    ll.nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(2, sizeof(PROCES_LLINATGE)));
    // Plain assignment moves the pointers into the array, which now owns them; nothing is to be
    // freed here. Two separate calls build the processes, so they share no block and can be
    // released one after the other.
    ll.nivell.proces[0] = ProcesNiat("first");
    ll.nivell.proces[1] = ProcesNiat("second");
    ll.nivell.nFonts = 1;
    ll.nivell.font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    strcpy(ll.nivell.font[0].AssociatRel, "c:\\data\\listedI.rel");
    return ll;
}
} // namespace

TEST_F(Responsables, AppendingKeepsTheArraySorted)
{
    RESPONSABLE *array = nullptr;
    uint32_t n = 0;
    struct Cas
    {
        uint8_t rol;
        const char *organisme;
    } casos[] = {{2, "Publisher"}, {4, "Zeta"}, {0, "Coordinator"}, {4, "Alpha"}};
    // The list is ordered by role and, within a role, by organisation: roles 2, 4, 0, 4 end as 0,
    // 2, 4, 4, with Alpha ahead of Zeta although it was added later.
    for (const Cas &c : casos)
    {
        RESPONSABLE r = PartPlena(c.rol, c.organisme);
        ASSERT_EQ(0, AfegeixResponsable(&array, &n, &r));
        AlliberaResponsable(&r);
    }
    ASSERT_EQ(4u, n);
    const char *esperats[] = {"Coordinator", "Publisher", "Alpha", "Zeta"};
    for (uint32_t i = 0; i < n; i++)
        EXPECT_STREQ(esperats[i], array[i].OrganisationName);
    // Zeta was moved along when Coordinator and Alpha were inserted; its phones must have moved
    // with it.
    EXPECT_STREQ("+34 2", array[3].contacte.phoneVoice[1]);
    // A null party or a null list is refused with 1.
    EXPECT_EQ(1, AfegeixResponsable(&array, &n, nullptr));
    EXPECT_EQ(1, AfegeixResponsable(nullptr, &n, &array[0]));
    AlliberaLlistaResponsables(&array, &n);
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(0u, n);
    // The first release set the pointer to null and the count to 0, so this one finds an empty
    // list and has nothing to free.
    AlliberaLlistaResponsables(&array, &n);
}

TEST_F(Responsables, CopiesShareNothing)
{
    RESPONSABLE font = PartPlena(8, "Org");
    RESPONSABLE copia{};
    ASSERT_EQ(0, CopiaResponsable(&font, &copia));
    EXPECT_EQ(0, ComparaResponsables(&font, &copia, 0));
    // Equal contents are not enough: the addresses must differ, or releasing the source would also
    // take the copy's blocks.
    EXPECT_NE(font.contacte.deliveryPoint, copia.contacte.deliveryPoint);
    EXPECT_NE(font.contacte.onlineResource[0].description, copia.contacte.onlineResource[0].description);
    EXPECT_EQ(nullptr, copia.contacte.deliveryPoint[1]);
    AlliberaResponsable(&font);
    // The copy outlives its source.
    EXPECT_STREQ("Street 1", copia.contacte.deliveryPoint[0]);
    EXPECT_STREQ("9-17", copia.contacte.hoursOfService.text[2]);
    AlliberaResponsable(&copia);
    // Repeating the release relies on the first call having cleared pointers and counts; otherwise
    // the same blocks would be freed twice.
    AlliberaResponsable(&copia);
    EXPECT_EQ(0u, copia.contacte.nPhoneVoice);
}

TEST_F(Responsables, Comparison)
{
    RESPONSABLE a = PartPlena(4, "Org"), b{};
    ASSERT_EQ(0, CopiaResponsable(&a, &b));
    // This field counts as a difference when the last argument is 0 and is passed over when it is
    // 1.
    b.heretat = 2;
    EXPECT_EQ(1, ComparaResponsables(&a, &b, 0));
    EXPECT_EQ(0, ComparaResponsables(&a, &b, 1));
    b.heretat = 0;

    // With equal counts, a phone array that one side lacks is not compared...
    char(*telefons)[MIDA_TELEFON_RESPONSABLE] = b.contacte.phoneVoice;
    // The pointer was saved above and is put back after the comparison; otherwise its block would
    // leak and the later checks would not start from equal parties.
    b.contacte.phoneVoice = nullptr;
    EXPECT_EQ(0, ComparaResponsables(&a, &b, 0));
    b.contacte.phoneVoice = telefons;
    // ...but a missing resource array differs.
    RECURS_EN_LINIA *recursos = b.contacte.onlineResource;
    b.contacte.onlineResource = nullptr;
    EXPECT_EQ(1, ComparaResponsables(&a, &b, 0));
    b.contacte.onlineResource = recursos;

    struct Cas
    {
        const char *descripcio;
        void (*canvia)(RESPONSABLE &);
    } casos[] = {
        {"role", [](RESPONSABLE &r) { r.rol = 5; }},
        {"name case", [](RESPONSABLE &r) { strcpy(r.IndividualName, "ANNA"); }},
        {"phone", [](RESPONSABLE &r) { strcpy(r.contacte.phoneVoice[1], "+34 3"); }},
        {"delivery point", [](RESPONSABLE &r) { r.contacte.deliveryPoint[1] = strdup("x"); }},
        {"city", [](RESPONSABLE &r) { strcpy(r.contacte.city, "Girona"); }},
        {"contact instructions",
         [](RESPONSABLE &r) { AlliberaCadenaMultiidioma(&r.contacte.contactInstructions); }},
    };
    // Each change is made to a fresh copy, so one case can't hide another. The "name case" entry
    // shows that Anna and ANNA differ, and the delivery point one that a text differs from a null
    // entry.
    for (const Cas &c : casos)
    {
        RESPONSABLE d{};
        ASSERT_EQ(0, CopiaResponsable(&a, &d));
        c.canvia(d);
        EXPECT_EQ(1, ComparaResponsables(&a, &d, 1)) << c.descripcio;
        AlliberaResponsable(&d);
    }
    AlliberaResponsable(&a);
    AlliberaResponsable(&b);
}

TEST_F(Responsables, OrganisationRecordAndContent)
{
    EXPECT_EQ(nullptr, DonaResponsableOrganisme(nullptr, 2));
    std::string llarg(200, 'o');
    const RESPONSABLE *r = DonaResponsableOrganisme(llarg.c_str(), 10);
    ASSERT_NE(nullptr, r);
    // Of the 200 characters given, the first 159 are kept: a longer name is cut, not refused.
    EXPECT_EQ(llarg.substr(0, 159), r->OrganisationName);
    EXPECT_EQ(10, r->rol);
    EXPECT_EQ(nullptr, r->contacte.hoursOfService.text[0]);

    RESPONSABLE buit;
    InicialitzaResponsable(&buit);
    EXPECT_EQ(0, ResponsableTeContingut(&buit));
    // A known role alone counts as content. It is set back to unknown before the next checks, so
    // that they depend on the texts.
    buit.rol = 2;
    EXPECT_EQ(1, ResponsableTeContingut(&buit));
    buit.rol = ROL_RESPONSABLE_DESCONEGUT;
    // Blanks and tabs do not count as content, whereas a country inside the contact does.
    strcpy(buit.PositionName, "  \t");
    EXPECT_EQ(0, ResponsableTeContingut(&buit));
    strcpy(buit.contacte.country, "AD");
    EXPECT_EQ(1, ResponsableTeContingut(&buit));
    EXPECT_EQ(0, ResponsableTeContingut(nullptr));
}

TEST_F(Llinatge, CopyWithoutProcessesKeepsTheTextsOnly)
{
    LLINATGE font = LlinatgeNiat(), copia{};
    // The destination comes first here and in CopiaProcesLlinatge, while CopiaResponsable and
    // AfegeixProcessosLlinatge take the source first. With 0 the processes and the listed sources
    // are both left out.
    ASSERT_EQ(0, CopiaLlinatge(&copia, &font, 0));
    EXPECT_STREQ("Statement", copia.LineageStatement.text[0]);
    EXPECT_NE(font.LineageStatement.text[0], copia.LineageStatement.text[0]);
    EXPECT_STREQ("Sources", copia.DescripcioFonts.text[3]);
    EXPECT_EQ(2, copia.OrigenLineageStatement);
    EXPECT_EQ(1, copia.OrigenDescripcioFonts);
    EXPECT_EQ(0u, copia.nivell.nProcessos);
    EXPECT_EQ(nullptr, copia.nivell.proces);
    EXPECT_EQ(0u, copia.nivell.nFonts);
    AlliberaLlinatge(&copia);
    AlliberaLlinatge(&font);
}

TEST_F(Llinatge, DeepCopyOfTheWholeTree)
{
    LLINATGE font = LlinatgeNiat(), copia{};
    ASSERT_EQ(0, CopiaLlinatge(&copia, &font, COPIA_LLINATGE_AMB_PROCESSOS));
    AlliberaLlinatge(&font); // the copy owns everything it holds
    ASSERT_EQ(2u, copia.nivell.nProcessos);
    // The second process is examined, so a copy that handled just the first element of the array
    // would fail.
    const PROCES_LLINATGE &p = copia.nivell.proces[1];
    EXPECT_STREQ("second", p.history);
    ASSERT_EQ(1u, p.nOrganismes);
    EXPECT_STREQ("Lab", p.organisme[0].OrganisationName);
    EXPECT_STREQ("call", p.organisme[0].contacte.contactInstructions.text[0]);
    EXPECT_STREQ("Precision", p.tolerancia[0].nom);
    ASSERT_NE(nullptr, p.SoftwareReference);
    EXPECT_STREQ("Tool", p.SoftwareReference->Titol[0]);
    EXPECT_STREQ("details", p.SoftwareReference->OtherCitationDetails.text[1]);
    ASSERT_EQ(2u, p.nEntradesSortides);
    const FONT_LLINATGE *f = p.EntradaSortida[0].font;
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("c:\\data\\source.img", f->NomFitxer);
    ASSERT_EQ(1u, f->nivell.nProcessos);
    EXPECT_STREQ("inner step", f->nivell.proces[0].purpose);
    // An input of type 'S' without source stands for the layer itself.
    EXPECT_EQ(TIPUS_VALOR_ES_FONT, f->nivell.proces[0].EntradaSortida[0].TipusValor);
    EXPECT_EQ(nullptr, f->nivell.proces[0].EntradaSortida[0].font);
    EXPECT_EQ(std::string(60, 'x'), p.EntradaSortida[1].ValorLlarg);
    ASSERT_EQ(1u, copia.nivell.nFonts);
    EXPECT_STREQ("c:\\data\\listedI.rel", copia.nivell.font[0].AssociatRel);
    AlliberaLlinatge(&copia);
    // As with parties, a second release must find the structure already emptied by the first.
    AlliberaLlinatge(&copia);
    EXPECT_EQ(0u, copia.nivell.nProcessos);
}

TEST_F(Llinatge, MarksReachEverythingBelow)
{
    LLINATGE ll = LlinatgeNiat();
    // The value has to reach the processes, the listed sources, the sources of inputs and the
    // processes inside those.
    MarcaLlinatge(&ll, 6);
    EXPECT_EQ(6, ll.nivell.proces[0].marca);
    EXPECT_EQ(6, ll.nivell.proces[1].marca);
    EXPECT_EQ(6, ll.nivell.font[0].marca);
    const FONT_LLINATGE *f = ll.nivell.proces[0].EntradaSortida[0].font;
    EXPECT_EQ(6, f->marca);
    EXPECT_EQ(6, f->nivell.proces[0].marca);

    // Starting from one process, the mark goes down its own branch: the other process keeps its 6.
    MarcaProces(&ll.nivell.proces[1], 0);
    EXPECT_EQ(0, ll.nivell.proces[1].marca);
    EXPECT_EQ(0, ll.nivell.proces[1].EntradaSortida[0].font->nivell.proces[0].marca);
    EXPECT_EQ(6, ll.nivell.proces[0].marca);
    MarcaFont(&ll.nivell.font[0], 3);
    EXPECT_EQ(3, ll.nivell.font[0].marca);
    // Copies keep the marks.
    PROCES_LLINATGE copia{};
    ASSERT_EQ(0, CopiaProcesLlinatge(&copia, &ll.nivell.proces[0]));
    EXPECT_EQ(6, copia.EntradaSortida[0].font->marca);
    AlliberaProcesLlinatge(&copia);
    AlliberaProcesLlinatge(&copia);
    AlliberaLlinatge(&ll);
}

TEST_F(Llinatge, AppendingProcesses)
{
    LLINATGE font = LlinatgeNiat(), desti{};
    ASSERT_EQ(0, AfegeixProcessosLlinatge(&font, &desti));
    // Appending the same lineage again adds its processes once more: 2 + 2 = 4, with "first" at
    // index 2, where the second batch starts.
    ASSERT_EQ(0, AfegeixProcessosLlinatge(&font, &desti));
    ASSERT_EQ(4u, desti.nivell.nProcessos);
    EXPECT_STREQ("first", desti.nivell.proces[2].history);
    EXPECT_EQ(0u, desti.nivell.nFonts); // sources are not copied
    LLINATGE buit{};
    // An empty source is a success that leaves the destination as it was.
    ASSERT_EQ(0, AfegeixProcessosLlinatge(&buit, &desti));
    EXPECT_EQ(4u, desti.nivell.nProcessos);
    // Both lineages are released, which requires the appended processes to be copies and not the
    // source's own blocks.
    AlliberaLlinatge(&font);
    AlliberaLlinatge(&desti);
}
