/*
 * Keeps fixed-size records ordered in a red-black tree whose links are indices into one node
 * array, with NIL_RB as the null link. The records live in a second array and each node reaches
 * its own through its element index, so a deletion can exchange indices instead of copying
 * records. An insertion takes a slot, copies the record, goes down with the caller's comparator,
 * links the node and repairs the colours; a deletion repairs first and unlinks afterwards. With
 * reuse on, free slots wait on a stack. Growth may move the arrays, so a record pointer holds only
 * until the next insertion, while a node index survives it. DestrueixArbreRB releases the arrays
 * but not the header, which AlliberaCapcaleraArbreRB frees last.
 */
#include "topo/rbtree.h"

#include "general/block_release.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/global_memory.h"

#include <cstdio>
#include <cstring>

namespace
{
const char MODUL[] = "rbtree";

// The arrays are fixed global blocks (the handle is the address), moved when they grow.
void *Reserva(size_t bytes)
{
    // At least one byte is requested, so a tree created with capacity 0 still gets real blocks and
    // a null result can only mean failure.
    return GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1);
}
void *Amplia(void *bloc, size_t bytes)
{
    if (!bloc) return Reserva(bytes);
    // For a fixed block this flag permits a move to a new address; without it, growth would work
    // only in place. On failure the old block stays valid.
    return GlobalReAlloc(bloc, bytes ? bytes : 1, GMEM_MOVEABLE);
}
void Allibera(void *bloc)
{
    if (bloc) GlobalFree(bloc);
}

// The reference points into llista and is dead once Creix moves the array, so it must not be held
// across PrenSlot.
inline NODE_RB &N(ARBRE_RB *t, uint32_t n)
{
    return t->llista[n];
}
inline uint8_t *Registre(ARBRE_RB *t, uint32_t n)
{
    // Goes through element and not n, because after a deletion a node may own a record slot with
    // another number. The product is done in size_t to avoid a 32-bit overflow.
    return t->elements + static_cast<size_t>(t->mida_element) * t->llista[n].element;
}

// Adds `increment` slots to the arrays (and the new slots to the free-slot stack, under the freed
// ones). False after message 264, with the content and capacity as they were.
bool Creix(ARBRE_RB *t)
{
    const uint32_t pas = t->increment;
    // Summed in 64 bits so that the limit test sees the true value: node indices must stay below
    // NIL_RB. An increment of 0 makes a tree of fixed capacity.
    const uint64_t nova = static_cast<uint64_t>(t->capacitat) + pas;
    if (pas == 0 || nova >= NIL_RB)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    NODE_RB *nodes = static_cast<NODE_RB *>(Amplia(t->llista, nova * sizeof(NODE_RB)));
    if (!nodes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // Each new address is stored at once, since the old block may be gone, while capacitat is
    // raised only at the end. A failure halfway thus leaves some blocks larger than needed but the
    // tree consistent.
    t->llista = nodes;
    // NIL_RB marks a node slot that has not yet been paired with a record slot; PrenSlot pairs it
    // on first use.
    for (uint32_t i = t->capacitat; i < nova; i++)
        t->llista[i].element = NIL_RB;
    uint8_t *elements = static_cast<uint8_t *>(Amplia(t->elements, nova * t->mida_element));
    if (!elements)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    t->elements = elements;
    if (t->reutilitza)
    {
        const uint32_t ocupats = t->cim_pila == NIL_RB ? 0 : t->cim_pila + 1;
        if (static_cast<uint64_t>(ocupats) + pas > t->capacitat_pila)
        {
            const uint64_t cap = static_cast<uint64_t>(t->capacitat_pila) + pas;
            uint32_t *pila = static_cast<uint32_t *>(Amplia(t->pila, cap * sizeof(uint32_t)));
            if (!pila)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return false;
            }
            t->pila = pila;
            t->capacitat_pila = static_cast<uint32_t>(cap);
        }
        // The freed slots move up so that they are taken before the new ones. New slots go in
        // descending: growing from 4 to 7 with an empty stack stores 6, 5, 4, and slot 4 is popped
        // first.
        memmove(t->pila + pas, t->pila, static_cast<size_t>(ocupats) * sizeof(uint32_t));
        for (uint32_t i = 0; i < pas; i++)
            t->pila[i] = static_cast<uint32_t>(nova - 1 - i);
        t->cim_pila += pas; // from NIL_RB this wraps to pas - 1
    }
    t->capacitat = static_cast<uint32_t>(nova);
    return true;
}

