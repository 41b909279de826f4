/*
 * Finds the description file of a program, picks the ProcessDescription that fits a given run and
 * answers questions about its parameters. The usual path is ObreDescripcioWPS, then
 * CercaDescripcioProcesWPS, then the functions that take the description node. Nodes handed out
 * belong to the open document, so they must be used before it is closed, whereas the node lists
 * made along the way are released by the function that asked for them. Parameters are matched by
 * position or identifier without regard to case, but run conditions are compared exactly.
 */
#include "docrel/wps_description.h"

#include "general/file_system.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/xml_query.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t MIDA_TEXT_WPS = 512;

// A null node, a failed query and an empty element all give the empty text; HiHaNode is there for
// callers that must tell absence from emptiness.
std::string TextXPath(xmlNodePtr node, const char *xpath)
{
    char buffer[MIDA_TEXT_WPS];
    if (!node || LlegeixTextXPathXML(node, buffer, sizeof buffer, xpath, 0) != RES_XML_FET)
        return std::string();
    return buffer;
}

bool HiHaNode(xmlNodePtr node, const char *xpath)
{
    xmlNodePtr trobat = nullptr;
    if (!node || SeleccionaNodeXML(node, &trobat, xpath, 0) != RES_XML_FET) return false;
    AlliberaNodeXML(trobat);
    return true;
}

// The positional name of a parameter node ("Param<n>"), or the empty text.
std::string NomPosicional(xmlNodePtr node)
{
    char titol[MIDA_TEXT_WPS];
    xmlNodePtr metadata = nullptr;
    if (SeleccionaNodeXML(node, &metadata, "ows:Metadata", 0) != RES_XML_FET) return std::string();
    int r = LlegeixAtributXML(metadata, "xlink:title", titol, sizeof titol);
    AlliberaNodeXML(metadata);
    // Only the first five letters are checked: "Param3" is taken as a position, any title that
    // starts otherwise is ignored.
    if (r != RES_XML_FET || strncmp(titol, "Param", 5) != 0) return std::string();
    return titol;
}

const char *ValorEntrada(const ENTRADA_SORTIDA_PROCES &e)
{
    // The long value wins whenever it is set.
    return e.ValorLlarg ? e.ValorLlarg : e.valor;
}

// Whether the condition written after "KeraXon:<program>:" fits the process.
bool CompleixCondicio(const std::string &condicio, const PROCES_LLINATGE *proces)
{
    // A condition is a name, or a name and a value, with an optional "!" in front. "!/M:2" gives
    // the name "/M" and the value "2", and holds when the run has no "/M" or has it with another
    // value.
    bool negada = !condicio.empty() && condicio[0] == '!';
    std::string c = negada ? condicio.substr(1) : condicio;
    size_t dos_punts = c.find(':');
    std::string nom = c.substr(0, dos_punts);
    const ENTRADA_SORTIDA_PROCES *entrada = nullptr;
    // The first entry with the name decides. A null process or one without entries leaves
    // `entrada` null, as if the switch were absent.
    for (uint32_t i = 0; proces && proces->EntradaSortida && i < proces->nEntradesSortides && !entrada; i++)
        if (nom == proces->EntradaSortida[i].identificador) entrada = &proces->EntradaSortida[i];
    // Without a value only the presence of the entry counts.
    if (dos_punts == std::string::npos) return negada ? !entrada : entrada != nullptr;
    std::string valor = c.substr(dos_punts + 1);
    if (!entrada) return negada;
    // The comparison with `negada` flips the result for a negated condition.
    return (valor == ValorEntrada(*entrada)) != negada;
}

// The caller releases the list. Inputs and outputs are in it together, and indexes handed out by
// this code count over both.
xmlNodeSetPtr SeleccionaParametres(xmlNodePtr descripcio)
{
    xmlNodeSetPtr llista = nullptr;
    if (!descripcio || SeleccionaNodesXML(descripcio, &llista, XPATH_PARAMETRES_WPS, 0) != RES_XML_FET)
    {
        AlliberaLlistaNodesXML(llista);
        return nullptr;
    }
    return llista;
}
} // namespace

