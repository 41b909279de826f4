// The client's process-wide state and its sessions: the default time-outs and the limit of
// connections to one server, libcurl's one-time set-up, the offline switch, the translation of
// libcurl's results into WinInet's error numbers, the registry of handles, the options every
// transfer takes, and the session functions (opening, closing, status callbacks, time-out and
// connection options).
#include "general/internet_client_intern.h"

#include "general/windows_wrappers.h"
#include "win32/errors.h"
#include "win32/paths.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace kxinet
{
// Beyond the registry and the defaults, this also guards g_certificats and the time-outs inside
// each registered object. It is not recursive, so Troba and Registra must not be called while
// holding it.
std::mutex g_mutex;
Temps g_temps_defecte;
// Certificate authorities trusted instead of the machine's store (POSIX path), empty for none.
std::string g_certificats;
thread_local Resposta t_darrera_resposta;
std::mutex g_mutex_connexions;
// Waiters in OcupaConnexio sleep here; both a released slot and a changed limit must notify it.
std::condition_variable g_cv_connexions;
DWORD g_max_connexions_11 = kMaxConnexions11Defecte;
DWORD g_max_connexions_10 = kMaxConnexions10Defecte;
} // namespace kxinet

using namespace kxinet;

namespace
{
std::once_flag g_curl_iniciat;
std::atomic<bool> g_desconnectat{false};
// Tells whether g_desconnectat already holds a decided value; while false, the next query takes it
// from the environment.
std::atomic<bool> g_desconnectat_llegit{false};
// Open connections per server key, guarded by g_mutex_connexions together with the two limits.
std::map<std::string, DWORD> g_connexions;
// The live objects. A handle is the object's own address, so membership here is what makes a
// handle valid.
std::set<Objecte *> g_handles;

bool DesconnectatSegonsEntorn()
{
    const std::string v = DonaVariableEntorn("KX_INTERNET_OFFLINE");
    // Unset, empty and "0" mean online; any other text, even "no", means offline.
    return !v.empty() && v != "0";
}

// Picks the results for which the server's own reply explains the failure, so that
// FixaErrorTransfer can hand that reply to the caller instead of a general number.
bool EsErrorRespostaFtp(CURLcode c)
{
    switch (c)
    {
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_BAD_FILE_LIST:
        return true;
    default:
        return false;
    }
}

// Turns WinInet's bypass list into the comma-separated one libcurl reads, one character for one:
// "a.com;b.com c.com" becomes "a.com,b.com,c.com".
std::string LlistaExcepcions(const std::string &text)
{
    std::string r;
    for (char c : text)
        r += c == ';' || c == ' ' ? ',' : c;
    return r;
}

// Gives the address of the field an option stands for, so reading and writing share one table;
// null means the option is not a time-out. Hold g_mutex while using the pointer, though not for a
// mere null test.
DWORD *ValorTemps(Temps &t, DWORD opcio)
{
    switch (opcio)
    {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        return &t.connexio;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
        return &t.enviament;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
        return &t.recepcio;
    default:
        return nullptr;
    }
}
} // namespace

namespace kxinet
{
bool IniciaCurl()
{
    // Threads that arrive during the set-up wait for it to finish, so none goes on with libcurl
    // half initialised.
    std::call_once(g_curl_iniciat, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return true;
}

bool EstaDesconnectat()
{
    // The exchange makes the environment be consulted once; later changes to the variable go
    // unnoticed until KxReiniciaClientInternet clears the flag.
    if (!g_desconnectat_llegit.exchange(true)) g_desconnectat = DesconnectatSegonsEntorn();
    return g_desconnectat;
}

// ---- connection slots ----

DWORD MaximConnexions(bool http10)
{
    // Takes no lock itself: the callers here already hold g_mutex_connexions.
    return http10 ? g_max_connexions_10 : g_max_connexions_11;
}

void OcupaConnexio(const std::string &clau, bool http10)
{
    std::unique_lock<std::mutex> lock(g_mutex_connexions);
    // Waits without a time limit. Both HTTP versions share one count per key but have their own
    // limit: with the defaults and 3 connections open, a 1.0 request goes ahead (3 < 4) while a
    // 1.1 request waits (3 < 2 fails). The limit is read again at each wake, so a raised one takes
    // effect at once.
    g_cv_connexions.wait(lock, [&] { return g_connexions[clau] < MaximConnexions(http10); });
    ++g_connexions[clau];
}

// Pairs with one OcupaConnexio of the same key; a key without an entry is ignored.
void AlliberaConnexio(const std::string &clau)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        auto it = g_connexions.find(clau);
        // Dropping the entry at zero keeps the map from growing with each server visited. Waiters
        // look the key up again when they wake, so they hold no reference to it.
        if (it != g_connexions.end() && --it->second == 0) g_connexions.erase(it);
    }
    // Everyone is woken because waiters may want different servers; waking just one could pick a
    // thread whose server is still full and leave the right one asleep.
    g_cv_connexions.notify_all();
}

