/*
 * Sorts a set of values, numbers or fixed-size text rows, and moves the repeats out of the way in
 * place, then offers two ways to write values out as strings. After a purge the array normally
 * keeps its length: distinct values first, their count in `n`, and marked leftovers behind. That
 * count can then serve as `n_valors` for the conversions, which build either a matrix of equal
 * rows or a list of heap strings. The conversions return 0 on success and 1 on failure; the purge
 * returns no status.
 */
#include "dbf/dbf_distinct.h"

#include "dbf/dbf_thesaurus.h"
#include "general/arrays.h"
#include "general/memory_blocks.h"
#include "general/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Not-a-number sorts last so that the ordering stays strict.
bool MenorNumero(double a, double b)
{
    // Testing `a` first also settles two NaNs: neither goes before the other.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Sorting brings equal numbers together, so comparing with the last one kept is enough: 3, 1, 3
// becomes 1, 3 and one marked place, with `*n` = 2.
void DepuraNumeros(double *numeros, uint32_t *n, uint32_t n_valors)
{
    std::sort(numeros, numeros + n_valors, MenorNumero);
    uint32_t k = 0;
    // `k` never passes `i`, so the compaction cannot overwrite a number still to be read. NaN is
    // not equal to itself, so every NaN is kept.
    for (uint32_t i = 0; i < n_valors; i++)
        if (k == 0 || !(numeros[i] == numeros[k - 1])) numeros[k++] = numeros[i];
    for (uint32_t i = k; i < n_valors; i++)
        numeros[i] = VALOR_DIFERENT_ELIMINAT;
    *n = k;
}

// Sorts row indices instead of rows, builds the result in `copia` and copies it back at the end.
// Rows "b", "a", "b" give "a", "b" and a marked row, with `*n` = 2.
void DepuraTextos(char **textos, uint32_t *n, uint32_t n_valors, uint32_t mida_fila)
{
    // The last byte of a row takes no part in comparisons. `mida_fila` must not be 0 here, or the
    // subtraction would wrap; the caller sees to that.
    const size_t amplada = mida_fila - 1;
    uint32_t *ordre = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * n_valors));
    char *copia = static_cast<char *>(malloc(static_cast<size_t>(n_valors) * mida_fila));
    if (!ordre || !copia)
    {
        // Either pointer may be null, which free accepts. The rows stay untouched and all of them
        // are counted.
        free(ordre);
        free(copia);
        MostraErrorSenseMemoria();
        *n = n_valors;
        return;
    }
    for (uint32_t i = 0; i < n_valors; i++)
        ordre[i] = i;
    // Stability makes the first row read the one that survives among equals.
    std::stable_sort(ordre, ordre + n_valors, [&](uint32_t a, uint32_t b) {
        return strncmp(textos[a], textos[b], amplada) < 0;
    });
    // Distinct rows first, in order; repeats after them, marked.
    uint32_t k = 0;
    for (uint32_t i = 0; i < n_valors; i++)
    {
        if (k != 0 && strncmp(textos[ordre[i]], copia + static_cast<size_t>(k - 1) * mida_fila, amplada) == 0)
            continue;
        memcpy(copia + static_cast<size_t>(k) * mida_fila, textos[ordre[i]], mida_fila);
        k++;
    }
    // Repeats fill the slots from `k` on. Both passes judge equality alike on the sorted order, so
    // `j` ends at `n_valors`.
    uint32_t j = k;
    uint32_t anterior = 0;
    bool primer = true;
    for (uint32_t i = 0; i < n_valors; i++)
    {
        bool repetit = !primer && strncmp(textos[ordre[i]], textos[anterior], amplada) == 0;
        primer = false;
        anterior = ordre[i];
        if (!repetit) continue;
        char *fila = copia + static_cast<size_t>(j++) * mida_fila;
        memcpy(fila, textos[ordre[i]], mida_fila);
        fila[0] = static_cast<char>(0xFF);
    }
    // Only now may the rows be overwritten, since both passes read them. The contents change but
    // the row pointers do not, which AlliberaSeleccio relies on.
    for (uint32_t i = 0; i < n_valors; i++)
        memcpy(textos[i], copia + static_cast<size_t>(i) * mida_fila, mida_fila);
    free(copia);
    free(ordre);
    *n = k;
}

// The printed form of a number, on the heap.
char *NumeroATextHeap(double valor, uint32_t amplada, uint8_t decimals)
{
    // The width is a minimum, so the length is measured first: 12345.678 with width 4 and 2
    // decimals takes 8 characters, "12345.68".
    int longitud = snprintf(nullptr, 0, "%*.*f", static_cast<int>(amplada), static_cast<int>(decimals), valor);
    if (longitud < 0) return nullptr;
    char *text = static_cast<char *>(malloc(static_cast<size_t>(longitud) + 1));
    if (text)
        snprintf(text, static_cast<size_t>(longitud) + 1, "%*.*f", static_cast<int>(amplada),
                 static_cast<int>(decimals), valor);
    return text;
}

// The entry of value `i`, on the heap: a number written, or a text cut at `amplada` and trimmed.
char *EntradaHeap(char **textos, double *numeros, uint32_t i, uint32_t amplada, uint8_t decimals)
{
    if (numeros) return NumeroATextHeap(numeros[i], amplada, decimals);
    char *text = static_cast<char *>(malloc(static_cast<size_t>(amplada) + 1));
    if (!text) return nullptr;
    CopiaCadenaLimitada(text, textos[i] ? textos[i] : "", static_cast<size_t>(amplada) + 1);
    TreuBlancsExtrems(text);
    return text;
}

} // namespace

