// The internet client that the internet layer loads at run time: the functions of "WinInet.dll"
// and "urlmon.dll" that the layer uses, with their Windows names, types, flags, option numbers and
// error numbers, carried out over libcurl. They are reached only through the layer's table of
// functions (internet.h): KxRegistraClientInternet makes both libraries known to LoadLibrary and
// GetProcAddress.
//
// What the layer relies on: the status line and the headers of an HTTP answer can be queried as
// soon as the request is open, before the body is read; the body is read in pieces; connect,
// send and receive time-outs (the receive time-out limits the silence of the server); FTP logs in
// at connection, changes folder and stores files; the last server response is kept per thread;
// failures set WinInet's error numbers. Certificates are always verified: the flags that would
// ignore a certificate fault are not honoured. HTTP redirections are followed within http and
// https, and from https only to https. Each request opens its own connection; the connections open at the same time to one
// server are limited (options 73 and 74).
#pragma once

#include "win32/time.h"
#include "win32/types.h"

#include <cstdint>

typedef void *HINTERNET;
typedef uint16_t INTERNET_PORT;
typedef uintptr_t DWORD_PTR;
typedef LONG HRESULT;

typedef void(CALLBACK_INTERNET_STATUS)(HINTERNET handle, DWORD_PTR context, DWORD status, void *info,
                                       DWORD info_length);
typedef CALLBACK_INTERNET_STATUS *INTERNET_STATUS_CALLBACK;
#define INTERNET_INVALID_STATUS_CALLBACK ((INTERNET_STATUS_CALLBACK)(intptr_t)-1)

typedef struct
{
    DWORD dwStructSize;
    LPSTR lpszScheme;
    DWORD dwSchemeLength;
    int nScheme;
    LPSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPSTR lpszUserName;
    DWORD dwUserNameLength;
    LPSTR lpszPassword;
    DWORD dwPasswordLength;
    LPSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
} URL_COMPONENTSA;

typedef struct _INTERNET_BUFFERSA
{
    DWORD dwStructSize;
    struct _INTERNET_BUFFERSA *Next;
    LPCSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    void *lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
} INTERNET_BUFFERSA;

// Schemes.
#define INTERNET_SCHEME_UNKNOWN (-1)
#define INTERNET_SCHEME_DEFAULT 0
#define INTERNET_SCHEME_FTP 1
#define INTERNET_SCHEME_GOPHER 2
#define INTERNET_SCHEME_HTTP 3
#define INTERNET_SCHEME_HTTPS 4
#define INTERNET_SCHEME_FILE 5
#define INTERNET_SCHEME_NEWS 6
#define INTERNET_SCHEME_MAILTO 7
#define INTERNET_SCHEME_SOCKS 8
#define INTERNET_SCHEME_JAVASCRIPT 9
#define INTERNET_SCHEME_VBSCRIPT 10
#define INTERNET_SCHEME_RES 11
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_GOPHER_PORT 70
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_DEFAULT_SOCKS_PORT 1080
#define ICU_DECODE 0x10000000u
#define ICU_ESCAPE 0x80000000u

// Opening, connections and requests.
#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u
#define INTERNET_SERVICE_FTP 1u
#define INTERNET_SERVICE_HTTP 3u
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u
#define INTERNET_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define FTP_TRANSFER_TYPE_ASCII 1u
#define FTP_TRANSFER_TYPE_BINARY 2u
#define IRF_ASYNC 1u
#define IRF_SYNC 4u
#define IRF_NO_WAIT 8u
#define INTERNET_CONNECTION_MODEM 0x01u
#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define INTERNET_RFC1123_FORMAT 0u
#define INTERNET_RFC1123_BUFSIZE 30u

// Options.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7u
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8u
#define INTERNET_OPTION_MAX_CONNS_PER_SERVER 73u
#define INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER 74u

