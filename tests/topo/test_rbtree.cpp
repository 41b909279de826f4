// The array-backed red-black tree: random sequences against std::multiset (with and without slot
// reuse, forced growth), the comparator protocol and its status, slot bookkeeping, deletion with
// two children, allocation failures, and the invariant check.
#include "helpers/topo_fixture.h"

#include "topo/rbtree.h"

#include <random>
#include <set>

using namespace kxtopo_prova;

namespace
{
struct REG
{
    int32_t clau;
    uint32_t serial;
};

// A key record for searches (a small ring, so that a few can be alive in one statement).
void *K(int32_t clau)
{
    static REG anell[4];
    static unsigned i = 0;
    REG *r = &anell[i++ % 4];
    *r = REG{clau, 0};
    return r;
}

int32_t ComparaReg(void *a, void *b)
{
    const REG *x = static_cast<REG *>(a), *y = static_cast<REG *>(b);
    if (x->clau != y->clau) return x->clau < y->clau ? -1 : 1;
    if (x->serial != y->serial) return x->serial < y->serial ? -1 : 1;
    return 0;
}
int32_t ComparaClau(void *a, void *b)
{
    const int32_t x = static_cast<REG *>(a)->clau, y = static_cast<REG *>(b)->clau;
    return x == y ? 0 : (x < y ? -1 : 1);
}

class RbTreeTest : public TopoTest
{
  protected:
    ARBRE_RB *t = nullptr;
    void Crea(uint32_t cap, uint32_t pas, uint8_t reutilitza)
    {
        t = CreaArbreRB(cap, pas, reutilitza, sizeof(REG));
        ASSERT_NE(nullptr, t);
    }
    void TearDown() override
    {
        if (t)
        {
            DestrueixArbreRB(t, nullptr);
            AlliberaCapcaleraArbreRB(t);
        }
        TopoTest::TearDown();
    }
    uint32_t Insereix(int32_t clau, uint32_t serial = 0, uint8_t *trobat = nullptr)
    {
        REG r{clau, serial};
        return InsereixArbreRB(t, &r, ComparaReg, trobat, nullptr, nullptr);
    }
    std::vector<int32_t> EnOrdre()
    {
        std::vector<int32_t> v;
        for (uint32_t n = NodeMinimArbreRB(t); n != NIL_RB; n = SuccessorArbreRB(t, n))
            v.push_back(static_cast<REG *>(ElementNodeArbreRB(t, n))->clau);
        return v;
    }
    std::vector<int32_t> EnOrdreInvers()
    {
        std::vector<int32_t> v;
        for (uint32_t n = NodeMaximArbreRB(t); n != NIL_RB; n = PredecessorArbreRB(t, n))
            v.insert(v.begin(), static_cast<REG *>(ElementNodeArbreRB(t, n))->clau);
        return v;
    }
};

TEST_F(RbTreeTest, EmptyTreeAndFirstInsertion)
{
    Crea(4, 4, 1);
    REG r{5, 0};
    EXPECT_EQ(NIL_RB, CercaNodeArbreRB(t, &r, ComparaReg));
    EXPECT_EQ(nullptr, CercaElementArbreRB(t, &r, ComparaReg));
    EXPECT_EQ(NIL_RB, NodeMinimArbreRB(t));
    EXPECT_EQ(NIL_RB, NodeMaximArbreRB(t));
    EXPECT_EQ(nullptr, ElementMinimArbreRB(t));
    EXPECT_EQ(nullptr, ElementMaximArbreRB(t));
    EXPECT_EQ(0, EsborraArbreRB(t, &r, ComparaReg, 0, NIL_RB));
    EXPECT_EQ(0, EsborraArbreRB(t, nullptr, ComparaReg, 0, NIL_RB));
    EXPECT_EQ(BLACK, node_color(t, NIL_RB));
    EXPECT_EQ(NIL_RB, SuccessorArbreRB(t, NIL_RB));
    EXPECT_EQ(NIL_RB, PredecessorArbreRB(t, NIL_RB));
    EXPECT_EQ(0, VerificaArbreRB(t));
    // A fresh stack with reuse holds every slot, slot 0 on top.
    EXPECT_EQ(3u, t->cim_pila);
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), std::vector<uint32_t>(t->pila, t->pila + 4));
    const uint32_t n = Insereix(5);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(n, t->root);
    EXPECT_EQ(BLACK, node_color(t, n));
    EXPECT_EQ(NIL_RB, SuccessorArbreRB(t, NodeMaximArbreRB(t)));
    EXPECT_EQ(NIL_RB, PredecessorArbreRB(t, NodeMinimArbreRB(t)));
    EXPECT_TRUE(Caixes().empty());
}

