/*
 * Collects characters with getc until a line feed or the stream's end.
 */
#include "general/text_lines.h"

bool LlegeixLiniaSencera(FILE *f, std::string *linia)
{
    linia->clear();
    int c;
    while ((c = getc(f)) != EOF)
    {
        linia->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !linia->empty();
}