// HttpQueryInfo.
#define HTTP_QUERY_CONTENT_TYPE 1u
#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_CONTENT_LANGUAGE 6u
#define HTTP_QUERY_DATE 9u
#define HTTP_QUERY_EXPIRES 10u
#define HTTP_QUERY_LAST_MODIFIED 11u
#define HTTP_QUERY_PRAGMA 17u
#define HTTP_QUERY_VERSION 18u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_STATUS_TEXT 20u
#define HTTP_QUERY_RAW_HEADERS 21u
#define HTTP_QUERY_RAW_HEADERS_CRLF 22u
#define HTTP_QUERY_CONNECTION 23u
#define HTTP_QUERY_CONTENT_ENCODING 29u
#define HTTP_QUERY_LOCATION 33u
#define HTTP_QUERY_SERVER 37u
#define HTTP_QUERY_ETAG 54u
#define HTTP_QUERY_CUSTOM 65535u
#define HTTP_QUERY_MODIFIER_FLAGS_MASK 0xF0000000u
#define HTTP_QUERY_HEADER_MASK 0x0000FFFFu
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_COALESCE 0x10000000u
#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// Status notifications.
#define INTERNET_STATUS_RECEIVING_RESPONSE 40u
#define INTERNET_STATUS_RESPONSE_RECEIVED 41u
#define INTERNET_STATUS_HANDLE_CLOSING 70u
#define INTERNET_STATUS_REQUEST_COMPLETE 100u

// Error numbers.
#define INTERNET_ERROR_BASE 12000u
#define ERROR_INTERNET_OUT_OF_HANDLES 12001u
#define ERROR_INTERNET_TIMEOUT 12002u
#define ERROR_INTERNET_EXTENDED_ERROR 12003u
#define ERROR_INTERNET_INTERNAL_ERROR 12004u
#define ERROR_INTERNET_INVALID_URL 12005u
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006u
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007u
#define ERROR_INTERNET_INVALID_OPTION 12009u
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010u
#define ERROR_INTERNET_LOGIN_FAILURE 12015u
#define ERROR_INTERNET_OPERATION_CANCELLED 12017u
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018u
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019u
#define ERROR_INTERNET_CANNOT_CONNECT 12029u
#define ERROR_INTERNET_CONNECTION_ABORTED 12030u
#define ERROR_INTERNET_CONNECTION_RESET 12031u
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037u
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038u
#define ERROR_INTERNET_INVALID_CA 12045u
#define ERROR_INTERNET_SEC_CERT_REV_FAILED 12057u
#define ERROR_HTTP_HEADER_NOT_FOUND 12150u
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152u
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154u
#define ERROR_HTTP_REDIRECT_FAILED 12156u
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157u
#define ERROR_INTERNET_DISCONNECTED 12163u
#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997L
#endif
#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif

// Results of the URL downloads.
#define S_OK ((HRESULT)0)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define INET_E_INVALID_URL ((HRESULT)0x800C0002u)
#define INET_E_CANNOT_CONNECT ((HRESULT)0x800C0004u)
#define INET_E_RESOURCE_NOT_FOUND ((HRESULT)0x800C0005u)
#define INET_E_OBJECT_NOT_FOUND ((HRESULT)0x800C0006u)
#define INET_E_DOWNLOAD_FAILURE ((HRESULT)0x800C0008u)
#define INET_E_CONNECTION_TIMEOUT ((HRESULT)0x800C000Bu)
#define INET_E_UNKNOWN_PROTOCOL ((HRESULT)0x800C000Du)
#define INET_E_SECURITY_PROBLEM ((HRESULT)0x800C000Eu)

// The functions, as the layer looks them up.
typedef BOOL (*PFN_InternetGoOnlineA)(LPCSTR url, HWND window, DWORD reserved);
typedef BOOL (*PFN_InternetGetConnectedState)(DWORD *flags, DWORD reserved);
typedef DWORD (*PFN_InternetAttemptConnect)(DWORD reserved);
typedef HINTERNET (*PFN_InternetOpenA)(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags);
typedef HINTERNET (*PFN_InternetOpenUrlA)(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headers_length,
                                          DWORD flags, DWORD_PTR context);
