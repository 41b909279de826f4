#include "general/xml_document.h"

#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/internet_client.h"
#include "general/internet_download.h"
#include "general/internet_transfer.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "general/xml_intern.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace
{
// A file name given to the parser is converted into 512 wide characters.
const size_t MAX_NOM_PARSER = 511;
// Longest source line quoted in the parse-error report; a longer one is cut around the error.
const size_t MAX_LINIA_INFORME = 160;

// The first error of the last load.
struct ERROR_PARSER_XML
{
    bool hi_ha;
    int codi;
    std::string motiu; // UTF-8
    std::string url;   // ANSI
    std::string font;  // the source line, or its end when the parser no longer holds its start; UTF-8
    long linia;
    long posicio;
    long desplacament; // characters of the line before the quoted text
};
ERROR_PARSER_XML ErrorParser;

// What the error handler needs during one parse.
struct CAPTURA_ERROR
{
    xmlParserCtxtPtr ctxt;
    ERROR_PARSER_XML error;
};

// External resources that may be loaded: none, the document type of a validated document, or
// any local file (XSL transformations).
int RecursosPermesos = RECURSOS_XML_CAP;

std::unordered_set<xmlNodePtr> &NodesSolts()
{
    static std::unordered_set<xmlNodePtr> nodes;
    return nodes;
}

void ErrorSilenciosEstructurat(void *, xmlErrorPtr) {}
void ErrorSilenciosGeneric(void *, const char *, ...) {}

// External resources: local files only while allowed, never the network. A validated document
// loads its document type, never an external entity of its content.
xmlParserInputPtr CarregaRecursExtern(const char *url, const char *id, xmlParserCtxtPtr ctxt)
{
    if (!url || RecursosPermesos == RECURSOS_XML_CAP) return nullptr;
    if (RecursosPermesos == RECURSOS_XML_DTD && (!ctxt || ctxt->inSubset == 0)) return nullptr;
    const char *dos_punts = strstr(url, "://");
    if (dos_punts && !(dos_punts - url == 4 && ComparaInsensibleN(url, "file", 4) == 0)) return nullptr;
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

void EnregistraError(void *dades, xmlErrorPtr e)
{
    auto *captura = static_cast<CAPTURA_ERROR *>(dades);
    if (!e || e->level < XML_ERR_ERROR || captura->error.hi_ha) return;
    // Validation without a document type is no error (there is nothing to validate against).
    if (e->code == XML_DTD_NO_DTD) return;
    ERROR_PARSER_XML &r = captura->error;
    r.hi_ha = true;
    r.codi = e->code;
    r.motiu = e->message ? e->message : "";
    while (!r.motiu.empty() && (r.motiu.back() == '\n' || r.motiu.back() == '\r'))
        r.motiu.pop_back();
    r.linia = e->line;
    r.posicio = e->int2;
    r.font.clear();
    // The line around the parser's position, as the parser holds it (UTF-8).
    xmlParserCtxtPtr ctxt = captura->ctxt;
    if (e->ctxt != ctxt || !ctxt || !ctxt->input || !ctxt->input->base || !ctxt->input->cur) return;
    const xmlChar *base = ctxt->input->base, *fi = ctxt->input->end;
    const xmlChar *error = ctxt->input->cur > fi ? fi : ctxt->input->cur;
    const xmlChar *cur = error;
    // An error at a line end belongs to the line before it.
    while (cur > base && cur < fi && (*cur == '\n' || *cur == '\r'))
        cur--;
    while (cur > base && cur[-1] != '\n' && cur[-1] != '\r')
        cur--;
    const xmlChar *p = cur;
    while (p < fi && *p && *p != '\n' && *p != '\r')
        p++;
    r.font.assign(reinterpret_cast<const char *>(cur), static_cast<size_t>(p - cur));
    long caracters = 0;
    for (const xmlChar *q = cur; q < error; q++)
        if ((*q & 0xC0) != 0x80) caracters++;
    r.desplacament = r.posicio - 1 > caracters ? r.posicio - 1 - caracters : 0;
}

// Informs of a failure of the open: into the error buffer when given, else in a box.
void Informa(const char *text, char *error)
{
    if (error)
        CopiaCadenaLimitada(error, text, MIDA_ERROR_XML);
    else
        MostraError(text);
}

void InformaAmbNom(uint16_t numero, const char *nom, char *error, bool avis_cami_llarg)
{
    char text[MIDA_TEXT_XML];
    CopiaCadenaLimitada(text, FormataMissatge(numero, nom).c_str(), sizeof text);
    if (avis_cami_llarg && !error) AfegeixAvisCamiLlarg(nom, text, sizeof text);
    Informa(text, error);
}

void InformaSenseSuport(char *error)
{
    std::string text = DonaTextMissatge(msg_general::No_detectat_suport_XML_en_aquest_PC) + " " +
                       DonaTextMissatge(msg_general::Per_tenir_XML_cal_IE5_o_MDAC_25);
    Informa(text.c_str(), error);
}

void InformaErrorSistema(char *error)
{
    char text[MIDA_TEXT2_XML] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    Informa(text, error);
}

// The file-name hook and the size limit of a name handed to the parser. False after setting
// the last error (the name does not fit).
bool PreparaNomParser(const char *nom, std::string &posix)
{
    if (strlen(nom) > MAX_NOM_PARSER)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    char windows[MAX_NOM_PARSER + 1];
    CopiaCadenaLimitada(windows, nom, sizeof windows);
    TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text(windows);
    if (!KxRutaAPosix(windows, posix))
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    return true;
}

// The URL of a local file as the report names it.
std::string URLDeFitxer(const char *nom)
{
    std::string url = "file:///";
    for (const char *p = nom; *p; p++)
        url += *p == '\\' ? '/' : *p;
    return url;
}

// The whole file, or false (a file of 2 GiB or more is not read).
bool LlegeixFitxerSencer(const char *nom, std::string &bytes)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long mida = ok ? ftell(f) : -1;
    if (mida < 0 || mida > INT_MAX || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        return false;
    }
    bytes.resize(static_cast<size_t>(mida));
    ok = mida == 0 || fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok;
}

// The text of the XML declaration at the start of the source ("version=... encoding=..."), or
// false when the source has none. Single-byte, UTF-8 and UTF-16 sources.
bool LlegeixDeclaracio(const std::string &font, std::string &declaracio)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(font.data());
    size_t n = font.size(), pas = 1, desplacament = 0, i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        i = 2, pas = 2;
    else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        i = 2, pas = 2, desplacament = 1;
    else if (n >= 2 && p[0] == '<' && p[1] == 0)
        pas = 2;
    else if (n >= 2 && p[0] == 0 && p[1] == '<')
        pas = 2, desplacament = 1;
    std::string ascii;
    for (; i + pas <= n; i += pas)
    {
        if (pas == 2 && p[i + 1 - desplacament] != 0) break;
        ascii += static_cast<char>(p[i + desplacament]);
        if (ascii.size() >= 2 && ascii.compare(ascii.size() - 2, 2, "?>") == 0) break;
        if (ascii.size() > 4096) return false;
    }
    if (ascii.size() < 8 || ascii.compare(0, 5, "<?xml") != 0 || !strchr(" \t\r\n", ascii[5]) ||
        ascii.compare(ascii.size() - 2, 2, "?>") != 0)
        return false;
    declaracio = ascii.substr(5, ascii.size() - 7);
    size_t a = declaracio.find_first_not_of(" \t\r\n");
    size_t b = declaracio.find_last_not_of(" \t\r\n");
    declaracio = a == std::string::npos ? "" : declaracio.substr(a, b - a + 1);
    return true;
}

