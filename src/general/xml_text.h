// Texts fit for XML and texts out of XML documents: escaping of the characters that markup
// reserves, CDATA sections, valid XML names, and the XML text of a node, of a document file and
// of a document file transformed by an XSL stylesheet. Texts are single-byte texts of the
// system's code page; the escaping works on bytes.
#pragma once

#include "general/xml_document.h"

#include <cstddef>

// Size of the buffer that EscapaTextXML needs to escape the text without dropping anything.
size_t CalculaMidaEscapatXML(const char *text);
// Escapes in place, within `mida` bytes: "&" as "&amp;", "<" as "&lt;", and the ">" that ends a
// "]]>" as "&gt;", so that no text can close a CDATA section. Returns the number of reserved
// characters that did not fit and were dropped.
int EscapaTextXML(char *buffer, size_t mida);
// The same for "&", "<", ">", "'", the right single quote (0x92) and '"'.
size_t CalculaMidaEscapatComplertXML(const char *text);
int EscapaTextComplertXML(char *buffer, size_t mida);
// Their way for any entities: `entitat` gives the text that stands for the character at `i`
// of `text`, or null to leave it; one that does not fit is dropped, and counted.
typedef const char *(*FUNCIO_ENTITAT)(const char *text, size_t i);
int EscapaEntitats(char *buffer, size_t mida, FUNCIO_ENTITAT entitat);

// Wraps a heap text in a CDATA section, enlarging it (and `*mida`) as needed. 0 done; 1 no text
// or no memory (message 264; the text and its size stay valid).
int EmbolcallaCDATAXML(char **text, size_t *mida);

// A valid XML name made from the text (heap text), with the letters of Windows-1252 or of code
// page 850; null for a null text or no memory (message 264).
char *DonaNomXMLValid(const char *text);
char *DonaNomXMLValidOEM(const char *text);
// Their steps: the first character made valid (room for one more character), one character,
// and every character in place.
char *CorregeixIniciNomXML(char *text);
char *CorregeixIniciNomXMLOEM(char *text);
char CorregeixCaracterNomXML(char c);
char CorregeixCaracterNomXMLOEM(char c);
char *CorregeixCaractersNomXML(char *text);
char *CorregeixCaractersNomXMLOEM(char *text);

// The XML text of a node and its subtree. 0; 2 it cannot be had; 9 no memory or a failed
// conversion. Null on failure.
int DonaXMLNodeXML(xmlNodePtr node, char **text, int flags);
// The whole XML text of a document file (the open's flags passed on). 0; 1 the open failed;
// 4 no text; 9 no memory or a failed conversion.
int DonaTextDocumentXML(char **text, const char *nom, int flags);
// The XML document transformed with the XSL one, as its serialiser writes it. The
// transformation may read local files but not write files, create folders or use the network.
// 0; 1 an open failed; 3 no stylesheet node; 4 the transformation failed; 9 no memory or a
// failed conversion.
int TransformaXMLAmbXSL(char **text, const char *xml, const char *xsl, int flags);
