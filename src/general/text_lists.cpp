/*
 * Walks and edits double-NUL lists and manages heap arrays of text pointers. The list routines
 * step with strlen plus one until they meet the empty text, which therefore cannot be an element.
 * Arrays differ in who owns the texts: token arrays hold pieces of one heap copy, while the arrays
 * given to BuidaVectorCadenes and OrdenaCadenesSenseRepetir own each text, so each kind has its
 * own release function.
 */
#include "general/text_lists.h"

#include "general/message_boxes.h"
#include "general/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

char *FiLlistaDobleNul(const char *llista)
{
    const char *p = llista;
    while (*p)
        p += strlen(p) + 1;
    return (char *)p;
}

size_t DonaMidaLlistaDobleNul(const char *llista)
{
    // The end pointer stands on the closing NUL: "ab\0c\0\0" ends at offset 5 and takes 6 bytes.
    size_t mida = (size_t)(FiLlistaDobleNul(llista) - llista) + 1;
    // An empty list is still two NUL bytes.
    return mida < 2 ? 2 : mida;
}

int ComptaLlistaDobleNul(const char *llista)
{
    int n = 0;
    for (const char *p = llista; *p; p += strlen(p) + 1)
        n++;
    return n;
}

char *DonaElementLlistaDobleNul(const char *llista, int n)
{
    const char *p = llista;
    // Past the end this stops at the closing empty text, so the result is never null.
    for (int i = 0; i < n && *p; i++)
        p += strlen(p) + 1;
    return (char *)p;
}

char *DuplicaLlistaDobleNul(const char *llista)
{
    size_t mida = DonaMidaLlistaDobleNul(llista);
    char *copia = (char *)malloc(mida);
    if (!copia)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // An empty list may be given as a single NUL: the copy always ends in two.
    size_t util = (size_t)(FiLlistaDobleNul(llista) - llista);
    memcpy(copia, llista, util);
    memset(copia + util, 0, mida - util);
    return copia;
}

char **DonaVectorLlistaDobleNul(int *n, const char *llista)
{
    if (n) *n = 0;
    if (!llista || !*llista) return nullptr;
    int compte = ComptaLlistaDobleNul(llista);
    char **vector = (char **)malloc((size_t)compte * sizeof(char *));
    if (!vector)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    const char *p = llista;
    for (int i = 0; i < compte; i++, p += strlen(p) + 1)
        vector[i] = (char *)p;
    if (n) *n = compte;
    return vector;
}

int ParteixALlistaDobleNul(char *text, char separador)
{
    // Measured first, because the loop puts NULs inside the text.
    size_t llargada = strlen(text);
    int peces = 1;
    for (size_t i = 0; i < llargada; i++)
        if (text[i] == separador)
        {
            text[i] = '\0';
            peces++;
        }
    text[llargada + 1] = '\0';
    return peces;
}

int UneixLlistaDobleNul(char *llista, char separador)
{
    if (!*llista) return 0;
    int n = 1;
    char *p = llista + strlen(llista);
    // `p` stands on a text's NUL; a character right after it means another text follows.
    while (p[1])
    {
        *p = separador;
        n++;
        p += strlen(p);
    }
    return n;
}

char *RecorreLlistaDobleNul(char *llista, void (*funcio)(char *text))
{
    // The step measures the text after `funcio` has run, so `funcio` must keep its length.
    for (char *p = llista; *p; p += strlen(p) + 1)
        funcio(p);
    return llista;
}

char **ParteixEnTokens(int *n, const char *text, const char *delimitadors)
{
    if (n) *n = 0;
    if (!text || !delimitadors) return nullptr;
    // The number of tokens expected: "a,,b" expects 3, but strtok_r skips the empty one and gives
    // 2, so the split is refused below.
    int compte = ComptaSubcadena(text, delimitadors) + 1;
    char **vector = (char **)malloc((size_t)compte * sizeof(char *));
    if (!vector) return nullptr;
    char *copia = strdup(text);
    if (!copia)
    {
        free(vector);
        return nullptr;
    }
    vector[0] = copia;
    if (compte > 1)
    {
        char *estat = nullptr;
        char *token = strtok_r(copia, delimitadors, &estat);
        // The first token must be the copy itself: a leading delimiter means an empty token.
        bool complet = token == copia;
        for (int i = 1; complet && i < compte; i++)
        {
            vector[i] = strtok_r(nullptr, delimitadors, &estat);
            complet = vector[i] != nullptr;
        }
        if (!complet)
        {
            free(copia);
            free(vector);
            return nullptr;
        }
    }
    if (n) *n = compte;
    return vector;
}

void BuidaVectorCadenes(char ***vector, int *n)
{
    if (!vector || !*vector) return;
    for (int i = 0; n && i < *n; i++)
        free((*vector)[i]);
    free(*vector);
    *vector = nullptr;
    if (n) *n = 0;
}

void BuidaVectorTokens(char ***vector, int *n)
{
    if (!vector || !*vector) return;
    // The other elements point inside this block and must not be freed one by one.
    free((*vector)[0]);
    free(*vector);
    *vector = nullptr;
    if (n) *n = 0;
}

int OrdenaCadenesSenseRepetir(char ***vector, int *n)
{
    if (!vector || !*vector || !n || *n < 2) return 1;
    char **v = *vector;
    // Sorting brings equal texts together, which the loop below relies on.
    std::sort(v, v + *n, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    int queden = 0;
    // The last of each equal run is kept and moved down: "a", "a", "b" leaves 2. `queden` never
    // passes `i`, so no unread pointer is overwritten.
    for (int i = 0; i < *n; i++)
    {
        if (i + 1 < *n && strcmp(v[i], v[i + 1]) == 0)
            free(v[i]);
        else
            v[queden++] = v[i];
    }
    if (queden == *n) return 1;
    // At least one text remains, so the size asked for is never 0.
    char **nou = (char **)realloc(v, (size_t)queden * sizeof(char *));
    if (!nou)
    {
        // The kept texts stay usable in the old array.
        *n = queden;
        MostraSenseMemoria();
        return 0;
    }
    *vector = nou;
    *n = queden;
    return 1;
}
