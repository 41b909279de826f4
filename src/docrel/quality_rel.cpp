/*
 * Moves a tree of quality parameters, indicators and measures between memory and the numbered keys
 * of one section of a REL file. Reading goes down level by level, sizes each array from the number
 * of keys found, and raises a node's count only once its name is accepted, so an interrupted read
 * leaves a shorter but usable tree. Names given as message numbers are checked against the
 * predefined table and otherwise turned into plain text. Writing skips branches with nothing to
 * write, numbers the rest from 1 without gaps, and then deletes the higher-numbered keys left from
 * before.
 */
#include "docrel/quality_rel.h"

#include "docrel/quality_table.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The longest key, "Parameter4294967295", needs 20 of the 32 bytes with its terminator.
std::string ClauParametre(uint32_t p)
{
    char clau[32];
    snprintf(clau, sizeof clau, "Parameter%" PRIu32, p);
    return clau;
}

std::string ClauIndicador(uint32_t p, uint32_t i)
{
    return ClauParametre(p) + "Indicator" + std::to_string(i);
}

// Keys nest by appending: parameter 2, indicator 1 and measure 3 give
// "Parameter2Indicator1Measure3", which holds the measure's name. Its other values add a suffix
// such as "TypeValues".
std::string ClauMesura(uint32_t p, uint32_t i, uint32_t m)
{
    return ClauIndicador(p, i) + "Measure" + std::to_string(m);
}

int Compta(const char *seccio, const std::string &prefix, const char *rel)
{
    return ComptaClausNumeradesINI(seccio, prefix.c_str(), rel, 0);
}

// A zero indicator or measure matches any row, which lets the same search serve the three levels:
// (p, 0, 0) for a parameter, (p, i, 0) for an indicator and the three numbers for a measure. The
// table ends at the row whose class is 0.
bool HiHaFila(uint16_t parametre, uint16_t indicador, uint16_t mesura)
{
    for (const FILA_QUALITAT_PREDEFINIDA *f = TAULA_QUALITAT_PREDEFINIDA; f->classe != 0; f++)
        if (f->parametre == parametre && (indicador == 0 || f->indicador == indicador) &&
            (mesura == 0 || f->mesura == mesura))
            return true;
    return false;
}

// A message name that the predefined table does not hold in this place becomes its own text in
// the current language. False when memory ran out (message shown).
bool NomPropiSiNoEsALaTaula(TEXT_MULTILINGUE *nom, bool a_la_taula)
{
    if (nom->tipus != TEXT_MULTILINGUE_MISSATGE || a_la_taula) return true;
    // Taken while the name is still a message, since its fields are overwritten below. They change
    // only once the copy exists, so on failure the name is as it was and the caller releases it.
    std::string text = CopiaTextValorMultilingue(nom);
    char *copia = strdup(text.c_str());
    if (!copia)
    {
        MostraSenseMemoria();
        return false;
    }
    nom->tipus = TEXT_MULTILINGUE_PROPI;
    nom->text = copia;
    return true;
}

std::string EntreCometes(const char *text)
{
    return std::string("\"") + text + "\"";
}

std::string FitxerPerMissatge(const char *rel)
{
    // The two bytes beyond MIDA_CAMI leave room for a pair of quotes around a path of full length.
    char fitxer[MIDA_CAMI + 2];
    CopiaCadenaLimitada(fitxer, rel, MIDA_CAMI);
    return PosaCometesSiCal(fitxer);
}

void MostraValorErroni(const char *valor, const std::string &clau, const char *seccio, const char *rel,
                       const std::string &afegit)
{
    MostraErrorValorClau(EntreCometes(valor), EntreCometes(clau.c_str()), seccio, FitxerPerMissatge(rel), afegit);
}

std::string CanviATipusText(const std::string &de)
{
    return FormataMissatge(msg_general::Canvi_tipus_valors_parametre_qualitat_s_s, de,
                           DonaTextMissatge(msg_general::Tipus_Character));
}

