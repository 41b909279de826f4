/*
 * Selects nodes with XPath in libxml2 trees and hands them back as nodes, as lists or as ANSI
 * texts, besides reading names, attributes and the XML declaration. A selection passes through
 * Avalua, which translates and evaluates the expression and returns either null or a list with at
 * least one node; the later steps count on that. The functions that return text take the selected
 * node's UTF-8 text or name, convert it into the caller's buffer or a heap block, and free the
 * UTF-8. The "Doc" entries first check that the object is a node and then delegate to the plain
 * ones. Parent, attribute and declaration lookups walk the tree's links directly, without XPath.
 */
#include "general/xml_query.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_intern.h"
#include "general/xml_xpath.h"

#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The nodes that the selection picks from `node`, in document order, without the namespace
// nodes of XPath (which the DOM does not have); null when nothing is selected.
xmlNodeSetPtr Avalua(xmlNodePtr node, const char *xpath)
{
    if (!node || !xpath) return nullptr;
    // Freed on every way out, memory running out in the translation included.
    std::unique_ptr<xmlChar, void (*)(void *)> utf8(ConverteixANSIaXML(xpath), [](void *p) { xmlFree(p); });
    if (!utf8) return nullptr;
    std::string expressio;
    if (!TradueixXPathXML(reinterpret_cast<const char *>(utf8.get()), expressio)) return nullptr;
    utf8.reset();
    PreparaParserXML();
    // A document is its own node here, so it is reached by a cast; other nodes lead to it through
    // their doc link.
    xmlDocPtr doc = node->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(node) : node->doc;
    xmlXPathContextPtr ctxt = xmlXPathNewContext(doc);
    if (!ctxt) return nullptr;
    // The context node makes relative expressions start from `node`, not from the document.
    ctxt->node = node;
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST expressio.c_str(), ctxt);
    xmlXPathFreeContext(ctxt);
    if (!obj) return nullptr;
    xmlNodeSetPtr nodes = nullptr;
    // An expression that yields a number, a string or a boolean leaves `nodes` null and counts as
    // nothing selected.
    if (obj->type == XPATH_NODESET && obj->nodesetval)
    {
        nodes = obj->nodesetval;
        // The list is taken over from the object: without this, xmlXPathFreeObject would free it
        // together with the object.
        obj->nodesetval = nullptr;
    }
    xmlXPathFreeObject(obj);
    if (!nodes) return nullptr;
    // Packs the list in place: `k` is the next place to write, never ahead of `i`. With [a,
    // namespace, b] the namespace is freed, b moves to index 1 and the count becomes 2. XPath's
    // namespace nodes are copies that belong to the list, so dropping one without freeing it would
    // leak.
    int k = 0;
    for (int i = 0; i < nodes->nodeNr; i++)
    {
        xmlNodePtr n = nodes->nodeTab[i];
        if (n && n->type == XML_NAMESPACE_DECL)
            xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(n));
        else
            nodes->nodeTab[k++] = n;
    }
    nodes->nodeNr = k;
    // An empty list is never handed out: callers read nodeTab[0] without looking at the count.
    if (k == 0)
    {
        xmlXPathFreeNodeSet(nodes);
        return nullptr;
    }
    // Evaluation does not promise an order; sorting here is what makes nodeTab[0] the first node
    // of the document for the single-node functions.
    xmlXPathNodeSetSort(nodes);
    return nodes;
}

// Text or name of a node as the flags ask (UTF-8), or null.
xmlChar *TextONom(xmlNodePtr node, int flags)
{
    return (flags & XML_DONA_NOMS) ? DonaNomNodeUTF8(node) : DonaTextNodeUTF8(node);
}

// Tolerates a null buffer or a zero size, so callers may empty the buffer before checking their
// arguments.
void BuidaBuffer(char *buffer, size_t mida)
{
    if (buffer && mida) buffer[0] = '\0';
}

// A parser's text into a buffer: 0, or `codi_error` after the system's text of the error.
int CopiaABuffer(const xmlChar *utf8, char *buffer, size_t mida, int codi_error)
{
    if (ConverteixXMLaANSI(utf8, buffer, mida) == 0) return 0;
    // The error code is read right after the failed conversion, before another call can replace
    // it.
    MostraErrorSistema(GetLastError());
    // A failed conversion must not leave part of a text behind.
    BuidaBuffer(buffer, mida);
    return codi_error;
}