// Takes a node slot and copies the record into its record slot; NIL_RB when the tree could not grow.
uint32_t PrenSlot(ARBRE_RB *t, const void *element)
{
    if (t->usats == t->capacitat && !Creix(t)) return NIL_RB;
    uint32_t n;
    if (t->reutilitza)
    {
        // While usats is below capacitat, at least one slot not counted in usats is still on the
        // stack, so this pop does not meet an empty one.
        n = t->pila[t->cim_pila];
        t->cim_pila = t->cim_pila == 0 ? NIL_RB : t->cim_pila - 1;
        // With reuse, usats counts the leading slots already brought into use; taking a previously
        // freed slot leaves it unchanged.
        if (n == t->usats) t->usats++;
    }
    else
        n = t->usats++;
    NODE_RB &node = N(t, n);
    // A slot that was used before keeps the record slot it had, which may have been exchanged in a
    // deletion. Resetting it to n could make two nodes share one record.
    if (node.element == NIL_RB) node.element = n;
    memcpy(Registre(t, n), element, t->mida_element);
    node.color = RED;
    node.left = node.right = node.parent = NIL_RB;
    return n;
}

// Pushes a slot on the free-slot stack, growing it when full; false after message 264.
bool ApilaSlot(ARBRE_RB *t, uint32_t n)
{
    const uint32_t ocupats = t->cim_pila == NIL_RB ? 0 : t->cim_pila + 1;
    // The stack can be smaller than the tree: 4 slots grown by 3 with an empty stack give 7 slots
    // but still room for 4 entries, so a fifth push has to enlarge it.
    if (ocupats >= t->capacitat_pila)
    {
        const uint64_t cap = static_cast<uint64_t>(t->capacitat_pila) + (t->increment ? t->increment : 1);
        uint32_t *pila =
            cap < NIL_RB ? static_cast<uint32_t *>(Amplia(t->pila, cap * sizeof(uint32_t))) : nullptr;
        if (!pila)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        t->pila = pila;
        t->capacitat_pila = static_cast<uint32_t>(cap);
    }
    t->cim_pila = ocupats;
    t->pila[ocupats] = n;
    return true;
}

// An insertion that links no node gives its slot back.
void TornaSlot(ARBRE_RB *t, uint32_t n)
{
    if (t->reutilitza)
    {
        ApilaSlot(t, n); // it was just popped: there is room
        if (n == t->usats - 1) t->usats--;
    }
    else
        t->usats--;
}

// n needs a parent. ReparaInsercio asks only below a red parent, which cannot be the root, so the
// grandparent exists too.
uint32_t Avi(ARBRE_RB *t, uint32_t n)
{
    return N(t, N(t, n).parent).parent;
}
// n must have a parent; the result may be NIL_RB, which node_color reads as black.
uint32_t Germa(ARBRE_RB *t, uint32_t n)
{
    const uint32_t p = N(t, n).parent;
    return n == N(t, p).left ? N(t, p).right : N(t, p).left;
}
uint32_t Oncle(ARBRE_RB *t, uint32_t n)
{
    return Germa(t, N(t, n).parent);
}

// Changes only the link from above. The links of vell stay as they were, and both Rota and
// EsborraArbreRB still read them afterwards.
void SubstitueixNode(ARBRE_RB *t, uint32_t vell, uint32_t nou)
{
    const uint32_t p = N(t, vell).parent;
    if (p == NIL_RB)
        t->root = nou;
    else if (vell == N(t, p).left)
        N(t, p).left = nou;
    else
        N(t, p).right = nou;
    if (nou != NIL_RB) N(t, nou).parent = p;
}

