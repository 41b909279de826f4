/*
 * Formats each notice, writes it to standard error and keeps the newest ones for reading back. One
 * mutex guards both the list and the writing, so notices of several threads come out whole and in
 * the order kept.
 */
#include "win32/notices.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace
{
std::mutex g_mutex;
std::deque<std::string> g_avisos;
} // namespace

void KxAvisa(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copia;
    // Measuring uses up an argument list, so it works on a copy and leaves `args` for the writing.
    va_copy(copia, args);
    int n = vsnprintf(nullptr, 0, format, copia);
    va_end(copia);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is the string's own terminator, where vsnprintf puts its NUL.
    if (n > 0) vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    fputs(text.c_str(), stderr);
    fflush(stderr);
    g_avisos.push_back(std::move(text));
    if (g_avisos.size() > KX_MAXIM_AVISOS) g_avisos.pop_front();
}

std::vector<std::string> KxAvisosCapa()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::vector<std::string>(g_avisos.begin(), g_avisos.end());
}

void KxReiniciaAvisosCapa()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_avisos.clear();
}
