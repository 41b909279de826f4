// Requests: the transfer runs on libcurl's multi interface while the caller asks for its parts.
// The status line and the headers are kept as they arrive (a redirection or an interim answer
// starts them over), the body is held until it is read, and the server's silence is timed. Then
// the header queries, and the functions that open, send, query and read a request.
#include "general/internet_client_intern.h"

#include "general/sorting.h"
#include "win32/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace kxinet;

namespace
{
// Drives each request as a curl easy handle in a multi handle of its own, without a thread: it
// moves only while Avanca runs inside a caller's function. The curl callbacks fill the Peticio,
// IniciaPeticio waits until `completes` is set, HttpQueryInfoA searches the kept headers and
// LlegeixPeticio takes bytes from `cos`. HttpOpenRequestA, HttpAddRequestHeadersA and
// HttpSendRequestA go in that order, and headers are fixed once `iniciada` is set.
// InternetOpenUrlA does the whole start in one call. Every way a transfer ends goes through
// AcabaPeticio, which records the result and gives back the server slot.
size_t CapcaleraPeticio(char *dades, size_t mida, size_t n, void *usuari)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    size_t total = mida * n;
    p->activitat = Rellotge::now();
    // For FTP curl passes the server's replies here; they are kept for error reports and do not
    // mark the answer as complete.
    if (!p->http)
    {
        p->respostes.Linia(dades, total);
        return total;
    }
    std::string linia(dades, total);
    // Without its line end, the blank line that closes a header block becomes an empty string,
    // which is what the test further down looks for.
    while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
        linia.pop_back();
    if (linia.compare(0, 5, "HTTP/") == 0)
    {
        // A new answer (after an interim one or a redirection) starts over.
        p->crues.clear();
        p->completes = false;
        p->te_location = false;
        // "HTTP/1.1 404 Not Found" gives version "HTTP/1.1", status 404, as atol stops at the
        // space, and text "Not Found". A line without a reason leaves the text empty.
        size_t b1 = linia.find(' ');
        p->versio = linia.substr(0, b1);
        p->estat = 0;
        p->text_estat.clear();
        if (b1 != std::string::npos)
        {
            p->estat = atol(linia.c_str() + b1 + 1);
            size_t b2 = linia.find(' ', b1 + 1);
            if (b2 != std::string::npos) p->text_estat = linia.substr(b2 + 1);
        }
    }
    if (linia.empty())
    {
        p->crues += "\r\n";
        // A redirection counts as such only if curl will follow it: a 302 with Location waits for
        // the next answer when `segueix` is set and is final when it is not. A 304, or a 3xx
        // without Location, is final too.
        bool redireccio =
            p->segueix && p->estat >= 300 && p->estat < 400 && p->estat != 304 && p->te_location;
        if (p->estat >= 200 && !redireccio) p->completes = true;
        return total;
    }
    // Only the presence of the header matters here, since curl follows the address itself.
    if (ComparaInsensibleN(linia.c_str(), "Location:", 9) == 0) p->te_location = true;
    p->crues += linia + "\r\n";
    return total;
}

size_t CosPeticio(char *dades, size_t mida, size_t n, void *usuari)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    size_t total = mida * n;
    p->cos.append(dades, total);
    p->activitat = Rellotge::now();
    // For FTP this is what ends the wait in IniciaPeticio, as no header block does it there.
    p->completes = true;
    return total;
}

int ProgresPeticio(void *usuari, curl_off_t, curl_off_t baixat, curl_off_t a_pujar, curl_off_t pujat)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    // curl calls this repeatedly even when nothing moves, so only a changed counter renews
    // `activitat`; otherwise the silence would never run out.
    if (baixat != p->baixat || pujat != p->pujat)
    {
        p->baixat = baixat;
        p->pujat = pujat;
        p->activitat = Rellotge::now();
    }
    p->a_pujar = a_pujar;
    // Any value other than 0, apart from curl's own continue code, would abort the transfer.
    return 0;
}

