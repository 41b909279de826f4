/*
 * Builds and changes the node tree of an open document, answering with result codes. A new node is
 * first registered as detached, then given its text and attributes, and only then linked under its
 * parent, so a failure on the way can free it without touching the tree. The functions starting
 * with Escriu reuse an element or attribute that exists and, in most cases, take a blank text as a
 * request to remove it, while those starting with Afegeix create a new node. Names arrive as a
 * prefix and a name in ANSI and are joined into one qualified name, converted to UTF-8 for
 * libxml2.
 */
#include "general/xml_edit.h"

#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_intern.h"
#include "general/xml_query.h"
#include "win32/gcc_diagnostics.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The text with which the selections look for an existing element or attribute: the prefix as
// given, ':' and the name, or the name alone.
std::string NomSeleccio(const char *nom, const char *prefix)
{
    // Prefix "p" and name "nom" give "p:nom". An empty prefix counts as none, so no stray colon
    // reaches the query, and a null name adds nothing.
    std::string s;
    if (prefix && *prefix) s = std::string(prefix) + ":";
    return s + (nom ? nom : "");
}

bool EsTextBuit(const char *text)
{
    return !text || EsCadenaEnBlanc(text);
}

// The qualified name in UTF-8 (xmlFree), checked as an XML name; null when it is not one.
xmlChar *NomQualificatValid(const char *nom, const char *prefix)
{
    // The joined name is a malloc block and the converted one a libxml2 block, so each goes back
    // to its own allocator. xmlValidateQName answers 0 for a valid name, and its second argument 0
    // refuses blanks around the name.
    if (!nom) return nullptr;
    char *q = ComposaNomQualificatXML(nom, prefix);
    if (!q) return nullptr;
    xmlChar *utf8 = ConverteixANSIaXML(q);
    free(q);
    if (utf8 && xmlValidateQName(utf8, 0) != 0)
    {
        xmlFree(utf8);
        return nullptr;
    }
    return utf8;
}

// Frees every child of a node (the content that a new text replaces).
void BuidaFills(xmlNodePtr node)
{
    // The list is taken off the node before anything is freed, so the node does not point to
    // released memory. The next sibling is read before its predecessor goes, and xmlFreeNode takes
    // the descendants of a child with it.
    xmlNodePtr fill = node->children;
    node->children = node->last = nullptr;
    while (fill)
    {
        xmlNodePtr seguent = fill->next;
        fill->parent = nullptr;
        fill->prev = fill->next = nullptr;
        xmlFreeNode(fill);
        fill = seguent;
    }
}

// Attaches an attribute to an element, in place of one with the same qualified name.
bool PosaAtribut(xmlNodePtr element, xmlNodePtr atribut)
{
    // On false the attribute is still detached or belongs to another element, and the caller keeps
    // responsibility for it. An attribute already on this element counts as success and is not
    // linked twice.
    if (!element || element->type != XML_ELEMENT_NODE || !atribut || atribut->type != XML_ATTRIBUTE_NODE)
        return false;
    if (atribut->parent) return atribut->parent == element;
    xmlChar *nom = DonaNomNodeUTF8(atribut);
    if (!nom) return false;
    for (xmlAttrPtr a = element->properties; a; a = a->next)
    {
        xmlChar *q = DonaNomNodeUTF8(reinterpret_cast<xmlNodePtr>(a));
        bool igual = q && xmlStrEqual(q, nom);
        xmlFree(q);
        // The loop must end here, because advancing would read a->next from the attribute just
        // freed.
        if (igual)
        {
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
            xmlFreeProp(a);
            break;
        }
    }
    xmlFree(nom);
    // From here the element owns the attribute, so it may not stay registered as detached, or it
    // could be freed a second time when the document closes.
    OblidaNodeSoltXML(atribut);
    xmlAttrPtr nou = reinterpret_cast<xmlAttrPtr>(atribut);
    if (atribut->doc != element->doc) xmlSetTreeDoc(atribut, element->doc);
    nou->parent = element;
    nou->next = nullptr;
    nou->prev = nullptr;
    if (!element->properties)
        element->properties = nou;
    else
    {
        // libxml2 keeps no pointer to the last attribute of an element, so the list is walked to
        // its end and the new attribute comes last.
        xmlAttrPtr darrer = element->properties;
        while (darrer->next)
            darrer = darrer->next;
        darrer->next = nou;
        nou->prev = darrer;
    }
    return true;
}