// Random insertions and deletions (by key and by slot) keep the invariants and the in-order walk
// equal to a multiset of the same keys; small capacities force many growths.
TEST_F(RbTreeTest, RandomSequencesMatchMultiset)
{
    for (uint8_t reutilitza : {0, 1})
        for (uint32_t seed : {1u, 2u, 3u})
        {
            SCOPED_TRACE(testing::Message() << "reuse " << int(reutilitza) << " seed " << seed);
            Crea(2, 5, reutilitza);
            std::mt19937 gen(seed);
            std::multiset<int32_t> referencia;
            std::vector<REG> vius;
            uint32_t serial = 0;
            for (int pas = 0; pas < 2000; pas++)
            {
                if (vius.empty() || gen() % 5 < 3)
                {
                    REG r{static_cast<int32_t>(gen() % 200), serial++};
                    uint8_t trobat = 9;
                    ASSERT_NE(NIL_RB, InsereixArbreRB(t, &r, ComparaReg, &trobat, nullptr, nullptr));
                    ASSERT_EQ(0, trobat);
                    referencia.insert(r.clau);
                    vius.push_back(r);
                }
                else
                {
                    size_t i = gen() % vius.size();
                    REG r = vius[i];
                    vius.erase(vius.begin() + static_cast<long>(i));
                    uint32_t node = NIL_RB;
                    if (gen() % 2) node = CercaNodeArbreRB(t, &r, ComparaReg);
                    ASSERT_EQ(1, EsborraArbreRB(t, &r, ComparaReg, 0, node));
                    referencia.erase(referencia.find(r.clau));
                }
                if (pas % 97 == 0)
                {
                    ASSERT_EQ(0, VerificaArbreRB(t));
                }
            }
            ASSERT_EQ(0, VerificaArbreRB(t));
            std::vector<int32_t> esperat(referencia.begin(), referencia.end());
            EXPECT_EQ(esperat, EnOrdre());
            EXPECT_EQ(esperat, EnOrdreInvers());
            if (!reutilitza)
            {
                EXPECT_EQ(serial, t->usats);
            }
            DestrueixArbreRB(t, nullptr);
            AlliberaCapcaleraArbreRB(t);
            t = nullptr;
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RbTreeTest, EqualRecordIsFoundAndNothingStored)
{
    Crea(8, 8, 1);
    for (int32_t k : {4, 2, 6})
        Insereix(k);
    const uint32_t usats = t->usats;
    REG r{2, 0};
    uint8_t trobat = 0;
    uint32_t estat = 0;
    const uint32_t n = InsereixArbreRB(t, &r, ComparaClau, &trobat, nullptr, &estat);
    EXPECT_EQ(CercaNodeArbreRB(t, &r, ComparaClau), n);
    EXPECT_EQ(1, trobat);
    EXPECT_EQ(ESTAT_RB_NORMAL, estat);
    EXPECT_EQ(usats, t->usats);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 6}), EnOrdre());
    // The slot given back is the next one handed out.
    EXPECT_EQ(3u, Insereix(9));
}