// ---- errors ----

DWORD ErrorWinInetDeCurl(CURLcode c)
{
    switch (c)
    {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_LOGIN_DENIED:
        return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // Also what libcurl reports when ProgresSilenci stops a transfer; FixaErrorTransfer tests its
    // time-out flag first, so silence is not reported as a cancellation.
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    // Refusals such as CURLE_QUOTE_ERROR end here when there is no server reply to show.
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

void SeguimentRespostes::Linia(const char *dades, size_t n)
{
    // Gathers lines until a reply is complete: "230-Welcome" is only stored in parcial, then "230
    // Logged in" closes it and yields one Resposta with number 230 and both lines as text.
    std::string linia(dades, n);
    // Whatever line ending came in is stripped, so each stored line ends in exactly one CR LF.
    while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
        linia.pop_back();
    parcial += linia + "\r\n";
    // "ddd " ends a reply; "ddd-" continues it.
    if (linia.size() >= 3 && isdigit(static_cast<unsigned char>(linia[0])) &&
        isdigit(static_cast<unsigned char>(linia[1])) && isdigit(static_cast<unsigned char>(linia[2])) &&
        (linia.size() == 3 || linia[3] == ' '))
    {
        Resposta r{static_cast<DWORD>(atoi(linia.substr(0, 3).c_str())), parcial};
        parcial.clear();
        // The answer to the closing QUIT says nothing about the operation.
        if (r.codi == 221) return;
        darrera = r;
        // Kept apart from darrera so that a later success does not hide the refusal: after 550 and
        // then 226, Rellevant still gives the 550. A further refusal replaces it.
        if (r.codi >= 400) error = r;
    }
}

// Sets the error number of a failed transfer (and the thread's last response for a server's
// refusal).
DWORD FixaErrorTransfer(CURLcode c, bool temps_esgotat, const SeguimentRespostes *respostes)
{
    DWORD e;
    // The order matters: a silence time-out reaches this point as an aborted callback, so the flag
    // must win over the libcurl result. Next comes the server's own refusal, and only then the
    // general translation.
    if (temps_esgotat)
        e = ERROR_INTERNET_TIMEOUT;
    else if (respostes && EsErrorRespostaFtp(c) && !respostes->Rellevant().text.empty())
    {
        t_darrera_resposta = respostes->Rellevant();
        e = ERROR_INTERNET_EXTENDED_ERROR;
    }
    else
        e = ErrorWinInetDeCurl(c);
    SetLastError(e);
    return e;
}

// ---- handles ----

HINTERNET Registra(Objecte *o)
{
    // From here on the object belongs to the registry, and InternetCloseHandle is what deletes it.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.insert(o);
    return o;
}

Objecte *Troba(HINTERNET h)
{
    // Only addresses are compared, so a null or stale handle is never dereferenced. The lock ends
    // on return: the pointer is good only until someone closes the handle.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(static_cast<Objecte *>(h));
    return it == g_handles.end() ? nullptr : *it;
}

void Notifica(Objecte *o, DWORD estat, void *info, DWORD n)
{
    // A zero context silences the notifications even with a callback set, as in WinInet. The
    // callback runs on the calling thread, so g_mutex must not be held here.
    if (o->callback && o->callback != INTERNET_INVALID_STATUS_CALLBACK && o->context)
        o->callback(static_cast<HINTERNET>(o), o->context, estat, info, n);
}

void HeretaDe(Objecte *fill, const Objecte *pare, DWORD_PTR context)
{
    fill->callback = pare->callback;
    // The context is the child's own and is not inherited; the rest is copied, so later changes to
    // the parent do not reach children already opened.
    fill->context = context;
    {
        // Another thread may be setting the parent's time-outs.
        std::lock_guard<std::mutex> lock(g_mutex);
        fill->temps = pare->temps;
    }
    fill->agent = pare->agent;
    fill->acces = pare->acces;
    fill->proxy = pare->proxy;
    fill->excepcions_proxy = pare->excepcions_proxy;
}

BOOL CopiaText(const std::string &valor, void *buffer, DWORD *longitud)
{
    // The length has two meanings: on failure it counts the terminator, on success it does not.
    // For "abc" a buffer of 3 is refused with 4 as the answer, and a buffer of 4 succeeds and
    // reports 3.
    if (!buffer || *longitud < valor.size() + 1)
    {
        *longitud = static_cast<DWORD>(valor.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, valor.data(), valor.size());
    static_cast<char *>(buffer)[valor.size()] = '\0';
    *longitud = static_cast<DWORD>(valor.size());
    return TRUE;
}

// ---- libcurl options shared by every transfer ----

int ProgresSilenci(void *usuari, curl_off_t, curl_off_t baixat, curl_off_t a_pujar, curl_off_t pujat)
{
    Silenci *s = static_cast<Silenci *>(usuari);
    // libcurl calls this regularly even when nothing moves. Any change in the totals, including a
    // fall back to zero, counts as activity.
    if (baixat != s->baixat || pujat != s->pujat)
    {
        s->baixat = baixat;
        s->pujat = pujat;
        s->Activitat();
    }
    // Must be stored before Esgotat, which chooses the limit by it: with 40 of 100 bytes sent the
    // send time-out applies, with all 100 sent the receive one.
    s->a_pujar = a_pujar;
    if (s->Esgotat())
    {
        s->temps_esgotat = true;
        // A nonzero result makes libcurl abort the transfer.
        return 1;
    }
    return 0;
}

int PrereqSilenci(void *usuari, char *, char *, int, int)
{
    Silenci *s = static_cast<Silenci *>(usuari);
    // libcurl calls this once connected and before sending the request, so time spent connecting
    // is not counted as silence; the connect time-out covers that.
    s->connectada = true;
    s->Activitat();
    return CURL_PREREQFUNC_OK;
}

void VigilaSilenci(CURL *e, Silenci *silenci)
{
    // Progress calls are off by default in libcurl; without this ProgresSilenci would never run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgresSilenci);
    // The Silenci must outlive the transfer, and its two limits are for the caller to fill: left
    // at 0 they mean no limit.
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, silenci);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqSilenci);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, silenci);
}

