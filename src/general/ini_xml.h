// INI texts kept inside a node of an XML document, served by the INI cache under a pseudo path
// ":" + the document's file + "(" + the XPath + ")": the operations of ini.h take it as the file
// name. The text is read once when the node is opened; it goes back into the node when the
// cached file is written back, and the document's owner saves the document.
#pragma once

#include "general/ini_text.h"
#include "general/xml_document.h"

// Opens the INI text of the node that the XPath selects; with a prefix, the text must begin
// with it (any case) and the INI text follows it. 0 with the pseudo path as a heap text that the
// caller frees; 1 on failure.
int ObreINIDeNodeXML(DOCUMENT_XML *document, const char *xpath, const char *prefix, char **cami);

// For the write-back of a cached file with an XML origin: the file whose time stamp guards it
// (the document's file; null for a document made from a text) ...
const char *DonaFitxerOrigenXMLINI(const FITXER_INI *fitxer);
// ... and the write itself: the written form, after the prefix, becomes the node's text. 0
// written or nothing to write; 1 the node is not found or its text cannot be set.
int DesaFitxerINIANodeXML(FITXER_INI *fitxer);
