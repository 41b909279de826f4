/*
 * Reads, writes and deletes the text keys of a record that exist once per language, and handles
 * its optional numbers. ClauIdiomaNivell2 builds the key for both reading and writing, so the two
 * agree as long as they get the same record and flags. Write failures come back as bits to be
 * joined with OR, and the remaining keys are still attempted.
 */
#include "docrel/second_level_keys.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const size_t MIDA_VALOR = 512;
// Deletion tries each of these endings, without looking at the languages in the record.
const char *const SUFIXOS[] = {"", "_cat", "_spa", "_eng", "_alt"};
} // namespace

bool SlotIdiomaUsatNivell2(const METADADES_CAPA *md, int slot)
{
    return md && slot >= 0 && slot < N_SLOTS_IDIOMA_MD &&
           !EsCadenaEnBlanc(md->MetaMetaDades.MDIdiom.idioma[slot].codi);
}

// The suffix goes before the number: base "title", suffix "_cat" and 2 give "title_cat2".
std::string ClauIdiomaNivell2(const METADADES_CAPA *md, int slot, uint32_t flags, const char *base, uint32_t n)
{
    const char *sufix = DonaSufixIdiomaMD(md, slot, flags);
    std::string clau = std::string(base) + (sufix ? sufix : "");
    if (n) clau += std::to_string(n);
    return clau;
}

bool LlegeixTextNivell2(const char *rel, const char *seccio, const char *clau, char **text)
{
    *text = nullptr;
    char valor[MIDA_VALOR];
    char *llarg = nullptr;
    // The marker default separates a missing key, which leaves null, from an empty value, which is
    // returned as an empty text.
    GPPS_QL(seccio, clau, VALOR_CLAU_ABSENT_INI, valor, MIDA_VALOR, rel, &llarg);
    if (llarg)
    {
        *text = llarg;
        return true;
    }
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) return true;
    *text = strdup(valor);
    if (!*text)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    return true;
}

int LlegeixCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n,
                         const METADADES_CAPA *md, uint32_t flags, CADENA_MULTIIDIOMA *cadena)
{
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        if (!SlotIdiomaUsatNivell2(md, k)) continue;
        char *text;
        if (!LlegeixTextNivell2(rel, seccio, ClauIdiomaNivell2(md, k, flags, base, n).c_str(), &text)) return 1;
        if (!text) continue;
        // The old text is freed only once its replacement is in hand.
        free(cadena->text[k]);
        cadena->text[k] = text;
    }
    return 0;
}

uint32_t EscriuClauNivell2(const char *rel, const char *seccio, const char *clau, const char *valor)
{
    if (EscriuCadenaINI(seccio, clau, valor, rel)) return 0;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
    return NIVELL2_VALOR_ERRONI;
}

uint32_t EsborraCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n)
{
    uint32_t resultat = 0;
    for (const char *sufix : SUFIXOS)
    {
        std::string clau = std::string(base) + sufix;
        if (n) clau += std::to_string(n);
        // Only keys that exist are deleted, so absent ones cost no write.
        if (ExisteixClauINI(seccio, clau.c_str(), rel)) resultat |= EscriuClauNivell2(rel, seccio, clau.c_str(), nullptr);
    }
    return resultat;
}

// A null text leaves its key untouched in the file; removing old keys is the work of
// EsborraCadenaNivell2.
uint32_t EscriuCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n,
                             const METADADES_CAPA *md, uint32_t flags, const CADENA_MULTIIDIOMA *cadena)
{
    uint32_t resultat = 0;
    for (int k = 0; cadena && k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        if (!SlotIdiomaUsatNivell2(md, k) || !cadena->text[k]) continue;
        resultat |= EscriuClauNivell2(rel, seccio, ClauIdiomaNivell2(md, k, flags, base, n).c_str(), cadena->text[k]);
    }
    return resultat;
}

bool EsValorNivell2(double v)
{
    if (std::isinf(v)) return false;
    // The no-value number counts with either sign.
    for (double sense : {VALOR_SENSE_MD, -VALOR_SENSE_MD})
    {
        double m = std::fmax(std::fabs(v), std::fabs(sense));
        // The tolerance is relative, about 5.6e-15 of the larger magnitude, so a value that lost
        // its last digits as text is still recognised.
        if (std::fabs(v - sense) <= 25 * 2.220446e-16 * m) return false;
    }
    return true;
}

std::string FormataNombreNivell2(double v, int xifres)
{
    char text[64];
    FormataDoubleXifresSignificatives(text, xifres, v);
    TreuZerosFinalsNombre(text);
    return text;
}
