/*
 * Keeps trees in which parameters own arrays of indicators and these own arrays of measures, with
 * value and units as text inside the measure. Insertion finds or creates one node per level by
 * name, and both copying and merging of whole trees add their measures through it. A new node is
 * named by message number when the predefined table knows its text under its parents, so parents
 * are named first. Arrays may move when they grow, so a node pointer must not be kept across an
 * insertion. Removing the last child removes the parent too, and release goes from the leaves
 * upward.
 */
#include "docrel/quality_trees.h"

#include "docrel/quality_table.h"
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "general/units.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Names are compared by their texts in the current language, without regard to case.
bool NomIgual(const TEXT_MULTILINGUE &nom, const std::string &text)
{
    return KxIgualsSenseCas1252(CopiaTextValorMultilingue(&nom), text);
}

bool NomsIguals(const TEXT_MULTILINGUE &a, const TEXT_MULTILINGUE &b)
{
    // The function called reports a difference, so 0 means equal.
    return SonDiferentsTextsMultilingues(&a, &b) == 0;
}

bool TextMissatgeIgual(uint16_t numero, const std::string &text)
{
    return KxIgualsSenseCas1252(DonaTextMissatge(numero), text);
}

// The name a new node takes: the message number that the predefined table gives, else an own
// copy of the text. False when memory ran out (message shown).
bool AssignaNom(TEXT_MULTILINGUE *nom, uint16_t numero, const std::string &text)
{
    if (numero != 0)
    {
        // A numbered name stores no text, so there is nothing to copy and this branch cannot fail.
        nom->tipus = TEXT_MULTILINGUE_MISSATGE;
        nom->numero = numero;
        return true;
    }
    nom->tipus = TEXT_MULTILINGUE_PROPI;
    nom->text = strdup(text.c_str());
    if (!nom->text)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// The first row with the text is enough, as the parameter's number is the same in each of its
// rows. 0 tells AssignaNom to keep the text itself.
uint16_t NumeroParametre(const std::string &text)
{
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        if (TextMissatgeIgual(f->parametre, text)) return f->parametre;
    return 0;
}

// Only rows of the given parameter count. Under a parameter without a message number the indicator
// gets 0, and so an own text, even if its text is in the table elsewhere.
uint16_t NumeroIndicador(const TEXT_MULTILINGUE &parametre, const std::string &text)
{
    if (parametre.tipus != TEXT_MULTILINGUE_MISSATGE) return 0;
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        if (f->parametre == parametre.numero && TextMissatgeIgual(f->indicador, text)) return f->indicador;
    return 0;
}

// Both parents must match as well: the text of T_RMS_X gives a number under
// ExactitudHoritzontalAbsoluta but 0 under ExactitudVerticalAbsoluta, whose list lacks it.
uint16_t NumeroMesura(const TEXT_MULTILINGUE &parametre, const TEXT_MULTILINGUE &indicador,
                      const std::string &text)
{
    if (parametre.tipus != TEXT_MULTILINGUE_MISSATGE || indicador.tipus != TEXT_MULTILINGUE_MISSATGE)
        return 0;
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        if (f->parametre == parametre.numero && f->indicador == indicador.numero &&
            TextMissatgeIgual(f->mesura, text))
            return f->mesura;
    return 0;
}

// Grows an array by one zero-filled element; false (message shown) when it cannot, the array
// staying as it was.
template <typename T> bool CreixUn(T **array, uint32_t n)
{
    // No capacity is stored in the tree. The count stands in for it, so each append asks for room
    // for n + 1 elements.
    uint32_t capacitat = n;
    if (!AmpliaVector(*array, capacitat, static_cast<size_t>(n) + 1, 1)) return false;
    // The zeros give the new node null child arrays and zero counts, which searching, growing and
    // releasing rely on. The count itself is raised by the caller once the node has its name.
    memset(&(*array)[n], 0, sizeof(T));
    return true;
}

// Returns the first match or null. The pointer goes into the array and is lost when that array
// grows.
template <typename NODE, typename BUSCA> NODE *CercaNode(NODE *nodes, uint32_t n, BUSCA igual)
{
    for (uint32_t i = 0; i < n; i++)
        if (igual(nodes[i])) return &nodes[i];
    return nullptr;
}

// Null units count as empty ones.
bool UnitatsEquivalents(const char *a, const char *b)
{
    return SonUnitatsEquivalents(a ? a : "", b ? b : "");
}

// Reads a leading number and ignores what follows it. Empty text fails, and *valor is then not
// set.
bool LlegeixReal(const char *text, double *valor)
{
    return sscanf(text, "%lf", valor) == 1;
}

// Moves the elements after i down one place (the freed element is gone already).
template <typename T> void TancaForat(T *array, uint32_t n, uint32_t i)
{
    // With n = 5 and i = 1, the 5 - 1 - 1 = 3 elements behind the gap move down. Nodes are moved
    // as raw bytes, so their pointers simply change place.
    if (i + 1 < n) memmove(&array[i], &array[i + 1], (n - i - 1) * sizeof(T));
}

// Takes the released element i out of the list, *index moving back when it was the last: true.
// False when it was the only one: the list is then freed and *index 0.
template <typename T> bool TreuDeLlista(T *&llista, uint32_t &n, uint32_t i, uint32_t *index)
{
    if (n > 1)
    {
        // Of 3 elements, removing number 1 leaves *index at 1, now the former number 2. Removing
        // number 2 sets it to 1, the new last one.
        if (i + 1 < n)
            TancaForat(llista, n, i);
        else
            (*index)--;
        n--;
        return true;
    }
    *index = 0;
    free(llista);
    llista = nullptr;
    n = 0;
    return false;
}

// Cuts the text so that with its final zero it fits in MIDA_TEXT_MULTILINGUE bytes. The caller
// frees the copy; null means that memory ran out and the message was shown.
char *CopiaNom(const std::string &text)
{
    std::string t = text.substr(0, MIDA_TEXT_MULTILINGUE - 1);
    char *copia = strdup(t.c_str());
    if (!copia) MostraSenseMemoria();
    return copia;
}

// Names and origin bytes are not looked at; callers compare the names. Units must match exactly
// here, unlike in the merge, where equivalent ones are enough.
bool MesuresIguals(const MESURA_QUALITAT &a, const MESURA_QUALITAT &b)
{
    if (a.TipusValor != b.TipusValor) return false;
    if (strcmp(a.unitats, b.unitats) != 0) return false;
    if (strcmp(a.valor, b.valor) == 0) return true;
    if (a.TipusValor != 'N' && a.TipusValor != 'F') return false;
    double va, vb;
    if (!LlegeixReal(a.valor, &va) || !LlegeixReal(b.valor, &vb)) return false;
    // The tolerance is relative, about 3 parts in a million of the larger magnitude. 1000000 and
    // 1000002 are equal, since 2 is below 2.98, but 1000004 differs. Against 0 only another 0
    // passes.
    return fabs(va - vb) <= fmax(fabs(va), fabs(vb)) * 25.0 * FLT_EPSILON;
}

// Order does not matter. Each measure of b is looked for in a, and when names are not repeated
// within a list, equal counts make this one-way search enough.
bool IndicadorsIguals(const INDICADOR_QUALITAT &a, const INDICADOR_QUALITAT &b)
{
    if (a.nMesures != b.nMesures) return false;
    for (uint32_t k = 0; k < b.nMesures; k++)
    {
        bool trobada = false;
        for (uint32_t j = 0; j < a.nMesures && !trobada; j++)
            trobada = NomsIguals(a.mesura[j].nom, b.mesura[k].nom) && MesuresIguals(a.mesura[j], b.mesura[k]);
        if (!trobada) return false;
    }
    return true;
}

// The same one-way search one level up: a pair matches only if the names and everything below them
// agree.
bool ParametresIguals(const PARAMETRE_QUALITAT &a, const PARAMETRE_QUALITAT &b)
{
    if (a.nIndicadors != b.nIndicadors) return false;
    for (uint32_t k = 0; k < b.nIndicadors; k++)
    {
        bool trobat = false;
        for (uint32_t j = 0; j < a.nIndicadors && !trobat; j++)
            trobat = NomsIguals(a.indicador[j].nom, b.indicador[k].nom) &&
                     IndicadorsIguals(a.indicador[j], b.indicador[k]);
        if (!trobat) return false;
    }
    return true;
}

// Number of the message that names a node: its own number or that of its key; 0 for an own text.
uint16_t NumeroDeNom(const TEXT_MULTILINGUE &nom)
{
    if (nom.tipus == TEXT_MULTILINGUE_MISSATGE) return nom.numero;
    if (nom.tipus == TEXT_MULTILINGUE_CLAU && nom.text)
    {
        // The key is looked up as a message descriptor. Its "no number" value becomes 0, so
        // callers have a single value to test.
        uint16_t n = stbDonaIDDeDescriptor(nom.text);
        return n == STB_SENSE_NUMERO ? 0 : n;
    }
    return 0;
}

// Releases the `n` elements and the array, which is left null (the count is the caller's).
template <class T> void AlliberaElements(T *&array, uint32_t n, void (*allibera)(T *))
{
    // The test of array covers a null array with a count that is not zero. Children go first,
    // because their pointers live in the array freed below.
    for (uint32_t i = 0; array && i < n; i++)
        allibera(&array[i]);
    free(array);
    array = nullptr;
}
} // namespace

