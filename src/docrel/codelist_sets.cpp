/*
 * Converts code sets, ISO 8601 periods and maintenance frequencies between memory and text, and
 * compares horizontal reference systems. Both list builders hand a bit test to one template, which
 * walks the rows of a code table and joins codes or message texts; both list readers hand a bit
 * setter to another, which splits the text at commas. Code k sits in bit k-1 in both directions.
 * Built lists live in static buffers, one per kind, so a caller has to use or copy a list before
 * asking for the next of that kind.
 */
#include "docrel/codelist_sets.h"

#include "docrel/iso_code_lists.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t MIDA_LLISTA_CODIS = 512;

// With a buffer for each kind, a category list and a restriction list can be held at the same
// time, but two restriction lists cannot: the second overwrites the first.
char g_llista_categories[MIDA_LLISTA_CODIS];
char g_llista_restriccions[MIDA_LLISTA_CODIS];

// The text of a message in a language (0 to 2), or in the current one for mode 2.
std::string TextMissatgeIdioma(uint16_t numero, int mode, int idioma)
{
    char text[256];
    return stbEnBuffer(text, numero, mode == LLISTA_NOMS_IDIOMA ? idioma : 4);
}

// Lists the rows 1 to n-1 of a table whose presence test holds, into a static buffer.
template <typename PRESENT>
const char *DonaLlista(char *resultat, const ENTRADA_CODI_ISO *taula, uint32_t n, int mode, int idioma,
                       const char *separador, PRESENT present)
{
    // Emptied before the mode is checked, so a refused mode does not leave the previous list in
    // the buffer.
    resultat[0] = '\0';
    if (mode < LLISTA_CODIS_ISO || mode > LLISTA_NOMS_IDIOMA) return nullptr;
    if (!separador) separador = ", ";
    bool primer = true;
    // Row 0 has no bit in the sets: the callers shift by fila - 1. A list reads back correctly as
    // long as the code of a row equals its row number, because the reader sets bit codi - 1.
    for (uint32_t fila = 1; fila < n; fila++)
    {
        if (!present(fila)) continue;
        if (!primer) AfegeixCadenaLimitada(resultat, separador, MIDA_LLISTA_CODIS);
        primer = false;
        if (mode == LLISTA_CODIS_ISO)
        {
            char codi[16];
            snprintf(codi, sizeof codi, FORMAT_CODI_ISO, taula[fila].codi);
            AfegeixCadenaLimitada(resultat, codi, MIDA_LLISTA_CODIS);
        }
        else
            AfegeixCadenaLimitada(resultat, TextMissatgeIdioma(taula[fila].missatge, mode, idioma).c_str(),
                                  MIDA_LLISTA_CODIS);
    }
    return EsCadenaEnBlanc(resultat) ? nullptr : resultat;
}

// Reads the comma-separated codes of a list, calling `posa` with each code from 1 to maxim.
// 0 all items good; 1 a null or blank text, out of memory or a wrong item.
template <typename POSA> int LlegeixLlistaCodis(const char *text, int maxim, POSA posa)
{
    // Works on a copy because the loop writes terminators over the commas and trims the pieces in
    // place.
    char *copia = strdup(text);
    if (!copia)
    {
        MostraSenseMemoria();
        return 1;
    }
    int resultat = 0;
    char *inici = copia;
    for (;;)
    {
        char *coma = strchr(inici, ',');
        if (coma) *coma = '\0';
        TreuBlancsExtrems(inici);
        int classe = ClassificaTextNumeric(inici, nullptr);
        int codi;
        // The classification refuses items such as "7x", from which sscanf alone would take 7.
        // With %d, "007" is decimal 7. An empty item is wrong too, so "1,2," sets codes 1 and 2
        // and still returns 1.
        if (classe == TEXT_BUIT || classe == TEXT_NO_NUMERIC || sscanf(inici, "%d", &codi) != 1 || codi < 1 ||
            codi > maxim)
            resultat = 1;
        else
            posa(codi);
        if (!coma) break;
        inici = coma + 1;
    }
    free(copia);
    return resultat;
}

// Seconds within 1e-9 of zero count as none, so a rounding residue does not add a seconds part to
// the written period.
bool SegonsZero(double s)
{
    return (s >= -1e-9 && s <= 1e-9) || fabs(s) <= 25 * DBL_EPSILON;
}

