/*
 * Downloads a URL into a file, or only counts its bytes, and turns a document name into a local
 * file. A download passes the online check, takes the process-wide WinInet session, opens a
 * request and hands it to the answer reader, which looks at headers, status and date before the
 * body goes into a substitute file. Session, flags and online mark outlive the call; the request
 * does not. The byte count weighs in the final result beside the code returned. A local copy is
 * released together with the original name, which decides whether a file is deleted.
 */
#include "general/internet_transfer.h"

#include "general/byte_moves.h"
#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "win32/files.h"
#include "win32/windows.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The shared handle, guarded by the layer's guard.
HINTERNET g_handle = nullptr;
// Flags given to InternetOpen for the handle now open; a call that wants others has to close it
// and open a new one.
DWORD g_flags_handle = 0;
// Set by the first successful check and cleared only by ReiniciaTransferenciaURL, so a later loss
// of the network shows up as a failed request.
bool g_en_linia = false;

// Shows `text` unless the options ask for silence.
void Mostra(const char *text, int opcions)
{
    if (!(opcions & INTERNET_OPCIO_SILENCI)) MostraError(text);
}

// Reports the last internet failure of this thread for `operacio`.
void Informa(const char *operacio, const char *url, int opcions)
{
    // The text comes from the thread's last error, so this must run right after the failure and on
    // the same thread. `treball` is scratch space; only `text` is shown.
    char text[MIDA_MISSATGE_INTERNET], treball[MIDA_MISSATGE_INTERNET];
    DonaTextErrorInternet(operacio, url, text, treball, sizeof text);
    Mostra(text, opcions);
}

void InformaMissatge(uint16_t numero, const char *argument, int opcions)
{
    if (!(opcions & INTERNET_OPCIO_SILENCI)) MostraErrorMissatge(numero, argument);
}

// "file:" URLs name local files; the scheme is ASCII without regard to case.
bool EsURLFitxer(const char *text)
{
    return ComparaInsensibleN(text, "file:", 5) == 0;
}

// LlegeixDatesFitxerUTC answers 0 for success. The time is kept in UTC because the server's
// Last-Modified is in GMT. After false, `temps` must not be used.
bool LlegeixTempsLocal(const char *fitxer, SYSTEMTIME *temps)
{
    FILETIME escriptura;
    if (LlegeixDatesFitxerUTC(fitxer, nullptr, &escriptura, nullptr) != 0) return false;
    return FileTimeToSystemTime(&escriptura, temps) != 0;
}

// Only the last-write time changes. Stamping the server's time instead of the download's lets a
// later INTERNET_OPCIO_MANTE_COPIA_LOCAL call compare like with like.
void PosaTempsServidor(const char *fitxer, const SYSTEMTIME *temps)
{
    FILETIME ft;
    if (SystemTimeToFileTime(temps, &ft)) CanviaDatesFitxerUTC(fitxer, nullptr, &ft, nullptr);
}

// Closes the shared handle; false when the close failed.
bool TancaHandleCompartit()
{
    // Handle and flags are forgotten even when the close fails, so the next HandleCompartit opens
    // a new session. With nothing open the answer is true.
    bool ok = true;
    if (g_handle) ok = FuncionsInternet.InternetCloseHandle(g_handle) != 0;
    g_handle = nullptr;
    g_flags_handle = 0;
    return ok;
}

// The online check, made until it has succeeded once.
bool ComprovaEnLinia(const char *url, int opcions)
{
    // The guard is held through the whole check, so threads that start together wait for one
    // attempt and then find the mark set.
    EntraGuardaInternet();
    if (g_en_linia)
    {
        SurtGuardaInternet();
        return true;
    }
    if (NoPucAnarEnLinia(url))
    {
        SurtGuardaInternet();
        return false;
    }
    // InternetAttemptConnect returns ERROR_SUCCESS (0) when it succeeds, the reverse of the
    // WinInet calls that return a BOOL. A failure is not remembered, so the next download tries
    // again.
    if (FuncionsInternet.InternetAttemptConnect(0) != 0)
    {
        SurtGuardaInternet();
        Informa("InternetAttemptConnect", url, opcions);
        return false;
    }
    g_en_linia = true;
    SurtGuardaInternet();
    return true;
}