// Sets one measure, creating the missing levels on the way. Returns 0 when done and 1 on a null
// tree or lack of memory; levels completed before a failure stay in the tree.
int AfegeixMesuraQualitat(ARBRE_QUALITAT *arbre, const char *parametre, const char *indicador,
                          const char *mesura, char tipus, const char *valor, const char *unitats,
                          uint8_t origen, uint8_t origen_valor, bool copia)
{
    if (!arbre) return 1;
    // Null names are treated as empty names, which can be found and stored like others.
    const std::string tp = parametre ? parametre : "", ti = indicador ? indicador : "",
                      tm = mesura ? mesura : "";

    auto igual_p = [&](const PARAMETRE_QUALITAT &n) { return NomIgual(n.nom, tp); };
    PARAMETRE_QUALITAT *p = CercaNode(arbre->parametre, arbre->nParametres, igual_p);
    if (!p)
    {
        if (!CreixUn(&arbre->parametre, arbre->nParametres)) return 1;
        PARAMETRE_QUALITAT *nou = &arbre->parametre[arbre->nParametres];
        if (!AssignaNom(&nou->nom, NumeroParametre(tp), tp)) return 1;
        // The node is counted only after it has its name, so after a failure the array may have
        // one more place than the count, and no search sees a half-made node.
        p = nou;
        arbre->nParametres++;
    }

    auto igual_i = [&](const INDICADOR_QUALITAT &n) { return NomIgual(n.nom, ti); };
    INDICADOR_QUALITAT *ind = CercaNode(p->indicador, p->nIndicadors, igual_i);
    if (!ind)
    {
        if (!CreixUn(&p->indicador, p->nIndicadors)) return 1;
        INDICADOR_QUALITAT *nou = &p->indicador[p->nIndicadors];
        if (!AssignaNom(&nou->nom, NumeroIndicador(p->nom, ti), ti)) return 1;
        ind = nou;
        p->nIndicadors++;
    }

    auto igual_m = [&](const MESURA_QUALITAT &n) { return NomIgual(n.nom, tm); };
    MESURA_QUALITAT *m = CercaNode(ind->mesura, ind->nMesures, igual_m);
    // canvia is about the old content, so it is worked out before the fields are overwritten.
    // Values are compared as text: "5" to "5.0" is a change, while equivalent units written
    // another way are not.
    bool nova = false, canvia = false;
    if (!m)
    {
        if (!CreixUn(&ind->mesura, ind->nMesures)) return 1;
        MESURA_QUALITAT *nou = &ind->mesura[ind->nMesures];
        if (!AssignaNom(&nou->nom, NumeroMesura(p->nom, ind->nom, tm), tm)) return 1;
        m = nou;
        ind->nMesures++;
        nova = true;
    }
    else
        canvia = m->TipusValor != tipus || strcmp(m->valor, valor ? valor : "") != 0 ||
                 !UnitatsEquivalents(m->unitats, unitats);

    // The fields are written even when nothing changed, so the latest spelling of the units stays.
    // CopiaCadenaLimitada is given the field sizes as limits.
    m->TipusValor = tipus;
    CopiaCadenaLimitada(m->valor, valor ? valor : "", sizeof m->valor);
    CopiaCadenaLimitada(m->unitats, unitats ? unitats : "", sizeof m->unitats);
    if (copia)
    {
        // A copy takes both bytes as given. Otherwise a new measure gets origen in both, and an
        // existing one keeps its origen while OrigenValor becomes origen if it changed and 0 if
        // not.
        m->origen = origen;
        m->OrigenValor = origen_valor;
    }
    else if (nova)
        m->origen = m->OrigenValor = origen;
    else
        m->OrigenValor = canvia ? origen : 0;
    return 0;
}

