/*
 * Creates, resizes and frees arrays of heap-allocated names. The owner keeps the count and the
 * array pointer, and each function updates both so that they agree, even after a failure. Resizing
 * moves the name pointers into a new array without copying the texts, then resizes the parallel
 * array to match.
 */
#include "docrel/category_lists.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const char NOM_CATEGORIA_NODATA[] = "NODATA";

namespace
{
const char MODUL[] = "catgoria";

// Slots to allocate: 3 names still get 256, while 300 names get 300.
size_t SlotsPer(int32_t n)
{
    return static_cast<size_t>(std::max<int32_t>(MIN_SLOTS_LLISTA_CATEGORIES, n));
}

void AlliberaNoms(char **llista, int32_t des_de, int32_t fins)
{
    for (int32_t i = fins - 1; i >= des_de; i--)
    {
        free(llista[i]);
        llista[i] = nullptr;
    }
}
} // namespace

char **CreaLlistaCategories(int32_t *n)
{
    char **llista = static_cast<char **>(calloc(SlotsPer(*n), sizeof(char *)));
    if (!llista)
    {
        *n = 0;
        MostraSenseMemoria();
    }
    return llista;
}

void AlliberaLlistaCategories(int32_t *n, char ***llista, void **paralel)
{
    if (*llista)
    {
        // The count itself drives the loop, so it always tells how many names are still to be
        // freed.
        for (; *n > 0; (*n)--)
        {
            free((*llista)[*n - 1]);
            (*llista)[*n - 1] = nullptr;
        }
        free(*llista);
        *llista = nullptr;
    }
    *n = 0;
    if (paralel && *paralel)
    {
        free(*paralel);
        *paralel = nullptr;
    }
}

// A null text is stored as an empty string, so a null slot after the call means memory ran out.
int DuplicaNomCategoria(char **slot, const char *text)
{
    *slot = strdup(text ? text : "");
    if (*slot) return 0;
    MostraSenseMemoria();
    return 1;
}

char **CanviaMidaLlistaCategories(char ***llista, int32_t *n, const int32_t *n_nou, void **paralel,
                                  uint8_t opcio_nodata, int32_t index_nodata)
{
    int32_t nou = *n_nou < 0 ? 0 : *n_nou;
    // With the same count nothing is touched, neither the place of the no-data name nor the
    // parallel array.
    if (nou == *n) return *llista;
    if (nou == 0)
    {
        AlliberaLlistaCategories(n, llista, paralel);
        return nullptr;
    }
    if (opcio_nodata && (index_nodata >= nou || index_nodata < 0))
    {
        ErrorIntern(__LINE__, MODUL);
        index_nodata = nou - 1;
    }
    int32_t per_crear = nou;
    char **nova = static_cast<char **>(calloc(SlotsPer(per_crear), sizeof(char *)));
    if (!nova)
    {
        AlliberaLlistaCategories(n, llista, paralel);
        MostraSenseMemoria();
        return nullptr;
    }
    int32_t vell = *llista ? *n : 0;
    if (nou < vell)
    {
        // The first `nou` names now belong to the new array, so just the rest are freed.
        std::copy(*llista, *llista + nou, nova);
        AlliberaNoms(*llista, nou, vell);
    }
    else
    {
        if (vell > 0) std::copy(*llista, *llista + vell, nova);
        if (opcio_nodata)
        {
            if (vell == 0)
            {
                if (DuplicaNomCategoria(&nova[index_nodata], NOM_CATEGORIA_NODATA) != 0)
                {
                    free(nova);
                    AlliberaLlistaCategories(n, llista, paralel);
                    return nullptr;
                }
            }
            else if (index_nodata != vell - 1)
            {
                // The no-data name of the old list is its last one; when it is already where it
                // belongs it stays there.
                free(nova[index_nodata]);
                // Growing 3 names to 5 with index 4 moves slot 2 to slot 4 and leaves slots 2 and
                // 3 null.
                nova[index_nodata] = nova[vell - 1];
                nova[vell - 1] = nullptr;
            }
        }
    }
    // Frees the old array alone, because its names live on in the new one.
    free(*llista);
    *llista = nova;
    if (paralel)
    {
        // Four bytes per name. Items added by growing hold no defined value until the owner fills
        // them.
        void *p = realloc(*paralel, static_cast<size_t>(nou) * 4);
        if (!p)
        {
            // The list already has its new size while *n still holds the old one, so the release
            // needs the new count. A failed realloc leaves the old block alive, and it is freed
            // apart.
            int32_t n_llista = nou;
            AlliberaLlistaCategories(&n_llista, llista, nullptr);
            free(*paralel);
            *paralel = nullptr;
            *n = 0;
            MostraSenseMemoria();
            return nullptr;
        }
        *paralel = p;
    }
    *n = nou;
    return *llista;
}
