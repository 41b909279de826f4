/*
 * Supplies the style readers with XPath access to the XML, conversions of colours and numbers,
 * writing of style keys and the DBF tables that hold class colours. The XML helpers turn the C
 * strings and node lists of the lower layer into owned C++ values, with failure reported as false
 * or an empty result. Filter conditions remain C strings, so whoever collects them must release
 * them. A style table is used in a fixed order: Crea reserves a temporary file, Afegeix gathers
 * records in memory, and Acaba writes them and replaces the final file.
 */
#include "docrel/sld_support.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/sld_import.h"
#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/html_texts.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "general/xml_query.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace
{
const char SECCIO_COLOR_TEXT[] = "COLOR_TEXT";
// Widest class value that a style table narrows its first field for.
const uint32_t AMPLADA_INICIAL_TAULA_SLD = 254;

// Null stands for a missing text and an empty string for a present but empty one. The copy comes
// from strdup and must be released with free.
char *DuplicaOpcional(const std::string &text, bool hi_es)
{
    return hi_es ? strdup(text.c_str()) : nullptr;
}

// Removes spaces only, not tabs or line ends. For "  A1 " the first kept position is 2 and the
// last 3, so two characters are taken from position 2.
std::string Retalla(const std::string &text)
{
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}
} // namespace

std::string CamiSLD(const char *const *passos, size_t n, const char *prefix)
{
    std::string cami;
    for (size_t i = 0; i < n; i++)
    {
        const char *pas = passos[i];
        if (i) cami += '/';
        // Attributes, wildcards and steps that already contain a colon are left as they are. With
        // "sld:" the steps CssParameter and @name give "sld:CssParameter/@name".
        if (pas[0] != '@' && pas[0] != '*' && !strchr(pas, ':')) cami += prefix;
        cami += pas;
    }
    return cami;
}

// Clears text first, so after a false result it is empty and does not keep an earlier value.
bool TextSLD(xmlNodePtr node, const std::string &cami, std::string &text)
{
    text.clear();
    char *t = nullptr;
    if (DonaTextXPathXML(node, &t, cami.c_str(), XML_MOSTRA_ERRORS) != 0 || !t) return false;
    text = t;
    free(t);
    return true;
}

// A failed query and one without matches both give an empty vector. The nodes are returned after
// their list is released, so they remain the document's and the caller must not free them.
std::vector<xmlNodePtr> NodesSLD(xmlNodePtr node, const std::string &cami)
{
    std::vector<xmlNodePtr> nodes;
    xmlNodeSetPtr llista = nullptr;
    if (SeleccionaNodesXML(node, &llista, cami.c_str(), 0) != 0 || !llista) return nodes;
    int n = NombreNodesLlistaXML(llista);
    for (int i = 0; i < n; i++)
        nodes.push_back(DonaNodeLlistaXML(llista, i));
    AlliberaLlistaNodesXML(llista);
    return nodes;
}

int CompteSLD(xmlNodePtr node, const std::string &cami)
{
    return static_cast<int>(NodesSLD(node, cami).size());
}

bool TextNodeSLD(xmlNodePtr node, std::string &text)
{
    text.clear();
    char *t = nullptr;
    if (DonaTextNodeXML(node, &t) != 0 || !t) return false;
    text = t;
    free(t);
    return true;
}

std::string NomNodeSLD(xmlNodePtr node)
{
    char *nom = nullptr;
    if (DonaNomNodeXML(node, &nom) != 0 || !nom) return "";
    std::string r = nom;
    free(nom);
    return r;
}

// On false the two te_ flags have not been set and must not be read. On true each flag tells a
// missing child from one with empty text.
bool CondicioDeElementSLD(xmlNodePtr element, std::string &propietat, bool &te_propietat,
                          std::string &literal, bool &te_literal)
{
    if (!IgualsSenseCasSLD(NomNodeSLD(element), "ogc:PropertyIsEqualTo")) return false;
    te_propietat = TextSLD(element, "ogc:PropertyName", propietat);
    te_literal = TextSLD(element, "ogc:Literal", literal);
    return true;
}

