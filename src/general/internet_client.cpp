#include "general/internet_client.h"

#include "general/sorting.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/library_loading.h"
#include "win32/stdio.h"
#include "win32/system_info.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#ifndef ERROR_HTTP_INVALID_HEADER
#define ERROR_HTTP_INVALID_HEADER 12153u
#endif

namespace
{
using Rellotge = std::chrono::steady_clock;

const DWORD kTempsConnexioDefecte = 60000;
const DWORD kTempsEnviamentDefecte = 30000;
const DWORD kTempsRecepcioDefecte = 30000;
const DWORD kMaxConnexions11Defecte = 2;
const DWORD kMaxConnexions10Defecte = 4;
const long kMaximRedireccions = 10;

// ---- process-wide state ----

std::once_flag g_curl_iniciat;
std::atomic<bool> g_desconnectat{false};
std::atomic<bool> g_desconnectat_llegit{false};

struct Temps
{
    DWORD connexio = kTempsConnexioDefecte;
    DWORD enviament = kTempsEnviamentDefecte;
    DWORD recepcio = kTempsRecepcioDefecte;
};

std::mutex g_mutex; // handles, default time-outs
Temps g_temps_defecte;

// Connections open at the same time to one server.
std::mutex g_mutex_connexions;
std::condition_variable g_cv_connexions;
std::map<std::string, DWORD> g_connexions;
DWORD g_max_connexions_11 = kMaxConnexions11Defecte;
DWORD g_max_connexions_10 = kMaxConnexions10Defecte;

// Last response of a server to this thread (FTP).
struct Resposta
{
    DWORD codi = 0;
    std::string text;
};
thread_local Resposta t_darrera_resposta;

void IniciaCurl()
{
    std::call_once(g_curl_iniciat, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool DesconnectatSegonsEntorn()
{
    const char *v = getenv("KX_INTERNET_OFFLINE");
    return v && *v && strcmp(v, "0") != 0;
}

bool EstaDesconnectat()
{
    if (!g_desconnectat_llegit.exchange(true)) g_desconnectat = DesconnectatSegonsEntorn();
    return g_desconnectat;
}

// ---- URLs ----

struct ParsUrl
{
    std::string esquema;
    int numero = INTERNET_SCHEME_UNKNOWN;
    // Offsets into the URL of each piece (npos when absent).
    size_t host = std::string::npos, n_host = 0;
    size_t usuari = std::string::npos, n_usuari = 0;
    size_t contrasenya = std::string::npos, n_contrasenya = 0;
    size_t cami = std::string::npos, n_cami = 0;
    size_t extra = std::string::npos, n_extra = 0;
    INTERNET_PORT port = 0;
};

int NumeroEsquema(const std::string &e)
{
    static const struct
    {
        const char *nom;
        int numero;
    } taula[] = {{"ftp", INTERNET_SCHEME_FTP},
                 {"gopher", INTERNET_SCHEME_GOPHER},
                 {"http", INTERNET_SCHEME_HTTP},
                 {"https", INTERNET_SCHEME_HTTPS},
                 {"file", INTERNET_SCHEME_FILE},
                 {"news", INTERNET_SCHEME_NEWS},
                 {"mailto", INTERNET_SCHEME_MAILTO},
                 {"socks", INTERNET_SCHEME_SOCKS},
                 {"javascript", INTERNET_SCHEME_JAVASCRIPT},
                 {"vbscript", INTERNET_SCHEME_VBSCRIPT},
                 {"res", INTERNET_SCHEME_RES}};
    for (const auto &t : taula)
        if (ComparaInsensible(e.c_str(), t.nom) == 0) return t.numero;
    return INTERNET_SCHEME_UNKNOWN;
}

INTERNET_PORT PortDefecte(int numero)
{
    switch (numero)
    {
    case INTERNET_SCHEME_FTP:
        return INTERNET_DEFAULT_FTP_PORT;
    case INTERNET_SCHEME_GOPHER:
        return INTERNET_DEFAULT_GOPHER_PORT;
    case INTERNET_SCHEME_HTTP:
        return INTERNET_DEFAULT_HTTP_PORT;
    case INTERNET_SCHEME_HTTPS:
        return INTERNET_DEFAULT_HTTPS_PORT;
    case INTERNET_SCHEME_SOCKS:
        return INTERNET_DEFAULT_SOCKS_PORT;
    default:
        return 0;
    }
}

// Splits a URL as WinInet does, without decoding; false with the error number set.
bool ParteixUrl(const std::string &url, ParsUrl &p)
{
    size_t dos_punts = url.find(':');
    if (dos_punts == std::string::npos || dos_punts == 0)
    {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    for (size_t i = 0; i < dos_punts; ++i)
    {
        char c = url[i];
        if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
        {
            SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
            return false;
        }
    }
    p.esquema = url.substr(0, dos_punts);
    p.numero = NumeroEsquema(p.esquema);
    size_t i = dos_punts + 1;
    if (url.compare(i, 2, "//") == 0)
    {
        i += 2;
        size_t fi = url.find_first_of("/?#", i);
        if (fi == std::string::npos) fi = url.size();
        size_t arroba = url.rfind('@', fi == 0 ? 0 : fi - 1);
        size_t inici_host = i;
        if (arroba != std::string::npos && arroba >= i)
        {
            size_t sep = url.find(':', i);
            if (sep != std::string::npos && sep < arroba)
            {
                p.usuari = i;
                p.n_usuari = sep - i;
                p.contrasenya = sep + 1;
                p.n_contrasenya = arroba - sep - 1;
            }
            else
            {
                p.usuari = i;
                p.n_usuari = arroba - i;
            }
            inici_host = arroba + 1;
        }
        size_t fi_host = fi;
        size_t port = std::string::npos;
        if (inici_host < fi && url[inici_host] == '[')
        {
            size_t tanca = url.find(']', inici_host);
            if (tanca == std::string::npos || tanca >= fi)
            {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return false;
            }
            if (tanca + 1 < fi)
            {
                if (url[tanca + 1] != ':')
                {
                    SetLastError(ERROR_INTERNET_INVALID_URL);
                    return false;
                }
                port = tanca + 2;
            }
            fi_host = tanca + 1;
        }
        else
        {
            size_t sep = url.find(':', inici_host);
            if (sep != std::string::npos && sep < fi)
            {
                fi_host = sep;
                port = sep + 1;
            }
        }
        p.host = inici_host;
        p.n_host = fi_host - inici_host;
        p.port = PortDefecte(p.numero);
        if (port != std::string::npos && port < fi)
        {
            unsigned long v = 0;
            for (size_t k = port; k < fi; ++k)
            {
                if (!isdigit(static_cast<unsigned char>(url[k])) || k - port >= 5)
                {
                    SetLastError(ERROR_INTERNET_INVALID_URL);
                    return false;
                }
                v = v * 10 + static_cast<unsigned long>(url[k] - '0');
            }
            if (v > 65535)
            {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return false;
            }
            p.port = static_cast<INTERNET_PORT>(v);
        }
        i = fi;
    }
    size_t extra = url.find_first_of("?#", i);
    p.cami = i;
    p.n_cami = (extra == std::string::npos ? url.size() : extra) - i;
    if (extra != std::string::npos)
    {
        p.extra = extra;
        p.n_extra = url.size() - extra;
    }
    return true;
}

std::string Tros(const std::string &url, size_t inici, size_t n)
{
    return inici == std::string::npos ? std::string() : url.substr(inici, n);
}

std::string Descodifica(const std::string &text)
{
    std::string r;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            r += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            r += text[i];
    }
    return r;
}

// Bytes that cannot travel in a request line are escaped (blanks, controls, 8-bit bytes).
std::string EscapaUrl(const char *url)
{
    std::string r;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; ++p)
    {
        if (*p <= 0x20 || *p >= 0x7F)
        {
            char h[4];
            snprintf(h, sizeof h, "%%%02X", *p);
            r += h;
        }
        else
            r += static_cast<char>(*p);
    }
    return r;
}

// A folder path of an FTP server as a URL path: each piece escaped, a leading '/' kept as "%2F".
std::string CamiFtpUrl(const std::string &cami)
{
    std::string r = "/";
    for (size_t i = 0; i < cami.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(cami[i]);
        if (c == '/' && i > 0)
            r += '/';
        else if (isalnum(c) || strchr("-._~!$&'()*+,;=:@", c))
            r += static_cast<char>(c);
        else
        {
            char h[4];
            snprintf(h, sizeof h, "%%%02X", c);
            r += h;
        }
    }
    return r;
}

std::string HostUrl(const std::string &host)
{
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// ---- connection slots ----

DWORD MaximConnexions(bool http10)
{
    return http10 ? g_max_connexions_10 : g_max_connexions_11;
}

void OcupaConnexio(const std::string &clau, bool http10)
{
    std::unique_lock<std::mutex> lock(g_mutex_connexions);
    g_cv_connexions.wait(lock, [&] { return g_connexions[clau] < MaximConnexions(http10); });
    ++g_connexions[clau];
}

void AlliberaConnexio(const std::string &clau)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        auto it = g_connexions.find(clau);
        if (it != g_connexions.end() && --it->second == 0) g_connexions.erase(it);
    }
    g_cv_connexions.notify_all();
}

// ---- errors ----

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
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// Follows the server's replies (FTP): the text of the last complete reply and its number.
struct SeguimentRespostes
{
    std::string parcial;
    Resposta darrera, error;

