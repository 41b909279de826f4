/*
 * Hands its variadic arguments to FormataTextLlista as a va_list and returns the resulting text.
 */
#include "general/printf_text.h"

#include "general/message_boxes.h"

#include <cstdarg>

__attribute__((format(printf, 1, 2))) std::string FormataTextPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormataTextLlista(format, args);
    va_end(args);
    return s;
}
