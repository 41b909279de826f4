// XML documents: opening from a file, a URL or a text, the parse-error report, the root element
// from which callers query, saving and closing, and the result codes and flags shared by the
// whole XML layer. The layer stands over libxml2: a document is an xmlDoc, a node an xmlNode
// (attributes, the document itself and the other node kinds pass as xmlNodePtr, as libxml2
// does), a list of selected nodes an xmlNodeSet. Texts cross the layer's boundary in the
// system's ANSI code page (Windows-1252); inside they are UTF-8.
//
// The document is built as a DOM parser that does not preserve white space builds it: text
// nodes made only of spaces, tabs and line ends are dropped at load (except under
// xml:space="preserve"), and the XML declaration is kept as the processing instruction "xml",
// the document's first child.
//
// Nodes belong to their document and live until it is closed. A node that the layer hands out
// detached from the tree (a created or cloned node, a child removed with EsborraFillXML or
// replaced with SubstitueixNodeXML) is freed by AlliberaNodeXML, by attaching it to the tree, or
// at the latest when its document is closed. Release nodes before closing their document.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstddef>
#include <cstdint>

// Result codes of the layer.
#define RES_XML_FET 0
#define RES_XML_NO_TROBAT 1        // not found, not opened, or a required argument missing
#define RES_XML_ERROR_TEXT 2       // a text cannot be read from the parser or converted
#define RES_XML_SENSE_NODE 3       // the object given is not a node
#define RES_XML_ERROR_TEXT_DOC 4   // no text of a document or of a transformation
#define RES_XML_ERROR_ESBORRAR 5   // a node or attribute cannot be removed
#define RES_XML_ERROR_INSERIR 6    // a node cannot be inserted
#define RES_XML_ERROR_POSAR_TEXT 7 // a node's text cannot be set, or the declaration inserted
#define RES_XML_ERROR_SUBSTITUIR 8 // a node cannot be replaced
#define RES_XML_ERROR_MEMORIA 9    // out of memory, a failed conversion, or no output buffer
#define RES_XML_ERROR_CREAR 10     // an element or attribute cannot be created or attached
#define RES_XML_ESCRIU_ELEMENT 11  // the text to write is not empty: write the element
#define RES_XML_ERROR_CLONAR 12    // a node cannot be cloned

// Flags of the query and output operations.
#define XML_MOSTRA_CONTINGUT 1 // messages of a node not found or of unexpected content
#define XML_MOSTRA_ERRORS 2    // messages of memory, conversion and interface failures
#define XML_DONA_NOMS 4        // node names instead of node texts

// Flags of ObreDocumentXML.
#define OBRE_XML_INFORMA_ERRORS 1 // report parse errors
#define OBRE_XML_VALIDA 2         // validate against the document type
#define OBRE_XML_PREGUNTA 4       // with OBRE_XML_VALIDA: offer to load again without validation
// An outside document: only a local file (a name that looks like a URL is refused, never
// downloaded), never validated, so that no document type is loaded and no entity substituted.
#define OBRE_XML_NOMES_LOCAL 8

// Size of the error buffer of ObreDocumentXML and InformaErrorParserXML.
#define MIDA_ERROR_XML 1024

// Initial waiting time offered when a URL is downloaded, milliseconds.
#define TEMPS_ESPERA_DESCARREGA_XML_INICIAL 120000u

// One open document.
struct DOCUMENT_XML
{
    xmlDocPtr document;          // owned
    uint32_t esborrar_en_tancar; // 1 when the file is a temporary copy of a URL
    char *nom_fitxer;            // the local file loaded, or null for a document from a text
    xmlNodePtr element_arrel;    // the first element child of the document
};

// Waiting time offered to the wait dialog when a URL is downloaded.
extern uint32_t TempsEsperaDescarregaXML;

void InicialitzaDocXML(DOCUMENT_XML *doc);
// 0 open with its root element; 1 on every failure (the record is then closed). `nom` is a
// local file or a URL; without it `text` is parsed. The error buffer (MIDA_ERROR_XML bytes), when
// given, receives the text of a failure instead of a message box.
int ObreDocumentXML(DOCUMENT_XML *doc, const char *nom, const char *text, char *error, int flags);
void TancaDocumentXML(DOCUMENT_XML *doc);
// 0 saved, 1 failure or a missing argument. The file is replaced only once it is complete.
int DesaDocumentXML(xmlDocPtr document, const char *nom);
// The report of the last load that failed, shown or copied into `error` (MIDA_ERROR_XML bytes).
void InformaErrorParserXML(char *error);
// 0 found, 1 none, 3 no document.
int DonaElementArrelXML(xmlDocPtr document, xmlNodePtr *arrel, int flags);
// The element child number `index` (from 0, elements only). 0 found, 1 none (null).
int DonaFillElementXML(xmlNodePtr node, xmlNodePtr *element, int index, int flags);

// Releases a node handed out by the layer: a detached node made by the layer is freed; a node
// in the tree stays as it is. Null is accepted.
void AlliberaNodeXML(xmlNodePtr node);
// Releases a list of selected nodes (the nodes stay in their document).
void AlliberaLlistaNodesXML(xmlNodeSetPtr llista);
// Number of nodes of a list and node `i` of it (null beyond the end).
int NombreNodesLlistaXML(xmlNodeSetPtr llista);
xmlNodePtr DonaNodeLlistaXML(xmlNodeSetPtr llista, int i);

// Puts the layer's process-wide state back as at start (tests).
void ReiniciaXML();
