// XML tree editing: node texts, insertion, replacement, cloning and removal of nodes, elements
// and attributes created with prefixed names, attributes written or removed from a list of
// records, and writers that keep one child element per name in a fixed order of names and drop
// the elements whose text becomes empty. Result codes are those of xml_document.h; the writers
// return 0 or 1. Texts are ANSI; nothing here shows a message of its own.
#pragma once

#include "general/xml_document.h"

#include <cstdint>

#define MIDA_PREFIX_ATRIBUT_XML 512
#define MIDA_NOM_XML 50

// One attribute to write.
struct ATRIBUT_XML
{
    char prefix[MIDA_PREFIX_ATRIBUT_XML]; // may be empty
    char nom[MIDA_NOM_XML];               // local name
    const char *valor;                    // null, empty or blank: EscriuAtributXML removes it
};

// An order of local names: the children of one parent follow each other in this order.
typedef char NOM_ORDRE_XML[MIDA_NOM_XML];

// Primitives.
// Replaces the node's content by the text. 0; 1 no node; 2 no text; 7 it cannot be set.
int EscriuTextNodeXML(xmlNodePtr node, const char *text);
// Appends the child, or inserts it before the reference. 0; 6.
int InsereixNodeXML(xmlNodePtr pare, xmlNodePtr fill, xmlNodePtr referencia);
// Puts the new child in the old one's place (the old one is detached). 0; 8.
int SubstitueixNodeXML(xmlNodePtr pare, xmlNodePtr vell, xmlNodePtr nou);
// A detached copy, with its subtree when `profund` is not 0. 0; 12.
int ClonaNodeXML(xmlNodePtr node, xmlNodePtr *clon, uint8_t profund);
// Detaches the child (release it with AlliberaNodeXML). 0; 5.
int EsborraFillXML(xmlNodePtr pare, xmlNodePtr fill);
int EsborraFillXML2(xmlNodePtr pare, xmlNodePtr fill);
// A new detached element or attribute with the qualified name. 0; 10.
int CreaElementXML(xmlDocPtr document, const char *nom, const char *prefix, xmlNodePtr *node);
int CreaAtributXML(xmlDocPtr document, const char *nom, const char *prefix, xmlNodePtr *node);
// Removes the attribute with the qualified name (an absent one counts as removed). 0; 1 no
// node, name or attribute map; 5.
int EsborraAtributXML(xmlNodePtr node, const char *nom, const char *prefix);
// Removes every child that the selection picks, from the last to the first. 0 also when
// nothing is selected; 5 a removal failed (a selected node is not a child) or an argument missing.
int EsborraNodesXPathXML(xmlNodePtr node, const char *xpath);

// Writers.
int AfegeixAtributXML(xmlDocPtr document, xmlNodePtr element, const char *nom, const char *prefix,
                      const char *valor);
int EscriuAtributXML(const ATRIBUT_XML *atribut, xmlNodePtr element, xmlDocPtr document);
// An empty text without keep-empty removes the child element of that name (0, or 5 when the
// removal fails); otherwise 11: the caller writes the element.
int EsborraElementSiBuitXML(xmlNodePtr pare, const char *nom, const char *text, const char *prefix,
                            uint8_t mantenir_buit);
// The existing child before which a new element of this name goes (null: at the end). 0; 1 the
// name is not in the order or no out pointer.
int CercaPosicioElementXML(xmlNodePtr *referencia, xmlNodePtr pare, const char *nom, const char *prefix,
                           int n_ordre, const NOM_ORDRE_XML *ordre);
// Writes the one child element with this name.
int EscriuElementXML(const char *nom, const char *prefix, const char *text, const ATRIBUT_XML *atributs,
                     int n_atributs, xmlNodePtr pare, xmlDocPtr document, uint8_t mantenir_buit, int n_ordre,
                     const NOM_ORDRE_XML *ordre);
// Always adds a new child element; returned through `element` when given.
int AfegeixElementXML(xmlNodePtr *element, const char *nom, const char *prefix, const char *text,
                      const ATRIBUT_XML *atributs, int n_atributs, xmlNodePtr pare, xmlDocPtr document,
                      int n_ordre, const NOM_ORDRE_XML *ordre);
int EscriuTextIAtributsXML(xmlNodePtr node, const char *text, const ATRIBUT_XML *atributs, int n_atributs,
                           xmlDocPtr document);
// An outer element holding exactly one inner element.
int EscriuElementDobleXML(const char *nom_exterior, const char *prefix_exterior, const char *nom_interior,
                          const char *prefix_interior, const char *text, const ATRIBUT_XML *atributs,
                          int n_atributs, xmlNodePtr pare, xmlDocPtr document, uint8_t mantenir_buit,
                          int n_ordre, const NOM_ORDRE_XML *ordre);
int AfegeixElementDobleXML(xmlNodePtr *interior, const char *nom_exterior, const char *prefix_exterior,
                           const char *nom_interior, const char *prefix_interior, const char *text,
                           const ATRIBUT_XML *atributs, int n_atributs, xmlNodePtr pare, xmlDocPtr document,
                           int n_ordre, const NOM_ORDRE_XML *ordre);