// The child element selected by its name (flag 2), or null.
xmlNodePtr FillAmbNom(xmlNodePtr pare, const char *nom, const char *prefix)
{
    // An absent child is a normal answer here, so XML_MOSTRA_CONTINGUT is not passed and no
    // message about a node not found is requested.
    xmlNodePtr n = nullptr;
    std::string s = NomSeleccio(nom, prefix);
    SeleccionaNodeXML(pare, &n, s.c_str(), XML_MOSTRA_ERRORS);
    return n;
}

// Places a new element among its siblings by the order and inserts it. False on failure.
bool CollocaElement(xmlNodePtr element, xmlNodePtr pare, const char *nom, const char *prefix, int n_ordre,
                    const NOM_ORDRE_XML *ordre)
{
    // A name that is missing from the order is no failure: the reference stays null and the
    // element is inserted without a following sibling to stand before.
    xmlNodePtr referencia = nullptr;
    if (CercaPosicioElementXML(&referencia, pare, nom, prefix, n_ordre, ordre) != 0) referencia = nullptr;
    return InsereixNodeXML(pare, element, referencia) == 0;
}
} // namespace

// Returns 1 without a node, 2 for a null text and 7 when the conversion, the allocation or the
// node type does not allow it. An empty string is valid and leaves an element or attribute with no
// children, so callers turn null into "" when they mean empty.
int EscriuTextNodeXML(xmlNodePtr node, const char *text)
{
    if (!node) return 1;
    if (!text) return 2;
    xmlChar *utf8 = ConverteixANSIaXML(text);
    if (!utf8) return 7;
    int r = 0;
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    {
        // The text is kept as it is: no entity or markup in it is interpreted.
        xmlNodePtr t = *utf8 ? xmlNewDocText(node->doc, utf8) : nullptr;
        if (*utf8 && !t)
        {
            r = 7;
            break;
        }
        // The old content goes only after the new text node exists, so a failed allocation leaves
        // the node as it was. Child elements are freed along with the old text.
        BuidaFills(node);
        if (t)
        {
            t->parent = node;
            node->children = node->last = t;
        }
        break;
    }
    // For these types xmlNodeSetContent stores the string literally. On an element or attribute it
    // would interpret entity references, which is why those have the branch above.
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContent(node, utf8);
        break;
    default:
        r = 7;
    }
    xmlFree(utf8);
    return r;
}

int InsereixNodeXML(xmlNodePtr pare, xmlNodePtr fill, xmlNodePtr referencia)
{
    return EnllacaFillXML(pare, fill, referencia) ? 0 : 6;
}

int SubstitueixNodeXML(xmlNodePtr pare, xmlNodePtr vell, xmlNodePtr nou)
{
    // Attributes are refused because their siblings form a separate list, that of the element's
    // properties, not of its children.
    if (!pare || !vell || !nou || vell->parent != pare || vell->type == XML_ATTRIBUTE_NODE) return 8;
    if (nou == vell) return 0;
    // Both neighbours must be read before xmlUnlinkNode, which clears these links.
    xmlNodePtr seguent = vell->next;
    xmlNodePtr anterior = vell->prev;
    xmlUnlinkNode(vell);
    // If the new node is refused, the old one returns after its former left neighbour, or to the
    // front if it had none. With children A, vell, B, unlinking makes A->next equal to B, so vell
    // goes back before B.
    if (!EnllacaFillXML(pare, nou, seguent))
    {
        // Back in its place.
        EnllacaFillXML(pare, vell, anterior ? anterior->next : pare->children);
        return 8;
    }
    // The replaced node is not freed: the caller may still use it, and it is released by
    // AlliberaNodeXML or when the document closes.
    RegistraNodeSoltXML(vell);
    return 0;
}

int ClonaNodeXML(xmlNodePtr node, xmlNodePtr *clon, uint8_t profund)
{
    if (clon) *clon = nullptr;
    if (!node || !clon || !EsNodeXML(node) || node->type == XML_DOCUMENT_NODE || node->type == XML_DTD_NODE)
        return 12;
    // Mode 1 copies the whole subtree. Mode 2 copies an element with its attributes and namespaces
    // but without its children, so a shallow clone still carries its attributes.
    xmlNodePtr c = xmlDocCopyNode(node, node->doc, profund ? 1 : 2);
    if (!c) return 12;
    RegistraNodeSoltXML(c);
    *clon = c;
    return 0;
}

