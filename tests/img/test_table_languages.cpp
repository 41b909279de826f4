// The language slots and hierarchy levels of a tree of tables: a DBF table whose first field is
// a link with one sub-field, whose associated table is a band set; whose second field holds an
// ODBC source with two queries (the second without a result table) whose second column holds
// another band set; the first band set's band is joined to a DBF table of its own.
#include "alloc_failures.h"
#include "img_fixture.h"

#include "img/table_languages.h"
#include "img/table_walk.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_types.h"

using namespace kximg;

namespace
{
// A suffix's position is its slot number, so a text such as "f0-es" still tells that it started in
// slot 1 after the reordering has moved it.
const char *const IDIOMES[4] = {"ca", "es", "en", "alt"};

// Both the filling of the tree and the expected values go through here, so their spelling cannot
// drift apart: "f0" and slot 1 give "f0-es".
std::string TextSlot(const std::string &arrel, int slot)
{
    return arrel + "-" + IDIOMES[slot];
}

// N is deduced from the field itself, so the copy limit follows the real size of each descriptor,
// whether it belongs to a DBF field or to a band.
template <size_t N> void OmpleTexts(char (&texts)[4][N], const std::string &arrel)
{
    for (int s = 0; s < 4; s++)
        CopiaCadenaLimitada(texts[s], TextSlot(arrel, s).c_str(), N);
}

// The copy is shallow: the heap handle takes over the contents that `t` points to, so `t` must not
// be released as well. AlliberaAssociades ends the array with free, which is why it comes from
// calloc.
TAULA_BD *UnaTaula(const TAULA_BD &t)
{
    auto *taules = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    *taules = t;
    return taules;
}

// Each field's texts carry its index after the root: TaulaDBF(2, "f") makes fields "f0" and "f1",
// and slot 2 of the second reads "f1-en".
TAULA_BD TaulaDBF(uint32_t n, const std::string &arrel)
{
    BASE_DADES_XP *bd = CreaBDXP(n);
    for (uint32_t i = 0; i < n; i++)
        OmpleTexts(bd->Camp[i].descripcio, arrel + std::to_string(i));
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, 0);
    return t;
}

// The handle starts empty because CreaTaulaBDBandes hangs the new band set on it. The band count
// is set by hand to match the single band created.
TAULA_BD TaulaBandes(const std::string &arrel)
{
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_BUIDA, nullptr, 0);
    CONJUNT_BANDES *c = CreaTaulaBDBandes(&t);
    c->bandes = CreaBandes(1);
    c->n_bandes = 1;
    OmpleTexts(c->bandes[0].descriptor, arrel);
    return t;
}

// Releases the associated tables that the DBF and ODBC layers leave to their maker, then the tree.
void AlliberaArbre(TAULA_BD *t);

// Pointer and count are taken by reference so that the owning field or column is left with null
// and 0, and the later release of its table finds no dangling link. A null array skips the loop
// and free accepts it.
void AlliberaAssociades(TAULA_BD *&taules, uint32_t &n)
{
    for (uint32_t i = 0; taules && i < n; i++)
        AlliberaArbre(&taules[i]);
    free(taules);
    taules = nullptr;
    n = 0;
}

// Children go first because they are reached through the fields and columns of `t`, which its own
// release takes away. It recurses through AlliberaAssociades, so a chain such as field, sub-field,
// band set is undone from the bottom up.
void AlliberaArbre(TAULA_BD *t)
{
    if (t->tipus == TAULA_BD_DBF && t->taula)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(t->taula);
        for (uint32_t i = 0; i < bd->ncamps; i++)
        {
            CAMP_BD_XP &c = bd->Camp[i];
            TAULA_ASSOCIADA_REL1 &rel1 = c.TaulaAssociadaREL1;
            for (uint32_t j = 0; rel1.Camp && j < rel1.ncamps; j++)
                AlliberaAssociades(rel1.Camp[j].TaulaAssociada, rel1.Camp[j].NTaulesAssociades);
            // The sub-field array was made by the fixture with calloc. Clearing pointer and count
            // keeps AlliberaTaulaBD from meeting freed memory.
            free(rel1.Camp);
            rel1.Camp = nullptr;
            rel1.ncamps = 0;
            AlliberaAssociades(c.TaulaAssociada, c.NTaulesAssociades);
        }
    }
    if (t->tipus == TAULA_BD_ODBC && t->taula)
    {
        auto *bd = static_cast<BD_ODBC *>(t->taula);
        // The result table is tested before its column count is read, so a query without one, like
        // the second of the fixture, is passed over.
        for (uint32_t q = 0; q < bd->NConsultesSQL; q++)
            for (uint32_t i = 0; bd->ConsultaSQL[q].taula_odbc && i < bd->ConsultaSQL[q].taula_odbc->ncamps;
                 i++)
            {
                CAMP_ODBC &c = bd->ConsultaSQL[q].taula_odbc->Camp[i];
                AlliberaAssociades(c.TaulaAssociada, c.NTaulesAssociades);
            }
    }
    AlliberaTaulaBD(t);
}

