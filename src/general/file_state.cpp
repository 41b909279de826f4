/*
 * Takes a file's signature with a single directory search, reports a failed search to the user,
 * and compares two signatures for the first difference. A caller keeps the result of
 * DonaEstatFitxer and later hands it with a fresh one to ComparaEstatsFitxer. The switch
 * SENSE_ESTAT_FITXERS short-circuits both functions. The handle budget is shared by every call: a
 * search that fails for want of handles tries to raise it and, if it grew, searches again.
 */
#include "general/file_state.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

uint8_t SENSE_ESTAT_FITXERS = 0;

namespace
{
const uint32_t PRESSUPOST_INICIAL = 20;
const size_t MIDA_INFORME = 460;

// Grows when SetHandleCount grants more than the present value, and goes back to its start in
// ReiniciaEstatFitxers.
uint32_t pressupost_handles = PRESSUPOST_INICIAL;

// Opens and closes the file at once so that the folder information is fresh.
void RefrescaFitxer(const char *cami)
{
    // The result does not matter: a file that cannot be opened is left for the search that follows
    // to report. The NomAPI temporary lives until the whole call ends, so its converted name stays
    // valid for CreateFile.
    HANDLE h = CreateFile(NomAPI(cami).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// The runtime's error number of a failed search: errno when the platform set it, else the
// number the runtime gives to the system's code.
int ErrorRuntimeCerca(int error_posix, DWORD error_sistema)
{
    // A nonzero errno wins over the system's code, which is consulted when errno stayed 0.
    if (error_posix) return KxNumeroErrorRuntime(error_posix);
    switch (error_sistema)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
        return KX_RTL_ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
        return KX_RTL_EMFILE;
    default:
        return KX_RTL_EIO;
    }
}

void AfegeixMissatge(char *informe, uint16_t numero)
{
    AfegeixCadenaLimitada(informe, DonaTextMissatge(numero).c_str(), MIDA_INFORME + 1);
}

void AfegeixError(char *informe, const char *prefix, int codi)
{
    std::string text = prefix + FormataMissatge(msg_general::Error_d, codi);
    AfegeixCadenaLimitada(informe, text.c_str(), MIDA_INFORME + 1);
}
} // namespace

// With tracking off it answers 1 but sets `existeix` to 0 and leaves the other fields untouched,
// so they must not be read without looking at `existeix`. A null `estat` gives 0 without a
// message.
int DonaEstatFitxer(const char *cami, ESTAT_FITXER *estat, int refresc)
{
    if (!estat) return 0;
    if (SENSE_ESTAT_FITXERS)
    {
        estat->existeix = 0;
        return 1;
    }
    if (!cami) cami = "";
    if (refresc >= 2 || (refresc == 1 && EsCamiXarxa(cami))) RefrescaFitxer(cami);

    for (;;)
    {
        DADES_CERCA_FITXER cerca;
        // Cleared first, so that a nonzero value afterwards belongs to this search and not to an
        // earlier call.
        errno = 0;
        int r = TrobaPrimerFitxer(cami, &cerca);
        // Both codes are saved before anything else runs, since closing the search, allocating or
        // showing a message may change them.
        int error_posix = errno;
        DWORD error_sistema = GetLastError();
        if (r == 0)
        {
            estat->existeix = 1;
            estat->atributs = cerca.atributs;
            estat->data_escriptura = cerca.data_darrera_escriptura;
            estat->mida = cerca.mida;
            TancaCercaFitxers(&cerca);
            return 1;
        }
        TancaCercaFitxers(&cerca);
        estat->existeix = 0;

        // Without memory for the report, the message is composed by MostraErrorFormat directly and
        // the function gives up.
        char *informe = static_cast<char *>(malloc(MIDA_INFORME + 1));
        if (!informe)
        {
            MostraErrorFormat("[%s]\n%s...(%s)", cami,
                              DonaTextMissatge(msg_general::Error_a_findfirst).c_str(),
                              DonaTextMissatge(msg_general::No_mem).c_str());
            return 0;
        }
        snprintf(informe, MIDA_INFORME + 1, "[%s]\n%s ", cami,
                 DonaTextMissatge(msg_general::Error_a_findfirst).c_str());

        int runtime = ErrorRuntimeCerca(error_posix, error_sistema);
        if (runtime == KX_RTL_EMFILE || runtime == KX_RTL_ENFILE)
        {
            // Asks for ten more than the budget. From 20 it asks for 30: if 30 is granted, the
            // budget becomes 30 and the search is repeated; if 20 comes back, nothing was gained
            // and the error is reported. Requiring growth keeps the loop from repeating without
            // progress.
            uint32_t disponibles = SetHandleCount(pressupost_handles + 10);
            char text[64];
            snprintf(text, sizeof text, "%lu handles available", static_cast<unsigned long>(disponibles));
            MostraInformacio(text);
            if (disponibles > pressupost_handles)
            {
                pressupost_handles = disponibles;
                free(informe);
                continue;
            }
            AfegeixMissatge(informe, msg_general::Too_many_open_files);
            AfegeixCadenaLimitada(informe, " ", MIDA_INFORME + 1);
            AfegeixMissatge(informe, msg_general::FILES_o_FILEHANDLES_massa_petit_);
        }
        else if (runtime == KX_RTL_ENOENT)
            AfegeixMissatge(informe, msg_general::Path_file_missing);
        else
            AfegeixError(informe, "", runtime);
        AfegeixCadenaLimitada(informe, " ", MIDA_INFORME + 1);
        // The failure is told a second time by its system code. With errno 0 and
        // ERROR_PATH_NOT_FOUND (3), the report holds the missing-path text from the runtime
        // number, then "DOS " and the error text with 3.
        if (error_sistema == ERROR_FILE_NOT_FOUND)
            AfegeixMissatge(informe, msg_general::Path_file_missing);
        else if (error_sistema == ERROR_NO_MORE_FILES)
            AfegeixMissatge(informe, msg_general::No_hi_ha_mes_fitxers);
        else
            AfegeixError(informe, "DOS ", static_cast<int>(error_sistema));
        MostraError(informe);
        free(informe);
        return 0;
    }
}

// Checks size, then date, then time, then attributes, and stops at the first difference: a file
// that changed in both size and date gives ESTAT_FITXER_MIDA. A missing signature or a file not
// found on either side counts as equal, so a deletion is not noticed here. Milliseconds are not
// compared.
int ComparaEstatsFitxer(const ESTAT_FITXER *a, const ESTAT_FITXER *b)
{
    if (SENSE_ESTAT_FITXERS || !a || !b) return ESTAT_FITXER_IGUAL;
    if (!a->existeix || !b->existeix) return ESTAT_FITXER_IGUAL;
    if (a->mida != b->mida) return ESTAT_FITXER_MIDA;
    const SYSTEMTIME &x = a->data_escriptura, &y = b->data_escriptura;
    if (x.wYear != y.wYear || x.wMonth != y.wMonth || x.wDay != y.wDay) return ESTAT_FITXER_DATA;
    if (x.wHour != y.wHour || x.wMinute != y.wMinute || x.wSecond != y.wSecond) return ESTAT_FITXER_HORA;
    if (a->atributs != b->atributs) return ESTAT_FITXER_ATRIBUTS;
    return ESTAT_FITXER_IGUAL;
}

uint32_t DonaPressupostHandles()
{
    return pressupost_handles;
}

void ReiniciaEstatFitxers()
{
    SENSE_ESTAT_FITXERS = 0;
    pressupost_handles = PRESSUPOST_INICIAL;
}
