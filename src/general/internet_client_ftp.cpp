// Connections to a server and the FTP operations. WinInet logs in when an FTP connection is made;
// here each operation logs in on a control connection of its own (so that the server's folder is
// the login folder when it starts) and the connection keeps the current folder. The server's last
// reply is kept per thread.
#include "general/internet_client_intern.h"

#include "win32/errors.h"
#include "win32/stdio.h"

#include <cctype>
#include <cstdio>

using namespace kxinet;

namespace
{
// Turns FTP calls into curl transfers that run to their end before the call returns. ConnexioFtp
// checks the handle and arguments, UneixCamiFtp works out the remote path, and OperacioFtp builds
// a handle, lets the caller's lambda add what differs, and reports success as a bool, with the
// last error set on failure. InternetConnectA makes the Connexio that these calls share, for HTTP
// as well as FTP. A successful operation stores its final reply in t_darrera_resposta, where
// InternetGetLastResponseInfoA finds it.
size_t CapcaleraFtp(char *dades, size_t mida, size_t n, void *usuari)
{
    static_cast<SeguimentRespostes *>(usuari)->Linia(dades, mida * n);
    return mida * n;
}

size_t DescartaDades(char *, size_t mida, size_t n, void *)
{
    // Claims every byte as handled, since a smaller count would make curl fail; without a write
    // callback curl would print the data to standard output.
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
    CURL *e = IniciaCurl() ? curl_easy_init() : nullptr;
    if (!e)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    SeguimentRespostes respostes;
    Silenci silenci_propi;
    // A caller that passes its own Silenci can read its timeout flag after the call.
    Silenci &silenci = silenci_extern ? *silenci_extern : silenci_propi;
    silenci.recepcio = c.temps.recepcio;
    silenci.enviament = c.temps.enviament;
    OpcionsComunes(e, c);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Both options are needed: the first refuses an existing connection, the second closes this
    // one afterwards, so no folder change carries over to the next operation.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Without a user name curl logs in as anonymous.
    if (c.te_usuari) curl_easy_setopt(e, CURLOPT_USERNAME, c.usuari.c_str());
    if (c.te_contrasenya) curl_easy_setopt(e, CURLOPT_PASSWORD, c.contrasenya.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, CapcaleraFtp);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &respostes);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, DescartaDades);
    VigilaSilenci(e, &silenci);
    // Runs after the common options, so the lambda can override them.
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
    // An absolute name replaces the folder; otherwise "/pub" and "a.txt" give "/pub/a.txt". With
    // no folder set the name stays relative to the login folder. Trailing slashes go, except for
    // "/" itself.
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
    // One to five characters must follow the last colon, which also keeps `v` far from
    // overflowing.
    if (dos_punts == std::string::npos || dos_punts + 1 >= host.size() || host.size() - dos_punts - 1 > 5)
        return;
    // "[::1]:2121" has its colon right after the bracket and gives host "::1" and port 2121; plain
    // "::1" has several colons and no bracket, so it is left whole.
    bool claudator = host.front() == '[' && dos_punts > 0 && host[dos_punts - 1] == ']';
    if (!claudator && host.find(':') != dos_punts) return; // a bare IPv6 address
    unsigned long v = 0;
    for (size_t i = dos_punts + 1; i < host.size(); ++i)
    {
        if (!isdigit(static_cast<unsigned char>(host[i]))) return;
        v = v * 10 + static_cast<unsigned long>(host[i] - '0');
    }
    // Host and port are changed only past this point, so a name that does not fit the form leaves
    // both as they were.
    if (v == 0 || v > 65535) return;
    port = static_cast<INTERNET_PORT>(v);
    host.resize(dos_punts);
    if (claudator) host = host.substr(1, host.size() - 2);
}

size_t LlegeixFitxerPujada(char *dades, size_t mida, size_t n, void *usuari)
{
    FILE *f = static_cast<FILE *>(usuari);
    size_t llegits = fread(dades, 1, mida * n, f);
    // fread returns 0 both at the end and on an error; without the abort, a read error would pass
    // for the end of the file.
    if (llegits == 0 && ferror(f)) return CURL_READFUNC_ABORT;
    return llegits;
}
} // namespace