    void Linia(const char *dades, size_t n)
    {
        std::string linia(dades, n);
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
            if (r.codi >= 400) error = r;
        }
    }

    // The refusal that ended an operation, else the last answer.
    const Resposta &Rellevant() const { return error.text.empty() ? darrera : error; }
};

// Sets the error number of a failed transfer (and the thread's last response for a server's
// refusal).
DWORD FixaErrorTransfer(CURLcode c, bool temps_esgotat, const SeguimentRespostes *respostes)
{
    DWORD e;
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

enum class TipusHandle
{
    Sessio,
    Connexio,
    Peticio
};

struct Objecte
{
    explicit Objecte(TipusHandle t) : tipus(t) {}
    virtual ~Objecte() = default;
    TipusHandle tipus;
    INTERNET_STATUS_CALLBACK callback = nullptr;
    DWORD_PTR context = 0;
    Temps temps;
    std::string agent;
    DWORD acces = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy, excepcions_proxy;
};

struct Sessio : Objecte
{
    Sessio() : Objecte(TipusHandle::Sessio) {}
};

struct Connexio : Objecte
{
    Connexio() : Objecte(TipusHandle::Connexio) {}
    DWORD servei = INTERNET_SERVICE_HTTP;
    std::string host, usuari, contrasenya;
    bool te_usuari = false, te_contrasenya = false;
    INTERNET_PORT port = 0;
    std::string carpeta; // FTP: current folder, relative to the login folder unless it begins with '/'
};

struct Peticio : Objecte
{
    Peticio() : Objecte(TipusHandle::Peticio) {}
    ~Peticio() override
    {
        if (multi && easy && iniciada) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(capcaleres);
        if (ocupa) AlliberaConnexio(clau_servidor);
    }
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *capcaleres = nullptr;
    bool http = true;
    bool segueix = true;
    bool http10 = false;
    bool iniciada = false, acabada = false, completes = false, temps_esgotat = false, connectada = false;
    CURLcode resultat = CURLE_OK;
    std::string crues; // headers of the answer, CR LF lines and an empty line
    long estat = 0;
    std::string text_estat, versio;
    bool te_location = false;
    std::string cos;
    size_t pos = 0;
    std::string clau_servidor;
    bool ocupa = false;
    Rellotge::time_point activitat;
    curl_off_t baixat = 0, pujat = 0, a_pujar = 0;
    SeguimentRespostes respostes;
    std::string verb;
    std::string cos_enviat;
};

std::set<Objecte *> g_handles;

HINTERNET Registra(Objecte *o)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.insert(o);
    return o;
}

Objecte *Troba(HINTERNET h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(static_cast<Objecte *>(h));
    return it == g_handles.end() ? nullptr : *it;
}

template <class T> T *TrobaTipus(HINTERNET h, TipusHandle tipus)
{
    Objecte *o = Troba(h);
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (o->tipus != tipus)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T *>(o);
}

void Notifica(Objecte *o, DWORD estat, void *info, DWORD n)
{
    if (o->callback && o->callback != INTERNET_INVALID_STATUS_CALLBACK && o->context)
        o->callback(static_cast<HINTERNET>(o), o->context, estat, info, n);
}