// Gives the value text of a measure, or an empty text when it is not found, never null. The text
// lies inside the tree, so it lasts only until the tree is changed or released.
const char *DonaValorMesuraQualitat(const ARBRE_QUALITAT *arbre, const char *parametre, const char *indicador,
                                    const char *mesura)
{
    static const char buit[1] = "";
    if (!arbre) return buit;
    const std::string tp = parametre ? parametre : "", ti = indicador ? indicador : "",
                      tm = mesura ? mesura : "";
    for (uint32_t i = 0; i < arbre->nParametres; i++)
    {
        const PARAMETRE_QUALITAT &p = arbre->parametre[i];
        // A failed search below goes on with later nodes of the same name, whereas insertion uses
        // the first one only.
        if (!NomIgual(p.nom, tp)) continue;
        for (uint32_t j = 0; j < p.nIndicadors; j++)
        {
            const INDICADOR_QUALITAT &ind = p.indicador[j];
            if (!NomIgual(ind.nom, ti)) continue;
            for (uint32_t k = 0; k < ind.nMesures; k++)
                if (NomIgual(ind.mesura[k].nom, tm)) return ind.mesura[k].valor;
        }
    }
    return buit;
}

// Returns 0 when measures remain, 1 when the tree is now empty and 2 when an argument is null or
// an index is out of range, with nothing touched. The indices are moved to a neighbour, so a
// caller can go on from them.
int EsborraMesuraQualitat(ARBRE_QUALITAT *arbre, uint32_t *i_parametre, uint32_t *i_indicador,
                          uint32_t *i_mesura)
{
    if (!arbre || !i_parametre || !i_indicador || !i_mesura) return 2;
    uint32_t ip = *i_parametre, ii = *i_indicador, im = *i_mesura;
    if (ip >= arbre->nParametres) return 2;
    PARAMETRE_QUALITAT &p = arbre->parametre[ip];
    if (ii >= p.nIndicadors) return 2;
    INDICADOR_QUALITAT &ind = p.indicador[ii];
    if (im >= ind.nMesures) return 2;

    // The name must be released before the list closes over the node, since its pointer would be
    // lost afterwards.
    AlliberaMesuraQualitat(&ind.mesura[im]);
    if (TreuDeLlista(ind.mesura, ind.nMesures, im, i_mesura)) return 0;
    // The indicator's only measure: the indicator goes too, and so on up.
    AlliberaTextMultilingue(&ind.nom);
    // *i_mesura is already 0 here, so the indices point at the first measure of the indicator that
    // took the place.
    if (TreuDeLlista(p.indicador, p.nIndicadors, ii, i_indicador)) return 0;
    AlliberaTextMultilingue(&p.nom);
    if (TreuDeLlista(arbre->parametre, arbre->nParametres, ip, i_parametre)) return 0;
    return 1;
}

