// What the units of the XML layer share among themselves: the layer's text buffers and
// messages, conversions between the library's ANSI texts and libxml2's UTF-8, the text, name and
// prefix of a node, and the record of detached nodes. Not for use outside the layer.
#pragma once

#include "general/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstddef>

// Room of a message of the layer (a parse report, a text handed back in an error buffer), and of
// a parser text quoted in it.
#define MIDA_TEXT_XML 1024
#define MIDA_TEXT2_XML 512

// Sets the parser's process-wide handlers once (silent errors, external resources refused).
void PreparaParserXML();
// External resources that the parser may load from now on: none, the document type of a
// validated document, or any local file (XSL transformations); the network never.
#define RECURSOS_XML_CAP 0
#define RECURSOS_XML_DTD 1
#define RECURSOS_XML_FITXERS 2
void PermetRecursosLocalsXML(int recursos);

// Messages of the layer, shown with MostraError.
void MostraNoTrobatXML(const char *xpath); // 968 and 463 with the XPath
void MostraContingutIncorrecteXML();       // 968 and 1294 with an empty name
void MostraSenseInterficieXML();           // 474 and 475

// UTF-8 from libxml2 to ANSI into a buffer: 0 done; 2 it does not fit (ERROR_INSUFFICIENT_BUFFER
// as last error); 1 it cannot be converted. The buffer is emptied on failure.
int ConverteixXMLaANSI(const xmlChar *text, char *buffer, size_t mida);
// The same as a heap text (malloc) of one byte per UTF-16 unit plus the terminator; null on no
// memory (*sense_memoria set) or a failed conversion.
char *DuplicaXMLaANSI(const xmlChar *text, bool *sense_memoria);
// The same into *ansi with its messages, 0 or 9: without memory message 264, after a failed
// conversion the system's error and `avisa(que)` (when given); 264 and `avisa` only when the
// flags ask for errors.
int DuplicaXMLaANSIAmbMissatges(const xmlChar *text, char **ansi, int flags, void (*avisa)(const char *),
                                const char *que);
// ANSI to a new UTF-8 text (xmlFree), or null.
xmlChar *ConverteixANSIaXML(const char *text);

// True for an object of the tree that the node operations accept.
bool EsNodeXML(const xmlNode *node);
// Text, qualified name and prefix of a node as the layer gives them (UTF-8, xmlFree). The text:
// an element's or document's descendant texts joined, white space at both ends removed; an
// attribute's value; the content of other nodes. The name: the qualified name as written, or
// "#text", "#cdata-section", "#comment", "#document"... Null only when memory runs out.
xmlChar *DonaTextNodeUTF8(const xmlNode *node);
xmlChar *DonaNomNodeUTF8(const xmlNode *node);
// The prefix of an element or attribute as written (empty for none and for other nodes).
xmlChar *DonaPrefixNodeUTF8(const xmlNode *node);

// Qualified name: the prefix, a colon and the name; a prefix of more than one character that
// already ends in ':' is joined without a second colon; an absent or blank prefix gives the name.
// A heap text (malloc), or null.
char *ComposaNomQualificatXML(const char *nom, const char *prefix);

// Detached nodes made or unlinked by the layer, freed by AlliberaNodeXML or at the close of
// their document.
void RegistraNodeSoltXML(xmlNodePtr node);
void OblidaNodeSoltXML(xmlNodePtr node);
// Frees a node unlinked from the tree, whatever its kind.
void AlliberaNodeDeslligatXML(xmlNodePtr node);
// Links `fill` as a child of `pare`, before `referencia` when given (a child of `pare`), else at
// the end; a node that is elsewhere is moved. No text node is merged. False when the tree does
// not allow it (an ancestor into its descendant, a second root element, a document...).
bool EnllacaFillXML(xmlNodePtr pare, xmlNodePtr fill, xmlNodePtr referencia);
// Unlinks a child; false when it is not a child of `pare`.
bool DeslligaFillXML(xmlNodePtr pare, xmlNodePtr fill);

// The XML text of a node and its subtree (UTF-8, xmlFree): a document's top-level nodes each
// followed by CR LF. Null when memory runs out.
xmlChar *SerialitzaNodeXML(xmlNodePtr node);