// n goes down on side `baixa` and its child on the other side, `puja`, takes its place.
void Rota(ARBRE_RB *t, uint32_t n, uint32_t NODE_RB::*baixa, uint32_t NODE_RB::*puja)
{
    // The child on side puja must exist. Turning 10 left with right child 20, whose left child is
    // 15, puts 20 on top, 10 at its left and 15 at the right of 10: the order 10, 15, 20 is kept.
    const uint32_t r = N(t, n).*puja;
    SubstitueixNode(t, n, r);
    N(t, n).*puja = N(t, r).*baixa;
    if (N(t, r).*baixa != NIL_RB) N(t, N(t, r).*baixa).parent = n;
    N(t, r).*baixa = n;
    N(t, n).parent = r;
}

void RotaEsquerra(ARBRE_RB *t, uint32_t n)
{
    Rota(t, n, &NODE_RB::left, &NODE_RB::right);
}

void RotaDreta(ARBRE_RB *t, uint32_t n)
{
    Rota(t, n, &NODE_RB::right, &NODE_RB::left);
}

// n comes in red, so black counts are right and only a red parent can be wrong. Adding 10, 20, 30
// in turn leaves 30 under a red 20 with no uncle: 20 turns black, 10 red, and a left turn on 10
// puts 20 on top.
void ReparaInsercio(ARBRE_RB *t, uint32_t n)
{
    for (;;)
    {
        if (N(t, n).parent == NIL_RB)
        {
            N(t, n).color = BLACK;
            return;
        }
        if (node_color(t, N(t, n).parent) == BLACK) return;
        const uint32_t oncle = Oncle(t, n);
        // With a red uncle, colours alone settle this level: parent and uncle turn black, the
        // grandparent red. The clash may now be between the grandparent and its parent, so the
        // loop goes on from there.
        if (node_color(t, oncle) == RED)
        {
            N(t, N(t, n).parent).color = BLACK;
            N(t, oncle).color = BLACK;
            n = Avi(t, n);
            N(t, n).color = RED;
            continue;
        }
        uint32_t p = N(t, n).parent;
        // An inner grandchild is first turned to the outside, since the final rotation works only
        // on a straight line. The former parent ends up below and becomes the new n.
        if (n == N(t, p).right && p == N(t, Avi(t, n)).left)
        {
            RotaEsquerra(t, p);
            n = N(t, n).left;
        }
        else if (n == N(t, p).left && p == N(t, Avi(t, n)).right)
        {
            RotaDreta(t, p);
            n = N(t, n).right;
        }
        p = N(t, n).parent;
        const uint32_t g = Avi(t, n);
        N(t, p).color = BLACK;
        N(t, g).color = RED;
        if (n == N(t, p).left && p == N(t, g).left)
            RotaDreta(t, g);
        else
            RotaEsquerra(t, g);
        return;
    }
}