// Adds the measures of font to desti, overwriting those of the same name. Nodes are created only
// for a measure, so parameters and indicators without one are not carried over. A failure returns
// 1 and keeps what was added.
int AfegeixArbreQualitat(ARBRE_QUALITAT *desti, const ARBRE_QUALITAT *font, const uint8_t *origen_forcat)
{
    if (!desti || !font) return 0;
    for (uint32_t i = 0; i < font->nParametres; i++)
    {
        const PARAMETRE_QUALITAT &p = font->parametre[i];
        // Names pass through their text, so an own text in font can become a message number in
        // desti when the table knows it.
        const std::string tp = CopiaTextValorMultilingue(&p.nom);
        for (uint32_t j = 0; j < p.nIndicadors; j++)
        {
            const INDICADOR_QUALITAT &ind = p.indicador[j];
            const std::string ti = CopiaTextValorMultilingue(&ind.nom);
            for (uint32_t k = 0; k < ind.nMesures; k++)
            {
                const MESURA_QUALITAT &m = ind.mesura[k];
                const std::string tm = CopiaTextValorMultilingue(&m.nom);
                // A forced origin replaces both bytes; without it each measure brings its own two.
                uint8_t o = origen_forcat ? *origen_forcat : m.origen;
                uint8_t ov = origen_forcat ? *origen_forcat : m.OrigenValor;
                if (AfegeixMesuraQualitat(desti, tp.c_str(), ti.c_str(), tm.c_str(), m.TipusValor, m.valor,
                                          m.unitats, o, ov, true) != 0)
                    return 1;
            }
        }
    }
    return 0;
}