int EsborraFillXML(xmlNodePtr pare, xmlNodePtr fill)
{
    // The child is only unlinked and registered as detached, so the pointer stays valid for the
    // caller, who can insert it elsewhere or release it.
    if (!DeslligaFillXML(pare, fill)) return 5;
    RegistraNodeSoltXML(fill);
    return 0;
}

int EsborraFillXML2(xmlNodePtr pare, xmlNodePtr fill)
{
    return EsborraFillXML(pare, fill);
}

int CreaElementXML(xmlDocPtr document, const char *nom, const char *prefix, xmlNodePtr *node)
{
    if (node) *node = nullptr;
    if (!document || !node) return 10;
    xmlChar *q = NomQualificatValid(nom, prefix);
    if (!q) return 10;
    // The prefix stays inside the node name and no namespace is bound: "p:nom" is stored as that
    // literal name.
    xmlNodePtr e = xmlNewDocNode(document, nullptr, q, nullptr);
    xmlFree(q);
    if (!e) return 10;
    RegistraNodeSoltXML(e);
    *node = e;
    return 0;
}

int CreaAtributXML(xmlDocPtr document, const char *nom, const char *prefix, xmlNodePtr *node)
{
    if (node) *node = nullptr;
    if (!document || !node) return 10;
    xmlChar *q = NomQualificatValid(nom, prefix);
    if (!q) return 10;
    xmlAttrPtr a = xmlNewDocProp(document, q, nullptr);
    xmlFree(q);
    if (!a) return 10;
    RegistraNodeSoltXML(reinterpret_cast<xmlNodePtr>(a));
    *node = reinterpret_cast<xmlNodePtr>(a);
    return 0;
}

// Succeeds too when the element has no such attribute, so callers need not check first. Code 5
// means that the name could not be composed or converted.
int EsborraAtributXML(xmlNodePtr node, const char *nom, const char *prefix)
{
    if (!node || !nom || node->type != XML_ELEMENT_NODE) return 1;
    char *q = ComposaNomQualificatXML(nom, prefix);
    xmlChar *utf8 = q ? ConverteixANSIaXML(q) : nullptr;
    free(q);
    if (!utf8) return 5;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
    {
        xmlChar *nom_a = DonaNomNodeUTF8(reinterpret_cast<xmlNodePtr>(a));
        bool igual = nom_a && xmlStrEqual(nom_a, utf8);
        xmlFree(nom_a);
        if (igual)
        {
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
            xmlFreeProp(a);
            break;
        }
    }
    xmlFree(utf8);
    return 0;
}

int EsborraNodesXPathXML(xmlNodePtr node, const char *xpath)
{
    if (!node || !xpath) return 5;
    xmlNodeSetPtr llista;
    // A selection that yields nothing counts as success, since there is nothing to remove.
    if (SeleccionaNodesXML(node, &llista, xpath, XML_MOSTRA_ERRORS) != 0) return 0;
    int r = 0;
    // Goes from the last node to the first and stops at the first one that cannot be unlinked from
    // `node`; those removed before it stay removed.
    for (int i = NombreNodesLlistaXML(llista) - 1; i >= 0; i--)
    {
        xmlNodePtr fill = DonaNodeLlistaXML(llista, i);
        if (!fill) continue;
        if (!DeslligaFillXML(node, fill))
        {
            r = 5;
            break;
        }
        // No caller receives these nodes, so they are freed at once instead of being registered as
        // detached, as EsborraFillXML does.
        AlliberaNodeDeslligatXML(fill);
    }
    AlliberaLlistaNodesXML(llista);
    return r;
}

int AfegeixAtributXML(xmlDocPtr document, xmlNodePtr element, const char *nom, const char *prefix,
                      const char *valor)
{
    xmlNodePtr atribut;
    if (CreaAtributXML(document, nom, prefix, &atribut) != 0) return 10;
    // The value is set before attaching, so PosaAtribut drops an attribute of the same name only
    // when its successor is complete. A null value becomes an empty one, because EscriuTextNodeXML
    // refuses null.
    int r = EscriuTextNodeXML(atribut, valor ? valor : "");
    if (r == 0 && !PosaAtribut(element, atribut)) r = 10;
    if (r != 0) AlliberaNodeXML(atribut);
    return r;
}