int PrereqPeticio(void *usuari, char *, char *, int, int)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    // curl calls this once the connection is up and before it sends the request, so time spent
    // resolving and connecting is not counted as silence.
    p->connectada = true;
    p->activitat = Rellotge::now();
    return CURL_PREREQFUNC_OK;
}

void AcabaPeticio(Peticio &p, CURLcode resultat)
{
    p.acabada = true;
    p.resultat = resultat;
    // The flag is cleared with the release, so a second call cannot give the same slot back twice.
    if (p.ocupa)
    {
        p.ocupa = false;
        AlliberaConnexio(p.clau_servidor);
    }
}

bool SilenciEsgotat(const Peticio &p)
{
    if (!p.connectada) return false;
    // The send limit applies while part of the body is still to go: with 400 of 1000 bytes sent it
    // is `enviament`, with all 1000 sent it is `recepcio`.
    DWORD limit = p.a_pujar > 0 && p.pujat < p.a_pujar ? p.temps.enviament : p.temps.recepcio;
    // A limit of 0 means waiting without end.
    if (limit == 0) return false;
    return Rellotge::now() - p.activitat > std::chrono::milliseconds(limit);
}

// Runs the transfer until `fet` holds or it ends; with `espera` false, one step without waiting.
void Avanca(Peticio &p, const std::function<bool()> &fet, bool espera = true)
{
    // The condition is tested first, so a caller whose data is already held returns without
    // touching the network.
    while (!p.acabada && !fet())
    {
        int actius = 0;
        if (curl_multi_perform(p.multi, &actius) != CURLM_OK)
        {
            AcabaPeticio(p, CURLE_OUT_OF_MEMORY);
            break;
        }
        int cua = 0;
        // The multi handle holds only this request's easy handle, so a finished message is about
        // this request.
        while (CURLMsg *m = curl_multi_info_read(p.multi, &cua))
            if (m->msg == CURLMSG_DONE) AcabaPeticio(p, m->data.result);
        // Checked again before the silence test, so data that arrived in this step is not turned
        // into a timeout.
        if (p.acabada || fet()) break;
        if (SilenciEsgotat(p))
        {
            p.temps_esgotat = true;
            AcabaPeticio(p, CURLE_OPERATION_TIMEDOUT);
            break;
        }
        if (!espera) break;
        // Returns early on socket activity; the bound of 50 ms makes the loop come back to the
        // silence test when the server sends nothing.
        curl_multi_poll(p.multi, nullptr, 0, 50, nullptr);
    }
}

Peticio *CreaPeticio(const Objecte &pare, DWORD_PTR context)
{
    // Has to come before the curl calls below; if it fails, both handles stay null and the request
    // is given up.
    const bool curl = IniciaCurl();
    Peticio *p = new Peticio;
    HeretaDe(p, &pare, context);
    p->easy = curl ? curl_easy_init() : nullptr;
    p->multi = curl ? curl_multi_init() : nullptr;
    if (!p->easy || !p->multi)
    {
        delete p;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CURL *e = p->easy;
    OpcionsComunes(e, *p);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, CapcaleraPeticio);
    // curl keeps this raw pointer for its callbacks, so the Peticio must stay at the same address
    // for as long as the easy handle is in use.
    curl_easy_setopt(e, CURLOPT_HEADERDATA, p);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CosPeticio);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, p);
    // curl calls the progress function only when this option is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgresPeticio);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, p);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqPeticio);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, p);
    return p;
}