// Overwrites the stored pointers without freeing them, so c must not hold strings from an earlier
// collection. The result has to go to AlliberaCondicionsFiltreSLD.
void RecullCondicionsFiltreSLD(xmlNodePtr regla, CONDICIONS_FILTRE_SLD *c)
{
    c->n = 0;
    // The filter's own children first, then theirs, and so on: logical operators are not
    // interpreted, only the equalities below them count.
    std::string cami = "ogc:Filter/*";
    for (;;)
    {
        std::vector<xmlNodePtr> nivell = NodesSLD(regla, cami);
        if (nivell.empty()) break;
        for (xmlNodePtr e : nivell)
        {
            std::string propietat, literal;
            bool te_propietat, te_literal;
            if (!CondicioDeElementSLD(e, propietat, te_propietat, literal, te_literal)) continue;
            if (c->n < MAX_CONDICIONS_FILTRE_SLD)
            {
                c->propietats[c->n] = DuplicaOpcional(propietat, te_propietat);
                c->literals[c->n] = DuplicaOpcional(literal, te_literal);
            }
            // Counts equalities beyond the capacity as well, so n can be larger than the number
            // stored and must not be used as an index limit for the arrays.
            c->n++;
        }
        cami += "/*";
    }
}

void AlliberaCondicionsFiltre(char **propietats, char **literals, int n)
{
    for (int i = 0; i < n; i++)
    {
        free(propietats[i]);
        // With the pointers set to null a repeated release does no harm, since free ignores null.
        propietats[i] = nullptr;
        free(literals[i]);
        literals[i] = nullptr;
    }
}

void AlliberaCondicionsFiltreSLD(CONDICIONS_FILTRE_SLD *c)
{
    // Guardades has to be asked before n is set to 0.
    AlliberaCondicionsFiltre(c->propietats, c->literals, c->Guardades());
    c->n = 0;
}

bool LlegeixColorSLD(const char *text, int16_t rgb[3])
{
    uint32_t color = 0;
    if (!text || ConverteixColorCSS(&color, text) != 0) return false;
    short r, g, b;
    // The colour goes through its "r,g,b" text and back, so this code need not know how the
    // components are packed in the integer. The output is filled only once all three have been
    // read.
    if (sscanf(FormataColorRGB(color, false), "%hd,%hd,%hd", &r, &g, &b) != 3) return false;
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    return true;
}

std::string FormataColorSenseParentesisSLD(const int16_t rgb[3])
{
    // Three 16-bit numbers of up to six characters and two commas take 20 characters at most, so
    // 32 is enough.
    char text[32];
    snprintf(text, sizeof text, "%hd,%hd,%hd", rgb[0], rgb[1], rgb[2]);
    return text;
}

std::string FormataColorParentesisSLD(const int16_t rgb[3])
{
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    return "(" + FormataColorSenseParentesisSLD(rgb) + ")";
    KX_FI_SENSE_AVIS_RESTRICT
}

// A result of 0 may mean zero or a text that could not be read; use LlegeixNombreSLD where the
// difference matters.
double NombreInicialSLD(const char *text)
{
    double valor = 0;
    return LlegeixNombreSLD(text, &valor) ? valor : 0;
}

bool LlegeixNombreSLD(const char *text, double *valor)
{
    if (!text) return false;
    double d = 0;
    if (LlegeixFormatSubcadena(text, "%lf", &d, strlen(text)) != 1) return false;
    *valor = d;
    return true;
}

std::string FormataLfSLD(double valor)
{
    // The largest double has 309 digits before the point; with the sign, the point and six
    // decimals that makes 317 characters.
    char text[400];
    FormataDoubleDecimals(text, 6, valor);
    return text;
}

std::string TreuZerosSLD(const std::string &text)
{
    // The zeros are removed in place, so the function works on a writable copy. Returning data()
    // rather than the whole vector ends the result at the first terminator.
    std::vector<char> t(text.begin(), text.end());
    t.push_back('\0');
    TreuZerosFinalsNombre(t.data());
    return t.data();
}

std::string FormataLfSenseZerosSLD(double valor)
{
    return TreuZerosSLD(FormataLfSLD(valor));
}

// Unlike the std::string overload, this one accepts null, which equals nothing, not even another
// null.
bool IgualsSenseCasSLD(const char *a, const char *b)
{
    return a && b && KxIgualsSenseCas1252(a, b);
}