void LlegeixMesura(MESURA_QUALITAT *m, const char *seccio, const std::string &clau, const char *rel)
{
    char text[MIDA_VALOR_MESURA_QUALITAT];
    std::string clau_tipus = clau + "TypeValues";
    LlegeixCadenaINI(seccio, clau_tipus.c_str(), "", text, sizeof text, rel);
    // Only the first character counts, and its case matters: "Logical" is taken as 'L', while "c"
    // or a missing key is reported and becomes 'C'.
    char tipus = text[0];
    if (tipus != 'C' && tipus != 'L' && tipus != 'N' && tipus != 'F')
    {
        char lletra[2] = {tipus, '\0'};
        MostraValorErroni(lletra, clau_tipus, seccio, rel, CanviATipusText(lletra));
        tipus = 'C';
    }
    m->TipusValor = tipus;

    std::string clau_valor = clau + "ResultValue";
    LlegeixCadenaINI(seccio, clau_valor.c_str(), "", m->valor, sizeof m->valor, rel);
    // Logical values are kept as "0" or "1": "F" becomes "0", and "V" or "T" becomes "1". Anything
    // else, an empty value or a lowercase "v" included, is reported and kept unchanged as a
    // character value.
    if (tipus == 'L')
    {
        if (strcmp(m->valor, "F") == 0)
            strcpy(m->valor, "0");
        else if (strcmp(m->valor, "V") == 0 || strcmp(m->valor, "T") == 0)
            strcpy(m->valor, "1");
        if (strcmp(m->valor, "0") != 0 && strcmp(m->valor, "1") != 0)
        {
            MostraValorErroni(m->valor, clau_valor, seccio, rel,
                              FormataMissatge(msg_general::Canvi_tipus_valors_parametre_qualitat_s_s,
                                              DonaTextMissatge(msg_general::Tipus_Logic),
                                              DonaTextMissatge(msg_general::Tipus_Character)));
            m->TipusValor = 'C';
        }
    }

    std::string clau_unitats = clau + "ResultUnits";
    // A measure without this key gets "?" as its units.
    LlegeixCadenaINI(seccio, clau_unitats.c_str(), "?", m->unitats, sizeof m->unitats, rel);
    // Looks at the stored type, not at `tipus`: a value "3" declared logical has just become 'C'
    // and may keep its units, while a real logical value loses them with a message.
    if (m->TipusValor == 'L' && !EsCadenaEnBlanc(m->unitats))
    {
        MostraValorErroni(m->unitats, clau_unitats, seccio, rel, "");
        m->unitats[0] = '\0';
    }
    // With both origins at 0, MesuraAEscriure accepts the measure, so what was read from the file
    // is written back to it.
    m->origen = 0;
    m->OrigenValor = 0;
}

// A zero-filled level of n nodes; null for none or when memory ran out (message shown).
template <typename T> T *AssignaNivell(uint32_t n)
{
    if (n == 0) return nullptr;
    T *array = static_cast<T *>(calloc(n, sizeof(T)));
    if (!array) MostraSenseMemoria();
    return array;
}

void LlegeixIndicador(INDICADOR_QUALITAT *ind, const PARAMETRE_QUALITAT *par, uint32_t p, uint32_t i,
                      const char *seccio, const char *rel)
{
    uint32_t n = static_cast<uint32_t>(Compta(seccio, ClauIndicador(p, i) + "Measure", rel));
    ind->mesura = AssignaNivell<MESURA_QUALITAT>(n);
    // Null means no measures or no memory; in both cases nMesures stays as it was and the
    // indicator itself is kept.
    if (!ind->mesura) return;
    for (uint32_t m = 1; m <= n; m++)
    {
        MESURA_QUALITAT *mesura = &ind->mesura[m - 1];
        std::string clau = ClauMesura(p, i, m);
        if (LlegeixTextMultilingueINI(rel, seccio, clau.c_str(), &mesura->nom) != 0) return;
        // The whole path has to be made of messages. The parents were settled earlier, so if the
        // parameter or the indicator was turned into its own text, the measures below it become
        // text as well, even when their numbers appear in the table.
        bool a_la_taula = ind->nom.tipus == TEXT_MULTILINGUE_MISSATGE &&
                          par->nom.tipus == TEXT_MULTILINGUE_MISSATGE &&
                          mesura->nom.tipus == TEXT_MULTILINGUE_MISSATGE &&
                          HiHaFila(par->nom.numero, ind->nom.numero, mesura->nom.numero);
        if (!NomPropiSiNoEsALaTaula(&mesura->nom, a_la_taula))
        {
            // The measure is not counted yet, so releasing the tree by its counts would not reach
            // this name.
            AlliberaTextMultilingue(&mesura->nom);
            return;
        }
        LlegeixMesura(mesura, seccio, clau, rel);
        // Raised last, when the measure is complete; a stop at the third one leaves two.
        ind->nMesures = m;
    }
}