// Builds the same tree for each test: f0 leads through sub to the bands b1, whose band is joined
// to jn0; f1 leads to the ODBC source with columns c0 and c1, and c1 leads to the bands b2.
class IdiomesTaules : public ImgTest
{
  protected:
    TAULA_BD arrel{};
    // These pointers, and those on the next two lines, look into the tree owned by `arrel`; they
    // must not be freed separately and end with TearDown.
    CAMP_BD_XP *camp = nullptr, *subcamp = nullptr;
    CAMP_ODBC *columna = nullptr, *columna2 = nullptr;
    TAULA_BD *bandes1 = nullptr, *bandes2 = nullptr, *odbc = nullptr, *join = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        arrel = TaulaDBF(2, "f");
        auto *bd = static_cast<BASE_DADES_XP *>(arrel.taula);
        camp = &bd->Camp[0];
        camp->visible = CAMP_DBF_LINK_REL1;
        camp->TaulaAssociadaREL1.ncamps = 1;
        // Zeroed memory matters here: links and counts that the fixture does not set must read as
        // null and 0 for the walk and the release.
        camp->TaulaAssociadaREL1.Camp = static_cast<CAMP_BD_XP *>(calloc(1, sizeof(CAMP_BD_XP)));
        subcamp = camp->TaulaAssociadaREL1.Camp;
        OmpleTexts(subcamp->descripcio, "sub");
        subcamp->NTaulesAssociades = 1;
        subcamp->TaulaAssociada = UnaTaula(TaulaBandes("b1"));
        // The address is taken after UnaTaula has copied the handle to the heap; the temporary
        // made by TaulaBandes is gone by then.
        bandes1 = subcamp->TaulaAssociada;
        BANDA_RASTER &banda = static_cast<CONJUNT_BANDES *>(bandes1->taula)->bandes[0];
        banda.visible = BANDA_AMB_TAULES_JOIN;
        banda.NJoinTaules = 1;
        banda.JoinTaules = UnaTaula(TaulaDBF(1, "jn"));
        join = banda.JoinTaules;

        auto *font = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
        font->NConsultesSQL = 2;
        // The second query keeps its zeroed result table, which gives the tests a query that has
        // no columns to visit.
        font->ConsultaSQL = static_cast<CONSULTA_SQL *>(calloc(2, sizeof(CONSULTA_SQL)));
        auto *t = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
        font->ConsultaSQL[0].taula_odbc = t;
        t->ncamps = 2;
        t->Camp = static_cast<CAMP_ODBC *>(calloc(2, sizeof(CAMP_ODBC)));
        columna = &t->Camp[0];
        columna2 = &t->Camp[1];
        for (int s = 0; s < 4; s++)
        {
            // Column texts are separate heap strings, unlike the fixed arrays of fields and bands,
            // so an emptied slot here can be a null pointer.
            columna->descripcio.text[s] = Txt(TextSlot("c0", s));
            columna2->descripcio.text[s] = Txt(TextSlot("c1", s));
        }
        columna2->visible = CAMP_DBF_LINK_REL4;
        columna2->NTaulesAssociades = 1;
        columna2->TaulaAssociada = UnaTaula(TaulaBandes("b2"));
        bandes2 = columna2->TaulaAssociada;
        TAULA_BD h;
        InicialitzaTaulaBD(&h, TAULA_BD_ODBC, font, 0);
        bd->Camp[1].visible = CAMP_DBF_LINK_REL4;
        bd->Camp[1].NTaulesAssociades = 1;
        bd->Camp[1].TaulaAssociada = UnaTaula(h);
        odbc = bd->Camp[1].TaulaAssociada;
    }
    void TearDown() override
    {
        AlliberaArbre(&arrel);
        ImgTest::TearDown();
    }

    BANDA_RASTER &Banda(TAULA_BD *t) { return static_cast<CONJUNT_BANDES *>(t->taula)->bandes[0]; }
    CAMP_BD_XP &CampDBF(TAULA_BD *t, uint32_t i) { return static_cast<BASE_DADES_XP *>(t->taula)->Camp[i]; }

    // The texts of every field, sub-field, column and band of the tree, slot by slot.
    std::vector<std::vector<std::string>> Texts()
    {
        std::vector<std::vector<std::string>> r;
        // One generic lambda serves descriptors of different widths. The order of the calls below
        // must match the list of roots in Esperat, since the results are compared by position.
        auto fixos = [&](auto &texts)
        {
            std::vector<std::string> v;
            for (auto &t : texts)
                v.push_back(t);
            r.push_back(v);
        };
        fixos(camp->descripcio);
        fixos(subcamp->descripcio);
        fixos(CampDBF(&arrel, 1).descripcio);
        fixos(Banda(bandes1).descriptor);
        fixos(CampDBF(join, 0).descripcio);
        fixos(Banda(bandes2).descriptor);
        for (CAMP_ODBC *c : {columna, columna2})
        {
            std::vector<std::string> v;
            // A null is spelled out as "(null)" so that a dropped text can be told from an empty
            // one.
            for (char *t : c->descripcio.text)
                v.push_back(t ? t : "(null)");
            r.push_back(v);
        }
        return r;
    }

    // What every text would read after slot `s` of each received the text of slot `d[s]` (-1 empty).
    static std::vector<std::vector<std::string>> Esperat(const std::vector<int> &d, bool odbc_null = true)
    {
        std::vector<std::vector<std::string>> r;
        for (const char *a : {"f0", "sub", "f1", "b1", "jn0", "b2", "c0", "c1"})
        {
            // The roots c0 and c1 are the ones that begin with 'c', so the first letter is enough
            // to pick out the columns.
            bool es_odbc = a[0] == 'c';
            std::vector<std::string> v;
            // With d = {1, 0, -1, -1}, f0 gives "f0-es", "f0-ca" and two empty strings, while c0
            // ends in two "(null)".
            for (int s = 0; s < 4; s++)
                v.push_back(d[s] >= 0 ? TextSlot(a, d[s]) : (es_odbc && odbc_null ? "(null)" : ""));
            r.push_back(v);
        }
        return r;
    }
};
} // namespace

