/*
 * Loads WinInet and urlmon at run time and calls them through one shared table of function
 * pointers. The loader fills the table completely or leaves it empty, and creates the mutex behind
 * the guard functions last. A few functions load the libraries themselves; the thin wrappers
 * further down expect an earlier load and otherwise fail with ERROR_PROC_NOT_FOUND. Error texts
 * are built in two static buffers that the whole module shares, so a text lasts until the next one
 * is built.
 */
#include "general/internet.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "win32/codepages.h"
#include "messages/general.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// Zeroed at program start and again on release; a null library handle in it means "not loaded".
FUNCIONS_INTERNET FuncionsInternet;

namespace
{
// Exists from a successful load until the release; null the rest of the time, when the guard
// functions do nothing.
std::mutex *g_guarda = nullptr;
char g_missatge[MIDA_MISSATGE_INTERNET];
char g_missatge2[MIDA_MISSATGE_INTERNET];
// Name of a library or of a function to treat as missing; empty switches the simulation off.
std::string g_absent; // test switch

const char *const kWinInet = "WinInet.dll";
const char *const kUrlmon = "urlmon.dll";

HMODULE CarregaBiblioteca(const char *nom)
{
    if (!g_absent.empty() && KxIgualsSenseCas1252(g_absent, nom))
    {
        // Sets the error a real failed load would leave, so the caller's message gets a system
        // text here too.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibrary(nom);
}

void TextSistema(char *buffer, size_t mida)
{
    // Emptied first, so the buffer holds a terminated string even if nothing is written to it.
    buffer[0] = '\0';
    DonaTextDarrerErrorSistema(buffer, mida);
}

// A function of the table, looked up by name; reported by `informe` when missing.
template <class F> bool Cerca(HMODULE modul, const char *nom, const char *informe, F &funcio)
{
    // `funcio` refers to the field of the table itself, so a failed lookup leaves null there.
    funcio = reinterpret_cast<F>(GetProcAddress(modul, nom));
    if (funcio) return true;
    // Taken before the message is put together, since other calls could replace the system's last
    // error.
    TextSistema(g_missatge2, sizeof g_missatge2);
    CopiaCadenaLimitada(g_missatge, informe, sizeof g_missatge);
    AfegeixCadenaLimitada(g_missatge, ":\n", sizeof g_missatge);
    AfegeixCadenaLimitada(g_missatge, g_missatge2, sizeof g_missatge);
    MostraError(g_missatge);
    return false;
}

// The chain stops at the first missing function: one message is shown and the later fields stay
// unfilled, so the caller must discard the table on false. Functions with an ANSI variant are
// looked up by the name ending in A.
bool CercaFuncionsWinInet(HMODULE h)
{
    FUNCIONS_INTERNET &f = FuncionsInternet;
    return Cerca(h, "InternetGoOnlineA", "GetProcAddress(hLib, InternetGoOnline)", f.InternetGoOnlineA) &&
           Cerca(h, "InternetGetConnectedState", "GetProcAddress(hLib, InternetGetConnectedState)",
                 f.InternetGetConnectedState) &&
           Cerca(h, "InternetAttemptConnect", "GetProcAddress(hLib, InternetAttemptConnect)",
                 f.InternetAttemptConnect) &&
           Cerca(h, "InternetOpenA", "GetProcAddress(hLib, InternetOpen)", f.InternetOpenA) &&
           Cerca(h, "InternetOpenUrlA", "GetProcAddress(hLib, InternetOpenUrl)", f.InternetOpenUrlA) &&
           Cerca(h, "InternetSetStatusCallbackA", "GetProcAddress(hLib, InternetSetStatusCallback)",
                 f.InternetSetStatusCallbackA) &&
           Cerca(h, "InternetConnectA", "GetProcAddress(hLib, InternetConnectA)", f.InternetConnectA) &&
           Cerca(h, "HttpOpenRequestA", "GetProcAddress(hLib, HttpOpenRequest)", f.HttpOpenRequestA) &&
           Cerca(h, "HttpSendRequestA", "GetProcAddress(hLib, HttpSendRequest)", f.HttpSendRequestA) &&
           Cerca(h, "HttpQueryInfoA", "GetProcAddress(hLib, HttpQueryInfo)", f.HttpQueryInfoA) &&
           Cerca(h, "HttpAddRequestHeadersA", "GetProcAddress(hLib, HttpAddRequestHeaders)",
                 f.HttpAddRequestHeadersA) &&
           Cerca(h, "InternetReadFile", "GetProcAddress(hLib, InternetReadFile)", f.InternetReadFile) &&
           Cerca(h, "InternetReadFileExA", "GetProcAddress(hLib, InternetReadFileEx)",
                 f.InternetReadFileExA) &&
           Cerca(h, "InternetCloseHandle", "GetProcAddress(hLib, InternetCloseHandle)",
                 f.InternetCloseHandle) &&
           Cerca(h, "InternetGetLastResponseInfoA", "GetProcAddress(hLib, InternetGetLastResponseInfo)",
                 f.InternetGetLastResponseInfoA) &&
           Cerca(h, "FtpPutFileA", "GetProcAddress(hLib, FtpPutFile)", f.FtpPutFileA) &&
           Cerca(h, "FtpCreateDirectoryA", "GetProcAddress(hLib, FtpCreateDirectory)",
                 f.FtpCreateDirectoryA) &&
           Cerca(h, "FtpSetCurrentDirectoryA", "GetProcAddress(hLib, FtpSetCurrentDirectory)",
                 f.FtpSetCurrentDirectoryA) &&
           Cerca(h, "InternetTimeFromSystemTimeA", "GetProcAddress(hLib, InternetTimeFromSystemTime)",
                 f.InternetTimeFromSystemTimeA) &&
           Cerca(h, "InternetCrackUrlA", "GetProcAddress(hLib, InternetCrackUrl)", f.InternetCrackUrlA) &&
           Cerca(h, "InternetQueryOptionA", "GetProcAddress(hLib, InternetQueryOption)",
                 f.InternetQueryOptionA) &&
           Cerca(h, "InternetSetOptionA", "GetProcAddress(hLib, InternetSetOption)", f.InternetSetOptionA);
}

// Same rule as for WinInet: false leaves the table incomplete and the message already shown.
bool CercaFuncionsUrlmon(HMODULE h)
{
    FUNCIONS_INTERNET &f = FuncionsInternet;
    return Cerca(h, "URLDownloadToFileA", "GetProcAddress(hLib, URLDownloadToFile)", f.URLDownloadToFileA) &&
           Cerca(h, "URLDownloadToCacheFileA", "GetProcAddress(hLib, URLDownloadToCacheFile)",
                 f.URLDownloadToCacheFileA);
}

// Only prepares the text in the first buffer; the caller may add to it and has to show it.
void FormataNoPucObrir(const char *biblioteca)
{
    CopiaCadenaLimitada(g_missatge, FormataMissatge(msg_general::No_puc_obrir_s, biblioteca).c_str(),
                        sizeof g_missatge);
}
} // namespace

// Returns 0 when loaded, 5 when a library does not open and 6 when a function is missing; the user
// has seen the message by then. Later calls return at once, and a call after a failure tries
// everything again.
int CarregaBibliotequesInternet()
{
    // This one handle stands for the whole table, because each later failure clears it through the
    // release.
    if (FuncionsInternet.wininet) return 0;
    // The client makes both libraries known to the loader; the test switch may take a function away.
    KxRegistraClientInternet();
    if (!g_absent.empty())
    {
        // Registered in both modules because the switch does not say which library the function
        // belongs to. With a null address the lookup reports it as missing.
        KxRegistraFuncioSistema(kWinInet, g_absent.c_str(), nullptr);
        KxRegistraFuncioSistema(kUrlmon, g_absent.c_str(), nullptr);
    }
    FuncionsInternet.wininet = CarregaBiblioteca(kWinInet);
    if (!FuncionsInternet.wininet)
    {
        // The system text goes into the second buffer before the message is formatted, while the
        // last error is still that of the load.
        TextSistema(g_missatge2, sizeof g_missatge2);
        FormataNoPucObrir(kWinInet);
        AfegeixCadenaLimitada(g_missatge, "\n", sizeof g_missatge);
        AfegeixCadenaLimitada(g_missatge, g_missatge2, sizeof g_missatge);
        AfegeixCadenaLimitada(g_missatge, "\n", sizeof g_missatge);
        AfegeixCadenaLimitada(g_missatge,
                              DonaTextMissatge(msg_general::Aplicacio_no_connecta_Internet).c_str(),
                              sizeof g_missatge);
        AfegeixCadenaLimitada(g_missatge, "\n", sizeof g_missatge);
        AfegeixCadenaLimitada(g_missatge,
                              DonaTextMissatge(msg_general::Si_vols_cal_installar_IE3_o_sup).c_str(),
                              sizeof g_missatge);
        MostraError(g_missatge);
        return 5;
    }
    if (!CercaFuncionsWinInet(FuncionsInternet.wininet))
    {
        // Without this the handle would stay set, and the next call would take the incomplete
        // table as loaded.
        AlliberaBibliotequesInternet();
        return 6;
    }
    FuncionsInternet.urlmon = CarregaBiblioteca(kUrlmon);
    if (!FuncionsInternet.urlmon)
    {
        FormataNoPucObrir(kUrlmon);
        MostraError(g_missatge);
        AlliberaBibliotequesInternet();
        return 5;
    }
    if (!CercaFuncionsUrlmon(FuncionsInternet.urlmon))
    {
        AlliberaBibliotequesInternet();
        return 6;
    }
    // Created last, so the guard exists only beside a complete table.
    g_guarda = new std::mutex;
    return 0;
}

// Works on a partly loaded table too, as null handles are skipped. No thread may hold the guard or
// be inside a call: the mutex is destroyed and the code behind the pointers may be unloaded.
void AlliberaBibliotequesInternet()
{
    if (FuncionsInternet.wininet) FreeLibrary(FuncionsInternet.wininet);
    if (FuncionsInternet.urlmon) FreeLibrary(FuncionsInternet.urlmon);
    // After the handles are freed, since they live in the table. Clearing it makes the wrappers
    // fail cleanly and lets the next load start afresh.
    memset(&FuncionsInternet, 0, sizeof FuncionsInternet);
    delete g_guarda;
    g_guarda = nullptr;
}

// Does nothing before the load, so the libraries must be loaded before entering and stay so until
// leaving; otherwise the two calls would not act on the same mutex. It is not recursive: a thread
// that holds it must not enter again.
void EntraGuardaInternet()
{
    if (g_guarda) g_guarda->lock();
}

void SurtGuardaInternet()
{
    if (g_guarda) g_guarda->unlock();
}

char *TreuCredencialsURL(char *desti, size_t mida, const char *url)
{
    if (!desti || mida == 0) return desti;
    std::string u = url ? url : "";
    size_t esquema = u.find("://");
    if (esquema != std::string::npos && u.find_first_of("/?#") > esquema)
    {
        size_t inici = esquema + 3;
        size_t fi = u.find_first_of("/?#", inici);
        if (fi == std::string::npos) fi = u.size();
        // Searches backwards from the end of the server part: the last '@' there ends the
        // credentials, so a password with '@' goes entirely, while an '@' in the path is not
        // reached.
        size_t arroba = u.rfind('@', fi == 0 ? 0 : fi - 1);
        if (arroba != std::string::npos && arroba >= inici) u.erase(inici, arroba + 1 - inici);
    }
    return CopiaCadenaLimitada(desti, u.c_str(), mida);
}

// Describes the last error in `text`, in one of three forms: the server's own response, the
// client's text for the code, or a general message about the server or DNS. `text` and `treball`
// must be different buffers of at least `mida` bytes each.
char *DonaTextErrorInternet(const char *operacio, const char *url, char *text, char *treball, size_t mida)
{
    if (!text || !treball || mida == 0) return text;
    // Read before anything else, since the calls below may change the last error.
    DWORD codi = GetLastError();
    const std::string nom_548 =
        operacio ? std::string() : DonaTextMissatge(msg_general::Error_comunicacions_Internet);
    const char *nom = operacio ? operacio : nom_548.c_str();
    std::string adreca;
    if (url)
    {
        // Removing credentials never lengthens the URL, so its own length plus the terminator is
        // enough.
        std::string neta(strlen(url) + 1, '\0');
        TreuCredencialsURL(neta.data(), neta.size(), url);
        // Assigned through c_str() to leave out the unused null bytes at the end of the buffer.
        adreca = neta.c_str();
    }
    text[0] = '\0';
    treball[0] = '\0';
    if (codi == ERROR_INTERNET_EXTENDED_ERROR)
    {
        DWORD error = 0;
        // Keeps 40 bytes back for the operation name and the number that precede the response in
        // `text`.
        DWORD n = mida > 40 ? static_cast<DWORD>(mida - 40) : 0;
        // If the response cannot be had or is blank, control goes on to the general message at the
        // end.
        if (FuncionsInternet.InternetGetLastResponseInfoA &&
            FuncionsInternet.InternetGetLastResponseInfoA(&error, treball, &n) && !EsCadenaEnBlanc(treball))
        {
            TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(treball);
            snprintf(text, mida, "%s: %d\n%s", nom, static_cast<int>(error), treball);
            return text;
        }
    }
    else if (KxTextErrorClientInternet(codi, treball, static_cast<DWORD>(mida)) > 0)
    {
        TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(treball);
        snprintf(text, mida, "%s %d:\n%s ", nom, static_cast<int>(codi), treball);
        AfegeixCadenaLimitada(text, adreca.c_str(), mida);
        return text;
    }
    snprintf(text, mida, "%s %d:\n", nom, static_cast<int>(codi));
    const std::string msg_549 = DonaTextMissatge(msg_general::No_trobo_servidor_o_error_DNS_s_URL);
    // The address gets what the heading and the message leave free. With 512 bytes, a heading of
    // 23 and a message of 60, usat is 83 and the address has 429 bytes, so a long URL is cut
    // rather than the message.
    size_t usat = strlen(text) + msg_549.size();
    size_t lloc = mida > usat ? mida - usat : 0;
    if (lloc > 0) CopiaCadenaLimitada(treball, adreca.c_str(), lloc);
    size_t n = strlen(text);
    if (n + 1 < mida) CopiaCadenaLimitada(text + n, FormataText(msg_549.c_str(), treball).c_str(), mida - n);
    return text;
}

// Returns the loader's 5 or 6 when the libraries are not available, and 1 when WinInet refuses an
// option.
int FixaMaxConnexionsServidor(DWORD nombre, int opcions)
{
    int r = CarregaBibliotequesInternet();
    if (r != 0) return r;
    DWORD valor = nombre;
    // The null handle sets the limits for the process, not for one session. HTTP 1.0 servers have
    // their own option; if the second call fails, the first limit stays changed.
    if (!FuncionsInternet.InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &valor,
                                             sizeof valor) ||
        !FuncionsInternet.InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &valor,
                                             sizeof valor))
    {
        // Built even in silent mode, so the caller can still fetch it with
        // DonaTextMissatgeInternet.
        DonaTextErrorInternet("InternetSetOption", nullptr, g_missatge, g_missatge2, sizeof g_missatge);
        if (!(opcions & INTERNET_OPCIO_SILENCI)) MostraError(g_missatge);
        return 1;
    }
    return 0;
}