// A comparator that moves the key once and asks for a restart; later stops.
int g_reinicis = 0;
int32_t ComparaQueMou(void *a, void *b)
{
    REG *x = static_cast<REG *>(a);
    if (x->clau == 100 && static_cast<REG *>(b)->clau == 10)
    {
        x->clau = 7; // the key moves, the stored copy does not
        g_reinicis++;
        return RB_REINICIA;
    }
    return ComparaClau(a, b);
}
int32_t g_resposta = 0;
int32_t ComparaFix(void *, void *)
{
    return g_resposta;
}

TEST_F(RbTreeTest, RestartKeepsStoredCopyAndReportsStatus)
{
    Crea(8, 8, 0);
    for (int32_t k : {10, 5, 20})
        Insereix(k);
    const uint32_t slot10 = t->llista[CercaNodeArbreRB(t, K(10), ComparaClau)].element;
    REG r{100, 1};
    uint32_t reinici = 77, estat = 0;
    g_reinicis = 0;
    const uint32_t n = InsereixArbreRB(t, &r, ComparaQueMou, nullptr, &reinici, &estat);
    ASSERT_NE(NIL_RB, n);
    EXPECT_EQ(1, g_reinicis);
    EXPECT_EQ(ESTAT_RB_REINICIAT, estat);
    EXPECT_EQ(slot10, reinici);
    EXPECT_EQ(7, r.clau);
    // Placed as 7 (between 5 and 10), stored as it was at entry.
    EXPECT_EQ(100, static_cast<REG *>(ElementNodeArbreRB(t, n))->clau);
    EXPECT_EQ(5, static_cast<REG *>(ElementNodeArbreRB(t, PredecessorArbreRB(t, n)))->clau);
    EXPECT_EQ(0, VerificaArbreRB(t));
}

TEST_F(RbTreeTest, ComparatorStopsAndStatus)
{
    Crea(8, 8, 0);
    for (int32_t k : {10, 5, 20})
        Insereix(k);
    struct CAS
    {
        int32_t resposta;
        uint32_t estat;
    } casos[] = {
        {RB_ATURA, ESTAT_RB_ATURAT}, {RB_ATURA_2, ESTAT_RB_ATURAT_2}, {RB_ATURA_3, ESTAT_RB_ATURAT_3}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.resposta);
        g_resposta = c.resposta;
        const uint32_t usats = t->usats;
        REG r{1, 0};
        uint32_t estat = 0;
        EXPECT_EQ(NIL_RB, InsereixArbreRB(t, &r, ComparaFix, nullptr, nullptr, &estat));
        EXPECT_EQ(c.estat, estat);
        EXPECT_EQ(usats, t->usats);
        estat = 0;
        EXPECT_EQ(NIL_RB, CercaNodeArbreRBAmbEstat(t, &r, ComparaFix, &estat));
        EXPECT_EQ(c.estat, estat);
    }
    // A plain search takes -4 and -5 as "left" and -2 as "not found"; with status, -6 goes right.
    g_resposta = RB_ATURA_2;
    EXPECT_EQ(NIL_RB, CercaNodeArbreRB(t, K(0), ComparaFix));
    uint32_t estat = 0;
    g_resposta = -6;
    EXPECT_EQ(NIL_RB, CercaNodeArbreRBAmbEstat(t, K(0), ComparaFix, &estat));
    EXPECT_EQ(ESTAT_RB_NORMAL, estat);
    REG r{3, 0};
    const uint32_t n = InsereixArbreRB(t, &r, ComparaFix, nullptr, nullptr, nullptr);
    EXPECT_EQ(NIL_RB, SuccessorArbreRB(t, n)); // always right: the new maximum
    EXPECT_EQ((std::vector<int32_t>{5, 10, 20, 3}), EnOrdre());
}