// The integer at the start of a piece, clamped to 32 bits; 0 when none.
int32_t EnterInicial(const std::string &tros)
{
    // strtoll stops at its own 64-bit limits on longer numbers, so these also end in the 32-bit
    // clamp.
    long long v = strtoll(tros.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The number before the letter in the piece, and the piece after the letter; nothing when the
// piece has no such letter.
void LlegeixComponent(std::string &tros, char lletra, int32_t *valor)
{
    size_t p = tros.find(lletra);
    if (p == std::string::npos) return;
    *valor = EnterInicial(tros.substr(0, p));
    // The piece shrinks as it is read: from "1Y6M", asking for 'Y' gives 1 and leaves "6M", then
    // 'M' gives 6. The letters have to be asked for in the order in which the text holds them.
    tros.erase(0, p + 1);
}

// Compares over the length of the shorter text; an empty text (a message missing from the
// tables) matches nothing.
bool ComencaIgual(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty()) return false;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    return KxIgualsSenseCas1252(a.substr(0, n), b.substr(0, n));
}
} // namespace

const char *DonaLlistaCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories, int mode, int idioma,
                                           const char *separador, bool tots)
{
    // Cleared here as well, because a null set returns before DonaLlista can clear the buffer.
    g_llista_categories[0] = '\0';
    if (!categories) return nullptr;
    return DonaLlista(g_llista_categories, CATEGORIA_TEMATICA_ISO, N_CATEGORIA_TEMATICA_ISO, mode, idioma,
                      separador,
                      [&](uint32_t fila) {
                          // The bit and the origin marker of a category share the index fila - 1.
                          return (categories->presencia & (1u << (fila - 1))) &&
                                 (tots || categories->origen[fila - 1] == 0);
                      });
}

const char *DonaCodisCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories)
{
    return DonaLlistaCategoriesTematiques(categories, LLISTA_CODIS_ISO, 0, ",", false);
}

const char *DonaNomsCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories, const char *separador)
{
    return DonaLlistaCategoriesTematiques(categories, LLISTA_NOMS_IDIOMA_ACTUAL, 0, separador, true);
}

const char *DonaNomsCategoriesTematiquesIdioma(const CATEGORIES_TEMATIQUES_MD *categories, int idioma,
                                               const char *separador)
{
    return DonaLlistaCategoriesTematiques(categories, LLISTA_NOMS_IDIOMA, idioma, separador, true);
}

int LlegeixCategoriesTematiques(const char *text, CATEGORIES_TEMATIQUES_MD *categories)
{
    if (!text || EsCadenaEnBlanc(text) || !categories) return 1;
    // The old set is given up from here on, even when the result is 1. For "001,007" bits 0 and 6
    // are set, which makes 0x41.
    AssignaBitsCodisMD(categories, 0);
    return LlegeixLlistaCodis(text, N_CATEGORIES_TEMATIQUES_MD,
                              [&](int codi) { categories->presencia |= 1u << (codi - 1); });
}

const char *DonaLlistaRestriccions(uint8_t restriccions, int mode, int idioma, const char *separador)
{
    return DonaLlista(g_llista_restriccions, RESTRICCIO_ISO, N_RESTRICCIO_ISO, mode, idioma, separador,
                      [&](uint32_t fila) { return (restriccions & (1u << (fila - 1))) != 0; });
}

const char *DonaCodisRestriccions(uint8_t restriccions)
{
    return DonaLlistaRestriccions(restriccions, LLISTA_CODIS_ISO, 0, ",");
}

const char *DonaNomsRestriccionsIdioma(uint8_t restriccions, int idioma, const char *separador)
{
    return DonaLlistaRestriccions(restriccions, LLISTA_NOMS_IDIOMA, idioma, separador);
}

int LlegeixRestriccions(const char *text, uint8_t *restriccions)
{
    if (!text || EsCadenaEnBlanc(text) || !restriccions) return 1;
    *restriccions = 0;
    // The eight codes fill the byte exactly, code 8 being 0x80. The cast is needed because the
    // shift is done in a wider type.
    return LlegeixLlistaCodis(text, N_RESTRICCIO_ISO - 1,
                              [&](int codi) { *restriccions |= static_cast<uint8_t>(1u << (codi - 1)); });
}