// 0 also covers libraries that do not load, in which case the loader has shown its message.
int HiHaConnexioInternet()
{
    if (CarregaBibliotequesInternet() != 0) return 0;
    DWORD flags = 0;
    return FuncionsInternet.InternetGetConnectedState(&flags, 0) ? 1 : 0;
}

// Gives the shared buffer itself: not to be freed, and to be copied if it must outlast the next
// error.
char *DonaTextMissatgeInternet()
{
    return g_missatge;
}

char *DonaSegonTextMissatgeInternet()
{
    return g_missatge2;
}

// Loads the libraries on demand; a failed load comes back as a failed download. No callback is
// passed, so the call returns when the download has ended and cannot report progress.
HRESULT CridaURLDownloadToFile(const char *url, const char *fitxer)
{
    if (CarregaBibliotequesInternet() != 0) return INET_E_DOWNLOAD_FAILURE;
    return FuncionsInternet.URLDownloadToFileA(nullptr, url, fitxer, 0, nullptr);
}

// On success `buffer` holds the path of the file in the cache; `mida` is its size in characters.
HRESULT CridaURLDownloadToCacheFile(const char *url, char *buffer, DWORD mida)
{
    if (CarregaBibliotequesInternet() != 0) return INET_E_DOWNLOAD_FAILURE;
    return FuncionsInternet.URLDownloadToCacheFileA(nullptr, url, buffer, mida, 0, nullptr);
}