bool EsBlancXML(xmlChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EsTextBlanc(const xmlChar *t)
{
    if (!t) return true;
    for (; *t; t++)
        if (!EsBlancXML(*t)) return false;
    return true;
}

// Drops the text nodes made only of white space, except under xml:space="preserve".
void TreuTextosBlancs(xmlNodePtr pare, bool preserva)
{
    for (xmlNodePtr fill = pare->children; fill;)
    {
        xmlNodePtr seguent = fill->next;
        if (fill->type == XML_TEXT_NODE && !preserva && EsTextBlanc(fill->content))
        {
            xmlUnlinkNode(fill);
            xmlFreeNode(fill);
        }
        else if (fill->type == XML_ELEMENT_NODE)
        {
            bool p = preserva;
            xmlChar *espai = xmlGetNsProp(fill, BAD_CAST "space", XML_XML_NAMESPACE);
            if (espai)
            {
                p = xmlStrEqual(espai, BAD_CAST "preserve")
                        ? true
                        : (xmlStrEqual(espai, BAD_CAST "default") ? false : p);
                xmlFree(espai);
            }
            TreuTextosBlancs(fill, p);
        }
        fill = seguent;
    }
}

// The declaration kept as the processing instruction "xml", first child of the document.
bool PosaDeclaracio(xmlDocPtr doc, const std::string &declaracio)
{
    xmlNodePtr pi =
        xmlNewDocPI(doc, BAD_CAST "xml", declaracio.empty() ? nullptr : BAD_CAST declaracio.c_str());
    if (!pi) return false;
    if (!EnllacaFillXML(reinterpret_cast<xmlNodePtr>(doc), pi, doc->children))
    {
        xmlFreeNode(pi);
        return false;
    }
    return true;
}

enum RESULTAT_CARREGA
{
    CARREGA_FETA,
    CARREGA_ERROR_PARSER, // the source is not well formed or not valid
    CARREGA_SENSE_MEMORIA,
    CARREGA_SENSE_PARSER
};

// Parses the source into a document built as the layer keeps it. The first error goes to the
// record of the last load.
RESULTAT_CARREGA Analitza(const std::string &font, const char *url_base, const std::string &url_informe,
                          bool valida, xmlDocPtr *doc)
{
    *doc = nullptr;
    PreparaParserXML();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return CARREGA_SENSE_PARSER;
    CAPTURA_ERROR captura{ctxt, {}};
    int opcions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING;
    if (valida) opcions |= XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID | XML_PARSE_DTDATTR;
    PermetRecursosLocalsXML(valida ? RECURSOS_XML_DTD : RECURSOS_XML_CAP);
    xmlSetStructuredErrorFunc(&captura, EnregistraError);
    xmlDocPtr d =
        font.size() > static_cast<size_t>(INT_MAX)
            ? nullptr
            : xmlCtxtReadMemory(ctxt, font.data(), static_cast<int>(font.size()), url_base, nullptr, opcions);
    xmlSetStructuredErrorFunc(nullptr, ErrorSilenciosEstructurat);
    PermetRecursosLocalsXML(RECURSOS_XML_CAP);
    bool correcte = d && ctxt->wellFormed && ctxt->nsWellFormed;
    if (correcte && valida && (d->intSubset || d->extSubset) && !ctxt->valid) correcte = false;
    xmlFreeParserCtxt(ctxt);
    // Freed on every way out but the one that hands it over, memory running out included.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> propi(d, xmlFreeDoc);
    captura.error.url = url_informe;
    ErrorParser = captura.error;
    if (!correcte)
    {
        propi.reset();
        if (!ErrorParser.hi_ha)
        {
            ErrorParser.hi_ha = true;
            ErrorParser.codi = XML_ERR_DOCUMENT_EMPTY;
            ErrorParser.motiu = "Document is empty";
        }
        return CARREGA_ERROR_PARSER;
    }
    ErrorParser = ERROR_PARSER_XML{};
    TreuTextosBlancs(reinterpret_cast<xmlNodePtr>(d), false);
    std::string declaracio;
    if (LlegeixDeclaracio(font, declaracio) && !PosaDeclaracio(d, declaracio)) return CARREGA_SENSE_MEMORIA;
    *doc = propi.release();
    return CARREGA_FETA;
}

// Frees the detached nodes of a document before the document itself.
void AlliberaNodesSoltsDoc(xmlDocPtr doc)
{
    auto &nodes = NodesSolts();
    for (auto it = nodes.begin(); it != nodes.end();)
    {
        if ((*it)->doc == doc)
        {
            xmlNodePtr n = *it;
            it = nodes.erase(it);
            AlliberaNodeDeslligatXML(n);
        }
        else
            ++it;
    }
}

// A parse report: at most MIDA_TEXT_XML bytes, the parser's texts quoted in at most
// MIDA_TEXT2_XML.
struct INFORME_XML
{
    char text[MIDA_TEXT_XML] = "";
    char cita[MIDA_TEXT2_XML] = "";

    // Converts a parser text to quote; the system's text of the error stands in for one that
    // does not convert.
    const char *Cita(const std::string &utf8)
    {
        if (ConverteixXMLaANSI(BAD_CAST utf8.c_str(), cita, sizeof cita) != 0)
        {
            cita[0] = '\0';
            DonaTextDarrerErrorSistema(cita, sizeof cita);
        }
        return cita;
    }

    void Afegeix(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        size_t n = strlen(text);
        if (n + 1 >= sizeof text) return;
        va_list args;
        va_start(args, format);
        vsnprintf(text + n, sizeof text - n, format, args);
        va_end(args);
    }
};

// Loads the document of an open: the source bytes (from the file or the text) parsed. On a
// failure the messages are given and false returned.
bool CarregaDocument(DOCUMENT_XML *doc, const char *text, char *error, int flags, bool valida)
{
    std::string font, posix, url;
    if (doc->nom_fitxer)
    {
        if (!PreparaNomParser(doc->nom_fitxer, posix))
        {
            InformaErrorSistema(error);
            return false;
        }
        if (!LlegeixFitxerSencer(doc->nom_fitxer, font))
        {
            InformaAmbNom(msg_general::No_puc_obrir_s, doc->nom_fitxer, error, false);
            return false;
        }
        url = URLDeFitxer(doc->nom_fitxer);
    }
    else
    {
        // The library's text becomes the parser's UTF-8 text; its declaration no longer applies.
        xmlChar *utf8 = ConverteixANSIaXML(text);
        if (!utf8)
        {
            Informa(DonaTextMissatge(msg_general::No_mem).c_str(), error);
            return false;
        }
        font = reinterpret_cast<const char *>(utf8);
        xmlFree(utf8);
    }
    xmlDocPtr d = nullptr;
    RESULTAT_CARREGA r;
    if (doc->nom_fitxer)
        r = Analitza(font, posix.c_str(), url, valida, &d);
    else
    {
        // Parsed as UTF-8 whatever the declaration says: the text was converted above.
        std::string declaracio;
        bool te_declaracio = LlegeixDeclaracio(font, declaracio);
        std::string sense = font;
        if (te_declaracio)
        {
            size_t fi = sense.find("?>");
            sense.replace(0, fi + 2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        }
        r = Analitza(sense, nullptr, url, valida, &d);
        if (r == CARREGA_FETA && te_declaracio)
        {
            // The declaration as the text wrote it.
            xmlNodePtr pi = d->children;
            if (pi && pi->type == XML_PI_NODE)
                xmlNodeSetContent(pi, declaracio.empty() ? nullptr : BAD_CAST declaracio.c_str());
        }
    }
    switch (r)
    {
    case CARREGA_FETA:
        doc->document = d;
        return true;
    case CARREGA_SENSE_PARSER:
        InformaSenseSuport(error);
        return false;
    case CARREGA_SENSE_MEMORIA:
        Informa(DonaTextMissatge(msg_general::No_mem).c_str(), error);
        return false;
    case CARREGA_ERROR_PARSER:
        if (flags & OBRE_XML_INFORMA_ERRORS) InformaErrorParserXML(error);
        return false;
    }
    return false;
}

// Writes bytes of the serialiser into the open stream.
int EscriuAFitxer(void *context, const char *bytes, int n)
{
    return fwrite(bytes, 1, static_cast<size_t>(n), static_cast<FILE *>(context)) == static_cast<size_t>(n)
               ? n
               : -1;
}

int NoTanquis(void *)
{
    return 0;
}

// The encoding that the document's declaration names, or UTF-8.
std::string CodificacioDeclarada(xmlDocPtr doc)
{
    for (xmlNodePtr n = doc->children; n; n = n->next)
    {
        if (n->type != XML_PI_NODE || !xmlStrEqual(n->name, BAD_CAST "xml")) continue;
        if (!n->content) break;
        std::string d = reinterpret_cast<const char *>(n->content);
        size_t p = d.find("encoding");
        if (p == std::string::npos) break;
        p = d.find_first_of("\"'", p);
        if (p == std::string::npos) break;
        size_t q = d.find(d[p], p + 1);
        if (q == std::string::npos) break;
        return d.substr(p + 1, q - p - 1);
    }
    return "UTF-8";
}

// A document on a server is read from a temporary copy, deleted at close. False after the
// message (the copy is gone).
bool CopiaURL(DOCUMENT_XML *doc, const char *url, char *error)
{
    char *temporal = CreaNomFitxerTemporal("GC", ".xml");
    if (!temporal)
    {
        InformaAmbNom(msg_general::No_puc_obrir_s, url, error, false);
        return false;
    }
    doc->nom_fitxer = temporal;
    doc->esborrar_en_tancar = 1;
    ESPERA_DESCARREGA espera{};
    espera.espera = TempsEsperaDescarregaXML;
    espera.instancia = INSTANCIA_PROGRAMA;
    espera.plantilla = DLG_DEFINIR_TEMPS_ESPERA;
    espera.propietari = nullptr;
    espera.procediment = DlgProcTempsEspera;
    espera.flags = ESPERA_DESCARREGA_POT_DESAR;
    int r = DescarregaURL(temporal, nullptr, url, nullptr,
                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, &espera, 0, 0);
    if (espera.flags & ESPERA_DESCARREGA_DESA) TempsEsperaDescarregaXML = espera.espera;
    if (r == 0) return true;
    InformaAmbNom(msg_general::No_puc_obrir_s, url, error, false);
    if (ComprovaAccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
    free(doc->nom_fitxer);
    doc->nom_fitxer = nullptr;
    doc->esborrar_en_tancar = 0;
    return false;
}
} // namespace

uint32_t TempsEsperaDescarregaXML = TEMPS_ESPERA_DESCARREGA_XML_INICIAL;

void PreparaParserXML()
{
    static bool preparat = false;
    if (!preparat)
    {
        preparat = true;
        xmlInitParser();
        xmlSetExternalEntityLoader(CarregaRecursExtern);
    }
    xmlSetGenericErrorFunc(nullptr, ErrorSilenciosGeneric);
    xmlSetStructuredErrorFunc(nullptr, ErrorSilenciosEstructurat);
}

void PermetRecursosLocalsXML(int recursos)
{
    RecursosPermesos = recursos;
}

void MostraNoTrobatXML(const char *xpath)
{
    MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Estructura_XML_no_esperat).c_str(),
                      FormataMissatge(msg_general::Element_de_nom_s_ha_existir, xpath).c_str());
}

