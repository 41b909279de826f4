// URLs as WinInet sees them: the scheme's number and default port, the split into pieces without
// decoding, percent-decoding and escaping, FTP paths and IPv6 hosts in URLs; InternetCrackUrlA and
// InternetTimeFromSystemTimeA.
#include "general/internet_client_intern.h"

#include "general/sorting.h"
#include "win32/errors.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace kxinet;

namespace
{
// The match ignores case, so "HTTP" and "http" give the same number. A scheme missing from the
// table is no error: ParteixUrl goes on with INTERNET_SCHEME_UNKNOWN and still splits the rest.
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

// Gives 0 for a scheme without a default port here, such as "file" or "mailto". ParteixUrl stores
// this value first and replaces it only when the URL carries a port of its own.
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

// One component of InternetCrackUrlA: copied into the caller's buffer, or pointed into the URL.
bool OmpleComponent(LPSTR &punter, DWORD &longitud, LPCSTR url, size_t inici, size_t n, bool descodifica)
{
    // A null pointer with length 0 means the caller does not want this component, which counts as
    // success.
    if (!punter && longitud == 0) return true;
    // A null pointer with a nonzero length asks for a position inside the URL. Nothing is copied,
    // decoded or terminated there, so the caller must go by the length; an absent component gives
    // null and 0.
    if (!punter)
    {
        punter = inici == std::string::npos ? nullptr : const_cast<LPSTR>(url + inici);
        longitud = inici == std::string::npos ? 0 : static_cast<DWORD>(n);
        return true;
    }
    std::string valor = inici == std::string::npos ? std::string() : std::string(url + inici, n);
    if (descodifica) valor = Descodifica(valor);
    // The room needed includes the terminating null: a host of 9 characters needs a length of 10.
    // On failure the length becomes that 10, while after a successful copy it is 9, without the
    // null.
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
} // namespace

namespace kxinet
{
// Splits a URL as WinInet does, without decoding; false with the error number set.
bool ParteixUrl(const std::string &url, ParsUrl &p)
{
    // The first colon ends the scheme, so a URL without one, or starting with one, is refused.
    size_t dos_punts = url.find(':');
    if (dos_punts == std::string::npos || dos_punts == 0)
    {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    // Checking the characters keeps a colon further on from being taken for the scheme's: in
    // "www/a:b" the '/' before the colon makes the URL fail.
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
        // The part with user, host and port ends at the first '/', '?' or '#', or at the end of
        // the URL. The searches below are held within this limit so that an '@' or ':' in the path
        // is not mistaken for a separator.
        size_t fi = url.find_first_of("/?#", i);
        if (fi == std::string::npos) fi = url.size();
        // The last '@' before the limit separates the host, so a password may contain one:
        // "me:a@b@host" gives the password "a@b" and the host "host".
        size_t arroba = url.rfind('@', fi == 0 ? 0 : fi - 1);
        size_t inici_host = i;
        if (arroba != std::string::npos && arroba >= i)
        {
            // The first colon divides user from password, so later colons belong to the password.
            // Without a colon before the '@', the whole piece is the user and the password fields
            // are not touched.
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
        // An IPv6 address has colons of its own, so the port is looked for only after the closing
        // bracket. The bracket must be followed by ':' or by the end of this part.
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
            // The brackets stay in the host: "[::1]:80" gives the host "[::1]".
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
                // At most five digits are read, leading zeros included, so "000080" is refused.
                // This also keeps the sum far from overflowing; values from 65536 to 99999 are
                // caught by the next test.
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
    // Without "//" the path begins right after the scheme's colon: "mailto:a@b" has the path
    // "a@b". The extra part keeps its leading '?' or '#', and the path may have length 0.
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

// Turns an offset and length from ParsUrl into text; npos marks an absent piece and gives an empty
// string. Any other offset must lie within the URL, or substr throws.
std::string Tros(const std::string &url, size_t inici, size_t n)
{
    return inici == std::string::npos ? std::string() : url.substr(inici, n);
}

std::string Descodifica(const std::string &text)
{
    std::string r;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both hexadecimal digits are checked first, because std::stoi throws when it finds no
        // digit. An incomplete or malformed escape is kept as it stands, and '+' is not turned
        // into a blank.
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            r += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skipping the two digits makes this a single pass: "%2541" becomes "%41" and is not
            // decoded again.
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
        // A '%' passes unchanged, so escapes already in the URL are not escaped twice: "a b%20c"
        // becomes "a%20b%20c".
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
        // Only a '/' after the first position is a separator. One at position 0 falls through to
        // the escaping below, which tells an absolute path from a relative one: "/pub/a b" gives
        // "/%2Fpub/a%20b", and "pub" gives "/pub".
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

// Any colon marks the host as an IPv6 address, so it must be passed without a port: "::1" becomes
// "[::1]", but "h:21" would be bracketed as well. The colon test comes first, so front() is never
// called on an empty string.
std::string HostUrl(const std::string &host)
{
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD longitud, DWORD flags, URL_COMPONENTSA *c)
{
    if (!url || !c || c->dwStructSize != sizeof(URL_COMPONENTSA))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of 0 means the text ends at its null; otherwise at most that many characters are
    // read, fewer if a null comes earlier.
    std::string u = longitud ? std::string(url, strnlen(url, longitud)) : std::string(url);
    ParsUrl p;
    if (!ParteixUrl(u, p)) return FALSE;
    bool desc = (flags & ICU_DECODE) != 0;
    // Pointers handed back point into the caller's text (the offsets are the same).
    const char *text = url;
    // Scheme number and port are stored before the components, so they are set even when a buffer
    // below proves too short.
    c->nScheme = p.numero;
    c->nPort = p.port;
    // The chain stops at the first buffer that is too short. Earlier components are already
    // filled, later ones are untouched, and only the failing length tells the size needed.
    // ICU_DECODE affects copied components alone, and never the scheme.
    bool ok =
        OmpleComponent(c->lpszScheme, c->dwSchemeLength, text, 0, p.esquema.size(), false) &&
        OmpleComponent(c->lpszHostName, c->dwHostNameLength, text, p.host, p.n_host, desc) &&
        OmpleComponent(c->lpszUserName, c->dwUserNameLength, text, p.usuari, p.n_usuari, desc) &&
        OmpleComponent(c->lpszPassword, c->dwPasswordLength, text, p.contrasenya, p.n_contrasenya, desc) &&
        OmpleComponent(c->lpszUrlPath, c->dwUrlPathLength, text, p.cami, p.n_cami, desc) &&
        OmpleComponent(c->lpszExtraInfo, c->dwExtraInfoLength, text, p.extra, p.n_extra, desc);
    return ok ? TRUE : FALSE;
}

BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME *temps, DWORD format, LPSTR buffer, DWORD mida)
{
    if (!temps || !buffer || format != INTERNET_RFC1123_FORMAT)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The text takes 29 characters and a null, as in "Sun, 06 Nov 1994 08:49:37 GMT".
    if (mida < INTERNET_RFC1123_BUFSIZE)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Through FILETIME, which checks the fields and gives the day of the week.
    FILETIME ft;
    SYSTEMTIME st;
    // The caller's day of the week is not used; the round trip computes it from the date. Years
    // above 9999 are refused because they would not fit the four-digit field.
    if (!SystemTimeToFileTime(temps, &ft) || !FileTimeToSystemTime(&ft, &st) || st.wYear > 9999)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static const char *const kDies[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMesos[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1, so (1 + 11) % 12 gives index 0 for January and (12 + 11) % 12 gives 11
    // for December. The time is written as GMT without any zone conversion.
    snprintf(buffer, mida, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDies[st.wDayOfWeek % 7], st.wDay,
             kMesos[(st.wMonth + 11) % 12], st.wYear, st.wHour, st.wMinute, st.wSecond);
    return TRUE;
}
} // namespace kxinet
