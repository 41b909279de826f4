// The URL downloads of urlmon: a URL into a file, written through the write-then-replace unit
// (a new file beside it, renamed over it once complete), and a URL into a new file of the
// client's cache folder.
#include "general/internet_client_intern.h"

#include "general/file_replacement.h"

#include "win32/files.h"
#include "win32/handles.h"

#include <cstdio>
#include <cstring>

using namespace kxinet;

namespace
{
// Fetches a URL to disk in one blocking curl transfer and reduces the outcome to an HRESULT. Both
// entry points end in DescarregaAFitxer, which checks the URL, opens the replacement file, runs
// the transfer and confirms the replacement only on S_OK. The cache variant first calls
// ReservaNomCau, whose empty file holds the name until the download replaces it.
HRESULT ResultatDescarrega(CURLcode c, long estat, bool temps_esgotat)
{
    // Tested before the curl code, so a transfer ended by the silence watch reports a timeout
    // whatever code curl gave.
    if (temps_esgotat) return INET_E_CONNECTION_TIMEOUT;
    switch (c)
    {
    case CURLE_OK:
        // curl also returns CURLE_OK for HTTP error pages, so the status decides: 404 is not
        // found, 500 a failed download, 200 or the 0 used for FTP a success.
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
    // With items of one byte, fwrite returns bytes; a count below mida * n, as on a full disk,
    // makes curl stop the transfer.
    return fwrite(dades, 1, mida * n, static_cast<FILE *>(usuari));
}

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
    SUBSTITUCIO_FITXER substitucio;
    FILE *f = ObreSubstitucioFitxer(&substitucio, desti.c_str(), "wb");
    if (!f) return INET_E_DOWNLOAD_FAILURE;
    CURL *e = IniciaCurl() ? curl_easy_init() : nullptr;
    if (!e) return E_OUTOFMEMORY;
    Objecte opcions(TipusHandle::Sessio);
    {
        // The defaults are copied under the lock, which is released before the transfer so that it
        // is not held while the network is slow.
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
    if (parts.numero == INTERNET_SCHEME_HTTPS) curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, EscriuFitxerDescarrega);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    VigilaSilenci(e, &silenci);
    std::string clau;
    // FTP leaves `clau` empty, and the empty key later tells that there is no connection slot to
    // release.
    if (parts.numero != INTERNET_SCHEME_FTP)
    {
        clau = Tros(u, parts.host, parts.n_host) + ":" + std::to_string(parts.port);
        OcupaConnexio(clau, false);
    }
    CURLcode r = curl_easy_perform(e);
    if (!clau.empty()) AlliberaConnexio(clau);
    long estat = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &estat);
    // For FTP this is the server's reply code, such as 226, not an HTTP status, so curl's own
    // result has to decide alone.
    if (parts.numero == INTERNET_SCHEME_FTP) estat = 0;
    curl_easy_cleanup(e);
    HRESULT resultat = ResultatDescarrega(r, estat, silenci.temps_esgotat);
    // An incomplete download never takes the place of the file: it goes with `substitucio`.
    if (resultat == S_OK && !ConfirmaSubstitucioFitxer(&substitucio)) resultat = INET_E_DOWNLOAD_FAILURE;
    return resultat;
}

std::mutex g_mutex_cau;

// Name of a new file of the cache for `url`: its last piece, with "[n]" before the extension.
std::string ReservaNomCau(const std::string &url)
{
    // For example "host/a/setup.exe?v=2" loses the query, then the folders, and becomes
    // "setup[1].exe".
    std::string nom = url;
    size_t fi = nom.find_first_of("?#");
    if (fi != std::string::npos) nom.resize(fi);
    size_t barra = nom.find_last_of('/');
    nom = barra == std::string::npos ? std::string() : nom.substr(barra + 1);
    // Decoded after the split, so a "%2F" turns into a slash within the name and the loop below
    // replaces it with "_".
    nom = Descodifica(nom);
    for (char &c : nom)
        if (static_cast<unsigned char>(c) < 32 || strchr("\\/:*?\"<>|", c)) c = '_';
    if (nom.empty() || nom == "." || nom == "..") nom = "index.htm";
    size_t punt = nom.find_last_of('.');
    // A leading dot does not start an extension: ".profile" gives ".profile[1]", while "a.tar.gz"
    // gives "a.tar[1].gz".
    std::string base = punt == std::string::npos || punt == 0 ? nom : nom.substr(0, punt);
    std::string ext = punt == std::string::npos || punt == 0 ? std::string() : nom.substr(punt);
    std::string carpeta = KxCarpetaCauInternet();
    std::lock_guard<std::mutex> lock(g_mutex_cau);
    CreateDirectory(carpeta.c_str(), nullptr);
    for (int n = 1; n < 10000; ++n)
    {
        std::string cami = carpeta + base + "[" + std::to_string(n) + "]" + ext;
        // CREATE_NEW fails if the file exists, so one call both tests the name and reserves it,
        // against other processes too.
        HANDLE h =
            CreateFile(cami.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            CloseHandle(h);
            return cami;
        }
        // Only a name already taken is worth another number; other errors would just repeat up to
        // 9999 times.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return std::string();
}
} // namespace

namespace kxinet
{
HRESULT URLDownloadToFileA(void *, LPCSTR url, LPCSTR fitxer, DWORD, void *)
{
    if (!fitxer || !*fitxer) return E_INVALIDARG;
    return DescarregaAFitxer(url, fitxer);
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
    // The terminating NUL counts: a path of 40 characters needs `mida` to be at least 41. The file
    // is removed because the caller would not learn its name.
    if (nom.size() + 1 > mida)
    {
        DeleteFile(nom.c_str());
        return E_OUTOFMEMORY;
    }
    memcpy(buffer, nom.c_str(), nom.size() + 1);
    return S_OK;
}
} // namespace kxinet

const char *KxCarpetaCauInternet()
{
    // Kept per thread so that the returned pointer stays valid until the same thread calls again.
    thread_local std::string carpeta;
    char temp[MAX_PATH] = "";
    DWORD n = GetTempPath(sizeof temp, temp);
    // GetTempPath returns the size it needs when the buffer is too small, so `n` must also be
    // below the buffer size.
    carpeta = n > 0 && n < sizeof temp ? temp : "";
    if (!carpeta.empty() && carpeta.back() != '\\' && carpeta.back() != '/') carpeta += '\\';
    carpeta += "KxINetCache\\";
    return carpeta.c_str();
}