char *EscriuPeriodeISO8601(char *text, size_t mida, const PERIODE_ISO8601 *periode)
{
    if (!text || mida == 0) return text;
    std::string t = "P";
    if (periode)
    {
        auto Afegeix = [&](int32_t v, char lletra)
        {
            // A zero part is left out; a negative one is written with its sign, which the reader
            // accepts.
            if (v != 0) t += std::to_string(v) + lletra;
        };
        Afegeix(periode->anys, 'Y');
        Afegeix(periode->mesos, 'M');
        Afegeix(periode->dies, 'D');
        bool segons = !SegonsZero(periode->segons);
        // The 'T' tells minutes from months, both written 'M': P1M is a month and PT1M a minute.
        // It is added just when a time part follows.
        if (periode->hores != 0 || periode->minuts != 0 || segons)
        {
            t += 'T';
            Afegeix(periode->hores, 'H');
            Afegeix(periode->minuts, 'M');
            if (segons)
            {
                // "%f" of the largest double takes 309 digits, the point and 6 decimals, which
                // fits here.
                char s[400];
                snprintf(s, sizeof s, "%fS", periode->segons);
                t += s;
            }
        }
    }
    // "P" alone is not a duration (the reader refuses it): a zero period is written as one.
    if (t == "P") t = "PT0S";
    CopiaCadenaLimitada(text, t.c_str(), mida);
    return text;
}

PERIODE_ISO8601 *LlegeixPeriodeISO8601(const char *text)
{
    if (!text || EsCadenaEnBlanc(text)) return nullptr;
    std::string t = text;
    size_t inici = t.find_first_not_of(" \t"), fi = t.find_last_not_of(" \t");
    t = t.substr(inici, fi - inici + 1);
    // The shortest duration has three characters, as in "P1Y". The 'P' must be a capital.
    if (t[0] != 'P' || t.size() < 3)
    {
        MostraErrorMissatge(msg_general::Format_durada_no_valid);
        return nullptr;
    }
    // Zeroed memory makes the parts that the text lacks count as 0, and calloc lets the caller
    // release the period with free.
    auto *periode = static_cast<PERIODE_ISO8601 *>(calloc(1, sizeof(PERIODE_ISO8601)));
    if (!periode)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    size_t pos_t = t.find('T');
    // Splitting at 'T' before looking for letters keeps the two meanings of 'M' apart: "P2MT3M"
    // gives the date piece "2M" and the time piece "3M". In "PT1H" the date piece is empty.
    std::string data = t.substr(1, pos_t == std::string::npos ? std::string::npos : pos_t - 1);
    LlegeixComponent(data, 'Y', &periode->anys);
    LlegeixComponent(data, 'M', &periode->mesos);
    LlegeixComponent(data, 'D', &periode->dies);
    if (pos_t != std::string::npos)
    {
        std::string hora = t.substr(pos_t + 1);
        LlegeixComponent(hora, 'H', &periode->hores);
        LlegeixComponent(hora, 'M', &periode->minuts);
        size_t p = hora.find('S');
        if (p != std::string::npos) periode->segons = strtod(hora.substr(0, p).c_str(), nullptr);
    }
    return periode;
}

uint8_t CercaFrequenciaMantenimentPerNom(const char *text)
{
    if (!text || EsCadenaEnBlanc(text)) return N_FREQUENCIA_MANTENIMENT_ISO;
    const int idiomes[] = {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES};
    // The first matching row wins, so a short beginning that suits several frequencies gives the
    // lowest row. Within a row the three translated texts are tried before the ISO name.
    for (uint8_t fila = 0; fila < N_FREQUENCIA_MANTENIMENT_ISO; fila++)
    {
        const ENTRADA_CODI_ISO &e = FREQUENCIA_MANTENIMENT_ISO[fila];
        for (int idioma : idiomes)
            if (ComencaIgual(text, TextMissatgeIdioma(e.missatge, LLISTA_NOMS_IDIOMA, idioma))) return fila;
        if (ComencaIgual(text, e.nom)) return fila;
    }
    return N_FREQUENCIA_MANTENIMENT_ISO;
}

int EsMateixSistRefHoritzontal(const METADADES_CAPA *md, const SIST_REF_HORITZONTAL *sistema)
{
    if (!md || !sistema) return 0;
    const SIST_REF_HORITZONTAL &propi = md->SistRefHoritzontal;
    return propi.HorizontalSystemDefinition == sistema->HorizontalSystemDefinition &&
                   strcmp(propi.HorizontalSystemIdentifier, sistema->HorizontalSystemIdentifier) == 0 &&
                   SonUnitatsEquivalents(propi.unitats, sistema->unitats)
               ? 1
               : 0;
}
