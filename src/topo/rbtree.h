// Red-black tree of fixed-size records held in two growable arrays and addressed by 32-bit slot
// numbers: the ordered container of the sweep-line intersection (its points and the segments that
// cross the sweep line). Records are copied in by value and ordered by a comparator passed to
// every search, which can also stop the search or send it back to the root (see COMPARA_RB).
// A pointer to a record is valid only until the next insertion (a growth moves the arrays): keep
// slot numbers across insertions. One thread owns a tree; there is no global state.
#pragma once

#include <cstdint>

#define NIL_RB 0xFFFFFFFFu
#define RED 0u
#define BLACK 1u

// Comparator results besides 0 (equal), -1 (left) and positive (right).
#define RB_ATURA (-2)    // stop, not found; status 0
#define RB_REINICIA (-3) // start again from the root with the (possibly changed) key; status 1
#define RB_ATURA_2 (-4)  // stop; status 2
#define RB_ATURA_3 (-5)  // stop; status 3

// Status values of the searches and insertion with status.
#define ESTAT_RB_ATURAT 0u
#define ESTAT_RB_REINICIAT 1u
#define ESTAT_RB_ATURAT_2 2u
#define ESTAT_RB_ATURAT_3 3u
#define ESTAT_RB_NORMAL 4u

struct NODE_RB
{
    uint32_t element; // slot of the node's record; NIL_RB until the node slot is first used
    uint32_t left;
    uint32_t right;
    uint32_t parent;
    uint32_t color;
};

struct ARBRE_RB
{
    uint32_t root;
    uint32_t paraula_a; // the owner's; never read or written by the tree
    uint32_t paraula_b; // the owner's; never read or written by the tree
    uint32_t increment; // slots added by each growth; the owner may change it between operations
    uint32_t capacitat; // node slots (and record slots) allocated
    uint32_t usats;     // next slot never handed out (with reuse: one more than the highest)
    NODE_RB *llista;    // capacitat nodes
    uint32_t mida_element;
    uint8_t *elements;  // capacitat x mida_element bytes
    uint8_t reutilitza; // 1: freed slots are stacked and handed out again
    uint32_t capacitat_pila;
    uint32_t cim_pila; // index of the top of the free-slot stack, NIL_RB when empty
    uint32_t *pila;    // free-slot stack (reuse only)
};

// compare(key, stored record): 0 found, -1 left, positive right; other negatives below -5 go
// left in a plain search and right in an insertion or a search with status; -2 to -5 as above
// (in a plain search -3 to -5 go left).
typedef int32_t (*COMPARA_RB)(void *clau, void *element);
typedef void (*DESTRUCCIO_RB)(ARBRE_RB *arbre);

// A new empty tree with room for `capacitat` records, or null after message 264.
ARBRE_RB *CreaArbreRB(uint32_t capacitat, uint32_t increment, uint8_t reutilitza, uint32_t mida_element);
// Calls `callback(t)` (when given), then frees the arrays; the header is the owner's to free.
void DestrueixArbreRB(ARBRE_RB *t, DESTRUCCIO_RB callback);
// Frees a header made by CreaArbreRB (after DestrueixArbreRB).
void AlliberaCapcaleraArbreRB(ARBRE_RB *t);

// Inserts a copy of the record; its node slot, or the slot of an equal stored record (*trobat = 1),
// or NIL_RB when stopped or when the tree cannot grow (message 264, the tree as it was).
// *reinici receives the element slot at which the last restart was asked.
uint32_t InsereixArbreRB(ARBRE_RB *t, void *element, COMPARA_RB compara, uint8_t *trobat, uint32_t *reinici,
                         uint32_t *estat);
// Removes the node `node`, or when it is NIL_RB the node a plain search finds for `clau`. 1 when a
// node was removed; 0 when none was found, or when the free-slot stack could not grow (message
// 264: the node is out of the tree but its slot is not handed out again).
uint8_t EsborraArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara, uint8_t conserva_slot, uint32_t node);

uint32_t CercaNodeArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara);
uint32_t CercaNodeArbreRBAmbEstat(ARBRE_RB *t, void *clau, COMPARA_RB compara, uint32_t *estat);
void *CercaElementArbreRB(ARBRE_RB *t, void *clau, COMPARA_RB compara);

uint32_t NodeMinimArbreRB(ARBRE_RB *t);
uint32_t NodeMaximArbreRB(ARBRE_RB *t);
void *ElementMinimArbreRB(ARBRE_RB *t);
void *ElementMaximArbreRB(ARBRE_RB *t);
uint32_t SuccessorArbreRB(ARBRE_RB *t, uint32_t n);
uint32_t PredecessorArbreRB(ARBRE_RB *t, uint32_t n);
uint32_t node_color(ARBRE_RB *t, uint32_t n);

// The record of node `n` (valid until the next insertion).
void *ElementNodeArbreRB(ARBRE_RB *t, uint32_t n);

// Debugging check of the colour invariants: 0, or the line of the first broken assertion, shown
// as "Assertion failed: <text>, file rbtree, line <line>".
int VerificaArbreRB(ARBRE_RB *t);