// The other wrappers expect the table to be loaded; without it they fail as the call would.
#define FUNCIO_CARREGADA(f, fracas)                                                                          \
    if (!FuncionsInternet.f)                                                                                 \
    {                                                                                                        \
        SetLastError(ERROR_PROC_NOT_FOUND);                                                                  \
        return fracas;                                                                                       \
    }

// The result is inverted: 0 when the system agrees to go online, 1 when it does not or the table
// is not loaded.
int NoPucAnarEnLinia(const char *url)
{
    FUNCIO_CARREGADA(InternetGoOnlineA, 1)
    return FuncionsInternet.InternetGoOnlineA(url, nullptr, 0) ? 0 : 1;
}

BOOL CridaInternetCrackUrl(const char *url, DWORD longitud, DWORD flags, URL_COMPONENTSA *components)
{
    FUNCIO_CARREGADA(InternetCrackUrlA, FALSE)
    return FuncionsInternet.InternetCrackUrlA(url, longitud, flags, components);
}

// `longitud` holds the buffer's size on entry and the length of the text on return, so it must be
// set again before each call.
BOOL CridaInternetGetLastResponseInfo(DWORD *codi, char *buffer, DWORD *longitud)
{
    FUNCIO_CARREGADA(InternetGetLastResponseInfoA, FALSE)
    return FuncionsInternet.InternetGetLastResponseInfoA(codi, buffer, longitud);
}

