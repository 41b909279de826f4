/*
 * Prepares plain text for use in XML (entities, CDATA sections, valid names) and turns documents,
 * transformed by a stylesheet or not, into ANSI text. Escaping and measuring share one entity
 * chooser per variant, so a buffer of the calculated size holds the escaped text whole. The name
 * functions share their helpers too, which receive the ANSI or the OEM letter test. The document
 * functions open their files, obtain UTF-8 from the serialiser or from Transforma, and pass it to
 * TextResultat, which converts and frees it before the documents are closed.
 */
#include "general/xml_text.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_intern.h"
#include "messages/general.h"

#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char OBERTURA_CDATA[] = "<![CDATA[";
const size_t LON_OBERTURA_CDATA = 9;

// The '>' at `i` ends a "]]>".
bool TancaCDATA(const char *text, size_t i)
{
    // Looks back at the text already passed, which also works during in-place escaping because ']'
    // is never replaced. The test on `i` avoids reading before the start.
    return i >= 2 && text[i - 1] == ']' && text[i - 2] == ']';
}

// Returns the entity for the character at `i`, or null to leave it. A '>' is replaced only where
// it ends "]]>": "a>b" stays as it is and "]]>" becomes "]]&gt;".
const char *EntitatSimple(const char *text, size_t i)
{
    switch (text[i])
    {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return TancaCDATA(text, i) ? "&gt;" : nullptr;
    default:
        return nullptr;
    }
}