int DonaNomFitxerWPS(char *nom, const char *programa)
{
    if (!nom) return 1;
    // Emptied first, so that the early failures leave no old name; when only the file is missing,
    // the name that was sought stays in `nom`.
    nom[0] = '\0';
    if (!programa || !*programa) return 1;
    char cami[MIDA_CAMI];
    CopiaCamiSenseExtensio(cami, sizeof cami, programa);
    // Any language other than English or Spanish takes ".wca".
    const char *codi = IDIOMA_ACTUAL_STB == IDIOMA_ANGLES
                           ? ".wus"
                           : (IDIOMA_ACTUAL_STB == IDIOMA_CASTELLA ? ".wes" : ".wca");
    // Checked before strcat, with room for the terminator.
    if (strlen(cami) + strlen(codi) >= MIDA_CAMI) return 1;
    strcat(cami, codi);
    TreuDirectoriNT(cami);
    CopiaCadenaLimitada(nom, cami, MIDA_CAMI);
    return ComprovaAccesFitxer(nom, 0) == 0 ? 0 : 1;
}

int ExisteixFitxerWPS(const char *programa)
{
    char nom[MIDA_CAMI];
    return DonaNomFitxerWPS(nom, programa) == 0 ? 1 : 0;
}

int ObreDescripcioWPS(DOCUMENT_XML *doc, const char *programa)
{
    if (!doc) return 1;
    // Done before the name is looked up, so the caller holds an initialised document even when
    // there is no file.
    InicialitzaDocXML(doc);
    char nom[MIDA_CAMI];
    if (DonaNomFitxerWPS(nom, programa) != 0) return 1;
    // A description that cannot be read only leaves the command line to stand alone.
    char error[MIDA_ERROR_XML];
    return ObreDocumentXML(doc, nom, nullptr, error, 0) == 0 ? 0 : 1;
}

xmlNodePtr CercaDescripcioProcesWPS(const DOCUMENT_XML *doc, const PROCES_LLINATGE *proces)
{
    if (!doc || !doc->document) return nullptr;
    xmlNodeSetPtr llista = nullptr;
    if (SeleccionaLlistaNodesDocXML(doc->document, &llista, XPATH_DESCRIPCIONS_WPS, 0) != RES_XML_FET)
    {
        AlliberaLlistaNodesXML(llista);
        return nullptr;
    }
    xmlNodePtr trobat = nullptr;
    const size_t prefix = strlen(PREFIX_IDENTIFICADOR_WPS);
    // The first match in list order wins, so the order of the descriptions in the file matters
    // when several conditions hold.
    for (int i = 0; i < NombreNodesLlistaXML(llista) && !trobat; i++)
    {
        xmlNodePtr d = DonaNodeLlistaXML(llista, i);
        std::string id = TextXPath(d, "ows:Identifier");
        if (id.compare(0, prefix, PREFIX_IDENTIFICADOR_WPS) != 0) continue;
        // In "KeraXon:clip:/M:2" the search starts at 8 and finds the colon at 12, which leaves
        // "/M:2" as the condition. The program name between the colons is not compared.
        size_t dos_punts = id.find(':', prefix);
        // An identifier without a condition is passed over.
        if (dos_punts == std::string::npos) continue;
        if (CompleixCondicio(id.substr(dos_punts + 1), proces)) trobat = d;
    }
    AlliberaLlistaNodesXML(llista);
    return trobat;
}

int IndexNodeWPSDeEntradaSortida(xmlNodeSetPtr llista, const ENTRADA_SORTIDA_PROCES *entrada)
{
    if (!llista || !entrada) return -1;
    // The run may write a switch with "/" in front, while the description is matched without it.
    const char *nom = entrada->identificador[0] == '/' ? entrada->identificador + 1 : entrada->identificador;
    int n = NombreNodesLlistaXML(llista);
    for (int i = 0; i < n; i++)
    {
        xmlNodePtr node = DonaNodeLlistaXML(llista, i);
        std::string posicional = NomPosicional(node);
        if (!posicional.empty())
        {
            // A positional parameter is known by its position only.
            if (KxIgualsSenseCas1252(posicional, nom)) return i;
            continue;
        }
        if (KxIgualsSenseCas1252(TextXPath(node, "ows:Identifier"), nom)) return i;
    }
    char patro[MIDA_IDENTIFICADOR_ES * 2];
    CopiaCadenaLimitada(patro, nom, sizeof patro);
    SubstitueixXifres(patro, "#");
    // A name without digits would only repeat the first search, so it ends here.
    if (strcmp(patro, nom) == 0) return -1;
    // This second pass looks at identifiers only, those of positional parameters included.
    for (int i = 0; i < n; i++)
        if (KxIgualsSenseCas1252(TextXPath(DonaNodeLlistaXML(llista, i), "ows:Identifier"), patro)) return i;
    return -1;
}