int EscriuAtributXML(const ATRIBUT_XML *atribut, xmlNodePtr element, xmlDocPtr document)
{
    if (!atribut || !element) return 1;
    // A blank value means that the attribute should not be there, and its absence beforehand is
    // also a success.
    if (EsTextBuit(atribut->valor))
        return EsborraAtributXML(element, atribut->nom, atribut->prefix) == 0 ? 0 : 1;
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string s = "@" + NomSeleccio(atribut->nom, atribut->prefix);
    KX_FI_SENSE_AVIS_RESTRICT
    xmlNodePtr existent = nullptr;
    // An existing attribute, selected with a query such as "@p:nom", gets its new value in place
    // and so keeps its position among the others.
    if (SeleccionaNodeXML(element, &existent, s.c_str(), XML_MOSTRA_ERRORS) == 0)
        return EscriuTextNodeXML(existent, atribut->valor) == 0 ? 0 : 1;
    return AfegeixAtributXML(document, element, atribut->nom, atribut->prefix, atribut->valor) == 0 ? 0 : 1;
}

// Decides whether a write is still needed: 11 tells the caller to go on, because there is text or
// the empty element must be kept, and 0 that the job is done, the element being absent or now
// removed.
int EsborraElementSiBuitXML(xmlNodePtr pare, const char *nom, const char *text, const char *prefix,
                            uint8_t mantenir_buit)
{
    if (!EsTextBuit(text) || mantenir_buit) return 11;
    if (!pare || !nom) return 1;
    xmlNodePtr existent = FillAmbNom(pare, nom, prefix);
    if (!existent) return 0;
    // Unlinking must come first, since AlliberaNodeXML leaves a node that is still in the tree
    // untouched.
    if (EsborraFillXML(pare, existent) != 0) return 5;
    AlliberaNodeXML(existent);
    return 0;
}

int CercaPosicioElementXML(xmlNodePtr *referencia, xmlNodePtr pare, const char *nom, const char *prefix,
                           int n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (!referencia) return 1;
    *referencia = nullptr;
    // Without an order or without children there is nothing to stand before, so this is success
    // with a null reference.
    if (!ordre || n_ordre <= 0 || !pare || !pare->children) return 0;
    std::string propi = NomSeleccio(nom, prefix);
    // Finds the own place in the order, then the nearest later name that is present. With the
    // order A, B, C, D and the children A and D, a new B has position 1; C is not found, D is, and
    // becomes the reference. The same prefix is applied to every name of the order.
    int posicio = -1;
    for (int i = 0; i < n_ordre && posicio < 0; i++)
        if (ComparaInsensible(propi.c_str(), NomSeleccio(ordre[i], prefix).c_str()) == 0) posicio = i;
    if (posicio < 0) return 1;
    for (int i = posicio + 1; i < n_ordre; i++)
    {
        xmlNodePtr seguent = FillAmbNom(pare, ordre[i], prefix);
        if (seguent)
        {
            *referencia = seguent;
            break;
        }
    }
    return 0;
}

int EscriuElementXML(const char *nom, const char *prefix, const char *text, const ATRIBUT_XML *atributs,
                     int n_atributs, xmlNodePtr pare, xmlDocPtr document, uint8_t mantenir_buit, int n_ordre,
                     const NOM_ORDRE_XML *ordre)
{
    if (!pare) return 1;
    // The removal rule applies only without attributes: an element with attributes to write is
    // written even when its text is blank.
    if (!atributs || n_atributs <= 0)
    {
        int r = EsborraElementSiBuitXML(pare, nom, text, prefix, mantenir_buit);
        if (r == 0) return 0;
        if (r != 11) return 1;
    }
    xmlNodePtr element = FillAmbNom(pare, nom, prefix);
    bool nou = false;
    if (!element)
    {
        if (CreaElementXML(document, nom, prefix, &element) != 0) return 1;
        nou = true;
    }
    // An existing element is changed in place, so a later failure leaves the changes made so far.
    // A new one is still outside the tree and can be dropped whole.
    bool ok = EscriuTextNodeXML(element, text ? text : "") == 0;
    for (int i = 0; ok && atributs && i < n_atributs; i++)
        ok = EscriuAtributXML(&atributs[i], element, document) == 0;
    // Only a new element is placed by the order; an existing one stays where it is.
    if (ok && nou) ok = CollocaElement(element, pare, nom, prefix, n_ordre, ordre);
    if (!ok && nou) AlliberaNodeXML(element);
    return ok ? 0 : 1;
}

