/*
 * Looks up message texts by number with stb and passes them to MostraError, building those with a
 * filled-in part as a std::string first.
 */
#include "kxz/messages_kxz.h"

#include "general/message_boxes.h"
#include "general/messages.h"

#include <cstdio>

void MostraErrorKXZ(uint16_t n)
{
    MostraError(stb(0, n, 3));
}

std::string FormataMissatgeKXZ(uint16_t n, const char *text)
{
    const char *format = stb(0, n, 3);
    // This first call writes nothing and returns the length needed; a negative result, a
    // formatting error, gives an empty string.
    int mida = snprintf(nullptr, 0, format, text ? text : "");
    std::string s(mida > 0 ? static_cast<size_t>(mida) : 0, '\0');
    snprintf(s.data(), s.size() + 1, format, text ? text : "");
    return s;
}

void MostraErrorKXZText(uint16_t n, const char *text)
{
    MostraError(FormataMissatgeKXZ(n, text).c_str());
}

void MostraPaquetTruncatKXZ()
{
    std::string s = std::string(stb(0, 104, 3)) + "\n" + stb(1, 105, 3);
    MostraError(s.c_str());
}

void MostraErrorMinizipKXZ(const char *paquet, int error, const char *funcio)
{
    char cua[96];
    snprintf(cua, sizeof cua, "\n(error %d, minizip %s()", error, funcio);
    MostraError((FormataMissatgeKXZ(20, paquet) + cua).c_str());
}
