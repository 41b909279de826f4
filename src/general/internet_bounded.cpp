/*
 * Fetches a web document whole into memory under a byte and time limit, then writes it to a new
 * temporary file. CopiaTemporalURLLimitada checks the scheme and calls DescarregaCos, which loads
 * the function table before using it and opens a session of its own for the one request. The file
 * is created only once the complete body is held, so a failed download leaves no file to remove.
 * Each failure is shown where it is found, so callers only test for null.
 */
#include "general/internet_bounded.h"

#include "general/file_system.h"
#include "general/internet.h"
#include "general/internet_transfer.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const uint32_t MIDA_BLOC_URL_LIMITADA = 65536u;

bool ComencaPer(const char *text, const char *prefix)
{
    size_t n = strlen(prefix);
    return strlen(text) >= n && KxIgualsSenseCas1252(std::string(text, n), prefix);
}

// The body of an http or https answer, within the limits. False after the message.
bool DescarregaCos(const char *url, uint32_t mida_maxima, uint32_t temps_maxim_ms, std::string &cos)
{
    // The loader has already shown its own box, so no second message is added.
    if (CarregaBibliotequesInternet() != 0) return false;
    HINTERNET sessio =
        FuncionsInternet.InternetOpenA(AGENT_INTERNET, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!sessio)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, url);
        return false;
    }
    static const DWORD kTemps[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                                   INTERNET_OPTION_SEND_TIMEOUT};
    // Set on the session before the URL is opened, because connecting and waiting for the answer
    // already take place inside InternetOpenUrlA.
    for (DWORD o : kTemps)
    {
        DWORD valor = temps_maxim_ms;
        FuncionsInternet.InternetSetOptionA(sessio, o, &valor, sizeof valor);
    }
    bool ok = false;
    bool massa_gran = false;
    HINTERNET peticio = FuncionsInternet.InternetOpenUrlA(
        sessio, url, nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    DWORD estat = 0, n = sizeof estat;
    // HTTP_QUERY_FLAG_NUMBER makes the status arrive as a DWORD instead of text. Another status,
    // such as 404, leaves ok false and ends in the general message.
    if (peticio &&
        FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &estat, &n,
                                        nullptr) &&
        estat == 200)
    {
        // The time-outs above limit single waits, so a server sending slowly but steadily would
        // pass them; this deadline covers the body as a whole. It is checked between reads and
        // does not interrupt one.
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(temps_maxim_ms);
        std::string bloc(MIDA_BLOC_URL_LIMITADA, '\0');
        for (;;)
        {
            DWORD llegits = 0;
            if (!FuncionsInternet.InternetReadFile(peticio, bloc.data(), MIDA_BLOC_URL_LIMITADA, &llegits))
                break;
            // A successful read of zero bytes marks the end of the body and is the only way to
            // success; an empty body therefore counts as a good one.
            if (llegits == 0)
            {
                ok = true;
                break;
            }
            // Tested before appending, so cos never exceeds the limit. With a limit of 100000, a
            // block of 65536 followed by 34464 is accepted, while 34465 is refused.
            if (cos.size() + llegits > mida_maxima)
            {
                massa_gran = true;
                break;
            }
            cos.append(bloc.data(), llegits);
            if (std::chrono::steady_clock::now() > limit) break;
        }
    }
    if (peticio) FuncionsInternet.InternetCloseHandle(peticio);
    FuncionsInternet.InternetCloseHandle(sessio);
    // An oversized body also leaves ok false, so it is tested first to get its own message.
    if (massa_gran)
        MostraErrorMissatge(msg_general::Document_s_supera_mida_s, url, std::to_string(mida_maxima).c_str());
    else if (!ok)
        MostraErrorMissatge(msg_general::No_puc_obrir_s, url);
    return ok;
}
} // namespace

bool EsAdrecaHttpOHttps(const char *nom)
{
    return nom && (ComencaPer(nom, "http://") || ComencaPer(nom, "https://"));
}

char *CopiaTemporalURLLimitada(const char *url, const char *prefix, const char *extensio,
                               uint32_t mida_maxima, uint32_t temps_maxim_ms)
{
    if (!EsAdrecaHttpOHttps(url))
    {
        MostraErrorMissatge(msg_general::Adreca_s_no_http_https, url ? url : "");
        return nullptr;
    }
    std::string cos;
    if (!DescarregaCos(url, mida_maxima, temps_maxim_ms, cos)) return nullptr;
    char *temporal = CreaNomFitxerTemporal(prefix, extensio);
    FILE *f = temporal ? ObreFitxer(temporal, "wb") : nullptr;
    bool ok = f && (cos.empty() || fwrite(cos.data(), 1, cos.size(), f) == cos.size());
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts as much as that of fwrite.
    if (f && fclose(f) != 0) ok = false;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, url);
        if (temporal)
        {
            // A name may exist without its file when opening failed, hence the test before
            // deleting. The name itself is freed in either case.
            if (ComprovaAccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
            free(temporal);
        }
        return nullptr;
    }
    return temporal;
}