// The shared handle opened with the flags wanted; null after the failure's report.
HINTERNET HandleCompartit(const char *url, DWORD flags, int opcions)
{
    EntraGuardaInternet();
    if (g_handle && g_flags_handle != flags && !TancaHandleCompartit())
    {
        // The guard is left during the report so that other threads need not wait for it. One of
        // them may open a session meanwhile, hence the new test of g_handle below.
        SurtGuardaInternet();
        Informa("CloseHandle", url, opcions);
        EntraGuardaInternet();
    }
    if (!g_handle)
    {
        g_handle = FuncionsInternet.InternetOpenA(AGENT_INTERNET, INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                                  nullptr, flags);
        if (!g_handle)
        {
            SurtGuardaInternet();
            Informa("InternetOpen", url, opcions);
            return nullptr;
        }
        g_flags_handle = flags;
    }
    // The session stays the process's property: callers close the requests they open on it, not
    // the session itself.
    HINTERNET h = g_handle;
    SurtGuardaInternet();
    return h;
}

// The body of an open request into `fitxer` (or only counted); 0 done, else 6 after its report.
int LlegeixCos(HINTERNET peticio, const char *fitxer, const SYSTEMTIME *temps_servidor, bool hi_ha_temps,
               int opcions, int maneres, uint32_t *rebuts)
{
    DWORD longitud = 0, n = sizeof longitud;
    // The buffer shrinks to the announced length when that is below 1 MiB: a body of 5000 bytes is
    // read through 5000 bytes, one of 3 MiB or of unknown length through 1048576.
    DWORD mida = MIDA_BUFFER_DESCARREGA;
    if (FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                        &longitud, &n, nullptr) &&
        longitud < MIDA_BUFFER_DESCARREGA)
        mida = longitud;
    char *buffer = static_cast<char *>(malloc(static_cast<size_t>(mida) + 1));
    if (!buffer)
    {
        if (!(opcions & INTERNET_OPCIO_SILENCI)) MostraErrorMissatge(msg_general::No_mem);
        return 6;
    }
    // The body is written beside the file and takes its place once complete.
    SUBSTITUCIO_FITXER s;
    FILE *f = nullptr;
    bool existia = false;
    if (fitxer)
    {
        // Asked before the substitution is confirmed, since afterwards the name exists in either
        // case and the rule for empty answers needs the earlier state.
        existia = ComprovaAccesFitxer(fitxer, 0) == 0;
        // Opened for reading too because TreuNulFinalXML reads the body back, and in binary so
        // that positions equal byte counts.
        f = ObreSubstitucioFitxer(&s, fitxer, "w+b");
        if (!f)
        {
            InformaMissatge(msg_general::No_puc_crear_s, fitxer, opcions);
            free(buffer);
            return 6;
        }
    }
    // Common exit for failures inside the loop: the partial substitute is dropped and a file
    // already under the final name stays as it was.
    auto abandona = [&]()
    {
        DescartaSubstitucioFitxer(&s);
        free(buffer);
        return 6;
    };
    DWORD llegits = 0;
    do
    {
        // WinInet marks the end of the body by a successful read of 0 bytes. A read shorter than
        // the buffer is not the end, so the loop goes on until that zero.
        if (!FuncionsInternet.InternetReadFile(peticio, buffer, mida, &llegits))
        {
            Informa("InternetReadFile", nullptr, opcions);
            return abandona();
        }
        if (f && llegits > 0 && fwrite(buffer, 1, llegits, f) != llegits)
        {
            InformaMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer, opcions);
            return abandona();
        }
        *rebuts += llegits;
    } while (llegits > 0);
    free(buffer);
    if (!f) return 0;
    if ((maneres & REP_RESPOSTA_TREU_NUL_XML) && !(opcions & INTERNET_OPCIO_MANTE_NUL_XML))
        TreuNulFinalXML(f, 1);
    // fwrite may only have filled the stream's buffer, so a full disc can first show up in this
    // flush. It has to come before the substitution is confirmed.
    if (fflush(f) != 0 || ferror(f))
    {
        DescartaSubstitucioFitxer(&s);
        InformaMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer, opcions);
        return 6;
    }
    // An empty answer never takes the place of an existing copy.
    if (*rebuts == 0 && existia && !(maneres & REP_RESPOSTA_BUIDA_SUBSTITUEIX))
    {
        // The 0 returned here does not hide the empty answer from DescarregaURL, which sees
        // `rebuts` still at 0 and answers 1.
        DescartaSubstitucioFitxer(&s);
        return 0;
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        InformaMissatge(msg_general::No_puc_crear_s, fitxer, opcions);
        return 6;
    }
    // Done last because the stamp is set through the final name, which holds the new body only
    // after the confirmation.
    if (hi_ha_temps) PosaTempsServidor(fitxer, temps_servidor);
    return 0;
}