TEST_F(IdiomesTaules, EqualSlotsLeaveEveryTextInPlaceAndMarkTheLevels)
{
    const uint32_t t[4] = {0, 1, 2, 3};
    // Even with nothing to move, the walk has to mark the levels, down to the table joined to the
    // band.
    EXPECT_EQ(0, ReordenaIdiomesTaulaBD(&arrel, t, t));
    EXPECT_EQ(Esperat({0, 1, 2, 3}), Texts());
    for (TAULA_BD *h : {&arrel, bandes1, bandes2, odbc, join})
        EXPECT_EQ(NIVELL_JERARQUIC_IDIOMES_ADAPTATS, h->NoEscriureAlREL);
    for (CAMP_BD_XP *c : {camp, subcamp, &CampDBF(&arrel, 1), &CampDBF(join, 0)})
        EXPECT_EQ(NIVELL_JERARQUIC_IDIOMES_ADAPTATS, c->NivellJerarquic);
    EXPECT_EQ(NIVELL_JERARQUIC_IDIOMES_ADAPTATS, columna->NivellJerarquic);
    EXPECT_EQ(NIVELL_JERARQUIC_IDIOMES_ADAPTATS, columna2->NivellJerarquic);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdiomesTaules, SwappedSlotsMoveEveryTextOfTheTree)
{
    // Language 0 goes from slot 0 to slot 1, language 1 from slot 1 to slot 0; the others go.
    const uint32_t desti[4] = {1, 0, 4, 4}, actual[4] = {0, 1, 4, 4};
    // Both arrays are indexed by language and hold slots; 4 lies past the last slot and means
    // none. Slot 0 is wanted by language 1, now in slot 1, so it receives the "-es" text.
    EXPECT_EQ(0, ReordenaIdiomesTaulaBD(&arrel, desti, actual));
    EXPECT_EQ(Esperat({1, 0, -1, -1}), Texts());
}

TEST_F(IdiomesTaules, ALanguageWithoutSlotLeavesItsTargetEmpty)
{
    // The current record lacks language 2; the target keeps language 3 in slot 2.
    const uint32_t desti[4] = {0, 1, 3, 2}, actual[4] = {0, 1, 4, 3};
    // Slot 2 takes the text of slot 3. Slot 3 is meant for language 2, whose current slot is 4, so
    // it ends empty.
    EXPECT_EQ(0, ReordenaIdiomesTaulaBD(&arrel, desti, actual));
    EXPECT_EQ(Esperat({0, 1, 3, -1}), Texts());
}

TEST_F(IdiomesTaules, BlankColumnTextsAreDropped)
{
    // The column owns its string, so the old one is freed before a blank one takes its place.
    free(columna->descripcio.text[1]);
    columna->descripcio.text[1] = Txt(" \t ");
    snprintf(camp->descripcio[1], sizeof camp->descripcio[1], "  ");
    const uint32_t desti[4] = {1, 0, 2, 3}, actual[4] = {0, 1, 2, 3};
    EXPECT_EQ(0, ReordenaIdiomesTaulaBD(&arrel, desti, actual));
    // The blank text moved from slot 1 to slot 0 and became null on the way, instead of a string
    // of spaces.
    EXPECT_EQ(nullptr, columna->descripcio.text[0]);
    EXPECT_STREQ("c0-ca", columna->descripcio.text[1]);
    // Fixed texts keep their blanks.
    EXPECT_STREQ("  ", camp->descripcio[0]);
}