TEST_F(RbTreeTest, TwoChildDeletionKeepsPredecessorRecordInPlace)
{
    Crea(16, 16, 1);
    for (int32_t k : {50, 30, 70, 20, 40, 60, 80})
        Insereix(k);
    const uint32_t n = CercaNodeArbreRB(t, K(50), ComparaClau);
    ASSERT_NE(NIL_RB, t->llista[n].left);
    ASSERT_NE(NIL_RB, t->llista[n].right);
    void *adreca40 = CercaElementArbreRB(t, K(40), ComparaClau);
    const uint32_t node40 = CercaNodeArbreRB(t, K(40), ComparaClau);
    ASSERT_EQ(1, EsborraArbreRB(t, nullptr, ComparaClau, 0, n));
    EXPECT_EQ(n, CercaNodeArbreRB(t, K(40), ComparaClau));
    EXPECT_EQ(adreca40, ElementNodeArbreRB(t, n));
    EXPECT_EQ((std::vector<int32_t>{20, 30, 40, 60, 70, 80}), EnOrdre());
    EXPECT_EQ(0, VerificaArbreRB(t));
    // The freed node is the predecessor's: next handed out, writing into 50's old record slot.
    EXPECT_EQ(node40, Insereix(55));
}

TEST_F(RbTreeTest, SlotOrderWithReuseAndAfterGrowth)
{
    Crea(3, 4, 1);
    for (int32_t k : {1, 2, 3})
        EXPECT_EQ(static_cast<uint32_t>(k - 1), Insereix(k));
    ASSERT_EQ(1, EsborraArbreRB(t, K(2), ComparaClau, 0, NIL_RB));
    ASSERT_EQ(1, EsborraArbreRB(t, K(1), ComparaClau, 0, NIL_RB));
    // Deleting 2 (the root, two children) freed its predecessor's node 0, then deleting 1 freed
    // node 1. Slots used is at capacity: the next insertion grows; freed slots come out first
    // (last freed on top), then 3, 4, 5, 6.
    std::vector<uint32_t> slots;
    for (int32_t k = 10; k < 16; k++)
        slots.push_back(Insereix(k));
    EXPECT_EQ(7u, t->capacitat);
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 3, 4, 5, 6}), slots);
    EXPECT_EQ(7u, t->usats);
    EXPECT_EQ(0, VerificaArbreRB(t));
    // Keep slot: the node is removed but its slot is not handed out again.
    ASSERT_EQ(1, EsborraArbreRB(t, K(10), ComparaClau, 1, NIL_RB));
    EXPECT_EQ(NIL_RB, t->cim_pila);
}

TEST_F(RbTreeTest, WithoutReuseEachInsertionTakesANewSlot)
{
    Crea(2, 2, 0);
    EXPECT_EQ(nullptr, t->pila);
    EXPECT_EQ(0u, t->capacitat_pila);
    Insereix(1);
    for (uint32_t i = 0; i < 10; i++)
    {
        ASSERT_EQ(1, EsborraArbreRB(t, K(1), ComparaClau, 0, NIL_RB));
        EXPECT_EQ(i + 1, Insereix(1));
    }
    EXPECT_EQ(11u, t->usats);
    EXPECT_EQ(12u, t->capacitat);
}

int g_callback = 0;
void Callback(ARBRE_RB *arbre)
{
    g_callback++;
    EXPECT_NE(nullptr, arbre->elements); // still there for the owner
}

TEST_F(RbTreeTest, DestroyCallsCallbackThenFrees)
{
    const size_t blocs = KxNombreBlocsGlobals();
    Crea(4, 4, 1);
    Insereix(1);
    g_callback = 0;
    DestrueixArbreRB(t, Callback);
    EXPECT_EQ(1, g_callback);
    EXPECT_EQ(0u, t->capacitat);
    EXPECT_EQ(0u, t->usats);
    EXPECT_EQ(0u, t->capacitat_pila);
    EXPECT_EQ(0u, t->cim_pila);
    AlliberaCapcaleraArbreRB(t);
    t = nullptr;
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());
}