const char *EntitatComplerta(const char *text, size_t i)
{
    // Where char is signed, the byte 0x92 would be negative and miss its case without the cast.
    switch (static_cast<unsigned char>(text[i]))
    {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
    case 0x92:
        return "&apos;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// The size includes the terminator, so null or empty text gives 1. For "a<b" it is 1 + 1 + 4 + 1 =
// 7.
size_t CalculaMida(const char *text, FUNCIO_ENTITAT entitat)
{
    if (!text) return 1;
    size_t mida = 1;
    for (size_t i = 0; text[i]; i++)
    {
        const char *e = entitat(text, i);
        mida += e ? strlen(e) : 1;
    }
    return mida;
}

// Compared without regard to case, so "<![cdata[" also counts as an opening.
bool IniciCDATA(const char *p)
{
    return ComparaInsensibleN(p, OBERTURA_CDATA, LON_OBERTURA_CDATA) == 0;
}

// The wrapped text written into `desti` (when given); returns its length.
size_t ComposaCDATA(const char *text, char *desti)
{
    size_t n = 0;
    // Counts always and copies only with a destination, so a measuring pass and a writing pass
    // take the same path and agree on the length.
    auto posa = [&](const char *s, size_t lon)
    {
        if (desti) memcpy(desti + n, s, lon);
        n += lon;
    };
    posa(OBERTURA_CDATA, LON_OBERTURA_CDATA);
    // `obertes` counts the sections opened by the text itself and not yet closed; `claus` counts
    // the ']' just passed, up to 2.
    int obertes = 0, claus = 0;
    for (size_t i = 0; text[i];)
    {
        if (IniciCDATA(text + i))
        {
            obertes++;
            posa(text + i, LON_OBERTURA_CDATA);
            i += LON_OBERTURA_CDATA;
            claus = 0;
            continue;
        }
        char c = text[i++];
        // The two ']' are already written, so only the '>' is replaced. With no section open,
        // "a]]>b" gives "a]]&gt;b" inside the wrapper.
        if (c == '>' && claus == 2)
        {
            if (obertes == 0)
                posa("&gt;", 4);
            else
            {
                // The text's own section is closed and a new one opened for the '>'.
                posa("]]><![CDATA[>", 13);
                obertes--;
            }
            claus = 0;
            continue;
        }
        // Stopping at 2 keeps longer runs recognised: in "]]]>" the count is still 2 when the '>'
        // arrives.
        claus = c == ']' ? (claus < 2 ? claus + 1 : 2) : 0;
        posa(&c, 1);
    }
    posa("]]>", 3);
    return n;
}

char *DonaNomValid(const char *text, char *(*inici)(char *), char *(*caracters)(char *))
{
    if (!text) return nullptr;
    size_t n = strlen(text);
    // Two bytes more than the text: the terminator and the '_' that `inici` may put in front.
    char *nom = static_cast<char *>(malloc(n + 2));
    if (!nom)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    memcpy(nom, text, n + 1);
    TreuBlancsEsquerra(nom);
    // Names that begin with "xml" in any case are reserved by the XML standard, so the prefix is
    // removed, once. It goes before the start is corrected because it may uncover an invalid first
    // character: "xml1a" becomes "1a" and then "_1a".
    if (ComparaInsensibleN(nom, "xml", 3) == 0) memmove(nom, nom + 3, strlen(nom + 3) + 1);
    // The start is corrected while the original first character is still there: "$a" becomes "_$a"
    // and then "__a". In the other order the '$' would already be '_' and nothing would be
    // inserted.
    inici(nom);
    caracters(nom);
    return nom;
}

// The block needs a spare byte, since the text and its terminator may shift one place to the
// right.
char *CorregeixInici(char *text, bool (*es_lletra)(char))
{
    if (text && !es_lletra(text[0]) && text[0] != '_')
    {
        memmove(text + 1, text, strlen(text) + 1);
        text[0] = '_';
    }
    return text;
}

// Changes one character for one, so the text's length is kept: "a:b c" gives "a_b_c".
char CorregeixCaracter(char c, bool (*es_lletra)(char))
{
    if (es_lletra(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') return c;
    return '_';
}

// Message 9111 followed by what was being transformed ("XML", "XML+XSL").
void MostraErrorTransformacio(const char *que)
{
    MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Transform_Tipus_Camps_Incorrec).c_str(), que);
}

// A document's whole text, freed here, into a heap ANSI text: 0; 4 when there is no text; 9.
int TextResultat(xmlChar *utf8, char **text, int flags, const char *que)
{
    if (!utf8)
    {
        if (flags & XML_MOSTRA_ERRORS) MostraErrorTransformacio(que);
        return 4;
    }
    int r = DuplicaXMLaANSIAmbMissatges(utf8, text, flags, MostraErrorTransformacio, que);
    xmlFree(utf8);
    return r;
}

// The declaration node is the layer's own: the transformation sees the document without it.
void TreuDeclaracio(xmlDocPtr doc)
{
    for (xmlNodePtr n = doc->children; n;)
    {
        // The next node is read first because `n` may be freed below.
        xmlNodePtr seguent = n->next;
        if (n->type == XML_PI_NODE && xmlStrEqual(n->name, BAD_CAST "xml"))
        {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        n = seguent;
    }
}

// Replaces libxslt's default handler, which would write its messages to stderr.
void ErrorXSLTSilencios(void *, const char *, ...) {}

// Transforms; the result serialised as the stylesheet's output asks, in UTF-8 (xmlFree), or
// null.
xmlChar *Transforma(xmlDocPtr xml, xmlDocPtr xsl)
{
    xsltSetGenericErrorFunc(nullptr, ErrorXSLTSilencios);
    // A parsed stylesheet owns its document and frees it, so it works on a copy and the caller
    // keeps its own.
    xmlDocPtr copia = xmlCopyDoc(xsl, 1);
    if (!copia) return nullptr;
    // Covers parsing and transformation, both of which may load other files; it is set back to
    // RECURSOS_XML_CAP on the failed parse and after the transformation.
    PermetRecursosLocalsXML(RECURSOS_XML_FITXERS);
    xsltStylesheetPtr estil = xsltParseStylesheetDoc(copia);
    if (!estil)
    {
        PermetRecursosLocalsXML(RECURSOS_XML_CAP);
        // A failed parse does not take ownership, so the copy is freed here.
        xmlFreeDoc(copia);
        return nullptr;
    }
    xsltSecurityPrefsPtr seguretat = xsltNewSecurityPrefs();
    xsltTransformContextPtr ctxt = xsltNewTransformContext(estil, xml);
    xmlDocPtr resultat = nullptr;
    // The transformation runs only if every restriction was accepted: no writing of files, no
    // creation of directories, no network. Reading local files is not among them.
    if (seguretat && ctxt &&
        xsltSetSecurityPrefs(seguretat, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid) == 0 &&
        xsltSetSecurityPrefs(seguretat, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid) == 0 &&
        xsltSetSecurityPrefs(seguretat, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid) == 0 &&
        xsltSetSecurityPrefs(seguretat, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid) == 0 &&
        xsltSetCtxtSecurityPrefs(seguretat, ctxt) == 0)
    {
        resultat = xsltApplyStylesheetUser(estil, xml, nullptr, nullptr, nullptr, ctxt);
        // libxslt can return a partial document after an error or a stop requested by the
        // stylesheet; the context's state tells, and such a result is discarded.
        if (resultat && ctxt->state != XSLT_STATE_OK)
        {
            xmlFreeDoc(resultat);
            resultat = nullptr;
        }
    }
    PermetRecursosLocalsXML(RECURSOS_XML_CAP);
    xmlChar *text = nullptr;
    if (resultat)
    {
        // The text is handed over in the library's code page: it is serialised as UTF-8.
        const xmlChar *codificacio = estil->encoding;
        bool altra = codificacio && xmlStrcasecmp(codificacio, BAD_CAST "UTF-8") != 0;
        // With no encoding in the stylesheet the serialiser leaves the text in UTF-8, which the
        // later conversion to ANSI expects.
        if (altra) estil->encoding = nullptr;
        int lon = 0;
        // An empty result succeeds with a null text; it becomes an empty string, because
        // TextResultat takes null as a failure.
        if (xsltSaveResultToString(&text, &lon, resultat, estil) != 0)
        {
            xmlFree(text);
            text = nullptr;
        }
        else if (!text)
            text = xmlStrdup(BAD_CAST "");
        // Put back so that xsltFreeStylesheet frees the string.
        if (altra) estil->encoding = const_cast<xmlChar *>(codificacio);
        xmlFreeDoc(resultat);
    }
    // The context goes first, since it refers to the preferences and to the stylesheet.
    if (ctxt) xsltFreeTransformContext(ctxt);
    if (seguretat) xsltFreeSecurityPrefs(seguretat);
    xsltFreeStylesheet(estil);
    return text;
}
} // namespace

// In-place escaping: an entity goes in when the rest of the text, with the entity and the
// terminator, fits in what is left of the buffer; otherwise the character is dropped.
int EscapaEntitats(char *buffer, size_t mida, FUNCIO_ENTITAT entitat)
{
    // A buffer without a terminator within `mida` is left untouched.
    if (!buffer || mida == 0 || strnlen(buffer, mida) >= mida) return 0;
    int eliminats = 0;
    size_t i = 0;
    while (buffer[i])
    {
        const char *e = entitat(buffer, i);
        if (!e)
        {
            i++;
            continue;
        }
        size_t resta = strlen(buffer + i); // the character and what follows it
        size_t lon = strlen(e);
        // Characters after this one, entity and terminator against the space from `i`. For "a<b",
        // at i = 1, that is 1 + 4 + 1 = 6: with 7 bytes it fits and gives "a&lt;b"; with 6 only 5
        // are left, the '<' is dropped and the result is 1.
        if (resta - 1 + lon + 1 <= mida - i)
        {
            // `resta` bytes from the next character on are the rest of the text plus its
            // terminator.
            memmove(buffer + i + lon, buffer + i + 1, resta);
            memcpy(buffer + i, e, lon);
            // Steps over the entity, whose own '&' would otherwise be escaped again.
            i += lon;
        }
        else
        {
            // `i` does not advance: the following character now stands at this place.
            memmove(buffer + i, buffer + i + 1, resta);
            eliminats++;
        }
    }
    return eliminats;
}

size_t CalculaMidaEscapatXML(const char *text)
{
    return CalculaMida(text, EntitatSimple);
}

int EscapaTextXML(char *buffer, size_t mida)
{
    return EscapaEntitats(buffer, mida, EntitatSimple);
}

size_t CalculaMidaEscapatComplertXML(const char *text)
{
    return CalculaMida(text, EntitatComplerta);
}

int EscapaTextComplertXML(char *buffer, size_t mida)
{
    return EscapaEntitats(buffer, mida, EntitatComplerta);
}

// `*text` must be a heap block and `*mida` its capacity, since it may be reallocated and both
// updated. On failure the caller's text is unchanged and still theirs.
int EmbolcallaCDATAXML(char **text, size_t *mida)
{
    if (!text || !*text || !mida) return 1;
    size_t lon = ComposaCDATA(*text, nullptr);
    // Composed in a separate block, because the wrapped text is longer and would overwrite the
    // source while it is being read.
    char *nou = static_cast<char *>(malloc(lon + 1));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    ComposaCDATA(*text, nou);
    nou[lon] = '\0';
    if (lon + 1 > *mida)
    {
        char *gran = static_cast<char *>(realloc(*text, lon + 1));
        if (!gran)
        {
            free(nou);
            MostraSenseMemoria();
            return 1;
        }
        *text = gran;
        *mida = lon + 1;
    }
    memcpy(*text, nou, lon + 1);
    free(nou);
    return 0;
}

char *CorregeixIniciNomXML(char *text)
{
    return CorregeixInici(text, EsLletraANSI);
}

char *CorregeixIniciNomXMLOEM(char *text)
{
    return CorregeixInici(text, EsLletraOEM);
}

char CorregeixCaracterNomXML(char c)
{
    return CorregeixCaracter(c, EsLletraANSI);
}

char CorregeixCaracterNomXMLOEM(char c)
{
    return CorregeixCaracter(c, EsLletraOEM);
}

char *CorregeixCaractersNomXML(char *text)
{
    for (char *p = text; p && *p; p++)
        *p = CorregeixCaracterNomXML(*p);
    return text;
}

char *CorregeixCaractersNomXMLOEM(char *text)
{
    for (char *p = text; p && *p; p++)
        *p = CorregeixCaracterNomXMLOEM(*p);
    return text;
}

char *DonaNomXMLValid(const char *text)
{
    return DonaNomValid(text, CorregeixIniciNomXML, CorregeixCaractersNomXML);
}

char *DonaNomXMLValidOEM(const char *text)
{
    return DonaNomValid(text, CorregeixIniciNomXMLOEM, CorregeixCaractersNomXMLOEM);
}

int DonaXMLNodeXML(xmlNodePtr node, char **text, int flags)
{
    if (!text) return 9;
    *text = nullptr;
    if (!EsNodeXML(node)) return 2;
    xmlChar *utf8 = SerialitzaNodeXML(node);
    if (!utf8) return 2;
    int r = DuplicaXMLaANSIAmbMissatges(utf8, text, flags, nullptr, nullptr);
    xmlFree(utf8);
    return r;
}

int DonaTextDocumentXML(char **text, const char *nom, int flags)
{
    if (!text) return 9;
    *text = nullptr;
    DOCUMENT_XML doc;
    if (ObreDocumentXML(&doc, nom, nullptr, nullptr, flags) != 0) return 1;
    int r = TextResultat(SerialitzaNodeXML(reinterpret_cast<xmlNodePtr>(doc.document)), text, flags, "XML");
    TancaDocumentXML(&doc);
    return r;
}

int TransformaXMLAmbXSL(char **text, const char *xml, const char *xsl, int flags)
{
    if (!text) return 9;
    *text = nullptr;
    DOCUMENT_XML doc_xml, doc_xsl;
    // Both are initialised before either is opened, so the failure path can close the second even
    // when the first did not open.
    InicialitzaDocXML(&doc_xml);
    InicialitzaDocXML(&doc_xsl);
    if (ObreDocumentXML(&doc_xml, xml, nullptr, nullptr, flags) != 0 ||
        ObreDocumentXML(&doc_xsl, xsl, nullptr, nullptr, flags) != 0)
    {
        TancaDocumentXML(&doc_xml);
        TancaDocumentXML(&doc_xsl);
        return 1;
    }
    int r;
    if (!doc_xsl.document)
    {
        if (flags & XML_MOSTRA_ERRORS) MostraSenseInterficieXML();
        r = 3;
    }
    else
    {
        // Changes only the trees opened here, which are closed below.
        TreuDeclaracio(doc_xml.document);
        TreuDeclaracio(doc_xsl.document);
        r = TextResultat(Transforma(doc_xml.document, doc_xsl.document), text, flags, "XML+XSL");
    }
    TancaDocumentXML(&doc_xml);
    TancaDocumentXML(&doc_xsl);
    return r;
}