void OpcionsComunes(CURL *e, const Objecte &o)
{
    // Keeps libcurl from using signals for its time-outs, which does not work with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.temps.connexio));
    curl_easy_setopt(e, CURLOPT_USERAGENT, o.agent.c_str());
    // Certificates are always verified, whatever the request's flags say.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_certificats.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_certificats.c_str());
    }
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Narrower than the line above: a redirection cannot lead to an FTP address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaximRedireccions);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // libcurl wants whole seconds here, so the value is rounded up: 1500 ms gives 2, and 1 ms
    // gives 1 instead of 0. A time-out of 0 leaves the option untouched.
    long resposta = static_cast<long>((o.temps.recepcio + 999) / 1000);
    if (resposta > 0) curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, resposta);
    // Other access types set no proxy option, which leaves the choice to libcurl and its
    // environment variables.
    if (o.acces == INTERNET_OPEN_TYPE_DIRECT)
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    else if (o.acces == INTERNET_OPEN_TYPE_PROXY)
    {
        curl_easy_setopt(e, CURLOPT_PROXY, o.proxy.c_str());
        std::string excepcions = LlistaExcepcions(o.excepcions_proxy);
        curl_easy_setopt(e, CURLOPT_NOPROXY, excepcions.c_str());
    }
}

// ---- sessions ----

BOOL InternetGoOnlineA(LPCSTR, HWND, DWORD)
{
    if (EstaDesconnectat())
    {
        SetLastError(ERROR_INTERNET_DISCONNECTED);
        return FALSE;
    }
    return TRUE;
}

BOOL InternetGetConnectedState(DWORD *flags, DWORD)
{
    bool fora = EstaDesconnectat();
    // The flags are optional; a null pointer just skips them.
    if (flags) *flags = fora ? INTERNET_CONNECTION_OFFLINE : INTERNET_CONNECTION_LAN;
    return fora ? FALSE : TRUE;
}

DWORD InternetAttemptConnect(DWORD)
{
    if (EstaDesconnectat())
    {
        SetLastError(ERROR_INTERNET_DISCONNECTED);
        // Returns the error number itself, not a BOOL, so zero is the success.
        return ERROR_INTERNET_DISCONNECTED;
    }
    return ERROR_SUCCESS;
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD acces, LPCSTR proxy, LPCSTR excepcions, DWORD flags)
{
    if (flags & INTERNET_FLAG_ASYNC)
    {
        // Only the synchronous mode is offered.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (acces == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Sessio *s = new Sessio;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A copy: changing the defaults later affects only sessions opened afterwards.
        s->temps = g_temps_defecte;
    }
    s->agent = agent ? agent : "";
    s->acces = acces;
    if (proxy) s->proxy = proxy;
    if (excepcions) s->excepcions_proxy = excepcions;
    return Registra(s);
}