// No memory to grow: message 264, nil, and the tree as it was; it grows once memory is back.
TEST_F(RbTreeTest, GrowthFailureLeavesTreeWhole)
{
    for (uint8_t reutilitza : {0, 1})
    {
        SCOPED_TRACE(int(reutilitza));
        KxGravadoraBuida();
        Crea(4, 1000, reutilitza);
        for (int32_t k = 0; k < 4; k++)
            Insereix(k);
        ASSERT_EQ(1, EsborraArbreRB(t, K(2), ComparaClau, 1, NIL_RB));
        ASSERT_EQ(4u, t->usats);
        KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 100);
        EXPECT_EQ(NIL_RB, Insereix(9));
        KxFixaLimitMemoriaGlobal(0);
        EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes());
        EXPECT_EQ(4u, t->capacitat);
        EXPECT_EQ(4u, t->usats);
        EXPECT_EQ(0, VerificaArbreRB(t));
        EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), EnOrdre());
        EXPECT_NE(NIL_RB, Insereix(9));
        EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 9}), EnOrdre());
        DestrueixArbreRB(t, nullptr);
        AlliberaCapcaleraArbreRB(t);
        t = nullptr;
    }
    KxGravadoraBuida();
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 64);
    EXPECT_EQ(nullptr, CreaArbreRB(100, 10, 1, sizeof(REG)));
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes());
}

// The free-slot stack is full when a deletion needs to stack one more slot and cannot grow: 264,
// result 0, the node out of the tree and its slot never handed out.
TEST_F(RbTreeTest, StackGrowthFailureOnDeletion)
{
    Crea(4, 1, 1);
    for (int32_t k = 0; k < 8; k++)
        Insereix(k);
    ASSERT_EQ(8u, t->capacitat);
    ASSERT_EQ(4u, t->capacitat_pila);
    for (int32_t k = 0; k < 4; k++)
        ASSERT_EQ(1, EsborraArbreRB(t, K(k), ComparaClau, 0, NIL_RB));
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals());
    EXPECT_EQ(0, EsborraArbreRB(t, K(4), ComparaClau, 0, NIL_RB));
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes());
    EXPECT_EQ(4u, t->capacitat_pila);
    EXPECT_EQ(3u, t->cim_pila);
    EXPECT_EQ(0, VerificaArbreRB(t));
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7}), EnOrdre());
}

// Each broken invariant is reported with its own assertion text and line.
TEST_F(RbTreeTest, VerifyReportsFirstBrokenInvariant)
{
    struct CAS
    {
        const char *text;
        int linia;
        void (*trenca)(ARBRE_RB *);
    } casos[] = {
        {"node_color(t,n) == RED || node_color(t,n) == BLACK", 182,
         [](ARBRE_RB *a) { a->llista[a->root].color = 7; }},
        {"node_color(t,root) == BLACK", 194, [](ARBRE_RB *a) { a->llista[a->root].color = RED; }},
        {"node_color(t,t->llista[n].left) == BLACK", 203,
         [](ARBRE_RB *a)
         {
             uint32_t l = a->llista[a->root].left;
             a->llista[l].color = RED;
             a->llista[a->llista[l].left].color = RED;
         }},
        {"black_count == *path_black_count", 228,
         [](ARBRE_RB *a) { a->llista[a->llista[a->root].left].color = RED; }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.linia);
        KxGravadoraBuida();
        Crea(16, 16, 0);
        for (int32_t k : {4, 2, 6, 1, 3, 5, 7})
            Insereix(k); // all black but the leaves' level
        for (uint32_t n = 0; n < 7; n++)
            t->llista[n].color = BLACK;
        ASSERT_EQ(0, VerificaArbreRB(t));
        c.trenca(t);
        EXPECT_EQ(c.linia, VerificaArbreRB(t));
        EXPECT_EQ((std::vector<std::string>{std::string("Assertion failed: ") + c.text +
                                            ", file rbtree, line " + std::to_string(c.linia)}),
                  Caixes());
        DestrueixArbreRB(t, nullptr);
        AlliberaCapcaleraArbreRB(t);
        t = nullptr;
    }
}
} // namespace