// Header lines of a request ("A: b\r\nC: d"), `n` bytes or, with -1, up to the NUL.
void AfegeixLiniesCapcalera(curl_slist *&llista, LPCSTR text, DWORD n, bool substitueix)
{
    // Null adds nothing, so callers can pass on an optional argument unchecked.
    if (!text) return;
    std::string t = n == static_cast<DWORD>(-1) ? std::string(text) : std::string(text, n);
    size_t i = 0;
    while (i < t.size())
    {
        size_t fi = t.find('\n', i);
        if (fi == std::string::npos) fi = t.size();
        std::string linia = t.substr(i, fi - i);
        // Dropping the CR lets lines that end in "\r\n" and in "\n" be treated alike.
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == ' '))
            linia.pop_back();
        i = fi + 1;
        if (linia.empty()) continue;
        if (substitueix)
        {
            size_t dp = linia.find(':');
            std::string nom = linia.substr(0, dp);
            curl_slist *nova = nullptr;
            for (curl_slist *s = llista; s; s = s->next)
            {
                std::string v = s->data;
                if (!(v.size() > nom.size() && v[nom.size()] == ':' &&
                      ComparaInsensibleN(v.c_str(), nom.c_str(), nom.size()) == 0))
                    nova = curl_slist_append(nova, s->data);
            }
            // The old list can go because curl_slist_append has copied each string into the new
            // one.
            curl_slist_free_all(llista);
            llista = nova;
        }
        llista = curl_slist_append(llista, linia.c_str());
    }
}

bool TeCapcalera(const curl_slist *llista, const char *nom)
{
    // The colon must follow the name at once, so "Content-Type" does not match a line that starts
    // with "Content-Type-X:".
    size_t n = strlen(nom);
    for (const curl_slist *s = llista; s; s = s->next)
        if (strlen(s->data) > n && s->data[n] == ':' && ComparaInsensibleN(s->data, nom, n) == 0) return true;
    return false;
}