TEST_F(IdiomesTaules, AColumnKeepsItsTextsWhenMemoryRunsOut)
{
    const uint32_t desti[4] = {1, 0, 2, 3}, actual[4] = {0, 1, 2, 3};
    // The failure moves one allocation further each round. Even with k = 3, after earlier
    // allocations have succeeded, the column must still show its four original texts.
    for (int64_t k = 0; k < 4; k++)
    {
        KxIniciaComptaAssignacions(k);
        int r = ReordenaIdiomesCampODBC(columna, desti, actual);
        // Counting stops before the checks, so the strings they build cannot hit the simulated
        // failure.
        KxAcabaComptaAssignacions();
        EXPECT_EQ(1, r) << k;
        for (int s = 0; s < 4; s++)
            EXPECT_STREQ(TextSlot("c0", s).c_str(), columna->descripcio.text[s]) << k;
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes()) << k;
        // Empties the recorder so that the next round again compares against a single message.
        KxGravadoraBuida();
    }
    // Through the walk the failure ends it with 1.
    KxIniciaComptaAssignacions(0);
    EXPECT_EQ(1, ReordenaIdiomesTaulaBD(&arrel, desti, actual));
    KxAcabaComptaAssignacions();
    EXPECT_EQ(1, ReordenaIdiomesTaulaBD(nullptr, desti, actual));
}

TEST_F(IdiomesTaules, LevelsReachFieldsColumnsAndTablesButNotTheTablesOfBands)
{
    PosaNivellJerarquicTaulaBD(&arrel, 2);
    for (TAULA_BD *h : {&arrel, bandes1, bandes2, odbc})
        EXPECT_EQ(2, h->NoEscriureAlREL);
    for (CAMP_BD_XP *c : {camp, subcamp, &CampDBF(&arrel, 1)})
        EXPECT_EQ(2, c->NivellJerarquic);
    EXPECT_EQ(2, columna->NivellJerarquic);
    EXPECT_EQ(2, columna2->NivellJerarquic);
    // Band sets only get their handle's byte: the table joined to a band stays.
    EXPECT_EQ(0, join->NoEscriureAlREL);
    EXPECT_EQ(0, CampDBF(join, 0).NivellJerarquic);
    // A null table has nothing to mark; the check is that the call returns and leaves the texts as
    // they were.
    PosaNivellJerarquicTaulaBD(nullptr, 2);
    // Texts are not touched.
    EXPECT_EQ(Esperat({0, 1, 2, 3}), Texts());
}

TEST_F(IdiomesTaules, OneWalkServesOtherVisits)
{
    // The walk stops at the first visit that fails.
    struct Comptador
    {
        int taules = 0, camps = 0, columnes = 0, bandes = 0;
    } n;
    // Each visitor counts through the pointer in the last member, and the comma expression then
    // returns 0 so that the walk goes on.
    VISITA_TAULA_BD v = {
        [](TAULA_BD *, void *c) { return ++static_cast<Comptador *>(c)->taules, 0; },
        [](CAMP_BD_XP *, void *c) { return ++static_cast<Comptador *>(c)->camps, 0; },
        [](CAMP_ODBC *, void *c) { return ++static_cast<Comptador *>(c)->columnes, 0; },
        [](BANDA_RASTER *, void *c) { return ++static_cast<Comptador *>(c)->bandes, 0; },
        &n,
    };
    EXPECT_EQ(0, RecorreTaulaBD(&arrel, &v));
    // The root, the two band sets, the ODBC source and the table joined to the first band.
    EXPECT_EQ(5, n.taules);
    EXPECT_EQ(4, n.camps); // two fields, the sub-field, the joined table's field
    EXPECT_EQ(2, n.columnes);
    EXPECT_EQ(2, n.bandes);
    n = {};
    // Without the comma this visitor returns the new count, 1 at the first band, which the walk
    // takes as a failure.
    v.banda = [](BANDA_RASTER *, void *c) { return ++static_cast<Comptador *>(c)->bandes; };
    EXPECT_EQ(1, RecorreTaulaBD(&arrel, &v));
    EXPECT_EQ(1, n.bandes);
    EXPECT_EQ(2, n.camps); // the walk ended below the sub-field
    EXPECT_EQ(1, RecorreTaulaBD(nullptr, &v));
}
