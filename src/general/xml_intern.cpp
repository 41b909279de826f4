/*
 * Converts between the UTF-8 of libxml2 and the ANSI texts of the program, gives the text, name
 * and prefix of a node, links and unlinks children, and turns a node into XML text. Both
 * directions of conversion pass through UTF-16, since Windows converts each code page to and from
 * that form. Results in UTF-8 come from libxml2's allocator and are released with xmlFree, while
 * ANSI and UTF-16 results come from malloc, so the two must not be mixed. The node readers build
 * new texts and leave the tree as it was. Linking takes a node off the record of detached nodes,
 * because the tree owns it from then on.
 */
#include "general/xml_intern.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/types.h"

#include <libxml/xmlsave.h>

#include <cstdlib>
#include <cstring>

namespace
{
// UTF-8 to UTF-16 in a heap block (malloc), or null with the last error set.
WCHAR *XMLaWide(const xmlChar *text, int *unitats)
{
    // A null text is converted as an empty one. The length -1 makes the count include the
    // terminator, so "abc" gives 4 and an empty text gives 1; 0 therefore means failure.
    const char *t = text ? reinterpret_cast<const char *>(text) : "";
    int n = MultiByteToWideChar(CP_UTF8, 0, t, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto *wide = static_cast<WCHAR *>(malloc(static_cast<size_t>(n) * sizeof(WCHAR)));
    if (!wide)
    {
        // malloc does not set the Windows last error, and DuplicaXMLaANSI reads it to tell lack of
        // memory from a failed conversion.
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    if (MultiByteToWideChar(CP_UTF8, 0, t, -1, wide, n) == 0)
    {
        free(wide);
        return nullptr;
    }
    if (unitats) *unitats = n;
    return wide;
}

// These four are the white space of XML itself. Unlike isspace the test ignores the locale, and
// bytes of multi-byte UTF-8 characters never match.
bool EsBlancXML(xmlChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// White space removed at both ends, in place.
xmlChar *RetallaBlancs(xmlChar *text)
{
    if (!text) return text;
    size_t n = strlen(reinterpret_cast<char *>(text)), a = 0;
    // For "  ab " n starts at 5, a stops at 2 and n drops to 4, leaving 2 bytes to move. In a text
    // of blanks a reaches n, the second loop ends at once and the result is empty.
    while (a < n && EsBlancXML(text[a]))
        a++;
    while (n > a && EsBlancXML(text[n - 1]))
        n--;
    // Source and destination overlap, hence memmove and not memcpy.
    memmove(text, text + a, n - a);
    text[n - a] = '\0';
    return text;
}

// Turns a null text into a new empty one, so that callers can keep null for lack of memory and can
// free the result in either case.
xmlChar *DuplicaOBuit(const xmlChar *text)
{
    return xmlStrdup(text ? text : BAD_CAST "");
}

bool EsAtribut(const xmlNode *n)
{
    return n && n->type == XML_ATTRIBUTE_NODE;
}
} // namespace

int ConverteixXMLaANSI(const xmlChar *text, char *buffer, size_t mida)
{
    if (!buffer || mida == 0) return 1;
    buffer[0] = '\0';
    WCHAR *wide = XMLaWide(text, nullptr);
    if (!wide) return 1;
    // The capacity parameter is an int, so a larger size is capped at 0x7FFFFFFF instead of
    // turning negative in the cast. Characters that the ANSI code page lacks are replaced by its
    // default character and do not count as a failure.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer,
                                mida > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(mida), nullptr, nullptr);
    free(wide);
    if (n != 0) return 0;
    // A failed conversion may leave part of the text without a terminator.
    buffer[0] = '\0';
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? 2 : 1;
}

char *DuplicaXMLaANSI(const xmlChar *text, bool *sense_memoria)
{
    if (sense_memoria) *sense_memoria = false;
    int unitats = 0;
    WCHAR *wide = XMLaWide(text, &unitats);
    if (!wide)
    {
        if (sense_memoria) *sense_memoria = GetLastError() == ERROR_OUTOFMEMORY;
        return nullptr;
    }
    // The count includes the terminator: a text of one accented letter, two bytes in UTF-8, is one
    // unit plus the terminator and gets 2 bytes here.
    char *ansi = static_cast<char *>(malloc(static_cast<size_t>(unitats)));
    if (!ansi)
    {
        free(wide);
        if (sense_memoria) *sense_memoria = true;
        return nullptr;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, unitats, nullptr, nullptr);
    free(wide);
    if (n == 0)
    {
        free(ansi);
        return nullptr;
    }
    return ansi;
}

int DuplicaXMLaANSIAmbMissatges(const xmlChar *text, char **ansi, int flags, void (*avisa)(const char *),
                                const char *que)
{
    // DuplicaXMLaANSI writes the flag before any return, so it needs no initial value here.
    bool sense_memoria;
    *ansi = DuplicaXMLaANSI(text, &sense_memoria);
    if (*ansi) return 0;
    if (sense_memoria)
    {
        if (flags & XML_MOSTRA_ERRORS) MostraSenseMemoria();
    }
    else
    {
        MostraErrorSistema(GetLastError());
        if ((flags & XML_MOSTRA_ERRORS) && avisa) avisa(que);
    }
    return 9;
}

xmlChar *ConverteixANSIaXML(const char *text)
{
    if (!text) return nullptr;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto *wide = static_cast<WCHAR *>(malloc(static_cast<size_t>(n) * sizeof(WCHAR)));
    if (!wide) return nullptr;
    xmlChar *utf8 = nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n) != 0)
    {
        int m = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        // The block comes from xmlMalloc, not malloc, because callers release it with xmlFree or
        // may hand it to libxml2. The size m already counts the terminator.
        if (m > 0) utf8 = static_cast<xmlChar *>(xmlMalloc(static_cast<size_t>(m)));
        if (utf8 && WideCharToMultiByte(CP_UTF8, 0, wide, -1, reinterpret_cast<char *>(utf8), m, nullptr,
                                        nullptr) == 0)
        {
            xmlFree(utf8);
            utf8 = nullptr;
        }
    }
    free(wide);
    return utf8;
}