void LlegeixParametre(PARAMETRE_QUALITAT *par, uint32_t p, const char *seccio, const char *rel)
{
    uint32_t n = static_cast<uint32_t>(Compta(seccio, ClauParametre(p) + "Indicator", rel));
    par->indicador = AssignaNivell<INDICADOR_QUALITAT>(n);
    if (!par->indicador) return;
    for (uint32_t i = 1; i <= n; i++)
    {
        INDICADOR_QUALITAT *ind = &par->indicador[i - 1];
        if (LlegeixTextMultilingueINI(rel, seccio, ClauIndicador(p, i).c_str(), &ind->nom) != 0) return;
        bool a_la_taula = par->nom.tipus == TEXT_MULTILINGUE_MISSATGE &&
                          ind->nom.tipus == TEXT_MULTILINGUE_MISSATGE &&
                          HiHaFila(par->nom.numero, ind->nom.numero, 0);
        if (!NomPropiSiNoEsALaTaula(&ind->nom, a_la_taula))
        {
            AlliberaTextMultilingue(&ind->nom);
            return;
        }
        // Counted before its measures are read: if they fail, the indicator stays with those it
        // got, and the loop goes on with the next one.
        par->nIndicadors = i;
        LlegeixIndicador(ind, par, p, i, seccio, rel);
    }
}

// A measure is left out only when both fields are set: origen 2 with OrigenValor 0 is written, 2
// with 5 is not.
bool MesuraAEscriure(const MESURA_QUALITAT &m)
{
    return m.origen == 0 || m.OrigenValor == 0;
}

bool Esborra(const char *seccio, const std::string &clau, const char *rel)
{
    // A null value asks the INI writer to remove the key, unlike "", which would store it empty.
    return EscriuCadenaINI(seccio, clau.c_str(), nullptr, rel) != 0;
}

// Deletes the measures of an indicator from number `primer` up to the count now in the file.
bool EsborraMesures(const char *seccio, uint32_t p, uint32_t i, uint32_t primer, const char *rel)
{
    // Counted once, before anything is deleted, so the limit does not move while the loop removes
    // keys.
    uint32_t n = static_cast<uint32_t>(Compta(seccio, ClauIndicador(p, i) + "Measure", rel));
    for (uint32_t m = primer; m <= n; m++)
    {
        std::string clau = ClauMesura(p, i, m);
        // The empty suffix stands for the measure's name, kept under the bare key.
        for (const char *sufix : {"", "TypeValues", "ResultValue", "ResultUnits"})
            if (!Esborra(seccio, clau + sufix, rel)) return false;
    }
    return true;
}

bool EsborraIndicadors(const char *seccio, uint32_t p, uint32_t primer, const char *rel)
{
    uint32_t n = static_cast<uint32_t>(Compta(seccio, ClauParametre(p) + "Indicator", rel));
    // Each indicator removed takes all its measures with it, hence the 1; `primer` applies to the
    // indicators alone.
    for (uint32_t i = primer; i <= n; i++)
        if (!Esborra(seccio, ClauIndicador(p, i), rel) || !EsborraMesures(seccio, p, i, 1, rel)) return false;
    return true;
}

bool EsborraParametres(const char *seccio, uint32_t primer, const char *rel)
{
    uint32_t n = static_cast<uint32_t>(Compta(seccio, "Parameter", rel));
    for (uint32_t p = primer; p <= n; p++)
        if (!Esborra(seccio, ClauParametre(p), rel) || !EsborraIndicadors(seccio, p, 1, rel)) return false;
    return true;
}

// Stops at the first key that cannot be written; those already written stay in the file.
bool EscriuMesura(const MESURA_QUALITAT &m, const char *seccio, const std::string &clau, const char *rel)
{
    if (EscriuTextMultilingueINI(rel, seccio, clau.c_str(), &m.nom) != 0) return false;
    char tipus[2] = {m.TipusValor, '\0'};
    return EscriuCadenaINI(seccio, (clau + "TypeValues").c_str(), tipus, rel) != 0 &&
           EscriuCadenaINI(seccio, (clau + "ResultValue").c_str(), m.valor, rel) != 0 &&
           EscriuCadenaINI(seccio, (clau + "ResultUnits").c_str(), m.unitats, rel) != 0;
}