xmlNodePtr DonaNodeWPSDeEntradaSortida(xmlNodePtr descripcio, const ENTRADA_SORTIDA_PROCES *entrada)
{
    xmlNodeSetPtr llista = SeleccionaParametres(descripcio);
    if (!llista) return nullptr;
    int i = IndexNodeWPSDeEntradaSortida(llista, entrada);
    xmlNodePtr node = i >= 0 ? DonaNodeLlistaXML(llista, i) : nullptr;
    AlliberaLlistaNodesXML(llista);
    // Still valid after the list is gone, as the node belongs to the document.
    return node;
}

uint8_t DonaTipusValorWPS(const char *tipus_dades)
{
    if (!tipus_dades) return TIPUS_VALOR_ES_CAP;
    std::string t = tipus_dades;
    // Catches names such as "nonNegativeInteger" or "xs:positiveInteger" by their capital I. The
    // names below must match whole, so "xs:integer" ends with no type.
    if (t.find("Integer") != std::string::npos) return TIPUS_VALOR_ES_ENTER;
    for (const char *n : {"integer", "long", "int", "short", "byte", "unsignedLong", "unsignedInt",
                          "unsignedShort", "unsignedByte"})
        if (KxIgualsSenseCas1252(t, n)) return TIPUS_VALOR_ES_ENTER;
    for (const char *n : {"float", "double", "decimal"})
        if (KxIgualsSenseCas1252(t, n)) return TIPUS_VALOR_ES_REAL;
    if (KxIgualsSenseCas1252(t, "boolean")) return TIPUS_VALOR_ES_LOGIC;
    if (KxIgualsSenseCas1252(t, "string")) return TIPUS_VALOR_ES_TEXT;
    if (KxIgualsSenseCas1252(t, "anyURI")) return TIPUS_VALOR_ES_FONT;
    return TIPUS_VALOR_ES_CAP;
}

void LlegeixTipusWPS(xmlNodePtr descripcio, xmlNodePtr node, const char *identificador, char *unitats,
                     size_t mida_unitats, uint8_t *tipus, uint8_t *sentit, char *defecte, size_t mida_defecte)
{
    // A null node leaves every output as it was.
    if (!node) return;
    if (unitats && mida_unitats > 0)
        CopiaCadenaLimitada(unitats, TextXPath(node, "LiteralData/UOMs/Default/ows:UOM").c_str(),
                            mida_unitats);
    uint8_t t;
    // A declared but unknown data type gives no type; only when the element is absent does the
    // kind of node decide.
    if (HiHaNode(node, "LiteralData/ows:DataType"))
        t = DonaTipusValorWPS(TextXPath(node, "LiteralData/ows:DataType").c_str());
    else
        t = HiHaNode(node, "ComplexData | ComplexOutput") ? TIPUS_VALOR_ES_FONT : TIPUS_VALOR_ES_TEXT;
    if (tipus) *tipus = t;
    // On entry, direction 0 without an identifier means that it is not asked for.
    if (sentit && (*sentit != 0 || (identificador && *identificador)))
    {
        char nom[64];
        LlegeixNomNodeXML(node, nom, sizeof nom);
        *sentit = KxIgualsSenseCas1252(nom, "Input") ? 0 : 1;
        xmlNodeSetPtr llista = SeleccionaParametres(descripcio);
        // Counts the identifier over inputs and outputs together: a name found once as Input and
        // once as Output gives 2, and the direction becomes 2 in place of 0 or 1.
        int iguals = 0;
        for (int i = 0; identificador && i < NombreNodesLlistaXML(llista); i++)
            if (KxIgualsSenseCas1252(TextXPath(DonaNodeLlistaXML(llista, i), "ows:Identifier"),
                                     identificador))
                iguals++;
        AlliberaLlistaNodesXML(llista);
        if (iguals >= 2) *sentit = 2;
    }
    // For this type `defecte` is not even emptied.
    if (!defecte || mida_defecte == 0 || t == TIPUS_VALOR_ES_FONT) return;
    defecte[0] = '\0';
    bool trobat =
        LlegeixTextXPathXML(node, defecte, mida_defecte, "LiteralData/DefaultValue", 0) == RES_XML_FET;
    // Without a DefaultValue the first allowed value serves as the default.
    if (!trobat)
    {
        char **valors = nullptr;
        int n = 0;
        DonaTextsXPathXML(node, &valors, &n, "LiteralData/ows:AllowedValues/ows:Value", 0);
        if (n > 0) CopiaCadenaLimitada(defecte, valors[0], mida_defecte);
        for (int i = 0; i < n; i++)
            free(valors[i]);
        free(valors);
        // A single blank allowed value is not a default, so the type is not touched.
        if (n > 0 && EsCadenaEnBlanc(defecte) && n < 2) return;
        trobat = n > 0;
    }
    // A default value shows that the parameter holds text when its data type was not recognised.
    if (trobat && tipus && *tipus == TIPUS_VALOR_ES_CAP) *tipus = TIPUS_VALOR_ES_TEXT;
}