// The extra headers ended by a line end.
bool PreparaCapcaleres(const char *capcaleres, std::string &preparades)
{
    // "A: b" gains a CR LF, a text already ending in LF is left alone, and null gives false so
    // that the caller passes no headers at all.
    if (!capcaleres) return false;
    preparades = capcaleres;
    if (preparades.empty() || preparades.back() != '\n') preparades += "\r\n";
    return true;
}
} // namespace

int RepRespostaInternet(HINTERNET peticio, const char *fitxer, char **capcaleres_sortida, const char *url,
                        int opcions, int maneres, uint32_t *rebuts)
{
    if (capcaleres_sortida)
    {
        DWORD n = 0;
        // Called without a buffer, this fails by design and leaves the bytes needed in `n`, so its
        // result is not looked at.
        FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &n, nullptr);
        char *text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        // Without memory the transfer goes on and the caller's pointer stays null, as both callers
        // set it before. Once handed over, the text is the caller's to free, even when a later
        // step returns 4 or 6.
        if (text)
        {
            if (!FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_RAW_HEADERS_CRLF, text, &n, nullptr))
            {
                Informa("HttpQueryInfo", url, opcions);
                free(text);
                return 6;
            }
            text[n] = '\0';
            *capcaleres_sortida = text;
        }
    }
    DWORD estat = 0, n = sizeof estat;
    if (!FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &estat, &n,
                                         nullptr))
    {
        Informa("HttpQueryInfo", url, opcions);
        return 6;
    }
    // Only 200 goes on to the body; other codes, among them successes such as 204, count as
    // refusals and leave `fitxer` untouched.
    if (estat != 200)
    {
        char text_estat[MIDA_MISSATGE_INTERNET];
        // The previous query overwrote `n` with the size of its own answer, so it must be set
        // again to the room available.
        n = sizeof text_estat;
        if (!FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_STATUS_TEXT, text_estat, &n, nullptr))
        {
            Informa("HttpQueryInfo", url, opcions);
            return 6;
        }
        char text[MIDA_MISSATGE_INTERNET];
        std::string complet = DonaTextMissatge(msg_general::Error_comunicacions_Internet) + " " +
                              std::to_string(estat) + ": " + text_estat;
        Mostra(CopiaCadenaLimitada(text, complet.c_str(), sizeof text), opcions);
        return 4;
    }
    SYSTEMTIME servidor;
    // The cleared year serves as the mark for no date: hi_ha_temps needs both a successful query
    // and a year other than 0.
    memset(&servidor, 0, sizeof servidor);
    n = sizeof servidor;
    bool hi_ha_temps =
        FuncionsInternet.HttpQueryInfoA(peticio, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME,
                                        &servidor, &n, nullptr) &&
        servidor.wYear != 0;
    SYSTEMTIME local;
    // The order matters: `servidor` counts only with hi_ha_temps, and `local` is filled by
    // LlegeixTempsLocal just before the comparison. Mode 4 asks for read access.
    if ((opcions & INTERNET_OPCIO_MANTE_COPIA_LOCAL) && fitxer && hi_ha_temps &&
        ComprovaAccesFitxer(fitxer, 4) == 0 && LlegeixTempsLocal(fitxer, &local) &&
        ComparaSystemTimeTolerantHora(&local, &servidor) >= 0)
    {
        // The kept file's size stands for the bytes received, so DescarregaURL answers 0 for a
        // copy with content and 1 for an empty one.
        int32_t mida = DonaMidaFitxer(fitxer);
        *rebuts = mida > 0 ? static_cast<uint32_t>(mida) : 0;
        return 0;
    }
    return LlegeixCos(peticio, fitxer, &servidor, hi_ha_temps, opcions, maneres, rebuts);
}