void MostraContingutIncorrecteXML()
{
    MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Estructura_XML_no_esperat).c_str(),
                      FormataMissatge(msg_general::Contingut_elem_s_incorrecte, "").c_str());
}

void MostraSenseInterficieXML()
{
    InformaSenseSuport(nullptr);
}

void RegistraNodeSoltXML(xmlNodePtr node)
{
    if (node) NodesSolts().insert(node);
}

void OblidaNodeSoltXML(xmlNodePtr node)
{
    if (node) NodesSolts().erase(node);
}

void AlliberaNodeDeslligatXML(xmlNodePtr node)
{
    if (!node) return;
    if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
    else
        xmlFreeNode(node);
}

void InicialitzaDocXML(DOCUMENT_XML *doc)
{
    if (!doc) return;
    doc->document = nullptr;
    doc->esborrar_en_tancar = 0;
    doc->nom_fitxer = nullptr;
    doc->element_arrel = nullptr;
}

int ObreDocumentXML(DOCUMENT_XML *doc, const char *nom, const char *text, char *error, int flags)
{
    if (!doc) return 1;
    InicialitzaDocXML(doc);
    if (error) error[0] = '\0';
    if (!nom && !text)
    {
        Informa(DonaTextMissatge(msg_general::No_puc_obrir_origen).c_str(), error);
        return 1;
    }
    if (nom && EsURL(nom, true) != 0)
    {
        if (flags & OBRE_XML_NOMES_LOCAL)
        {
            InformaAmbNom(msg_general::No_puc_obrir_s, nom, error, false);
            return 1;
        }
        if (!CopiaURL(doc, nom, error)) return 1;
    }
    else if (nom)
    {
        if (ComprovaAccesFitxer(nom, 0) != 0)
        {
            InformaAmbNom(msg_general::No_puc_obrir_s, nom, error, true);
            return 1;
        }
        if (ComprovaFitxerLlegible(nom, false) != 0)
        {
            InformaAmbNom(msg_general::No_puc_obrir_s, nom, error, false);
            return 1;
        }
        doc->nom_fitxer = strdup(nom);
        if (!doc->nom_fitxer)
        {
            Informa(DonaTextMissatge(msg_general::No_mem).c_str(), error);
            return 1;
        }
    }
    if (flags & OBRE_XML_NOMES_LOCAL) flags &= ~(OBRE_XML_VALIDA | OBRE_XML_PREGUNTA);
    bool valida = (flags & OBRE_XML_VALIDA) != 0;
    if (!CarregaDocument(doc, text, error, flags, valida))
    {
        bool pregunta = (flags & OBRE_XML_VALIDA) && (flags & OBRE_XML_PREGUNTA) && ErrorParser.hi_ha;
        if (!pregunta ||
            CaixaMissatge(GetActiveWindow(),
                          DonaTextMissatge(msg_general::Vols_intenta_carregar_doc_error_parcejat).c_str(),
                          TITOL_PROGRAMA, MB_OKCANCEL, IDOK) != IDOK ||
            !CarregaDocument(doc, text, error, flags, false))
        {
            TancaDocumentXML(doc);
            return 1;
        }
    }
    if (DonaElementArrelXML(doc->document, &doc->element_arrel, 0) != 0)
    {
        TancaDocumentXML(doc);
        return 1;
    }
    return 0;
}

