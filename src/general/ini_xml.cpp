/*
 * Bridges the INI cache and XML documents: the text of one node is cut out of its prefix and CDATA
 * frame, parsed into a cache entry, and later written back into the same node. Opening builds a
 * pseudo path from the document's file and the XPath, and that path is the cache key. A new entry
 * carries an origin record with the document, the XPath, the prefix and the save function. The
 * document pointer is borrowed, so the document must outlive the saving of its entries.
 */
#include "general/ini_xml.h"

#include "general/file_dates.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_edit.h"
#include "general/xml_query.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char OBERTURA_CDATA[] = "<![CDATA[";

// The INI text of the node: a prefix checked and skipped, a CDATA frame removed and the ways a
// writer carries "]]>" joined back. False when the prefix is required and absent.
bool PreparaTextINI(char *text, const char *prefix)
{
    TreuBlancsExtrems(text);
    // An empty node passes even when a prefix is required, and gives an INI with no sections.
    if (prefix && *text)
    {
        size_t n = strlen(prefix);
        if (ComparaInsensibleN(text, prefix, n) != 0) return false;
        memmove(text, text + n, strlen(text + n) + 1);
        TreuBlancsEsquerra(text);
    }
    size_t n_obertura = strlen(OBERTURA_CDATA);
    if (ComparaInsensibleN(text, OBERTURA_CDATA, n_obertura) == 0)
    {
        memmove(text, text + n_obertura, strlen(text + n_obertura) + 1);
        // The last "]]>" closes the frame; earlier ones may belong to the split form joined below.
        // For example "<![CDATA[a]]]]><![CDATA[>b]]>" becomes "a]]]]><![CDATA[>b" here and "a]]>b"
        // after the replacement.
        char *tancament = CercaDarreraSubcadena(text, "]]>");
        if (tancament) memmove(tancament, tancament + 3, strlen(tancament + 3) + 1);
    }
    SubstitueixSubcadena(text, "]]]]><![CDATA[>", "]]>");
    SubstitueixSubcadena(text, "]]&gt;", "]]>");
    return true;
}

// ":" + the document's file (absolute, long names) + "(" + the XPath + ")".
std::string PseudoCami(const DOCUMENT_XML *document, const char *xpath)
{
    char absolut[MIDA_CAMI] = "";
    const char *nom = document->nom_fitxer ? document->nom_fitxer : "";
    // A missing, overlong or unresolvable name is used as it stands, cut to the buffer.
    if (*nom && strlen(nom) < MIDA_CAMI && DonaCamiAbsolut(absolut, nom))
        DonaCamiLlarg(absolut);
    else
        CopiaCadenaLimitada(absolut, nom, sizeof absolut);
    // The 4 extra bytes are the colon, both parentheses and the terminator, which snprintf needs
    // room for; the resize below drops it.
    size_t mida = strlen(absolut) + strlen(xpath) + 4;
    std::string cami(mida, '\0');
    snprintf(cami.data(), mida, ":%s(%s)", absolut, xpath);
    cami.resize(strlen(cami.c_str()));
    return cami;
}

char *Duplica(const char *text)
{
    return text ? strdup(text) : nullptr;
}

// A newly cached entry made the INI text of the node.
bool OmpleEntrada(FITXER_INI *f, DOCUMENT_XML *document, const char *xpath, const char *prefix,
                  const char *text)
{
    auto *origen = static_cast<ORIGEN_XML_INI *>(calloc(1, sizeof(ORIGEN_XML_INI)));
    if (!origen) return false;
    origen->document = document;
    origen->xpath = Duplica(xpath);
    origen->prefix = Duplica(prefix);
    origen->desa = DesaFitxerINIANodeXML;
    // Attached before the copies are checked, so that on failure the partly filled record hangs
    // from the entry the caller drops from the cache.
    f->origen_xml = origen;
    if (!origen->xpath || (prefix && !origen->prefix)) return false;
    if (*text)
    {
        size_t n = strlen(text);
        // The parser finds a header by the line feed before '[', so a text starting with "[A]"
        // needs one in front. The 3 bytes are the two line feeds and the terminator.
        char *marc = static_cast<char *>(malloc(n + 3));
        if (!marc) return false;
        marc[0] = '\n';
        memcpy(marc + 1, text, n);
        marc[n + 1] = '\n';
        marc[n + 2] = '\0';
        int r = InterpretaTextINI(f, marc, 0);
        free(marc);
        if (r != 0) return false;
    }
    FILETIME t;
    // The entry takes the date of the document's file; if it cannot be read, the date stays as it
    // was.
    if (document->nom_fitxer && LlegeixDatesFitxer(document->nom_fitxer, nullptr, &t) != 1)
        f->data_escriptura = t;
    return true;
}
} // namespace