// Starts the transfer and waits for the answer's headers (HTTP) or its first bytes.
bool IniciaPeticio(Peticio &p)
{
    // The key is empty for FTP, which takes no slot. `ocupa` is set right after taking one, so
    // that AcabaPeticio returns it however the transfer ends.
    if (!p.clau_servidor.empty())
    {
        OcupaConnexio(p.clau_servidor, p.http10);
        p.ocupa = true;
    }
    // Set at the last moment because adding headers can replace the head of the list. curl does
    // not copy it, so the list must outlive the transfer.
    curl_easy_setopt(p.easy, CURLOPT_HTTPHEADER, p.capcaleres);
    if (curl_multi_add_handle(p.multi, p.easy) != CURLM_OK)
    {
        AcabaPeticio(p, CURLE_OUT_OF_MEMORY);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    p.iniciada = true;
    p.activitat = Rellotge::now();
    // Stops at the end of the final headers, so most of a body may still be on its way when this
    // returns.
    Avanca(p, [&] { return p.completes; });
    if (p.completes) return true;
    // A transfer that ended without error but brought no final header block is an invalid answer
    // for HTTP.
    if (p.acabada && p.resultat == CURLE_OK)
    {
        if (!p.http) return true; // an empty file
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    FixaErrorTransfer(p.resultat, p.temps_esgotat, p.http ? nullptr : &p.respostes);
    return false;
}

// ---- header queries ----

const char *NomCapcalera(DWORD nivell)
{
    switch (nivell)
    {
    case HTTP_QUERY_CONTENT_TYPE:
        return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH:
        return "Content-Length";
    case HTTP_QUERY_CONTENT_LANGUAGE:
        return "Content-Language";
    case HTTP_QUERY_DATE:
        return "Date";
    case HTTP_QUERY_EXPIRES:
        return "Expires";
    case HTTP_QUERY_LAST_MODIFIED:
        return "Last-Modified";
    case HTTP_QUERY_PRAGMA:
        return "Pragma";
    case HTTP_QUERY_CONNECTION:
        return "Connection";
    case HTTP_QUERY_CONTENT_ENCODING:
        return "Content-Encoding";
    case HTTP_QUERY_LOCATION:
        return "Location";
    case HTTP_QUERY_SERVER:
        return "Server";
    case HTTP_QUERY_ETAG:
        return "ETag";
    // Null makes HttpQueryInfoA refuse the query as unsupported, which differs from a known header
    // that the answer lacks.
    default:
        return nullptr;
    }
}

// The `index`-th value of header `nom` among the raw headers.
bool ValorCapcalera(const std::string &crues, const std::string &nom, DWORD index, std::string &valor)
{
    size_t i = crues.find("\r\n"); // the status line is not a header
    DWORD trobats = 0;
    // At the top of each turn `i` is on the line end before the next header, hence the step of
    // two.
    while (i != std::string::npos && i + 2 < crues.size())
    {
        i += 2;
        size_t fi = crues.find("\r\n", i);
        if (fi == std::string::npos) break;
        std::string linia = crues.substr(i, fi - i);
        if (linia.size() > nom.size() && linia[nom.size()] == ':' &&
            ComparaInsensibleN(linia.c_str(), nom.c_str(), nom.size()) == 0)
        {
            // Counts from 0: with two Set-Cookie lines and index 1, the first match compares 0
            // with 1 and is passed over, the second compares 1 with 1 and is returned.
            if (trobats++ == index)
            {
                size_t v = nom.size() + 1;
                while (v < linia.size() && (linia[v] == ' ' || linia[v] == '\t'))
                    ++v;
                size_t f = linia.size();
                // A header with nothing after the colon is still found and gives an empty value.
                while (f > v && (linia[f - 1] == ' ' || linia[f - 1] == '\t'))
                    --f;
                valor = linia.substr(v, f - v);
                return true;
            }
        }
        i = fi;
    }
    return false;
}

bool SystemTimeDeTimeT(time_t t, SYSTEMTIME *st)
{
    // `t` counts seconds in UTC and no local zone is applied on the way, so the result is UTC as
    // well.
    struct timespec ts = {t, 0};
    FILETIME ft = KxFileTimeDeTimespec(ts);
    return FileTimeToSystemTime(&ft, st) != FALSE;
}

// Reads what has arrived, waiting for it unless `sense_espera`; 0 bytes at the end.
BOOL LlegeixPeticio(Peticio *p, void *buffer, DWORD mida, DWORD *llegits, bool sense_espera)
{
    *llegits = 0;
    if (!p->iniciada)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // Before the buffer test, so a read of 0 bytes succeeds even with a null buffer, and without
    // moving the transfer.
    if (mida == 0) return TRUE;
    if (!buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Notifica(p, INTERNET_STATUS_RECEIVING_RESPONSE, nullptr, 0);
    // Waits for a single unread byte, not for a full buffer, so a read may return fewer bytes than
    // asked for well before the end.
    Avanca(
        *p, [&] { return p->cos.size() > p->pos; }, !sense_espera);
    size_t disponible = p->cos.size() - p->pos;
    // A failure is reported only when no held bytes remain: if the connection breaks after 100
    // bytes, one read can return those 100 and the next one fails.
    if (disponible == 0)
    {
        if (p->acabada && p->resultat != CURLE_OK)
        {
            FixaErrorTransfer(p->resultat, p->temps_esgotat, p->http ? nullptr : &p->respostes);
            return FALSE;
        }
        // Reached only without waiting, as a waiting Avanca returns with data or with the transfer
        // ended. The caller is to try again later.
        if (!p->acabada)
        {
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        return TRUE;
    }
    size_t n = std::min<size_t>(disponible, mida);
    memcpy(buffer, p->cos.data() + p->pos, n);
    p->pos += n;
    if (p->pos == p->cos.size())
    {
        p->cos.clear();
        p->pos = 0;
    }
    else if (p->pos > (1u << 20))
    {
        // Bytes already read are dropped only past 1 MiB (1 << 20), because each erase moves the
        // rest of the body and small reads would otherwise do so every time.
        p->cos.erase(0, p->pos);
        p->pos = 0;
    }
    *llegits = static_cast<DWORD>(n);
    Notifica(p, INTERNET_STATUS_RESPONSE_RECEIVED, llegits, sizeof *llegits);
    return TRUE;
}
} // namespace

namespace kxinet
{
// Opens and sends in one step, so the handle comes back with the headers already in, or for FTP
// with the first data or an empty file. `verb` stays empty, and by that HttpSendRequestA refuses
// such a handle.
HINTERNET InternetOpenUrlA(HINTERNET h, LPCSTR url, LPCSTR capcaleres, DWORD n_capcaleres, DWORD flags,
                           DWORD_PTR context)
{
    Sessio *s = TrobaTipus<Sessio>(h, TipusHandle::Sessio);
    if (!s) return nullptr;
    if (!url || !*url)
    {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    std::string u = url;
    ParsUrl parts;
    if (!ParteixUrl(u, parts)) return nullptr;
    if (parts.numero != INTERNET_SCHEME_HTTP && parts.numero != INTERNET_SCHEME_HTTPS &&
        parts.numero != INTERNET_SCHEME_FTP)
    {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    if (parts.n_host == 0)
    {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    Peticio *p = CreaPeticio(*s, context);
    if (!p) return nullptr;
    p->http = parts.numero != INTERNET_SCHEME_FTP;
    p->segueix = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
    std::string escapada = EscapaUrl(url);
    // curl copies string options, so the local string may go once the option is set.
    curl_easy_setopt(p->easy, CURLOPT_URL, escapada.c_str());
    // As WinInet, a secure request is never redirected to plain http.
    if (parts.numero == INTERNET_SCHEME_HTTPS)
        curl_easy_setopt(p->easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (p->http)
    {
        p->clau_servidor = Tros(u, parts.host, parts.n_host) + ":" + std::to_string(parts.port);
        curl_easy_setopt(p->easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(p->easy, CURLOPT_FOLLOWLOCATION, p->segueix ? 1L : 0L);
        curl_easy_setopt(p->easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        AfegeixLiniesCapcalera(p->capcaleres, capcaleres, n_capcaleres, false);
    }
    // Registered before it starts, so that a failed start can be undone through
    // InternetCloseHandle like any other request.
    Registra(p);
    if (!IniciaPeticio(*p))
    {
        // Kept across the close, which could overwrite the error that the caller needs to see.
        DWORD e = GetLastError();
        InternetCloseHandle(p);
        SetLastError(e);
        return nullptr;
    }
    return p;
}

HINTERNET HttpOpenRequestA(HINTERNET h, LPCSTR verb, LPCSTR objecte, LPCSTR versio, LPCSTR referent,
                           LPCSTR *tipus_acceptats, DWORD flags, DWORD_PTR context)
{
    Connexio *c = TrobaTipus<Connexio>(h, TipusHandle::Connexio);
    if (!c) return nullptr;
    if (c->servei != INTERNET_SERVICE_HTTP)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    Peticio *p = CreaPeticio(*c, context);
    if (!p) return nullptr;
    bool segur = (flags & INTERNET_FLAG_SECURE) != 0;
    // A port given with the connection wins; otherwise the secure flag selects 443 or 80.
    INTERNET_PORT port =
        c->port ? c->port : (segur ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string obj = objecte && *objecte ? objecte : "/";
    // "index.htm" becomes "/index.htm", as the path is joined directly to the port.
    if (obj[0] != '/') obj = "/" + obj;
    std::string url = std::string(segur ? "https://" : "http://") + HostUrl(c->host) + ":" +
                      std::to_string(port) + EscapaUrl(obj.c_str());
    p->segueix = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
    // Never left empty here, which is how HttpSendRequestA knows that the request was opened by
    // this function.
    p->verb = verb && *verb ? verb : "GET";
    // Only the exact text "HTTP/1.0" selects the old version; null or other text gives 1.1.
    p->http10 = versio && strcmp(versio, "HTTP/1.0") == 0;
    p->clau_servidor = c->host + ":" + std::to_string(port);
    CURL *e = p->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    if (segur) curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     static_cast<long>(p->http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, p->segueix ? 1L : 0L);
    // One of the two is enough, and the other is then sent empty. CURLAUTH_ANY lets curl pick a
    // method among those the server offers.
    if (c->te_usuari || c->te_contrasenya)
    {
        curl_easy_setopt(e, CURLOPT_USERNAME, c->usuari.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, c->contrasenya.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    if (referent && *referent) curl_easy_setopt(e, CURLOPT_REFERER, referent);
    if (tipus_acceptats && tipus_acceptats[0])
    {
        // The array ends with a null pointer: "text/html" and "image/png" give "Accept: text/html,
        // image/png".
        std::string accepta = "Accept: ";
        for (size_t i = 0; tipus_acceptats[i]; ++i)
            accepta += (i ? ", " : "") + std::string(tipus_acceptats[i]);
        p->capcaleres = curl_slist_append(p->capcaleres, accepta.c_str());
    }
    // Nothing has been sent so far; the network is first used in HttpSendRequestA.
    return Registra(p);
}

BOOL HttpAddRequestHeadersA(HINTERNET h, LPCSTR capcaleres, DWORD n, DWORD modificadors)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
    // Once started, curl reads the list directly, and a replacement would free it during the
    // transfer.
    if (p->iniciada || !p->http)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    if (!capcaleres)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without the replace flag the lines are simply added, even if one of the same name is there.
    AfegeixLiniesCapcalera(p->capcaleres, capcaleres, n, (modificadors & HTTP_ADDREQ_FLAG_REPLACE) != 0);
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET h, LPCSTR capcaleres, DWORD n_capcaleres, void *cos, DWORD n_cos)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
    // A handle sends once: a started request, an FTP one or one from InternetOpenUrlA is refused.
    if (p->iniciada || !p->http || p->verb.empty())
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    AfegeixLiniesCapcalera(p->capcaleres, capcaleres, n_capcaleres, false);
    CURL *e = p->easy;
    if (p->verb == "GET")
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    else if (p->verb == "HEAD")
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else
    {
        // curl does not copy the body given by CURLOPT_POSTFIELDS, and the transfer can outlast
        // this call, so the request keeps its own copy.
        p->cos_enviat.assign(cos ? static_cast<const char *>(cos) : "", cos ? n_cos : 0);
        // The explicit size lets a body contain NUL bytes; otherwise curl would measure it as a C
        // string.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p->cos_enviat.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, p->cos_enviat.data());
        // CURLOPT_POSTFIELDS makes the request a POST; this changes only the word sent, so a PUT
        // carries its body in the same way.
        if (p->verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, p->verb.c_str());
        // WinInet sends no content type of its own and does not wait for "100 Continue".
        if (!TeCapcalera(p->capcaleres, "Content-Type"))
            p->capcaleres = curl_slist_append(p->capcaleres, "Content-Type:");
        p->capcaleres = curl_slist_append(p->capcaleres, "Expect:");
    }
    return IniciaPeticio(*p) ? TRUE : FALSE;
}

BOOL HttpQueryInfoA(HINTERNET h, DWORD info, void *buffer, DWORD *longitud, DWORD *index)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
    if (!longitud)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!p->http)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    // Before the final header block is in, the kept lines may be partial or belong to an interim
    // answer.
    if (!p->completes)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // `info` carries two things: which item is wanted and, in the modifier bits, the form in which
    // to return it.
    DWORD nivell = info & HTTP_QUERY_HEADER_MASK;
    DWORD modificadors = info & HTTP_QUERY_MODIFIER_FLAGS_MASK;
    if (modificadors & HTTP_QUERY_FLAG_REQUEST_HEADERS)
    {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    DWORD n_index = index ? *index : 0;
    std::string valor;
    bool repetible = false;
    switch (nivell)
    {
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        valor = p->crues;
        break;
    case HTTP_QUERY_RAW_HEADERS:
        // Each CR is dropped and each LF becomes a NUL, so "A: b\r\n\r\n" turns into "A: b"
        // followed by two NULs.
        for (char c : p->crues)
            if (c != '\r') valor += c == '\n' ? '\0' : c;
        break;
    case HTTP_QUERY_STATUS_CODE:
        valor = std::to_string(p->estat);
        break;
    case HTTP_QUERY_STATUS_TEXT:
        valor = p->text_estat;
        break;
    case HTTP_QUERY_VERSION:
        valor = p->versio;
        break;
    default:
    {
        std::string nom;
        if (nivell == HTTP_QUERY_CUSTOM)
        {
            // For a custom query the buffer brings the header's name in and takes its value out,
            // so the name is copied before the buffer is written.
            if (!buffer)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            nom = static_cast<const char *>(buffer);
        }
        else if (const char *n = NomCapcalera(nivell))
            nom = n;
        else
        {
            SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
            return FALSE;
        }
        if (!ValorCapcalera(p->crues, nom, n_index, valor))
        {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        // Only named headers can occur more than once, so the index does not advance for the
        // status line or the raw text.
        repetible = true;
    }
    }
    if (modificadors & HTTP_QUERY_FLAG_NUMBER)
    {
        char *fi = nullptr;
        errno = 0;
        unsigned long long v = strtoull(valor.c_str(), &fi, 10);
        // The whole text must be a number that fits a DWORD: "200" passes, "12 KB" stops at the
        // space, and "5000000000" is above 4294967295.
        if (valor.empty() || *fi || errno || v > 0xFFFFFFFFull)
        {
            SetLastError(ERROR_HTTP_INVALID_HEADER);
            return FALSE;
        }
        // The needed size is reported along with the error, so the caller can come back with a
        // large enough buffer.
        if (!buffer || *longitud < sizeof(DWORD))
        {
            *longitud = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        DWORD d = static_cast<DWORD>(v);
        memcpy(buffer, &d, sizeof d);
        *longitud = sizeof d;
    }
    else if (modificadors & HTTP_QUERY_FLAG_SYSTEMTIME)
    {
        // curl_getdate gives -1 for text it cannot read as a date, which is reported as an invalid
        // header.
        time_t t = curl_getdate(valor.c_str(), nullptr);
        SYSTEMTIME st;
        if (t == -1 || !SystemTimeDeTimeT(t, &st))
        {
            SetLastError(ERROR_HTTP_INVALID_HEADER);
            return FALSE;
        }
        if (!buffer || *longitud < sizeof st)
        {
            *longitud = sizeof st;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        memcpy(buffer, &st, sizeof st);
        *longitud = sizeof st;
    }
    else if (!CopiaText(valor, buffer, longitud))
        return FALSE;
    // Moved on only after the value was delivered, so a call that failed for a small buffer can be
    // repeated with the same index, and a loop ends when the header is not found.
    if (repetible && index) ++*index;
    return TRUE;
}

BOOL InternetReadFile(HINTERNET h, void *buffer, DWORD mida, DWORD *llegits)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
    if (!llegits)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return LlegeixPeticio(p, buffer, mida, llegits, false);
}

BOOL InternetReadFileExA(HINTERNET h, INTERNET_BUFFERSA *buffers, DWORD flags, DWORD_PTR)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
    if (!buffers)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD llegits = 0;
    BOOL ok =
        LlegeixPeticio(p, buffers->lpvBuffer, buffers->dwBufferLength, &llegits, (flags & IRF_NO_WAIT) != 0);
    // The field is the capacity on entry and the byte count on return, 0 on failure, so a caller
    // must set it again before each read.
    buffers->dwBufferLength = ok ? llegits : 0;
    return ok;
}
} // namespace kxinet