bool EscriuIndicador(const INDICADOR_QUALITAT &ind, uint32_t p, uint32_t i, const char *seccio,
                     const char *rel)
{
    if (EscriuTextMultilingueINI(rel, seccio, ClauIndicador(p, i).c_str(), &ind.nom) != 0) return false;
    // Numbers in the file follow the measures written, not their places in the array. If the
    // second of three is skipped, the third is stored as Measure2.
    uint32_t m = 0;
    for (uint32_t k = 0; ind.mesura && k < ind.nMesures; k++)
    {
        if (!MesuraAEscriure(ind.mesura[k])) continue;
        if (!EscriuMesura(ind.mesura[k], seccio, ClauMesura(p, i, ++m), rel)) return false;
    }
    // Goes after the writing and from the first unused number: with two measures written over an
    // earlier three, Measure3 is deleted. Left there, it would be counted and read back as part of
    // the indicator.
    return EsborraMesures(seccio, p, i, m + 1, rel);
}

bool EscriuParametre(const PARAMETRE_QUALITAT &par, uint32_t p, const char *seccio, const char *rel)
{
    if (EscriuTextMultilingueINI(rel, seccio, ClauParametre(p).c_str(), &par.nom) != 0) return false;
    uint32_t i = 0;
    for (uint32_t k = 0; par.indicador && k < par.nIndicadors; k++)
    {
        // Skipped without using up a number, so no indicator is stored with a name and no
        // measures.
        if (IndicadorSenseMesuresAEscriure(&par.indicador[k])) continue;
        if (!EscriuIndicador(par.indicador[k], p, ++i, seccio, rel)) return false;
    }
    return EsborraIndicadors(seccio, p, i + 1, rel);
}
} // namespace

// The tree must come in empty: its array pointer is overwritten without being released, and
// nParametres is not reset when the section has no parameters.
void LlegeixQualitatREL(ARBRE_QUALITAT *arbre, const char *seccio, const char *rel)
{
    if (!arbre || !seccio || !rel) return;
    uint32_t n = static_cast<uint32_t>(Compta(seccio, "Parameter", rel));
    arbre->parametre = AssignaNivell<PARAMETRE_QUALITAT>(n);
    if (!arbre->parametre) return;
    for (uint32_t p = 1; p <= n; p++)
    {
        PARAMETRE_QUALITAT *par = &arbre->parametre[p - 1];
        if (LlegeixTextMultilingueINI(rel, seccio, ClauParametre(p).c_str(), &par->nom) != 0) break;
        // Parameters are settled first because the check of every name below depends on whether
        // its parents are still messages.
        bool a_la_taula = par->nom.tipus == TEXT_MULTILINGUE_MISSATGE && HiHaFila(par->nom.numero, 0, 0);
        if (!NomPropiSiNoEsALaTaula(&par->nom, a_la_taula))
        {
            AlliberaTextMultilingue(&par->nom);
            break;
        }
        arbre->nParametres = p;
        LlegeixParametre(par, p, seccio, rel);
    }
    // If not even the first parameter could be read, the array is released so that a zero count
    // goes with a null pointer.
    if (arbre->nParametres == 0)
    {
        free(arbre->parametre);
        arbre->parametre = nullptr;
    }
}

// A null or empty tree is valid and clears the section's parameters: nothing is written, p stays 0
// and the deletion starts at 1. A failure returns 1 at once, with the keys handled so far already
// changed.
int EscriuQualitatREL(const ARBRE_QUALITAT *arbre, const char *seccio, const char *rel)
{
    if (!seccio || !rel) return 1;
    uint32_t p = 0;
    for (uint32_t k = 0; arbre && arbre->parametre && k < arbre->nParametres; k++)
    {
        if (ParametreSenseMesuresAEscriure(&arbre->parametre[k])) continue;
        if (!EscriuParametre(arbre->parametre[k], ++p, seccio, rel)) return 1;
    }
    return EsborraParametres(seccio, p + 1, rel) ? 0 : 1;
}

// Null and an indicator without measures both count as having nothing to write, so an empty
// indicator read from a file disappears the next time the tree is written.
int IndicadorSenseMesuresAEscriure(const INDICADOR_QUALITAT *indicador)
{
    if (!indicador) return 1;
    for (uint32_t k = 0; indicador->mesura && k < indicador->nMesures; k++)
        if (MesuraAEscriure(indicador->mesura[k])) return 0;
    return 1;
}

// One measure to write anywhere below is enough to keep the parameter; EscriuQualitatREL asks this
// before giving it a number.
int ParametreSenseMesuresAEscriure(const PARAMETRE_QUALITAT *parametre)
{
    if (!parametre) return 1;
    for (uint32_t k = 0; parametre->indicador && k < parametre->nIndicadors; k++)
        if (!IndicadorSenseMesuresAEscriure(&parametre->indicador[k])) return 0;
    return 1;
}