void TancaDocumentXML(DOCUMENT_XML *doc)
{
    if (!doc) return;
    AlliberaNodeXML(doc->element_arrel);
    doc->element_arrel = nullptr;
    if (doc->document)
    {
        AlliberaNodesSoltsDoc(doc->document);
        xmlFreeDoc(doc->document);
        doc->document = nullptr;
    }
    if (doc->nom_fitxer)
    {
        if (doc->esborrar_en_tancar && ComprovaAccesFitxer(doc->nom_fitxer, 0) == 0)
            EsborraFitxer(doc->nom_fitxer);
        free(doc->nom_fitxer);
        doc->nom_fitxer = nullptr;
    }
    doc->esborrar_en_tancar = 0;
}

int DesaDocumentXML(xmlDocPtr document, const char *nom)
{
    if (!document || !nom) return 1;
    if (ComprovaFitxerEscrivible(nom, true) != 0) return 1;
    std::string posix;
    if (!PreparaNomParser(nom, posix))
    {
        MostraErrorSistema(GetLastError());
        return 1;
    }
    // Written beside the target under another name and renamed over it once complete.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom, "wb");
    if (!f) return 1;
    std::string codificacio = CodificacioDeclarada(document);
    PreparaParserXML();
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(EscriuAFitxer, NoTanquis, f, codificacio.c_str(), XML_SAVE_NO_DECL);
    bool ok = ctxt != nullptr;
    if (ctxt)
    {
        ok = xmlSaveDoc(ctxt, document) >= 0;
        ok = xmlSaveClose(ctxt) >= 0 && ok;
    }
    if (!ok)
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    return ConfirmaSubstitucioFitxer(&s) ? 0 : 1;
}