bool IgualsSenseCasSLD(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

void EscriuClauSLD(const char *rel, const std::string &clau, const char *valor)
{
    EscriuCadenaINI(SECCIO_COLOR_TEXT, clau.c_str(), valor, rel);
}

void EscriuClausVersioSLD(const char *rel)
{
    EscriuClauSLD(rel, "Simb_Vers", "5");
    EscriuClauSLD(rel, "Simb_SubVers", "1");
}

// The prefix selects the quantity: "Color_" gives "Color_Paleta" for the fill and "ColorVores_"
// gives "ColorVores_Paleta" for the border. paleta is the table's file name and camp the property
// whose value selects a record.
void EscriuClausClassesColorSLD(const char *rel, const char *prefix, const std::string &paleta,
                                const std::string &camp)
{
    std::string p = prefix;
    EscriuClauSLD(rel, p + "TractamentVariable", "Categoric");
    EscriuClauSLD(rel, p + "QueFerQuanForaDeRangONoATaulaSMB", "3");
    EscriuClauSLD(rel, p + "AvisarForaDeRangONoATaulaSMB", "0");
    EscriuClauSLD(rel, p + "IgnoraRegistreoCampColorBuits", "2");
    EscriuClauSLD(rel, p + "Paleta", paleta);
    EscriuClauSLD(rel, p + "CampTextOQueIndexaColor", camp);
}

void EscriuClausClassesGruixSLD(const char *rel, const std::string &camp)
{
    EscriuClauSLD(rel, "Gruixos_TractamentVariable", "QuantitatiuContinu");
    EscriuClauSLD(rel, "Gruixos_QueFerQuanForaDeRangONoATaulaSMB", "0");
    EscriuClauSLD(rel, "Gruixos_AvisarForaDeRangONoATaulaSMB", "0");
    EscriuClauSLD(rel, "Gruixos_IgnoraRegistreoCampColorBuits", "2");
    EscriuClauSLD(rel, "Gruixos_CampTextOQueIndexaColor", camp);
    EscriuClauSLD(rel, "Gruixos_EscalatColor", "AssigDirecta");
    EscriuClauSLD(rel, "Gruixos_ValorColor_0", "1");
    EscriuClauSLD(rel, "Gruixos_ValorColor_n_1", "5");
}

bool DesaRELSLD(const char *rel)
{
    return DesaEscripturesIOblidaFitxerINI(rel) == 0;
}

bool ReferenciaSimbolAcceptadaSLD(const std::string &referencia)
{
    // A reference names a file below the style's folder: no scheme, no drive, no root, and no
    // ".." that climbs out of the folder.
    bool acceptada = referencia.find(':') == std::string::npos && !referencia.empty() &&
                     referencia[0] != '\\' && referencia[0] != '/';
    // Depth below the folder after each part; empty parts and "." leave it unchanged. "a/../b"
    // goes 1, 0, 1 and is accepted, while "a/../../b" reaches -1 at the second ".." and is refused
    // there, even though a name follows.
    int profunditat = 0;
    size_t i = 0;
    while (acceptada && i <= referencia.size())
    {
        size_t fi = referencia.find_first_of("\\/", i);
        if (fi == std::string::npos) fi = referencia.size();
        std::string part = referencia.substr(i, fi - i);
        if (part == "..")
            acceptada = --profunditat >= 0;
        else if (!part.empty() && part != ".")
            profunditat++;
        i = fi + 1;
    }
    if (!acceptada)
        MostraErrorMissatge(msg_general::Referencia_simbol_s_fora_carpeta_estil, referencia.c_str());
    return acceptada;
}

std::string CamiFitxerSimbolSLD(const char *fitxer_sld, const std::string &nom)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer_sld);
    // The folder with its separator, and the separator put before every symbol name.
    std::string cami = carpeta;
    if (!cami.empty() && cami.back() != '\\' && cami.back() != '/') cami += '\\';
    return cami + "\\" + nom;
}

// The conversion happens in place and receives no buffer size, so it relies on the converted text
// being no longer than the original.
std::string TextPerTaulaSLD(const std::string &text)
{
    std::vector<char> t(text.begin(), text.end());
    t.push_back('\0');
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(t.data());
    return t.data();
}

// Covers a table that was created but not completed, such as when the import returns early. Acaba
// empties temporal_ once it has dealt with the file itself.
TaulaEstilSLD::~TaulaEstilSLD()
{
    if (!temporal_.empty()) DescartaFitxerTemporal(temporal_.c_str());
}

