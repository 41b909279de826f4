// What the units of the internet client share among themselves. Not for use outside the client.
//
//   internet_client_sessions.cpp   process-wide state, connection slots, error numbers, handles,
//                                  the options of every transfer, sessions and the time-out options
//   internet_client_urls.cpp       splitting, escaping and decoding URLs; InternetCrackUrlA and the
//                                  HTTP date
//   internet_client_http.cpp       requests: the transfer runs while the caller asks for the status,
//                                  the headers and the body
//   internet_client_ftp.cpp        connections to a server and the FTP operations
//   internet_client_downloads.cpp  the URL downloads to a file and to the cache
//   internet_client.cpp            the registration of the functions and WinInet's texts
#pragma once

#include "general/internet_client.h"
#include "win32/errors.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#ifndef ERROR_HTTP_INVALID_HEADER
#define ERROR_HTTP_INVALID_HEADER 12153u
#endif

namespace kxinet
{
using Rellotge = std::chrono::steady_clock;

const DWORD kTempsConnexioDefecte = 60000;
const DWORD kTempsEnviamentDefecte = 30000;
const DWORD kTempsRecepcioDefecte = 30000;
const DWORD kMaxConnexions11Defecte = 2;
const DWORD kMaxConnexions10Defecte = 4;
const long kMaximRedireccions = 10;

// ---- process-wide state (internet_client_sessions.cpp) ----

struct Temps
{
    DWORD connexio = kTempsConnexioDefecte;
    DWORD enviament = kTempsEnviamentDefecte;
    DWORD recepcio = kTempsRecepcioDefecte;
};

extern std::mutex g_mutex; // handles, default time-outs
extern Temps g_temps_defecte;

// Last response of a server to this thread (FTP).
struct Resposta
{
    DWORD codi = 0;
    std::string text;
};
extern thread_local Resposta t_darrera_resposta;

// Sets libcurl up once; true.
bool IniciaCurl();
bool EstaDesconnectat();

// Connections open at the same time to one server.
extern std::mutex g_mutex_connexions;
extern std::condition_variable g_cv_connexions;
extern DWORD g_max_connexions_11;
extern DWORD g_max_connexions_10;
DWORD MaximConnexions(bool http10);
void OcupaConnexio(const std::string &clau, bool http10);
void AlliberaConnexio(const std::string &clau);

// ---- errors ----

DWORD ErrorWinInetDeCurl(CURLcode c);
// Follows the server's replies (FTP): the text of the last complete reply and its number.
struct SeguimentRespostes
{
    std::string parcial;
    Resposta darrera, error;

    void Linia(const char *dades, size_t n);
    // The refusal that ended an operation, else the last answer.
    const Resposta &Rellevant() const { return error.text.empty() ? darrera : error; }
};
// Sets the error number of a failed transfer (and the thread's last response for a server's
// refusal).
DWORD FixaErrorTransfer(CURLcode c, bool temps_esgotat, const SeguimentRespostes *respostes);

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
        if (capcaleres) curl_slist_free_all(capcaleres);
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

HINTERNET Registra(Objecte *o);
Objecte *Troba(HINTERNET h);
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

void Notifica(Objecte *o, DWORD estat, void *info, DWORD n);
void HeretaDe(Objecte *fill, const Objecte *pare, DWORD_PTR context);
// A text into a caller's buffer as WinInet gives it; the size needed when it does not fit.
BOOL CopiaText(const std::string &valor, void *buffer, DWORD *longitud);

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

int ProgresSilenci(void *usuari, curl_off_t, curl_off_t baixat, curl_off_t a_pujar, curl_off_t pujat);
int PrereqSilenci(void *usuari, char *, char *, int, int);
// A transfer watched for silence by those two.
void VigilaSilenci(CURL *e, Silenci *silenci);
void OpcionsComunes(CURL *e, const Objecte &o);

// ---- URLs (internet_client_urls.cpp) ----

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

// Splits a URL as WinInet does, without decoding; false with the error number set.
bool ParteixUrl(const std::string &url, ParsUrl &p);
std::string Tros(const std::string &url, size_t inici, size_t n);
std::string Descodifica(const std::string &text);
// Bytes that cannot travel in a request line are escaped (blanks, controls, 8-bit bytes).
std::string EscapaUrl(const char *url);
// A folder path of an FTP server as a URL path: each piece escaped, a leading '/' kept as "%2F".
std::string CamiFtpUrl(const std::string &cami);
std::string HostUrl(const std::string &host);

// ---- the WinInet and urlmon functions, registered by internet_client.cpp ----

BOOL InternetGoOnlineA(LPCSTR, HWND, DWORD);
BOOL InternetGetConnectedState(DWORD *flags, DWORD);
DWORD InternetAttemptConnect(DWORD);
HINTERNET InternetOpenA(LPCSTR agent, DWORD acces, LPCSTR proxy, LPCSTR excepcions, DWORD flags);
BOOL InternetCloseHandle(HINTERNET h);
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET h, INTERNET_STATUS_CALLBACK callback);
BOOL InternetQueryOptionA(HINTERNET h, DWORD opcio, void *buffer, DWORD *longitud);
BOOL InternetSetOptionA(HINTERNET h, DWORD opcio, void *buffer, DWORD longitud);
BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME *temps, DWORD format, LPSTR buffer, DWORD mida);
BOOL InternetCrackUrlA(LPCSTR url, DWORD longitud, DWORD flags, URL_COMPONENTSA *c);
HINTERNET InternetOpenUrlA(HINTERNET h, LPCSTR url, LPCSTR capcaleres, DWORD n_capcaleres, DWORD flags,
                           DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET h, LPCSTR verb, LPCSTR objecte, LPCSTR versio, LPCSTR referent,
                           LPCSTR *tipus_acceptats, DWORD flags, DWORD_PTR context);
BOOL HttpAddRequestHeadersA(HINTERNET h, LPCSTR capcaleres, DWORD n, DWORD modificadors);
BOOL HttpSendRequestA(HINTERNET h, LPCSTR capcaleres, DWORD n_capcaleres, void *cos, DWORD n_cos);
BOOL HttpQueryInfoA(HINTERNET h, DWORD info, void *buffer, DWORD *longitud, DWORD *index);
BOOL InternetReadFile(HINTERNET h, void *buffer, DWORD mida, DWORD *llegits);
BOOL InternetReadFileExA(HINTERNET h, INTERNET_BUFFERSA *buffers, DWORD flags, DWORD_PTR);
HINTERNET InternetConnectA(HINTERNET h, LPCSTR servidor, INTERNET_PORT port, LPCSTR usuari,
                           LPCSTR contrasenya, DWORD servei, DWORD, DWORD_PTR context);
BOOL InternetGetLastResponseInfoA(DWORD *error, LPSTR buffer, DWORD *longitud);
BOOL FtpSetCurrentDirectoryA(HINTERNET h, LPCSTR carpeta);
BOOL FtpCreateDirectoryA(HINTERNET h, LPCSTR carpeta);
BOOL FtpPutFileA(HINTERNET h, LPCSTR local, LPCSTR remot, DWORD flags, DWORD_PTR);
HRESULT URLDownloadToFileA(void *, LPCSTR url, LPCSTR fitxer, DWORD, void *);
HRESULT URLDownloadToCacheFileA(void *, LPCSTR url, LPSTR buffer, DWORD mida, DWORD, void *);
} // namespace kxinet
