// What the readers of the style import share: element paths written with the document's prefix,
// texts and counts of selected nodes, the equality conditions of a rule's filter, colour and
// number texts, the key sets of a classified symbolisation and the small style tables (built in
// memory, written through the DBF engine under a temporary name and renamed into place).
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Up to three stored equality conditions of a rule; `n` counts them all.
#define MAX_CONDICIONS_FILTRE_SLD 3
struct CONDICIONS_FILTRE_SLD
{
    int n = 0;
    char *propietats[MAX_CONDICIONS_FILTRE_SLD] = {};
    char *literals[MAX_CONDICIONS_FILTRE_SLD] = {};
    int Guardades() const { return n < MAX_CONDICIONS_FILTRE_SLD ? n : MAX_CONDICIONS_FILTRE_SLD; }
};

// A path through the elements of the style document: the steps joined by "/", each element of
// the style's own vocabulary with the document's prefix; a step of another namespace
// ("ogc:Literal"), an attribute ("@name") or "*" is taken as written.
std::string CamiSLD(const char *const *passos, size_t n, const char *prefix);
template <size_t N> std::string CamiSLD(const char *const (&passos)[N], const char *prefix)
{
    return CamiSLD(passos, N, prefix);
}
// The text of the first selected node (flag 2 of the XML layer); false when none.
bool TextSLD(xmlNodePtr node, const std::string &cami, std::string &text);
// The selected nodes in document order (empty when none).
std::vector<xmlNodePtr> NodesSLD(xmlNodePtr node, const std::string &cami);
int CompteSLD(xmlNodePtr node, const std::string &cami);
// The whole text of a node; false when it cannot be read.
bool TextNodeSLD(xmlNodePtr node, std::string &text);
// The name of a node as written.
std::string NomNodeSLD(xmlNodePtr node);

// Collects the equality conditions at every depth below the rule's filter, level by level.
// Released with AlliberaCondicionsFiltre.
void RecullCondicionsFiltreSLD(xmlNodePtr regla, CONDICIONS_FILTRE_SLD *c);
void AlliberaCondicionsFiltreSLD(CONDICIONS_FILTRE_SLD *c);
// A condition of one equality element (texts of its property name and literal); false when the
// element is not an equality.
bool CondicioDeElementSLD(xmlNodePtr element, std::string &propietat, bool &te_propietat,
                          std::string &literal, bool &te_literal);

// A CSS colour name or "#RRGGBB" into three components; false when the text is not a colour.
bool LlegeixColorSLD(const char *text, int16_t rgb[3]);
std::string FormataColorSenseParentesisSLD(const int16_t rgb[3]);
std::string FormataColorParentesisSLD(const int16_t rgb[3]);

// The leading number of a text, 0 when there is none.
double NombreInicialSLD(const char *text);
// A number read with "%lf"; false when none.
bool LlegeixNombreSLD(const char *text, double *valor);
// A double printed with "%lf", and the same with its trailing zeros removed.
std::string FormataLfSLD(double valor);
std::string FormataLfSenseZerosSLD(double valor);
std::string TreuZerosSLD(const std::string &text);

bool IgualsSenseCasSLD(const char *a, const char *b);
bool IgualsSenseCasSLD(const std::string &a, const std::string &b);

// Keys of the [COLOR_TEXT] section; a null value removes the key.
void EscriuClauSLD(const char *rel, const std::string &clau, const char *valor);
inline void EscriuClauSLD(const char *rel, const std::string &clau, const std::string &valor)
{
    EscriuClauSLD(rel, clau, valor.c_str());
}
void EscriuClausVersioSLD(const char *rel);
void EscriuClausClassesColorSLD(const char *rel, const char *prefix, const std::string &paleta,
                                const std::string &camp);
void EscriuClausClassesGruixSLD(const char *rel, const std::string &camp);
// Writes the cached ".rel" file to the disk; false when it could not be (said where it failed).
bool DesaRELSLD(const char *rel);

// A symbol reference taken as a path below the style file's folder: false after the message
// when it is absolute, a URL or leaves the folder.
bool ReferenciaSimbolAcceptadaSLD(const std::string &referencia);
// The style file's folder (ending in a separator), a further "\" and the name.
std::string CamiFitxerSimbolSLD(const char *fitxer_sld, const std::string &nom);

// One field of a style table.
struct CAMP_ESTIL_SLD
{
    const char *nom;
    char tipus; // 'C' or 'N'
    uint32_t amplada;
};

// A style table beside the layer: its records are gathered in memory and the table is written
// at the end, under a temporary name in its folder that is renamed over the final name, so that
// a failure leaves any earlier table as it was.
class TaulaEstilSLD
{
  public:
    ~TaulaEstilSLD();
    // The table `cami_capa` + `sufix` + ".dbf" with these fields. False after message 51.
    bool Crea(const char *cami_capa, const char *sufix, const std::vector<CAMP_ESTIL_SLD> &camps);
    // Whether a value of the first field, its blanks at both ends removed, equals the text
    // ignoring case.
    bool Conte(const std::string &valor) const;
    // A record of program texts (numbers as their text); texts are converted to the character
    // set of DBF tables when the table is written.
    void Afegeix(const std::vector<std::string> &valors);
    uint32_t Amplada(size_t camp) const { return camps_[camp].amplada; }
    void Eixampla(size_t camp, uint32_t amplada) { camps_[camp].amplada = amplada; }
    // Narrows each field marked to its longest value plus one when that value is shorter than
    // 254, writes the table and puts it in place. False after the message.
    bool Acaba(const std::vector<bool> &estreny);
    const std::string &Cami() const { return cami_; }
    std::string NomFitxer() const;
    size_t NombreRegistres() const { return registres_.size(); }

  private:
    std::string cami_, temporal_;
    std::vector<CAMP_ESTIL_SLD> camps_;
    std::vector<std::vector<std::string>> registres_;
};

// A program text converted to the character set of DBF tables.
std::string TextPerTaulaSLD(const std::string &text);