int TraduixIdentificadorAParam(char *nom, size_t mida, xmlNodePtr descripcio)
{
    if (!nom) return -1;
    // Moving strlen(nom) bytes takes the terminator along: for "/M" they are 'M' and the zero. The
    // slash stays off even when no node is found.
    if (nom[0] == '/') memmove(nom, nom + 1, strlen(nom));
    xmlNodeSetPtr llista = SeleccionaParametres(descripcio);
    int index = -1;
    for (int i = 0; i < NombreNodesLlistaXML(llista) && index < 0; i++)
    {
        xmlNodePtr node = DonaNodeLlistaXML(llista, i);
        if (!KxIgualsSenseCas1252(TextXPath(node, "ows:Identifier"), nom)) continue;
        // The index is returned even when the node has no positional name; `nom` then keeps the
        // identifier.
        index = i;
        std::string posicional = NomPosicional(node);
        if (!posicional.empty()) CopiaCadenaLimitada(nom, posicional.c_str(), mida);
    }
    AlliberaLlistaNodesXML(llista);
    return index;
}

int TraduixParamAIdentificador(char *nom, size_t mida, xmlNodePtr descripcio)
{
    if (!nom || !descripcio) return -1;
    xmlNodeSetPtr llista = SeleccionaParametres(descripcio);
    int index = -1;
    for (int i = 0; i < NombreNodesLlistaXML(llista) && index < 0; i++)
    {
        xmlNodePtr node = DonaNodeLlistaXML(llista, i);
        std::string posicional = NomPosicional(node);
        // Nodes without a positional name cannot match here.
        if (posicional.empty() || !KxIgualsSenseCas1252(posicional, nom)) continue;
        index = i;
        CopiaCadenaLimitada(nom, TextXPath(node, "ows:Identifier").c_str(), mida);
    }
    AlliberaLlistaNodesXML(llista);
    // The 2 stands for the slash and the terminator: "M" needs a `mida` of at least 3, otherwise
    // the name stays as it is.
    if (index < 0 && strlen(nom) + 2 <= mida) InsereixPrefix(nom, "/");
    return index;
}

char *DonaDescripcioProces(const PROCES_LLINATGE *proces)
{
    if (!proces) return nullptr;
    // A purpose written in the process wins, and no file is opened. The caller frees the copy.
    if (proces->purpose && !EsCadenaEnBlanc(proces->purpose)) return strdup(proces->purpose);
    DOCUMENT_XML doc;
    if (ObreDescripcioWPS(&doc, proces->NomFitxer) != 0) return nullptr;
    char *text = nullptr;
    xmlNodePtr d = CercaDescripcioProcesWPS(&doc, proces);
    if (d && DonaTextXPathXML(d, &text, "ows:Abstract", 0) != RES_XML_FET) text = nullptr;
    // Closed only after the abstract is read, because `d` lives in the document.
    TancaDocumentXML(&doc);
    return text;
}
