/*
 * Releases and deep-copies the language slots of a text, treating a null slot as an absent
 * language.
 */
#include "dbf/multilingual_text.h"

#include "general/strings.h"

#include <cstdlib>
#include <cstring>

void AlliberaCadenaMultiidioma(CADENA_MULTIIDIOMA *cadena)
{
    if (!cadena) return;
    for (char *&t : cadena->text)
    {
        free(t);
        t = nullptr;
    }
}

int DuplicaCadenaMultiidioma(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA *font)
{
    if (!desti) return 0;
    // Copies are gathered in a local first, so a shortage halfway can free them and leave the
    // destination with four nulls.
    CADENA_MULTIIDIOMA copia = {};
    if (font)
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        {
            if (!font->text[i]) continue;
            copia.text[i] = strdup(font->text[i]);
            if (!copia.text[i])
            {
                AlliberaCadenaMultiidioma(&copia);
                *desti = copia;
                MostraSenseMemoria();
                return 1;
            }
        }
    *desti = copia;
    return 0;
}