bool EsNodeXML(const xmlNode *node)
{
    // Relies on the order of libxml2's type values, from 1 for an element to 14 for a DTD.
    // Declarations lie above that range, and so do the namespace entries of an XPath result, which
    // are xmlNs structures and lack the fields of a node.
    return node && node->type >= XML_ELEMENT_NODE && node->type <= XML_DTD_NODE;
}

xmlChar *DonaTextNodeUTF8(const xmlNode *node)
{
    if (!node) return nullptr;
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_TEXT_NODE:
    case XML_ENTITY_REF_NODE:
    {
        xmlChar *t = xmlNodeGetContent(node);
        // Null content becomes an empty text, as in the next group of types. Only this group is
        // trimmed; attributes, CDATA sections, comments and processing instructions keep their
        // blanks.
        return t ? RetallaBlancs(t) : DuplicaOBuit(nullptr);
    }
    case XML_ATTRIBUTE_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    {
        xmlChar *t = xmlNodeGetContent(node);
        return t ? t : DuplicaOBuit(nullptr);
    }
    default:
        return DuplicaOBuit(nullptr);
    }
}

xmlChar *DonaNomNodeUTF8(const xmlNode *node)
{
    if (!node) return nullptr;
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        // A default namespace has no prefix, so its nodes give the bare name. A node without a
        // namespace may hold a colon in its name already, and that name is returned unchanged.
        if (node->ns && node->ns->prefix)
        {
            xmlChar *nom = xmlStrdup(node->ns->prefix);
            if (nom) nom = xmlStrcat(nom, BAD_CAST ":");
            if (nom) nom = xmlStrcat(nom, node->name);
            return nom;
        }
        return DuplicaOBuit(node->name);
    case XML_TEXT_NODE:
        return xmlStrdup(BAD_CAST "#text");
    case XML_CDATA_SECTION_NODE:
        return xmlStrdup(BAD_CAST "#cdata-section");
    case XML_COMMENT_NODE:
        return xmlStrdup(BAD_CAST "#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return xmlStrdup(BAD_CAST "#document");
    case XML_DOCUMENT_FRAG_NODE:
        return xmlStrdup(BAD_CAST "#document-fragment");
    default:
        return DuplicaOBuit(node->name);
    }
}

xmlChar *DonaPrefixNodeUTF8(const xmlNode *node)
{
    if (!node || (node->type != XML_ELEMENT_NODE && !EsAtribut(node))) return DuplicaOBuit(nullptr);
    if (node->ns && node->ns->prefix) return xmlStrdup(node->ns->prefix);
    // An element or attribute that the layer created with its prefix in the name.
    const xmlChar *dos_punts = node->name ? xmlStrchr(node->name, ':') : nullptr;
    // For the name "a:b" the colon is at offset 1, so one character is copied: "a".
    if (dos_punts) return xmlStrndup(node->name, static_cast<int>(dos_punts - node->name));
    return DuplicaOBuit(nullptr);
}

char *ComposaNomQualificatXML(const char *nom, const char *prefix)
{
    if (!nom) return nullptr;
    size_t n = strlen(nom), p = 0;
    bool te_prefix = prefix && !EsCadenaEnBlanc(prefix);
    if (te_prefix) p = strlen(prefix);
    // The 2 extra bytes are for the colon and the terminator: "ab" and "c" need 2 + 1 + 2 = 5
    // bytes for "ab:c". With "ab:" and "c" no second colon is added and one byte stays unused.
    char *q = static_cast<char *>(malloc(p + n + 2));
    if (!q) return nullptr;
    if (!te_prefix)
        strcpy(q, nom);
    else if (p > 1 && prefix[p - 1] == ':')
        snprintf(q, p + n + 2, "%s%s", prefix, nom);
    else
        snprintf(q, p + n + 2, "%s:%s", prefix, nom);
    return q;
}