namespace kxinet
{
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
    // Null and empty strings both count as not given, and the stored string then stays empty.
    c->te_usuari = usuari && *usuari;
    c->te_contrasenya = contrasenya && *contrasenya;
    if (c->te_usuari) c->usuari = usuari;
    if (c->te_contrasenya) c->contrasenya = contrasenya;
    if (servei == INTERNET_SERVICE_FTP)
    {
        // Only FTP gets its default here; for HTTP the port may stay 0, because HttpOpenRequestA
        // chooses it once it knows whether the request is secure.
        if (c->port == 0) c->port = INTERNET_DEFAULT_FTP_PORT;
        // WinInet logs in at once: a refused login fails the connection.
        bool ok =
            OperacioFtp(*c, BaseUrlFtp(*c) + "/", [](CURL *e) { curl_easy_setopt(e, CURLOPT_NOBODY, 1L); });
        if (!ok)
        {
            // Saved first because the delete could change the last error. The connection is not
            // registered yet, so it is deleted directly.
            DWORD e = GetLastError();
            delete c;
            SetLastError(e);
            return nullptr;
        }
    }
    return Registra(c);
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

// The FTP connection of a handle, when the arguments of the call are `valids`; null, with the
// error set, otherwise.
static Connexio *ConnexioFtp(HINTERNET h, bool valids)
{
    // Handle, then service, then arguments: this order decides which error a call with several
    // mistakes reports.
    Connexio *c = TrobaTipus<Connexio>(h, TipusHandle::Connexio);
    if (!c) return nullptr;
    if (c->servei != INTERNET_SERVICE_FTP)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    if (!valids)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return c;
}

BOOL FtpSetCurrentDirectoryA(HINTERNET h, LPCSTR carpeta)
{
    Connexio *c = ConnexioFtp(h, carpeta && *carpeta);
    if (!c) return FALSE;
    std::string nova = UneixCamiFtp(c->carpeta, carpeta);
    // The list below is built with a curl function before OperacioFtp gets to start curl, so curl
    // has to be ready here.
    if (!IniciaCurl())
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The session starts in the login folder, so the command carries the joined path: from "/pub",
    // "new" is sent as "CWD /pub/new".
    curl_slist *ordres = curl_slist_append(nullptr, ("CWD " + nova).c_str());
    bool ok = OperacioFtp(*c, BaseUrlFtp(*c) + "/",
                          [&](CURL *e)
                          {
                              curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
                              // curl sends these commands after the login, and a refused one fails
                              // the whole operation.
                              curl_easy_setopt(e, CURLOPT_QUOTE, ordres);
                          });
    // curl keeps only a pointer to the list, so it is freed after the transfer and not before.
    curl_slist_free_all(ordres);
    // Stored only once the server has accepted it, so a refused change keeps the earlier folder.
    if (ok) c->carpeta = nova;
    return ok ? TRUE : FALSE;
}

BOOL FtpCreateDirectoryA(HINTERNET h, LPCSTR carpeta)
{
    Connexio *c = ConnexioFtp(h, carpeta && *carpeta);
    if (!c) return FALSE;
    if (!IniciaCurl())
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // c->carpeta has to be part of the path, since no CWD is sent before this command.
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

BOOL FtpPutFileA(HINTERNET h, LPCSTR local, LPCSTR remot, DWORD flags, DWORD_PTR)
{
    Connexio *c = ConnexioFtp(h, local && remot && *remot);
    if (!c) return FALSE;
    FILE *f = KxObreFitxerWindows(local, "rb");
    if (!f)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    // -1 means the size is unknown, as for a file that cannot be positioned; curl is then given no
    // size.
    curl_off_t mida = -1;
    if (fseek(f, 0, SEEK_END) == 0)
    {
        long m = ftell(f);
        if (m >= 0) mida = m;
        // Back to the start, or the upload would read from the end and send nothing.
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
                              // The two low bits of `flags` hold the transfer type; a value other
                              // than ASCII is sent as binary.
                              curl_easy_setopt(e, CURLOPT_TRANSFERTEXT,
                                               (flags & 3u) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
                          });
    // The read callback uses `f` during the transfer, so it is closed only after OperacioFtp
    // returns.
    fclose(f);
    return ok ? TRUE : FALSE;
}
} // namespace kxinet