void InformaErrorParserXML(char *error)
{
    if (!ErrorParser.hi_ha)
    {
        Informa("Error desconegut durant el parser", error);
        return;
    }
    const ERROR_PARSER_XML &e = ErrorParser;
    INFORME_XML informe;
    informe.Afegeix("%s\n", DonaTextMissatge(msg_general::Estructura_XML_no_esperat).c_str());
    informe.Afegeix("Code = 0x%x\n", static_cast<unsigned>(e.codi));
    informe.Afegeix("Error Description = %s\n", informe.Cita(e.motiu));
    CopiaCadenaLimitada(informe.cita, e.url.c_str(), sizeof informe.cita);
    informe.Afegeix("Source = %s\n", informe.cita);
    informe.Afegeix("Line: %ld; Char: %ld\n", e.linia, e.posicio);
    if (!e.font.empty())
    {
        // A long line is quoted around the failing character, so that the caret still points.
        std::string font = e.font;
        long posicio = e.posicio - e.desplacament;
        if (font.size() > MAX_LINIA_INFORME && posicio > 0)
        {
            // Positions count characters; the line is UTF-8.
            size_t error = 0;
            for (long k = 1; k < posicio && error < font.size(); k++)
                do
                    error++;
                while (error < font.size() && (static_cast<unsigned char>(font[error]) & 0xC0) == 0x80);
            size_t inici = error > MAX_LINIA_INFORME / 2 ? error - MAX_LINIA_INFORME / 2 : 0;
            while (inici > 0 && (static_cast<unsigned char>(font[inici]) & 0xC0) == 0x80)
                inici--;
            posicio = 1;
            for (size_t q = inici; q < error; q++)
                if ((static_cast<unsigned char>(font[q]) & 0xC0) != 0x80) posicio++;
            font = font.substr(inici, MAX_LINIA_INFORME);
        }
        informe.Afegeix("Source code:\n%s\n", informe.Cita(font));
        if (posicio > 0 && strlen(informe.text) + static_cast<size_t>(posicio) < 512)
        {
            std::string caret(static_cast<size_t>(posicio - 1), ' ');
            caret += '^';
            informe.Afegeix("%s", caret.c_str());
        }
    }
    Informa(informe.text, error);
}