void HeretaDe(Objecte *fill, const Objecte *pare, DWORD_PTR context)
{
    fill->callback = pare->callback;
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

// ---- libcurl options shared by every transfer ----

struct Silenci
{
    Rellotge::time_point activitat = Rellotge::now();
    curl_off_t baixat = 0, pujat = 0, a_pujar = 0;
    bool connectada = false, temps_esgotat = false;
    DWORD recepcio = 0, enviament = 0;

    void Activitat() { activitat = Rellotge::now(); }
    // True when the server has been silent for longer than allowed.
    bool Esgotat()
    {
        if (!connectada) return false;
        DWORD limit = a_pujar > 0 && pujat < a_pujar ? enviament : recepcio;
        if (limit == 0) return false;
        return Rellotge::now() - activitat > std::chrono::milliseconds(limit);
    }
};

int ProgresSilenci(void *usuari, curl_off_t, curl_off_t baixat, curl_off_t a_pujar, curl_off_t pujat)
{
    Silenci *s = static_cast<Silenci *>(usuari);
    if (baixat != s->baixat || pujat != s->pujat)
    {
        s->baixat = baixat;
        s->pujat = pujat;
        s->Activitat();
    }
    s->a_pujar = a_pujar;
    if (s->Esgotat())
    {
        s->temps_esgotat = true;
        return 1;
    }
    return 0;
}

int PrereqSilenci(void *usuari, char *, char *, int, int)
{
    Silenci *s = static_cast<Silenci *>(usuari);
    s->connectada = true;
    s->Activitat();
    return CURL_PREREQFUNC_OK;
}

std::string LlistaExcepcions(const std::string &text)
{
    std::string r;
    for (char c : text)
        r += c == ';' || c == ' ' ? ',' : c;
    return r;
}

void OpcionsComunes(CURL *e, const Objecte &o)
{
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.temps.connexio));
    curl_easy_setopt(e, CURLOPT_USERAGENT, o.agent.c_str());
    // Certificates are always verified, whatever the request's flags say.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaximRedireccions);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    long resposta = static_cast<long>((o.temps.recepcio + 999) / 1000);
    if (resposta > 0) curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, resposta);
    if (o.acces == INTERNET_OPEN_TYPE_DIRECT)
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    else if (o.acces == INTERNET_OPEN_TYPE_PROXY)
    {
        curl_easy_setopt(e, CURLOPT_PROXY, o.proxy.c_str());
        std::string excepcions = LlistaExcepcions(o.excepcions_proxy);
        curl_easy_setopt(e, CURLOPT_NOPROXY, excepcions.c_str());
    }
}

// ---- requests: the transfer runs while the caller asks for its parts ----

size_t CapcaleraPeticio(char *dades, size_t mida, size_t n, void *usuari)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    size_t total = mida * n;
    p->activitat = Rellotge::now();
    if (!p->http)
    {
        p->respostes.Linia(dades, total);
        return total;
    }
    std::string linia(dades, total);
    while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
        linia.pop_back();
    if (linia.compare(0, 5, "HTTP/") == 0)
    {
        // A new answer (after an interim one or a redirection) starts over.
        p->crues.clear();
        p->completes = false;
        p->te_location = false;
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
        bool redireccio =
            p->segueix && p->estat >= 300 && p->estat < 400 && p->estat != 304 && p->te_location;
        if (p->estat >= 200 && !redireccio) p->completes = true;
        return total;
    }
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
    p->completes = true;
    return total;
}

int ProgresPeticio(void *usuari, curl_off_t, curl_off_t baixat, curl_off_t a_pujar, curl_off_t pujat)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    if (baixat != p->baixat || pujat != p->pujat)
    {
        p->baixat = baixat;
        p->pujat = pujat;
        p->activitat = Rellotge::now();
    }
    p->a_pujar = a_pujar;
    return 0;
}

int PrereqPeticio(void *usuari, char *, char *, int, int)
{
    Peticio *p = static_cast<Peticio *>(usuari);
    p->connectada = true;
    p->activitat = Rellotge::now();
    return CURL_PREREQFUNC_OK;
}

void AcabaPeticio(Peticio &p, CURLcode resultat)
{
    p.acabada = true;
    p.resultat = resultat;
    if (p.ocupa)
    {
        p.ocupa = false;
        AlliberaConnexio(p.clau_servidor);
    }
}

bool SilenciEsgotat(const Peticio &p)
{
    if (!p.connectada) return false;
    DWORD limit = p.a_pujar > 0 && p.pujat < p.a_pujar ? p.temps.enviament : p.temps.recepcio;
    if (limit == 0) return false;
    return Rellotge::now() - p.activitat > std::chrono::milliseconds(limit);
}

// Runs the transfer until `fet` holds or it ends; with `espera` false, one step without waiting.
void Avanca(Peticio &p, const std::function<bool()> &fet, bool espera = true)
{
    while (!p.acabada && !fet())
    {
        int actius = 0;
        if (curl_multi_perform(p.multi, &actius) != CURLM_OK)
        {
            AcabaPeticio(p, CURLE_OUT_OF_MEMORY);
            break;
        }
        int cua = 0;
        while (CURLMsg *m = curl_multi_info_read(p.multi, &cua))
            if (m->msg == CURLMSG_DONE) AcabaPeticio(p, m->data.result);
        if (p.acabada || fet()) break;
        if (SilenciEsgotat(p))
        {
            p.temps_esgotat = true;
            AcabaPeticio(p, CURLE_OPERATION_TIMEDOUT);
            break;
        }
        if (!espera) break;
        curl_multi_poll(p.multi, nullptr, 0, 50, nullptr);
    }
}

Peticio *CreaPeticio(const Objecte &pare, DWORD_PTR context)
{
    IniciaCurl();
    Peticio *p = new Peticio;
    HeretaDe(p, &pare, context);
    p->easy = curl_easy_init();
    p->multi = curl_multi_init();
    if (!p->easy || !p->multi)
    {
        delete p;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CURL *e = p->easy;
    OpcionsComunes(e, *p);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, CapcaleraPeticio);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, p);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CosPeticio);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, p);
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
    if (!text) return;
    std::string t = n == static_cast<DWORD>(-1) ? std::string(text) : std::string(text, n);
    size_t i = 0;
    while (i < t.size())
    {
        size_t fi = t.find('\n', i);
        if (fi == std::string::npos) fi = t.size();
        std::string linia = t.substr(i, fi - i);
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
            curl_slist_free_all(llista);
            llista = nova;
        }
        llista = curl_slist_append(llista, linia.c_str());
    }
}