// Every refusal comes before the first change, so false leaves both trees and the record of
// detached nodes untouched. The pointers are set by hand because xmlAddChild can merge a text node
// into its neighbour and free it, which would leave the caller with a dead pointer.
bool EnllacaFillXML(xmlNodePtr pare, xmlNodePtr fill, xmlNodePtr referencia)
{
    if (!pare || !fill) return false;
    if (pare->type != XML_ELEMENT_NODE && pare->type != XML_DOCUMENT_NODE &&
        pare->type != XML_DOCUMENT_FRAG_NODE)
        return false;
    switch (fill->type)
    {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        break;
    default:
        return false;
    }
    if (referencia && referencia->parent != pare) return false;
    // A node placed before itself is already in position; going on would unlink it and then make
    // it its own neighbour.
    if (fill == referencia) return true;
    // The walk starts at the parent itself, so a node cannot become its own child either. A cycle
    // would make later walks of the tree endless.
    for (xmlNodePtr p = pare; p; p = p->parent)
        if (p == fill) return false;
    if (pare->type == XML_DOCUMENT_NODE)
    {
        if (fill->type == XML_TEXT_NODE || fill->type == XML_CDATA_SECTION_NODE ||
            fill->type == XML_ENTITY_REF_NODE)
            return false;
        // The node itself is skipped in the search, so the root element can still be moved among
        // the comments around it.
        if (fill->type == XML_ELEMENT_NODE)
            for (xmlNodePtr c = pare->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && c != fill) return false;
    }
    // Must come before the neighbours of the reference are read: in A B, moving A before B changes
    // B's prev from A to null.
    if (fill->parent || fill->prev || fill->next) xmlUnlinkNode(fill);
    OblidaNodeSoltXML(fill);
    xmlDocPtr doc = pare->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(pare) : pare->doc;
    // Changes the owning document in the whole subtree, not just in its top node.
    if (fill->doc != doc) xmlSetTreeDoc(fill, doc);
    fill->parent = pare;
    if (referencia)
    {
        fill->next = referencia;
        fill->prev = referencia->prev;
        if (referencia->prev)
            referencia->prev->next = fill;
        else
            pare->children = fill;
        referencia->prev = fill;
    }
    else
    {
        fill->next = nullptr;
        fill->prev = pare->last;
        if (pare->last)
            pare->last->next = fill;
        else
            pare->children = fill;
        pare->last = fill;
    }
    // Namespaces that the moved subtree uses stay declared where it now stands.
    if (fill->type == XML_ELEMENT_NODE && doc) xmlReconciliateNs(doc, fill);
    return true;
}

bool DeslligaFillXML(xmlNodePtr pare, xmlNodePtr fill)
{
    // An attribute also has its element as parent, so the parent test alone would let it through
    // as a child. The unlinked node is not freed or recorded here; that is left to the caller.
    if (!pare || !fill || fill->parent != pare || fill->type == XML_ATTRIBUTE_NODE) return false;
    xmlUnlinkNode(fill);
    return true;
}

xmlChar *SerialitzaNodeXML(xmlNodePtr node)
{
    if (!node) return nullptr;
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return nullptr;
    bool ok = true;
    if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE)
    {
        xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(node);
        // Dumping the children one by one leaves out the XML declaration that dumping the document
        // itself would write.
        for (xmlNodePtr c = node->children; c && ok; c = c->next)
        {
            ok = xmlNodeDump(buf, doc, c, 0, 0) >= 0;
            ok = ok && xmlBufferCat(buf, BAD_CAST "\r\n") == 0;
        }
    }
    else if (node->type == XML_ATTRIBUTE_NODE)
    {
        // name="value", without the blank that separates it inside a tag.
        xmlChar *nom = DonaNomNodeUTF8(node);
        xmlChar *valor = xmlNodeGetContent(node);
        // Escapes quotes as well as markup, so the value a"b is written as a&quot;b and cannot end
        // the attribute early.
        xmlChar *escapat = xmlEncodeSpecialChars(node->doc, valor ? valor : BAD_CAST "");
        ok = nom && escapat && xmlBufferCat(buf, nom) == 0 && xmlBufferCat(buf, BAD_CAST "=\"") == 0 &&
             xmlBufferCat(buf, escapat) == 0 && xmlBufferCat(buf, BAD_CAST "\"") == 0;
        xmlFree(nom);
        xmlFree(valor);
        xmlFree(escapat);
    }
    else
        ok = xmlNodeDump(buf, node->doc, node, 0, 0) >= 0;
    // The content belongs to the buffer and goes with it, so the caller gets its own copy.
    xmlChar *text = ok ? xmlStrdup(xmlBufferContent(buf) ? xmlBufferContent(buf) : BAD_CAST "") : nullptr;
    xmlBufferFree(buf);
    return text;
}