// Paths through n are one black short, or will be once it is unlinked. n must still be linked,
// because parent and sibling are found through it.
void ReparaEsborrat(ARBRE_RB *t, uint32_t n)
{
    for (;;)
    {
        const uint32_t p = N(t, n).parent;
        // At the root the shortage is shared by the whole tree, so nothing is left to balance.
        if (p == NIL_RB) return;
        // The sibling cannot be NIL_RB: its side holds one more black than the side of n, so it
        // has at least one real node.
        uint32_t s = Germa(t, n);
        // A red sibling is turned above the parent so that n gets a black sibling, which the
        // remaining cases require.
        if (node_color(t, s) == RED)
        {
            N(t, p).color = RED;
            N(t, s).color = BLACK;
            if (n == N(t, p).left)
                RotaEsquerra(t, p);
            else
                RotaDreta(t, p);
            s = Germa(t, n);
        }
        // Turning the sibling red takes one black from its side too; the two sides match but the
        // whole subtree is short, so the repair moves up to the parent.
        if (node_color(t, p) == BLACK && node_color(t, s) == BLACK && node_color(t, N(t, s).left) == BLACK &&
            node_color(t, N(t, s).right) == BLACK)
        {
            N(t, s).color = RED;
            n = p;
            continue;
        }
        // Exchanging colours gives a black back to the side of n and leaves the sibling's side
        // unchanged, which ends the repair.
        if (node_color(t, p) == RED && node_color(t, s) == BLACK && node_color(t, N(t, s).left) == BLACK &&
            node_color(t, N(t, s).right) == BLACK)
        {
            N(t, s).color = RED;
            N(t, p).color = BLACK;
            return;
        }
        // Only the nephew nearer to n is red: turning the sibling brings a red node to the far
        // side, where the last rotation needs it.
        if (n == N(t, p).left && node_color(t, s) == BLACK && node_color(t, N(t, s).left) == RED &&
            node_color(t, N(t, s).right) == BLACK)
        {
            N(t, s).color = RED;
            N(t, N(t, s).left).color = BLACK;
            RotaDreta(t, s);
        }
        else if (n == N(t, p).right && node_color(t, s) == BLACK && node_color(t, N(t, s).right) == RED &&
                 node_color(t, N(t, s).left) == BLACK)
        {
            N(t, s).color = RED;
            N(t, N(t, s).right).color = BLACK;
            RotaEsquerra(t, s);
        }
        // Looked up again because the rotation above may have put another node next to n.
        s = Germa(t, n);
        N(t, s).color = node_color(t, p);
        N(t, p).color = BLACK;
        if (n == N(t, p).left)
        {
            N(t, N(t, s).right).color = BLACK;
            RotaEsquerra(t, p);
        }
        else
        {
            N(t, N(t, s).left).color = BLACK;
            RotaDreta(t, p);
        }
        return;
    }
}

uint32_t Minim(ARBRE_RB *t, uint32_t n)
{
    if (n == NIL_RB) return NIL_RB;
    while (N(t, n).left != NIL_RB)
        n = N(t, n).left;
    return n;
}
uint32_t Maxim(ARBRE_RB *t, uint32_t n)
{
    if (n == NIL_RB) return NIL_RB;
    while (N(t, n).right != NIL_RB)
        n = N(t, n).right;
    return n;
}
// The node after n in order (`successor`) or the one before it.
uint32_t Vei(ARBRE_RB *t, uint32_t n, bool successor)
{
    // With a subtree on the wanted side, the neighbour is its nearest end. Otherwise it is the
    // first ancestor reached from the opposite side: under root 20 with children 10 and 30, the
    // successor of 10 is 20, while 30 climbs past the root and gives NIL_RB.
    if (n == NIL_RB) return NIL_RB;
    auto fill = [&](uint32_t x) { return successor ? N(t, x).right : N(t, x).left; };
    if (fill(n) != NIL_RB) return successor ? Minim(t, fill(n)) : Maxim(t, fill(n));
    uint32_t p = N(t, n).parent;
    while (p != NIL_RB && n == fill(p))
    {
        n = p;
        p = N(t, p).parent;
    }
    return p;
}

// The first state noted wins, as NIL_RB means none yet. A search that restarted and then ended
// normally therefore still reports the restart.
void MarcaEstat(uint32_t *estat, uint32_t valor)
{
    if (estat && *estat == NIL_RB) *estat = valor;
}

// Search with the restart and stop codes (insertion's reading of the comparator).
uint32_t CercaAmbEstat(ARBRE_RB *t, void *clau, COMPARA_RB compara, uint32_t *estat)
{
    if (estat) *estat = NIL_RB;
    uint32_t n = t->root;
    while (n != NIL_RB)
    {
        const int32_t c = compara(clau, Registre(t, n));
        if (c == 0) break;
        if (c == RB_ATURA)
        {
            // Written directly, unlike the other codes, so this stop replaces a restart noted
            // before.
            if (estat) *estat = ESTAT_RB_ATURAT;
            return NIL_RB;
        }
        // The walk begins again with the same key, so the comparator must change its own state
        // before asking, or the loop would not end.
        if (c == RB_REINICIA)
        {
            MarcaEstat(estat, ESTAT_RB_REINICIAT);
            n = t->root;
            continue;
        }
        if (c == RB_ATURA_2 || c == RB_ATURA_3)
        {
            MarcaEstat(estat, c == RB_ATURA_2 ? ESTAT_RB_ATURAT_2 : ESTAT_RB_ATURAT_3);
            return NIL_RB;
        }
        // Only exactly -1 goes left here, whereas CercaNodeArbreRB takes any negative value as
        // left; a comparator shared by both must return -1 for "less".
        n = c == -1 ? N(t, n).left : N(t, n).right;
    }
    MarcaEstat(estat, ESTAT_RB_NORMAL);
    // NIL_RB with the normal state means the key is absent, which callers can tell from a stopped
    // search through estat.
    return n;
}