int DonaElementArrelXML(xmlDocPtr document, xmlNodePtr *arrel, int flags)
{
    if (arrel) *arrel = nullptr;
    if (!document)
    {
        if (flags & XML_MOSTRA_ERRORS) MostraSenseInterficieXML();
        return 3;
    }
    return DonaFillElementXML(reinterpret_cast<xmlNodePtr>(document), arrel, 0, flags);
}

int DonaFillElementXML(xmlNodePtr node, xmlNodePtr *element, int index, int flags)
{
    if (element) *element = nullptr;
    if (node && element && index >= 0 && EsNodeXML(node))
    {
        int k = 0;
        for (xmlNodePtr fill = node->children; fill; fill = fill->next)
        {
            if (fill->type != XML_ELEMENT_NODE) continue;
            if (k++ == index)
            {
                *element = fill;
                return 0;
            }
        }
    }
    if (flags & XML_MOSTRA_CONTINGUT) MostraContingutIncorrecteXML();
    return 1;
}

void AlliberaNodeXML(xmlNodePtr node)
{
    if (!node) return;
    auto &nodes = NodesSolts();
    auto it = nodes.find(node);
    if (it == nodes.end()) return;
    nodes.erase(it);
    if (!node->parent) AlliberaNodeDeslligatXML(node);
}

void AlliberaLlistaNodesXML(xmlNodeSetPtr llista)
{
    if (llista) xmlXPathFreeNodeSet(llista);
}

int NombreNodesLlistaXML(xmlNodeSetPtr llista)
{
    return llista ? llista->nodeNr : 0;
}

xmlNodePtr DonaNodeLlistaXML(xmlNodeSetPtr llista, int i)
{
    if (!llista || i < 0 || i >= llista->nodeNr) return nullptr;
    return llista->nodeTab[i];
}

void ReiniciaXML()
{
    TempsEsperaDescarregaXML = TEMPS_ESPERA_DESCARREGA_XML_INICIAL;
    ErrorParser = ERROR_PARSER_XML{};
    NodesSolts().clear();
    RecursosPermesos = RECURSOS_XML_CAP;
}
