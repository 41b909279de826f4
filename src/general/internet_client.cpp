// The internet client that the internet layer loads at run time (see internet_client.h): the table
// that makes its functions known to LoadLibrary and GetProcAddress, and WinInet's texts of its
// error numbers. The functions themselves are in the units listed in internet_client_intern.h.
#include "general/internet_client_intern.h"

#include "win32/errors.h"
#include "win32/library_loading.h"

#include <cstdio>
#include <cstring>

using namespace kxinet;

namespace
{
// Erases a function's type so that differing signatures fit in one table. The step through void
// (*)(void) avoids the compiler's warning about casts between unlike function types. The pointer
// must be cast back to its true type before it is called.
template <class F> FARPROC Generica(F *f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(f));
}

// ---- WinInet's texts ----

const struct
{
    DWORD codi;
    // Kept without the closing CR LF, which KxTextErrorClientInternet adds and counts.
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

// Hands each row of a fixed table to KxRegistraFuncioSistema. This has to happen before the
// internet layer loads its libraries, since the loader reports a function it cannot find as
// missing. A new member of FUNCIONS_INTERNET therefore needs a row here as well.
void KxRegistraClientInternet()
{
    static const struct
    {
        const char *biblioteca;
        // The name as looked up at run time, including its final A. Nothing ties it to the
        // function in the same row: as Generica drops the type, a wrong pairing would still
        // compile and the caller would reach another function.
        const char *nom;
        // Called later through the matching PFN_ type of internet_client.h, so the definition and
        // that typedef must keep the same parameters and result.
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

// Searches the table from the start for the number. A result of 0 has two causes, told apart by
// the last error: a buffer that cannot take the text, or a number not in the table. In both cases
// the buffer is left untouched.
DWORD KxTextErrorClientInternet(DWORD codi, char *text, DWORD mida)
{
    for (const auto &t : kTextsError)
        if (t.codi == codi)
        {
            // The 2 stands for CR LF; the NUL is needed in the buffer but not counted in the
            // result. "The URL is invalid" has 18 characters, so n is 20 and `mida` must be at
            // least 21.
            size_t n = strlen(t.text) + 2;
            // A text is never cut short: it fits whole with its NUL or is refused. A null buffer
            // is refused whatever size is given.
            if (!text || n + 1 > mida)
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            // The check above guarantees room, so exactly n characters are written and n can be
            // returned as the length.
            snprintf(text, mida, "%s\r\n", t.text);
            return static_cast<DWORD>(n);
        }
    // Reached only when no row matched, so a number missing from the table gives an error and not
    // an empty text.
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