// Works only on indicators that both trees have; a parameter or indicator found only in segon is
// passed over. segon is not changed.
int FusionaArbresQualitat(ARBRE_QUALITAT *primer, const ARBRE_QUALITAT *segon)
{
    if (!primer || !segon) return 0;
    for (uint32_t i2 = 0; i2 < segon->nParametres; i2++)
    {
        const PARAMETRE_QUALITAT &p2 = segon->parametre[i2];
        for (uint32_t i1 = 0; i1 < primer->nParametres; i1++)
        {
            if (!NomsIguals(primer->parametre[i1].nom, p2.nom)) continue;
            for (uint32_t j2 = 0; j2 < p2.nIndicadors; j2++)
            {
                const INDICADOR_QUALITAT &ind2 = p2.indicador[j2];
                for (uint32_t j1 = 0; j1 < primer->parametre[i1].nIndicadors; j1++)
                {
                    if (!NomsIguals(primer->parametre[i1].indicador[j1].nom, ind2.nom)) continue;
                    for (uint32_t k2 = 0; k2 < ind2.nMesures; k2++)
                    {
                        // The first tree may grow below: take its nodes afresh each time.
                        INDICADOR_QUALITAT &ind1 = primer->parametre[i1].indicador[j1];
                        const MESURA_QUALITAT &m2 = ind2.mesura[k2];
                        bool trobada = false;
                        for (uint32_t k1 = 0; k1 < ind1.nMesures && !trobada; k1++)
                        {
                            MESURA_QUALITAT &m1 = ind1.mesura[k1];
                            // The units of primer stay as they are written, and the numbers below
                            // are compared without conversion.
                            if (!NomsIguals(m1.nom, m2.nom) || !UnitatsEquivalents(m1.unitats, m2.unitats))
                                continue;
                            if (m2.TipusValor == 'F')
                            {
                                double v1, v2;
                                if (!LlegeixReal(m1.valor, &v1) || !LlegeixReal(m2.valor, &v2)) continue;
                                // The larger value wins: "2.5" against "3.1" becomes "3.100000",
                                // while a smaller or equal one leaves the text of primer
                                // untouched.
                                if (v2 > v1) snprintf(m1.valor, sizeof m1.valor, "%f", v2);
                            }
                            else if (m2.TipusValor == 'N')
                            {
                                int v1, v2;
                                if (sscanf(m1.valor, "%d", &v1) != 1 || sscanf(m2.valor, "%d", &v2) != 1)
                                    continue;
                                if (v2 > v1) snprintf(m1.valor, sizeof m1.valor, "%d", v2);
                            }
                            else if (!KxIgualsSenseCas1252(m1.valor, m2.valor))
                                continue;
                            // Also set when primer already had the larger value: the measure is
                            // dealt with and must not be inserted below.
                            trobada = true;
                        }
                        if (trobada) continue;
                        // Insertion searches by name alone. A measure missing in primer is
                        // appended, and one of the same name that did not match above gets the
                        // value and units of segon.
                        const std::string tp = CopiaTextValorMultilingue(&p2.nom);
                        const std::string ti = CopiaTextValorMultilingue(&ind2.nom);
                        const std::string tm = CopiaTextValorMultilingue(&m2.nom);
                        AfegeixMesuraQualitat(primer, tp.c_str(), ti.c_str(), tm.c_str(), m2.TipusValor,
                                              m2.valor, m2.unitats, 0, 0, false);
                    }
                }
            }
        }
    }
    return 0;
}

