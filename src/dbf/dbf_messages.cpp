#include "dbf/dbf_messages.h"

#include "general/message_boxes.h"
#include "general/messages.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint16_t MSG_SENSE_MEMORIA_BYTES = 256; // No_mem_I64u_bytes
constexpr uint16_t MSG_ERROR_INCONTROLAT = 486;   // Error_incontrolat_linia_ld_modul_s
} // namespace

HWND PropietariMissatgesDBF()
{
    return FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow();
}

void MostraErrorAmbTextDBF(uint16_t numero, const char *s)
{
    std::string format = stb(0, numero, 3);
    std::vector<char> text(format.size() + strlen(s) + 1);
    snprintf(text.data(), text.size(), format.c_str(), s);
    MostraError(text.data());
}

// The message carries a Windows-only size format; it is printed portably.
void MostraSenseMemoriaBytesDBF(uint64_t bytes)
{
    std::string format = stb(0, MSG_SENSE_MEMORIA_BYTES, 3);
    size_t p = format.find("%I64u");
    if (p != std::string::npos) format.replace(p, 5, "%" PRIu64);
    char text[1024];
    snprintf(text, sizeof text, format.c_str(), bytes);
    MostraError(text);
}

void MostraErrorInternDBF(long linia, const char *modul)
{
    char text[512];
    snprintf(text, sizeof text, stb(0, MSG_ERROR_INCONTROLAT, 3), linia, modul);
    MostraError(text);
}