// Recursive checks of the colour invariants; each returns 0 or the line of its assertion.
int Falla(const char *text, int linia)
{
    char missatge[256];
    snprintf(missatge, sizeof missatge, "Assertion failed: %s, file %s, line %d", text, MODUL, linia);
    MostraError(missatge);
    // The number is a fixed code from the caller, not the current source position; it must not be
    // 0, which the checks read as success.
    return linia;
}

int VerificaColors(ARBRE_RB *t, uint32_t n)
{
    if (!(node_color(t, n) == RED || node_color(t, n) == BLACK))
        return Falla("node_color(t,n) == RED || node_color(t,n) == BLACK", 182);
    if (n == NIL_RB) return 0;
    if (int r = VerificaColors(t, N(t, n).left)) return r;
    return VerificaColors(t, N(t, n).right);
}

// A red node must have black children and a black parent; missing ones count as black.
int VerificaVermells(ARBRE_RB *t, uint32_t n)
{
    if (n == NIL_RB) return 0;
    if (node_color(t, n) == RED)
    {
        if (node_color(t, N(t, n).left) != BLACK)
            return Falla("node_color(t,t->llista[n].left) == BLACK", 203);
        if (node_color(t, N(t, n).right) != BLACK)
            return Falla("node_color(t,t->llista[n].right) == BLACK", 204);
        if (node_color(t, N(t, n).parent) != BLACK)
            return Falla("node_color(t,t->llista[n].parent) == BLACK", 205);
    }
    if (int r = VerificaVermells(t, N(t, n).left)) return r;
    return VerificaVermells(t, N(t, n).right);
}

// The running count is passed by value and so belongs to one path, while the expected count is
// shared: -1 until the first empty link sets it. A lone black root gives 2 at both ends, itself
// plus the empty link.
int VerificaNegres(ARBRE_RB *t, uint32_t n, int black_count, int *path_black_count)
{
    if (node_color(t, n) == BLACK) black_count++;
    if (n == NIL_RB)
    {
        if (*path_black_count == -1)
            *path_black_count = black_count;
        else if (black_count != *path_black_count)
            return Falla("black_count == *path_black_count", 228);
        return 0;
    }
    if (int r = VerificaNegres(t, N(t, n).left, black_count, path_black_count)) return r;
    return VerificaNegres(t, N(t, n).right, black_count, path_black_count);
}
} // namespace