bool TeCapcalera(const curl_slist *llista, const char *nom)
{
    size_t n = strlen(nom);
    for (const curl_slist *s = llista; s; s = s->next)
        if (strlen(s->data) > n && s->data[n] == ':' && ComparaInsensibleN(s->data, nom, n) == 0) return true;
    return false;
}

// Starts the transfer and waits for the answer's headers (HTTP) or its first bytes.
bool IniciaPeticio(Peticio &p)
{
    if (!p.clau_servidor.empty())
    {
        OcupaConnexio(p.clau_servidor, p.http10);
        p.ocupa = true;
    }
    curl_easy_setopt(p.easy, CURLOPT_HTTPHEADER, p.capcaleres);
    if (curl_multi_add_handle(p.multi, p.easy) != CURLM_OK)
    {
        AcabaPeticio(p, CURLE_OUT_OF_MEMORY);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    p.iniciada = true;
    p.activitat = Rellotge::now();
    Avanca(p, [&] { return p.completes; });
    if (p.completes) return true;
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
    default:
        return nullptr;
    }
}

// The `index`-th value of header `nom` among the raw headers.
bool ValorCapcalera(const std::string &crues, const std::string &nom, DWORD index, std::string &valor)
{
    size_t i = crues.find("\r\n"); // the status line is not a header
    DWORD trobats = 0;
    while (i != std::string::npos && i + 2 < crues.size())
    {
        i += 2;
        size_t fi = crues.find("\r\n", i);
        if (fi == std::string::npos) break;
        std::string linia = crues.substr(i, fi - i);
        if (linia.size() > nom.size() && linia[nom.size()] == ':' &&
            ComparaInsensibleN(linia.c_str(), nom.c_str(), nom.size()) == 0)
        {
            if (trobats++ == index)
            {
                size_t v = nom.size() + 1;
                while (v < linia.size() && (linia[v] == ' ' || linia[v] == '\t'))
                    ++v;
                size_t f = linia.size();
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
    struct tm tm;
    if (!gmtime_r(&t, &tm)) return false;
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    st->wMilliseconds = 0;
    return true;
}

BOOL CopiaText(const std::string &valor, void *buffer, DWORD *longitud)
{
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

// ---- FTP: one operation on a fresh control connection ----

size_t CapcaleraFtp(char *dades, size_t mida, size_t n, void *usuari)
{
    static_cast<SeguimentRespostes *>(usuari)->Linia(dades, mida * n);
    return mida * n;
}

size_t DescartaDades(char *, size_t mida, size_t n, void *)
{
    return mida * n;
}

std::string BaseUrlFtp(const Connexio &c)
{
    return "ftp://" + HostUrl(c.host) + ":" + std::to_string(c.port);
}

// Each operation logs in on a connection of its own, so that the server's current folder is
// always the login folder when it starts.
bool OperacioFtp(Connexio &c, const std::string &url, const std::function<void(CURL *)> &configura,
                 Silenci *silenci_extern = nullptr)
{
    IniciaCurl();
    CURL *e = curl_easy_init();
    if (!e)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    SeguimentRespostes respostes;
    Silenci silenci_propi;
    Silenci &silenci = silenci_extern ? *silenci_extern : silenci_propi;
    silenci.recepcio = c.temps.recepcio;
    silenci.enviament = c.temps.enviament;
    OpcionsComunes(e, c);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (c.te_usuari) curl_easy_setopt(e, CURLOPT_USERNAME, c.usuari.c_str());
    if (c.te_contrasenya) curl_easy_setopt(e, CURLOPT_PASSWORD, c.contrasenya.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, CapcaleraFtp);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &respostes);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, DescartaDades);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgresSilenci);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &silenci);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqSilenci);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &silenci);
    configura(e);
    CURLcode r = curl_easy_perform(e);
    curl_easy_cleanup(e);
    if (r == CURLE_OK)
    {
        t_darrera_resposta = respostes.darrera;
        return true;
    }
    FixaErrorTransfer(r, silenci.temps_esgotat, &respostes);
    return false;
}

std::string UneixCamiFtp(const std::string &carpeta, const std::string &nom)
{
    std::string r;
    if (!nom.empty() && nom[0] == '/')
        r = nom;
    else if (carpeta.empty())
        r = nom;
    else
        r = carpeta + (carpeta.back() == '/' ? "" : "/") + nom;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// A server named "host:port" (or "[v6]:port") with the default port given: the port is the one
// named, so that servers on other ports than the service's can be reached by name.
void SeparaPortServidor(std::string &host, INTERNET_PORT &port)
{
    if (port != 0) return;
    size_t dos_punts = host.rfind(':');
    if (dos_punts == std::string::npos || dos_punts + 1 >= host.size() || host.size() - dos_punts - 1 > 5)
        return;
    bool claudator = host.front() == '[' && dos_punts > 0 && host[dos_punts - 1] == ']';
    if (!claudator && host.find(':') != dos_punts) return; // a bare IPv6 address
    unsigned long v = 0;
    for (size_t i = dos_punts + 1; i < host.size(); ++i)
    {
        if (!isdigit(static_cast<unsigned char>(host[i]))) return;
        v = v * 10 + static_cast<unsigned long>(host[i] - '0');
    }
    if (v == 0 || v > 65535) return;
    port = static_cast<INTERNET_PORT>(v);
    host.resize(dos_punts);
    if (claudator) host = host.substr(1, host.size() - 2);
}

// ---- the WinInet functions ----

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
    if (flags) *flags = fora ? INTERNET_CONNECTION_OFFLINE : INTERNET_CONNECTION_LAN;
    return fora ? FALSE : TRUE;
}