HINTERNET CridaInternetOpenUrl(HINTERNET handle, const char *url, const char *capcaleres, DWORD longitud,
                               DWORD flags, DWORD_PTR context)
{
    FUNCIO_CARREGADA(InternetOpenUrlA, nullptr)
    return FuncionsInternet.InternetOpenUrlA(handle, url, capcaleres, longitud, flags, context);
}

// The port is narrowed to 16 bits, so it has to lie within 0 to 65535.
HINTERNET CridaInternetConnect(HINTERNET handle, const char *servidor, unsigned port, const char *usuari,
                               const char *contrasenya, DWORD servei, DWORD flags, DWORD_PTR context)
{
    FUNCIO_CARREGADA(InternetConnectA, nullptr)
    return FuncionsInternet.InternetConnectA(handle, servidor, static_cast<INTERNET_PORT>(port), usuari,
                                             contrasenya, servei, flags, context);
}

// Only creates the request; nothing is sent until it is passed to HttpSendRequest. The caller
// closes the handle.
HINTERNET ObrePeticioPost(HINTERNET connexio, const char *objecte, DWORD flags)
{
    FUNCIO_CARREGADA(HttpOpenRequestA, nullptr)
    LPCSTR tipus[] = {"*/*", nullptr};
    // The list of accepted types must end with a null pointer. Context 0 means WinInet makes no
    // status callbacks for this request.
    return FuncionsInternet.HttpOpenRequestA(connexio, "POST", objecte, "HTTP/1.0", nullptr, tipus, flags, 0);
}

