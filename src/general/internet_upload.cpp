/*
 * Sends HTTP POST requests, uploads files by FTP and splits URLs into separately allocated pieces.
 * Each send opens its own session and connection and closes them before returning, apart from the
 * shared download session. A POST given as a URL is first split, then sent through the host form,
 * and its answer goes through RepRespostaInternet like that of a download. Splitting works in two
 * stages: WinInet fills temporary buffers, and these are copied into a PARTS_URL that its owner
 * must release. Failures along these paths are mostly shown where they happen, and the caller gets
 * a code.
 */
#include "general/internet_upload.h"

#include "general/file_system.h"
#include "general/internet_transfer.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "win32/windows.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Every failure of these transfers is shown.
void Informa(const char *operacio, const char *host)
{
    // Like any report built on the thread's last error, it has to come before other calls that
    // could replace that error.
    char text[MIDA_MISSATGE_INTERNET], treball[MIDA_MISSATGE_INTERNET];
    DonaTextErrorInternet(operacio, host, text, treball, sizeof text);
    MostraError(text);
}

// Null is accepted, so the closing sequences can run whichever step failed, and the handle is
// cleared so that it cannot be closed twice.
void TancaHandle(HINTERNET &h)
{
    if (h && !FuncionsInternet.InternetCloseHandle(h)) Informa("CloseHandle", nullptr);
    h = nullptr;
}

// Copies by length because the source need not end in a NUL there. A length of 0 gives an empty
// heap text, so null means only that memory ran out.
char *Duplica(const char *text, uint32_t longitud)
{
    char *r = static_cast<char *>(malloc(static_cast<size_t>(longitud) + 1));
    if (!r) return nullptr;
    if (longitud) memcpy(r, text, longitud);
    r[longitud] = '\0';
    return r;
}

// The body of a POST: the text itself, or the whole content of the named file (in `propi`).
bool PreparaCos(const char *cos, int opcions, const char *&dades, DWORD &longitud, char *&propi)
{
    // Outputs are cleared first so that a missing body is sent as null with length 0, and so that
    // the caller may free `propi` after success in each case.
    propi = nullptr;
    dades = nullptr;
    longitud = 0;
    if (!cos) return true;
    if (opcions & INTERNET_OPCIO_COS_TEXT)
    {
        // The request reads straight from the caller's text, so `propi` stays null. "a=1" gives a
        // length of 3, without the NUL.
        dades = cos;
        longitud = static_cast<DWORD>(strlen(cos));
        return true;
    }
    FILE *f = ObreFitxer(cos, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cos);
        return false;
    }
    // The size is found by seeking to the end; the second seek goes back to the start, without
    // which the read below would get nothing.
    long mida = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (mida < 0 || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cos);
        return false;
    }
    // The extra byte also keeps the allocation above zero for an empty file, which is therefore
    // sent as a body of length 0 and not taken for a lack of memory.
    propi = static_cast<char *>(malloc(static_cast<size_t>(mida) + 1));
    if (!propi)
    {
        fclose(f);
        MostraSenseMemoria();
        return false;
    }
    if (fread(propi, 1, static_cast<size_t>(mida), f) != static_cast<size_t>(mida))
    {
        fclose(f);
        free(propi);
        propi = nullptr;
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cos);
        return false;
    }
    fclose(f);
    propi[mida] = '\0';
    dades = propi;
    // The added NUL is not counted, and zeros within the file are sent, since the length and not a
    // terminator bounds the body.
    longitud = static_cast<DWORD>(mida);
    return true;
}
} // namespace