void DepuraValorsDiferents(char **textos, double *numeros, uint32_t *n, uint32_t n_llegits,
                           uint32_t no_numeros, char tipus, uint32_t mida_fila)
{
    if (!n) return;
    if (tipus == 'N')
    {
        // The valid numbers are expected at the front: 10 read with 3 not numbers leaves 7 to
        // purge. The comparison keeps the unsigned subtraction from wrapping.
        uint32_t n_valors = n_llegits > no_numeros ? n_llegits - no_numeros : 0;
        if (!numeros || n_valors == 0)
        {
            *n = 0;
            return;
        }
        DepuraNumeros(numeros, n, n_valors);
        return;
    }
    if (!textos || n_llegits == 0)
    {
        *n = 0;
        return;
    }
    // With no character to compare, all rows count as one value.
    if (mida_fila <= 1)
    {
        *n = 1;
        return;
    }
    DepuraTextos(textos, n, n_llegits, mida_fila);
}

uint32_t ConverteixValorsACadenes(char ***textos, double **numeros, uint32_t n_valors, uint32_t amplada,
                                  uint8_t decimals, uint8_t allibera)
{
    if (!textos || !numeros) return 1;
    if (n_valors == 0)
    {
        *textos = nullptr;
        if (allibera) AlliberaSeleccio(nullptr, numeros);
        return 0;
    }
    if (!*numeros) return 1;
    char **files = reinterpret_cast<char **>(AssignaMatriu2DGlobal(n_valors, static_cast<size_t>(amplada) + 1));
    if (!files) return 1;
    for (uint32_t i = 0; i < n_valors; i++)
    {
        char *text = NumeroATextHeap((*numeros)[i], amplada, decimals);
        if (!text)
        {
            AlliberaMatriu2DGlobal(files);
            MostraErrorSenseMemoria();
            return 1;
        }
        // The printed number can exceed `amplada`, so the copy is bounded by the row size.
        CopiaCadenaLimitada(files[i], text, static_cast<size_t>(amplada) + 1);
        free(text);
    }
    *textos = files;
    // The numbers are released only on success; after a failure they still belong to the caller.
    if (allibera) AlliberaSeleccio(nullptr, numeros);
    return 0;
}

// On failure the list may be partly filled: `*llista` and `*n` then describe the entries
// completed, which the caller still has to free. Bit 0 of `flags` puts all strings in one block,
// whose start is entry 0; otherwise each string is its own allocation.
uint32_t CreaLlistaCadenesValors(char ***llista, uint32_t *n, char **textos, double *numeros, uint32_t n_valors,
                                 uint32_t amplada, uint8_t decimals, uint32_t flags)
{
    if (!llista || !n) return 1;
    *llista = nullptr;
    *n = 0;
    if (n_valors == 0) return 0;
    if (!textos && !numeros) return 1;

    char **entrades = static_cast<char **>(calloc(n_valors, sizeof(char *)));
    if (!entrades)
    {
        MostraErrorSenseMemoria();
        return 1;
    }
    *llista = entrades;

    if (!(flags & 1))
    {
        for (uint32_t i = 0; i < n_valors; i++)
        {
            entrades[i] = EntradaHeap(textos, numeros, i, amplada, decimals);
            if (!entrades[i])
            {
                MostraErrorSenseMemoria();
                return 1;
            }
            *n = i + 1;
        }
        return 0;
    }

    // One block: offsets first, pointers once the block no longer moves.
    char *bloc = nullptr;
    size_t ocupat = 0;
    size_t *inicis = static_cast<size_t *>(malloc(sizeof(size_t) * n_valors));
    uint32_t fets = 0;
    uint32_t resultat = 0;
    if (!inicis) resultat = 1;
    for (uint32_t i = 0; resultat == 0 && i < n_valors; i++)
    {
        char *entrada = EntradaHeap(textos, numeros, i, amplada, decimals);
        if (!entrada)
        {
            resultat = 1;
            break;
        }
        size_t longitud = strlen(entrada) + 1;
        // A failed realloc leaves `bloc` valid, so the entries already stored survive. Offsets are
        // needed because a successful one may move it: "ab" and "c" start at 0 and 3.
        char *nou = static_cast<char *>(realloc(bloc, ocupat + longitud));
        if (!nou)
        {
            free(entrada);
            resultat = 1;
            break;
        }
        bloc = nou;
        memcpy(bloc + ocupat, entrada, longitud);
        free(entrada);
        inicis[i] = ocupat;
        ocupat += longitud;
        fets = i + 1;
    }
    for (uint32_t i = 0; i < fets; i++)
        entrades[i] = bloc + inicis[i];
    if (fets == 0) free(bloc);
    free(inicis);
    *n = fets;
    if (resultat) MostraErrorSenseMemoria();
    return resultat;
}

// Clears the caller's pointers, so a second call does nothing.
void AlliberaSeleccio(char ***textos, double **numeros)
{
    if (numeros && *numeros)
    {
        AlliberaGlobal(*numeros);
        *numeros = nullptr;
    }
    if (textos && *textos)
    {
        // The first row pointer is the start of the cells, so it must be freed before the pointer
        // array that holds it.
        if ((*textos)[0]) AlliberaGlobal((*textos)[0]);
        AlliberaGlobal(*textos);
        *textos = nullptr;
    }
}