int AfegeixElementXML(xmlNodePtr *element, const char *nom, const char *prefix, const char *text,
                      const ATRIBUT_XML *atributs, int n_atributs, xmlNodePtr pare, xmlDocPtr document,
                      int n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (!pare) return 1;
    if (element) *element = nullptr;
    xmlNodePtr nou;
    if (CreaElementXML(document, nom, prefix, &nou) != 0) return 1;
    bool ok = EscriuTextNodeXML(nou, text ? text : "") == 0;
    // Unlike EscriuAtributXML, this keeps blank values: a null value gives an empty attribute
    // instead of none.
    for (int i = 0; ok && atributs && i < n_atributs; i++)
        ok = AfegeixAtributXML(document, nou, atributs[i].nom, atributs[i].prefix, atributs[i].valor) == 0;
    if (ok) ok = CollocaElement(nou, pare, nom, prefix, n_ordre, ordre);
    if (!ok)
    {
        AlliberaNodeXML(nou);
        return 1;
    }
    if (element) *element = nou;
    return 0;
}

int EscriuTextIAtributsXML(xmlNodePtr node, const char *text, const ATRIBUT_XML *atributs, int n_atributs,
                           xmlDocPtr document)
{
    if (!node) return 1;
    // The text goes first and the attributes follow in array order. The first failure ends the
    // work, with what was already written left in place.
    if (EscriuTextNodeXML(node, text ? text : "") != 0) return 1;
    for (int i = 0; atributs && i < n_atributs; i++)
        if (EscriuAtributXML(&atributs[i], node, document) != 0) return 1;
    return 0;
}

int EscriuElementDobleXML(const char *nom_exterior, const char *prefix_exterior, const char *nom_interior,
                          const char *prefix_interior, const char *text, const ATRIBUT_XML *atributs,
                          int n_atributs, xmlNodePtr pare, xmlDocPtr document, uint8_t mantenir_buit,
                          int n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (!pare) return 1;
    if (!atributs || n_atributs <= 0)
    {
        // With a blank text and no attributes the outer element is removed together with
        // everything inside it, unless empty elements are to be kept.
        int r = EsborraElementSiBuitXML(pare, nom_exterior, text, prefix_exterior, mantenir_buit);
        if (r == 0) return 0;
        if (r != 11) return 1;
    }
    // The 1 keeps the outer element although its text is null. Writing that empty text also clears
    // the children of an outer element that already existed, so afterwards it holds just the inner
    // one.
    if (EscriuElementXML(nom_exterior, prefix_exterior, nullptr, nullptr, 0, pare, document, 1, n_ordre,
                         ordre) != 0)
        return 1;
    // EscriuElementXML gives back no node, so the outer element is looked up again by name.
    xmlNodePtr exterior = FillAmbNom(pare, nom_exterior, prefix_exterior);
    if (!exterior) return 1;
    return EscriuElementXML(nom_interior, prefix_interior, text, atributs, n_atributs, exterior, document,
                            mantenir_buit, 0, nullptr);
}

int AfegeixElementDobleXML(xmlNodePtr *interior, const char *nom_exterior, const char *prefix_exterior,
                           const char *nom_interior, const char *prefix_interior, const char *text,
                           const ATRIBUT_XML *atributs, int n_atributs, xmlNodePtr pare, xmlDocPtr document,
                           int n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (interior) *interior = nullptr;
    if (!pare) return 1;
    xmlNodePtr exterior;
    // Both elements are created anew, so repeated calls add further pairs. The order places the
    // outer element; the inner one is the first child of an empty parent and needs none.
    if (AfegeixElementXML(&exterior, nom_exterior, prefix_exterior, nullptr, nullptr, 0, pare, document,
                          n_ordre, ordre) != 0)
        return 1;
    return AfegeixElementXML(interior, nom_interior, prefix_interior, text, atributs, n_atributs, exterior,
                             document, 0, nullptr);
}