ARBRE_RB *CreaArbreRB(uint32_t capacitat, uint32_t increment, uint8_t reutilitza, uint32_t mida_element)
{
    // GPTR clears the header, so block pointers not yet allocated are null for the clean-up below.
    ARBRE_RB *t = static_cast<ARBRE_RB *>(GlobalAlloc(GPTR, sizeof(ARBRE_RB)));
    if (!t || capacitat == NIL_RB)
    {
        Allibera(t);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    t->root = NIL_RB;
    t->increment = increment;
    t->capacitat = capacitat;
    t->usats = 0;
    t->mida_element = mida_element;
    t->reutilitza = reutilitza ? 1 : 0;
    t->llista = static_cast<NODE_RB *>(Reserva(static_cast<size_t>(capacitat) * sizeof(NODE_RB)));
    if (t->llista && reutilitza)
        t->pila = static_cast<uint32_t *>(Reserva(static_cast<size_t>(capacitat) * sizeof(uint32_t)));
    // Tried only if the earlier blocks exist, so a null elements stands for any failed allocation
    // and one test covers them all.
    if (t->llista && (t->pila || !reutilitza))
        t->elements = static_cast<uint8_t *>(Reserva(static_cast<size_t>(capacitat) * mida_element));
    if (!t->elements)
    {
        Allibera(t->llista);
        Allibera(t->pila);
        Allibera(t);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    for (uint32_t i = 0; i < capacitat; i++)
        t->llista[i].element = NIL_RB;
    if (reutilitza)
    {
        t->capacitat_pila = capacitat;
        // Filled downwards so that low slots come out first: capacity 4 stores 3, 2, 1, 0 and slot
        // 0 is popped first.
        for (uint32_t i = 0; i < capacitat; i++)
            t->pila[i] = capacitat - 1 - i;
        t->cim_pila = capacitat - 1; // NIL_RB when the capacity is 0
    }
    return t;
}

void DestrueixArbreRB(ARBRE_RB *t, DESTRUCCIO_RB callback)
{
    if (!t) return;
    // Called while nodes and records are still there, so it can walk the tree and release what the
    // records own.
    if (callback) callback(t);
    AlliberaIAnulla(Allibera, t->elements, t->llista, t->pila);
    t->root = NIL_RB;
    t->capacitat = t->usats = t->capacitat_pila = t->cim_pila = 0;
}

void AlliberaCapcaleraArbreRB(ARBRE_RB *t)
{
    Allibera(t);
}

uint32_t InsereixArbreRB(ARBRE_RB *t, void *element, COMPARA_RB compara, uint8_t *trobat, uint32_t *reinici,
                         uint32_t *estat)
{
    if (estat) *estat = NIL_RB;
    if (trobat) *trobat = 0;
    // Taken before going down because it may move the arrays. Each exit that links nothing has to
    // give it back with TornaSlot.
    const uint32_t nou = PrenSlot(t, element);
    if (nou == NIL_RB) return NIL_RB;
    if (t->root == NIL_RB)
        t->root = nou;
    else
    {
        uint32_t n = t->root;
        for (;;)
        {
            const int32_t c = compara(element, Registre(t, n));
            // On an equal record the existing node is returned with trobat set to 1, and its
            // stored record is left untouched.
            if (c == 0)
            {
                TornaSlot(t, nou);
                if (trobat) *trobat = 1;
                MarcaEstat(estat, ESTAT_RB_NORMAL);
                return n;
            }
            if (c == RB_ATURA || c == RB_ATURA_2 || c == RB_ATURA_3)
            {
                TornaSlot(t, nou);
                if (c == RB_ATURA)
                {
                    if (estat) *estat = ESTAT_RB_ATURAT;
                }
                else
                    MarcaEstat(estat, c == RB_ATURA_2 ? ESTAT_RB_ATURAT_2 : ESTAT_RB_ATURAT_3);
                return NIL_RB;
            }
            if (c == RB_REINICIA)
            {
                // Reports the record slot, not the node index, where the comparator asked to
                // restart.
                if (reinici) *reinici = N(t, n).element;
                MarcaEstat(estat, ESTAT_RB_REINICIAT);
                n = t->root;
                continue;
            }
            uint32_t &fill = c == -1 ? N(t, n).left : N(t, n).right;
            if (fill == NIL_RB)
            {
                fill = nou;
                N(t, nou).parent = n;
                break;
            }
            n = fill;
        }
    }
    ReparaInsercio(t, nou);
    MarcaEstat(estat, ESTAT_RB_NORMAL);
    return nou;
}

// Deletes `node` when one is given, without calling the comparator; otherwise the key is searched.
// 0 comes back when nothing matches, or when the free-slot stack cannot grow, in which case the
// node is already out of the tree.
uint8_t EsborraArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara, uint8_t conserva_slot, uint32_t node)
{
    uint32_t n = node;
    if (n == NIL_RB)
    {
        if (!clau) return 0;
        n = CercaNodeArbreRB(t, clau, compara);
        if (n == NIL_RB) return 0;
    }
    if (N(t, n).left != NIL_RB && N(t, n).right != NIL_RB)
    {
        // The predecessor's record stays where it is and is now reached through n.
        const uint32_t p = Maxim(t, N(t, n).left);
        // The predecessor has no right child, so the node to unlink now has one child at most. If
        // node 3 held B and node 5 its predecessor A, node 3 now gives A and node 5, with B, is
        // removed: a saved index 5 no longer leads to A.
        const uint32_t e = N(t, n).element;
        N(t, n).element = N(t, p).element;
        N(t, p).element = e;
        n = p;
    }
    const uint32_t fill = N(t, n).right != NIL_RB ? N(t, n).right : N(t, n).left;
    if (node_color(t, n) == BLACK)
    {
        // n takes the colour of the child that will replace it, and the black lost is made up
        // before unlinking.
        N(t, n).color = node_color(t, fill);
        ReparaEsborrat(t, n);
    }
    SubstitueixNode(t, n, fill);
    // The parent link of n still tells whether it was the root. A red child that becomes the root
    // must turn black.
    if (N(t, n).parent == NIL_RB && fill != NIL_RB) N(t, fill).color = BLACK;
    N(t, n).left = N(t, n).right = N(t, n).parent = NIL_RB;
    // With conserva_slot the slot is not offered for reuse, so later insertions do not overwrite
    // its record.
    if (t->reutilitza && !conserva_slot && !ApilaSlot(t, n)) return 0;
    return 1;
}

uint32_t CercaNodeArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara)
{
    uint32_t n = t->root;
    while (n != NIL_RB)
    {
        const int32_t c = compara(clau, Registre(t, n));
        if (c == 0) return n;
        // The only special code known here; the others are taken by their sign, so comparators
        // that use them belong with CercaNodeArbreRBAmbEstat.
        if (c == RB_ATURA) return NIL_RB;
        n = c < 0 ? N(t, n).left : N(t, n).right;
    }
    return NIL_RB;
}