// The declaration is held in the tree as a processing instruction named "xml", compared without
// regard to case. A name that does not fit in the local buffer or does not convert is taken as not
// being one.
bool EsDeclaracio(xmlNodePtr n)
{
    if (n->type != XML_PI_NODE) return false;
    char nom[MIDA_TEXT2_XML];
    if (ConverteixXMLaANSI(n->name, nom, sizeof nom) != 0) return false;
    TreuBlancsExtrems(nom);
    return ComparaInsensible(nom, "xml") == 0;
}

// The value of a pseudo-attribute of the declaration's text (UTF-8), or false.
bool PseudoAtribut(const xmlChar *text, const char *nom, std::string &valor)
{
    if (!text) return false;
    std::string d = reinterpret_cast<const char *>(text);
    size_t n = strlen(nom);
    // Each occurrence of the name is tried until one has the form name = quoted value. In
    // version="1.0" encoding='UTF-8', "encoding" is found at 14 and the opening quote at 23; the
    // closing quote is at 29, so the value is the 5 characters from 24.
    for (size_t p = d.find(nom); p != std::string::npos; p = d.find(nom, p + 1))
    {
        // The name must start the text or follow a blank, so that the tail of a longer name does
        // not match.
        if (p > 0 && !strchr(" \t\r\n", d[p - 1])) continue;
        size_t q = d.find_first_not_of(" \t\r\n", p + n);
        if (q == std::string::npos || d[q] != '=') continue;
        q = d.find_first_not_of(" \t\r\n", q + 1);
        if (q == std::string::npos || (d[q] != '"' && d[q] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside. An unclosed value ends the search with false.
        size_t fi = d.find(d[q], q + 1);
        if (fi == std::string::npos) return false;
        valor = d.substr(q + 1, fi - q - 1);
        return true;
    }
    return false;
}

// The nodes selected, when there is somewhere to put them; null, said as the flags ask, when none.
xmlNodeSetPtr AvaluaOAvisa(xmlNodePtr node, bool on_posar, const char *xpath, int flags)
{
    // Without a place for the result nothing is evaluated, and the outcome is the same as when
    // nothing is selected.
    xmlNodeSetPtr nodes = on_posar ? Avalua(node, xpath) : nullptr;
    if (!nodes && (flags & XML_MOSTRA_CONTINGUT)) MostraNoTrobatXML(xpath);
    return nodes;
}
} // namespace

int SeleccionaNodeXML(xmlNodePtr node, xmlNodePtr *seleccionat, const char *xpath, int flags)
{
    // Cleared before the selection, so every failure leaves null in the caller's variable.
    if (seleccionat) *seleccionat = nullptr;
    xmlNodeSetPtr nodes = AvaluaOAvisa(node, seleccionat != nullptr, xpath, flags);
    if (!nodes) return 1;
    *seleccionat = nodes->nodeTab[0];
    // Frees only the list; the selected node stays in its tree.
    xmlXPathFreeNodeSet(nodes);
    return 0;
}

// The text or name (UTF-8) of the node an XPath selects; null with 1 (nothing selected) or 2
// (nothing there) in *codi.
static xmlChar *TextSeleccionat(xmlNodePtr node, const char *xpath, int flags, int *codi)
{
    xmlNodePtr n;
    *codi = 1;
    // `n` is set whenever the selection returns 0. When it fails, the message has already been
    // shown there if the flags ask for it.
    if (SeleccionaNodeXML(node, &n, xpath, flags) != 0) return nullptr;
    xmlChar *utf8 = TextONom(n, flags);
    *codi = 2;
    if (!utf8 && (flags & XML_MOSTRA_CONTINGUT)) MostraNoTrobatXML(xpath);
    return utf8;
}

int SeleccionaNodeXML2(xmlNodePtr node, xmlNodePtr *seleccionat, const char *xpath, int flags)
{
    return SeleccionaNodeXML(node, seleccionat, xpath, flags);
}

// On success the list passes to the caller, who must release it.
int SeleccionaNodesXML(xmlNodePtr node, xmlNodeSetPtr *llista, const char *xpath, int flags)
{
    if (llista) *llista = nullptr;
    xmlNodeSetPtr nodes = AvaluaOAvisa(node, llista != nullptr, xpath, flags);
    if (!nodes) return 1;
    *llista = nodes;
    return 0;
}

int SeleccionaNodesDocXML(xmlNodePtr node, xmlNodeSetPtr *llista, const char *xpath, int flags)
{
    return SeleccionaNodesXML(node, llista, xpath, flags);
}

int DonaTextXPathXML(xmlNodePtr node, char **text, const char *xpath, int flags)
{
    if (!text) return 9;
    *text = nullptr;
    int codi;
    xmlChar *utf8 = TextSeleccionat(node, xpath, flags, &codi);
    if (!utf8) return codi;
    int r = DuplicaXMLaANSIAmbMissatges(utf8, text, flags, MostraNoTrobatXML, xpath);
    xmlFree(utf8);
    return r;
}

int LlegeixTextXPathXML(xmlNodePtr node, char *buffer, size_t mida, const char *xpath, int flags)
{
    if (!buffer || mida == 0) return 9;
    buffer[0] = '\0';
    int codi;
    xmlChar *utf8 = TextSeleccionat(node, xpath, flags, &codi);
    if (!utf8) return codi;
    // A text that does not fit or does not convert gives 2, the same code as a node without text,
    // and leaves the buffer empty.
    int r = CopiaABuffer(utf8, buffer, mida, 2);
    xmlFree(utf8);
    if (r != 0 && (flags & XML_MOSTRA_ERRORS)) MostraNoTrobatXML(xpath);
    return r;
}

// Works in two modes: without `textos` it only counts, and with it converts every node's text. The
// result is all or nothing: `textos` and `n` are filled only at the end, once each conversion has
// succeeded.
int DonaTextsXPathXML(xmlNodePtr node, char ***textos, int *n, const char *xpath, int flags)
{
    if (textos) *textos = nullptr;
    if (!n) return 1;
    *n = 0;
    xmlNodeSetPtr llista;
    // When only counting, nothing selected is a valid answer, 0 with a count of 0; when texts are
    // wanted it is the failure 1.
    if (SeleccionaNodesXML(node, &llista, xpath, flags) != 0) return textos ? 1 : 0;
    int total = llista->nodeNr;
    if (!textos)
    {
        *n = total;
        xmlXPathFreeNodeSet(llista);
        return 0;
    }
    // Zeroed memory lets the cleanup below call free on every entry, those not reached included.
    // The size is not zero, because a successful selection has at least one node.
    char **v = static_cast<char **>(calloc(static_cast<size_t>(total), sizeof(char *)));
    if (!v)
    {
        xmlXPathFreeNodeSet(llista);
        if (flags & XML_MOSTRA_ERRORS) MostraSenseMemoria();
        return 9;
    }
    int r = 0;
    for (int i = 0; i < total && r == 0; i++)
    {
        xmlNodePtr item = llista->nodeTab[i];
        // The entry of a null item stays null but still counts in the total.
        if (!item) continue;
        xmlChar *utf8 = TextONom(item, flags);
        if (!utf8)
        {
            if (flags & XML_MOSTRA_CONTINGUT) MostraNoTrobatXML(xpath);
            // One node without text or name makes the whole call fail with 2.
            r = 2;
            break;
        }
        r = DuplicaXMLaANSIAmbMissatges(utf8, &v[i], flags, MostraNoTrobatXML, xpath);
        xmlFree(utf8);
    }
    xmlXPathFreeNodeSet(llista);
    // The texts already converted are released along with the array; the caller keeps the null and
    // the 0 set at the start.
    if (r != 0)
    {
        for (int i = 0; i < total; i++)
            free(v[i]);
        free(v);
        return r;
    }
    *textos = v;
    *n = total;
    return 0;
}

// The "Doc" entries: the object must be a node of the tree.
#define COMPROVA_INTERFICIE(interficie, flags, buida)                                                        \
    if (!EsNodeXML(interficie))                                                                              \
    {                                                                                                        \
        buida;                                                                                               \
        if ((flags)&XML_MOSTRA_ERRORS) MostraSenseInterficieXML();                                           \
        return 3;                                                                                            \
    }

int SeleccionaNodeDocXML(xmlNodePtr interficie, xmlNodePtr *seleccionat, const char *xpath, int flags)
{
    // The macro returns 3 from this function, so the clearing statement given to it has to empty
    // the out value: SeleccionaNodeXML, which would otherwise do it, is not reached.
    COMPROVA_INTERFICIE(interficie, flags, if (seleccionat) *seleccionat = nullptr);
    return SeleccionaNodeXML(interficie, seleccionat, xpath, flags);
}

int SeleccionaLlistaNodesDocXML(xmlNodePtr interficie, xmlNodeSetPtr *llista, const char *xpath, int flags)
{
    COMPROVA_INTERFICIE(interficie, flags, if (llista) *llista = nullptr);
    return SeleccionaNodesXML(interficie, llista, xpath, flags);
}

int DonaTextXPathDocXML(xmlNodePtr interficie, char **text, const char *xpath, int flags)
{
    // Tested before the macro, whose clearing statement writes through `text`.
    if (!text) return 9;
    COMPROVA_INTERFICIE(interficie, flags, *text = nullptr);
    return DonaTextXPathXML(interficie, text, xpath, flags);
}

int LlegeixTextXPathDocXML(xmlNodePtr interficie, char *buffer, size_t mida, const char *xpath, int flags)
{
    // Tested before the macro, which writes the terminator into the buffer.
    if (!buffer || mida == 0) return 9;
    COMPROVA_INTERFICIE(interficie, flags, buffer[0] = '\0');
    return LlegeixTextXPathXML(interficie, buffer, mida, xpath, flags);
}

int DonaTextsXPathDocXML(xmlNodePtr interficie, char ***textos, int *n, const char *xpath, int flags)
{
    // Either out pointer may be null here, so each is tested before it is emptied; the block
    // counts as a single macro argument.
    COMPROVA_INTERFICIE(interficie, flags, {
        if (textos) *textos = nullptr;
        if (n) *n = 0;
    });
    return DonaTextsXPathXML(interficie, textos, n, xpath, flags);
}

// The text or the name (XML_DONA_NOMS) of a node into a buffer: 0, 1 without a node, 2 without
// the text, codi_llarg when it does not fit, 9 without a buffer.
static int LlegeixNodeABuffer(xmlNodePtr node, int flags, char *buffer, size_t mida, int codi_llarg)
{
    if (!buffer || mida == 0) return 9;
    buffer[0] = '\0';
    if (!node) return 1;
    xmlChar *utf8 = TextONom(node, flags);
    if (!utf8) return 2;
    int r = CopiaABuffer(utf8, buffer, mida, codi_llarg);
    xmlFree(utf8);
    return r;
}

// The same into a heap ANSI text; 9 also when it cannot be made.
static int DuplicaNode(xmlNodePtr node, int flags, char **text)
{
    if (!text) return 9;
    *text = nullptr;
    if (!node) return 1;
    xmlChar *utf8 = TextONom(node, flags);
    if (!utf8) return 2;
    bool sense_memoria;
    *text = DuplicaXMLaANSI(utf8, &sense_memoria);
    xmlFree(utf8);
    if (*text) return 0;
    // The system's error is shown only when memory was not the cause.
    if (!sense_memoria) MostraErrorSistema(GetLastError());
    return 9;
}

int LlegeixTextNodeXML(xmlNodePtr node, char *buffer, size_t mida)
{
    // A text that does not fit or convert is reported with 9, while LlegeixNomNodeXML reports a
    // name in the same case with 2.
    return LlegeixNodeABuffer(node, 0, buffer, mida, 9);
}

int DonaTextNodeXML(xmlNodePtr node, char **text)
{
    return DuplicaNode(node, 0, text);
}

int LlegeixNomNodeXML(xmlNodePtr node, char *buffer, size_t mida)
{
    return LlegeixNodeABuffer(node, XML_DONA_NOMS, buffer, mida, 2);
}

int DonaNomNodeXML(xmlNodePtr node, char **nom)
{
    return DuplicaNode(node, XML_DONA_NOMS, nom);
}

// The buffer's size is not passed: it must hold MIDA_TEXT2_XML bytes, since that is the limit
// given to the conversion.
int DonaPrefixNodeXML(xmlNodePtr node, char *buffer)
{
    if (!node || !buffer) return 1;
    buffer[0] = '\0';
    xmlChar *utf8 = DonaPrefixNodeUTF8(node);
    // Having no prefix is a success, with the buffer already emptied.
    if (!utf8) return 0;
    int r = CopiaABuffer(utf8, buffer, MIDA_TEXT2_XML, 9);
    xmlFree(utf8);
    return r;
}

int DonaPrefixNodeXML2(xmlNodePtr node, char *buffer)
{
    return DonaPrefixNodeXML(node, buffer);
}

int LlegeixAtributXML(xmlNodePtr element, const char *nom, char *buffer, size_t mida)
{
    if (!nom || !buffer || mida == 0) return 9;
    buffer[0] = '\0';
    if (!element || element->type != XML_ELEMENT_NODE) return 1;
    xmlChar *nom_utf8 = ConverteixANSIaXML(nom);
    if (!nom_utf8) return 1;
    // Stays 2 when the loop ends without finding the name.
    int r = 2;
    // Goes through the attributes comparing names in UTF-8, the whole name as DonaNomNodeUTF8
    // gives it, and stops at the first that is equal.
    for (xmlAttrPtr a = element->properties; a; a = a->next)
    {
        xmlChar *q = DonaNomNodeUTF8(reinterpret_cast<xmlNodePtr>(a));
        bool igual = q && xmlStrEqual(q, nom_utf8);
        xmlFree(q);
        if (!igual) continue;
        xmlChar *valor = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        // An attribute without content reads as an empty text with result 0.
        r = ConverteixXMLaANSI(valor ? valor : BAD_CAST "", buffer, mida) == 0 ? 0 : 2;
        xmlFree(valor);
        break;
    }
    xmlFree(nom_utf8);
    return r;
}

int DonaPareNodeXML(xmlNodePtr node, xmlNodePtr *pare, int flags)
{
    if (pare) *pare = nullptr;
    // libxml2 links an attribute to its element through `parent`, so attributes are excluded by
    // type to appear without a parent, as in the DOM.
    if (node && pare && EsNodeXML(node) && node->type != XML_ATTRIBUTE_NODE &&
        node->type != XML_DOCUMENT_NODE && node->parent)
    {
        *pare = node->parent;
        return 0;
    }
    if (flags & XML_MOSTRA_CONTINGUT) MostraContingutIncorrecteXML();
    return 1;
}

// Looks only at the direct children and returns the first declaration found, still linked in the
// tree.
int CercaDeclaracioXML(xmlNodePtr node, xmlNodePtr *declaracio, int flags)
{
    if (node && declaracio && EsNodeXML(node))
        for (xmlNodePtr fill = node->children; fill; fill = fill->next)
            if (EsDeclaracio(fill))
            {
                *declaracio = fill;
                return 0;
            }
    if (node && (flags & XML_MOSTRA_CONTINGUT)) MostraContingutIncorrecteXML();
    return 1;
}

int DonaDeclaracioXML(xmlNodePtr node, char **text, int flags)
{
    if (text) *text = nullptr;
    xmlNodePtr decl = nullptr;
    if (!text || CercaDeclaracioXML(node, &decl, flags) != 0)
    {
        if (node && (flags & XML_MOSTRA_CONTINGUT)) MostraContingutIncorrecteXML();
        return 1;
    }
    // Once the declaration is found, the result codes are those of DonaTextNodeXML: 0, 2 or 9.
    return DonaTextNodeXML(decl, text);
}

int LlegeixCodificacioXML(xmlNodePtr node, char *buffer, size_t mida, int flags)
{
    BuidaBuffer(buffer, mida);
    xmlNodePtr decl = nullptr;
    if (!buffer || mida == 0 || CercaDeclaracioXML(node, &decl, flags) != 0) return 1;
    std::string valor;
    // The encoding is read from the instruction's content, where the declaration's attributes are
    // plain text. A missing encoding gives 1, like a missing declaration.
    if (!PseudoAtribut(decl->content, "encoding", valor)) return 1;
    return CopiaABuffer(BAD_CAST valor.c_str(), buffer, mida, 1);
}

int EscriuDeclaracioXML(xmlDocPtr document, const char *declaracio, int flags)
{
    if (!document || !declaracio) return 1;
    xmlNodePtr doc = reinterpret_cast<xmlNodePtr>(document);
    xmlNodePtr vella = nullptr;
    if (CercaDeclaracioXML(doc, &vella, flags) == 0)
    {
        // Unlinked before it is freed, because xmlFreeNode does not remove the node from its
        // siblings and parent.
        if (!DeslligaFillXML(doc, vella)) return 5;
        xmlFreeNode(vella);
    }
    xmlChar *text = ConverteixANSIaXML(declaracio);
    if (!text) return 9;
    // xmlNewDocPI copies the text, so it can be freed at once. An empty text makes an instruction
    // without content.
    xmlNodePtr pi = xmlNewDocPI(document, BAD_CAST "xml", *text ? text : nullptr);
    xmlFree(text);
    if (!pi) return 1;
    // Inserted before the current first child, since a declaration has to open the document.
    if (!EnllacaFillXML(doc, pi, doc->children))
    {
        // The node was not linked, so it still belongs to this function.
        xmlFreeNode(pi);
        MostraError("no he pogut inserir el processing instruction");
        return 7;
    }
    return 0;
}