DWORD InternetAttemptConnect(DWORD)
{
    if (EstaDesconnectat())
    {
        SetLastError(ERROR_INTERNET_DISCONNECTED);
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
            g_handles.erase(it);
        }
    }
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Notifica(o, INTERNET_STATUS_HANDLE_CLOSING, &h, sizeof h);
    delete o;
    return TRUE;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET h, INTERNET_STATUS_CALLBACK callback)
{
    Objecte *o = Troba(h);
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    INTERNET_STATUS_CALLBACK anterior = o->callback;
    o->callback = callback;
    return anterior;
}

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
    curl_easy_setopt(p->easy, CURLOPT_URL, escapada.c_str());
    if (p->http)
    {
        p->clau_servidor = Tros(u, parts.host, parts.n_host) + ":" + std::to_string(parts.port);
        curl_easy_setopt(p->easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(p->easy, CURLOPT_FOLLOWLOCATION, p->segueix ? 1L : 0L);
        curl_easy_setopt(p->easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        AfegeixLiniesCapcalera(p->capcaleres, capcaleres, n_capcaleres, false);
    }
    Registra(p);
    if (!IniciaPeticio(*p))
    {
        DWORD e = GetLastError();
        InternetCloseHandle(p);
        SetLastError(e);
        return nullptr;
    }
    return p;
}

HINTERNET InternetConnectA(HINTERNET h, LPCSTR servidor, INTERNET_PORT port, LPCSTR usuari,
                           LPCSTR contrasenya, DWORD servei, DWORD, DWORD_PTR context)
{
    Sessio *s = TrobaTipus<Sessio>(h, TipusHandle::Sessio);
    if (!s) return nullptr;
    if (!servidor || !*servidor || (servei != INTERNET_SERVICE_HTTP && servei != INTERNET_SERVICE_FTP))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Connexio *c = new Connexio;
    HeretaDe(c, s, context);
    c->servei = servei;
    c->host = servidor;
    c->port = port;
    SeparaPortServidor(c->host, c->port);
    c->te_usuari = usuari && *usuari;
    c->te_contrasenya = contrasenya && *contrasenya;
    if (c->te_usuari) c->usuari = usuari;
    if (c->te_contrasenya) c->contrasenya = contrasenya;
    if (servei == INTERNET_SERVICE_FTP)
    {
        if (c->port == 0) c->port = INTERNET_DEFAULT_FTP_PORT;
        // WinInet logs in at once: a refused login fails the connection.
        bool ok =
            OperacioFtp(*c, BaseUrlFtp(*c) + "/", [](CURL *e) { curl_easy_setopt(e, CURLOPT_NOBODY, 1L); });
        if (!ok)
        {
            DWORD e = GetLastError();
            delete c;
            SetLastError(e);
            return nullptr;
        }
    }
    return Registra(c);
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
    INTERNET_PORT port =
        c->port ? c->port : (segur ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string obj = objecte && *objecte ? objecte : "/";
    if (obj[0] != '/') obj = "/" + obj;
    std::string url = std::string(segur ? "https://" : "http://") + HostUrl(c->host) + ":" +
                      std::to_string(port) + EscapaUrl(obj.c_str());
    p->segueix = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
    p->verb = verb && *verb ? verb : "GET";
    p->http10 = versio && strcmp(versio, "HTTP/1.0") == 0;
    p->clau_servidor = c->host + ":" + std::to_string(port);
    CURL *e = p->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     static_cast<long>(p->http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, p->segueix ? 1L : 0L);
    if (c->te_usuari || c->te_contrasenya)
    {
        curl_easy_setopt(e, CURLOPT_USERNAME, c->usuari.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, c->contrasenya.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    if (referent && *referent) curl_easy_setopt(e, CURLOPT_REFERER, referent);
    if (tipus_acceptats && tipus_acceptats[0])
    {
        std::string accepta = "Accept: ";
        for (size_t i = 0; tipus_acceptats[i]; ++i)
            accepta += (i ? ", " : "") + std::string(tipus_acceptats[i]);
        p->capcaleres = curl_slist_append(p->capcaleres, accepta.c_str());
    }
    return Registra(p);
}

BOOL HttpAddRequestHeadersA(HINTERNET h, LPCSTR capcaleres, DWORD n, DWORD modificadors)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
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
    AfegeixLiniesCapcalera(p->capcaleres, capcaleres, n, (modificadors & HTTP_ADDREQ_FLAG_REPLACE) != 0);
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET h, LPCSTR capcaleres, DWORD n_capcaleres, void *cos, DWORD n_cos)
{
    Peticio *p = TrobaTipus<Peticio>(h, TipusHandle::Peticio);
    if (!p) return FALSE;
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
        p->cos_enviat.assign(cos ? static_cast<const char *>(cos) : "", cos ? n_cos : 0);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p->cos_enviat.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, p->cos_enviat.data());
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
    if (!p->completes)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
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
        repetible = true;
    }
    }
    if (modificadors & HTTP_QUERY_FLAG_NUMBER)
    {
        char *fi = nullptr;
        errno = 0;
        unsigned long long v = strtoull(valor.c_str(), &fi, 10);
        if (valor.empty() || *fi || errno || v > 0xFFFFFFFFull)
        {
            SetLastError(ERROR_HTTP_INVALID_HEADER);
            return FALSE;
        }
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
    if (repetible && index) ++*index;
    return TRUE;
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
    if (mida == 0) return TRUE;
    if (!buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Notifica(p, INTERNET_STATUS_RECEIVING_RESPONSE, nullptr, 0);
    Avanca(
        *p, [&] { return p->cos.size() > p->pos; }, !sense_espera);
    size_t disponible = p->cos.size() - p->pos;
    if (disponible == 0)
    {
        if (p->acabada && p->resultat != CURLE_OK)
        {
            FixaErrorTransfer(p->resultat, p->temps_esgotat, p->http ? nullptr : &p->respostes);
            return FALSE;
        }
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
        p->cos.erase(0, p->pos);
        p->pos = 0;
    }
    *llegits = static_cast<DWORD>(n);
    Notifica(p, INTERNET_STATUS_RESPONSE_RECEIVED, llegits, sizeof *llegits);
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
    buffers->dwBufferLength = ok ? llegits : 0;
    return ok;
}

BOOL InternetGetLastResponseInfoA(DWORD *error, LPSTR buffer, DWORD *longitud)
{
    if (!error || !longitud)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *error = t_darrera_resposta.codi;
    return CopiaText(t_darrera_resposta.text, buffer, longitud);
}

BOOL FtpSetCurrentDirectoryA(HINTERNET h, LPCSTR carpeta)
{
    Connexio *c = TrobaTipus<Connexio>(h, TipusHandle::Connexio);
    if (!c) return FALSE;
    if (c->servei != INTERNET_SERVICE_FTP)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    if (!carpeta || !*carpeta)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string nova = UneixCamiFtp(c->carpeta, carpeta);
    curl_slist *ordres = curl_slist_append(nullptr, ("CWD " + nova).c_str());
    bool ok = OperacioFtp(*c, BaseUrlFtp(*c) + "/",
                          [&](CURL *e)
                          {
                              curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
                              curl_easy_setopt(e, CURLOPT_QUOTE, ordres);
                          });
    curl_slist_free_all(ordres);
    if (ok) c->carpeta = nova;
    return ok ? TRUE : FALSE;
}

BOOL FtpCreateDirectoryA(HINTERNET h, LPCSTR carpeta)
{
    Connexio *c = TrobaTipus<Connexio>(h, TipusHandle::Connexio);
    if (!c) return FALSE;
    if (c->servei != INTERNET_SERVICE_FTP)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    if (!carpeta || !*carpeta)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    curl_slist *ordres = curl_slist_append(nullptr, ("MKD " + UneixCamiFtp(c->carpeta, carpeta)).c_str());
    bool ok = OperacioFtp(*c, BaseUrlFtp(*c) + "/",
                          [&](CURL *e)
                          {
                              curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
                              curl_easy_setopt(e, CURLOPT_QUOTE, ordres);
                          });
    curl_slist_free_all(ordres);
    return ok ? TRUE : FALSE;
}

size_t LlegeixFitxerPujada(char *dades, size_t mida, size_t n, void *usuari)
{
    FILE *f = static_cast<FILE *>(usuari);
    size_t llegits = fread(dades, 1, mida * n, f);
    if (llegits == 0 && ferror(f)) return CURL_READFUNC_ABORT;
    return llegits;
}

BOOL FtpPutFileA(HINTERNET h, LPCSTR local, LPCSTR remot, DWORD flags, DWORD_PTR)
{
    Connexio *c = TrobaTipus<Connexio>(h, TipusHandle::Connexio);
    if (!c) return FALSE;
    if (c->servei != INTERNET_SERVICE_FTP)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    if (!local || !remot || !*remot)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FILE *f = KxObreFitxerWindows(local, "rb");
    if (!f)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    curl_off_t mida = -1;
    if (fseek(f, 0, SEEK_END) == 0)
    {
        long m = ftell(f);
        if (m >= 0) mida = m;
        fseek(f, 0, SEEK_SET);
    }
    std::string url = BaseUrlFtp(*c) + CamiFtpUrl(UneixCamiFtp(c->carpeta, remot));
    bool ok = OperacioFtp(*c, url,
                          [&](CURL *e)
                          {
                              curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
                              curl_easy_setopt(e, CURLOPT_READFUNCTION, LlegeixFitxerPujada);
                              curl_easy_setopt(e, CURLOPT_READDATA, f);
                              if (mida >= 0) curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, mida);
                              curl_easy_setopt(e, CURLOPT_TRANSFERTEXT,
                                               (flags & 3u) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
                          });
    fclose(f);
    return ok ? TRUE : FALSE;
}

BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME *temps, DWORD format, LPSTR buffer, DWORD mida)
{
    if (!temps || !buffer || format != INTERNET_RFC1123_FORMAT)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mida < INTERNET_RFC1123_BUFSIZE)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Through FILETIME, which checks the fields and gives the day of the week.
    FILETIME ft;
    SYSTEMTIME st;
    if (!SystemTimeToFileTime(temps, &ft) || !FileTimeToSystemTime(&ft, &st) || st.wYear > 9999)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static const char *const kDies[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMesos[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    snprintf(buffer, mida, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDies[st.wDayOfWeek % 7], st.wDay,
             kMesos[(st.wMonth + 11) % 12], st.wYear, st.wHour, st.wMinute, st.wSecond);
    return TRUE;
}

// One component of InternetCrackUrlA: copied into the caller's buffer, or pointed into the URL.
bool OmpleComponent(LPSTR &punter, DWORD &longitud, LPCSTR url, size_t inici, size_t n, bool descodifica)
{
    if (!punter && longitud == 0) return true;
    if (!punter)
    {
        punter = inici == std::string::npos ? nullptr : const_cast<LPSTR>(url + inici);
        longitud = inici == std::string::npos ? 0 : static_cast<DWORD>(n);
        return true;
    }
    std::string valor = inici == std::string::npos ? std::string() : std::string(url + inici, n);
    if (descodifica) valor = Descodifica(valor);
    if (valor.size() + 1 > longitud)
    {
        longitud = static_cast<DWORD>(valor.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    memcpy(punter, valor.c_str(), valor.size() + 1);
    longitud = static_cast<DWORD>(valor.size());
    return true;
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD longitud, DWORD flags, URL_COMPONENTSA *c)
{
    if (!url || !c || c->dwStructSize != sizeof(URL_COMPONENTSA))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string u = longitud ? std::string(url, strnlen(url, longitud)) : std::string(url);
    ParsUrl p;
    if (!ParteixUrl(u, p)) return FALSE;
    bool desc = (flags & ICU_DECODE) != 0;
    // Pointers handed back point into the caller's text (the offsets are the same).
    const char *text = url;
    c->nScheme = p.numero;
    c->nPort = p.port;
    bool ok =
        OmpleComponent(c->lpszScheme, c->dwSchemeLength, text, 0, p.esquema.size(), false) &&
        OmpleComponent(c->lpszHostName, c->dwHostNameLength, text, p.host, p.n_host, desc) &&
        OmpleComponent(c->lpszUserName, c->dwUserNameLength, text, p.usuari, p.n_usuari, desc) &&
        OmpleComponent(c->lpszPassword, c->dwPasswordLength, text, p.contrasenya, p.n_contrasenya, desc) &&
        OmpleComponent(c->lpszUrlPath, c->dwUrlPathLength, text, p.cami, p.n_cami, desc) &&
        OmpleComponent(c->lpszExtraInfo, c->dwExtraInfoLength, text, p.extra, p.n_extra, desc);
    return ok ? TRUE : FALSE;
}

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

BOOL InternetQueryOptionA(HINTERNET h, DWORD opcio, void *buffer, DWORD *longitud)
{
    if (!longitud)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD valor = 0;
    if (opcio == INTERNET_OPTION_MAX_CONNS_PER_SERVER || opcio == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER)
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        valor = MaximConnexions(opcio == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER);
    }
    else if (h)
    {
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
        if (h)
        {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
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

// ---- the URL downloads ----

HRESULT ResultatDescarrega(CURLcode c, long estat, bool temps_esgotat)
{
    if (temps_esgotat) return INET_E_CONNECTION_TIMEOUT;
    switch (c)
    {
    case CURLE_OK:
        if (estat == 404 || estat == 410) return INET_E_OBJECT_NOT_FOUND;
        return estat >= 400 ? INET_E_DOWNLOAD_FAILURE : S_OK;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT:
        return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return INET_E_CONNECTION_TIMEOUT;
    case CURLE_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return INET_E_OBJECT_NOT_FOUND;
    default:
        return ErrorWinInetDeCurl(c) == ERROR_INTERNET_SECURITY_CHANNEL_ERROR ||
                       ErrorWinInetDeCurl(c) == ERROR_INTERNET_INVALID_CA ||
                       ErrorWinInetDeCurl(c) == ERROR_INTERNET_SEC_CERT_REV_FAILED
                   ? INET_E_SECURITY_PROBLEM
                   : INET_E_DOWNLOAD_FAILURE;
    }
}

size_t EscriuFitxerDescarrega(char *dades, size_t mida, size_t n, void *usuari)
{
    return fwrite(dades, 1, mida * n, static_cast<FILE *>(usuari));
}

std::atomic<unsigned> g_comptador_parcials{0};

// Downloads `url` into a new file beside `desti` and puts it in `desti`'s place when complete.
HRESULT DescarregaAFitxer(LPCSTR url, const std::string &desti)
{
    if (!url || !*url) return INET_E_INVALID_URL;
    std::string u = url;
    ParsUrl parts;
    if (!ParteixUrl(u, parts)) return INET_E_INVALID_URL;
    if (parts.numero != INTERNET_SCHEME_HTTP && parts.numero != INTERNET_SCHEME_HTTPS &&
        parts.numero != INTERNET_SCHEME_FTP)
        return INET_E_UNKNOWN_PROTOCOL;
    if (parts.n_host == 0) return INET_E_INVALID_URL;
    std::string parcial;
    FILE *f = nullptr;
    for (int intent = 0; intent < 100 && !f; ++intent)
    {
        parcial =
            desti + "." + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(g_comptador_parcials++) +
            ".part";
        HANDLE hf = CreateFile(parcial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (hf == INVALID_HANDLE_VALUE)
        {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return INET_E_DOWNLOAD_FAILURE;
        }
        CloseHandle(hf);
        f = KxObreFitxerWindows(parcial.c_str(), "wb");
        if (!f)
        {
            DeleteFile(parcial.c_str());
            return INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (!f) return INET_E_DOWNLOAD_FAILURE;
    IniciaCurl();
    CURL *e = curl_easy_init();
    if (!e)
    {
        fclose(f);
        DeleteFile(parcial.c_str());
        return E_OUTOFMEMORY;
    }
    Objecte opcions(TipusHandle::Sessio);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        opcions.temps = g_temps_defecte;
    }
    Silenci silenci;
    silenci.recepcio = opcions.temps.recepcio;
    silenci.enviament = opcions.temps.enviament;
    OpcionsComunes(e, opcions);
    std::string escapada = EscapaUrl(url);
    curl_easy_setopt(e, CURLOPT_URL, escapada.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, EscriuFitxerDescarrega);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgresSilenci);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &silenci);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqSilenci);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &silenci);
    std::string clau;
    if (parts.numero != INTERNET_SCHEME_FTP)
    {
        clau = Tros(u, parts.host, parts.n_host) + ":" + std::to_string(parts.port);
        OcupaConnexio(clau, false);
    }
    CURLcode r = curl_easy_perform(e);
    if (!clau.empty()) AlliberaConnexio(clau);
    long estat = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &estat);
    if (parts.numero == INTERNET_SCHEME_FTP) estat = 0;
    curl_easy_cleanup(e);
    bool escrit = fclose(f) == 0;
    HRESULT resultat = ResultatDescarrega(r, estat, silenci.temps_esgotat);
    if (resultat == S_OK && !escrit) resultat = INET_E_DOWNLOAD_FAILURE;
    if (resultat == S_OK && !MoveFileEx(parcial.c_str(), desti.c_str(), MOVEFILE_REPLACE_EXISTING))
        resultat = INET_E_DOWNLOAD_FAILURE;
    if (resultat != S_OK) DeleteFile(parcial.c_str());
    return resultat;
}

HRESULT URLDownloadToFileA(void *, LPCSTR url, LPCSTR fitxer, DWORD, void *)
{
    if (!fitxer || !*fitxer) return E_INVALIDARG;
    return DescarregaAFitxer(url, fitxer);
}

std::mutex g_mutex_cau;

// Name of a new file of the cache for `url`: its last piece, with "[n]" before the extension.
std::string ReservaNomCau(const std::string &url)
{
    std::string nom = url;
    size_t fi = nom.find_first_of("?#");
    if (fi != std::string::npos) nom.resize(fi);
    size_t barra = nom.find_last_of('/');
    nom = barra == std::string::npos ? std::string() : nom.substr(barra + 1);
    nom = Descodifica(nom);
    for (char &c : nom)
        if (static_cast<unsigned char>(c) < 32 || strchr("\\/:*?\"<>|", c)) c = '_';
    if (nom.empty() || nom == "." || nom == "..") nom = "index.htm";
    size_t punt = nom.find_last_of('.');
    std::string base = punt == std::string::npos || punt == 0 ? nom : nom.substr(0, punt);
    std::string ext = punt == std::string::npos || punt == 0 ? std::string() : nom.substr(punt);
    std::string carpeta = KxCarpetaCauInternet();
    std::lock_guard<std::mutex> lock(g_mutex_cau);
    CreateDirectory(carpeta.c_str(), nullptr);
    for (int n = 1; n < 10000; ++n)
    {
        std::string cami = carpeta + base + "[" + std::to_string(n) + "]" + ext;
        HANDLE h =
            CreateFile(cami.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            CloseHandle(h);
            return cami;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return std::string();
}

HRESULT URLDownloadToCacheFileA(void *, LPCSTR url, LPSTR buffer, DWORD mida, DWORD, void *)
{
    if (!url || !buffer || mida == 0) return E_INVALIDARG;
    std::string nom = ReservaNomCau(url);
    if (nom.empty()) return INET_E_DOWNLOAD_FAILURE;
    HRESULT r = DescarregaAFitxer(url, nom);
    if (r != S_OK)
    {
        DeleteFile(nom.c_str());
        return r;
    }
    if (nom.size() + 1 > mida)
    {
        DeleteFile(nom.c_str());
        return E_OUTOFMEMORY;
    }
    memcpy(buffer, nom.c_str(), nom.size() + 1);
    return S_OK;
}

template <class F> FARPROC Generica(F *f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(f));
}

// ---- WinInet's texts ----

const struct
{
    DWORD codi;
    const char *text;
} kTextsError[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more Internet handles can be allocated"},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out"},
    {ERROR_INTERNET_EXTENDED_ERROR, "The server returned extended information"},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the Internet extensions"},
    {ERROR_INTERNET_INVALID_URL, "The URL is invalid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
    {ERROR_INTERNET_INVALID_OPTION, "The option is invalid"},
    {ERROR_INTERNET_BAD_OPTION_LENGTH, "The length is incorrect for the option type"},
    {ERROR_INTERNET_LOGIN_FAILURE, "The login request was denied"},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was canceled"},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The type of handle supplied is incorrect for this operation"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE, "The handle is in the wrong state for the requested operation"},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was terminated abnormally"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The date in the certificate is invalid or has expired"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, "The host name in the certificate is invalid or does not match"},
    {ERROR_INTERNET_INVALID_CA, "The certificate authority is invalid or incorrect"},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, "Revocation of the security certificate could not be checked"},
    {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header was not found"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server returned an invalid or unrecognized response"},
    {ERROR_HTTP_INVALID_HEADER, "The supplied HTTP header is invalid"},
    {ERROR_HTTP_INVALID_QUERY_REQUEST, "The request for a HTTP header is invalid"},
    {ERROR_HTTP_REDIRECT_FAILED,
     "The redirection failed because either the scheme changed or all attempts made to redirect failed"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "An error occurred in the secure channel support"},
    {ERROR_INTERNET_DISCONNECTED, "The Internet connection has been lost"},
};
} // namespace