typedef INTERNET_STATUS_CALLBACK (*PFN_InternetSetStatusCallbackA)(HINTERNET handle,
                                                                   INTERNET_STATUS_CALLBACK callback);
typedef HINTERNET (*PFN_InternetConnectA)(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                                          LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
typedef HINTERNET (*PFN_HttpOpenRequestA)(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
                                          LPCSTR referrer, LPCSTR *accept_types, DWORD flags,
                                          DWORD_PTR context);
typedef BOOL (*PFN_HttpSendRequestA)(HINTERNET request, LPCSTR headers, DWORD headers_length, void *body,
                                     DWORD body_length);
typedef BOOL (*PFN_HttpQueryInfoA)(HINTERNET request, DWORD info, void *buffer, DWORD *length, DWORD *index);
typedef BOOL (*PFN_HttpAddRequestHeadersA)(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);
typedef BOOL (*PFN_InternetReadFile)(HINTERNET request, void *buffer, DWORD size, DWORD *read);
typedef BOOL (*PFN_InternetReadFileExA)(HINTERNET request, INTERNET_BUFFERSA *buffers, DWORD flags,
                                        DWORD_PTR context);
typedef BOOL (*PFN_InternetCloseHandle)(HINTERNET handle);
typedef BOOL (*PFN_InternetGetLastResponseInfoA)(DWORD *error, LPSTR buffer, DWORD *length);
typedef BOOL (*PFN_FtpPutFileA)(HINTERNET connection, LPCSTR local, LPCSTR remote, DWORD flags,
                                DWORD_PTR context);
typedef BOOL (*PFN_FtpCreateDirectoryA)(HINTERNET connection, LPCSTR folder);
typedef BOOL (*PFN_FtpSetCurrentDirectoryA)(HINTERNET connection, LPCSTR folder);
typedef BOOL (*PFN_InternetTimeFromSystemTimeA)(const SYSTEMTIME *time, DWORD format, LPSTR buffer,
                                                DWORD size);
typedef BOOL (*PFN_InternetCrackUrlA)(LPCSTR url, DWORD length, DWORD flags, URL_COMPONENTSA *components);
typedef BOOL (*PFN_InternetQueryOptionA)(HINTERNET handle, DWORD option, void *buffer, DWORD *length);
typedef BOOL (*PFN_InternetSetOptionA)(HINTERNET handle, DWORD option, void *buffer, DWORD length);
typedef HRESULT (*PFN_URLDownloadToFileA)(void *caller, LPCSTR url, LPCSTR file, DWORD reserved,
                                          void *callback);
typedef HRESULT (*PFN_URLDownloadToCacheFileA)(void *caller, LPCSTR url, LPSTR buffer, DWORD size,
                                               DWORD reserved, void *callback);

// Makes "WinInet.dll" and "urlmon.dll" known to LoadLibrary with every function above (again after
// a test took one away).
void KxRegistraClientInternet();

// WinInet's own text of one of its error numbers (as FormatMessage gives it from the module:
// ending with CR LF), into `text` of `size` bytes; the length written, 0 for an unknown number.
DWORD KxTextErrorClientInternet(DWORD codi, char *text, DWORD size);

// Whether the machine counts as connected (the connection checks answer from it). Starts online
// unless the environment variable KX_INTERNET_OFFLINE is set to a value other than "0".
void KxFixaClientInternetDesconnectat(bool desconnectat);
bool KxClientInternetDesconnectat();

// Folder of the internet cache of URLDownloadToCacheFileA (Windows form, ending in '\').
const char *KxCarpetaCauInternet();

// The certificate authorities trusted instead of the machine's store: a PEM file (Windows form), or
// null for the machine's store again (the tests' own servers on 127.0.0.1).
void KxFixaCertificatsConfiatsInternet(const char *fitxer);

// Puts the client back to its initial state (tests): the offline state from the environment, the
// default time-outs and connection limits, no last response, the machine's certificate store.
void KxReiniciaClientInternet();