bool TaulaEstilSLD::Crea(const char *cami_capa, const char *sufix, const std::vector<CAMP_ESTIL_SLD> &camps)
{
    cami_ = std::string(cami_capa) + sufix + ".dbf";
    camps_ = camps;
    registres_.clear();
    // The file is made now, so that a folder where it cannot be written stops the reader before
    // any key is written.
    temporal_ = CreaFitxerTemporalGerma(cami_.c_str());
    if (temporal_.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami_.c_str());
        return false;
    }
    return true;
}

// Ignores case, as the comparison of conditions does, so "Road" and "ROAD" are one class. Only the
// stored value is trimmed, not the one asked for.
bool TaulaEstilSLD::Conte(const std::string &valor) const
{
    for (const auto &r : registres_)
        if (IgualsSenseCasSLD(Retalla(r[0]), valor)) return true;
    return false;
}

// valors needs one value per field, in the order given to Crea, since Acaba indexes it by field
// without checking its size.
void TaulaEstilSLD::Afegeix(const std::vector<std::string> &valors)
{
    registres_.push_back(valors);
}

std::string TaulaEstilSLD::NomFitxer() const
{
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, cami_.c_str());
    return nom;
}

// Makes an empty DBF in the temporary file, reopens it to add the records, updates the header and
// only then replaces the final table. Fields past the end of estreny keep their width.
bool TaulaEstilSLD::Acaba(const std::vector<bool> &estreny)
{
    for (size_t c = 0; c < camps_.size() && c < estreny.size(); c++)
    {
        if (!estreny[c]) continue;
        size_t mes_llarg = 0;
        for (const auto &r : registres_)
            mes_llarg = std::max(mes_llarg, r[c].size());
        // A longest value of 7 bytes gives a width of 8, and a table without records a width of 1,
        // so the field does not become zero wide. From 254 bytes on, the width already set is
        // kept.
        if (mes_llarg < AMPLADA_INICIAL_TAULA_SLD) camps_[c].amplada = static_cast<uint32_t>(mes_llarg + 1);
    }
    BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps_.size()));
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (size_t c = 0; c < camps_.size(); c++)
        AssignaCampBDXP(&bd->Camp[c], camps_[c].nom, nullptr, camps_[c].tipus, camps_[c].amplada, 0,
                        CAMP_DBF_VISIBLE);
    bd->nregistres = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, temporal_.c_str(), MODE_INTERACCIO == 1 ? 1 : 0) != 1)
    {
        AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami_.c_str());
        return false;
    }
    // The file was created with "wb", which truncates; "r+b" opens it for writing while keeping
    // the header just made.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    bool ok = ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0;
    std::vector<char> registre(static_cast<size_t>(bd->BytesPerRegistre) + 1, ' ');
    for (size_t i = 0; ok && i < registres_.size(); i++)
    {
        // Blanks whatever the previous record left. In the DBF format the leading byte of a record
        // is its deletion mark, and a space there means a live record.
        std::fill(registre.begin(), registre.end(), ' ');
        for (size_t c = 0; c < camps_.size(); c++)
        {
            if (camps_[c].tipus == 'N')
            {
                // Numeric fields are written from a double, so the stored text is parsed first; a
                // text that is not a number becomes 0.
                double d = NombreInicialSLD(registres_[i][c].c_str());
                EscriuValorEnRegistre(registre.data(), &bd->Camp[c], &d);
            }
            else
                EscriuValorEnRegistre(registre.data(), &bd->Camp[c],
                                      TextPerTaulaSLD(registres_[i][c]).c_str());
        }
        ok = EscriuRegistreDBF(bd, static_cast<uint32_t>(i), registre.data()) == 1;
    }
    if (ok)
    {
        // The file was created with a count of 0; the real one is set only after every record was
        // written, and reaches the file with the header update below.
        bd->nregistres = static_cast<uint32_t>(registres_.size());
        CopiaCadenaLimitada(bd->ModeLectura, "a+b", sizeof bd->ModeLectura);
    }
    // The records just written may be lost with a close that fails.
    if (EsFitxerBDXPObert(bd) && TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0) ok = false;
    if (ok) ok = EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) == 1;
    AlliberaBDXP(bd);
    if (ok)
        ok = SubstitueixFitxerPerTemporal(temporal_.c_str(), cami_.c_str());
    else
        DescartaFitxerTemporal(temporal_.c_str());
    // Cleared after either outcome, because the temporary file has by now been moved or discarded
    // and the destructor must not discard it again.
    temporal_.clear();
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami_.c_str());
    return ok;
}