int DescarregaURL(const char *fitxer, char **capcaleres_sortida, const char *url, const char *capcaleres,
                  DWORD flags_obertura, ESPERA_DESCARREGA *, DWORD temps_ms, int opcions)
{
    int r = CarregaBibliotequesInternet();
    if (r != 0) return r;
    // The closing form needs the libraries loaded, hence its place after the loader. A failed
    // close is reported but still answers 0.
    if (!fitxer && !capcaleres_sortida && !url && flags_obertura == 0)
    {
        EntraGuardaInternet();
        bool ok = TancaHandleCompartit();
        SurtGuardaInternet();
        if (!ok) Informa("CloseHandle", nullptr, opcions);
        return 0;
    }
    if (capcaleres_sortida) *capcaleres_sortida = nullptr;
    int resultat = 6;
    uint32_t rebuts = 0;
    HINTERNET peticio = nullptr;
    HCURSOR anterior = nullptr;
    bool cursor = false;
    if (ComprovaEnLinia(url, opcions))
    {
        anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        cursor = true;
        HINTERNET sessio = HandleCompartit(url, 0, opcions);
        if (sessio)
        {
            // The time-outs are set on the shared session and stay there: after a call with
            // 300000, one with 0 still runs with five minutes. A refused option is reported and
            // the transfer goes on.
            if (temps_ms != 0)
            {
                static const DWORD kOpcions[] = {INTERNET_OPTION_CONNECT_TIMEOUT,
                                                 INTERNET_OPTION_RECEIVE_TIMEOUT,
                                                 INTERNET_OPTION_SEND_TIMEOUT};
                for (DWORD o : kOpcions)
                {
                    DWORD valor = temps_ms;
                    if (!FuncionsInternet.InternetSetOptionA(sessio, o, &valor, sizeof valor))
                        Informa("InternetSetOption", url, opcions);
                }
            }
            std::string preparades;
            bool amb_capcaleres = PreparaCapcaleres(capcaleres, preparades);
            // A header length of -1 tells WinInet to measure the zero-terminated text itself.
            peticio = CridaInternetOpenUrl(sessio, url, amb_capcaleres ? preparades.c_str() : nullptr,
                                           static_cast<DWORD>(-1), flags_obertura, 0);
            if (!peticio)
            {
                // Also a failed certificate or revocation check: the server is not trusted.
                Informa(nullptr, url, opcions);
                resultat = 4;
            }
            else
                resultat = RepRespostaInternet(peticio, fitxer, capcaleres_sortida, url, opcions,
                                               REP_RESPOSTA_TREU_NUL_XML, &rebuts);
        }
    }
    if (cursor) SetCursor(anterior);
    if (peticio && !FuncionsInternet.InternetCloseHandle(peticio))
        Informa("InternetCloseHandle", url, opcions);
    // An empty count overrides the earlier code: a refused status (4) or a failed open (4) leaves
    // `rebuts` at 0 and is answered 1.
    if (rebuts == 0) resultat = 1;
    return resultat;
}