// The folder stays set on the connection, so relative remote names in later CridaFtpPutFile calls
// start from it.
BOOL CridaFtpSetCurrentDirectory(HINTERNET connexio, const char *carpeta)
{
    FUNCIO_CARREGADA(FtpSetCurrentDirectoryA, FALSE)
    return FuncionsInternet.FtpSetCurrentDirectoryA(connexio, carpeta);
}

BOOL CridaFtpPutFile(HINTERNET connexio, const char *local, const char *remot, DWORD flags, DWORD_PTR context)
{
    FUNCIO_CARREGADA(FtpPutFileA, FALSE)
    return FuncionsInternet.FtpPutFileA(connexio, local, remot, flags, context);
}

// Inverted like NoPucAnarEnLinia: 0 is success. `buffer` needs INTERNET_RFC1123_BUFSIZE bytes for
// a text such as "Sun, 06 Nov 1994 08:49:37 GMT", and `temps` must be in UTC because the text says
// GMT.
int NoPucFormatarDataHTTP(const SYSTEMTIME *temps, char *buffer)
{
    FUNCIO_CARREGADA(InternetTimeFromSystemTimeA, 1)
    return FuncionsInternet.InternetTimeFromSystemTimeA(temps, INTERNET_RFC1123_FORMAT, buffer,
                                                        INTERNET_RFC1123_BUFSIZE)
               ? 0
               : 1;
}

// Takes effect at the next load; libraries already loaded keep working until they are released.
// Null ends the simulation.
void FixaAbsenciaBibliotequesInternet(const char *nom)
{
    g_absent = nom ? nom : "";
}

// Puts the module back to its starting state. The client is reset and registered again so that a
// function registered as null by the test switch does not stay missing.
void ReiniciaInternet()
{
    AlliberaBibliotequesInternet();
    g_absent.clear();
    g_missatge[0] = '\0';
    g_missatge2[0] = '\0';
    KxReiniciaClientInternet();
    KxRegistraClientInternet();
}