uint32_t CercaNodeArbreRBAmbEstat(ARBRE_RB *t, void *clau, COMPARA_RB compara, uint32_t *estat)
{
    return CercaAmbEstat(t, clau, compara, estat);
}

void *CercaElementArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara)
{
    const uint32_t n = CercaNodeArbreRB(t, clau, compara);
    return n == NIL_RB ? nullptr : Registre(t, n);
}

uint32_t NodeMinimArbreRB(ARBRE_RB *t)
{
    return Minim(t, t->root);
}
uint32_t NodeMaximArbreRB(ARBRE_RB *t)
{
    return Maxim(t, t->root);
}
void *ElementMinimArbreRB(ARBRE_RB *t)
{
    const uint32_t n = NodeMinimArbreRB(t);
    return n == NIL_RB ? nullptr : Registre(t, n);
}
void *ElementMaximArbreRB(ARBRE_RB *t)
{
    const uint32_t n = NodeMaximArbreRB(t);
    return n == NIL_RB ? nullptr : Registre(t, n);
}

uint32_t SuccessorArbreRB(ARBRE_RB *t, uint32_t n)
{
    return Vei(t, n, true);
}

uint32_t PredecessorArbreRB(ARBRE_RB *t, uint32_t n)
{
    return Vei(t, n, false);
}

uint32_t node_color(ARBRE_RB *t, uint32_t n)
{
    // Missing children count as black; the repairs and checks rely on this to ask for the colour
    // of a link without testing it first.
    return n == NIL_RB ? BLACK : N(t, n).color;
}

void *ElementNodeArbreRB(ARBRE_RB *t, uint32_t n)
{
    return n == NIL_RB ? nullptr : Registre(t, n);
}

// Returns 0 or the code of the first rule broken. Colours are checked first because the later
// checks assume that a node is either red or black; an empty tree passes.
int VerificaArbreRB(ARBRE_RB *t)
{
    if (int r = VerificaColors(t, t->root)) return r;
    if (node_color(t, t->root) != BLACK) return Falla("node_color(t,root) == BLACK", 194);
    if (int r = VerificaVermells(t, t->root)) return r;
    int path_black_count = -1;
    return VerificaNegres(t, t->root, 0, &path_black_count);
}
