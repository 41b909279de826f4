// XML queries: nodes selected from a starting node (the selection language of xml_xpath.h),
// texts, names and prefixes of nodes, values of attributes, the parent and the XML
// declaration. Texts come back in the system's ANSI code page; result codes and flags are those
// of xml_document.h. Out values are emptied on failure; nodes and lists handed out are released
// with AlliberaNodeXML and AlliberaLlistaNodesXML, heap texts with free.
#pragma once

#include "general/xml_document.h"

#include <cstddef>

// Selection from a node.
int SeleccionaNodeXML(xmlNodePtr node, xmlNodePtr *seleccionat, const char *xpath, int flags);
int SeleccionaNodeXML2(xmlNodePtr node, xmlNodePtr *seleccionat, const char *xpath, int flags);
// 0 only when at least one node is selected (document order).
int SeleccionaNodesXML(xmlNodePtr node, xmlNodeSetPtr *llista, const char *xpath, int flags);
int SeleccionaNodesDocXML(xmlNodePtr node, xmlNodeSetPtr *llista, const char *xpath, int flags);

// Texts (names with XML_DONA_NOMS) of the selected nodes.
int DonaTextXPathXML(xmlNodePtr node, char **text, const char *xpath, int flags);
int LlegeixTextXPathXML(xmlNodePtr node, char *buffer, size_t mida, const char *xpath, int flags);
// Every selected node's text and their count; without `textos` only the count (result 0).
int DonaTextsXPathXML(xmlNodePtr node, char ***textos, int *n, const char *xpath, int flags);

// The same from any object of the tree, a document included (passed as (xmlNodePtr)doc or by
// the overloads below): 3 when it is not a node.
int SeleccionaNodeDocXML(xmlNodePtr interficie, xmlNodePtr *seleccionat, const char *xpath, int flags);
int SeleccionaLlistaNodesDocXML(xmlNodePtr interficie, xmlNodeSetPtr *llista, const char *xpath, int flags);
int DonaTextXPathDocXML(xmlNodePtr interficie, char **text, const char *xpath, int flags);
int LlegeixTextXPathDocXML(xmlNodePtr interficie, char *buffer, size_t mida, const char *xpath, int flags);
int DonaTextsXPathDocXML(xmlNodePtr interficie, char ***textos, int *n, const char *xpath, int flags);

inline int SeleccionaNodeDocXML(xmlDocPtr doc, xmlNodePtr *seleccionat, const char *xpath, int flags)
{
    return SeleccionaNodeDocXML(reinterpret_cast<xmlNodePtr>(doc), seleccionat, xpath, flags);
}
inline int SeleccionaLlistaNodesDocXML(xmlDocPtr doc, xmlNodeSetPtr *llista, const char *xpath, int flags)
{
    return SeleccionaLlistaNodesDocXML(reinterpret_cast<xmlNodePtr>(doc), llista, xpath, flags);
}
inline int DonaTextXPathDocXML(xmlDocPtr doc, char **text, const char *xpath, int flags)
{
    return DonaTextXPathDocXML(reinterpret_cast<xmlNodePtr>(doc), text, xpath, flags);
}
inline int LlegeixTextXPathDocXML(xmlDocPtr doc, char *buffer, size_t mida, const char *xpath, int flags)
{
    return LlegeixTextXPathDocXML(reinterpret_cast<xmlNodePtr>(doc), buffer, mida, xpath, flags);
}
inline int DonaTextsXPathDocXML(xmlDocPtr doc, char ***textos, int *n, const char *xpath, int flags)
{
    return DonaTextsXPathDocXML(reinterpret_cast<xmlNodePtr>(doc), textos, n, xpath, flags);
}

// Text, name and prefix of a node.
int LlegeixTextNodeXML(xmlNodePtr node, char *buffer, size_t mida);
int DonaTextNodeXML(xmlNodePtr node, char **text);
int LlegeixNomNodeXML(xmlNodePtr node, char *buffer, size_t mida);
int DonaNomNodeXML(xmlNodePtr node, char **nom);
// The prefix without its colon into a buffer of 512 bytes (empty for a node without prefix).
int DonaPrefixNodeXML(xmlNodePtr node, char *buffer);
int DonaPrefixNodeXML2(xmlNodePtr node, char *buffer);

// The value of the attribute with this name (as written) of an element. 0 done; 9 no name or
// buffer; 1 no element; 2 absent, or the value does not fit or convert. Shows nothing.
int LlegeixAtributXML(xmlNodePtr element, const char *nom, char *buffer, size_t mida);
// The node's parent (an attribute has none). 0, or 1 with null.
int DonaPareNodeXML(xmlNodePtr node, xmlNodePtr *pare, int flags);

// The XML declaration among the node's children (the node is the document).
int CercaDeclaracioXML(xmlNodePtr node, xmlNodePtr *declaracio, int flags);
int DonaDeclaracioXML(xmlNodePtr node, char **text, int flags);
int LlegeixCodificacioXML(xmlNodePtr node, char *buffer, size_t mida, int flags);
// Replaces the declaration by one with this text, as the document's first child.
int EscriuDeclaracioXML(xmlDocPtr document, const char *declaracio, int flags);