BOOL InternetCloseHandle(HINTERNET h)
{
    Objecte *o = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_handles.find(static_cast<Objecte *>(h));
        if (it != g_handles.end())
        {
            o = *it;
            // Taking the handle out under the lock means that, of two threads closing it, one gets
            // the object and the other ERROR_INVALID_HANDLE.
            g_handles.erase(it);
        }
    }
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Done outside the lock, because the callback may call functions that take g_mutex. The object
    // still exists, but its handle is no longer found.
    Notifica(o, INTERNET_STATUS_HANDLE_CLOSING, &h, sizeof h);
    // The virtual destructor matters here: for a Peticio it frees the libcurl handles and gives
    // back the connection slot.
    delete o;
    return TRUE;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET h, INTERNET_STATUS_CALLBACK callback)
{
    Objecte *o = Troba(h);
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        // Null cannot signal the failure, since it is a valid previous value: no callback set.
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    INTERNET_STATUS_CALLBACK anterior = o->callback;
    o->callback = callback;
    return anterior;
}

BOOL InternetQueryOptionA(HINTERNET h, DWORD opcio, void *buffer, DWORD *longitud)
{
    if (!longitud)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD valor = 0;
    // These limits belong to the process, so the handle is not even looked at when reading them.
    if (opcio == INTERNET_OPTION_MAX_CONNS_PER_SERVER || opcio == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER)
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        valor = MaximConnexions(opcio == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER);
    }
    else if (h)
    {
        // Troba locks g_mutex itself, so it has to come before the lock below.
        Objecte *o = Troba(h);
        if (!o)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        DWORD *v = ValorTemps(o->temps, opcio);
        if (!v)
        {
            SetLastError(ERROR_INTERNET_INVALID_OPTION);
            return FALSE;
        }
        valor = *v;
    }
    else
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        DWORD *v = ValorTemps(g_temps_defecte, opcio);
        if (!v)
        {
            SetLastError(ERROR_INTERNET_INVALID_OPTION);
            return FALSE;
        }
        valor = *v;
    }
    if (!buffer || *longitud < sizeof valor)
    {
        *longitud = sizeof valor;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, &valor, sizeof valor);
    *longitud = sizeof valor;
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET h, DWORD opcio, void *buffer, DWORD longitud)
{
    if (!buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool conns =
        opcio == INTERNET_OPTION_MAX_CONNS_PER_SERVER || opcio == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER;
    // Only the address is tested, not the value, so no lock is needed. Past this point ValorTemps
    // cannot return null for a time-out option.
    if (!conns && !ValorTemps(g_temps_defecte, opcio))
    {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (longitud != sizeof(DWORD))
    {
        SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return FALSE;
    }
    DWORD valor;
    memcpy(&valor, buffer, sizeof valor);
    if (conns)
    {
        // Unlike the query, which ignores the handle, setting a process-wide limit through one is
        // refused.
        if (h)
        {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
        // With a limit of zero the wait in OcupaConnexio could never end.
        if (valor == 0)
        {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
        {
            std::lock_guard<std::mutex> lock(g_mutex_connexions);
            (opcio == INTERNET_OPTION_MAX_CONNS_PER_SERVER ? g_max_connexions_11 : g_max_connexions_10) =
                valor;
        }
        // A raised limit may let threads through that are already waiting.
        g_cv_connexions.notify_all();
        return TRUE;
    }
    if (h)
    {
        Objecte *o = Troba(h);
        if (!o)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        *ValorTemps(o->temps, opcio) = valor;
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    *ValorTemps(g_temps_defecte, opcio) = valor;
    return TRUE;
}
} // namespace kxinet

void KxFixaClientInternetDesconnectat(bool desconnectat)
{
    // Marks the value as decided, so the environment variable does not override it.
    g_desconnectat_llegit = true;
    g_desconnectat = desconnectat;
}

bool KxClientInternetDesconnectat()
{
    return EstaDesconnectat();
}

void KxFixaCertificatsConfiatsInternet(const char *fitxer)
{
    std::string posix;
    // A null, empty or unconvertible path ends up as none, and transfers then keep libcurl's own
    // certificate store.
    if (fitxer && *fitxer && !KxRutaAPosix(fitxer, posix)) posix.clear();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_certificats = posix;
}

void KxReiniciaClientInternet()
{
    // The value itself is left alone; the next query replaces it from the environment. Open
    // handles and occupied slots also survive the reset.
    g_desconnectat_llegit = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_temps_defecte = Temps();
        g_certificats.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        g_max_connexions_11 = kMaxConnexions11Defecte;
        g_max_connexions_10 = kMaxConnexions10Defecte;
    }
    g_cv_connexions.notify_all();
    // Only the calling thread's response is cleared, as each thread has its own.
    t_darrera_resposta = Resposta();
}