void TreuNulFinalXML(FILE *f, int flags)
{
    if (!f || !(flags & 1)) return;
    int32_t longitud = DonaMidaFitxerObert(f);
    // The seek also satisfies the C rule that a stream just written must be repositioned before it
    // is read.
    if (longitud <= 0 || fseek(f, longitud - 1, SEEK_SET) != 0 || fgetc(f) != 0) return;
    if (fseek(f, 0, SEEK_SET) != 0) return;
    int32_t pos = 0;
    int c;
    while ((c = fgetc(f)) != EOF && (c == 0 || c == '\n' || c == '\r' || c == '\t'))
        ++pos;
    // `pos` leading bytes are skipped and `c` is the first other one. For "<?xml a" plus NUL the
    // length is 8 and 8 - 0 - 1 = 7 passes; with one byte less, 6 stops here.
    if (c == EOF || longitud - pos - 1 <= 6) return;
    char inici[5];
    inici[0] = static_cast<char>(c);
    if (fread(inici + 1, 1, 4, f) != 4) return;
    if (ComparaInsensibleN(inici, "<?xml", 5) != 0) return;
    CanviaMidaFitxerObert(f, longitud - 1);
}

char *DonaCopiaLocalURL(const char *nom, const char *nom_base, const char *carpeta_temporal)
{
    if (!nom) return nullptr;
    bool es_fitxer = EsURLFitxer(nom);
    // A plain name comes back as the caller's own pointer, not a copy, and AlliberaCopiaLocalURL
    // recognises it by that identity.
    if (EsURL(nom, true) == 0 && !es_fitxer) return const_cast<char *>(nom);
    if (es_fitxer)
    {
        const char *p = nom + 5;
        while (*p == '/')
            ++p;
        if (!*p) return nullptr;
        // "C:/x" is a drive path; anything else names a host, which gives a UNC path.
        std::string cami = p;
        for (char &c : cami)
            if (c == '/') c = '\\';
        if (p[1] != ':') cami = "\\\\" + cami;
        char *r = strdup(cami.c_str());
        if (!r) MostraSenseMemoria();
        return r;
    }
    char *unic = CreaNomFitxerUnic(carpeta_temporal, nom_base ? nom_base : "", nullptr, 35, 1);
    if (!unic)
    {
        MostraErrorMissatge(msg_general::Directori_tmp_s_no_va_Ple_Protegit, carpeta_temporal);
        return nullptr;
    }
    if (DescarregaURL(unic, nullptr, nom, nullptr, 0, nullptr, TEMPS_ESPERA_INTERNET_DEFECTE, 0) == 0)
        return unic;
    // An empty answer leaves an empty file, which is no copy.
    if (ComprovaAccesFitxer(unic, 0) == 0) EsborraFitxer(unic);
    free(unic);
    return nullptr;
}

void AlliberaCopiaLocalURL(char *retornat, const char *donat)
{
    // `donat` must be the very pointer given to DonaCopiaLocalURL, since a plain name is told by
    // comparing addresses, not texts.
    if (!retornat || retornat == donat) return;
    // For a "file:" URL only the path text is freed: the file it names is the user's original, not
    // a download.
    if (!donat || !EsURLFitxer(donat)) EsborraFitxer(retornat);
    free(retornat);
}

void ReiniciaTransferenciaURL()
{
    // The function pointer is null until the libraries are loaded. No guard is taken here, so no
    // transfer may be running.
    if (FuncionsInternet.InternetCloseHandle) TancaHandleCompartit();
    g_handle = nullptr;
    g_flags_handle = 0;
    g_en_linia = false;
}