int EnviaPostHTTP(const char *fitxer, char **capcaleres_sortida, const char *host, unsigned port,
                  const char *objecte, const char *usuari, const char *contrasenya, const char *capcaleres,
                  const char *cos, DWORD flags_peticio, ESPERA_DESCARREGA *, int opcions)
{
    int r = CarregaBibliotequesInternet();
    if (r != 0) return r;
    if (capcaleres_sortida) *capcaleres_sortida = nullptr;
    int resultat = 6;
    // Silence is taken out of the options because they are passed on to RepRespostaInternet, which
    // would otherwise hide its failures.
    opcions &= ~INTERNET_OPCIO_SILENCI;
    if (FuncionsInternet.InternetAttemptConnect(0) != 0)
    {
        Informa("InternetAttemptConnect", host);
        return resultat;
    }
    HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HINTERNET handle = nullptr, connexio = nullptr, peticio = nullptr;
    handle =
        FuncionsInternet.InternetOpenA(AGENT_INTERNET, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // The chain stops at the first step that fails, leaving later handles null. A session failure
    // keeps 6, while connecting, opening or sending gives 4.
    if (!handle)
        Informa("InternetOpen", host);
    else if (!(connexio = CridaInternetConnect(handle, host, port, usuari, contrasenya, INTERNET_SERVICE_HTTP,
                                               0, 0)))
    {
        Informa("InternetConnect", host);
        resultat = 4;
    }
    else if (!(peticio = ObrePeticioPost(
                   connexio, objecte, flags_peticio | INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION)))
    {
        Informa("HttpOpenRequest", host);
        resultat = 4;
    }
    else
    {
        const char *dades = nullptr;
        DWORD longitud = 0;
        char *propi = nullptr;
        if (PreparaCos(cos, opcions, dades, longitud, propi))
        {
            std::string extra;
            if (capcaleres)
            {
                extra = capcaleres;
                if (extra.empty() || extra.back() != '\n') extra += "\r\n";
            }
            bool enviat = FuncionsInternet.HttpSendRequestA(peticio, capcaleres ? extra.c_str() : nullptr,
                                                            static_cast<DWORD>(-1), const_cast<char *>(dades),
                                                            longitud) != 0;
            // The report comes before the free, while the last error still belongs to the send.
            // The body is freed only now because HttpSendRequest reads from it.
            if (!enviat) Informa("HttpSendRequest", host);
            free(propi);
            if (!enviat)
                resultat = 4;
            else
            {
                // The count is not used for the result, so an empty answer with status 200 gives 0
                // here, where DescarregaURL gives 1. It also replaces an existing file.
                uint32_t rebuts = 0;
                resultat = RepRespostaInternet(peticio, fitxer, capcaleres_sortida, host, opcions,
                                               REP_RESPOSTA_BUIDA_SUBSTITUEIX, &rebuts);
            }
        }
    }
    SetCursor(anterior);
    // Closed from the inside out: request, connection, session, each before the handle it was
    // opened from.
    TancaHandle(peticio);
    TancaHandle(connexio);
    TancaHandle(handle);
    return resultat;
}

int EnviaPostURL(const char *fitxer, char **capcaleres_sortida, const char *url, const char *capcaleres,
                 const char *cos, DWORD flags_peticio, ESPERA_DESCARREGA *espera, int opcions)
{
    PARTS_URL parts;
    int r = DescomposaURL(&parts, url);
    // On failure DescomposaURL has already released or never filled the pieces, so there is
    // nothing to free here.
    if (r != 0) return r;
    char objecte[512];
    DonaObjecteURL(objecte, sizeof objecte, &parts);
    // The secure flag on the request is what turns on TLS; the port alone would not.
    if (parts.numero_esquema == INTERNET_SCHEME_HTTPS) flags_peticio |= INTERNET_FLAG_SECURE;
    // Empty pieces are passed as null, so a URL without a user or password sends none. The texts
    // point into `parts`, which is why it is released only after the send.
    r = EnviaPostHTTP(fitxer, capcaleres_sortida, parts.host, parts.port ? parts.port : 80,
                      objecte[0] ? objecte : nullptr, parts.longitud_usuari ? parts.usuari : nullptr,
                      parts.longitud_contrasenya ? parts.contrasenya : nullptr, capcaleres, cos,
                      flags_peticio, espera, opcions);
    AlliberaPartsURL(&parts);
    return r;
}

int PujaFitxersFTP(const char *host, const char *usuari, const char *contrasenya, const char *carpeta_remota,
                   const char *const *fitxers, size_t nombre, const char *carpeta_base)
{
    int r = CarregaBibliotequesInternet();
    if (r != 0) return r;
    // Stays 6 until a file has been sent, so failures before the loop and an empty list both
    // answer 6.
    int resultat = 6;
    // One message buffer does two jobs: first the URL for the online check, then the remote name
    // of each file. It is not freed here.
    char *missatge = DonaTextMissatgeInternet();
    snprintf(missatge, MIDA_MISSATGE_INTERNET, "ftp://%s", host ? host : "");
    if (NoPucAnarEnLinia(missatge)) return resultat;
    if (FuncionsInternet.InternetAttemptConnect(0) != 0)
    {
        Informa("InternetAttemptConnect", host);
        return resultat;
    }
    HINTERNET handle =
        FuncionsInternet.InternetOpenA(AGENT_INTERNET, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!handle)
    {
        Informa("InternetOpen", host);
        return resultat;
    }
    // Port 0 lets WinInet take the default of the service, 21 for FTP.
    HINTERNET connexio =
        CridaInternetConnect(handle, host, 0, usuari, contrasenya, INTERNET_SERVICE_FTP, 0, 0);
    if (!connexio)
        Informa("InternetConnect", host);
    else if (!CridaFtpSetCurrentDirectory(connexio, carpeta_remota))
        Informa("FtpSetCurrentDirectoryA", host);
    else
    {
        for (size_t i = 0; i < nombre; ++i)
        {
            // The remote name is worked out in the buffer, leaving the caller's local path intact
            // for the upload. Backslashes turn into slashes, so "img\a.png" is stored as
            // "img/a.png".
            CopiaCadenaLimitada(missatge, fitxers[i], MIDA_MISSATGE_INTERNET);
            if (carpeta_base) FesCamiRelatiu(carpeta_base, missatge);
            CanviaCaracter(missatge, '\\', '/');
            if (!CridaFtpPutFile(connexio, fitxers[i], missatge, FTP_TRANSFER_TYPE_BINARY, 0))
            {
                Informa("FtpPutFileA", host);
                // With three files and a failure in the second, the result goes from 0 to 4, the
                // third is not tried and the first stays on the server.
                resultat = 4;
                break;
            }
            resultat = 0;
        }
    }
    TancaHandle(connexio);
    TancaHandle(handle);
    return resultat;
}

int DescomposaURL(PARTS_URL *parts, const char *url)
{
    if (!parts) return 6;
    // Cleared before anything can fail, so AlliberaPartsURL may be called after each later
    // outcome.
    memset(parts, 0, sizeof *parts);
    int r = CarregaBibliotequesInternet();
    if (r != 0) return r;
    if (!url) url = "";
    // No piece can be longer than the URL itself, so its length plus the NUL is enough room for
    // each buffer.
    DWORD mida = static_cast<DWORD>(strlen(url) + 1);
    URL_COMPONENTSA c;
    // The zeros let AlliberaComponentsURL free a partly allocated set, and a null scheme pointer
    // with length 0 tells WinInet not to return that text.
    memset(&c, 0, sizeof c);
    c.dwStructSize = sizeof c;
    // The scheme gets no buffer, so `esquema` ends up null with length 0 and the scheme is known
    // only by its number.
    char **buffers[] = {&c.lpszHostName, &c.lpszUserName, &c.lpszPassword, &c.lpszUrlPath, &c.lpszExtraInfo};
    DWORD *longituds[] = {&c.dwHostNameLength, &c.dwUserNameLength, &c.dwPasswordLength, &c.dwUrlPathLength,
                          &c.dwExtraInfoLength};
    for (size_t i = 0; i < 5; ++i)
    {
        *buffers[i] = static_cast<char *>(malloc(mida));
        if (!*buffers[i])
        {
            MostraSenseMemoria();
            AlliberaComponentsURL(&c);
            return 6;
        }
        *longituds[i] = mida;
    }
    if (!CridaInternetCrackUrl(url, 0, 0, &c))
    {
        // Saved at once, because the calls that build the message may change the last error.
        DWORD codi = GetLastError();
        char *text = DonaTextMissatgeInternet();
        text[0] = '\0';
        DonaTextDarrerErrorSistema(text, MIDA_MISSATGE_INTERNET);
        // The system has no text for the internet's own numbers: WinInet's text stands in.
        if (!text[0] && KxTextErrorClientInternet(codi, text, MIDA_MISSATGE_INTERNET) == 0)
            snprintf(text, MIDA_MISSATGE_INTERNET, "%u", codi);
        MostraError(text);
        AlliberaComponentsURL(&c);
        return 6;
    }
    r = CopiaPartsURL(parts, &c);
    AlliberaComponentsURL(&c);
    // The copy may have stopped half way; releasing here means that a caller who gets an error
    // owns nothing.
    if (r != 0) AlliberaPartsURL(parts);
    return r;
}

int CopiaPartsURL(PARTS_URL *parts, const URL_COMPONENTSA *c)
{
    // `parts` must come in zeroed: a piece without a source gets length 0 but its pointer is not
    // written. After a 6 the pieces already copied remain for the caller to release.
    parts->mida = sizeof *parts;
    parts->numero_esquema = c->nScheme;
    parts->port = c->nPort;
    struct
    {
        const char *font;
        DWORD longitud;
        char **desti;
        uint32_t *longitud_desti;
    } peces[] = {{c->lpszScheme, c->dwSchemeLength, &parts->esquema, &parts->longitud_esquema},
                 {c->lpszHostName, c->dwHostNameLength, &parts->host, &parts->longitud_host},
                 {c->lpszUserName, c->dwUserNameLength, &parts->usuari, &parts->longitud_usuari},
                 {c->lpszPassword, c->dwPasswordLength, &parts->contrasenya, &parts->longitud_contrasenya},
                 {c->lpszUrlPath, c->dwUrlPathLength, &parts->cami, &parts->longitud_cami},
                 {c->lpszExtraInfo, c->dwExtraInfoLength, &parts->extra, &parts->longitud_extra}};
    for (auto &p : peces)
    {
        *p.longitud_desti = p.font ? p.longitud : 0;
        if (!p.font) continue;
        *p.desti = Duplica(p.font, p.longitud);
        if (!*p.desti)
        {
            MostraSenseMemoria();
            return 6;
        }
    }
    return 0;
}

void AlliberaComponentsURL(URL_COMPONENTSA *c)
{
    if (!c) return;
    // The pointers must come from malloc, as in DescomposaURL; a structure whose pointers lead
    // into a URL text must not be given. The scheme is left out because it is not allocated there.
    for (char **p :
         {&c->lpszHostName, &c->lpszUserName, &c->lpszPassword, &c->lpszUrlPath, &c->lpszExtraInfo})
    {
        free(*p);
        *p = nullptr;
    }
}

void AlliberaPartsURL(PARTS_URL *parts)
{
    if (!parts) return;
    // Pointers are nulled, so a second call does no harm, but lengths, port and scheme number keep
    // their old values.
    for (char **p :
         {&parts->esquema, &parts->host, &parts->usuari, &parts->contrasenya, &parts->cami, &parts->extra})
    {
        free(*p);
        *p = nullptr;
    }
}

char *DonaObjecteURL(char *desti, size_t mida, const PARTS_URL *parts)
{
    if (!desti || mida == 0) return desti;
    desti[0] = '\0';
    // Path "/a" and extra "?x=1" give "/a?x=1". Length and pointer are both tested because a
    // failed copy can leave a length without a text. With neither piece the result is empty, which
    // EnviaPostURL turns into null.
    if (parts->longitud_cami && parts->cami) CopiaCadenaLimitada(desti, parts->cami, mida);
    if (parts->longitud_extra && parts->extra) AfegeixCadenaLimitada(desti, parts->extra, mida);
    return desti;
}