// Order is ignored at each level, and two null trees are equal. A null tree and an empty one are
// not.
int SonIgualsQualitats(const ARBRE_QUALITAT *a, const ARBRE_QUALITAT *b)
{
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    if (a->nParametres != b->nParametres) return 0;
    for (uint32_t k = 0; k < b->nParametres; k++)
    {
        bool trobat = false;
        for (uint32_t j = 0; j < a->nParametres && !trobat; j++)
            trobat = NomsIguals(a->parametre[j].nom, b->parametre[k].nom) &&
                     ParametresIguals(a->parametre[j], b->parametre[k]);
        if (!trobat) return 0;
    }
    return 1;
}

// Only the name can own memory; value and units are arrays inside the node. The node itself
// belongs to its indicator's array.
void AlliberaMesuraQualitat(MESURA_QUALITAT *mesura)
{
    if (mesura) AlliberaTextMultilingue(&mesura->nom);
}

// Leaves the array null but nMesures as it was, so the count must be reset before the node is used
// again.
void AlliberaIndicadorQualitat(INDICADOR_QUALITAT *indicador)
{
    if (!indicador) return;
    AlliberaElements(indicador->mesura, indicador->nMesures, AlliberaMesuraQualitat);
    AlliberaTextMultilingue(&indicador->nom);
}

void AlliberaParametreQualitat(PARAMETRE_QUALITAT *parametre)
{
    if (!parametre) return;
    AlliberaElements(parametre->indicador, parametre->nIndicadors, AlliberaIndicadorQualitat);
    AlliberaTextMultilingue(&parametre->nom);
}

// The ARBRE_QUALITAT itself is not freed. With a null array and a count of 0 it can be filled
// again or released twice.
void AlliberaArbreQualitat(ARBRE_QUALITAT *arbre)
{
    if (!arbre) return;
    // An array left by an append that failed holds no element but is freed all the same.
    AlliberaElements(arbre->parametre, arbre->nParametres, AlliberaParametreQualitat);
    arbre->nParametres = 0;
}

int DonaIndexElementDQ(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador)
{
    if (!parametre || i_indicador >= parametre->nIndicadors || !parametre->indicador) return 0;
    uint16_t p = NumeroDeNom(parametre->nom);
    if (p == 0) return 0;
    uint16_t i = NumeroDeNom(parametre->indicador[i_indicador].nom);
    // This test is needed because ExactitudSemantica and Exactitud accept any indicator in the
    // mapping: an indicator with an own text would otherwise get element 4 or 6.
    if (i == 0) return 0;
    return DonaIndexElementDQDeMissatges(p, i);
}

// Element 0 gives the empty text. The result is a constant and must not be freed, unlike the name
// copies below.
const char *DonaNomElementDQ(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador)
{
    return DonaNomElementDQDeIndex(DonaIndexElementDQ(parametre, i_indicador));
}

// A null name gives an allocated empty text, so null is returned only when memory ran out.
char *DonaCopiaNomParametre(const TEXT_MULTILINGUE *nom)
{
    return CopiaNom(nom ? CopiaTextValorMultilingue(nom) : std::string());
}

char *DonaCopiaNomIndicador(const TEXT_MULTILINGUE *nom)
{
    return DonaCopiaNomParametre(nom);
}

char *DonaCopiaNomMesura(const TEXT_MULTILINGUE *nom)
{
    return DonaCopiaNomParametre(nom);
}

// An index out of range also gives an allocated empty text, so the caller frees the result in the
// same way in each case.
char *DonaCopiaNomIndicadorDeParametre(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador)
{
    if (!parametre || !parametre->indicador || i_indicador >= parametre->nIndicadors) return CopiaNom("");
    return DonaCopiaNomIndicador(&parametre->indicador[i_indicador].nom);
}

char *DonaCopiaNomMesuraDIndicador(const INDICADOR_QUALITAT *indicador, uint32_t i_mesura)
{
    if (!indicador || !indicador->mesura || i_mesura >= indicador->nMesures) return CopiaNom("");
    return DonaCopiaNomMesura(&indicador->mesura[i_mesura].nom);
}

// Checks the indicator's index here and leaves the measure's to DonaCopiaNomMesuraDIndicador.
char *DonaCopiaNomMesuraDeParametre(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador,
                                    uint32_t i_mesura)
{
    if (!parametre || !parametre->indicador || i_indicador >= parametre->nIndicadors) return CopiaNom("");
    return DonaCopiaNomMesuraDIndicador(&parametre->indicador[i_indicador], i_mesura);
}
