/*
 * Frees, copies and compares records of four separately allocated texts, where a null slot means
 * no text. The copy is built aside and handed over only when complete, with the freeing routine
 * undoing a partial one.
 */
#include "general/multilingual_text.h"

#include "general/message_boxes.h"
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
    if (!desti || !font) return 0;
    CADENA_MULTIIDIOMA copia = {};
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
    {
        if (!font->text[i]) continue;
        copia.text[i] = strdup(font->text[i]);
        if (!copia.text[i])
        {
            // This also nulls the slots of copia, so the assignment below clears the destination;
            // pointers it held are overwritten, not freed.
            AlliberaCadenaMultiidioma(&copia);
            *desti = copia;
            MostraSenseMemoria();
            return 1;
        }
    }
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (copia.text[i]) desti->text[i] = copia.text[i];
    return 0;
}

int ComparaCadenaMultiidioma(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
    {
        const char *ta = a->text[i], *tb = b->text[i];
        if (!ta && !tb) continue;
        // A null slot and an empty text count as different.
        if (!ta || !tb || strcmp(ta, tb) != 0) return 1;
    }
    return 0;
}