void KxRegistraClientInternet()
{
    static const struct
    {
        const char *biblioteca;
        const char *nom;
        FARPROC funcio;
    } kFuncions[] = {
        {"WinInet.dll", "InternetGoOnlineA", Generica(InternetGoOnlineA)},
        {"WinInet.dll", "InternetGetConnectedState", Generica(InternetGetConnectedState)},
        {"WinInet.dll", "InternetAttemptConnect", Generica(InternetAttemptConnect)},
        {"WinInet.dll", "InternetOpenA", Generica(InternetOpenA)},
        {"WinInet.dll", "InternetOpenUrlA", Generica(InternetOpenUrlA)},
        {"WinInet.dll", "InternetSetStatusCallbackA", Generica(InternetSetStatusCallbackA)},
        {"WinInet.dll", "InternetConnectA", Generica(InternetConnectA)},
        {"WinInet.dll", "HttpOpenRequestA", Generica(HttpOpenRequestA)},
        {"WinInet.dll", "HttpSendRequestA", Generica(HttpSendRequestA)},
        {"WinInet.dll", "HttpQueryInfoA", Generica(HttpQueryInfoA)},
        {"WinInet.dll", "HttpAddRequestHeadersA", Generica(HttpAddRequestHeadersA)},
        {"WinInet.dll", "InternetReadFile", Generica(InternetReadFile)},
        {"WinInet.dll", "InternetReadFileExA", Generica(InternetReadFileExA)},
        {"WinInet.dll", "InternetCloseHandle", Generica(InternetCloseHandle)},
        {"WinInet.dll", "InternetGetLastResponseInfoA", Generica(InternetGetLastResponseInfoA)},
        {"WinInet.dll", "FtpPutFileA", Generica(FtpPutFileA)},
        {"WinInet.dll", "FtpCreateDirectoryA", Generica(FtpCreateDirectoryA)},
        {"WinInet.dll", "FtpSetCurrentDirectoryA", Generica(FtpSetCurrentDirectoryA)},
        {"WinInet.dll", "InternetTimeFromSystemTimeA", Generica(InternetTimeFromSystemTimeA)},
        {"WinInet.dll", "InternetCrackUrlA", Generica(InternetCrackUrlA)},
        {"WinInet.dll", "InternetQueryOptionA", Generica(InternetQueryOptionA)},
        {"WinInet.dll", "InternetSetOptionA", Generica(InternetSetOptionA)},
        {"urlmon.dll", "URLDownloadToFileA", Generica(URLDownloadToFileA)},
        {"urlmon.dll", "URLDownloadToCacheFileA", Generica(URLDownloadToCacheFileA)},
    };
    for (const auto &f : kFuncions)
        KxRegistraFuncioSistema(f.biblioteca, f.nom, f.funcio);
}