// The node is read and its prefix checked even when the entry is already cached. In that case the
// fresh text is dropped and the cached sections, with changes not yet saved, are kept.
int ObreINIDeNodeXML(DOCUMENT_XML *document, const char *xpath, const char *prefix, char **cami)
{
    if (cami) *cami = nullptr;
    if (!document || !document->document || !cami || !xpath || EsCadenaEnBlanc(xpath)) return 1;
    char *text = nullptr;
    if (DonaTextXPathDocXML(document->document, &text, xpath, XML_MOSTRA_ERRORS) != 0) return 1;
    if (!PreparaTextINI(text, prefix))
    {
        free(text);
        return 1;
    }
    std::string pseudo = PseudoCami(document, xpath);
    // Its scope takes in the lookup, the creation and the filling of the entry.
    BLOQUEIG_CACHE_INI bloqueig;
    FITXER_INI *f;
    if (CercaFitxerINIEnCache(pseudo.c_str()))
        f = DonaFitxerINI(pseudo.c_str(), false);
    else
    {
        f = DonaFitxerINI(pseudo.c_str(), true);
        if (f && !OmpleEntrada(f, document, xpath, prefix, text))
        {
            AvisaSenseMemoriaINI();
            // A half-filled entry must not stay, or the next opening would find it and take it for
            // the node's content.
            TreuFitxerINIDeCache(f);
            f = nullptr;
        }
    }
    free(text);
    if (!f) return 1;
    *cami = strdup(pseudo.c_str());
    if (!*cami)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    return 0;
}

const char *DonaFitxerOrigenXMLINI(const FITXER_INI *fitxer)
{
    if (!fitxer || !fitxer->origen_xml || !fitxer->origen_xml->document) return nullptr;
    return fitxer->origen_xml->document->nom_fitxer;
}

int DesaFitxerINIANodeXML(FITXER_INI *fitxer)
{
    // An unmodified file counts as success. The flag is not cleared here after a write.
    if (!fitxer || !fitxer->modificat) return 0;
    const ORIGEN_XML_INI *origen = fitxer->origen_xml;
    if (!origen || !origen->document || !origen->document->document) return 1;
    size_t lon;
    // First pass: only the length, to size one buffer for prefix, text and terminator.
    if (FormaEscritaINI(fitxer, nullptr, &lon) != 0) return 1;
    const char *prefix = origen->prefix && !EsCadenaEnBlanc(origen->prefix) ? origen->prefix : "";
    size_t lon_prefix = strlen(prefix);
    char *text = static_cast<char *>(malloc(lon_prefix + lon + 1));
    if (!text)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    memcpy(text, prefix, lon_prefix);
    // The second pass allocates too: a failure there leaves the buffer unwritten.
    size_t escrit = 0;
    if (FormaEscritaINI(fitxer, text + lon_prefix, &escrit) != 0 || escrit != lon)
    {
        free(text);
        return 1;
    }
    text[lon_prefix + lon] = '\0';
    // The node is selected again by its XPath at each save, so no node pointer has to stay valid
    // between opening and saving.
    xmlNodePtr node = nullptr;
    int r = SeleccionaNodeDocXML(origen->document->document, &node, origen->xpath, XML_MOSTRA_ERRORS) == 0 &&
                    EscriuTextNodeXML(node, text) == 0
                ? 0
                : 1;
    AlliberaNodeXML(node);
    free(text);
    return r;
}