DWORD KxTextErrorClientInternet(DWORD codi, char *text, DWORD mida)
{
    for (const auto &t : kTextsError)
        if (t.codi == codi)
        {
            size_t n = strlen(t.text) + 2;
            if (!text || n + 1 > mida)
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            snprintf(text, mida, "%s\r\n", t.text);
            return static_cast<DWORD>(n);
        }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}

void KxFixaClientInternetDesconnectat(bool desconnectat)
{
    g_desconnectat_llegit = true;
    g_desconnectat = desconnectat;
}

bool KxClientInternetDesconnectat()
{
    return EstaDesconnectat();
}

const char *KxCarpetaCauInternet()
{
    thread_local std::string carpeta;
    char temp[MAX_PATH] = "";
    DWORD n = GetTempPath(sizeof temp, temp);
    carpeta = n > 0 && n < sizeof temp ? temp : "";
    if (!carpeta.empty() && carpeta.back() != '\\' && carpeta.back() != '/') carpeta += '\\';
    carpeta += "KxINetCache\\";
    return carpeta.c_str();
}

void KxReiniciaClientInternet()
{
    g_desconnectat_llegit = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_temps_defecte = Temps();
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex_connexions);
        g_max_connexions_11 = kMaxConnexions11Defecte;
        g_max_connexions_10 = kMaxConnexions10Defecte;
    }
    g_cv_connexions.notify_all();
    t_darrera_resposta = Resposta();
}
